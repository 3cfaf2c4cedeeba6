// CXShellExecute.cpp - the desktop shell's automation objects, and ShellExecute.
#include "io/CXShellExecute.h"

#include "io/CXPath.h"
#include "io/CXPercentCoding.h"
#include "foundation/CXLog.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXString.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <string>

namespace {

// Owns one COM interface reference.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (m_pointer != nullptr) {
      m_pointer->Release();
    }
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  Interface* Get() const { return m_pointer; }
  Interface* operator->() const { return m_pointer; }
  // For the out-parameter of a query; the holder must be empty.
  Interface** Out() { return &m_pointer; }
  void** OutVoid() { return reinterpret_cast<void**>(&m_pointer); }

 private:
  Interface* m_pointer = nullptr;
};

// A VARIANT cleared on destruction.
class ScopedVariant {
 public:
  ScopedVariant() { ::VariantInit(&m_variant); }
  ~ScopedVariant() { static_cast<void>(::VariantClear(&m_variant)); }  // Nothing to report.
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  // A BSTR copy of `text`; an allocation failure leaves the variant empty.
  void SetText(const wchar_t* text) {
    m_variant.vt = VT_BSTR;
    m_variant.bstrVal = ::SysAllocString(text);
  }
  void SetInt32(int32_t value) {
    m_variant.vt = VT_I4;
    m_variant.lVal = value;
  }
  VARIANT& Get() { return m_variant; }

 private:
  VARIANT m_variant;
};

class ScopedBstr {
 public:
  explicit ScopedBstr(const wchar_t* text) : m_text(::SysAllocString(text)) {}
  ~ScopedBstr() { ::SysFreeString(m_text); }
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  BSTR Get() const { return m_text; }

 private:
  BSTR m_text;
};

struct TokenTraits {
  static bool IsValid(HANDLE handle) { return handle != nullptr; }
  static void Close(HANDLE handle) { ::CloseHandle(handle); }
};

// The desktop's own shell dispatch object, through which a launch runs in Explorer's
// process. Null when any step is refused.
IShellDispatch2* FindDesktopShellDispatch() {
  ComRef<IShellWindows> shellWindows;
  if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                shellWindows.OutVoid())) ||
      shellWindows.Get() == nullptr) {
    return nullptr;
  }
  ScopedVariant location;
  location.SetInt32(CSIDL_DESKTOP);
  ScopedVariant emptyRoot;
  long windowHandle = 0;
  ComRef<IDispatch> desktopDispatch;
  // S_FALSE means no such window: the out pointer then stays null.
  if (FAILED(shellWindows->FindWindowSW(&location.Get(), &emptyRoot.Get(), SWC_DESKTOP,
                                        &windowHandle, SWFO_NEEDDISPATCH, desktopDispatch.Out())) ||
      desktopDispatch.Get() == nullptr) {
    return nullptr;
  }
  ComRef<IServiceProvider> services;
  if (FAILED(desktopDispatch->QueryInterface(IID_IServiceProvider, services.OutVoid())) ||
      services.Get() == nullptr) {
    return nullptr;
  }
  ComRef<IShellBrowser> browser;
  if (FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.OutVoid())) ||
      browser.Get() == nullptr) {
    return nullptr;
  }
  ComRef<IShellView> view;
  if (FAILED(browser->QueryActiveShellView(view.Out())) || view.Get() == nullptr) {
    return nullptr;
  }
  ComRef<IDispatch> background;
  if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.OutVoid())) ||
      background.Get() == nullptr) {
    return nullptr;
  }
  ComRef<IShellFolderViewDual> folderView;
  if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.OutVoid())) ||
      folderView.Get() == nullptr) {
    return nullptr;
  }
  ComRef<IDispatch> application;
  if (FAILED(folderView->get_Application(application.Out())) || application.Get() == nullptr) {
    return nullptr;
  }
  IShellDispatch2* shellDispatch = nullptr;
  if (FAILED(application->QueryInterface(IID_IShellDispatch2,
                                         reinterpret_cast<void**>(&shellDispatch)))) {
    return nullptr;
  }
  return shellDispatch;
}

// Whether this process holds rights that the desktop's programs do not: the full half of a
// split administrator token. An unreadable token counts as such, so that nothing is ever
// handed on that cannot be ruled out.
bool HasRightsAboveDesktop(HANDLE token) {
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeFull;
  DWORD size = 0;
  if (!::GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size)) {
    return true;
  }
  return type == TokenElevationTypeFull;
}

// The failure of the last Win32 call; the shell's numbers are the Win32 ones for the cases a
// caller tells apart.
CXResult ResultFromLaunchError() {
  const DWORD error = ::GetLastError();
  return error == 0 ? CXResult::Failed : ResultFromShellExecuteCode(error);
}

// Starts the program through the shell from this process, with this process's rights.
CXResult StartWithOwnRights(const CXStringUTF16& file,
                            const CXStringUTF16& arguments,
                            const CXStringUTF16& folder) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;  // The default verb, as the desktop's launch uses.
  info.lpFile = file.c_str();
  info.lpParameters = arguments.IsEmpty() ? nullptr : arguments.c_str();
  info.lpDirectory = folder.IsEmpty() ? nullptr : folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) {
    return ResultFromLaunchError();
  }
  return CXResult::OK;
}

