// UITextView.cpp - construction, configuration, focus, keys, mouse, painting, layout,
// scrolling and the task turn of the rich-text view control.
#include "richtext/UITextView.h"

#include "richtext/UITextViewFactory.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UIElement.h"
#include "graphics/CXMouseCursor.h"
#include "graphics/CXStyleSheet.h"
#include "graphics/ZarnGraf.h"
#include "concurrency/CXGenericEventContext.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXUnicode.h"

#include <absl/cleanup/cleanup.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The "CXEditTextView" factory registers wherever the view is linked.
CXGlobal<CXUIElementFactory_Native_CXEditTextView> g_editTextViewFactory;
CXGlobal<UITextViewScrollFrameBinding> g_scrollFrameBinding;

// Event indices passed to m_document->GetEvent in Initialise; the handlers there only set flags
// that Run reads.
constexpr int32_t kTextChangedEvent = 0;
constexpr int32_t kSelectionChangedEvent = 1;

// Covers both UTF-16 halves, high (0xD800-0xDBFF) and low (0xDC00-0xDFFF); HandleWindowMessage
// sends any such unit through m_joiner.
bool IsSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

}  // namespace

// ---- Construction ----

UITextView::UITextView() : CXTask("UITextView"), m_horizontalLink(this), m_verticalLink(this) {
  // Lets window activation reach SetWindowActive below, which keeps the caret look in step with
  // the window.
  SetTracksWindowActivation(true);
}

UITextView::~UITextView() {
  // Destroy removes them; a control deleted without it must not leave handlers behind.
  CXGenericEventContextManual::GetSingleton()->RemoveHandlers(this);
  // The view was handed m_document in Initialise, so it is released before the document can be
  // deleted.
  m_view.reset();
  // Only a document that Initialise made is deleted; one passed in stays the caller's.
  if (m_ownsDocument) {
    delete m_document;
  }
  m_document = nullptr;
  m_horizontalLink.Detach();
  m_verticalLink.Detach();
  if (CXTaskHost* host = GetHost()) {
    host->DetachTask(this);
  }
}

void UITextView::Create() {
  // Create always gives the control a document of its own.
  Initialise(nullptr);
}

void UITextView::Initialise(GTextData* document) {
  UICustomControl::Create();  // Appearance, live, system context.
  if (document == nullptr) {
    document = new GTextData();
    m_ownsDocument = true;
  }
  m_document = document;
  // The view starts over the whole control; LayoutChildren later narrows it to ViewFrame when the
  // frame is shown.
  m_view = std::make_unique<ntex>(Box2i(0, 0, GetWidth(), GetHeight()));
  // Starts unfocused (no caret) until FocusGained clears the flag.
  m_view->ChangeFlags(ntexFlags::Unfocused, 0);
  m_view->SetDocument(m_document);
  // Without a window the host is left unset here; BindTextInput sets it later.
  if (HasHWND() || IsWindowless(this, false)) {
    m_view->SetHost(this);
  }

  CXGenericEventContext* context = CXGenericEventContextManual::GetSingleton();
  // Handlers only raise flags, so many changes in one turn give one notification from Run; Destroy
  // and the destructor remove them by this owner.
  context->AddHandler(m_document->GetEvent(kTextChangedEvent), this, [this] {
    m_textChangePending = true;
    return kGenericEventHandlerKeep;
  });
  context->AddHandler(m_document->GetEvent(kSelectionChangedEvent), this, [this] {
    m_selectionChangePending = true;
    return kGenericEventHandlerKeep;
  });
  // Attaching gives the control its Run turns; Destroy and the destructor detach it.
  if (CXTaskHost* host = CXTaskHost::GetCurrent()) {
    host->AttachTask(this);
  }

  std::vector<CXString> types{CXString("TEXT")};
  // Drag types and drop acceptance are set only when they differ, with the parent-drawn attributes
  // turned off around the change.
  if (GetAcceptedDragTypes() != types) {
    UpdateParentDrawnAttributes(false);
    SetAcceptedDragTypes(std::move(types));
    UpdateParentDrawnAttributes(true);
    SetAcceptsDrops();
  }
  SetMouseCursor(CXMouseCursor::TextCursor());
}

void UITextView::Destroy() {
  if (CXTaskHost* host = GetHost()) {
    host->DetachTask(this);
  }
  CXGenericEventContextManual::GetSingleton()->RemoveHandlers(this);
  UICustomControl::Destroy();
}

