// TextPromptSheet.cpp - the message, question, text-entry and choice sheet.
#include "controls/TextPromptSheet.h"

#include "controls/NativeControlSupport.h"
#include "controls/TextPromptTextView.h"
#include "controls/UIEditTextControl.h"
#include "controls/UIPopupMenuButton.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "window/CXMenu.h"
#include "window/CXUIWindow.h"
#include "ui/CXUIElementFactory.h"
#include "ui/UIAlignmentParent.h"
#include "concurrency/CXMessage.h"
#include "datanodes/DNMemoryValue.h"

#include <absl/cleanup/cleanup.h>

#include <windows.h>

#include <algorithm>
#include <utility>

namespace {

// The sheet's starting width; LayoutPass switches to kWideWidth only for a long message that gets
// much shorter at that width.
constexpr int32_t kNarrowWidth = 450;
constexpr int32_t kWideWidth = 1000;
constexpr int32_t kMargin = 24;  // Left and right of everything.
constexpr int32_t kMessageTop = 15;
constexpr int32_t kMessageMaxHeight = 700;  // Longer messages are cut.
constexpr int32_t kMessageGap = 13;         // Between the message and the next element.
constexpr int32_t kBottomMargin = 20;       // Below the buttons.
constexpr int32_t kButtonGap = 12;
constexpr int32_t kTextViewHeight = 200;
constexpr int32_t kTextViewBottom = 54;  // The text view stretches to this far above the bottom.

// The default maker of the longer-text slot, in force whenever no other maker has been set.
TextPromptTextView* MakePlainTextView() {
  return new TextPromptPlainTextView();
}

// Process-wide and read only in Create, so a change affects only sheets created afterwards;
// ExchangeTextViewMaker replaces a null maker with MakePlainTextView, so this pointer is never
// null.
TextPromptSheet::TextViewMaker g_textViewMaker = &MakePlainTextView;

// A control through the element factories, or made directly when none serves the class.
template <class T>
T* MakeControl(UIElement* parent,
               const UIAppearance& appearance,
               const char* uxClassName,
               const char* debugName) {
  // Each control starts from a fresh, empty memory value as its description.
  UIElement* element = CXUIElementFactory::CreateElement(
      parent, appearance, uxClassName, DNMemoryValue::Create(),
      UIAlignmentParent_LegacySupportDummy::GetForThread(), debugName);
  // A null result or an element of another type fails the cast: such an element is destroyed and a
  // T is made and created directly instead.
  T* control = dynamic_cast<T*>(element);
  if (control == nullptr) {
    if (element != nullptr) {
      element->Destroy();
    }
    control = new T();
    static_cast<UIElement*>(control)->Create();
  }
  // The factory may already have added the element to the parent; it is added only when it has no
  // parent yet, so it is never added twice.
  if (static_cast<UIElement*>(control)->GetParent() == nullptr) {
    parent->AddChild(control, parent->GetFirstChild());
  }
  return control;
}

// Near anchors on both axes keep the element at these coordinates when the sheet's size changes.
void PlaceAt(UIElement* element, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  element->SetFrame(left, top, right, bottom, kAnchorNear, kAnchorNear);
}

// The metric is asked without a context.
int32_t PreferredOf(UIElement* element, UIElementMetric code) {
  return element->GetMetric(code, nullptr);
}

}  // namespace

// Answers the previous maker so that the caller can put it back later.
TextPromptSheet::TextViewMaker TextPromptSheet::ExchangeTextViewMaker(TextViewMaker maker) {
  const TextViewMaker previous = g_textViewMaker;
  g_textViewMaker = maker != nullptr ? maker : &MakePlainTextView;
  return previous;
}

