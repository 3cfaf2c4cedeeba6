// DorvaneElevation.cpp - relaunching with administrator rights.
#include "wizard/DorvaneElevation.h"

#include "wizard/DorvaneHandOff.h"
#include "wizard/DorvaneShownTexts.h"
#include "wizard/DorvaneTestLog.h"
#include "controls/TextPromptSheet.h"
#include "window/CXUIWindow.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXApplicationFolder.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "io/CXStream.h"
#include "io/CXStreamFile.h"
#include "foundation/CXRandom.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXUnicode.h"

#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

// Used when the folder named after the program's stem and the one with a random prefix both exist
// already.
constexpr char kPathInUseMessage[] =
    "Unable to copy installation data to target disk (path in use.)";
constexpr char kCreateFailedMessage[] =
    "Unable to create installation data temp folder. (result: %d, dst: '%s')";
constexpr char kCopyFailedMessage[] =
    "Unable to copy installation data to target disk. (result: %d, src: '%s', dst: '%s')";
constexpr char kRelaunchFailedMessage[] = "Unable to relaunch '%s' with necessary permissions";

// What a build linking OpenSSL and the C++ run-time dynamically ships; copied when present.
constexpr const char* kKnownLibraries[] = {"libcrypto-1_1-x64.dll", "libssl-1_1-x64.dll",
                                           "vcruntime140.dll"};

