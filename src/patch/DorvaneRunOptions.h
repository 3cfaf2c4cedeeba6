// DorvaneRunOptions.h - the process-wide options of this run, as the command line set them.
//
// ProcessCommandLine writes them at start-up and again for a command line that a second
// start hands over; the wizard, the post-install tasks and the exit hook read them.
// Threads: the GUI thread only.
#pragma once

#include "foundation/CXString.h"

#include <cstdint>

struct DorvaneRunOptions {
  // "target", in the framework's path form; kept when a later command line has none.
  CXString targetPath;
  // "escalationstage": how many elevated relaunches led to this run; 0 when absent.
  int32_t escalationStage = 0;
  // The flags below are set or cleared by every command line.
  bool startImmediately = false;    // "start"
  bool selfDeleteOnExit = false;    // "selfdeleteonexit"
  bool streamSetupOnly = false;     // "setstream"
  bool launchTargetOnExit = false;  // "launchtargetonexit"
  // These two are only ever switched away from their initial value.
  bool uninstallMode = false;         // "uninstall"
  bool desktopShortcutWanted = true;  // "no-desktop-shortcut"
  // "locale" upper-cased; sent to the stream service. The silent check always sends "US".
  CXString localeCode = "US";
  // The silent check ran with the "settings" option applied.
  bool settingsOverridden = false;
  // What the program's entry point returns; the wizard leaves it at 0.
  int32_t exitCode = 0;
};

// The one record of the process, with the initial values above until a command line is
// processed.
DorvaneRunOptions& GetRunOptions();
