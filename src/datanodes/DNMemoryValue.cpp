// DNMemoryValue.cpp - the in-memory folder.
#include "datanodes/DNMemoryValue.h"

#include "datanodes/DNChangeMessage.h"
#include "datanodes/DNLiveIteratorSet.h"
#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNMemoryIterator.h"
#include "datanodes/DNSlotLocker.h"
#include "foundation/CXSmallObjectAllocator.h"
#include "foundation/CXStringFormat.h"

#include <algorithm>
#include <utility>

namespace {

// Past this many children the array grows in larger steps for good: by whole multiples
// of 256, at least half the count at a time, so that filling a folder of n children copies
// O(n) entries in all (a control file's operation list holds hundreds of thousands).
constexpr uint64_t kSmallFolderLimit = 32;
constexpr uint64_t kLargeGrowthStep = 256;

// The step of the next growth from count children.
uint64_t GrowthStep(uint64_t step, uint64_t count) {
  if (step < kLargeGrowthStep) {
    return step;
  }
  return std::max(kLargeGrowthStep, count / 2 / kLargeGrowthStep * kLargeGrowthStep);
}

// Whether a stored key matches the wanted one: the same bytes when the kinds agree, else the
// same bytes once the wanted key is converted to the stored key's kind.
bool KeyMatches(const DNData& stored, const DNData& wanted) {
  if (stored.GetKind() == wanted.GetKind()) {
    return stored.GetPayload().Equals(wanted.GetPayload());
  }
  DNData converted;
  return DNData::Convert(wanted, stored.GetKind(), converted) == CXResult::OK &&
         converted.GetPayload().Equals(stored.GetPayload());
}

}  // namespace

DNMemoryValue::DNMemoryValue() = default;

DNMemoryValue::~DNMemoryValue() {
  m_meta.Reset();
  m_children.clear();
}

DNValueRef DNMemoryValue::Create() {
  return DNValueRef::Adopt(new DNMemoryValue());
}

void* DNMemoryValue::operator new(size_t size) {
  return SmallObjectCache::Current()->Allocate(size);
}

void DNMemoryValue::operator delete(void* block, size_t size) {
  SmallObjectCache::Current()->Free(block, size);
}

uint64_t DNMemoryValue::FindIndex(const DNData& key) const {
  for (uint64_t i = 0; i < m_children.size(); ++i) {
    const DNValue& storedKey = *m_children[i].m_key;
    if (storedKey.GetKind() != kDNKindNone && KeyMatches(storedKey.GetData(), key)) {
      return i;
    }
  }
  return m_children.size();
}

DNIteratorRef DNMemoryValue::FindChild(DNData key) {
  const uint64_t index = FindIndex(key);
  if (index >= GetCount()) {
    return DNIterator::GetNull();
  }
  return DNMemoryIterator::Create(this, index);
}

template <class... Arguments>
void DNMemoryValue::PushEntry(Arguments&&... arguments) {
  const uint64_t count = m_children.size();
  if (count == m_children.capacity()) {
    // The entries are relocated by hand: the array's own growth would move each reference
    // under the ReferenceLock, and only this thread reaches them while the folder changes.
    const uint64_t step = GrowthStep(m_growthStep, count);
    std::vector<Entry> grown;
    grown.reserve(count + step - count % step);
    for (Entry& entry : m_children) {
      grown.emplace_back(entry, Entry::RelocateTag{});
    }
    m_children.swap(grown);
  }
  m_children.emplace_back(std::forward<Arguments>(arguments)...);
  if (m_children.size() > kSmallFolderLimit) {
    m_growthStep = kLargeGrowthStep;
  }
}

DNIteratorRef DNMemoryValue::AppendEntry(Entry entry) {
  const uint64_t count = m_children.size();
  PushEntry(std::move(entry));
  DNIteratorRef child = DNMemoryIterator::Create(this, count);
  SendDNValueAddChild(*this, child);
  return child;
}

DNIteratorRef DNMemoryValue::AppendChild() {
  return AppendEntry(Entry{});
}

