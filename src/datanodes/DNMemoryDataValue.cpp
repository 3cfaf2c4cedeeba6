// DNMemoryDataValue.cpp - the in-memory leaf.
#include "datanodes/DNMemoryDataValue.h"

#include "datanodes/DNStdMetaData.h"

#include <utility>

DNMemoryDataValue::DNMemoryDataValue(DNData data) : m_data(std::move(data)) {}

DNMemoryDataValue::~DNMemoryDataValue() = default;

DNValueRef DNMemoryDataValue::Create(DNData data) {
  return DNValueRef::Adopt(new DNMemoryDataValue(std::move(data)));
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

DNValueRef DNMemoryDataValue::GetMetaData() {
  return DNStdMetaData<DNMemoryDataValue*>::Create(GetMemoryDataValueMetaTable(), this);
}
