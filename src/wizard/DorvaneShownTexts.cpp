// DorvaneShownTexts.cpp - message sheets and status texts with their test-log notes.
#include "wizard/DorvaneShownTexts.h"

#include "wizard/DorvaneTestLog.h"
#include "controls/TextPromptSheet.h"
#include "controls/UIZarnStaticText.h"
#include "window/CXUIWindow.h"
#include "io/CXLocalisation.h"

// Looks the key up as a CXString. Keys written as literals in the code can therefore be passed
// directly.
CXString Localised(const char* key) {
  return LookupLocalisedString(CXString(key));
}

TextPromptSheet* ShowNotedMessage(UIElement* owner,
                                  CXStringArgument text,
                                  const std::vector<CXString>& arguments) {
  // The text is noted as kind "sheet" before the sheet is made, together with the values already
  // filled into it.
  NoteTestLog("sheet", text, arguments);
  return TextPromptSheet::ShowMessage(owner, text);  // Closes itself when answered.
}

// The completion callback ignores which button was pressed and any texts, so every way of
// dismissing the sheet posts the quit.
TextPromptSheet* ShowMessageThatEndsApplication(UIElement* owner, CXStringArgument text) {
  TextPromptSheet* sheet = ShowNotedMessage(owner, text);
  sheet->SetCompletionCallback(
      [](int32_t /*button*/, const std::vector<CXString>& /*texts*/) { CXUIWindow::PostQuit(); });
  return sheet;
}

// The label receives the text first and is then noted as kind "status", so the log records what is
// actually drawn.
void SetPageStatus(UIZarnStaticText* label,
                   CXStringArgument text,
                   const std::vector<CXString>& arguments) {
  label->SetText(text);
  NoteTestLog("status", text, arguments);
}
