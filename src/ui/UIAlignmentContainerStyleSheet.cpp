// UIAlignmentContainerStyleSheet.cpp - the container's style sheet.
#include "ui/UIAlignmentContainerStyleSheet.h"

#include "datanodes/DNKind.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/CXTextUtilities.h"

#include <utility>

namespace {

bool IsNonEmptyFolder(const DNValueRef& value) {
  return value->GetKind() == kDNKindFolder && value->GetChildCount() != 0;
}

}  // namespace

CXStyleSheetUIAlignmentContainer::CXStyleSheetUIAlignmentContainer(DNValueRef styleSheet,
                                                                   DNValueRef textStyles)
    : m_textStyles(std::move(textStyles)) {
  // A missing stylesheet, or one that is not a folder, leaves the sheet with no rules, so only
  // text styles can answer.
  if (styleSheet->GetKind() != kDNKindFolder) {
    return;
  }
  for (DNIteratorRef entry = styleSheet->Begin(); !entry->IsAtEnd(); entry->Next()) {
    Rule rule;
    const CXString key = entry->GetKey()->GetString(CXString());
    // Example: the key "button#primary" gives the names {"button", "primary"}, and the rule
    // matches only queries that hold both; an empty key gives no names, so that rule matches every
    // query.
    if (!key.IsEmpty()) {
      SplitString(key, '#', rule.classNames);
    }
    rule.values = entry->GetValue();
    m_rules.push_back(std::move(rule));
  }
}

CXStyleSheetUIAlignmentContainer::~CXStyleSheetUIAlignmentContainer() = default;

bool CXStyleSheetUIAlignmentContainer::DescriptionHasStyles(DNValueRef description) {
  return IsNonEmptyFolder(FindChildValue(description, "stylesheet")) ||
         IsNonEmptyFolder(FindChildValue(description, "text-styles"));
}

CXStyleSheet::ValueMap CXStyleSheetUIAlignmentContainer::Lookup(const Query& query) const {
  // Text styles are checked first, in folder order; the first one whose name the query contains
  // answers alone, and no rule is consulted.
  if (IsNonEmptyFolder(m_textStyles)) {
    for (DNIteratorRef entry = m_textStyles->Begin(); !entry->IsAtEnd(); entry->Next()) {
      const CXString name = entry->GetKey()->GetString(CXString());
      if (!name.IsEmpty() && query.Contains(name)) {
        return ValueMap::FromDNValue(entry->GetValue());
      }
    }
  }
  if (m_rules.empty()) {
    return ValueMap();
  }
  // A fresh tree is made for each lookup: matching rules are merged into it in description order,
  // a later value replacing an earlier one under the same key; when no rule matches, the map is
  // empty.
  const DNValueRef merged = DNMemoryValue::Create();
  for (const Rule& rule : m_rules) {
    bool applies = true;
    for (const CXString& name : rule.classNames) {
      if (!query.Contains(name)) {
        applies = false;
        break;
      }
    }
    if (applies) {
      DNValue::MergeTree(merged, rule.values, DNValue::kMergeReplaceSameKeys);
    }
  }
  return ValueMap::FromDNValue(merged);
}
