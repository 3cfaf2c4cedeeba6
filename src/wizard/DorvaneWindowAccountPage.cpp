// DorvaneWindowAccountPage.cpp - the sign-in page: its controls, the stream check on a worker
// and the reading of the service's answer.
#include "wizard/DorvaneWindowAccountPage.h"

#include "wizard/DorvaneShownTexts.h"
#include "wizard/DorvaneWindow.h"
#include "wizard/LoadPatchConfigAndLocale.h"
#include "controls/NativeControlSupport.h"
#include "controls/UIEditTextControl.h"
#include "controls/UIProgressSpinner.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "patch/DorvaneRunOptions.h"
#include "patch/DorvaneStreamService.h"
#include "net/CXHTTPConnection.h"
#include "io/CXLocalisation.h"
#include "io/TextConfig.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXStringEdit.h"

#include <utility>

namespace {

// Priority given to both queued items of a sign-in: the worker's request and the GUI thread's
// answer.
constexpr int32_t kWorkPriority = CXWorkerHost::kInheritPriority;

// The message of a refusal code; any code the table does not name shows as it is.
CXString RefusalMessageKey(const CXString& error) {
  if (error == "login_details_not_received") {
    return CXString("$dorvane_account_missing");
  }
  if (error == "invalid-myulmarq-details") {
    return CXString("$dorvane_account_incorrect");
  }
  if (error == "no-patch-streams" || error == "no-products-owned") {
    return CXString("$dorvane_account_products");
  }
  // This generic key is the one ReadStreamCheckAnswer tests to decide whether the raw refusal code
  // goes along as errorText.
  return CXString("$dorvane_account_error");
}

// Each "stream" entry in document order: the id before the first space, the name after it.
DorvaneStreamList ReadStreamList(const DNValueRef& answer) {
  // Ids are map keys. A later "stream" entry with an id already read replaces the earlier name, so
  // the result is sorted by id, not by document order.
  DorvaneStreamList streams;
  for (DNIteratorRef child = answer->Begin(); !child->IsAtEnd(); child->Next()) {
    // Only the direct children of the answer are walked. Any other key, such as "good" or "error",
    // is skipped.
    if (child->GetKey()->GetString(CXString()) != "stream") {
      continue;
    }
    const CXStringEdit value = CXStringEdit::FromString(child->GetValue()->GetString(CXString()));
    CXStringEdit id;
    CXStringEdit name;
    // Example: "beta 2.1 Preview" gives the id "beta" and the name "2.1 Preview", since only the
    // first space splits.
    static_cast<void>(value.SplitAtCharacter(' ', id, name));  // No space: all of it is the id.
    streams[FromEdit(id)] = FromEdit(name);
  }
  return streams;
}

// Precondition: streams is not empty, which ReadStreamCheckAnswer ensures before calling, because
// begin() of an empty map cannot be dereferenced. Example: a saved "beta" that is not listed and a
// listed default "live" give "live"; with neither listed, the first key in map order is chosen.
CXString ChooseStreamId(const DorvaneStreamList& streams,
                        const CXString& defaultStream,
                        const CXString& savedStreamId) {
  if (streams.count(savedStreamId) != 0) {
    return savedStreamId;
  }
  if (streams.count(defaultStream) != 0) {
    return defaultStream;
  }
  return streams.begin()->first;
}

// Shows the outcome's text over owner, which is null for a sheet over no page. The refusal text,
// when there is one, is passed again as the only argument so it is noted with the message. The
// sheet's result is not used.
void ShowPageMessage(UIElement* owner, const DorvaneStreamCheckOutcome& outcome) {
  const CXString text = StreamCheckMessageText(outcome);
  std::vector<CXString> arguments;
  if (!outcome.errorText.IsEmpty()) {
    arguments.push_back(outcome.errorText);
  }
  static_cast<void>(ShowNotedMessage(owner, text, arguments));
}

}  // namespace

