// FolderLink.h - a link to a folder that the file system reports as a reparse point, for
// tests of code that must never follow one.
#pragma once

#include "foundation/support/TestWide.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Wine 8 can neither create junctions nor symbolic links through the Win32 calls, but it
// reports a Unix symbolic link to a folder as a reparse point (attribute 0x410), as Windows
// does a junction. So under Wine the test makes a Unix link with the kernel's own call.

// A framework path ('/' separated, UTF-8) for the Win32 calls.
inline std::wstring FolderLinkWidePath(const std::string& path) {
  std::wstring wide = Widen(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

using WineUnixFileName = char*(__cdecl*)(const wchar_t*);

inline WineUnixFileName GetWineUnixFileName() {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  return reinterpret_cast<WineUnixFileName>(
      reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// Linux x86-64 system calls, made directly: Wine runs this code in a Linux process.
inline long LinuxSystemCall2(long number, const char* first, const char* second) {
  long result;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(first), "S"(second)
               : "rcx", "r11", "memory");
  return result;
}
inline constexpr long kLinuxUnlink = 87;
inline constexpr long kLinuxSymlink = 88;

// A junction at link that leads to the folder target (both framework paths).
inline bool CreateJunction(const std::string& link, const std::string& target) {
  if (!::CreateDirectoryW(FolderLinkWidePath(link).c_str(), nullptr)) {
    return false;
  }
  HANDLE handle =
      ::CreateFileW(FolderLinkWidePath(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ::RemoveDirectoryW(FolderLinkWidePath(link).c_str());
    return false;
  }
  const std::wstring substitute = L"\\??\\" + FolderLinkWidePath(target);
  const size_t nameBytes = substitute.size() * sizeof(wchar_t);
  std::vector<uint8_t> buffer(20 + nameBytes + 4, 0);
  auto put16 = [&](size_t at, size_t value) {
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(&buffer[at], &word, 2);
  };
  const uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&buffer[0], &tag, 4);
  put16(4, 8 + nameBytes + 4);  // Data length: offsets, both names and their zeros.
  put16(8, 0);
  put16(10, nameBytes);
  put16(12, nameBytes + 2);
  put16(14, 0);
  std::memcpy(&buffer[16], substitute.data(), nameBytes);
  DWORD returned = 0;
  const BOOL made =
      ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  ::CloseHandle(handle);
  if (!made) {
    ::RemoveDirectoryW(FolderLinkWidePath(link).c_str());
  }
  return made != 0;
}

// A link at link to the folder target that the file system reports as a reparse point;
// removed again by the destructor if it is still there.
class FolderLink {
 public:
  FolderLink(const std::string& link, const std::string& target) : m_link(link) {
    if (CreateJunction(link, target)) {
      m_made = true;
      return;
    }
    const WineUnixFileName unixName = GetWineUnixFileName();
    if (unixName == nullptr) {
      return;
    }
    char* unixTarget = unixName(FolderLinkWidePath(target).c_str());
    const std::string parent = link.substr(0, link.rfind('/'));
    char* unixParent = unixName(FolderLinkWidePath(parent).c_str());
    if (unixTarget != nullptr && unixParent != nullptr) {
      m_unixLink = std::string(unixParent) + link.substr(link.rfind('/'));
      m_made = LinuxSystemCall2(kLinuxSymlink, unixTarget, m_unixLink.c_str()) == 0;
    }
    ::HeapFree(::GetProcessHeap(), 0, unixTarget);
    ::HeapFree(::GetProcessHeap(), 0, unixParent);
  }
  ~FolderLink() {
    if (!m_unixLink.empty()) {
      LinuxSystemCall2(kLinuxUnlink, m_unixLink.c_str(), nullptr);
    } else if (m_made) {
      ::RemoveDirectoryW(FolderLinkWidePath(m_link).c_str());
    }
  }
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;

  bool IsMade() const { return m_made; }

 private:
  std::string m_link;
  std::string m_unixLink;  // Set for a Unix link (under Wine).
  bool m_made = false;
};
