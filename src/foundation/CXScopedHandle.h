// CXScopedHandle.h - one owner template for system handles, and its traits.
//
// The owner closes its handle on destruction or Reset; Take gives ownership
// away. One traits struct per kind of handle says what is valid and how to close.
#pragma once

#include <windows.h>

#include <utility>

template <class Handle, class Traits>
class CXScoped {
 public:
  CXScoped() = default;
  explicit CXScoped(Handle handle) : m_handle(handle) {}
  CXScoped(CXScoped&& other) noexcept : m_handle(other.Take()) {}
  CXScoped& operator=(CXScoped&& other) noexcept {
    Reset(other.Take());
    return *this;
  }
  ~CXScoped() { Reset(Handle{}); }

  CXScoped(const CXScoped&) = delete;
  CXScoped& operator=(const CXScoped&) = delete;

  bool IsValid() const { return Traits::IsValid(m_handle); }
  Handle Get() const { return m_handle; }
  [[nodiscard]] Handle Take() { return std::exchange(m_handle, Handle{}); }

  // Closes the held handle, if valid, and holds `handle` instead.
  void Reset(Handle handle) {
    if (Traits::IsValid(m_handle)) {
      const DWORD lastError = ::GetLastError();  // Closing must not hide the caller's error.
      Traits::Close(m_handle);
      ::SetLastError(lastError);
    }
    m_handle = handle;
  }

 private:
  Handle m_handle{};
};

// Files, events, threads, mutexes: both NULL and INVALID_HANDLE_VALUE mean none,
// since the creating calls disagree on which one they return on failure.
struct CXHandleTraits {
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { ::CloseHandle(handle); }
};

struct CXFindHandleTraits {
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { ::FindClose(handle); }
};

struct CXRegKeyTraits {
  static bool IsValid(HKEY key) { return key != nullptr; }
  static void Close(HKEY key) { ::RegCloseKey(key); }
};

struct CXModuleTraits {
  static bool IsValid(HMODULE module) { return module != nullptr; }
  static void Close(HMODULE module) { ::FreeLibrary(module); }
};

// Pens, brushes, fonts, bitmaps, regions. Must not be selected into a DC when
// the owner closes it.
template <class GdiObject>
struct CXGdiObjectTraits {
  static bool IsValid(GdiObject object) { return object != nullptr; }
  static void Close(GdiObject object) { ::DeleteObject(object); }
};

using CXScopedHandle = CXScoped<HANDLE, CXHandleTraits>;
using CXScopedFindHandle = CXScoped<HANDLE, CXFindHandleTraits>;
using CXScopedRegKey = CXScoped<HKEY, CXRegKeyTraits>;
using CXScopedModule = CXScoped<HMODULE, CXModuleTraits>;
template <class GdiObject>
using CXScopedGdiObject = CXScoped<GdiObject, CXGdiObjectTraits<GdiObject>>;
