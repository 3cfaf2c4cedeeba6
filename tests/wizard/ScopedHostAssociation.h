// ScopedHostAssociation.h - the host's content-package association written in the test
// prefix for a test's life and removed at its end. Several test files write the same key, so
// it is held under a named mutex they all take.
#pragma once

#include <windows.h>

#include <string>

class ScopedHostAssociation {
 public:
  explicit ScopedHostAssociation(const std::wstring& value)
      : m_mutex(::CreateMutexW(nullptr, FALSE, L"Local\\dorvane-tests-host-association")) {
    m_held = m_mutex != nullptr && ::WaitForSingleObject(m_mutex, 30000) == WAIT_OBJECT_0;
    HKEY key = nullptr;
    if (m_held && ::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"yxkfile\\shell\\open\\command", 0, nullptr,
                                    0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      m_ready = ::RegSetValueExW(
                    key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
      ::RegCloseKey(key);
    }
  }
  ~ScopedHostAssociation() {
    if (m_held) {
      ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"yxkfile");
      ::ReleaseMutex(m_mutex);
    }
    if (m_mutex != nullptr) {
      ::CloseHandle(m_mutex);
    }
  }
  ScopedHostAssociation(const ScopedHostAssociation&) = delete;
  ScopedHostAssociation& operator=(const ScopedHostAssociation&) = delete;

  bool IsReady() const { return m_ready; }

 private:
  HANDLE m_mutex;
  bool m_held = false;
  bool m_ready = false;
};