DNIteratorRef DNMemoryValue::RemoveChildAt(DNIteratorRef iterator) {
  auto* child = dynamic_cast<DNMemoryIterator*>(iterator.Get());
  if (child == nullptr || child->IsAtEnd() || child->m_folder != this ||
      child->m_index >= GetCount()) {
    return DNIterator::GetNull();
  }
  SendDNValueRemoveChild(*this, iterator);
  // A listener may have changed the folder meanwhile; the iterator's index has followed.
  const uint64_t removed = child->m_index;
  if (child->m_folder != this || removed >= GetCount()) {
    return DNIterator::GetNull();
  }
  // Released only after the fix-ups: freeing the child may run other destructors.
  Entry taken = std::move(m_children[removed]);
  m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(removed));
  {
    DNSlotLocker slot(this);
    if (DNLiveIteratorSet* set = GetLiveIteratorSet()) {
      for (size_t i = 0; i < set->GetCount(); ++i) {
        auto* other = dynamic_cast<DNMemoryIterator*>(set->GetAt(i));
        // An iterator on the removed child keeps its index: it now stands on the next one.
        if (other != nullptr && other->m_folder == this && other->m_index > removed) {
          --other->m_index;
        }
      }
    }
  }
  if (removed >= GetCount()) {
    return DNIterator::GetNull();
  }
  return DNMemoryIterator::Create(this, removed);
}

DNIteratorRef DNMemoryValue::Begin() {
  if (m_children.empty()) {
    return DNIterator::GetNull();
  }
  return DNMemoryIterator::Create(this, 0);
}

uint32_t DNMemoryValue::GetChildCount() {
  return static_cast<uint32_t>(m_children.size());
}

DNIteratorRef DNMemoryValue::GetChildAtIndex(uint32_t index) {
  if (index >= GetCount()) {
    return DNIterator::GetNull();
  }
  return DNMemoryIterator::Create(this, index);
}

DNIteratorRef DNMemoryValue::FindOrCreateChild(DNData key) {
  const uint64_t index = FindIndex(key);
  if (index < GetCount()) {
    return DNMemoryIterator::Create(this, index);
  }
  Entry entry;
  entry.m_key = CreateKey(std::move(key));
  return AppendEntry(std::move(entry));
}

void DNMemoryValue::SetChild(DNData key, DNValueRef value) {
  const uint64_t index = FindIndex(key);
  if (index < GetCount()) {
    DNMemoryIterator::Create(this, index)->SetValue(std::move(value));
    return;
  }
  Entry entry;
  entry.m_key = CreateKey(std::move(key));
  entry.m_value = std::move(value);
  AppendEntry(std::move(entry));
}

DNKind DNMemoryValue::GetKind() const {
  return kDNKindFolder;
}

DNValueRef DNMemoryValue::CreateDataValue(DNData data) {
  return DNMemoryDataValue::Create(std::move(data));
}

DNValueRef DNMemoryValue::CreateFolder() {
  return Create();
}

DNValueRef DNMemoryValue::GetMetaData() {
  if (m_meta->GetKind() == kDNKindNone) {
    m_meta = Create();
  }
  return m_meta;
}

bool DNMemoryValue::IsObserved() {
  if (HasListeners()) {
    return true;
  }
  DNSlotLocker slot(this);
  return GetLiveIteratorSet() != nullptr;
}

// The leaves are made here rather than by CreateKey and CreateDataValue (which make the same
// leaves): the entry then adopts them where it is built, without exchanging references.
void DNMemoryValue::AppendUnobserved(DNData key, DNData data) {
  DNValue* const value =
      data.GetKind() != kDNKindNone ? new DNMemoryDataValue(std::move(data)) : nullptr;
  PushEntry(new DNMemoryDataValue(std::move(key)), value);
}

void DNMemoryValue::AppendUnobserved(DNData key, DNValueRef value) {
  PushEntry(new DNMemoryDataValue(std::move(key)), std::move(value));
}

CXString DNMemoryValue::Describe() {
  return FormatString("DNMemoryValue{%p}", static_cast<const void*>(this));
}
