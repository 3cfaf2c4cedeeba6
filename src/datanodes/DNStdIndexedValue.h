// DNStdIndexedValue.h - a folder whose children are positions computed on demand, and the
// iterator that walks it by position.
//
// A subclass presents a fixed or external list of (key, value) positions through the five
// indexed operations. Look-ups by key compare kind and bytes exactly, without conversion.
// Indexed iterators are not moved when entries go and send no change messages.
// Threads: not locked; one thread at a time changes a view.
#pragma once

#include "datanodes/DNValue.h"

#include <cstdint>

class DNStdIndexedValue : public DNValue {
 public:
  // Reads give the shared empty value; writes only drop their argument.
  virtual DNValueRef GetIndexedValue(uint32_t index);
  virtual DNValueRef GetIndexedKey(uint32_t index);
  virtual DNValueRef GetIndexedMetaData(uint32_t index);
  virtual void SetIndexedValue(uint32_t index, DNValueRef value);
  virtual void SetIndexedKey(uint32_t index, DNValueRef key);

  // A folder.
  DNKind GetKind() const override;
  // An iterator at position 0; the null iterator when there are no positions.
  DNIteratorRef Begin() override;
  // The first position whose key has the same kind and the same bytes as key.
  DNIteratorRef FindChild(DNData key) override;

 protected:
  DNStdIndexedValue() = default;
  ~DNStdIndexedValue() override;
};

class DNStdIndexedIterator final : public DNIterator {
 public:
  // The index a detached iterator reports.
  static constexpr int32_t kDetachedIndex = -1;

  // A new iterator at index of value.
  static DNIteratorRef Create(DNStdIndexedValue* value, int32_t index);

  DNValueRef GetValue() override;
  void SetValue(DNValueRef value) override;
  DNValueRef GetKey() override;
  void SetKey(DNValueRef key) override;
  DNValueRef GetMetaData() override;
  void Next() override;
  void Previous() override;
  DNIteratorRef Clone() override;
  // The same index.
  bool Equals(DNIterator& other) override;

  int32_t GetIndex() const { return m_index; }

 private:
  DNStdIndexedIterator(DNStdIndexedValue* value, int32_t index);
  ~DNStdIndexedIterator() override;

  void Detach();

  DNStdIndexedValue* m_value;  // Null once detached; kept alive by the base's parent reference.
  int32_t m_index;
};