// The checks run in a fixed order and the first that applies wins: a failed request, then any
// "error" value (even when "good" is 1), then a "good" that is not 1, then an empty stream list.
// Only the last path leaves messageKey empty, and that is how callers tell success.
DorvaneStreamCheckOutcome ReadStreamCheckAnswer(CXResult result,
                                                const CXString& body,
                                                const CXString& savedStreamId) {
  DorvaneStreamCheckOutcome outcome;
  if (result != CXResult::OK) {
    outcome.messageKey = "$dorvane_account_failed";
    return outcome;
  }
  const DNValueRef answer = TextConfig::ReadFromString(body);
  const CXString error = FindChildValue(answer, "error")->GetString(CXString());
  if (error.IsNotEmpty()) {
    outcome.messageKey = RefusalMessageKey(error);
    // Only codes without a message of their own carry their raw text. For example, "server-busy"
    // yields "$dorvane_account_error" with errorText "server-busy", while "no-products-owned"
    // yields its own key and no text.
    if (outcome.messageKey == "$dorvane_account_error") {
      outcome.errorText = error;
    }
    return outcome;
  }
  if (FindChildValue(answer, "good")->GetInt(0) != 1) {
    outcome.messageKey = "$dorvane_account_malformed";
    return outcome;
  }
  outcome.streams = ReadStreamList(answer);
  // An answer that is good but lists no stream gets the up-to-date message, shown with no owning
  // page.
  if (outcome.streams.empty()) {
    outcome.messageKey = "$dorvane_account_uptodate";
    outcome.ownerless = true;
    return outcome;
  }
  outcome.streamId = ChooseStreamId(outcome.streams,
                                    FindChildValue(answer, "default-stream")->GetString(CXString()),
                                    savedStreamId);
  return outcome;
}

// A non-empty errorText selects the one-argument form, which puts the service's text into the
// localised message; otherwise the key's text is looked up plain.
CXString StreamCheckMessageText(const DorvaneStreamCheckOutcome& outcome) {
  if (outcome.errorText.IsEmpty()) {
    return LookupLocalisedString(outcome.messageKey);
  }
  // One argument: the replacement is not searched again, and no reference is expanded.
  return Localise1Str(outcome.messageKey, outcome.errorText);
}

// Empty unless set from outside; while it is empty, MakeRequest uses the configured address.
CXString DorvaneWindowAccountPage::s_serviceAddressOverride;

DorvaneWindowAccountPage::DorvaneWindowAccountPage(DorvaneWindow* window)
    : DorvaneWindowPage(window) {}

DorvaneWindowAccountPage::~DorvaneWindowAccountPage() = default;

// Every child is inserted before the current first child. addFirst creates a child before adding
// it, while makeField adds first and creates afterwards.
void DorvaneWindowAccountPage::Create() {
  DorvaneWindowPage::Create();
  const DorvanePatchSettings& settings = GetWizard()->GetSettings();
  const auto addFirst = [this](UIElement* child) {
    child->Create();
    AddChild(child, GetFirstChild());
  };
  const auto makeText = [&addFirst](const char* key, bool wrap) {
    auto* text = new UIZarnStaticText();
    addFirst(text);
    text->SetText(LookupLocalisedString(CXString(key)).AsArgument());
    text->SetWordWrap(wrap);
    text->SetVisible(true);
    return text;
  };
  const auto makeField = [this](const CXString& text, bool password) {
    auto* field = new UIEditTextControl();
    field->SetPasswordMode(password);  // Before the native control exists.
    // Added first, so that its native control is made under the page's window: the rich
    // edit control keeps sending its change notices to the window it was made under.
    AddChild(field, GetFirstChild());
    static_cast<UIElement*>(field)->Create();
    field->SetText(text.AsArgument());
    field->SetVisible(true);
    return field;
  };
  const auto makeButton = [this](const char* key) {
    UIPushButton* button = AddPageButton(key);
    button->SetVisible(true);
    return button;
  };

  // The fields start with the user name and password saved in the settings.
  m_prompt = makeText("$dorvane_account_prompt", true);
  m_userNameLabel = makeText("$dorvane_account_username", false);
  m_userNameField = makeField(settings.userName, false);
  m_passwordLabel = makeText("$dorvane_account_password", false);
  m_passwordField = makeField(settings.password, true);
  m_spinner = new UIProgressSpinner();
  addFirst(m_spinner);
  m_spinner->SetVisible(false);
  // Back before next: Tab follows the order of making, which is reading order.
  m_back = makeButton("$dorvane_account_back");
  m_next = makeButton("$dorvane_account_next");
  m_next->SetButtonKind(1);
  // Runs once the fields hold their saved text, so next starts disabled when either field is
  // empty.
  UpdateNextEnabled();

  // The fields' windows were made after the fields were added, where window creation put
  // them; in element order again, Tab goes from the user name to the password.
  m_passwordField->AttachNativeWindowToParent();
  m_userNameField->AttachNativeWindowToParent();
  FocusFirstUsableLater(this, {m_userNameField});
}

