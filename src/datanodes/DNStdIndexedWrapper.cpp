// DNStdIndexedWrapper.cpp - the folder view over an external array.
#include "datanodes/DNStdIndexedWrapper.h"

#include "foundation/CXStringFormat.h"

#include <cstddef>
#include <utility>

// The array is left alone: its entries, and the references they hold, stay with the creator's
// DNIndexedArray.
DNStdIndexedWrapper::~DNStdIndexedWrapper() = default;

DNValueRef DNStdIndexedWrapper::Create(DNIndexedArray* array) {
  return DNValueRef::Adopt(new DNStdIndexedWrapper(array));
}

uint32_t DNStdIndexedWrapper::GetChildCount() {
  return static_cast<uint32_t>(m_array->m_entries.size());
}

// Capacity is raised only when the vector is full, to the next multiple of m_growthStep above the
// count: count 6 and step 4 reserve 6 + 4 - 2 = 8, and count 8 reserves 12. A step of 0 is read as
// 1, so the array then grows by one entry each time.
DNIteratorRef DNStdIndexedWrapper::AppendChild() {
  std::vector<DNIndexedArray::Entry>& entries = m_array->m_entries;
  const uint64_t count = entries.size();
  if (count == entries.capacity()) {
    const uint64_t step = m_array->m_growthStep != 0 ? m_array->m_growthStep : 1;
    entries.reserve(count + step - count % step);
  }
  entries.push_back(DNIndexedArray::Entry{});
  // count was read before push_back, so it is the new entry's index.
  return DNStdIndexedIterator::Create(this, static_cast<int32_t>(count));
}

DNIteratorRef DNStdIndexedWrapper::RemoveChildAt(DNIteratorRef iterator) {
  // An iterator of another class, of another parent, or standing outside [0, count) changes
  // nothing and gives the null iterator.
  auto* entry = dynamic_cast<DNStdIndexedIterator*>(iterator.Get());
  if (entry == nullptr || entry->GetParent() != this || entry->GetIndex() < 0 ||
      static_cast<uint32_t>(entry->GetIndex()) >= GetChildCount()) {
    return DNIterator::GetNull();
  }
  const uint32_t index = static_cast<uint32_t>(entry->GetIndex());
  std::vector<DNIndexedArray::Entry>& entries = m_array->m_entries;
  // The hook sees the value while its entry is still in the array; an entry whose value has kind
  // kDNKindNone is removed without a hook.
  if (entries[index].m_value->GetKind() != kDNKindNone) {
    OnValueRemoved(entries[index].m_value);
  }
  // The hook may have changed the array.
  if (index >= entries.size()) {
    return DNIterator::GetNull();
  }
  // The entry's key and value move into taken, which keeps them referenced until the function
  // returns, after erase has closed the gap.
  DNIndexedArray::Entry taken = std::move(entries[index]);
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  // erase shifted the later entries down one, so the same index now names the next entry: removing
  // index 2 of 5 returns an iterator at 2 on the former index 3, and removing the last entry
  // returns the null iterator.
  if (index >= entries.size()) {
    return DNIterator::GetNull();
  }
  return DNStdIndexedIterator::Create(this, static_cast<int32_t>(index));
}

DNValueRef DNStdIndexedWrapper::GetIndexedValue(uint32_t index) {
  if (index >= GetChildCount()) {
    return DNValue::GetEmpty();
  }
  const DNValueRef& value = m_array->m_entries[index].m_value;
  return value->GetKind() != kDNKindNone ? value : DNValue::GetEmpty();
}

DNValueRef DNStdIndexedWrapper::GetIndexedKey(uint32_t index) {
  if (index >= GetChildCount()) {
    return DNValue::GetEmpty();
  }
  const DNValueRef& key = m_array->m_entries[index].m_key;
  return key->GetKind() != kDNKindNone ? key : DNValue::GetEmpty();
}

void DNStdIndexedWrapper::SetIndexedValue(uint32_t index, DNValueRef value) {
  if (index >= GetChildCount()) {
    LogFormatted1Int("DNStdIndexedWrapper::SetIndexedValue> index out of range %d",
                     static_cast<int32_t>(index));
    return;
  }
  // A copy, so the old value stays referenced while OnValueRemoved runs, even if the hook replaces
  // the entry.
  const DNValueRef stored = m_array->m_entries[index].m_value;
  if (stored.Get() == value.Get()) {
    return;
  }
  if (stored->GetKind() != kDNKindNone) {
    OnValueRemoved(stored);
    if (index >= GetChildCount()) {
      return;  // The hook shrank the array: there is no entry left to store into.
    }
  }
  // The old value's hook runs first, then the store, then OnValueAdded, so the added hook sees the
  // array already holding value.
  m_array->m_entries[index].m_value = value;
  if (value->GetKind() != kDNKindNone) {
    OnValueAdded(std::move(value));
  }
}

void DNStdIndexedWrapper::SetIndexedKey(uint32_t index, DNValueRef key) {
  if (index >= GetChildCount()) {
    LogFormatted1Int("DNStdIndexedWrapper::SetIndexedKey> index out of range %d",
                     static_cast<int32_t>(index));
    return;
  }
  m_array->m_entries[index].m_key = std::move(key);
}

void DNStdIndexedWrapper::OnValueAdded(DNValueRef /*value*/) {}

void DNStdIndexedWrapper::OnValueRemoved(DNValueRef /*value*/) {}
