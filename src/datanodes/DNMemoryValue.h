// DNMemoryValue.h - the in-memory folder: an ordered array of keyed children.
//
// Children keep insertion order; every new child is appended. Keys need not be unique: look-ups
// find the first match, converting the wanted key to the kind of each stored key. A child whose
// key has kind 0 is never found by key. Adding and removing children send "DNValue::addChild"
// and "DNValue::removeChild" to the folder's listeners; removal moves the iterators behind the
// removed child one place down.
// Threads: one thread at a time changes a folder; see DNValue.
#pragma once

#include "datanodes/DNValue.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class DNMemoryIterator;

class DNMemoryValue : public DNValue {
 public:
  DNMemoryValue();

  // A new empty folder.
  static DNValueRef Create();

  // Folders come from the calling thread's small-object cache: a read document makes one
  // per block.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  DNIteratorRef FindChild(DNData key) override;
  DNIteratorRef AppendChild() override;
  // Accepts only an iterator of this folder that is not at its end and stands on a child.
  DNIteratorRef RemoveChildAt(DNIteratorRef iterator) override;
  DNIteratorRef Begin() override;
  uint32_t GetChildCount() override;
  DNIteratorRef GetChildAtIndex(uint32_t index) override;
  DNIteratorRef FindOrCreateChild(DNData key) override;
  void SetChild(DNData key, DNValueRef value) override;
  DNKind GetKind() const override;
  DNValueRef CreateDataValue(DNData data) override;
  DNValueRef CreateFolder() override;
  // The folder's own metadata folder, made on the first call.
  DNValueRef GetMetaData() override;
  // "DNMemoryValue{<address>}".
  CXString Describe() override;

  // Whether a change to this folder can reach anybody: it has listeners, or iterators stand
  // on it. Nobody can start observing a folder that nobody else has been given.
  bool IsObserved();
  // Both append a child under key as AppendChild, SetKeyData and SetValue (or SetData) in
  // turn would, but without the iterator and the messages, which nobody could receive: for
  // builders of new trees, and only while IsObserved is false. The first holds a new leaf
  // of data (data of kind 0 leaves the value empty), the second value itself.
  void AppendUnobserved(DNData key, DNData data);
  void AppendUnobserved(DNData key, DNValueRef value);

  // Room for children before the array grows: steps of 4 up to 32 children, then of 256
  // up to 1,024, then of half the count (in whole multiples of 256), so appending stays
  // amortised constant time.
  uint64_t GetCapacity() const { return m_children.capacity(); }

 protected:
  ~DNMemoryValue() override;

 private:
  friend class DNMemoryIterator;

  struct Entry {
    Entry() = default;
    // Takes over the references that new nodes start with; a null value leaves it empty.
    Entry(DNValue* key, DNValue* value)
        : m_key(DNValueRef::Adopt(key)), m_value(DNValueRef::Adopt(value)) {}
    Entry(DNValue* key, DNValueRef&& value)
        : m_key(DNValueRef::Adopt(key)), m_value(std::move(value)) {}
    // Relocation to a larger array (see DNRef::Relocate); other is left empty.
    struct RelocateTag {};
    Entry(Entry& other, RelocateTag)
        : m_key(DNValueRef::Relocate(other.m_key)),
          m_value(DNValueRef::Relocate(other.m_value)),
          m_extra(DNValueRef::Relocate(other.m_extra)) {}

    DNValueRef m_key;    // A leaf holding the key's data; kind 0 for no key.
    DNValueRef m_value;  // The child.
    DNValueRef m_extra;  // The child's own metadata folder, made on demand.
  };

  // Appends the entry, tells the listeners and returns an iterator on it.
  DNIteratorRef AppendEntry(Entry entry);
  // Appends an entry made from arguments, growing the array by the folder's steps.
  template <class... Arguments>
  void PushEntry(Arguments&&... arguments);
  // The index of the first child whose key matches, or the count.
  uint64_t FindIndex(const DNData& key) const;
  uint64_t GetCount() const { return m_children.size(); }

  std::vector<Entry> m_children;
  uint64_t m_growthStep = 4;
  DNValueRef m_meta;  // Kind 0 until GetMetaData is first called.
};
