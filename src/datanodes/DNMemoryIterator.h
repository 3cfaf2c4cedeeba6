// DNMemoryIterator.h - the cursor over the children of a DNMemoryValue.
//
// Stands on a child by index. It is valid while attached and its index is below the folder's
// count; reads through an invalid iterator give the shared empty value and writes are
// ignored. Running off either end detaches it for good. Changing a key or value tells every
// iterator standing on that child ("DNIterator::keyChanged", "DNIterator::valueChanged").
// Iterators come from a fixed-size block pool. Threads: see DNValue.
#pragma once

#include "datanodes/DNValue.h"

#include <cstddef>
#include <cstdint>

class DNMemoryValue;

class DNMemoryIterator final : public DNIterator {
 public:
  // The index a detached iterator reports.
  static constexpr uint64_t kDetachedIndex = 0xFFFFFFFF;

  // A new iterator on the child at index of folder.
  static DNIteratorRef Create(DNMemoryValue* folder, uint64_t index);

  // Blocks come from the iterator pool.
  static void* operator new(size_t size);
  static void operator delete(void* block);

  DNValueRef GetValue() override;
  // Nothing changes, and nothing is sent, when value is the object already stored.
  void SetValue(DNValueRef value) override;
  DNValueRef GetKey() override;
  void SetKey(DNValueRef key) override;
  // The child's own metadata folder, made on the first call.
  DNValueRef GetMetaData() override;
  void Next() override;
  void Previous() override;
  DNIteratorRef Clone() override;
  // "DNMemoryIterator{<address>: <index>/<folder address>}".
  CXString Describe() override;
  // The same index; the folder is not compared (IsSamePlace compares parents first).
  bool Equals(DNIterator& other) override;

  uint64_t GetIndex() const { return m_index; }

 private:
  friend class DNMemoryValue;

  DNMemoryIterator(DNMemoryValue* folder, uint64_t index);
  ~DNMemoryIterator() override;

  bool IsValid() const;
  void Detach();
  // Sends the message from every iterator that stands on this iterator's child.
  void NotifyIteratorsOnChild(void (*send)(DNIterator& iterator));

  DNMemoryValue* m_folder;  // Null once detached; kept alive by the base's parent reference.
  uint64_t m_index;
};