void UITextView::BindTextInput() {
  if (m_view == nullptr) {
    return;
  }
  // Hooks the view up again and pushes its current range and offset to the rings.
  m_view->SetHost(this);
  SyncScrollRings();
}

void UITextView::UnbindTextInput() {
  if (m_view != nullptr) {
    m_view->SetHost(nullptr);
  }
}

// ---- Configuration ----

CXString UITextView::JoinLines(CXStringArgument text) {
  CXStringEdit joined;
  bool inBreak = false;
  // Works byte by byte, which is sound for UTF-8 because CR and LF bytes never occur inside a
  // multi-byte sequence. Example: "a\r\nb\n\nc" gives "a;b;c"; a leading or trailing break gives a
  // leading or trailing ';'.
  for (int64_t i = 0; i < text.GetLength(); ++i) {
    const char c = text.GetData()[i];
    if (c == '\r' || c == '\n') {
      if (!inBreak) {
        joined.AppendByte(';');
      }
      inBreak = true;
      continue;
    }
    inBreak = false;
    joined.AppendByte(c);
  }
  return CXString(joined.AsArgument());
}

void UITextView::SetText(CXString text) {
  // Folding happens before the comparison, so a single-line view compares against the joined form.
  if (!IsMultiline()) {
    text = JoinLines(text.AsArgument());
  }
  // Equal text changes nothing: the selection stays put and the document raises no change.
  if (text.AsArgument().AsStringView() == m_document->GetText().AsStringView()) {
    return;
  }
  m_document->SetText(text.GetData(), text.GetLength());
  // New text ends up wholly selected, and its colour is then taken again from the style sheet.
  m_document->SetSelection(0, m_document->GetLength(), false);
  ApplyStyleSheetColors();
}

CXString UITextView::GetText() const {
  return CXString(m_document->GetText());
}

CXString UITextView::GetTextPrefix(int64_t n) const {
  // Zero or a negative count gives an empty string without asking the document.
  if (n <= 0) {
    return CXString();
  }
  return m_document->GetTextRange(0, n);
}

int64_t UITextView::GetTextLength() const {
  return m_document->GetLength();
}

void UITextView::SetMultiline(bool multiline) {
  // m_multiline is only stored; IsMultiline reads the document's SingleLine flag instead.
  m_multiline = multiline;
  if (multiline) {
    m_document->ClearFlags(GTextDataOptionFlags::SingleLine);
    m_view->ChangeFlags(0, ntexFlags::NoVerticalScroll);
    m_view->SetInsets(4, 0, 4, 0);
  } else {
    m_document->SetFlags(GTextDataOptionFlags::SingleLine);
    m_view->SetInsets(1, 1, 1, 1);
    // Scrolls back to the top before vertical scrolling is turned off, so a single-line view is
    // not left scrolled down.
    m_view->ScrollTo(0, 0);
    m_view->ChangeFlags(ntexFlags::NoVerticalScroll, 0);
  }
}

bool UITextView::IsMultiline() const {
  return (m_document->GetFlags() & GTextDataOptionFlags::SingleLine) == 0;
}

void UITextView::SetEditable(bool editable) {
  // Read-only also hides the caret; making the view editable clears both bits together.
  const uint32_t bits = ntexFlags::ReadOnly | ntexFlags::CaretNeverShown;
  m_view->ChangeFlags(editable ? 0 : bits, editable ? bits : 0);
}

bool UITextView::IsReadOnly() const {
  return (m_view->GetFlags() & ntexFlags::ReadOnly) != 0;
}

bool UITextView::KeepsTab() const {
  // KeyEvent and the WM_GETDLGCODE handling both rely on this answer; without a view Tab is never
  // kept.
  return m_view != nullptr && IsMultiline() && !IsReadOnly();
}

void UITextView::SetAcceptsStyles(bool accepts) {
  if (accepts) {
    m_document->ClearFlags(GTextDataOptionFlags::PlainText);
  } else {
    m_document->SetFlags(GTextDataOptionFlags::PlainText);
  }
}

void UITextView::SetFrameShown(bool shown) {
  m_frameShown = shown;
  LayoutChildren();
}

void UITextView::SetTextStyle(const CXTextStyle& style) {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  // Selects all, styles it, then restores the saved selection, so the whole text is styled without
  // moving the user's selection.
  m_document->SetSelection(0, m_document->GetLength(), false);
  ApplyTextStyle(style);
  m_document->SetSelection(start, end, false);
}