// The sheet takes the owner's appearance and style name, then gets the narrow width while keeping
// its current height.
TextPromptSheet::TextPromptSheet(UIElement* owner) : m_owner(owner) {
  if (owner != nullptr) {
    const UIAppearance appearance = GetWindowAppearance(owner);
    if (UIAppearanceInstance* instance = appearance.GetInstance()) {
      RefreshAppearance(this, instance->GetImplementation(), nullptr);
    }
    SetAppearanceStyle(&appearance.GetStyleName());
  }
  SetResizable(false);
  // Without a window interface, only the frame's right edge is moved, to 450 from the left edge.
  if (CXUIWindowInterface* window = FindWindowInterface()) {
    window->SetWindowSize(kNarrowWidth, GetHeight());
  } else {
    const Box2i frame = GetFrameBox();
    SetFrame(frame.m_x0, frame.m_y0, frame.m_x0 + kNarrowWidth, frame.m_y1, GetHorizontalMode(),
             GetVerticalMode());
  }
  // An ownerless sheet keeps its menu bar and close box and is not made modal.
  if (owner == nullptr) {
    return;
  }
  RemoveMenuBar();
  // The menu bar is also detached from the native window, but only when a window handle already
  // exists.
  if (CXUIWindow* window = GetWindow(); window != nullptr && window->GetHWND() != nullptr) {
    DetachMenuBarFromWindow(window->GetHWND());
  }
  MakeModal();
  RemoveCloseBox();
}

TextPromptSheet::~TextPromptSheet() = default;

void TextPromptSheet::Create() {
  CXUIWindowable::Create();
  SetAutoSize(false);  // The sheet sizes itself.

  // The batch spans the creation of every child; the cleanup ends it on every exit from Create.
  BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
  UIElement* owner = m_owner.Get();
  // Without an owner, the sheet's own window appearance is used for the factory-made controls.
  const UIAppearance appearance = GetWindowAppearance(owner != nullptr ? owner : this);

  // The message text is made directly rather than through the factories; its placeholder text
  // stays until SetMessageText replaces it.
  m_messageText = new UIZarnStaticText();
  m_messageText->Create();
  m_messageText->SetText("<TextPromptSheet>");
  m_messageText->SetWordWrap(true);
  AddChild(m_messageText, GetFirstChild());

  // Hidden until ShowTextEntry shows it; hidden stack elements take no space in LayoutPass.
  m_textbox =
      MakeControl<UIEditTextControl>(this, appearance, "CXEditText", "TextPromptSheet::m_textbox");
  m_textbox->SetVisible(false);
  m_textboxB =
      MakeControl<UIEditTextControl>(this, appearance, "CXEditText", "TextPromptSheet::m_textboxB");
  m_textboxB->SetVisible(false);
  // The second entry is taken out of the tree and switched to password mode, then added back with
  // the same reference child, and it stays hidden.
  m_textboxB->RemoveFromParent();
  m_textboxB->SetPasswordMode(true);
  AddChild(m_textboxB, GetFirstChild());
  m_choicesPopupMenuButton = MakeControl<UIPopupMenuButton>(
      this, appearance, "CXPopupMenuButton", "TextPromptSheet::m_choicesPopupMenuButton");
  m_choicesPopupMenuButton->SetVisible(false);

  // The sheet owns the view from here on: it is made live, given the style sheet's colours and
  // hidden until it is shown.
  m_textView = g_textViewMaker();
  UIElement* view = m_textView->GetElement();
  view->Create();
  m_textView->ApplyStyleSheetColors();
  view->SetVisible(false);
  AddChild(view, GetFirstChild());

  // OK is the default button and Cancel the cancel button; the third button stays hidden until it
  // gets a non-empty title.
  m_okayButton =
      MakeControl<UIPushButton>(this, appearance, "CXPushButton", "TextPromptSheet::m_okayButton");
  m_okayButton->SetButtonKind(kPushButtonDefault);
  m_okayButton->SetTitle("OK");
  m_cancelButton = MakeControl<UIPushButton>(this, appearance, "CXPushButton",
                                             "TextPromptSheet::m_cancelButton");
  m_cancelButton->SetButtonKind(kPushButtonCancel);
  m_cancelButton->SetTitle("Cancel");
  m_thirdButton =
      MakeControl<UIPushButton>(this, appearance, "CXPushButton", "TextPromptSheet::m_thirdButton");
  m_thirdButton->SetVisible(false);
  m_thirdButton->SetButtonKind(kPushButtonPlain);
}

