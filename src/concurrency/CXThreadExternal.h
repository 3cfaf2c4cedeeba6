// CXThreadExternal.h - a thread the framework did not create, adopted for a framework identity.
//
// Ownership: AdoptCurrentThread makes it; Detach, on the same thread, runs its
// exit handlers and deletes it. Never started: it is not in the running list.
#pragma once

#include "concurrency/CXThread.h"
#include "foundation/CXStringArgument.h"

class CXThreadExternal : public CXThread {
 public:
  // Adopts the calling thread under `name`, making it the thread's current
  // CXThread and recording the name for its id.
  static CXThreadExternal* AdoptCurrentThread(CXStringArgument name);
  // On the adopted thread: forgets its name, runs its exit handlers, clears
  // the thread's current CXThread and deletes the object.
  static void Detach(CXThreadExternal* thread);

  void Proc() override {}

 private:
  CXThreadExternal() : CXThread(CXStringArgument()) {}
  ~CXThreadExternal() override = default;
};

// Detaches its adopted thread when destroyed; nothing when empty.
class CXThreadExternalHolder {
 public:
  CXThreadExternalHolder() = default;
  explicit CXThreadExternalHolder(CXThreadExternal* thread) : m_thread(thread) {}
  ~CXThreadExternalHolder() {
    if (m_thread != nullptr) {
      CXThreadExternal::Detach(m_thread);
    }
  }

  CXThreadExternalHolder(const CXThreadExternalHolder&) = delete;
  CXThreadExternalHolder& operator=(const CXThreadExternalHolder&) = delete;

  CXThreadExternal* Get() const { return m_thread; }

 private:
  CXThreadExternal* m_thread = nullptr;
};
