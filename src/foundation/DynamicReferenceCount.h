// DynamicReferenceCount.h - the base of reference-counted objects.
//
// Ownership: a new object starts at 1, its creator's reference; hand that on
// (CXRefPtr<T>::Adopt, CXMakeRef), never add a second. The Release that brings
// the count to 0 destroys the object, once; a count of 0 never rises again.
// Threads: counting is thread-safe; Destroy runs on the thread of the last Release.
#pragma once

#include <atomic>
#include <cstdint>

class DynamicReferenceCount {
 public:
  DynamicReferenceCount(const DynamicReferenceCount&) = delete;
  DynamicReferenceCount& operator=(const DynamicReferenceCount&) = delete;

  // Adds one reference and returns the new count, which is at least 2. An
  // object whose count is 0 is not revived: the result is then 1.
  int64_t AddRefIfLive();
  // Adds one reference unless the count is 0; false then.
  bool TryAddRef();
  bool HasNoReferences() const;
  // Drops one reference; the last one calls Destroy. Does nothing at 0, so a
  // surplus Release cannot destroy the object twice.
  void Release();

  // For diagnostics and tests: another thread may change it at once.
  int64_t GetReferenceCount() const { return m_count.load(std::memory_order_relaxed); }

 protected:
  DynamicReferenceCount();
  virtual ~DynamicReferenceCount();  // Only the last Release deletes.

  // Called once, when the count reaches 0. Deletes the object.
  virtual void Destroy();

 private:
  std::atomic<int64_t> m_count{1};
};
