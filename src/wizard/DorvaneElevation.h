// DorvaneElevation.h - gaining administrator rights by starting the program again through
// the shell's "runas" verb, from a copy outside the target when the running program must not
// stay where it is; and the copy of the program that an installation carries.
//
// Threads: the GUI thread.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <vector>

class TextPromptSheet;
class UIElement;
struct DorvaneRunOptions;

// The list the build writes beside the program: one library path a line, for every library
// the program loads from its own folder. Only each line's file name counts. A static build
// writes it empty; a missing list counts as empty.
inline constexpr const char* kShippedLibrariesFile = "dorvane-libraries.txt";

// Before the Patch page's task: true when this instance must not run it (it relaunched
// itself, or showed a message that ends the application); false when the task runs here.
// usesLocatedData: the installation data is reached through a URL.
//
// Stage 2 or above runs the task here. Stage 0 starts the same program at stage 1. Stage 1
// runs the task here only when the data is located and the program lies outside the target
// and this is no uninstall; otherwise it copies the program and starts the copy at stage 2.
bool RelaunchElevatedIfNeeded(UIElement* owner, CXStringArgument target, bool usesLocatedData);

// The stage-1 question: the data is not located, or the program lies inside the target
// (ASCII case ignored), or the run uninstalls.
bool NeedsCopyBeforeElevation(CXStringArgument target, bool usesLocatedData);

// Creates every missing ancestor, parents first, then the folder; what exists is left alone
// and failures are ignored (the next step that needs the folder reports them).
void CreateFolderRecursive(CXStringArgument path);

// The command line of the relaunched program: the quoted target, the next stage, "--start",
// then three switches (the self-delete switch when copied, "--uninstall", and
// "--no-desktop-shortcut"), an empty one keeping its blank, and " --launchtargetonexit" at
// the end when the options ask for it.
CXString MakeRelaunchParameters(CXStringArgument target,
                                int32_t nextStage,
                                bool copied,
                                const DorvaneRunOptions& options);

// The file names of the libraries a copy takes along: those the list text names, in its
// order, then the OpenSSL and C++ run-time libraries that a dynamically linked build ships.
// A line that does not end in a plain file name, and a name already listed (ASCII case
// ignored), is left out.
std::vector<CXString> ListLibrariesToCopy(CXStringArgument listText);

// The program copied for the elevated stage, or the message that says why it was not.
struct DorvaneElevationCopy {
  CXString program;         // The copy's program file; empty on failure.
  CXString failureMessage;  // Empty on success.
};

// Copies the program, its data folder and its libraries into a new folder: in the user's
// temporary folder when that lies on the volume of the target's parent, else beside the
// target. A folder that exists is never reused: the name with a random prefix is tried next,
// then the copy fails with "path in use". What a failed step leaves behind stays.
DorvaneElevationCopy CopyProgramForElevation(CXStringArgument target);

// After a successful installation or patch: the copy of the program that the installation
// carries, so that its uninstall entry can start it there (the target is then its default
// folder). Runs on the GUI thread with the other post-install steps.
// fileName: the copy's name directly in the target; empty asks for no copy. The data folder
// and the libraries go beside it. Nothing happens when the running program is that file.
// InvalidArgument for a name that is not a plain file name; AlreadyExists, copying nothing,
// when the target holds that name or a "data" entry; Failed when a copy step failed (what was
// copied stays). Every failure is logged.
[[nodiscard]] CXResult InstallProgramCopy(CXStringArgument target, CXStringArgument fileName);

// Creates one folder in one step with its access given: full control for Administrators and
// SYSTEM, inherited by everything inside, nothing inherited from above. The copy runs
// elevated, so nobody without administrator rights may put files into it. AlreadyExists when
// the path exists; the mapped error otherwise.
[[nodiscard]] CXResult CreateCopyFolder(CXStringArgument path);

// Shows the message, owned by the element (null: no owner); dismissing it, with whichever
// button, ends the application. The message is noted in the test log.
TextPromptSheet* ReportElevationFailure(UIElement* owner, CXStringArgument message);

// What the routines take from the machine. Tests put their own in force.
struct DorvaneElevationSystem {
  CXString programPath;      // Empty: the running program's file.
  CXString temporaryFolder;  // Empty: the user's temporary folder.
  // Starts the program; false when it did not start. Null: ShellExecuteExW.
  std::function<bool(SHELLEXECUTEINFOW& info)> shellExecute;
  // Creates one folder as CreateDirectoryW does, the last error telling why it did not.
  // Null: CreateDirectoryW.
  std::function<BOOL(const wchar_t* path, SECURITY_ATTRIBUTES* attributes)> createDirectory;
};
// Puts the system in force and answers the one it replaces.
DorvaneElevationSystem ExchangeElevationSystem(DorvaneElevationSystem system);
