// CXHTTPHeaderMap.h - HTTP header fields ordered by name, ASCII case ignored.
//
// Also the flat header list that client objects keep. Threads: values; one thread at a
// time.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <map>
#include <vector>

struct CXHTTPHeader {
  CXString name;
  CXString value;
};

// Headers in the order they were added.
using CXHTTPHeaderList = std::vector<CXHTTPHeader>;

// Entries whose names compare equal (CompareNoCase) keep their order of insertion.
class CXHTTPHeaderMap {
 public:
  struct NameLess {
    bool operator()(const CXString& first, const CXString& second) const;
  };
  using Entries = std::multimap<CXString, CXString, NameLess>;

  // After every entry of an equal name.
  void Add(const CXString& name, const CXString& value);
  // Removes every entry of an equal name, then adds.
  void Set(const CXString& name, const CXString& value);
  // The number of entries removed.
  int64_t Remove(const CXString& name);
  // The first entry of an equal name, or the empty text.
  CXString Get(const CXString& name) const;
  // The run of entries from the first of an equal name whose names are byte for byte the
  // given one (the response parser stores lower-case names, so ask in lower case).
  std::vector<CXString> GetAll(const CXString& name) const;

  const Entries& GetEntries() const { return m_entries; }
  bool IsEmpty() const { return m_entries.empty(); }

 private:
  Entries m_entries;
};

// The name with its first letter and every letter after a '-' in upper case (ASCII);
// "x-my-header" gives "X-My-Header". Stops at a zero byte.
CXString RecaseHeaderName(CXStringArgument name);
