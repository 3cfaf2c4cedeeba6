// UIDriver.h - driving another process's windows the way a user would, for tests of the
// whole program: listing its windows and native children, clicking buttons, typing,
// pressing keys in the activated window, reading progress bars, the focus and a field's text,
// and sending raw WM_COPYDATA blocks.
//
// Everything goes through Win32 calls on windows of another process; nothing here knows the
// program's own classes. Threads: the calling thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A progress bar's position and range (PBM_GETPOS, PBM_GETRANGE).
struct UIDriverProgress {
  int position = 0;
  int low = 0;
  int high = 0;
};

struct UIDriverWindow {
  HWND hwnd = nullptr;
  HWND parent = nullptr;  // Null for a top-level window.
  std::string className;
  std::string text;  // UTF-8.
  bool visible = false;
  bool enabled = false;
  RECT rect = {};              // Screen coordinates.
  bool isProgressBar = false;  // Class "msctls_progress32"; progress is read then.
  UIDriverProgress progress;
};

// The top-level windows of the process, each followed by its native children (depth first).
std::vector<UIDriverWindow> ListProcessWindows(DWORD processId);
// The first visible top-level window of the process; null when none.
HWND FindVisibleTopLevelWindow(DWORD processId);
// One line per window: "top|child 0x<hwnd> class=<c> text=<t> visible=<0|1> enabled=<0|1>
// rect=<l>,<t>,<r>,<b>", progress bars followed by " progress=<pos> range=<low>,<high>".
std::string DescribeWindows(const std::vector<UIDriverWindow>& windows);

// The visible edit fields (rich edit controls) among the windows, the top one first.
std::vector<HWND> VisibleFieldsTopDown(const std::vector<UIDriverWindow>& windows);

// The progress bar's position and range; false when the window did not answer (gone, or
// its thread hung for 5 s).
bool ReadProgressBar(HWND bar, UIDriverProgress& progress);
// The ids of the running processes whose program file has the name (ASCII case ignored),
// e.g. "dorvane.exe"; for scripts, which see Wine's processes only by their Linux ids.
std::vector<DWORD> FindProcessesByName(const std::string& exeName);
// The ids of the running processes of that program file (a full Windows path, UTF-8; ASCII
// case ignored): a program and the copies of itself it starts are told apart this way.
std::vector<DWORD> FindProcessesByPath(const std::string& programPath);

// BM_CLICK, sent: the click is handled when this returns true. False when the button's
// program has not handled it within 60 s (the click may still come later).
bool ClickButton(HWND button);
// One WM_CHAR per UTF-16 unit of the text (UTF-8), so the field's change notices fire.
void TypeText(HWND field, const std::string& text);
// Modifier keys held for a window's thread: its top-level window is activated, the input of
// this thread and the window's joined, and Ctrl and Shift set in their shared keyboard state
// until the destructor. Keep it alive until the program has acted on the keys pressed.
class HeldKeys {
 public:
  HeldKeys(HWND window, bool control, bool shift);
  ~HeldKeys();
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

  // Posts the key's press and release to the focused window of the thread (the top-level
  // window when none); false when the input could not be joined.
  bool Press(WORD virtualKey);

 private:
  static void SetModifiers(bool control, bool shift);

  HWND m_top;
  DWORD m_ownThread;
  DWORD m_targetThread;
  bool m_attached = false;
};

// The window that holds the keyboard focus in the thread of that window; null when none.
HWND FocusedWindowOf(HWND window);
// What a user reads on a control: its text without "&" marks; "field:<text>" for an edit
// field, "<class>" for a window without text, "-" for none at all.
std::string DescribeControl(HWND window);
// Activates the top-level window as a click on it would (WM_ACTIVATE) and waits up to 30 s
// until its focused control reads `wanted` (DescribeControl); what it read last. (Read
// again afterwards, the focus may be gone already: another program's window can take the
// activation at any moment.)
std::string ActivateAndReadFocus(HWND top, const std::string& wanted);
// The same, waiting for the focus to be on the control `wanted`; the focused window last
// seen.
HWND ActivateUntilFocused(HWND top, HWND wanted);
// Activates the window with the focus on `start` (see above), then presses Tab up to
// `presses` times, each time waiting up to 30 s for the focus to move; what the focus reads
// after each press, ending with the start, or "(Tab stayed)" when it did not move.
std::vector<std::string> PressTabAndReadFocus(HWND top, const std::string& start, int presses = 10);

// The innermost visible window under the client point of top, top itself when it has no child
// there.
HWND DeepestChildAt(HWND top, POINT pointInTop);
// Activates top (see above), clicks the control in its middle so that it takes the focus as
// under the mouse, then presses Tab on it and waits up to 30 s for the focus to move; what
// the focus reads then, "(click took no focus)" or "(Tab stayed)".
std::string ClickThenPressTab(HWND top, HWND control);

// What one read of a text field's text answered, sent from this process: the message's
// answer and the text it left in the buffer handed over (UTF-8, up to the first zero unit;
// the buffer starts zeroed, so an untouched one reads empty).
struct UIDriverTextRead {
  bool sent = false;  // False: the window did not answer (gone, or hung for 5 s).
  LRESULT answer = 0;
  std::string text;
};
// The reads a field answers: "WM_GETTEXT", "WM_GETTEXTLENGTH", "EM_GETLINE" (line 0),
// "EM_GETSELTEXT" (after selecting all), "EM_GETTEXTRANGE", "EM_GETTEXTEX" and "EM_STREAMOUT"
// (both of the whole text). The system carries the buffers of the first three across; the
// rich edit messages' structures and buffers are made in the field's own process, as another
// program would make them. False for a name not listed or when the process cannot be opened.
bool ReadFieldText(HWND field, const std::string& messageName, UIDriverTextRead& read);

// HeldKeys for one key, the modifiers released once the program waits for input again (at
// most 5 s); for scripts. Tests that wait for an effect keep a HeldKeys instead.
bool PressKey(HWND window, WORD virtualKey, bool control, bool shift);
// Sends the block as is (cbData = its size, no data pointer when empty, unless cbData says
// otherwise) and answers the reply.
LRESULT SendCopyData(HWND window, ULONG_PTR tag, const std::string& block);