// The members are cleared before any child is destroyed. Relayout, CollectTexts, UpdateOkEnabled,
// GetEnteredText and the title setters test them for null and then return early, both during this
// teardown and after it.
void TextPromptSheet::Destroy() {
  UIElement* children[] = {m_messageText,
                           m_textbox,
                           m_textboxB,
                           m_choicesPopupMenuButton,
                           m_textView != nullptr ? m_textView->GetElement() : nullptr,
                           m_okayButton,
                           m_cancelButton,
                           m_thirdButton};
  m_messageText = nullptr;
  m_textbox = nullptr;
  m_textboxB = nullptr;
  m_choicesPopupMenuButton = nullptr;
  m_textView = nullptr;
  m_okayButton = nullptr;
  m_cancelButton = nullptr;
  m_thirdButton = nullptr;
  // A child that was never made is skipped.
  for (UIElement* child : children) {
    if (child != nullptr) {
      child->Destroy();
    }
  }
  CXUIWindowable::Destroy();
}

// ---- Ready-made forms ----

TextPromptSheet* TextPromptSheet::ShowMessage(UIElement* owner, CXStringArgument message) {
  // The batch wraps creation and showing. The empty Cancel title hides that button, so a message
  // sheet has only OK.
  BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
  auto* sheet = new TextPromptSheet(owner);
  sheet->Create();
  sheet->SetMessageText(message);
  sheet->SetCancelButtonTitle("");
  sheet->SetVisible(true);
  return sheet;
}

// The empty third title hides the third button. Both OK and the third button send confirmMessage
// to the owner; Cancel sends the cancel message, which is empty here, so Cancel sends nothing.
TextPromptSheet* TextPromptSheet::ShowQuestion(UIElement* owner,
                                               CXStringArgument message,
                                               CXStringArgument confirmMessage,
                                               CXStringArgument okTitle,
                                               CXStringArgument cancelTitle) {
  BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
  auto* sheet = new TextPromptSheet(owner);
  sheet->Create();
  sheet->SetMessageText(message);
  sheet->SetOkButtonTitle(okTitle);
  sheet->SetCancelButtonTitle(cancelTitle);
  sheet->SetThirdButtonTitle("");
  sheet->SetConfirmMessage(confirmMessage);
  sheet->SetVisible(true);
  return sheet;
}

// SetChoices shows the list without laying out; the SetVisible call that follows lays everything
// out.
TextPromptSheet* TextPromptSheet::ShowChoicePrompt(UIElement* owner,
                                                   CXStringArgument message,
                                                   const Choices& choices,
                                                   CXStringArgument currentKey,
                                                   CXStringArgument confirmMessage) {
  BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
  auto* sheet = new TextPromptSheet(owner);
  sheet->Create();
  sheet->SetMessageText(message);
  sheet->SetOkButtonTitle("OK");
  sheet->SetCancelButtonTitle("Cancel");
  sheet->SetConfirmMessage(confirmMessage);
  sheet->SetChoices(choices, currentKey);
  sheet->SetVisible(true);
  return sheet;
}

// ---- Contents ----

void TextPromptSheet::SetButtonTitle(UIPushButton* button, CXStringArgument title) {
  // Null once the sheet is destroyed, or before Create.
  if (button == nullptr) {
    return;
  }
  button->SetTitle(title);
  // An empty title hides the button. The relayout moves the remaining buttons to the right edge.
  button->SetVisible(title.GetLength() > 0);
  Relayout();
}

void TextPromptSheet::SetOkButtonTitle(CXStringArgument title) {
  SetButtonTitle(m_okayButton, title);
}

void TextPromptSheet::SetCancelButtonTitle(CXStringArgument title) {
  SetButtonTitle(m_cancelButton, title);
}

void TextPromptSheet::SetThirdButtonTitle(CXStringArgument title) {
  SetButtonTitle(m_thirdButton, title);
}

void TextPromptSheet::SetMessageText(CXStringArgument message) {
  if (m_messageText != nullptr) {
    m_messageText->SetText(message);
  }
}

// The whole text is selected. The text view is hidden, so GetEnteredText and UpdateOkEnabled read
// the entry.
void TextPromptSheet::ShowTextEntry(CXStringArgument text) {
  if (m_textbox == nullptr) {
    return;
  }
  m_textbox->SetText(text);
  m_textbox->SetSelection(0, text.GetLength());
  m_textbox->SetVisible(true);
  m_textView->GetElement()->SetVisible(false);
  m_okayButton->SetEnabled(text.GetLength() > 0);
  Relayout();
}

