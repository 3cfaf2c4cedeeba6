// TextPromptRichTextView.cpp - the rich-text view of the prompt sheet's longer-text slot.
#include "richtext/TextPromptRichTextView.h"

#include "controls/TextPromptSheet.h"

namespace {

TextPromptTextView* MakeRichTextView() {
  return new TextPromptRichTextView();
}

}  // namespace

void TextPromptRichTextView::Install() {
  static_cast<void>(TextPromptSheet::ExchangeTextViewMaker(&MakeRichTextView));
}

void TextPromptRichTextView::SetText(CXStringArgument text) {
  UITextView::SetText(CXString(text));
}
