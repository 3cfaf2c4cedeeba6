// TextPromptTextView.h - the longer-text slot of the text prompt sheet: what the sheet asks of
// the view that holds a longer text, and a plain stand-in that keeps the text as given.
//
// The sheet makes its view through a replaceable maker, so that a rich-text view built in a
// later layer can take the slot. Threads: the GUI thread.
#pragma once

#include "ui/UICustomControl.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

class TextPromptTextView {
 public:
  TextPromptTextView() = default;
  TextPromptTextView(const TextPromptTextView&) = delete;
  TextPromptTextView& operator=(const TextPromptTextView&) = delete;
  virtual ~TextPromptTextView() = default;

  // The view as an element: made live, shown or hidden, focused and destroyed through it.
  virtual UIElement* GetElement() = 0;
  // A copy of the whole text.
  virtual CXString GetText() = 0;
  virtual void SetText(CXStringArgument text) = 0;
  // Takes the text and background colours from the style sheet.
  virtual void ApplyStyleSheetColors() = 0;
};

// The stand-in: a windowless element that only keeps its text.
class TextPromptPlainTextView : public UICustomControl, public TextPromptTextView {
 public:
  TextPromptPlainTextView() = default;

  UIElement* GetElement() override { return this; }
  CXString GetText() override { return m_text; }
  void SetText(CXStringArgument text) override;
  void ApplyStyleSheetColors() override { m_styleSheetColors = true; }
  bool UsesStyleSheetColors() const { return m_styleSheetColors; }

 protected:
  ~TextPromptPlainTextView() override = default;

 private:
  CXString m_text;
  bool m_styleSheetColors = false;
};
