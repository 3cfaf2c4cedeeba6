// DNRef.h - the strong references to data nodes and iterators, which are never null.
//
// A DNRef<T> owns one count of a T (a DNValue or a DNIterator). Where there is nothing to
// refer to it refers to T's shared instance (the shared empty value, the shared null
// iterator), so reads through it never need a null test. Copies, assignments and swaps run
// under the ReferenceLock, the new reference added before the old one is dropped; an object
// whose count already reached 0 is never revived: the shared instance takes its place.
// Threads: one holder may be copied from on several threads while one thread assigns it.
#pragma once

#include "foundation/CXLockPool.h"

#include <atomic>
#include <cstddef>

class DNValue;
class DNIterator;

// T provides static T* GetSharedInstance(), made on first use and never freed, and the
// counting of DynamicReferenceCount.
template <class T>
class DNRef {
 public:
  // A reference to the shared instance.
  DNRef() : m_object(AcquireShared()) {}

  // Takes over the reference a new object starts with; null gives the shared instance.
  [[nodiscard]] static DNRef Adopt(T* object) {
    return object != nullptr ? DNRef(object, AdoptTag{}) : DNRef();
  }
  // Adds one reference to object; null, or an object being destroyed, gives the shared
  // instance.
  [[nodiscard]] static DNRef FromPointer(T* object) {
    if (object != nullptr && object->TryAddRef()) {
      return DNRef(object, AdoptTag{});
    }
    return DNRef();
  }
  [[nodiscard]] static DNRef InitEmpty() { return DNRef(); }
  // Takes other's reference without the ReferenceLock, leaving other on the shared instance:
  // only for holders that no other thread can reach meanwhile, such as the entries of a
  // folder's array that the thread changing the folder moves to a larger one.
  [[nodiscard]] static DNRef Relocate(DNRef& other) {
    return DNRef(other.m_object.exchange(AcquireShared(), std::memory_order_relaxed), AdoptTag{});
  }

  DNRef(const DNRef& other) : m_object(CopyOf(other)) {}
  // Leaves other on the shared instance.
  DNRef(DNRef&& other) noexcept : m_object(nullptr) {
    T* shared = AcquireShared();
    CXReferenceLocker locker;
    m_object.store(other.m_object.exchange(shared, std::memory_order_relaxed),
                   std::memory_order_relaxed);
  }
  ~DNRef() { m_object.load(std::memory_order_relaxed)->Release(); }

  DNRef& operator=(const DNRef& other) {
    if (&other == this || m_object.load(std::memory_order_relaxed) ==
                              other.m_object.load(std::memory_order_relaxed)) {
      return *this;
    }
    T* replacement = CopyOf(other);
    T* old = nullptr;
    {
      CXReferenceLocker locker;
      old = m_object.exchange(replacement, std::memory_order_relaxed);
    }
    old->Release();  // Outside the lock: destruction may release further references.
    return *this;
  }
  // Leaves other on the shared instance.
  DNRef& operator=(DNRef&& other) noexcept {
    if (&other == this) {
      return *this;
    }
    T* shared = AcquireShared();
    T* old = nullptr;
    {
      CXReferenceLocker locker;
      old = m_object.exchange(other.m_object.exchange(shared, std::memory_order_relaxed),
                              std::memory_order_relaxed);
    }
    old->Release();
    return *this;
  }

  // Drops the reference; the holder then refers to the shared instance.
  void Reset() { *this = DNRef(); }

  void Swap(DNRef& other) {
    CXReferenceLocker locker;
    other.m_object.store(m_object.exchange(other.m_object.load(std::memory_order_relaxed),
                                           std::memory_order_relaxed),
                         std::memory_order_relaxed);
  }

  // Never null.
  T* Get() const { return m_object.load(std::memory_order_acquire); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }

  // The same object.
  bool operator==(const DNRef& other) const { return Get() == other.Get(); }
  bool operator==(const T* object) const { return Get() == object; }

 private:
  struct AdoptTag {};
  DNRef(T* object, AdoptTag) : m_object(object) {}

  static T* AcquireShared() {
    T* shared = T::GetSharedInstance();
    static_cast<void>(shared->AddRefIfLive());  // Never 0: the instance is never freed.
    return shared;
  }

  // A new reference to other's object, or to the shared instance when that object is being
  // destroyed.
  static T* CopyOf(const DNRef& other) {
    T* shared = T::GetSharedInstance();  // Made outside the lock on first use.
    CXReferenceLocker locker;
    T* object = other.m_object.load(std::memory_order_relaxed);
    if (object->TryAddRef()) {
      return object;
    }
    static_cast<void>(shared->AddRefIfLive());
    return shared;
  }

  std::atomic<T*> m_object;
};

using DNValueRef = DNRef<DNValue>;
using DNIteratorRef = DNRef<DNIterator>;
