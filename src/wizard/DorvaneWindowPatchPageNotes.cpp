// DorvaneWindowPatchPageNotes.cpp - sheets and status texts with their test-log notes.
#include "wizard/DorvaneWindowPatchPageNotes.h"

#include "wizard/DorvaneTestLog.h"
#include "controls/TextPromptSheet.h"
#include "controls/UIZarnStaticText.h"

void ShowPageMessage(UIElement* owner,
                     const CXString& text,
                     const std::vector<CXString>& arguments) {
  // Noted before the sheet opens, with the filled text and the values that went into it.
  NoteTestLog("sheet", text, arguments);
  static_cast<void>(TextPromptSheet::ShowMessage(owner, text));  // Closes itself when answered.
}

void RepaintPage(UIElement* page) {
  // Invalidates the page's frame in its parent's coordinates; a null page, or one without a
  // parent, repaints nothing.
  if (UIElement* parent = page != nullptr ? page->GetParent() : nullptr) {
    parent->InvalidateRect(page->GetFrameBox());
  }
}

void SetPageStatus(UIZarnStaticText* label,
                   CXStringArgument text,
                   const std::vector<CXString>& arguments) {
  label->SetText(text);
  NoteTestLog("status", text, arguments);
  // The label's parent is the page, and the whole page is repainted.
  RepaintPage(label->GetParent());
}
