// CXSafePointer.h - weak pointers that their target clears when it dies.
//
// Each CXSafePointer is linked into a list held by its target; all lists
// change under the one SafePointerLock, a leaf lock. Threads: test and use a
// safe pointer on the thread that destroys its target; elsewhere the target
// may die between the test and the use.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

// Creates the SafePointerLock if it does not exist yet. Start-up calls it
// before a second thread exists; any first use makes it too.
void CreateSafePointerLock();

struct SafePointerLock {
  // Blocks: while another thread holds the lock.
  static void Enter();
  static void Leave();
};

class CXSafePointerTarget;

// Links of a circular doubly linked list: a watcher's links, or a target's head.
struct CXSafePointerLinks {
  CXSafePointerLinks* m_next;
  CXSafePointerLinks* m_previous;
};

// The untyped part of CXSafePointer<T>.
class CXSafePointerBase : protected CXSafePointerLinks {
 protected:
  CXSafePointerBase() : CXSafePointerLinks{nullptr, nullptr} {}
  ~CXSafePointerBase();

  CXSafePointerBase(const CXSafePointerBase&) = delete;
  CXSafePointerBase& operator=(const CXSafePointerBase&) = delete;

  // Watches `target` (null: nothing) from now on.
  void SetLink(CXSafePointerTarget* target);
  // The watched target, or null once it died.
  CXSafePointerTarget* GetLink() const;

 private:
  friend class CXSafePointerTarget;

  // Written under the SafePointerLock; the destructor tests it without the
  // lock first, so that a pointer whose target died takes no lock.
  std::atomic<CXSafePointerTarget*> m_target{nullptr};
};

// Base of every object that safe pointers may watch. Its destructor nulls them
// all; it runs after the derived destructors, which must therefore send
// nothing that could come back to the object.
class CXSafePointerTarget {
 public:
  CXSafePointerTarget() : m_watchers{&m_watchers, &m_watchers} {}
  ~CXSafePointerTarget();

  CXSafePointerTarget(const CXSafePointerTarget&) = delete;
  CXSafePointerTarget& operator=(const CXSafePointerTarget&) = delete;

 private:
  friend class CXSafePointerBase;

  // Head of the list of watchers: first, last; empty points at itself.
  // Guarded by the SafePointerLock.
  CXSafePointerLinks m_watchers;
};

// A weak pointer to a T derived from CXSafePointerTarget.
template <class T>
class CXSafePointer : private CXSafePointerBase {
 public:
  CXSafePointer() = default;
  explicit CXSafePointer(T* target) { Set(target); }
  CXSafePointer(const CXSafePointer& other) : CXSafePointerBase() { SetLink(other.GetLink()); }
  ~CXSafePointer() = default;

  CXSafePointer& operator=(const CXSafePointer& other) {
    SetLink(other.GetLink());
    return *this;
  }
  CXSafePointer& operator=(T* target) {
    Set(target);
    return *this;
  }

  void Set(T* target) { SetLink(target); }

  // The target, or null once it died. Thread: see the file comment.
  T* Get() const { return static_cast<T*>(GetLink()); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
};

// A handler bound to the object that registered it. The callback is destroyed
// before the safe pointer, so whatever the callback owns may still find its
// owner through the binding while it goes.
template <class Signature>
class CXSafeCallback {
 public:
  CXSafeCallback() = default;
  CXSafeCallback(CXSafePointerTarget* owner, std::function<Signature> callback)
      : m_owner(owner), m_callback(std::move(callback)) {}

  // Null once the owner died: callers then skip the callback.
  CXSafePointerTarget* GetOwner() const { return m_owner.Get(); }
  const std::function<Signature>& GetCallback() const { return m_callback; }

 private:
  // Declared first, so destroyed after the callback.
  CXSafePointer<CXSafePointerTarget> m_owner;
  std::function<Signature> m_callback;
};
