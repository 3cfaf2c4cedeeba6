// DorvaneWindowCheckPatchPage.cpp - the anchor file's identity, the offline check, the
// stream-file request and what each answer shows.
#include "wizard/DorvaneWindowCheckPatchPage.h"

#include "wizard/DorvaneShownTexts.h"
#include "wizard/DorvaneWindow.h"
#include "wizard/LoadPatchConfigAndLocale.h"
#include "controls/NativeControlSupport.h"
#include "controls/UIProgressSpinner.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "patch/DorvanePatchConfig.h"
#include "patch/DorvaneRunOptions.h"
#include "patch/DorvaneStreamService.h"
#include "net/CXHTTPConnection.h"
#include "net/CXURI.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/CXStreamDigest.h"
#include "io/CXStreamFile.h"
#include "io/TextConfig.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXWorkerHost.h"

#include <string>
#include <utility>

namespace {

// The one service error that is not a fault: it only sets the status text, shows no sheet and
// leaves next disabled.
constexpr char kNoPatchesAvailable[] = "no-patches-available";

}  // namespace

// Everything is read on the GUI thread. The service address is looked up only when online; offline
// it stays empty and is never used. A failed lookup also leaves it empty, and RequestStreamFile
// then passes InvalidArgument to HandleStreamFileAnswer, which shows kServerFailureMessage.
DorvaneCheckPatchInputs CollectCheckPatchInputs(const DorvaneWindow& window) {
  DorvaneCheckPatchInputs inputs;
  inputs.installationMode = window.IsInstallationMode();
  inputs.offline = window.IsOffline();
  inputs.targetPath = window.GetTargetPath();
  inputs.anchorFile = window.GetAnchorFile();
  inputs.anchorChecksum = window.GetAnchorChecksum();
  inputs.installationId = window.GetInstallationId();
  const DorvanePatchSettings& settings = window.GetSettings();
  inputs.userName = settings.userName;
  inputs.password = settings.password;
  inputs.streamId = settings.streamId;
  inputs.localeCode = GetRunOptions().localeCode;
  if (!inputs.offline &&
      GetStreamServiceAddress(GetGlobalPatchConfig(), inputs.serviceAddress) != CXResult::OK) {
    inputs.serviceAddress = CXString();  // Reported as a failed request.
  }
  return inputs;
}

DorvaneWindowCheckPatchPage::DorvaneWindowCheckPatchPage(DorvaneWindow* window)
    : DorvaneWindowPage(window) {}

DorvaneWindowCheckPatchPage::~DorvaneWindowCheckPatchPage() = default;

// Next stays disabled until a check succeeds. The inputs are copied and m_checking is set before
// the job is queued, because the worker reads m_inputs as soon as it runs.
void DorvaneWindowCheckPatchPage::Create() {
  DorvaneWindowPage::Create();
  DorvaneWindow* window = GetWizard();
  const bool installation = window->IsInstallationMode();

  m_statusText = new UIZarnStaticText();
  static_cast<UIElement*>(m_statusText)->Create();
  AddChild(m_statusText, GetFirstChild());
  m_statusText->SetWordWrap(true);
  SetStatus(LookupLocalisedString(
      CXString(installation ? "$dorvane_check_servers" : "$dorvane_check_patches")));
  m_statusText->SetVisible(true);

  m_spinner = new UIProgressSpinner();
  static_cast<UIElement*>(m_spinner)->Create();
  AddChild(m_spinner, GetFirstChild());
  m_spinner->SetVisible(true);

  // Back before next: Tab follows the order of making, which is reading order.
  m_backButton = AddPageButton("$dorvane_check_back");
  m_backButton->SetVisible(true);

  m_nextButton =
      AddPageButton(installation ? "$dorvane_check_install" : "$dorvane_check_apply_patch");
  m_nextButton->SetButtonKind(1);
  m_nextButton->SetEnabled(false);
  m_nextButton->SetVisible(true);
  FocusFirstUsableLater(this, {m_nextButton, m_backButton});  // Back while the check runs.

  m_inputs = CollectCheckPatchInputs(*window);
  m_checking = true;
  // The page is the group and Destroy waits for it, so the job may use this.
  static_cast<void>(CXWorkerHost::GetGlobal()->QueueWork(
      CXWorkerHost::kAnyThread, this, [this] { RequestStreamFile(); },
      CXWorkerHost::kInheritPriority, true));
}

