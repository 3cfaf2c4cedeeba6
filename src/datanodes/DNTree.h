// DNTree.h - the process-wide tree object behind DNValue::GetTree.
//
// Holds a list that nothing fills; its one operation gives the shared empty value.
// Ownership: reference-counted; one global reference made on first use and dropped at exit.
// Threads: GetGlobal from any thread.
#pragma once

#include "concurrency/CXMessageTarget.h"
#include "datanodes/DNData.h"
#include "datanodes/DNValue.h"
#include "foundation/CXRefPtr.h"
#include "foundation/DynamicReferenceCount.h"

#include <vector>

class DNTree : public DynamicReferenceCount, public CXMessageTarget {
 public:
  // A new reference to the one tree, made on the first call.
  static CXRefPtr<DNTree> GetGlobal();

  // The shared empty value.
  virtual DNValueRef GetValue();

  size_t GetEntryCount() const { return m_entries.size(); }

 protected:
  DNTree();
  ~DNTree() override;

 private:
  std::vector<DNData> m_entries;
};