void UITextView::ApplyTextStyle(const CXTextStyle& style) {
  // Starts from the insertion style so fields outside the mask are carried over; an empty font
  // name keeps the current font.
  GTextData::ntexi_style record = m_document->GetInsertionStyle();
  if (style.GetFontName().GetLength() > 0) {
    record.m_fontName = style.GetFontName();
  }
  uint32_t flags = 0;
  if (style.HasFlag(CXTextStyle::kBold)) {
    flags |= GTextDataStyleFlags::Bold;
  }
  if (style.HasFlag(CXTextStyle::kItalic)) {
    flags |= GTextDataStyleFlags::Italic;
  }
  if (style.HasFlag(CXTextStyle::kUnderline)) {
    flags |= GTextDataStyleFlags::Underline;
  }
  // The three flags are replaced outright: a style with none of them clears bold, italic and
  // underline.
  record.m_flags = flags;
  // Clamped into 16 bits, e.g. 70000 becomes 65535 and -3 becomes 0.
  record.m_size = static_cast<uint16_t>(std::clamp(style.GetSize(), 0, 0xFFFF));
  record.m_textColor = style.GetColor();
  m_document->SetSelectionStyle(record, GTextDataStyleMask::FontName | GTextDataStyleMask::Flags |
                                            GTextDataStyleMask::Size |
                                            GTextDataStyleMask::TextColor);
}

void UITextView::ApplyStyleSheetColors() {
  if (m_view == nullptr) {
    return;
  }
  const CXColor clear(0.0f, 0.0f, 0.0f, 0.0f);
  // A transparent view's background is set clear even when style-sheet colours are off, and only
  // when it is not clear already.
  if (m_transparent && !CXColor::Equals(m_view->GetBackgroundColor(), clear)) {
    m_view->SetBackgroundColor(clear);
  }
  if (!m_styleSheetColors) {
    return;
  }
  // Without a style sheet every key is absent: the defaults, black text on white, apply.
  const UIAppearance appearance = GetAppearance(nullptr);
  const CXStyleSheet::ValueMap values =
      appearance.GetStyleSheet() != nullptr
          ? appearance.GetStyleSheet()->Lookup(MakeElementStyleSheetQuery(this, 0))
          : CXStyleSheet::ValueMap();
  GTextData::ntexi_style record = m_document->GetInsertionStyle();
  record.m_textColor = values.GetColor("text-color", CXColor(0.0f, 0.0f, 0.0f, 1.0f));
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  // The text colour goes over the whole text while the selection is saved and put back, as in
  // SetTextStyle.
  m_document->SetSelection(0, m_document->GetLength(), false);
  m_document->SetSelectionStyle(record, GTextDataStyleMask::TextColor);
  m_document->SetSelection(start, end, false);
  // A transparent view keeps its clear background; only an opaque one takes the sheet's background
  // colour.
  if (!m_transparent) {
    const CXColor background = values.GetColor("background-color", CXColor(1.0f, 1.0f, 1.0f, 1.0f));
    m_view->SetBackgroundColor(background);
  }
}

void UITextView::SelectPrefix(int64_t n) {
  m_document->SetSelection(0, n, false);
}

bool UITextView::SendTextPreChange() {
  CXMessage message("UITextView::text-pre-change", this);
  const int32_t answer = HandleMessage(message);
  // Answer 0 or no handler means go ahead; any other answer vetoes the change.
  return answer == 0 || answer == kMessageNotHandled;
}

// ---- Focus and activation ----

void UITextView::FocusGained() {
  UICustomControl::FocusGained();
  if (m_view == nullptr) {
    return;
  }
  // Base handling first, then the caret look, then the host hears text-open.
  m_view->ChangeFlags(0, ntexFlags::Unfocused);
  CXMessage message("UITextView::text-open", this);
  static_cast<void>(HandleMessage(message));
}

void UITextView::FocusLost() {
  if (m_view != nullptr) {
    // The host hears text-closed while the view still looks focused, and before the base loses
    // focus.
    CXMessage message("UITextView::text-closed", this);
    static_cast<void>(HandleMessage(message));
    m_view->ChangeFlags(ntexFlags::Unfocused, 0);  // Hides a shown caret and repaints.
  }
  UICustomControl::FocusLost();
}

