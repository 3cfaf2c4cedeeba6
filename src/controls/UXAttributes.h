// UXAttributes.h - reading the attributes of a UX description for the controls' element
// factories: a missing key gives the default, texts are localised through the alignment
// parent, and "text-style" names the element's style.
//
// Threads: the GUI thread, while an element is made.
#pragma once

#include "datanodes/DNRef.h"
#include "foundation/CXString.h"

class UIAlignmentParent;
class UIElement;

// The text under key; empty when absent.
CXString ReadUXString(const DNValueRef& description, const char* key);
// Whether a value read with FindChildValue was present (its kind is not 0).
bool IsUXValuePresent(const DNValueRef& value);
// The key's text through the alignment parent; without one, through the element's own
// localisation parents or the global table. An empty key stays empty.
CXString LocaliseUXString(UIElement* element, UIAlignmentParent* parent, const CXString& key);
// "text-style", when present, becomes the element's style name; a live element whose name
// changed re-measures.
void ApplyUXStyleName(UIElement* element, const DNValueRef& description);
