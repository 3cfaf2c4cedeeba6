// DNValue.h - the abstract data node and the abstract cursor over its children.
//
// A DNValue is a folder of keyed children or a typed leaf; a DNIterator stands on one child
// of its parent value and keeps that value alive. The plain classes are empty: every read
// gives the shared empty value or the shared null iterator, never null and never an error.
// Arguments of type DNValueRef, DNIteratorRef and DNData are taken by value and consumed;
// results are new references the caller owns.
//
// Ownership: reference-counted; a new node starts at 1, its creator's reference (adopt it
// with DNValueRef::Adopt). Threads: counting and reference exchange are thread-safe; one
// thread at a time changes a tree, other threads read it only after it is built.
#pragma once

#include "concurrency/CXMessageTarget.h"
#include "datanodes/DNData.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNRef.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/DynamicReferenceCount.h"

#include <cstdint>

class DNLiveIteratorSet;
class DNTree;

class DNValue : public DynamicReferenceCount, public CXMessageTarget {
 public:
  DNValue();

  // A new reference to the shared empty value (kind 0), made on first use.
  static DNValueRef GetEmpty();
  // The shared empty value itself; never freed.
  static DNValue* GetSharedInstance();

  // ---- Children ----

  // The first child whose key matches; the null iterator when none does.
  virtual DNIteratorRef FindChild(DNData key);
  // A new last child with no key and no value; the null iterator when this is no folder.
  virtual DNIteratorRef AppendChild();
  virtual DNIteratorRef AppendChildCopy();
  // Removes the child the iterator stands on; returns an iterator on the child that
  // followed it, or the null iterator.
  virtual DNIteratorRef RemoveChildAt(DNIteratorRef iterator);
  // The first child; the null iterator when there is none.
  virtual DNIteratorRef Begin();
  virtual uint32_t GetChildCount();
  virtual DNIteratorRef GetChildAtIndex(uint32_t index);
  // FindChild; when nothing matches, a new child under that key.
  virtual DNIteratorRef FindOrCreateChild(DNData key);
  // Stores value itself (not a copy) under key, replacing the first match in place.
  virtual void SetChild(DNData key, DNValueRef value);
  // The first child whose value is that very object; an iterator at its end when none is.
  virtual DNIteratorRef FindChildWithValue(DNValueRef value);

  // ---- Data ----

  // NotSupported (-2) unless the node can hold data.
  [[nodiscard]] virtual CXResult SetData(DNData data);
  virtual DNKind GetKind() const;
  virtual DNData GetData() const;
  virtual DNValueRef GetNullValue();
  // NotSupported (-2) in every class, with *data set to null.
  [[nodiscard]] virtual CXResult GetRawData(const void** data);

  // ---- Makers of nodes of the same implementation ----

  virtual DNValueRef CreateDataValue(DNData data);
  virtual DNValueRef CreateFolder();
  // A new key leaf holding the data.
  virtual DNValueRef CreateKey(DNData data);
  virtual DNValueRef GetMetaData();
  // The process-wide tree object.
  virtual CXRefPtr<DNTree> GetTree();
  // Null and the shared empty value; nothing calls them.
  virtual void* GetNullPointer();
  virtual DNValueRef GetEmptyValue();

  // Debug text: "DNValue{}".
  CXString Describe() override;

  // ---- Typed reads: GetData through the DNData getter of the same name ----

  // A folder, a missing child or any value of kind 0 gives the default.
  bool GetBool(bool defaultValue) const;
  int32_t GetInt(int32_t defaultValue) const;
  int64_t GetInt64() const;  // 0 when absent.
  float GetFloat(float defaultValue) const;
  CXString GetString(const CXString& defaultValue) const;

  // ---- Tree operations ----

  // Stores a new leaf of this node's implementation holding data under key, replacing the
  // first child with that key in place or appending one.
  void SetChildData(DNData key, DNData data);

  // MergeTree flag: every child of the destination under a key that the source copies is
  // removed first.
  static constexpr uint32_t kMergeReplaceSameKeys = 1;
  // Appends a deep copy of every child of source to destination, in source's order. Nothing
  // visible happens when destination is no folder.
  static void MergeTree(DNValueRef destination, DNValueRef source, uint32_t flags);
  // Writes the tree as log lines: "<prefix>k: <key>" per child and "<prefix>v: <text>" per
  // leaf, each level one blank deeper. A value of kind 0 writes nothing.
  static void DumpToDebugLog(DNValueRef value, CXString prefix);

 protected:
  ~DNValue() override;

  // The iterators standing on this value; null when none is. Read and changed only under
  // the LockPool slot of this value's address.
  DNLiveIteratorSet* GetLiveIteratorSet() const { return m_liveIterators; }

 private:
  friend class DNIterator;

  DNLiveIteratorSet* m_liveIterators = nullptr;  // Guarded by the LockPool slot of this.
};

// The value under key in folder: the shared empty value when the key is absent or folder is
// a leaf (as a description that was never given is: a reference to the shared empty value).
DNValueRef FindChildValue(const DNValueRef& folder, const char* key);
// The same for a key held as a string, taken whole (a zero byte in it included).
DNValueRef FindChildValue(const DNValueRef& folder, CXString key);

class DNIterator : public DynamicReferenceCount, public CXMessageTarget {
 public:
  DNIterator();

  // A new reference to the shared null iterator (at its end for good), made on first use.
  static DNIteratorRef GetNull();
  // The shared null iterator itself; never freed.
  static DNIterator* GetSharedInstance();

  // The current child's value, key leaf and own metadata folder; the shared empty value
  // where there is none.
  virtual DNValueRef GetValue();
  virtual void SetValue(DNValueRef value);
  // The current child's value when it has a kind; otherwise a new folder of the parent's
  // implementation stored as the value. The shared empty value at the end.
  virtual DNValueRef GetValueOrCreateFolder();
  virtual DNValueRef GetKey();
  virtual void SetKey(DNValueRef key);
  virtual DNValueRef GetMetaData();
  // True exactly when the parent has kind 0: the iterator is detached.
  virtual bool IsAtEnd();
  virtual void Next();
  virtual void Previous();
  // A new iterator on the same place; the null iterator in the base.
  virtual DNIteratorRef Clone();
  // Debug text: "DNIterator{}".
  CXString Describe() override;
  // Whether other (borrowed) stands on the same place. The base compares the values.
  virtual bool Equals(DNIterator& other);

  // Moves the iterator to another value, leaving the old value's live iterators and joining
  // the new one's (values of kind 0 keep none).
  void SetParent(DNValueRef parent);
  DNValue* GetParent() const { return m_parent.Get(); }
  // Sets the current child's key (value) to a new leaf that the parent makes from data;
  // nothing at the end.
  void SetKeyData(DNData data);
  void SetData(DNData data);
  // The same iterator, or the same parent and: at the end, or Equals.
  bool IsSamePlace(DNIterator& other);

 protected:
  ~DNIterator() override;  // Detaches from the parent.

 private:
  DNValueRef m_parent;
};