void UITextView::SetWindowActive(bool active) {
  UICustomControl::SetWindowActive(active);
  if (m_view == nullptr) {
    return;
  }
  if (active) {
    // On activation the focused look returns only to the control that has the focus; deactivation
    // always hides it.
    if (HasFocus()) {
      m_view->ChangeFlags(0, ntexFlags::Unfocused);
    }
  } else {
    m_view->ChangeFlags(ntexFlags::Unfocused, 0);
  }
}

// ---- Keys ----

LRESULT UITextView::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETDLGCODE) {
    // Starts from the base code and drops the want-Tab bits only for a Tab key-down the view does
    // not keep.
    LRESULT code = UICustomControl::HandleWindowMessage(message, wParam, lParam);
    const auto* keyMessage = reinterpret_cast<const MSG*>(lParam);
    if (keyMessage != nullptr && keyMessage->message == WM_KEYDOWN &&
        keyMessage->wParam == VK_TAB && !KeepsTab()) {
      code &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);  // The message loop moves the focus.
    }
    return code;
  }
  if (message == WM_CHAR) {
    // Characters outside the basic plane come as two units: join them before typing.
    const auto unit = static_cast<uint32_t>(wParam);
    // A plain unit with no half pending skips the joiner; once a high half is pending, the next
    // unit goes to the joiner whatever it is.
    if (IsSurrogate(unit) || m_joiner.HasPendingHighHalf()) {
      uint32_t codePoint = 0;
      // A false answer means the unit was held (or dropped), so the message is swallowed. Example:
      // 0xD83D is held, then 0xDE00 gives 0x1F600, which is passed on as one character.
      if (!m_joiner.Add(static_cast<uint16_t>(unit & 0xFFFF), codePoint)) {
        return 0;
      }
      return UICustomControl::HandleWindowMessage(message, codePoint, lParam);
    }
  }
  return UICustomControl::HandleWindowMessage(message, wParam, lParam);
}

bool UITextView::KeyEvent(const UIKeyInput& input) {
  if (m_view == nullptr) {
    return false;
  }
  const uint32_t flags = input.modifiers.flags;
  const bool shift = (flags & UIInputModifiers::kShift) != 0;
  const bool functionKey = (flags & UIInputModifiers::kFunctionKey) != 0;
  // Only Shift and Ctrl reach the view's key handling.
  const uint32_t moveModifiers = flags & (UIInputModifiers::kShift | UIInputModifiers::kCtrl);
  const CXStringArgument text = input.text.AsArgument();
  bool taken = false;
  int64_t offset = 0;
  while (offset < text.GetLength()) {
    uint32_t code = 0;
    int64_t length = 0;
    const CXStringArgument rest(text.GetData() + offset, text.GetLength() - offset);
    // Decoding stops at the first bad sequence; the rest of the text is dropped.
    if (!DecodeUTF8CodePoint(rest, code, length) || length <= 0) {
      break;
    }
    offset += length;
    if (code == '\r') {
      // Enter becomes the enter message, not a new line, in a single-line view or when Shift is
      // required and not held; otherwise it is typed.
      if (!IsMultiline() || (m_requiresShiftForNewLine && !shift)) {
        CXMessage enter("UIEditTextControl::enter", this);
        static_cast<void>(HandleMessage(enter));
        taken = true;
        continue;
      }
    } else if (code == '\t' && !KeepsTab()) {
      continue;  // Not taken: the control's dialog keys move the focus.
    } else if (code < 0x20 && !functionKey && code != '\b' && code != '\t' && code != 0x1B) {
      // A Ctrl chord typed as a control character: its command comes as an action event.
      continue;
    }
    // Each code point is checked on its own; a veto reports the key as taken and drops the rest of
    // the text.
    if (!SendTextPreChange()) {
      return true;
    }
    // HandleKey comes first, so it runs even after an earlier code point was taken.
    taken = m_view->HandleKey(code, moveModifiers) || taken;
  }
  return taken;
}

// ---- Mouse ----

void UITextView::MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) {
  if (m_view == nullptr) {
    return;
  }
  if (m_frameShown) {
    // Moves the point by the 1-pixel frame inset so it is in the view's coordinates, matching
    // ViewFrame.
    point = Vector2i(point.m_x - 1, point.m_y - 1);
  }
  // Shift extends the selection from the anchor on a press.
  const uint32_t extend = modifiers.flags & UIInputModifiers::kShift;
  switch (kind) {
    case kMousePress:
    case kMouseDoubleClick:
      m_view->MouseDown(point, extend);
      break;
    case kMouseDrag:
    case kMouseDrag + 1:
      m_view->MouseDrag(point);
      break;
    case kMouseRelease: {
      // Release does not go to the view; it only tells the host the hit-tested text position.
      CXMessageIntParam message("UITextView::mouse-up", this, m_view->HitTest(point));
      static_cast<void>(HandleMessage(message));
      break;
    }
    default:
      break;
  }
}