void DorvaneWindowCheckPatchPage::Destroy() {
  // EndCheck refuses any outcome run during the wait below, so no child is touched while the page
  // is being taken down.
  m_destroying = true;  // An outcome run by the wait below changes nothing.
  CXWorkerHost::GetGlobal()->WaitForGroup(this);
  DorvaneWindowPage::Destroy();
}

void DorvaneWindowCheckPatchPage::LayoutChildren() {
  DorvaneWindowPage::LayoutChildren();
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  m_statusText->SetFrame(24, 15, w - 24, 100, kAnchorNear, kAnchorNear);
  const int32_t s = (w - 32) / 2;
  m_spinner->SetFrame(s, 129, s + 32, 161, kAnchorNear, kAnchorNear);
  m_nextButton->SetFrame(w - 124, h - 44, w - 24, h - 20, kAnchorNear, kAnchorNear);
  m_backButton->SetFrame(w - 244, h - 44, w - 144, h - 20, kAnchorNear, kAnchorNear);
}

// Back and next are answered here. Every other message, and clicks from other senders, go to the
// base page.
int32_t DorvaneWindowCheckPatchPage::HandleMessage(CXMessage& message) {
  if (message.GetName() == "click") {
    if (message.GetSender() == m_backButton) {
      PostPreviousPage();
      return 0;
    }
    if (message.GetSender() == m_nextButton) {
      PostNextPage();
      return 0;
    }
  }
  return DorvaneWindowPage::HandleMessage(message);
}

// GUI-thread items share the page as their group with the worker job, so Destroy's wait covers
// them too.
void DorvaneWindowCheckPatchPage::QueueForPage(std::function<void()> job) {
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  static_cast<void>(host->QueueWork(host->GetMainThreadId(), this, std::move(job),
                                    CXWorkerHost::kInheritPriority, true));
}

// The build identity is the installation id in installation mode, and otherwise the MD5 hex text
// of the anchor file under the target path. Each path below queues exactly one GUI-thread item and
// returns, so every run ends in one shown outcome.
void DorvaneWindowCheckPatchPage::RequestStreamFile() {
  const DorvaneCheckPatchInputs& inputs = m_inputs;
  CXString build;
  if (inputs.installationMode) {
    build = inputs.installationId;
  } else {
    CXString path = inputs.targetPath;
    AppendPathComponent(path, inputs.anchorFile);
    CXStreamFile file;
    if (!file.Open(path, CXStreamFileMode::ReadExisting)) {
      const CXResult result = file.GetResult();
      QueueForPage([this, path, result] { ShowAnchorFileError(path, result); });
      return;
    }
    // The digest reads the file's whole size; the file's result afterwards tells whether every
    // read succeeded.
    build = ComputeStreamMD5Hex(&file, file.GetSize());
    const CXResult readResult = file.GetResult();
    file.Close();
    if (readResult != CXResult::OK) {
      // A file that cannot be read whole has no identity; a partial digest would mislead.
      QueueForPage([this, path, readResult] { ShowAnchorFileError(path, readResult); });
      return;
    }
  }

  if (inputs.offline) {
    // Installation mode has nothing to compare and is always ready offline. Otherwise the digest
    // text must equal the configured checksum as a string.
    const DorvaneCheckPatchOutcome outcome =
        inputs.installationMode || build == inputs.anchorChecksum
            ? DorvaneCheckPatchOutcome::OfflineReady
            : DorvaneCheckPatchOutcome::AnchorMismatch;
    QueueForPage([this, outcome] { ShowLocalOutcome(outcome); });
    return;
  }

  if (inputs.serviceAddress.IsEmpty()) {
    // With no address, the check is reported as a failed request without connecting.
    QueueForPage([this] { HandleStreamFileAnswer(CXString(), CXResult::InvalidArgument); });
    return;
  }
  CXString body;
  CXResult result = CXResult::OK;
  {
    // One connection per request, gone before the answer is handed over.
    const CXURI uri = MakeStreamFileUri(inputs.serviceAddress, inputs.userName, inputs.password,
                                        inputs.streamId, build, inputs.localeCode);
    CXHTTPConnection connection;
    result = connection.RequestToString(uri, body, {});
  }
  // body and result are copied into the item; the connection has already been closed by its scope.
  QueueForPage([this, body, result] { HandleStreamFileAnswer(body, result); });
}