// The copy folder's access (see CreateCopyFolder).
constexpr wchar_t kCopyFolderSecurity[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// A list longer than this is not the build's: it is read no further.
constexpr uint64_t kLibraryListLimit = 64 * 1024;

static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the shell's structure of 64-bit Windows");

// Made on first use and shared by every routine here; ExchangeElevationSystem swaps its contents,
// so a test's paths and hooks hold until swapped back.
DorvaneElevationSystem& System() {
  static DorvaneElevationSystem system;
  return system;
}

// An empty programPath falls back to the running executable, so code never needs to check for a
// test override itself.
CXString ProgramPath() {
  const CXString& path = System().programPath;
  return path.IsEmpty() ? CXFileSystem::GetExecutablePath() : path;
}

CXString TemporaryFolder() {
  const CXString& folder = System().temporaryFolder;
  return folder.IsEmpty() ? CXFileSystem::GetTemporaryFolder() : folder;
}

CXString Joined(CXStringArgument folder, CXStringArgument name) {
  CXString path(folder);
  AppendPathComponent(path, name);
  return path;
}

CXString WindowsForm(CXStringArgument path) {
  return CXFileSystem::ToWindowsPath(path);
}

// The folder holding the file; a drive root keeps its '/' ("C:/a.exe" gives "C:/").
CXString FolderOf(CXStringArgument file) {
  CXString folder = GetParentPath(file);
  // GetParentPath gives "C:" for "C:/a.exe"; without the '/' that would be a drive-relative path,
  // naming the drive's current folder instead of its root.
  if (folder.GetLength() == 2 && folder.GetData()[1] == ':') {
    folder.Append("/");
  }
  return folder;
}

// The program's file name without its extension.
CXString ProgramStem(CXStringArgument program) {
  CXString stem = GetLastPathComponent(program);
  // An empty extension drops the existing one, so "setup.exe" gives "setup".
  SetPathExtension(stem, "");
  return stem;
}

// True when the path lies inside the folder, ASCII case ignored (file names on Windows are).
bool LiesInside(CXStringArgument path, CXStringArgument folder) {
  CXString prefix(folder);
  AppendPathComponent(prefix, "");
  // The prefix is the folder with an empty component appended; the path must be longer than it, so
  // the folder itself never counts as inside, and an empty folder matches nothing.
  if (folder.GetLength() == 0 || path.GetLength() <= prefix.GetLength()) {
    return false;
  }
  // Only the path's first prefix-length bytes are compared, so the path may continue past the
  // folder to any depth.
  return EqualsNoCase(CXStringArgument(path.GetData(), prefix.GetLength()), prefix);
}

CXString ReadLibraryList(CXStringArgument path) {
  CXStreamFile file;
  if (!file.Open(path, CXStreamFileMode::ReadExisting)) {
    return CXString();  // No list: the build ships no library of its own.
  }
  const uint64_t size = file.GetSize();
  // An oversized list is logged and treated like a missing one, so the copy still takes the known
  // libraries.
  if (size > kLibraryListLimit) {
    LogFormatted1Str("RelaunchElevatedIfNeeded> library list %s too long; ignored", path);
    return CXString();
  }
  // A static build writes the list empty; no read is needed.
  if (size == 0) {
    return CXString();
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  CXStream* stream = &file;
  // A short read keeps what arrived: FromBytes takes the count actually read, not the size asked
  // for.
  const uint64_t read = StreamReadBytes(stream, bytes.data(), size);
  return CXString::FromBytes(bytes.data(), static_cast<int64_t>(read));
}

// A name that stays in the folder it is joined to.
bool IsPlainFileName(std::string_view name) {
  // "." and ".." name the folder or its parent, and a separator or ':' could lead the joined path
  // out of the folder or onto another drive.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

DorvaneElevationCopy CopyFailure(CXString message) {
  DorvaneElevationCopy copy;
  copy.failureMessage = std::move(message);
  return copy;
}

CXString CopyFailedMessage(CXResult result, CXStringArgument source, CXStringArgument destination) {
  return FormatIntStrStr(kCopyFailedMessage, static_cast<int32_t>(result), WindowsForm(source),
                         WindowsForm(destination));
}

// Copies the running program into the folder under the name, with its data folder and its
// libraries beside it. Stops at the first failure, whose message names the source and the
// destination; what was copied stays.
DorvaneElevationCopy CopyProgramInto(CXStringArgument folder, CXStringArgument programName) {
  const CXString program = ProgramPath();
  const CXString programFolder = FolderOf(program);
  const CXString copiedProgram = Joined(folder, programName);
  // The program goes first and carries its permissions; the libraries below are copied without
  // them.
  CXResult result = CXFileSystem::CopyFile(copiedProgram, program, /*copyPermissions=*/true);
  if (result != CXResult::OK) {
    return CopyFailure(CopyFailedMessage(result, program, copiedProgram));
  }
  // The data folder is found through the program's application folder, which need not be the
  // folder holding the program file.
  const CXString dataFolder = Joined(GetApplicationFolderOf(program), "data");
  if (CXFileSystem::Exists(dataFolder)) {
    const CXString copiedData = Joined(folder, "data");
    result = CXFileSystem::CopyFolder(copiedData, dataFolder);
    if (result != CXResult::OK) {
      return CopyFailure(CopyFailedMessage(result, dataFolder, copiedData));
    }
  }
  const CXString list = ReadLibraryList(Joined(programFolder, kShippedLibrariesFile));
  // Known libraries that this build does not ship are missing beside the program and are skipped,
  // not treated as failures.
  for (const CXString& name : ListLibrariesToCopy(list)) {
    const CXString source = Joined(programFolder, name);
    if (!CXFileSystem::Exists(source)) {
      continue;
    }
    const CXString destination = Joined(folder, name);
    result = CXFileSystem::CopyFile(destination, source, /*copyPermissions=*/false);
    if (result != CXResult::OK) {
      return CopyFailure(CopyFailedMessage(result, source, destination));
    }
  }
  DorvaneElevationCopy copy;
  copy.program = copiedProgram;
  return copy;
}

// Starts the program with the parameters through "runas". True when it started; then this
// instance ends.
bool StartElevated(UIElement* owner, CXStringArgument program, CXStringArgument parameters) {
  const CXString folder = FolderOf(program);
  NoteTestLog("relaunch", parameters, {WindowsForm(program)});
  const CXStringUTF16 file(WindowsForm(program));
  const CXStringUTF16 wideParameters(parameters);
  const CXStringUTF16 directory(WindowsForm(folder));
  // The shell may use COM; a thread already initialised another way is fine too.
  static_cast<void>(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // With the shell's own error dialogs suppressed, a failure shows only the message reported
  // below.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = wideParameters.c_str();
  // The working directory is the program's own folder, so the relaunched copy finds its data and
  // libraries beside it.
  info.lpDirectory = directory.c_str();
  info.nShow = SW_SHOWNORMAL;
  const auto& shellExecute = System().shellExecute;
  // A test's hook replaces the real shell call, so no elevation prompt appears under test.
  const bool started = shellExecute ? shellExecute(info) : ::ShellExecuteExW(&info) != FALSE;
  if (!started) {
    // A refused elevation prompt lands here too.
    static_cast<void>(
        ReportElevationFailure(owner, FormatString(kRelaunchFailedMessage, WindowsForm(folder))));
    // True even though nothing started: the message shown ends the application, so the caller must
    // not run the task either.
    return true;
  }
  NoteRelaunchStarted();
  // Cleared before quitting so that the program started on exit is left to the relaunched
  // instance.
  GetRunOptions().launchTargetOnExit = false;  // The relaunched program launches the target.
  CXUIWindow::PostQuit();
  return true;
}

}  // namespace

DorvaneElevationSystem ExchangeElevationSystem(DorvaneElevationSystem system) {
  // std::exchange returns the system that was in force, which a test hands back later to restore
  // it.
  return std::exchange(System(), std::move(system));
}

bool NeedsCopyBeforeElevation(CXStringArgument target, bool usesLocatedData) {
  // With usesLocatedData false, the run options and the program path are never consulted.
  return !usesLocatedData || GetRunOptions().uninstallMode || LiesInside(ProgramPath(), target);
}

void CreateFolderRecursive(CXStringArgument path) {
  std::vector<CXString> missing;
  CXString folder(path);
  // Stripped first so that "C:/a/" and "C:/a" walk up the same way.
  StripTrailingSlashes(folder);
  while (!folder.IsEmpty() && !CXFileSystem::Exists(folder)) {
    missing.push_back(folder);
    CXString parent = GetParentPath(folder);
    // A parent no shorter than its child means a root was reached; without this break the walk
    // could loop forever.
    if (parent.GetLength() >= folder.GetLength()) {
      break;
    }
    folder = std::move(parent);
  }
  // Created in reverse, parents first: for "C:/a/b" with only "C:/" present, "C:/a" is made before
  // "C:/a/b".
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    static_cast<void>(CXFileSystem::CreateFolder(*it));  // The caller's next step reports.
  }
}

CXString MakeRelaunchParameters(CXStringArgument target,
                                int32_t nextStage,
                                bool copied,
                                const DorvaneRunOptions& options) {
  // With no switches wanted, the three %s stay empty but their blanks remain, so the line ends in
  // blanks after "--start".
  CXString parameters =
      FormatString("--target \"%s\" --escalationstage %d --start %s %s %s", target, nextStage,
                   copied ? "--selfdeleteonexit" : "", options.uninstallMode ? "--uninstall" : "",
                   options.desktopShortcutWanted ? "" : "--no-desktop-shortcut");
  if (options.launchTargetOnExit) {
    parameters.Append(" --launchtargetonexit");
  }
  return parameters;
}

std::vector<CXString> ListLibrariesToCopy(CXStringArgument listText) {
  std::vector<CXString> names;
  // Keeps the first spelling of each name; later case variants of it are dropped.
  const auto add = [&names](std::string_view name) {
    if (!IsPlainFileName(name)) {
      return;
    }
    const CXStringArgument argument(name.data(), static_cast<int64_t>(name.size()));
    for (const CXString& listed : names) {
      if (EqualsNoCase(listed, argument)) {
        return;
      }
    }
    names.emplace_back(argument);
  };
  std::string_view rest = listText.AsStringView();
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // npos marks the last line, which then empties rest and ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Trailing '\r' and blanks are removed, so CRLF lists read like LF ones.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    // Only the part after the last '/' or '\' is kept: "C:\build\libssl-1_1-x64.dll" becomes
    // "libssl-1_1-x64.dll"; an empty line, or one ending in a separator, becomes an empty name and
    // is rejected.
    const size_t slash = line.find_last_of("/\\");
    if (slash != std::string_view::npos) {
      line.remove_prefix(slash + 1);
    }
    add(line);
  }
  // Appended after the list's names, so a library the list already named keeps its place and is
  // not added twice.
  for (const char* name : kKnownLibraries) {
    add(name);
  }
  return names;
}

CXResult CreateCopyFolder(CXStringArgument path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The descriptor is allocated by the conversion and freed with LocalFree once the folder call
  // has used it.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kCopyFolderSecurity, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return ResultFromLastError();
  }
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = descriptor;
  attributes.bInheritHandle = FALSE;
  const CXStringUTF16 nativePath = CXFileSystem::ToNativePath(path);
  const auto& createDirectory = System().createDirectory;
  const BOOL created = createDirectory ? createDirectory(nativePath.c_str(), &attributes)
                                       : ::CreateDirectoryW(nativePath.c_str(), &attributes);
  // Read at once, before LocalFree runs, so the result reports the folder call's error.
  const DWORD error = ::GetLastError();
  ::LocalFree(descriptor);
  return created ? CXResult::OK : ResultFromWin32Error(error);
}

