// UIAlignmentContainerStyleSheet.h - the style sheet a layout container makes from its UX
// description: named text styles, and rules keyed by class names joined with "#".
//
// A query one of whose class names names a text style answers that style's values alone.
// Otherwise every rule whose class names all occur in the query applies, in description
// order, a later rule's value replacing an earlier one of the same key; a rule keyed by the
// empty text has no names and always applies.
//
// Ownership: reference-counted, immutable once made; it keeps references to the
// description's folders. Threads: the GUI thread.
#pragma once

#include "graphics/CXStyleSheet.h"
#include "datanodes/DNRef.h"
#include "foundation/CXString.h"

#include <vector>

class CXStyleSheetUIAlignmentContainer final : public CXStyleSheet {
 public:
  // styleSheet: the description's "stylesheet" folder, one rule per child; textStyles: its
  // "text-styles" folder. Either may be empty or no folder.
  CXStyleSheetUIAlignmentContainer(DNValueRef styleSheet, DNValueRef textStyles);

  ValueMap Lookup(const Query& query) const override;
  bool IsEmpty() const override { return false; }

  // Whether a description holds a non-empty "stylesheet" or "text-styles" folder.
  static bool DescriptionHasStyles(DNValueRef description);

 private:
  struct Rule {
    std::vector<CXString> classNames;  // Every one must occur in the query.
    DNValueRef values;
  };

  ~CXStyleSheetUIAlignmentContainer() override;

  DNValueRef m_textStyles;
  std::vector<Rule> m_rules;
};