// The first step of every outcome. It returns false once Destroy has begun, so callers return
// before touching children. Next is disabled here and enabled again only through EnableNext.
bool DorvaneWindowCheckPatchPage::EndCheck() {
  if (m_destroying) {
    return false;
  }
  m_checking = false;
  m_backButton->SetEnabled(true);
  m_nextButton->SetEnabled(false);
  m_spinner->SetVisible(false);
  return true;
}

void DorvaneWindowCheckPatchPage::SetStatus(CXStringArgument text) {
  SetPageStatus(m_statusText, text);
}

void DorvaneWindowCheckPatchPage::ShowSheet(const CXString& text,
                                            const std::vector<CXString>& arguments) {
  static_cast<void>(ShowNotedMessage(this, text, arguments));
}

// A sheet built from a key, with no arguments.
void DorvaneWindowCheckPatchPage::Refuse(const char* sheetKey) {
  ShowSheet(LookupLocalisedString(CXString(sheetKey)));
}

// When offline and ready, the status shows the window's offline description. A mismatch shows a
// sheet and the invalid-target status, and next stays disabled.
void DorvaneWindowCheckPatchPage::ShowLocalOutcome(DorvaneCheckPatchOutcome outcome) {
  if (!EndCheck()) {
    return;
  }
  if (outcome == DorvaneCheckPatchOutcome::OfflineReady) {
    EnableNext();
    SetStatus(GetWizard()->GetOfflineDescription());
    return;
  }
  Refuse("$dorvane_check_invalid_target_2");
  SetStatus(LookupLocalisedString(CXString("$dorvane_check_invalid_target_3")));
}

void DorvaneWindowCheckPatchPage::ShowAnchorFileError(const CXString& path, CXResult result) {
  if (!EndCheck()) {
    return;
  }
  // The result's integer value in decimal becomes the second argument. The same two arguments fill
  // the localised text and are passed with the sheet so they are noted with it.
  const std::string code = std::to_string(static_cast<int32_t>(result));
  const std::vector<CXString> arguments = {CXFileSystem::ToWindowsPath(path),
                                           CXString(CXStringArgument(code.data(), code.size()))};
  ShowSheet(LocaliseWithArguments(CXString("$dorvane_check_invalid_target_1"), arguments),
            arguments);
  SetStatus(LookupLocalisedString(CXString("$dorvane_check_invalid_target_3")));
}

// The order matters: a failed request first, then the no-patches code, any other error, a "good"
// that is not 1, and last the file URLs. Only the full path stores the URLs in the settings and
// enables next.
void DorvaneWindowCheckPatchPage::HandleStreamFileAnswer(const CXString& body, CXResult result) {
  if (!EndCheck()) {
    return;
  }
  if (result != CXResult::OK) {
    ShowSheet(CXString(kServerFailureMessage));
    return;
  }
  const DNValueRef answer = TextConfig::ReadFromString(body);
  const CXString error = FindChildValue(answer, "error")->GetString(CXString());
  if (error == kNoPatchesAvailable) {
    SetStatus(LookupLocalisedString(CXString("$dorvane_check_no_patch")));
    return;
  }
  if (!error.IsEmpty()) {
    // The service's text goes in as it is: one argument is substituted once, never scanned.
    ShowSheet(Localise1Str(CXString("$dorvane_check_error"), error), {error});
    return;
  }
  if (FindChildValue(answer, "good")->GetInt(0) != 1) {
    Refuse("$dorvane_check_malformed");
    return;
  }
  const CXString controlFileUrl = GetPatchConfigString(answer, "patch-control-file");
  const CXString dataFileUrl = GetPatchConfigString(answer, "patch-data-file");
  // Only the local configuration may name local or plain-http files; an answer from the
  // network naming one is not a usable answer.
  if ((!controlFileUrl.IsEmpty() && !IsAcceptedServiceFileUrl(controlFileUrl)) ||
      (!dataFileUrl.IsEmpty() && !IsAcceptedServiceFileUrl(dataFileUrl))) {
    Refuse("$dorvane_check_malformed");
    return;
  }
  DorvanePatchSettings& settings = GetWizard()->GetSettings();
  settings.patchControlFileUrl = controlFileUrl;
  settings.patchDataFileUrl = dataFileUrl;
  // The status becomes the answer's description text.
  SetStatus(GetPatchConfigString(answer, "description"));
  EnableNext();
}

// Reached only after EndCheck has disabled next, so this is the one place a successful check turns
// next on.
void DorvaneWindowCheckPatchPage::EnableNext() {
  m_nextButton->SetEnabled(true);
  FocusFirstUsableLater(this, {m_nextButton});  // The default button, usable now.
}
