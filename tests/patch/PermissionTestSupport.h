// PermissionTestSupport.h - what the patch tests read of a path's permissions: the text the
// system reports, and under Wine the mode of the Unix file behind the path, where a change
// of the permissions shows on the Linux side.
#pragma once

#include "io/CXFileSystem.h"
#include "foundation/CXString.h"

#include "PatchTestSupport.h"
#include "foundation/support/TestText.h"
#include "io/FolderLink.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The permission text of a path as the system reports it; empty when it cannot be read.
inline std::string PermissionsOf(const std::string& path) {
  CXString text;
  const CXString framework(CXStringArgument(FrameworkPath(path)));
  return CXFileSystem::GetFilePermissions(framework, text) == CXResult::OK ? Text(text)
                                                                           : std::string();
}

// The permission bits of the Unix file behind a path (Windows or framework form) in octal,
// e.g. "755", read with the kernel's own stat; empty when there is no such file (not under
// Wine, or a path Wine does not map).
inline std::string UnixModeOf(const std::string& path) {
  constexpr long kLinuxStat = 4;
  constexpr size_t kModeOffset = 24;  // st_mode in the x86-64 struct stat (144 bytes).
  const WineUnixFileName unixName = GetWineUnixFileName();
  if (unixName == nullptr) {
    return std::string();
  }
  char* unixPath = unixName(FolderLinkWidePath(path).c_str());
  if (unixPath == nullptr) {
    return std::string();
  }
  alignas(8) char status[144] = {};
  const long result = LinuxSystemCall2(kLinuxStat, unixPath, status);
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  if (result != 0) {
    return std::string();
  }
  uint32_t mode = 0;
  std::memcpy(&mode, status + kModeOffset, sizeof(mode));
  char text[8];
  std::snprintf(text, sizeof(text), "%o", static_cast<unsigned>(mode & 07777));
  return text;
}