// The map is copied, so CollectTexts can turn the selected index back into a key after the
// caller's map is gone.
void TextPromptSheet::SetChoices(const Choices& choices, CXStringArgument currentKey) {
  if (m_choicesPopupMenuButton == nullptr) {
    return;
  }
  m_choices = choices;
  CXRefPtr<CXMenu> menu = m_choicesPopupMenuButton->GetMenu();
  menu->RemoveAllItems();
  for (const auto& [key, title] : m_choices) {
    // std::map iterates in key order, so the menu rows show the titles sorted by key, not in
    // insertion order.
    menu->AddItem(title.AsArgument(), "", 0);
  }
  m_choicesPopupMenuButton->SetMenu();
  // The index counts in the same order as the menu rows. When no key equals currentKey, the
  // selection is left as the popup has it.
  int32_t index = 0;
  for (const auto& entry : m_choices) {
    if (entry.first.EqualsArgument(currentKey)) {
      m_choicesPopupMenuButton->SetSelectedIndex(index);
      break;
    }
    ++index;
  }
  m_choicesPopupMenuButton->SetVisible(true);
}

// The text view's text is answered only when the entry is hidden and the view shows; otherwise the
// entry's text is answered, even while the entry is hidden.
CXString TextPromptSheet::GetEnteredText() {
  if (m_textbox == nullptr) {
    return CXString();
  }
  if (!m_textbox->IsVisible() && m_textView->GetElement()->IsVisible()) {
    return m_textView->GetText();
  }
  return m_textbox->GetText();
}

// The order is entry, second entry, text view, chosen key. For example, with the entry and a list
// of keys {a, b} showing and row 1 selected, the result is {entry text, "b"}.
std::vector<CXString> TextPromptSheet::CollectTexts() {
  std::vector<CXString> texts;
  if (m_textbox == nullptr) {
    return texts;  // Destroyed: nothing left to collect.
  }
  if (m_textbox->IsVisible()) {
    texts.push_back(m_textbox->GetText());
  }
  if (m_textboxB->IsVisible()) {
    texts.push_back(m_textboxB->GetText());
  }
  if (m_textView->GetElement()->IsVisible()) {
    texts.push_back(m_textView->GetText());
  }
  if (m_choicesPopupMenuButton->IsVisible()) {
    const int32_t selected = m_choicesPopupMenuButton->GetSelectedIndex();
    CXString key;
    // A selection outside the copied choices, such as a negative index, yields an empty key rather
    // than no entry, so the number of texts still matches the visible elements.
    if (selected >= 0 && static_cast<size_t>(selected) < m_choices.size()) {
      key = std::next(m_choices.begin(), selected)->first;
    }
    texts.push_back(key);
  }
  return texts;
}

// The text is read by the same rule as in GetEnteredText, so OK is enabled exactly when that text
// would be non-empty.
void TextPromptSheet::UpdateOkEnabled() {
  if (m_textbox == nullptr) {
    return;
  }
  UIElement* view = m_textView->GetElement();
  const CXString text =
      m_textbox->IsVisible() || !view->IsVisible() ? m_textbox->GetText() : m_textView->GetText();
  m_okayButton->SetEnabled(!text.IsEmpty());
}

// ---- Layout ----

void TextPromptSheet::Relayout() {
  // The first pass may ask for more width. The second pass runs at that width with firstPass
  // false, so it never widens again and never tries the wide message width.
  if (m_messageText == nullptr) {
    return;  // Not created, or destroyed.
  }
  const int32_t wider = LayoutPass(GetWidth(), true);
  if (wider > 0) {
    LayoutPass(wider, false);
  }
}

