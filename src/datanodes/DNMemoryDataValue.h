// DNMemoryDataValue.h - the in-memory leaf: one DNData, no children.
//
// Its metadata is a read-only view with the one key "kind". Threads: see DNValue.
#pragma once

#include "datanodes/DNValue.h"

#include <cstddef>

class DNMemoryDataValue : public DNValue {
 public:
  explicit DNMemoryDataValue(DNData data);

  // A new leaf holding a copy of data.
  static DNValueRef Create(DNData data);

  // Leaves come from the calling thread's small-object cache: a read document makes two per
  // entry, the key and the value.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // Replaces payload and kind; always OK. Sends no message.
  [[nodiscard]] CXResult SetData(DNData data) override;
  DNKind GetKind() const override;
  DNData GetData() const override;
  // A new metadata view of this leaf on every call.
  DNValueRef GetMetaData() override;

 protected:
  ~DNMemoryDataValue() override;

 private:
  DNData m_data;
};
