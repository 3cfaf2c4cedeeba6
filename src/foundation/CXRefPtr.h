// CXRefPtr.h - a shared owner of one DynamicReferenceCount object.
//
// The holder owns one reference. Copies and swaps run under the ReferenceLock,
// so one thread may copy from a holder while another assigns to it; the old
// object is released after the lock is left, since its destruction may release
// further holders. Threads: any thread, as above.
#pragma once

#include "foundation/CXLockPool.h"
#include "foundation/DynamicReferenceCount.h"

#include <atomic>
#include <cstddef>
#include <utility>

template <class T>
class CXRefPtr {
 public:
  CXRefPtr() = default;
  CXRefPtr(std::nullptr_t) {}  // Implicit, as for pointers.

  // Shares `object` by adding a reference. An object that is already being
  // destroyed (count 0) is not taken: the holder stays null.
  explicit CXRefPtr(T* object) {
    if (object != nullptr && object->TryAddRef()) {
      m_object.store(object, std::memory_order_relaxed);
    }
  }

  // Takes over the reference a new object starts with, without adding one.
  [[nodiscard]] static CXRefPtr Adopt(T* object) {
    CXRefPtr holder;
    holder.m_object.store(object, std::memory_order_relaxed);
    return holder;
  }

  CXRefPtr(const CXRefPtr& other) { CopyFrom(other); }
  template <class U>
  CXRefPtr(const CXRefPtr<U>& other) {  // Implicit, as for pointers.
    CopyFrom(other);
  }

  CXRefPtr(CXRefPtr&& other) noexcept { MoveFrom(other); }
  template <class U>
  CXRefPtr(CXRefPtr<U>&& other) noexcept {  // Implicit, as for pointers.
    MoveFrom(other);
  }

  ~CXRefPtr() {
    if (T* object = m_object.load(std::memory_order_relaxed)) {
      object->Release();
    }
  }

  CXRefPtr& operator=(const CXRefPtr& other) {
    CopyAssign(other);
    return *this;
  }
  template <class U>
  CXRefPtr& operator=(const CXRefPtr<U>& other) {
    CopyAssign(other);
    return *this;
  }

  CXRefPtr& operator=(CXRefPtr&& other) noexcept {
    MoveAssign(other);
    return *this;
  }
  template <class U>
  CXRefPtr& operator=(CXRefPtr<U>&& other) noexcept {
    MoveAssign(other);
    return *this;
  }

  CXRefPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Drops the held reference; the holder becomes null.
  void Reset() {
    T* old = nullptr;
    {
      CXReferenceLocker locker;
      old = m_object.exchange(nullptr, std::memory_order_relaxed);
    }
    if (old != nullptr) {
      old->Release();
    }
  }

  // Gives the held reference to the caller, who must Release it (or Adopt it).
  [[nodiscard]] T* Take() {
    CXReferenceLocker locker;
    return m_object.exchange(nullptr, std::memory_order_relaxed);
  }

  T* Get() const { return m_object.load(std::memory_order_acquire); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }

  template <class U>
  bool operator==(const CXRefPtr<U>& other) const {
    return Get() == other.Get();
  }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }

 private:
  template <class U>
  friend class CXRefPtr;

  // Only for a holder under construction: nothing to release.
  template <class U>
  void CopyFrom(const CXRefPtr<U>& other) {
    CXReferenceLocker locker;
    T* object = other.m_object.load(std::memory_order_relaxed);
    if (object != nullptr && !object->TryAddRef()) {
      object = nullptr;  // Being destroyed: sharing it would revive it.
    }
    m_object.store(object, std::memory_order_relaxed);
  }

  template <class U>
  void MoveFrom(CXRefPtr<U>& other) {
    CXReferenceLocker locker;
    m_object.store(other.m_object.exchange(nullptr, std::memory_order_relaxed),
                   std::memory_order_relaxed);
  }

  template <class U>
  void CopyAssign(const CXRefPtr<U>& other) {
    // Same object: nothing changes, and no lock is needed to see that.
    if (m_object.load(std::memory_order_relaxed) ==
        other.m_object.load(std::memory_order_relaxed)) {
      return;
    }
    T* old = nullptr;
    {
      CXReferenceLocker locker;
      old = m_object.load(std::memory_order_relaxed);
      T* object = other.m_object.load(std::memory_order_relaxed);
      if (object != nullptr && !object->TryAddRef()) {
        object = nullptr;
      }
      m_object.store(object, std::memory_order_relaxed);
    }
    if (old != nullptr) {
      old->Release();
    }
  }

  // Moving between two holders of the same object still drops one reference:
  // two holders became one.
  template <class U>
  void MoveAssign(CXRefPtr<U>& other) {
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) {
      return;
    }
    T* old = nullptr;
    {
      CXReferenceLocker locker;
      old = m_object.load(std::memory_order_relaxed);
      m_object.store(other.m_object.exchange(nullptr, std::memory_order_relaxed),
                     std::memory_order_relaxed);
    }
    if (old != nullptr) {
      old->Release();
    }
  }

  std::atomic<T*> m_object{nullptr};
};

// Makes a T and adopts the reference it starts with.
template <class T, class... Args>
[[nodiscard]] CXRefPtr<T> CXMakeRef(Args&&... args) {
  return CXRefPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}
