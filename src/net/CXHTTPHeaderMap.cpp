// CXHTTPHeaderMap.cpp - HTTP header maps.
#include "net/CXHTTPHeaderMap.h"

#include "foundation/CXStringEdit.h"
#include "foundation/CXUnicode.h"

// Orders names by CompareNoCase alone, so names that differ only in ASCII case share one equal
// range of the multimap.
bool CXHTTPHeaderMap::NameLess::operator()(const CXString& first, const CXString& second) const {
  return CompareNoCase(first, second) < 0;
}

void CXHTTPHeaderMap::Add(const CXString& name, const CXString& value) {
  m_entries.emplace(name, value);  // A multimap inserts after the equal range.
}

// Removing first leaves exactly one entry for the name, spelled as given in this call.
void CXHTTPHeaderMap::Set(const CXString& name, const CXString& value) {
  Remove(name);
  Add(name, value);
}

int64_t CXHTTPHeaderMap::Remove(const CXString& name) {
  return static_cast<int64_t>(m_entries.erase(name));
}

CXString CXHTTPHeaderMap::Get(const CXString& name) const {
  const auto first = m_entries.lower_bound(name);
  // lower_bound already rules out the entry's name being less than the one asked for, so the name
  // is absent only when it is also less than the entry's.
  if (first == m_entries.end() || NameLess()(name, first->first)) {
    return CXString();
  }
  return first->second;
}

std::vector<CXString> CXHTTPHeaderMap::GetAll(const CXString& name) const {
  std::vector<CXString> values;
  // Example: with entries "a", "a", "A" added in that order, asking for "a" gives two values,
  // because the run ends at "A".
  for (auto entry = m_entries.lower_bound(name);
       entry != m_entries.end() && entry->first.Equals(name); ++entry) {
    values.push_back(entry->second);
  }
  return values;
}

CXString RecaseHeaderName(CXStringArgument name) {
  CXStringEdit edit;
  bool startOfWord = true;
  for (int64_t i = 0; i < name.GetLength(); ++i) {
    char c = name.GetData()[i];
    if (c == 0) {
      break;
    }
    if (startOfWord && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    // Set after the byte is kept, so "content-type" gives "Content-Type", while a non-letter first
    // byte uses up the start: "9x-y" gives "9x-Y".
    startOfWord = c == '-';
    edit.AppendByte(c);
  }
  return FromEdit(edit);
}
