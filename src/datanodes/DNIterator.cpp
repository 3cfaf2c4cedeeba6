// DNIterator.cpp - the base behaviour of iterators, and their registration with the value
// they stand on.
#include "datanodes/DNValue.h"

#include "datanodes/DNLiveIteratorSet.h"
#include "datanodes/DNSlotLocker.h"

#include <utility>

DNIterator::DNIterator() {
  CreateGlobalLocks();
}

DNIterator::~DNIterator() {
  SetParent(DNValue::GetEmpty());
}

DNIterator* DNIterator::GetSharedInstance() {
  // Never freed, like the shared empty value it stands on.
  static DNIterator* const null = new DNIterator();
  return null;
}

DNIteratorRef DNIterator::GetNull() {
  return DNIteratorRef();
}

DNValueRef DNIterator::GetValue() {
  return DNValue::GetEmpty();
}

void DNIterator::SetValue(DNValueRef /*value*/) {}

DNValueRef DNIterator::GetValueOrCreateFolder() {
  if (m_parent->GetKind() == kDNKindNone) {
    return DNValue::GetEmpty();
  }
  DNValueRef value = GetValue();
  if (value->GetKind() != kDNKindNone) {
    return value;
  }
  DNValueRef folder = m_parent->CreateFolder();
  SetValue(folder);
  return folder;
}

DNValueRef DNIterator::GetKey() {
  return DNValue::GetEmpty();
}

void DNIterator::SetKey(DNValueRef /*key*/) {}

DNValueRef DNIterator::GetMetaData() {
  return DNValue::GetEmpty();
}

bool DNIterator::IsAtEnd() {
  return m_parent->GetKind() == kDNKindNone;
}

void DNIterator::Next() {}

void DNIterator::Previous() {}

DNIteratorRef DNIterator::Clone() {
  return GetNull();
}

CXString DNIterator::Describe() {
  return CXString("DNIterator{}");
}

bool DNIterator::Equals(DNIterator& other) {
  return GetValue().Get() == other.GetValue().Get();
}

void DNIterator::SetParent(DNValueRef parent) {
  DNValue* const old = m_parent.Get();
  // The shared empty value never has a set. Any other value is checked for one, even when
  // its kind is 0 now: a leaf's kind can change while an iterator stands on it.
  if (old != DNValue::GetSharedInstance()) {
    DNSlotLocker slot(old);
    if (DNLiveIteratorSet* set = old->m_liveIterators) {
      set->Remove(this);
      if (set->IsEmpty()) {
        DNLiveIteratorSet::Destroy(set);
        old->m_liveIterators = nullptr;
      }
    }
  }
  m_parent = std::move(parent);  // May free the old value: it no longer lists this iterator.
  DNValue* const current = m_parent.Get();
  if (current->GetKind() == kDNKindNone) {
    return;
  }
  DNSlotLocker slot(current);
  if (current->m_liveIterators == nullptr) {
    current->m_liveIterators = DNLiveIteratorSet::Create();
  }
  current->m_liveIterators->Add(this);
}

void DNIterator::SetKeyData(DNData data) {
  if (m_parent->GetKind() == kDNKindNone) {
    return;
  }
  SetKey(m_parent->CreateKey(std::move(data)));
}

void DNIterator::SetData(DNData data) {
  if (m_parent->GetKind() == kDNKindNone) {
    return;
  }
  SetValue(m_parent->CreateDataValue(std::move(data)));
}

bool DNIterator::IsSamePlace(DNIterator& other) {
  if (&other == this) {
    return true;
  }
  if (other.m_parent.Get() != m_parent.Get()) {
    return false;
  }
  if (m_parent->GetKind() == kDNKindNone) {
    return true;
  }
  return Equals(other);
}
