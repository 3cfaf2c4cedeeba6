// TextPromptTextView.cpp - the plain stand-in of the sheet's longer-text slot.
#include "controls/TextPromptTextView.h"

void TextPromptPlainTextView::SetText(CXStringArgument text) {
  if (m_text.EqualsArgument(text)) {
    return;
  }
  m_text = CXString(text);
  Invalidate();
}
