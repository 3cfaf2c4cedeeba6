// UITextViewFactory.cpp - making rich-text views from UX descriptions.
#include "richtext/UITextViewFactory.h"

#include "richtext/GTextData.h"
#include "richtext/UITextView.h"
#include "controls/UIScrollBar.h"
#include "controls/UXAttributes.h"
#include "ui/UIAlignmentParent.h"
#include "datanodes/DNValue.h"

CXUIElementFactory_Native_CXEditTextView::CXUIElementFactory_Native_CXEditTextView()
    : CXUIElementFactory(nullptr, "CXEditTextView", "") {}

// The parent argument is unused. Settings are applied in the order they are listed in the header.
UIElement* CXUIElementFactory_Native_CXEditTextView::Create(UIElement* /*parent*/,
                                                            DNValueRef description,
                                                            UIAlignmentParent* alignmentParent) {
  auto* view = new UITextView();
  view->Create();
  view->SetText(LocaliseUXString(view, alignmentParent, ReadUXString(description, "text")));
  view->SetFrameShown(FindChildValue(description, "frame")->GetBool(false));
  view->SetEditable(FindChildValue(description, "editable")->GetBool(true));
  view->SetMultiline(FindChildValue(description, "multiline")->GetBool(true));
  // A single-line view takes plain text only.
  GTextData* document = view->GetDocument();
  // The SingleLine flag is read after SetMultiline has run, and PlainText is then set or cleared
  // to match it.
  if ((document->GetFlags() & GTextDataOptionFlags::SingleLine) != 0) {
    document->SetFlags(GTextDataOptionFlags::PlainText);
  } else {
    document->ClearFlags(GTextDataOptionFlags::PlainText);
  }
  view->SetRequiresShiftForNewLine(
      FindChildValue(description, "requires-shift-enter")->GetBool(false));
  // Both the transparent-background and style settings switch the view to style-sheet colours.
  // They then apply the colours at once, after setting any style.
  if (FindChildValue(description, "transparent-background")->GetBool(false)) {
    view->SetStyleSheetColors(true);
    view->ApplyStyleSheetColors();
  }
  const DNValueRef style = FindChildValue(description, "style");
  if (IsUXValuePresent(style)) {
    view->SetStyle(style->GetString(CXString()).AsArgument());
    view->SetStyleSheetColors(true);
    view->ApplyStyleSheetColors();
  }
  // Here "text-style" names a text style of the alignment parent, not a style name.
  const DNValueRef textStyle = FindChildValue(description, "text-style");
  // Without an alignment parent, "text-style" is ignored.
  if (IsUXValuePresent(textStyle) && alignmentParent != nullptr) {
    const CXString name = textStyle->GetString(CXString());
    view->SetTextStyle(alignmentParent->GetTextStyle(name.AsArgument()));
  }
  return view;
}

namespace {

// A primary view that is not a UITextView is left unbound. Each bar that exists is linked to the
// ring of the same axis. The wheel is turned off in the view so that only the frame scrolls on it.
void BindTextViewToBars(UIElement* primary, UIScrollBase* horizontal, UIScrollBase* vertical) {
  auto* view = dynamic_cast<UITextView*>(primary);
  if (view == nullptr) {
    return;
  }
  if (vertical != nullptr) {
    ScrollableLink::Link(vertical->GetScrollLink(), view->GetVerticalLink());
  }
  if (horizontal != nullptr) {
    ScrollableLink::Link(horizontal->GetScrollLink(), view->GetHorizontalLink());
  }
  view->SetScrollsOnWheel(false);
}

}  // namespace

// Installs the binder and keeps the one it replaced; the destructor puts that one back. Nested
// bindings therefore unwind correctly only when they are destroyed in reverse order of creation.
UITextViewScrollFrameBinding::UITextViewScrollFrameBinding()
    : m_previous(
          CXUIElementFactory_Native_CXPanorama::ExchangePrimaryViewBinder(&BindTextViewToBars)) {}

UITextViewScrollFrameBinding::~UITextViewScrollFrameBinding() {
  static_cast<void>(CXUIElementFactory_Native_CXPanorama::ExchangePrimaryViewBinder(m_previous));
}
