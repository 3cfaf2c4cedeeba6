// CXStyleSheet.cpp - value maps, the constant, cascading and empty sheets.
#include "graphics/CXStyleSheet.h"

#include "datanodes/DNValue.h"

#include <utility>

namespace {

// Buckets the name set starts with; names are few per query.
constexpr size_t kInitialNameBuckets = 8;

}  // namespace

// The set starts with the reserved buckets. A load factor of 1 lets it hold as many names as it
// has buckets before rehashing.
CXStyleSheet::Query::Query() : m_names(kInitialNameBuckets) {
  m_names.max_load_factor(1.0f);
}

CXStyleSheet::Query::~Query() = default;

const DNData* CXStyleSheet::ValueMap::Find(const CXString& name) const {
  const auto found = m_entries.find(name);
  return found != m_entries.end() ? &found->second : nullptr;
}

float CXStyleSheet::ValueMap::GetFloat(const CXString& name, float defaultValue) const {
  const DNData* value = Find(name);
  return value != nullptr ? value->GetFloat(defaultValue) : defaultValue;
}

int32_t CXStyleSheet::ValueMap::GetInt(const CXString& name) const {
  const DNData* value = Find(name);
  // A missing or unconvertible value gives 0, which cannot be told apart from a stored 0; HasKey
  // separates them.
  return value != nullptr ? value->GetInt(0) : 0;
}

bool CXStyleSheet::ValueMap::GetBool(const CXString& name) const {
  const DNData* value = Find(name);
  // False for a missing name as well as for a stored false or a value that does not convert.
  return value != nullptr && value->GetBool(false);
}

CXString CXStyleSheet::ValueMap::GetString(const CXString& name,
                                           const CXString& defaultValue) const {
  const DNData* value = Find(name);
  return value != nullptr ? value->GetString(defaultValue) : defaultValue;
}

CXColor CXStyleSheet::ValueMap::GetColor(const CXString& name, const CXColor& defaultValue) const {
  CXColor color = defaultValue;
  const DNData* value = Find(name);
  // If GetColor fails, defaultValue is returned rather than color, so anything GetColor may have
  // written is not seen.
  if (value == nullptr || !value->GetColor(color)) {
    return defaultValue;
  }
  return color;
}

void CXStyleSheet::ValueMap::SetColor(const CXString& name, const CXColor& color) {
  DNData value;
  static_cast<void>(value.SetColor(color));  // Always succeeds.
  Set(name, std::move(value));
}

void CXStyleSheet::ValueMap::Overlay(const ValueMap& other) {
  for (const auto& [name, value] : other.m_entries) {
    // Assignment, not insert, so other's value replaces one of the same name. Overlaying {a:1}
    // with {a:2, b:3} gives {a:2, b:3}.
    m_entries[name] = value;
  }
}

CXStyleSheet::ValueMap CXStyleSheet::ValueMap::FromDNValue(DNValueRef value) {
  ValueMap map;
  for (DNIteratorRef child = value->Begin(); !child->IsAtEnd(); child->Next()) {
    // Every key that does not convert to text becomes the empty name, so several such children
    // collapse into one entry, the last of them.
    const CXString name = child->GetKey()->GetData().GetString(CXString());
    map.Set(name, child->GetValue()->GetData());
  }
  return map;
}

CXStyleSheet::ValueMap CXStyleSheetConstant::Lookup(const Query& /*query*/) const {
  // The stored map is returned as a copy, so a caller's changes never reach the sheet.
  return m_values;
}

CXRefPtr<CXStyleSheet> CXStyleSheetCascade::Make(const CXRefPtr<CXStyleSheet>& first,
                                                 const CXRefPtr<CXStyleSheet>& second) {
  // With no first sheet, the second is returned as it stands and answers alone.
  if (!first) {
    return second;
  }
  // An empty second would overlay nothing, so the first is returned unwrapped.
  if (second->IsEmpty()) {
    return first;
  }
  return CXRefPtr<CXStyleSheet>::Adopt(new CXStyleSheetCascade(first, second));
}

CXStyleSheet::ValueMap CXStyleSheetCascade::Lookup(const Query& query) const {
  // The first sheet's answer is the base and the second's is overlaid on it. With nested cascades
  // this applies left to right, so the rightmost sheet that answers a name decides it.
  ValueMap answer = m_first->Lookup(query);
  answer.Overlay(m_second->Lookup(query));
  return answer;
}

CXStyleSheet::ValueMap CXStyleSheetEmpty::Lookup(const Query& /*query*/) const {
  return ValueMap();
}