// The message height is its measured height at the inner width plus 6. For example, at w 450 with
// inset 0 the measuring width is 402; max(1, …) keeps that width positive on a very narrow sheet.
int32_t TextPromptSheet::LayoutPass(int32_t width, bool firstPass) {
  int32_t w = width;
  const int32_t inset = m_messageText->GetHorizontalInset();
  int32_t h = m_messageText->MeasureText(std::max(1, w - 2 * kMargin - inset)) + 6;
  // The wide width is taken only when the message gets under about two thirds of its height. For
  // example, h = 306 and a wide height of 90 give 3·90 + 18 = 288 < 612, so w becomes 1000 and h
  // becomes 96.
  if (firstPass && h > 100) {
    const int32_t wideHeight =
        m_messageText->MeasureText(std::max(1, kWideWidth - 2 * kMargin - inset));
    if (3 * wideHeight + 18 < 2 * h) {
      h = wideHeight + 6;
      w = kWideWidth;
    }
  }
  // Heights above 700 are cut to 700. The message then starts 15 from the top and the next element
  // starts 13 below it.
  const int32_t messageBottom = std::min(h, kMessageMaxHeight) + kMessageTop;
  PlaceAt(m_messageText, kMargin, kMessageTop, w - kMargin, messageBottom);
  int32_t y = messageBottom + kMessageGap;

  UIElement* view = m_textView->GetElement();
  int32_t viewTop = -1;
  // The elements stack in this order, and each advances y only while it is visible.
  UIElement* stack[] = {m_textbox, m_textboxB, view, m_choicesPopupMenuButton};
  for (UIElement* element : stack) {
    if (!element->IsVisible()) {
      continue;
    }
    if (element == view) {
      // The text view only reserves 200 pixels here; its stretching frame needs the sheet's final
      // size.
      viewTop = y;  // Placed once the sheet has its size.
      y += kTextViewHeight;
      continue;
    }
    // Each element gets its preferred height. y then advances by that height plus the element's
    // top and bottom paddings.
    const int32_t height = PreferredOf(element, UIElementMetric::PreferredHeight);
    PlaceAt(element, kMargin, y, w - kMargin, y + height);
    y += height + PreferredOf(element, UIElementMetric::PaddingTop) +
         PreferredOf(element, UIElementMetric::PaddingBottom);
  }

  // The sheet's height is the stacked content plus 20 plus the OK button's height, so the buttons'
  // bottoms end up 20 above the bottom edge.
  const int32_t u = y + kBottomMargin + PreferredOf(m_okayButton, UIElementMetric::PreferredHeight);
  // In a window, the sheet is centred in the work area. For example, a work area spanning 0 to
  // 1920 with w 450 gives left 735.
  if (CXUIWindow* window = GetWindow()) {
    RECT work = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int32_t left = work.left + (work.right - work.left - w) / 2;
    const int32_t top = work.top + (work.bottom - work.top - u) / 2;
    window->SetFrame(left, top, left + w, top + u, window->GetHorizontalMode(),
                     window->GetVerticalMode());
  } else {
    SetSize(w, u);
  }

  // The view is framed with stretch anchors only now, after the sheet has its size, so its offsets
  // are taken from the final edges.
  if (viewTop >= 0) {
    // Stretches with the sheet down to 54 above its bottom edge.
    view->SetFrame(kMargin, viewTop, -kMargin, -kTextViewBottom, kAnchorStretch, kAnchorStretch);
  }

  // Buttons are placed right to left: Cancel at the right, then the third button, then OK, 12
  // apart. OK is placed even while hidden, so okLeft ends as OK's left edge.
  int32_t right = w - kMargin;
  int32_t okLeft = right;
  for (UIPushButton* button : {m_cancelButton, m_thirdButton, m_okayButton}) {
    if (!button->IsVisible() && button != m_okayButton) {
      continue;
    }
    const int32_t buttonWidth = PreferredOf(button, UIElementMetric::PreferredWidth);
    const int32_t buttonHeight = PreferredOf(button, UIElementMetric::PreferredHeight);
    const int32_t bottom = u - kBottomMargin;
    PlaceAt(button, right - buttonWidth, bottom - buttonHeight, right, bottom);
    okLeft = right - buttonWidth;
    right -= buttonWidth + kButtonGap;
  }
  // On the first pass, an OK button left of the margin asks for the shortfall. For example, okLeft
  // 10 at w 450 gives 464, and the second pass moves every button 14 to the right.
  if (firstPass && okLeft < kMargin) {
    return w + (kMargin - okLeft);
  }
  return 0;
}

