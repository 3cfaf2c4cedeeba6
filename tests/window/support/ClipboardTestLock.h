// ClipboardTestLock.h - one clipboard per desktop: test cases run as parallel processes, so
// every case that writes or reads the clipboard holds this lock while it does.
#pragma once

#include <windows.h>

// Holds the machine-wide clipboard lock of the test executables while it lives. The wait is
// bounded, so a case that hangs elsewhere fails this one (check IsHeld) instead of the run.
class ClipboardTestLock {
 public:
  ClipboardTestLock() : m_mutex(::CreateMutexW(nullptr, FALSE, L"Local\\dorvane-tests-clipboard")) {
    const DWORD waited = m_mutex != nullptr ? ::WaitForSingleObject(m_mutex, 60000) : WAIT_FAILED;
    m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~ClipboardTestLock() {
    if (m_held) {
      ::ReleaseMutex(m_mutex);
    }
    if (m_mutex != nullptr) {
      ::CloseHandle(m_mutex);
    }
  }
  ClipboardTestLock(const ClipboardTestLock&) = delete;
  ClipboardTestLock& operator=(const ClipboardTestLock&) = delete;

  // False when the lock was not free within a minute: the case should stop.
  bool IsHeld() const { return m_held; }

 private:
  HANDLE m_mutex;
  bool m_held = false;
};