DorvaneElevationCopy CopyProgramForElevation(CXStringArgument target) {
  const CXString program = ProgramPath();
  const CXString stem = ProgramStem(program);

  CXString parent(target);
  // Stripped first so that "D:/Games/X/" gives the parent "D:/Games", not "D:/Games/X".
  StripTrailingSlashes(parent);
  parent = GetParentPath(parent);
  const CXString temporary = TemporaryFolder();
  const CXString parentRoot =
      IsAbsolutePath(parent) ? CXFileSystem::GetVolumeRoot(parent) : CXString();
  // A target without an absolute parent would put the copy below the current folder: the
  // temporary folder takes it instead.
  const bool inTemporary =
      !IsAbsolutePath(parent) ||
      (!parentRoot.IsEmpty() && parentRoot == CXFileSystem::GetVolumeRoot(temporary));
  const CXString base = inTemporary ? temporary : parent;
  // The base may not exist yet; a failure to create it surfaces in CreateCopyFolder below.
  CreateFolderRecursive(base);

  CXString folder = Joined(base, stem);
  CXResult created = CreateCopyFolder(folder);
  if (created == CXResult::AlreadyExists) {
    // Tried once: for example Next() returning 42 with stem "setup" gives "0000002a_setup".
    const CXString randomName = FormatString("%08x_%s", CXRandom::GetGlobal().Next(), stem);
    folder = Joined(base, randomName);
    created = CreateCopyFolder(folder);
    if (created == CXResult::AlreadyExists) {
      return CopyFailure(kPathInUseMessage);
    }
  }
  if (created != CXResult::OK) {
    return CopyFailure(
        FormatIntStr(kCreateFailedMessage, static_cast<int32_t>(created), WindowsForm(folder)));
  }

  // The copy keeps the running program's file name, extension included.
  return CopyProgramInto(folder, GetLastPathComponent(program));
}

