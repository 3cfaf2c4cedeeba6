// DorvaneHandOff.h - the single-instance hand-off of the program: a second start gives its
// command line to the running copy's window, and the running wizard decides whether it
// takes a handed-over command line.
//
// Threads: the GUI thread (the sender before anything of the framework has started).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class CXUIWindow;

// Nothing here needs the framework: the sender runs before it starts.

// The part of a wide command line after the program's own name (quoted or not) and the
// blanks that follow it, as UTF-8. The receiver splits it again with its own rules.
std::string GetCommandLineTail(const wchar_t* commandLine);

// True when one of the command line's arguments is "--escalationstage": a relaunched stage
// must run in this process, never be handed to the copy that started it.
bool CommandLineNamesEscalationStage(const wchar_t* commandLine);

// The first top-level window of the wizard's own class, of another process, whose program
// image names the same file as this process's image (compared over the length of the
// shorter name); null when there is none or this process's image name cannot be read.
HWND FindRunningInstanceWindow();

// Sends the text (UTF-8) to the window as the hand-off message; true when it answered 1.
bool SendHandOffMessage(HWND window, const std::string& text);

// Finds a running copy and hands the text over; true when it was accepted, after raising
// that copy's window. False without a copy or when the copy refused.
bool HandOffToRunningInstance(const std::string& text);

// The start-up step: hands this process's command line to a running copy unless it names
// the escalation stage; true when the copy took it (this start then ends with 0).
bool HandOffProcessCommandLine();

// What makes the running wizard refuse a command line at the moment.
struct DorvaneHandOffBlockers {
  bool pageBusy = false;         // A page runs work that the options could disturb.
  bool relaunchStarted = false;  // An elevated copy has taken over; this one is ending.
  bool quitRequested = false;    // The application is quitting.
  // The Patch page runs its task (a patch, an installation or an uninstall).
  bool taskRunning = false;
};

// The receiving decision: while relaunched or quitting, null and nothing applied. While a
// task runs the line is taken and not applied (logged), except a silent check, which is
// refused; while another page is busy it is refused. Otherwise the options go through
// ProcessHandedOverCommandLine. A line taken gives the window to raise: the first visible
// window, or the receiver while none is visible.
CXUIWindow* AcceptHandedOverCommandLine(CXUIWindow* receiver,
                                        const DorvaneHandOffBlockers& blockers,
                                        int argc,
                                        const char* const* argv);

// Installs the wizard's decision as the window layer's hand-off hook. busy answers whether a
// page of the wizard is busy, taskRunning whether that page runs a task; null counts as never.
void InstallWizardHandOffHook(std::function<bool()> busy, std::function<bool()> taskRunning);

// Noted when an elevated relaunch has been started; later hand-offs are refused.
void NoteRelaunchStarted();
bool IsRelaunchStarted();
