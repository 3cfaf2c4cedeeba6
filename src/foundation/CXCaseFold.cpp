// CXCaseFold.cpp - lookup in the case-folding table.
#include "foundation/CXCaseFold.h"

#include <algorithm>

const CXCaseFoldEntry* FindFullCaseFolding(uint32_t codePoint) {
  const CXCaseFoldEntry* end = kCaseFoldTable + kCaseFoldTableSize;
  const CXCaseFoldEntry* entry = std::lower_bound(
      kCaseFoldTable, end, codePoint,
      [](const CXCaseFoldEntry& e, uint32_t value) { return e.codePoint < value; });
  // Simple and Turkic entries sit beside the full ones of the same code point.
  for (; entry != end && entry->codePoint == codePoint; ++entry) {
    if (entry->status == 'C' || entry->status == 'F') {
      return entry;
    }
  }
  return nullptr;
}
