// DorvaneWindowStreamPage.cpp - the stream page's controls and the stream choice.
#include "wizard/DorvaneWindowStreamPage.h"

#include "wizard/DorvaneTestLog.h"
#include "wizard/DorvaneWindow.h"
#include "controls/NativeControlSupport.h"
#include "controls/TextPromptSheet.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXLocalisation.h"
#include "concurrency/CXMessage.h"

#include <vector>

// Only the window pointer is stored; the controls are made in Create.
DorvaneWindowStreamPage::DorvaneWindowStreamPage(DorvaneWindow* window)
    : DorvaneWindowPage(window) {}

DorvaneWindowStreamPage::~DorvaneWindowStreamPage() = default;

void DorvaneWindowStreamPage::Create() {
  DorvaneWindowPage::Create();
  // Each child is created first, then inserted before the current first child.
  const auto addFirst = [this](UIElement* child) {
    child->Create();
    AddChild(child, GetFirstChild());
  };
  const auto makeText = [&addFirst] {
    auto* text = new UIZarnStaticText();
    addFirst(text);
    text->SetWordWrap(true);
    text->SetVisible(true);
    return text;
  };
  const auto makeButton = [this](const char* key) {
    UIPushButton* button = AddPageButton(key);
    button->SetVisible(true);
    return button;
  };

  m_prompt = makeText();
  m_prompt->SetText(LookupLocalisedString(CXString("$dorvane_stream_prompt")).AsArgument());
  m_streamName = makeText();
  // Fills the name label from the window's current settings.
  ShowStreamName();
  // Left to right: Tab follows the order of making, which is reading order.
  m_changeStream = makeButton("$dorvane_stream_change_stream");
  m_back = makeButton("$dorvane_stream_back");
  // Titled with the done key instead of next when the streamSetupOnly option is set; either way, a
  // click posts next-page.
  m_next =
      makeButton(GetRunOptions().streamSetupOnly ? "$dorvane_stream_done" : "$dorvane_stream_next");
  m_next->SetButtonKind(1);
  FocusFirstUsableLater(this, {m_next});
}

void DorvaneWindowStreamPage::LayoutChildren() {
  DorvaneWindowPage::LayoutChildren();
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  m_prompt->SetFrame(24, 15, w - 24, 49, kAnchorNear, kAnchorNear);
  m_streamName->SetFrame(24, 62, w - 24, 96, kAnchorNear, kAnchorNear);
  // Buttons sit right to left from the bottom-right corner. With w = 500, next spans x 376 to 476,
  // back 256 to 356, and the wider change button 86 to 236.
  m_next->SetFrame(w - 124, h - 44, w - 24, h - 20, kAnchorNear, kAnchorNear);
  m_back->SetFrame(w - 244, h - 44, w - 144, h - 20, kAnchorNear, kAnchorNear);
  m_changeStream->SetFrame(w - 414, h - 44, w - 264, h - 20, kAnchorNear, kAnchorNear);
}

int32_t DorvaneWindowStreamPage::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  const CXMessageTarget* sender = message.GetSender();
  // Clicks without a sender fall through to the base handling.
  if (name == "click" && sender != nullptr) {
    if (sender == static_cast<CXMessageTarget*>(m_next)) {
      PostNextPage();
      return 0;
    }
    if (sender == static_cast<CXMessageTarget*>(m_back)) {
      PostPreviousPage();
      return 0;
    }
    if (sender == static_cast<CXMessageTarget*>(m_changeStream)) {
      const DorvanePatchSettings& settings = GetWizard()->GetSettings();
      const CXString text = LookupLocalisedString(CXString("$dorvane_stream_select"));
      std::vector<CXString> names;  // As the sheet lists them: in id order.
      for (const auto& [id, streamName] : settings.streams) {
        names.push_back(streamName);
      }
      // The log notes the prompt together with the stream names the sheet will list.
      NoteTestLog("sheet", text, names);
      // Modal over the window; the answer comes back as kUserSelectedPatchStream.
      static_cast<void>(TextPromptSheet::ShowChoicePrompt(
          this, text, settings.streams, settings.streamId, kUserSelectedPatchStream));
      return 0;
    }
  }
  if (name == kUserSelectedPatchStream) {
    // Only an answer carrying a string, the chosen id, changes the stream; any other message with
    // that name is still answered and then dropped.
    if (const auto* answer = dynamic_cast<const CXMessageStringParam*>(&message)) {
      SelectStream(answer->GetString());
    }
    return 0;
  }
  return DorvaneWindowPage::HandleMessage(message);
}

void DorvaneWindowStreamPage::ShowStreamName() {
  const CXString key("$dorvane_stream_name");
  const CXString& name = GetWizard()->GetSettings().streamName;
  // The log gets the unfilled template with the name as its argument, while the label shows the
  // filled text.
  NoteTestLog("status", LookupLocalisedString(key), {name});
  m_streamName->SetText(Localise1Str(key, name).AsArgument());  // The name is not searched again.
}

void DorvaneWindowStreamPage::SelectStream(const CXString& id) {
  DorvanePatchSettings& settings = GetWizard()->GetSettings();
  // The id is looked up in the window's stream map; an id not in the map leaves both the settings
  // and the label unchanged.
  const auto found = settings.streams.find(id);
  if (found == settings.streams.end()) {
    return;
  }
  // Written into the window's settings through a reference, so the chosen id and name hold for the
  // pages that follow.
  settings.streamId = found->first;
  settings.streamName = found->second;
  ShowStreamName();
}
