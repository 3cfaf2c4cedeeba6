// DNMemoryIterator.cpp - the cursor over an in-memory folder, and the pool it lives in.
#include "datanodes/DNMemoryIterator.h"

#include "datanodes/DNChangeMessage.h"
#include "datanodes/DNLiveIteratorSet.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNSlotLocker.h"
#include "foundation/BlockAlloc.h"
#include "foundation/CXStringFormat.h"

#include <new>
#include <utility>

namespace {

using IteratorPool = BlockAlloc<88, 32, true>;

// Made on first use and destroyed at exit, after every iterator made since.
IteratorPool& GetIteratorPool() {
  static IteratorPool pool;
  return pool;
}

}  // namespace

static_assert(sizeof(DNMemoryIterator) <= IteratorPool::kBlockSize,
              "an iterator must fit a pool block");

void* DNMemoryIterator::operator new(size_t size) {
  if (size > IteratorPool::kBlockSize) {
    throw std::bad_alloc();
  }
  return GetIteratorPool().Allocate();
}

void DNMemoryIterator::operator delete(void* block) {
  if (block != nullptr) {
    GetIteratorPool().Free(block);
  }
}

DNMemoryIterator::DNMemoryIterator(DNMemoryValue* folder, uint64_t index)
    : m_folder(folder), m_index(index) {
  SetParent(DNValueRef::FromPointer(folder));
}

DNMemoryIterator::~DNMemoryIterator() = default;

DNIteratorRef DNMemoryIterator::Create(DNMemoryValue* folder, uint64_t index) {
  return DNIteratorRef::Adopt(new DNMemoryIterator(folder, index));
}

bool DNMemoryIterator::IsValid() const {
  return m_folder != nullptr && m_index < m_folder->GetCount();
}

DNValueRef DNMemoryIterator::GetValue() {
  if (!IsValid()) {
    return DNValue::GetEmpty();
  }
  const DNValueRef& value = m_folder->m_children[m_index].m_value;
  return value->GetKind() != kDNKindNone ? value : DNValue::GetEmpty();
}

void DNMemoryIterator::SetValue(DNValueRef value) {
  if (!IsValid()) {
    return;
  }
  DNValueRef& stored = m_folder->m_children[m_index].m_value;
  if (stored.Get() == value.Get()) {
    return;
  }
  stored.Swap(value);  // The old value is released when the argument goes.
  NotifyIteratorsOnChild(SendDNIteratorValueChanged);
}

DNValueRef DNMemoryIterator::GetKey() {
  if (!IsValid()) {
    return DNValue::GetEmpty();
  }
  const DNValueRef& key = m_folder->m_children[m_index].m_key;
  return key->GetKind() != kDNKindNone ? key : DNValue::GetEmpty();
}

void DNMemoryIterator::SetKey(DNValueRef key) {
  if (!IsValid()) {
    return;
  }
  DNValueRef& stored = m_folder->m_children[m_index].m_key;
  if (stored.Get() == key.Get()) {
    return;
  }
  stored.Swap(key);
  NotifyIteratorsOnChild(SendDNIteratorKeyChanged);
}

DNValueRef DNMemoryIterator::GetMetaData() {
  if (!IsValid()) {
    return DNValue::GetEmpty();
  }
  DNValueRef& extra = m_folder->m_children[m_index].m_extra;
  if (extra->GetKind() == kDNKindNone) {
    extra = DNMemoryValue::Create();
  }
  return extra;
}

void DNMemoryIterator::Next() {
  if (m_folder == nullptr) {
    return;
  }
  ++m_index;
  if (m_index >= m_folder->GetCount()) {
    Detach();
  }
}

void DNMemoryIterator::Previous() {
  if (m_folder == nullptr) {
    return;
  }
  if (m_index == 0) {
    Detach();
    return;
  }
  --m_index;
}

void DNMemoryIterator::Detach() {
  m_folder = nullptr;
  SetParent(DNValue::GetEmpty());  // May free the folder: nothing of it is used afterwards.
  m_index = kDetachedIndex;
}

DNIteratorRef DNMemoryIterator::Clone() {
  if (m_folder == nullptr) {
    return GetNull();  // At its end for good, like this one.
  }
  return Create(m_folder, m_index);
}

CXString DNMemoryIterator::Describe() {
  return FormatString("DNMemoryIterator{%p: %d/%p}", static_cast<const void*>(this),
                      static_cast<int32_t>(m_index), static_cast<const void*>(m_folder));
}

bool DNMemoryIterator::Equals(DNIterator& other) {
  auto* memoryIterator = dynamic_cast<DNMemoryIterator*>(&other);
  return memoryIterator != nullptr && memoryIterator->m_index == m_index;
}

void DNMemoryIterator::NotifyIteratorsOnChild(void (*send)(DNIterator& iterator)) {
  // Listeners may drop references or move this iterator off the folder: hold both.
  const DNIteratorRef self = DNIteratorRef::FromPointer(this);
  const DNValueRef folderReference = DNValueRef::FromPointer(m_folder);
  DNMemoryValue* const folder = m_folder;
  const uint64_t index = m_index;
  DNSlotLocker slot(folder);
  for (size_t i = 0;; ++i) {
    DNLiveIteratorSet* set = folder->GetLiveIteratorSet();
    if (set == nullptr || i >= set->GetCount()) {
      break;
    }
    DNIterator* candidate = set->GetAt(i);
    auto* memoryIterator = dynamic_cast<DNMemoryIterator*>(candidate);
    const bool onChild =
        candidate == this || (memoryIterator != nullptr && memoryIterator->m_folder == folder &&
                              memoryIterator->m_index == index);
    // An iterator whose count already reached 0 is being destroyed: it has no listeners left
    // worth telling.
    if (!onChild || !candidate->TryAddRef()) {
      continue;
    }
    DNIteratorRef target = DNIteratorRef::Adopt(candidate);
    slot.Leave();
    send(*target);
    target.Reset();  // Outside the slot: the last reference detaches the iterator.
    slot.Enter();
  }
}
