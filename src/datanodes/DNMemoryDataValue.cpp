// DNMemoryDataValue.cpp - the in-memory leaf.
#include "datanodes/DNMemoryDataValue.h"

#include "datanodes/DNStdMetaData.h"
#include "foundation/CXSmallObjectAllocator.h"

#include <utility>

DNMemoryDataValue::DNMemoryDataValue(DNData data) : m_data(std::move(data)) {}

DNMemoryDataValue::~DNMemoryDataValue() = default;

// Adopt takes over the reference the new leaf starts with, so the returned reference owns it.
DNValueRef DNMemoryDataValue::Create(DNData data) {
  return DNValueRef::Adopt(new DNMemoryDataValue(std::move(data)));
}

void* DNMemoryDataValue::operator new(size_t size) {
  return SmallObjectCache::Current()->Allocate(size);
}

// The cache's Free takes the block's size, which the sized form of delete supplies.
void DNMemoryDataValue::operator delete(void* block, size_t size) {
  SmallObjectCache::Current()->Free(block, size);
}

CXResult DNMemoryDataValue::SetData(DNData data) {
  m_data = std::move(data);
  return CXResult::OK;
}

DNKind DNMemoryDataValue::GetKind() const {
  return m_data.GetKind();
}

DNData DNMemoryDataValue::GetData() const {
  return m_data;
}

// Built from the leaf's meta table over this pointer, so each call makes a fresh view rather than
// reusing one kept in the leaf.
DNValueRef DNMemoryDataValue::GetMetaData() {
  return DNStdMetaData<DNMemoryDataValue*>::Create(GetMemoryDataValueMetaTable(), this);
}
