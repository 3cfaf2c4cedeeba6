// UIEditTextControlEditControl.cpp - the in-place text editor of a tree view row.
#include "controls/UIEditTextControlEditControl.h"

#include "controls/UITreeView.h"
#include "concurrency/CXMessage.h"

#include <algorithm>
#include <cmath>

namespace {

// Floor on the measured text width, applied before the limit.
constexpr int32_t kMinimumTextWidth = 5;
// Taken off m_widthLimit before capping: a limit of 200 caps the text width at 180.
constexpr int32_t kLimitMargin = 20;
// Added to the capped text width to give the frame width: text 60 wide gives a frame 73 wide.
constexpr int32_t kFrameWidth = 13;  // Room around the text.
// A frame shorter than this is regrown to exactly this height by FitToText.
constexpr int32_t kMinimumHeight = 21;

}  // namespace

UIEditTextControlEditControl::UIEditTextControlEditControl(UITreeView* treeView,
                                                           int32_t widthLimit,
                                                           int32_t verticalAdjustment)
    : m_treeView(treeView), m_widthLimit(widthLimit), m_verticalAdjustment(verticalAdjustment) {}

void UIEditTextControlEditControl::SetText(CXStringArgument text) {
  // The base stores the text first, so FitToText measures the new value rather than the old one.
  UIEditTextControl::SetText(text);
  FitToText();
}

int32_t UIEditTextControlEditControl::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  // Typing refits the width at each change, and the message stops here without reaching the base.
  if (name.Equals("UIEditTextControl::text-changed")) {
    FitToText();
    return 0;
  }
  if (name.Equals("UIEditTextControl::enter")) {
    // The view taking the focus makes this editor lose it, which commits.
    if (m_treeView->TakesFocusOnClick()) {
      m_treeView->SetFocus();
    } else {
      ResignFocus();
    }
    // The base still sees Enter, after the focus has already moved.
    return UIEditTextControl::HandleMessage(message);
  }
  if (name.Equals("UIEditTextControl::escape-key")) {
    // Escape is answered here: a cancel is queued on the view and the base never sees the key.
    m_treeView->PostCancelEdit();
    return 0;
  }
  return UIEditTextControl::HandleMessage(message);
}

void UIEditTextControlEditControl::FocusLost() {
  // Enter reaches this through the focus change above, and so does a click elsewhere, so both end
  // in the same queued commit.
  m_treeView->PostCommitEdit();
}

void UIEditTextControlEditControl::FitToText() {
  CXTextStyle style = GetTextStyle();
  UIAppearanceInstance* instance = GetAppearance(nullptr).GetInstance();
  CXTextStyleCache* cache = instance != nullptr ? &instance->GetFontCache() : nullptr;
  CXString measured = GetText();
  // The measure includes one extra "m", so the field is already wide enough when the next
  // character is typed.
  measured.Append("m");  // Room for the next character.
  int32_t width = static_cast<int32_t>(std::lround(style.MeasureStringWidth(measured, cache)));
  width = std::max(width, kMinimumTextWidth);
  // Example: with a limit of 200, "ab" plus "m" measuring 24.6 rounds to 25, passes both bounds
  // and gives a frame 38 wide. With a limit of 10 the cap is -10, which the next line lifts to 0.
  width = std::min(width, m_widthLimit - kLimitMargin);
  width = std::max(width, 0);  // A limit under 25 gives a narrow editor, never a negative one.
  const Box2i frame = GetFrameBox();
  int32_t top = frame.m_y0;
  int32_t bottom = frame.m_y1;
  // Example: a frame from 100 to 115 with an adjustment of 3 gets bottom 115 - 3 + 5 = 117 and top
  // 96.
  if (bottom - top < kMinimumHeight) {
    bottom = bottom - m_verticalAdjustment + 5;
    top = bottom - kMinimumHeight;
  }
  // The left edge and the vertical span are kept; only the right edge follows the text.
  SetFrame(frame.m_x0, top, frame.m_x0 + kFrameWidth + width, bottom, kAnchorNear, kAnchorNear);
}
