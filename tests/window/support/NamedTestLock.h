// NamedTestLock.h - a machine-wide lock for test cases that share one resource of the
// desktop: test cases run as parallel processes, so each case that uses such a resource
// holds its lock while it does.
#pragma once

#include <windows.h>

// Holds the named mutex while it lives. The wait is bounded, so a case that hangs elsewhere
// fails this one (check IsHeld) instead of the run.
class NamedTestLock {
 public:
  explicit NamedTestLock(const wchar_t* name) : m_mutex(::CreateMutexW(nullptr, FALSE, name)) {
    const DWORD waited = m_mutex != nullptr ? ::WaitForSingleObject(m_mutex, 60000) : WAIT_FAILED;
    m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~NamedTestLock() {
    if (m_held) {
      ::ReleaseMutex(m_mutex);
    }
    if (m_mutex != nullptr) {
      ::CloseHandle(m_mutex);
    }
  }
  NamedTestLock(const NamedTestLock&) = delete;
  NamedTestLock& operator=(const NamedTestLock&) = delete;

  // False when the lock was not free within a minute: the case should stop.
  bool IsHeld() const { return m_held; }

 private:
  HANDLE m_mutex;
  bool m_held = false;
};

// One clipboard per desktop: every case that writes or reads it holds this.
class ClipboardTestLock : public NamedTestLock {
 public:
  ClipboardTestLock() : NamedTestLock(L"Local\\dorvane-tests-clipboard") {}
};

// One pointer and one activation per desktop: a case that puts a top-most window under the
// pointer, or that follows the keyboard focus of another process's window through
// activations, holds this, so that two such cases never take these from each other. So does
// a case that holds a program with windows still (suspended): an activation elsewhere waits
// for the held window to hear of it, which would stall the programs those cases follow.
class DesktopTestLock : public NamedTestLock {
 public:
  DesktopTestLock() : NamedTestLock(L"Local\\dorvane-tests-desktop") {}
};