CXResult InstallProgramCopy(CXStringArgument target, CXStringArgument fileName) {
  if (fileName.GetLength() == 0) {
    return CXResult::OK;
  }
  if (!IsPlainFileName(fileName.AsStringView())) {
    LogFormatted1Str("InstallProgramCopy> %s is no plain file name; no copy installed", fileName);
    return CXResult::InvalidArgument;
  }
  const CXString copiedProgram = Joined(target, fileName);
  // Case is ignored, as in the other path comparisons here.
  if (EqualsNoCase(copiedProgram, ProgramPath())) {
    return CXResult::OK;  // Run from the installation's own copy.
  }
  // The product's own files with these names stay untouched.
  const CXString copiedData = Joined(target, "data");
  // Either entry present refuses the whole copy, so nothing of the product's is overwritten.
  if (CXFileSystem::Exists(copiedProgram) || CXFileSystem::Exists(copiedData)) {
    LogFormatted1Str("InstallProgramCopy> %s or its data folder is there already; kept",
                     copiedProgram);
    return CXResult::AlreadyExists;
  }
  const DorvaneElevationCopy copy = CopyProgramInto(target, fileName);
  if (!copy.failureMessage.IsEmpty()) {
    LogFormatted1Str("InstallProgramCopy> %s", copy.failureMessage);
    return CXResult::Failed;
  }
  return CXResult::OK;
}

TextPromptSheet* ReportElevationFailure(UIElement* owner, CXStringArgument message) {
  LogFormatted1Str("RelaunchElevatedIfNeeded> %s", message);
  return ShowMessageThatEndsApplication(owner, message);
}

bool RelaunchElevatedIfNeeded(UIElement* owner, CXStringArgument target, bool usesLocatedData) {
  const int32_t stage = GetRunOptions().escalationStage;
  if (stage >= 2) {
    return false;
  }
  if (stage <= 0) {
    // Stage 0 relaunches the program itself at stage 1; no copy is made before the first
    // elevation.
    return StartElevated(owner, ProgramPath(),
                         MakeRelaunchParameters(target, 1, /*copied=*/false, GetRunOptions()));
  }
  if (!NeedsCopyBeforeElevation(target, usesLocatedData)) {
    return false;
  }
  const DorvaneElevationCopy copy = CopyProgramForElevation(target);
  if (!copy.failureMessage.IsEmpty()) {
    static_cast<void>(ReportElevationFailure(owner, copy.failureMessage));
    // True: the message ends the application, so the task must not run in this instance.
    return true;
  }
  // The copy starts at stage 2 with the self-delete switch, so it runs the task itself and does
  // not relaunch again.
  return StartElevated(owner, copy.program,
                       MakeRelaunchParameters(target, 2, /*copied=*/true, GetRunOptions()));
}