// ---- Painting and layout ----

void UITextView::Paint(ZarnGraf& graf) {
  if (m_view == nullptr) {
    return;
  }
  Box2i box(0, 0, GetWidth(), GetHeight());
  if (m_frameShown) {
    graf.FrameRect(box, CXColor(0.5f, 0.5f, 0.5f, 1.0f));
    // The frame takes one pixel on each side, e.g. a 100x20 control paints the view in
    // (1,1)-(99,19).
    box = Box2i(1, 1, box.m_x1 - 1, box.m_y1 - 1);
  }
  const Box2i dirty = graf.GetClipBounds(box);
  graf.PushClip(ZarnRegion::FromBox(dirty), Vector2i(0, 0));
  {
    // The clip pops when this scope ends, before the children paint, so they are not held to the
    // view's dirty box.
    absl::Cleanup popClip = [&graf] { graf.PopClip(); };
    m_view->Paint(graf, dirty);
  }
  PaintChildren(graf);
}

Box2i UITextView::ViewFrame() {
  if (m_frameShown) {
    // Must match the inner box in Paint and the inset in MouseEvent.
    return Box2i(1, 1, GetWidth() - 1, GetHeight() - 1);
  }
  return Box2i(0, 0, GetWidth(), GetHeight());
}

void UITextView::LayoutChildren() {
  UICustomControl::LayoutChildren();
  if (m_view != nullptr) {
    m_view->SetFrame(ViewFrame());
  }
}

int32_t UITextView::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingRight:
      return m_frameShown ? 8 : 0;
    case UIElementMetric::PaddingTop:
    case UIElementMetric::PaddingBottom:
      return m_frameShown ? 10 : 0;
    case UIElementMetric::MinimumWidth:
      return 32;
    case UIElementMetric::MinimumHeight:
      return 16;
    case UIElementMetric::MaximumWidth:
    case UIElementMetric::PreferredWidth:
      return INT32_MAX;
    case UIElementMetric::PreferredHeight:
    case UIElementMetric::PreferredHeightForWidth:
    case UIElementMetric::MinimumHeightForWidth:
      // Height preferences follow the document's laid-out height; width preferences are unbounded.
      return m_document != nullptr ? m_document->GetLayoutHeight() : 0;
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

void UITextView::SetVisible(bool visible) {
  UICustomControl::SetVisible(visible);
  // Ranges are refreshed because GetScrollRange reports nothing while the control is not shown.
  m_horizontalLink.UpdateRange();
  m_verticalLink.UpdateRange();
}

void UITextView::ShownChanged(bool shown) {
  UICustomControl::ShownChanged(shown);
  if (shown) {
    // Colours are read again from the style sheet each time the control is shown.
    ApplyStyleSheetColors();
  }
}

// ---- Scrolling ----

bool UITextView::GetScrollRange(ScrollableLink& link, double& lower, double& upper, double& page) {
  // Zeros are left in place on every false return.
  lower = upper = page = 0.0;
  const bool ours = &link == &m_horizontalLink || &link == &m_verticalLink;
  if (!ours || m_view == nullptr || !IsShown()) {
    return false;
  }
  Box2i range;
  m_view->GetScrollRange(range);
  // A shown frame widens the range by one pixel each side, e.g. 0..300 becomes -1..301; the page
  // is the whole control, not the view frame.
  const double widen = m_frameShown ? 1.0 : 0.0;
  if (&link == &m_horizontalLink) {
    lower = range.m_x0 - widen;
    upper = range.m_x1 + widen;
    page = GetWidth();
  } else {
    lower = range.m_y0 - widen;
    upper = range.m_y1 + widen;
    page = GetHeight();
  }
  return true;
}

void UITextView::ScrollPositionChanged(ScrollableLink& /*link*/) {
  if (m_view != nullptr) {
    // Either link moving applies both positions to the view.
    m_view->ScrollTo(static_cast<int32_t>(m_horizontalLink.GetPosition()),
                     static_cast<int32_t>(m_verticalLink.GetPosition()));
  }
}

