// TestClipboard.h - putting text on the clipboard and reading it back, for tests that hold
// the ClipboardTestLock meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

// The clipboard's text, or "(none)".
inline std::wstring ClipboardText() {
  std::wstring text = L"(none)";
  if (!::OpenClipboard(nullptr)) {
    return text;
  }
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(::GlobalLock(data))) {
      text = units;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

inline void PutOnClipboard(const wchar_t* text) {
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(::GlobalLock(block), text, bytes);
  ::GlobalUnlock(block);
  if (::SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
    ::GlobalFree(block);
  }
  ::CloseClipboard();
}
