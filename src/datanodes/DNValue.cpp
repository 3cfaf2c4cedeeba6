// DNValue.cpp - the base behaviour of data nodes: empty answers everywhere.
#include "datanodes/DNValue.h"

#include "datanodes/DNLiveIteratorSet.h"
#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNTree.h"
#include "foundation/CXLockPool.h"

#include <utility>

DNValue::DNValue() {
  CreateGlobalLocks();
}

DNValue::~DNValue() {
  // Every attached iterator holds a reference to this value, so no set can be left; free a
  // stray one rather than leak its block.
  if (m_liveIterators != nullptr) {
    DNLiveIteratorSet::Destroy(m_liveIterators);
  }
}

DNValue* DNValue::GetSharedInstance() {
  // Never freed: references to it may be dropped during static destruction.
  static DNValue* const empty = new DNValue();
  return empty;
}

DNValueRef DNValue::GetEmpty() {
  return DNValueRef();
}

DNIteratorRef DNValue::FindChild(DNData /*key*/) {
  return DNIterator::GetNull();
}

DNIteratorRef DNValue::AppendChild() {
  return DNIterator::GetNull();
}

// Forwards through the virtual AppendChild, so a subclass that overrides only AppendChild gets the
// same child here.
DNIteratorRef DNValue::AppendChildCopy() {
  return AppendChild();
}

DNIteratorRef DNValue::RemoveChildAt(DNIteratorRef /*iterator*/) {
  return DNIterator::GetNull();
}

DNIteratorRef DNValue::Begin() {
  return DNIterator::GetNull();
}

// Counts by walking from Begin to the end, one step per child. In the base, Begin gives the null
// iterator, which is already at its end, so the count is 0.
uint32_t DNValue::GetChildCount() {
  uint32_t count = 0;
  for (DNIteratorRef child = Begin(); !child->IsAtEnd(); child->Next()) {
    ++count;
  }
  return count;
}

// Steps index times or until the end. With three children, index 2 gives the iterator on the last
// child and index 3 reaches the end.
DNIteratorRef DNValue::GetChildAtIndex(uint32_t index) {
  DNIteratorRef child = Begin();
  for (uint32_t step = 0; step < index && !child->IsAtEnd(); ++step) {
    child->Next();
  }
  // An empty value's Begin is already at its end, so both that case and an index past the last
  // child give the shared null iterator, not the walked one.
  if (child->IsAtEnd()) {
    return DNIterator::GetNull();
  }
  return child;
}

DNIteratorRef DNValue::FindOrCreateChild(DNData key) {
  DNIteratorRef child = FindChild(key);
  if (!child->IsAtEnd()) {
    return child;
  }
  // When this is no folder, AppendChild gives the null iterator and SetKeyData does nothing at the
  // end, so the null iterator is returned.
  child = AppendChild();
  child->SetKeyData(std::move(key));
  return child;
}

void DNValue::SetChild(DNData key, DNValueRef value) {
  DNIteratorRef child = FindOrCreateChild(std::move(key));
  child->SetValue(std::move(value));
}

DNIteratorRef DNValue::FindChildWithValue(DNValueRef value) {
  DNIteratorRef child = Begin();
  // Compares object addresses, not data. When nothing matches, the walked iterator at its end is
  // returned rather than the null iterator.
  while (!child->IsAtEnd() && child->GetValue().Get() != value.Get()) {
    child->Next();
  }
  return child;
}

CXResult DNValue::SetData(DNData /*data*/) {
  return CXResult::NotSupported;
}

DNKind DNValue::GetKind() const {
  return kDNKindNone;
}

DNData DNValue::GetData() const {
  return DNData();
}

DNValueRef DNValue::GetNullValue() {
  return GetEmpty();
}

// data must not be null, because it is written before the return.
CXResult DNValue::GetRawData(const void** data) {
  *data = nullptr;
  return CXResult::NotSupported;
}

DNValueRef DNValue::CreateDataValue(DNData /*data*/) {
  return GetEmpty();
}

DNValueRef DNValue::CreateFolder() {
  return GetEmpty();
}

// Unlike the other makers, the base makes a real leaf (a DNMemoryDataValue) rather than giving the
// shared empty value.
DNValueRef DNValue::CreateKey(DNData data) {
  return DNMemoryDataValue::Create(std::move(data));
}

DNValueRef DNValue::GetMetaData() {
  return GetEmpty();
}

CXRefPtr<DNTree> DNValue::GetTree() {
  return DNTree::GetGlobal();
}

void* DNValue::GetNullPointer() {
  return nullptr;
}

DNValueRef DNValue::GetEmptyValue() {
  return GetEmpty();
}

CXString DNValue::Describe() {
  return CXString("DNValue{}");
}
