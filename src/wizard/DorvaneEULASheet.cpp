// DorvaneEULASheet.cpp - building the agreement sheet and answering its buttons.
#include "wizard/DorvaneEULASheet.h"

#include "richtext/UITextView.h"
#include "controls/NativeControlSupport.h"
#include "controls/UIPushButton.h"
#include "controls/UIScrollBar.h"
#include "controls/UIScrollFrame.h"
#include "ui/ScrollableLink.h"
#include "graphics/Box2i.h"
#include "graphics/UIAppearance.h"
#include "patch/DorvanePatchConfig.h"
#include "io/CXApplicationFolder.h"
#include "io/CXLocalisation.h"
#include "io/CXStreamFile.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXMessagePost.h"
#include "foundation/CXTime.h"

#include <memory>
#include <string>

namespace {

// Both buttons are 69 x 24, 13 pixels above the bottom edge; the agree button 13 pixels from
// the right edge, the decline button 12 pixels left of it.
constexpr int32_t kButtonTop = -37;
constexpr int32_t kButtonBottom = -13;
// The strip below the text that holds the buttons.
constexpr int32_t kButtonStripHeight = 50;

// Posts the message to the target through the GUI thread's message post, due now.
void PostTo(UIElement* poster, CXMessageTarget* target, std::unique_ptr<CXMessage> message) {
  UIAppearanceInstance* instance = poster->GetAppearance(nullptr).GetInstance();
  CXMessagePost* post = instance != nullptr ? instance->GetMessagePost() : nullptr;
  if (post == nullptr) {
    post = CXMessagePostTask::GetMainThreadSingleton();
  }
  if (post != nullptr) {
    post->Post(target, std::move(message), nullptr, CXTime::Now());
  }
}

// The agreement's view: brings its scroll rings up to date whenever it is laid out or shown.
// The text arrives before the view has a size or shows (a hidden view reports no range), and
// without this a long agreement would not scroll until the view first took the focus.
class AgreementTextView : public UITextView {
 public:
  void LayoutChildren() override {
    UITextView::LayoutChildren();
    SyncScrollRings();
  }
  void ShownChanged(bool shown) override {
    UITextView::ShownChanged(shown);
    if (shown) {
      SyncScrollRings();
    }
  }
};

}  // namespace

CXString GetAgreementFilePath() {
  return GetDataFilePath(LookupLocalisedString(CXString("$dorvane_eula_filename")));
}

CXString ReadAgreementFile(const CXString& path) {
  CXStreamFile file;
  if (!file.Open(path, CXStreamFileMode::ReadExisting)) {
    return CXString();
  }
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  const uint64_t read = bytes.empty() ? 0 : file.Read(bytes.data(), bytes.size());
  file.Close();
  return CXString::FromBytes(bytes.data(), static_cast<int64_t>(read));
}

DorvaneEULASheet::DorvaneEULASheet(CXMessageTarget* owner) : m_owner(owner) {}

DorvaneEULASheet::~DorvaneEULASheet() = default;

void DorvaneEULASheet::Create() {
  CXUIWindowable::Create();
  SetSize(kWidth, kHeight);

  m_scrollFrame = new UIScrollFrame();
  static_cast<UIElement*>(m_scrollFrame)->Create();
  AddChild(m_scrollFrame, GetFirstChild());
  m_scrollFrame->SetFrame(0, 0, 0, -kButtonStripHeight, kAnchorStretch, kAnchorStretch);
  m_scrollFrame->SetContentInset(Box2i(0, 0, 0, 1));

  m_scrollBar = new UIScrollBar(/*horizontal=*/false);
  static_cast<UIElement*>(m_scrollBar)->Create();
  m_scrollFrame->AddChild(m_scrollBar, m_scrollFrame->GetFirstChild());

  m_textView = new AgreementTextView();
  m_textView->Create();
  m_textView->SetText(ReadAgreementFile(GetAgreementFilePath()));
  m_textView->SelectPrefix(0);  // The caret at the start; nothing shows selected.
  // Read, not edited: keys only scroll and select, and Tab goes on to the buttons.
  m_textView->SetEditable(false);
  m_scrollFrame->AddChild(m_textView, m_scrollFrame->GetFirstChild());
  ScrollableLink::Link(m_scrollBar->GetScrollLink(), m_textView->GetVerticalLink());
  m_scrollFrame->SetContent(m_textView, nullptr, m_scrollBar);

  // Left to right: Tab follows the order of making, which is reading order.
  m_declineButton = MakeButton("$dorvane_eula_decline", -163, -94);
  m_agreeButton = MakeButton("$dorvane_eula_agree", -82, -13);
  // No field and no default button: the first button, declining, so that no key press agrees
  // unasked. Once the sheet's window is active.
  FocusFirstUsableLater(this, {m_declineButton});
}

UIPushButton* DorvaneEULASheet::MakeButton(const char* titleKey, int32_t left, int32_t right) {
  auto* button = new UIPushButton();
  static_cast<UIElement*>(button)->Create();
  AddChild(button, GetFirstChild());
  button->SetTitle(LookupLocalisedString(CXString(titleKey)));
  button->SetFrame(left, kButtonTop, right, kButtonBottom, kAnchorFar, kAnchorFar);
  return button;
}

int32_t DorvaneEULASheet::HandleMessage(CXMessage& message) {
  if (message.GetName() == "click") {
    if (message.GetSender() == m_agreeButton) {
      if (CXMessageTarget* owner = m_owner.Get()) {
        PostTo(this, owner, std::make_unique<CXMessage>("eula-agree", this));
      }
      static_cast<void>(RequestClose());
      return 0;
    }
    if (message.GetSender() == m_declineButton) {
      static_cast<void>(RequestClose());
      return 0;
    }
  }
  return CXUIWindowable::HandleMessage(message);
}