// Fixed pixel rows hold the prompt, the two label/field rows and the spinner; the buttons sit at
// the bottom right. Example: w = 500 gives s = 234, so the 32-pixel spinner spans 234 to 266,
// centred; next spans 376 to 476 and back 256 to 356, 20 pixels apart.
void DorvaneWindowAccountPage::LayoutChildren() {
  DorvaneWindowPage::LayoutChildren();
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  const int32_t s = (w - 32) / 2;
  m_prompt->SetFrame(24, 15, w - 24, 49, kAnchorNear, kAnchorNear);
  m_userNameLabel->SetFrame(24, 62, 124, 83, kAnchorNear, kAnchorNear);
  m_userNameField->SetFrame(124, 62, w - 24, 83, kAnchorNear, kAnchorNear);
  m_passwordLabel->SetFrame(24, 93, 124, 114, kAnchorNear, kAnchorNear);
  m_passwordField->SetFrame(124, 93, w - 24, 114, kAnchorNear, kAnchorNear);
  m_spinner->SetFrame(s, 140, s + 32, 172, kAnchorNear, kAnchorNear);
  m_next->SetFrame(w - 124, h - 44, w - 24, h - 20, kAnchorNear, kAnchorNear);
  m_back->SetFrame(w - 244, h - 44, w - 144, h - 20, kAnchorNear, kAnchorNear);
}

// Clicks from back and next are answered here with 0 and go no further. A text change from either
// field only refreshes next and then still reaches the base page, as every other message does.
int32_t DorvaneWindowAccountPage::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  const CXMessageTarget* sender = message.GetSender();
  if (name == "click" && sender != nullptr) {
    if (sender == static_cast<CXMessageTarget*>(m_back)) {
      PostPreviousPage();
      return 0;
    }
    if (sender == static_cast<CXMessageTarget*>(m_next)) {
      StartSignIn();
      return 0;
    }
  }
  if (name == "UIEditTextControl::text-changed" && sender != nullptr &&
      (sender == static_cast<CXMessageTarget*>(m_userNameField) ||
       sender == static_cast<CXMessageTarget*>(m_passwordField))) {
    UpdateNextEnabled();  // Not answered: the message goes on.
  }
  return DorvaneWindowPage::HandleMessage(message);
}

void DorvaneWindowAccountPage::Destroy() {
  // Set before the wait, so an answer item run during the wait returns at once without touching
  // the controls. The wait is skipped when no worker host is available.
  m_closing = true;
  if (CXWorkerHost::IsAvailable()) {
    // Runs this page's GUI-thread items meanwhile; the answer among them is dropped.
    CXWorkerHost::GetGlobal()->WaitForGroup(this);
  }
  DorvaneWindowPage::Destroy();
}

bool DorvaneWindowAccountPage::IsBusy() {
  // The spinner's visibility is the busy flag: StartSignIn shows it and HandleStreamCheckAnswer
  // hides it. It is false before Create.
  return m_spinner != nullptr && m_spinner->IsVisible();
}

DorvaneWindowAccountPage::StreamCheckRequest DorvaneWindowAccountPage::MakeRequest(
    const CXString& userName,
    const CXString& password) const {
  StreamCheckRequest request;
  // A non-empty override wins and the configuration is not read. Otherwise a failed lookup leaves
  // the address empty, which RequestStreamCheck answers with InvalidArgument without connecting.
  request.serviceAddress = s_serviceAddressOverride;
  if (request.serviceAddress.IsEmpty() &&
      GetStreamServiceAddress(GetGlobalPatchConfig(), request.serviceAddress) != CXResult::OK) {
    request.serviceAddress = CXString();  // Refused, and logged without the value.
  }
  request.userName = userName;
  request.password = password;
  request.localeCode = GetRunOptions().localeCode;
  const DorvaneWindow* window = GetWizard();
  request.bundleId = window->GetApplicationBundleId();
  request.installationMode = window->IsInstallationMode() ? 1 : 0;
  request.installationId = window->GetInstallationId();
  return request;
}

