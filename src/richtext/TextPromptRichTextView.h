// TextPromptRichTextView.h - the rich-text view in the longer-text slot of the text prompt
// sheet. The program puts it in force at start-up with Install; until then sheets use the
// plain stand-in of the controls library, which collects the same texts. The view makes
// its document when the sheet creates it (UIElement::Create), and only then.
//
// Threads: the GUI thread.
#pragma once

#include "controls/TextPromptTextView.h"
#include "richtext/UITextView.h"

class TextPromptRichTextView final : public UITextView, public TextPromptTextView {
 public:
  // Makes every sheet made from now on hold a rich-text view.
  static void Install();

  UIElement* GetElement() override { return this; }
  CXString GetText() override { return UITextView::GetText(); }
  void SetText(CXStringArgument text) override;
  void ApplyStyleSheetColors() override { UITextView::ApplyStyleSheetColors(); }
};
