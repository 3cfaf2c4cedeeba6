// DorvaneShownTexts.h - what the wizard shows the user, noted in the test log as it is
// shown: message sheets and the pages' drawn status texts.
//
// Threads: the GUI thread.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <vector>

class TextPromptSheet;
class UIElement;
class UIZarnStaticText;

// The localised text of the key (LookupLocalisedString), for keys written in the code.
CXString Localised(const char* key);

// A message sheet with one OK button over the owner (null: none); does not wait for the
// answer. The arguments are the values already filled into the text, noted beside it.
TextPromptSheet* ShowNotedMessage(UIElement* owner,
                                  CXStringArgument text,
                                  const std::vector<CXString>& arguments = {});
// The same sheet; dismissing it, with whichever button, ends the application.
TextPromptSheet* ShowMessageThatEndsApplication(UIElement* owner, CXStringArgument text);

// Sets the label's text and notes it with its arguments.
void SetPageStatus(UIZarnStaticText* label,
                   CXStringArgument text,
                   const std::vector<CXString>& arguments = {});
