// DorvaneWindowPatchPageNotes.h - what the CheckPatch and Patch pages show the user, noted in
// the test log as it is shown: message sheets over a page and drawn status texts.
//
// Threads: the GUI thread.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <vector>

class UIElement;
class UIZarnStaticText;

// A message sheet with one OK button over the owner; does not wait for the answer. The
// arguments are the values already filled into the text, noted beside it.
void ShowPageMessage(UIElement* owner,
                     const CXString& text,
                     const std::vector<CXString>& arguments);

// Asks the window to paint the whole page again, after changes that may leave parts of it
// uninvalidated (children hidden or moved in one step).
void RepaintPage(UIElement* page);

// Sets the label's text, notes it with its arguments and repaints its page.
void SetPageStatus(UIZarnStaticText* label,
                   CXStringArgument text,
                   const std::vector<CXString>& arguments = {});