// The work runs in two stages. The worker item makes the request, then queues the answer as a
// second item for the main thread in the same group, and that group is what Destroy waits for.
void DorvaneWindowAccountPage::StartSignIn() {
  if (IsBusy()) {
    return;  // A click already queued behind the first one.
  }
  // The texts are read while the fields are still enabled; the request then uses these copies, not
  // the fields.
  const CXString userName = m_userNameField->GetText();
  const CXString password = m_passwordField->GetText();
  m_spinner->SetVisible(true);
  SetInputEnabled(false);

  // The worker holds copies only. The page waits for its group before it goes, and the
  // answer reaches it through a safe pointer made here, tested on the GUI thread.
  const StreamCheckRequest request = MakeRequest(userName, password);
  const CXSafePointer<UIElement> page(this);
  const void* group = this;
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  static_cast<void>(host->QueueWork(
      CXWorkerHost::kAnyThread, group,
      [host, group, page, request] {
        CXString body;
        CXResult result = CXResult::Failed;
        // result starts as Failed, and both paths of RequestStreamCheck overwrite it.
        RequestStreamCheck(request, body, result);
        static_cast<void>(host->QueueWork(
            host->GetMainThreadId(), group,
            [page, request, body, result] {
              // Null once the page is gone; the answer is then dropped.
              if (auto* target = static_cast<DorvaneWindowAccountPage*>(page.Get())) {
                target->HandleStreamCheckAnswer(request.userName, request.password, body, result);
              }
            },
            kWorkPriority, true));  // The main thread's key is always accepted.
      },
      kWorkPriority, true));  // kAnyThread is always accepted.
}

// Static and reads only the request, so it can run on a worker. body is left untouched when no
// address is set.
void DorvaneWindowAccountPage::RequestStreamCheck(const StreamCheckRequest& request,
                                                  CXString& body,
                                                  CXResult& result) {
  if (request.serviceAddress.IsEmpty()) {
    result = CXResult::InvalidArgument;
    return;
  }
  const CXURI uri = MakeStreamCheckUri(request.serviceAddress, request.userName, request.password,
                                       request.localeCode, request.bundleId,
                                       request.installationMode, request.installationId);
  CXHTTPConnection connection;
  // One connection per call. result is whatever RequestToString reports, and body holds the answer
  // text.
  result = connection.RequestToString(uri, body, {});
}

// The credentials come from the request that was sent, not from the fields, which were disabled
// while it ran.
void DorvaneWindowAccountPage::HandleStreamCheckAnswer(const CXString& userName,
                                                       const CXString& password,
                                                       const CXString& body,
                                                       CXResult result) {
  if (m_closing) {
    return;
  }
  SetInputEnabled(true);
  m_spinner->SetVisible(false);

  DorvanePatchSettings& settings = GetWizard()->GetSettings();
  DorvaneStreamCheckOutcome outcome = ReadStreamCheckAnswer(result, body, settings.streamId);
  // Any message means the sign-in did not succeed: the settings are left unchanged and the page
  // stays, with input enabled for another try.
  if (outcome.messageKey.IsNotEmpty()) {
    ShowPageMessage(outcome.ownerless ? nullptr : this, outcome);
    return;
  }
  settings.userName = userName;
  settings.password = password;
  // The name is looked up before streamId and streams are moved out of the outcome. After the
  // moves, the lookup would no longer use the chosen id and the listed streams.
  settings.streamName = outcome.streams[outcome.streamId];
  settings.streamId = std::move(outcome.streamId);
  settings.streams = std::move(outcome.streams);
  // The settings receive the credentials only after a successful answer.
  PostNextPage();
}

// Used both ways: off for the whole request, and on again when its answer arrives.
void DorvaneWindowAccountPage::SetInputEnabled(bool enabled) {
  m_next->SetEnabled(enabled);
  m_back->SetEnabled(enabled);
  m_userNameField->SetEnabled(enabled);
  m_passwordField->SetEnabled(enabled);
}

// Next needs both fields to be non-empty.
void DorvaneWindowAccountPage::UpdateNextEnabled() {
  m_next->SetEnabled(m_userNameField->GetText().IsNotEmpty() &&
                     m_passwordField->GetText().IsNotEmpty());
}
