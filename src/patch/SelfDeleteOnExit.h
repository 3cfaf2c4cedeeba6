// SelfDeleteOnExit.h - the exit hook of the program's entry point, and the removal of a
// temporary copy of the program that it performs.
#pragma once

#include "foundation/CXStringArgument.h"

#include <functional>

// Runs once, on the GUI thread after the message loop has ended and before the framework
// shuts down: releases the application object, removes the program's temporary copy when
// self-delete on exit was asked for (GetRunOptions), and retires the global worker host.
// Nothing may use the application object or the worker host afterwards.
void SelfDeleteOnExit();

// Registers how the application object is released; whoever creates it sets this, and
// SelfDeleteOnExit runs it once and forgets it. An empty function: nothing to release.
void SetApplicationObjectRelease(std::function<void()> release);

// The effects of removing the program's copy that only the operating system sees.
struct ProgramCopyRemovalActions {
  // Hands a file or folder to the system for deletion at the next restart.
  std::function<void(CXStringArgument path)> scheduleDeletion;
  // Tells the user about an entry that does not belong to the copy.
  std::function<void(CXStringArgument text, CXStringArgument caption)> showMessage;

  // MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT, and a message box without an owner.
  static ProgramCopyRemovalActions System();
};

// Removes the copy whose program file is programPath: when its folder holds nothing but the
// program, its libraries ("dll"), its "data" folder and entries whose names begin with '.',
// the data folder is deleted at once and the libraries, the program and the folder are
// scheduled, in that order. Any other entry is shown with "Unexpected file in patch folder"
// and nothing is deleted or scheduled. Failed deletions are not reported.
void RemoveProgramCopy(CXStringArgument programPath, const ProgramCopyRemovalActions& actions);