// Starts the program with this process's token cut down to an ordinary user's: the
// Administrators group deny-only, no privileges beyond change-notify, medium integrity.
// Programs only (no document associations). Failed when the token cannot be cut down: the
// program is then not started at all.
CXResult StartWithoutAdministratorRights(HANDLE ownToken,
                                         const CXStringUTF16& file,
                                         const CXStringUTF16& arguments,
                                         const CXStringUTF16& folder) {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof(administrators);
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize)) {
    return CXResult::Failed;
  }
  SID_AND_ATTRIBUTES denyOnly = {administrators, 0};
  HANDLE rawRestricted = nullptr;
  if (!::CreateRestrictedToken(ownToken, DISABLE_MAX_PRIVILEGE, 1, &denyOnly, 0, nullptr, 0,
                               nullptr, &rawRestricted)) {
    return CXResult::Failed;
  }
  const CXScoped<HANDLE, TokenTraits> restricted(rawRestricted);
  // S-1-16-8192: the medium integrity level of an ordinary desktop program.
  SID_IDENTIFIER_AUTHORITY labelAuthority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  BYTE mediumLabel[SECURITY_MAX_SID_SIZE] = {};
  if (!::InitializeSid(mediumLabel, &labelAuthority, 1)) {
    return CXResult::Failed;
  }
  *::GetSidSubAuthority(mediumLabel, 0) = SECURITY_MANDATORY_MEDIUM_RID;
  TOKEN_MANDATORY_LABEL label = {};
  label.Label.Sid = mediumLabel;
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  if (!::SetTokenInformation(restricted.Get(), TokenIntegrityLevel, &label,
                             sizeof(label) + ::GetLengthSid(mediumLabel))) {
    return CXResult::Failed;
  }

  std::wstring commandLine = L"\"";
  commandLine += file.c_str();
  commandLine += L"\"";
  if (!arguments.IsEmpty()) {
    commandLine += L" ";
    commandLine += arguments.c_str();
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessAsUserW(restricted.Get(), file.c_str(), commandLine.data(), nullptr, nullptr,
                              FALSE, 0, nullptr, folder.IsEmpty() ? nullptr : folder.c_str(),
                              &startup, &process)) {
    return ResultFromLaunchError();
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return CXResult::OK;
}

// The launch when the desktop's objects cannot be reached: the program must still not get
// more rights than the desktop would give it.
CXResult StartWithoutDesktop(const CXStringUTF16& file,
                             const CXStringUTF16& arguments,
                             const CXStringUTF16& folder) {
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(
          ::GetCurrentProcess(),
          TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &rawToken)) {
    return CXResult::Failed;
  }
  const CXScoped<HANDLE, TokenTraits> token(rawToken);
  if (!HasRightsAboveDesktop(token.Get())) {
    return StartWithOwnRights(file, arguments, folder);
  }
  return StartWithoutAdministratorRights(token.Get(), file, arguments, folder);
}

}  // namespace

CXResult ResultFromShellExecuteCode(int64_t code) {
  int64_t value = code;
  if (value < 0 && HRESULT_FACILITY(static_cast<HRESULT>(value)) == FACILITY_WIN32) {
    value = HRESULT_CODE(static_cast<HRESULT>(value));
  }
  switch (value) {
    case 0:
      return CXResult::OK;
    case 2:
    case 3:
      return CXResult::NotFound;
    case 5:
      return CXResult::AccessDenied;
    case 11:
      return CXResult::BadData;
    default:
      return CXResult::Failed;
  }
}

CXResult ShellExecuteViaDesktop(CXStringArgument file,
                                CXStringArgument arguments,
                                CXStringArgument folder) {
  const CXStringUTF16 wideFile = CXFileSystem::ToNativePath(file);
  const CXStringUTF16 wideArguments(arguments);
  const CXStringUTF16 wideFolder = CXFileSystem::ToNativePath(folder);

  ComRef<IShellDispatch2> shell;
  *shell.Out() = FindDesktopShellDispatch();
  if (shell.Get() == nullptr) {
    const CXResult result = StartWithoutDesktop(wideFile, wideArguments, wideFolder);
    if (result != CXResult::OK) {
      LogFormatted1Str("ShellExecuteViaDesktop> no desktop shell, and cannot start %s", file);
    }
    return result;
  }

  const ScopedBstr fileText(wideFile.c_str());
  ScopedVariant argumentsVariant;
  argumentsVariant.SetText(wideArguments.c_str());
  ScopedVariant folderVariant;
  folderVariant.SetText(wideFolder.c_str());
  ScopedVariant operation;
  operation.SetText(L"");  // The default verb.
  ScopedVariant show;
  show.SetInt32(SW_SHOWNORMAL);
  const HRESULT answer = shell->ShellExecute(fileText.Get(), argumentsVariant.Get(),
                                             folderVariant.Get(), operation.Get(), show.Get());
  const CXResult result = ResultFromShellExecuteCode(answer);
  if (result != CXResult::OK) {
    CXStringEdit line;
    static_cast<void>(line.AppendFormat("ShellExecuteViaDesktop> the desktop cannot start %s: %#x",
                                        file, static_cast<uint32_t>(answer)));
    WriteLogLine(line.AsArgument());
  }
  return result;
}

CXResult ShellOpen(CXStringArgument text) {
  if (text.IsEmpty()) {
    return CXResult::InvalidArgument;
  }
  const CXString decoded = PercentDecode(text);
  const CXStringUTF16 wideText(decoded);
  // The shell reports its own failures to the user; the caller has nothing to act on.
  static_cast<void>(
      ::ShellExecuteW(nullptr, L"open", wideText.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return CXResult::OK;
}
