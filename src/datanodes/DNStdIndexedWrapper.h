// DNStdIndexedWrapper.h - a folder view over an external array of key and value references.
//
// The array belongs to whoever made the wrapper and must outlive it. A subclass learns of
// values entering and leaving the array through OnValueAdded and OnValueRemoved (called for
// values of a kind other than 0). Nothing in the program makes one; a component can use it
// to present its own array as a folder. Threads: not locked; see DNStdIndexedValue.
#pragma once

#include "datanodes/DNStdIndexedValue.h"

#include <cstdint>
#include <vector>

// The external array a wrapper presents.
struct DNIndexedArray {
  struct Entry {
    DNValueRef m_key;
    DNValueRef m_value;
  };

  std::vector<Entry> m_entries;
  uint64_t m_growthStep = 4;  // The array grows by this many entries when full.
};

class DNStdIndexedWrapper : public DNStdIndexedValue {
 public:
  // A new wrapper over array, which the caller keeps alive as long as the wrapper.
  static DNValueRef Create(DNIndexedArray* array);

  uint32_t GetChildCount() override;
  // Appends an entry with no key and no value; no message, no hook.
  DNIteratorRef AppendChild() override;
  // Accepts only an indexed iterator of this wrapper standing on an entry. Other iterators
  // keep their indexes.
  DNIteratorRef RemoveChildAt(DNIteratorRef iterator) override;

  DNValueRef GetIndexedValue(uint32_t index) override;
  DNValueRef GetIndexedKey(uint32_t index) override;
  // An index out of range is logged and changes nothing.
  void SetIndexedValue(uint32_t index, DNValueRef value) override;
  void SetIndexedKey(uint32_t index, DNValueRef key) override;

  // Called with a value of a kind other than 0 that entered (left) an entry. The base does
  // nothing.
  virtual void OnValueAdded(DNValueRef value);
  virtual void OnValueRemoved(DNValueRef value);

 protected:
  explicit DNStdIndexedWrapper(DNIndexedArray* array) : m_array(array) {}
  ~DNStdIndexedWrapper() override;

 private:
  DNIndexedArray* m_array;  // Kept alive by the wrapper's creator.
};
