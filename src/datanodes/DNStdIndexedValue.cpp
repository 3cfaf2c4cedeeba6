// DNStdIndexedValue.cpp - indexed folders and their iterator.
#include "datanodes/DNStdIndexedValue.h"

#include <utility>

DNStdIndexedValue::~DNStdIndexedValue() = default;

// The default accessors have no storage behind them: every read gives the shared empty value,
// whatever the index.
DNValueRef DNStdIndexedValue::GetIndexedValue(uint32_t /*index*/) {
  return DNValue::GetEmpty();
}

DNValueRef DNStdIndexedValue::GetIndexedKey(uint32_t /*index*/) {
  return DNValue::GetEmpty();
}

DNValueRef DNStdIndexedValue::GetIndexedMetaData(uint32_t /*index*/) {
  return DNValue::GetEmpty();
}

// Writes through the default accessors are dropped without effect.
void DNStdIndexedValue::SetIndexedValue(uint32_t /*index*/, DNValueRef /*value*/) {}

void DNStdIndexedValue::SetIndexedKey(uint32_t /*index*/, DNValueRef /*key*/) {}

DNKind DNStdIndexedValue::GetKind() const {
  return kDNKindFolder;
}

// An empty folder gives the shared null iterator rather than an iterator standing past its end.
DNIteratorRef DNStdIndexedValue::Begin() {
  if (GetChildCount() == 0) {
    return DNIterator::GetNull();
  }
  return DNStdIndexedIterator::Create(this, 0);
}

// A linear scan that compares each key's data with Equals, so no kind conversion is tried; the
// first match wins, a miss gives the null iterator, and GetChildCount is read again on every
// round.
DNIteratorRef DNStdIndexedValue::FindChild(DNData key) {
  for (uint32_t index = 0; index < GetChildCount(); ++index) {
    if (GetIndexedKey(index)->GetData().Equals(key)) {
      return DNStdIndexedIterator::Create(this, static_cast<int32_t>(index));
    }
  }
  return DNIterator::GetNull();
}

// The parent reference keeps the folder alive while m_value points at it; FromPointer gives the
// empty value instead if the folder is already being destroyed.
DNStdIndexedIterator::DNStdIndexedIterator(DNStdIndexedValue* value, int32_t index)
    : m_value(value), m_index(index) {
  SetParent(DNValueRef::FromPointer(value));
}

DNStdIndexedIterator::~DNStdIndexedIterator() = default;

DNIteratorRef DNStdIndexedIterator::Create(DNStdIndexedValue* value, int32_t index) {
  return DNIteratorRef::Adopt(new DNStdIndexedIterator(value, index));
}

// Only detachment is tested here; the index is handed on as it stands, and the folder's accessor
// decides what it gives.
DNValueRef DNStdIndexedIterator::GetValue() {
  if (m_value == nullptr) {
    return DNValue::GetEmpty();
  }
  return m_value->GetIndexedValue(static_cast<uint32_t>(m_index));
}

void DNStdIndexedIterator::SetValue(DNValueRef value) {
  if (m_value == nullptr) {
    return;
  }
  m_value->SetIndexedValue(static_cast<uint32_t>(m_index), std::move(value));
}

DNValueRef DNStdIndexedIterator::GetKey() {
  if (m_value == nullptr) {
    return DNValue::GetEmpty();
  }
  return m_value->GetIndexedKey(static_cast<uint32_t>(m_index));
}

void DNStdIndexedIterator::SetKey(DNValueRef key) {
  if (m_value == nullptr) {
    return;
  }
  m_value->SetIndexedKey(static_cast<uint32_t>(m_index), std::move(key));
}

DNValueRef DNStdIndexedIterator::GetMetaData() {
  if (m_value == nullptr) {
    return DNValue::GetEmpty();
  }
  return m_value->GetIndexedMetaData(static_cast<uint32_t>(m_index));
}

// Running past the last child detaches the iterator for good: with 3 children, Next from index 2
// makes 3, which is not below 3, so it detaches.
void DNStdIndexedIterator::Next() {
  if (m_value == nullptr) {
    return;
  }
  ++m_index;
  if (static_cast<uint32_t>(m_index) >= m_value->GetChildCount()) {
    Detach();
  }
}

// At index 0 the iterator detaches instead of stepping to a negative index.
void DNStdIndexedIterator::Previous() {
  if (m_value == nullptr) {
    return;
  }
  if (m_index == 0) {
    Detach();
    return;
  }
  --m_index;
}

// m_value is cleared before the parent reference is dropped, because dropping it may free the
// folder.
void DNStdIndexedIterator::Detach() {
  m_value = nullptr;
  SetParent(DNValue::GetEmpty());
  m_index = kDetachedIndex;
}

DNIteratorRef DNStdIndexedIterator::Clone() {
  if (m_value == nullptr) {
    return GetNull();  // At its end for good, like this one.
  }
  return Create(m_value, m_index);
}

// Only indices are compared, so two detached iterators are equal, since both hold kDetachedIndex.
bool DNStdIndexedIterator::Equals(DNIterator& other) {
  auto* indexedIterator = dynamic_cast<DNStdIndexedIterator*>(&other);
  return indexedIterator != nullptr && indexedIterator->m_index == m_index;
}
