// CXApplicationFolder.cpp - the application folder and its build-output exceptions.
#include "io/CXApplicationFolder.h"

#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "foundation/CXUnicode.h"

namespace {

// Build-output folders of a development tree, tried in this order, and the number of
// trailing components that lead back to the tree's own folder.
struct BuildOutputTail {
  const char* tail;
  int components;
};
constexpr BuildOutputTail kBuildOutputTails[] = {
    {"build/msvs-win32-x86/Debug", 3}, {"build/msvs-win32-x86/Release", 3},
    {"build/msvs/Debug", 3},           {"build/msvs/Release", 3},
    {"build/msvs/build/x64/Debug", 5}, {"build/msvs/build/x64/Final", 5},
};

}  // namespace

CXString GetApplicationFolderOf(CXStringArgument executablePath) {
  CXString folder(executablePath);
  static_cast<void>(PopLastPathComponent(folder));  // The executable's own name.
  for (const BuildOutputTail& row : kBuildOutputTails) {
    const CXStringArgument tail(row.tail);
    if (folder.GetLength() < tail.GetLength() ||
        !EqualsNoCase(folder.Mid(folder.GetLength() - tail.GetLength()), tail)) {
      continue;
    }
    for (int i = 0; i < row.components; ++i) {
      static_cast<void>(PopLastPathComponent(folder));  // A root stays.
    }
    break;
  }
  return folder;
}

CXString GetApplicationFolder() {
  return GetApplicationFolderOf(CXFileSystem::GetExecutablePath());
}

CXString GetDataFilePath(CXStringArgument name) {
  CXString path = GetApplicationFolder();
  AppendPathComponent(path, "data");
  AppendPathComponent(path, name);
  return path;
}

CXResult MakeApplicationFolderCurrent() {
  return CXFileSystem::SetCurrentFolder(GetApplicationFolder());
}