void UITextView::SyncScrollRings() {
  if (m_view == nullptr) {
    return;
  }
  // Ranges are updated before positions so each position is set against the current range; the
  // parent then hears that bounds changed.
  m_horizontalLink.UpdateRange();
  m_verticalLink.UpdateRange();
  int32_t x = 0;
  int32_t y = 0;
  m_view->GetScrollOffset(x, y);
  m_horizontalLink.SetPosition(x);
  m_verticalLink.SetPosition(y);
  if (UIElement* parent = UIElement::GetParent()) {
    parent->NotifyChildBoundsChanged();
  }
}

void UITextView::OnScrollChanged() {
  // Counts nesting: when four calls are already active, this one turns the view's scroll
  // notifications off. The flag is cleared on every return, so the outer calls turn notifications
  // back on.
  const bool deep = m_scrollDepth > kMaxScrollNotificationDepth;
  ++m_scrollDepth;
  if (deep) {
    m_view->ChangeFlags(ntexFlags::NoScrollNotification, 0);
  }
  SyncScrollRings();
  --m_scrollDepth;
  m_view->ChangeFlags(0, ntexFlags::NoScrollNotification);
}

void UITextView::ScrollWheel(const UIScrollInput& input) {
  // With wheel scrolling off the whole input goes to the parent, unchanged.
  if (!m_scrollsOnWheel) {
    if (UIElement* parent = UIElement::GetParent()) {
      parent->ScrollWheel(input);
    }
    return;
  }
  if (m_view == nullptr) {
    UICustomControl::ScrollWheel(input);
    return;
  }
  int32_t dy = input.pixelDelta.m_y;
  int32_t dx = input.pixelDelta.m_x;
  if ((m_view->GetFlags() & ntexFlags::NoVerticalScroll) != 0) {
    dy = 0;
  }
  if ((m_view->GetFlags() & ntexFlags::NoHorizontalScroll) != 0) {
    dx = 0;
  }
  int32_t movedY = 0;
  if (dy != 0) {
    const auto before = static_cast<int32_t>(m_verticalLink.GetPosition());
    // Subtracting the delta means a positive dy moves the position up. The moved amount is read
    // back from the link, which may stop short at the end of its range.
    m_verticalLink.SetPosition(m_verticalLink.GetPosition() - dy);
    movedY = before - static_cast<int32_t>(m_verticalLink.GetPosition());
  }
  int32_t movedX = 0;
  if (dx != 0) {
    const auto before = static_cast<int32_t>(m_horizontalLink.GetPosition());
    m_horizontalLink.SetPosition(m_horizontalLink.GetPosition() - dx);
    movedX = before - static_cast<int32_t>(m_horizontalLink.GetPosition());
  }
  // Whatever the view could not use goes to the parent. Example: dy 30 from position 10, stopped
  // at 0, moves 10 and passes 20 on.
  const int32_t restX = input.pixelDelta.m_x - movedX;
  const int32_t restY = input.pixelDelta.m_y - movedY;
  if (restX == 0 && restY == 0) {
    return;
  }
  if (UIElement* parent = UIElement::GetParent()) {
    UIScrollInput rest = input;
    // The delta is rewritten only when something moved; otherwise the input goes on as it came.
    if (movedX != 0 || movedY != 0) {
      rest.SetDelta(Vector2(static_cast<float>(restX), static_cast<float>(restY)));
    }
    parent->ScrollWheel(rest);
  }
}

// ---- Task turn ----

void UITextView::Run() {
  if (m_view == nullptr || m_document == nullptr) {
    return;
  }
  // The caret blinks only while layout is not deferred.
  if ((m_document->GetFlags() & GTextDataOptionFlags::LayoutDeferred) == 0) {
    m_view->BlinkCaret();
  }
  if (m_textChangePending) {
    // Each flag is cleared before its message, so a change made by a handler is reported again on
    // the next turn.
    m_textChangePending = false;
    CXMessage message("UIEditTextControl::text-changed", this);
    static_cast<void>(HandleMessage(message));
    // A text change can change the scroll range, so the rings are brought up to date.
    SyncScrollRings();
  }
  if (m_selectionChangePending) {
    m_selectionChangePending = false;
    CXMessage message("UITextView::selection-changed", this);
    static_cast<void>(HandleMessage(message));
  }
}
