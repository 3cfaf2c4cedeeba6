// DNStdMetaData.h - a read-only folder view of an object's metadata, built from a fixed table
// of keys with a getter and a setter each.
//
// The view made for every in-memory leaf (DNMemoryDataValue::GetMetaData) has one key, "kind",
// whose value is the name text of the leaf's kind. The view holds a reference to its owner, so
// a view kept after its owner was dropped still reads a live object.
// Threads: not locked; see DNStdIndexedValue.
#pragma once

#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNStdIndexedValue.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <utility>

template <class OwnerPointer>
class DNStdMetaData final : public DNStdIndexedValue {
 public:
  // One key of the table; the table ends with an entry whose key is empty.
  struct Entry {
    CXString m_key;
    DNValueRef (*m_getter)(OwnerPointer owner);  // Null: the value is the shared empty value.
    void (*m_setter)(OwnerPointer owner, DNValueRef value);  // Null: the key is read-only.
  };

  // A new view of owner through table, which must live as long as the view.
  static DNValueRef Create(const Entry* table, OwnerPointer owner) {
    return DNValueRef::Adopt(new DNStdMetaData(table, owner));
  }

  uint32_t GetChildCount() override { return m_count; }
  // The table is fixed: the null iterator.
  DNIteratorRef AppendChild() override { return DNIterator::GetNull(); }
  DNValueRef CreateDataValue(DNData data) override {
    return DNMemoryDataValue::Create(std::move(data));
  }

  DNValueRef GetIndexedValue(uint32_t index) override {
    if (index >= m_count || m_table[index].m_getter == nullptr) {
      return DNValue::GetEmpty();
    }
    return m_table[index].m_getter(m_owner);
  }
  // A new string leaf holding the entry's key.
  DNValueRef GetIndexedKey(uint32_t index) override {
    if (index >= m_count) {
      return DNValue::GetEmpty();
    }
    return DNMemoryDataValue::Create(DNData::FromCXString(m_table[index].m_key));
  }
  void SetIndexedValue(uint32_t index, DNValueRef value) override {
    if (index < m_count && m_table[index].m_setter != nullptr) {
      m_table[index].m_setter(m_owner, std::move(value));
    }
  }
  // Keys of the table cannot change: the argument is only dropped.
  void SetIndexedKey(uint32_t /*index*/, DNValueRef /*key*/) override {}

 private:
  DNStdMetaData(const Entry* table, OwnerPointer owner)
      : m_table(table), m_owner(owner), m_ownerReference(DNValueRef::FromPointer(owner)) {
    while (table[m_count].m_key.IsNotEmpty()) {
      ++m_count;
    }
  }
  ~DNStdMetaData() override = default;

  const Entry* m_table;
  OwnerPointer m_owner;  // Kept alive by m_ownerReference.
  DNValueRef m_ownerReference;
  uint32_t m_count = 0;
};

// The table of the in-memory leaf's view: "kind", read-only.
const DNStdMetaData<DNMemoryDataValue*>::Entry* GetMemoryDataValueMetaTable();
