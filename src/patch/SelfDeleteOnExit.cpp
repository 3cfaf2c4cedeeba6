// SelfDeleteOnExit.cpp - the exit hook and the removal of the program's temporary copy.
#include "patch/SelfDeleteOnExit.h"

#include "patch/DorvaneRunOptions.h"
#include "io/CXDirectoryIterator.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXString.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>

#include <utility>

namespace {

// The GUI thread's only: set at start-up, run at exit.
std::function<void()>& ApplicationObjectRelease() {
  static std::function<void()> release;
  return release;
}

bool IsLibrary(CXStringArgument path) {
  return PathHasExtension(path, "dll");
}

}  // namespace

ProgramCopyRemovalActions ProgramCopyRemovalActions::System() {
  ProgramCopyRemovalActions actions;
  actions.scheduleDeletion = [](CXStringArgument path) {
    const CXStringUTF16 nativePath = CXFileSystem::ToNativePath(path);
    if (!::MoveFileExW(nativePath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
      LogFormatted1Str("RemoveProgramCopy> cannot schedule the deletion of %s", path);
    }
  };
  actions.showMessage = [](CXStringArgument text, CXStringArgument caption) {
    const CXStringUTF16 wideText(text);
    const CXStringUTF16 wideCaption(caption);
    ::MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), MB_OK);
  };
  return actions;
}

void SetApplicationObjectRelease(std::function<void()> release) {
  ApplicationObjectRelease() = std::move(release);
}

void RemoveProgramCopy(CXStringArgument programPath, const ProgramCopyRemovalActions& actions) {
  const CXString program(programPath);
  const CXString folder = GetParentPath(program);
  CXString dataFolder = folder;
  AppendPathComponent(dataFolder, "data");

  // Anything else in the folder means it is not our copy: touch nothing at all.
  CXDirectoryIterator entries;
  if (entries.Begin(folder) != CXResult::OK) {
    return;
  }
  for (; entries.IsValid(); entries.Next()) {
    const CXString entry = entries.GetPath();
    const bool expected = entry == dataFolder || entry == program || IsLibrary(entry) ||
                          GetLastPathComponent(entry).GetData()[0] == '.';
    if (!expected) {
      LogFormatted1Str("RemoveProgramCopy> unexpected %s", entry);
      actions.showMessage("Unexpected file in patch folder", entry);
      return;
    }
  }
  entries.Close();

  static_cast<void>(CXFileSystem::DeleteRecursive(dataFolder));  // What stays, stays.
  if (entries.Begin(folder) == CXResult::OK) {
    for (; entries.IsValid(); entries.Next()) {
      const CXString entry = entries.GetPath();
      if (IsLibrary(entry) && entry != program) {
        actions.scheduleDeletion(entry);
      }
    }
  }
  actions.scheduleDeletion(program);
  actions.scheduleDeletion(folder);  // Goes at restart only if nothing else is left in it.
}

void SelfDeleteOnExit() {
  std::function<void()> release = std::move(ApplicationObjectRelease());
  ApplicationObjectRelease() = nullptr;
  if (release) {
    release();
  }
  if (GetRunOptions().selfDeleteOnExit) {
    RemoveProgramCopy(CXFileSystem::GetExecutablePath(), ProgramCopyRemovalActions::System());
  }
  CXWorkerHost::DeleteGlobal();  // Sets the shutting-down flag first; nothing when none.
}