// Every width code answers the current width and every height code the current height, so a layout
// asking the sheet keeps its self-chosen size; other codes go to the base.
int32_t TextPromptSheet::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::MinimumWidth:
    case UIElementMetric::MaximumWidth:
    case UIElementMetric::PreferredWidth:
      return GetWidth();
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MaximumHeight:
    case UIElementMetric::PreferredHeight:
    case UIElementMetric::PreferredHeightForWidth:
    case UIElementMetric::MinimumHeightForWidth:
      return GetHeight();
    default:
      return UIElement::GetMetric(code, context);
  }
}

// ---- Showing and answering ----

void TextPromptSheet::SetVisible(bool visible) {
  // Hiding, and any SetVisible(true) that arrives while a show is already running, go straight to
  // the base, so a nested show does not lay out or open the sheet twice.
  const bool showing = visible && !m_showing;
  if (!showing) {
    CXUIWindowable::SetVisible(visible);
    return;
  }
  m_showing = true;
  // The flag is cleared on every exit, after the focus has been scheduled.
  absl::Cleanup done = [this] { m_showing = false; };
  Relayout();
  CXUIWindowable::SetVisible(true);
  // Only a sheet without a parent element is opened as a sheet over its owner.
  if (GetParent() == nullptr) {
    CXUIWindowable::ShowAsSheet(this, m_owner.Get());
  }
  // The entry, else the text view, else (a short message shows in neither) the default
  // button. The window is still being shown: the focus lands once it is active.
  FocusFirstUsableLater(
      this, {m_textbox, m_textView != nullptr ? m_textView->GetElement() : nullptr, m_okayButton});
}

// Sender checks compare against the button pointers. Once Destroy clears them, no button matches;
// the sender null test keeps a null sender from matching a cleared button.
int32_t TextPromptSheet::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  const CXMessageTarget* sender = message.GetSender();
  const bool click = name == "click";
  // Finish may destroy the sheet: nothing of it is touched after the call.
  if ((click && sender != nullptr && sender == static_cast<CXMessageTarget*>(m_okayButton)) ||
      name == "UIEditTextControl::enter") {
    Finish(kOkButton);
    return 0;
  }
  if (click && sender != nullptr && sender == static_cast<CXMessageTarget*>(m_cancelButton)) {
    Finish(kCancelButton);
    return 0;
  }
  if (click && sender != nullptr && sender == static_cast<CXMessageTarget*>(m_thirdButton)) {
    Finish(kThirdButton);
    return 0;
  }
  // A text change still falls through to the base after updating OK.
  if (name == "UIEditTextControl::text-changed") {
    UpdateOkEnabled();
  }
  return CXUIWindowable::HandleMessage(message);
}

void TextPromptSheet::Finish(int32_t button) {
  // The owner's handler may close the owner's window and with it this sheet: what is needed
  // after the owner message lives in locals, and the sheet is reached only through self.
  std::vector<CXString> texts = CollectTexts();
  // The callback is copied before the owner is told, so it still runs if the owner's handling
  // destroys the sheet.
  CompletionCallback callback = m_callback;
  // self becomes null if the sheet is destroyed meanwhile, which is the only way the sheet is
  // reached below.
  CXSafePointer<UIElement> self(this);
  SetVisible(false);
  // The pressed button is set before the owner's message, so GetPressedButton answers it while the
  // owner handles that message.
  m_pressedButton = button;
  // Cancel reports the cancel message; OK and the third button both report the confirm message.
  const CXString name = button == kCancelButton ? m_cancelMessage : m_confirmMessage;
  if (UIElement* owner = m_owner.Get(); owner != nullptr && !name.IsEmpty()) {
    CXMessageStringParam answer(name.AsArgument(), this, texts);
    static_cast<void>(owner->HandleMessage(answer));
  }
  if (callback) {
    callback(button, texts);
  }
  if (TextPromptSheet* sheet = static_cast<TextPromptSheet*>(self.Get())) {
    if (sheet->RequestClose() == -11) {
      sheet->Destroy();  // Never opened in a window: nothing else would end it.
    }
  }
}
