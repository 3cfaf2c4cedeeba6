// ProcessCommandLine.h - the program's option table, and applying a command line to the run
// options, with the silent patch check.
//
// Runs at start-up after the framework has started and before any window exists, and again
// for a command line that a second start hands over. Threads: the GUI thread.
#pragma once

#include "patch/CommandLineParser.h"

// The eleven options, each written "--name"; ended by a row with a null name.
extern const CommandLineOption CommandLineOptionTable[];

// Applies the arguments (UTF-8, the program name first) to GetRunOptions() and returns true.
// With "--checkforpatch" it runs the silent check instead and ends the process with the
// check's exit code (2 at once without a target). Options it cannot use (unknown, repeated,
// without their value) have no effect. Makes the application folder current first.
// Blocks: in check mode, for the check's requests.
bool ProcessCommandLine(int argc, const char* const* argv);

// For a command line handed over by a second start: false, with nothing applied, when it
// asks for the silent check, which must not end this running copy (the second start then
// runs the check itself), or names escalationstage, selfdeleteonexit or settings; otherwise
// ProcessCommandLine, keeping this copy's escalation stage and self-delete flag.
bool ProcessHandedOverCommandLine(int argc, const char* const* argv);

// Whether the arguments ask for the silent check ("--checkforpatch"), by the option table's
// parse.
bool CommandLineAsksForSilentCheck(int argc, const char* const* argv);
