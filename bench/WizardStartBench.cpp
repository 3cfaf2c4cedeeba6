// WizardStartBench.cpp - time from process start to the first painted wizard window, and the
// peak working set by then, against a plain Win32 program that opens and paints one window;
// both started the same way, median of several starts. Started with --plain-window, this
// program is that plain program.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Set on the first WM_PAINT, so a process writes its log line only once.
bool g_painted = false;

// Appends a marker line to the file named by DORVANE_TEST_LOG and does nothing when the variable
// is unset or the file cannot be opened; OPEN_ALWAYS with FILE_APPEND_DATA creates a missing file
// and writes at its end.
void NotePainted() {
  wchar_t path[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"DORVANE_TEST_LOG", path, MAX_PATH) == 0) {
    return;
  }
  HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  ::WriteFile(file, "painted \r\n", 10, &written, nullptr);
  ::CloseHandle(file);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // COLOR_WINDOW + 1 is the system-colour form that FillRect accepts in place of a brush handle;
    // the paint is noted after EndPaint, once the window has really been drawn.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      ::FillRect(dc, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
      ::EndPaint(window, &paint);
      if (!g_painted) {
        g_painted = true;
        NotePainted();
      }
      return 0;
    }
    // The posted quit message makes GetMessageW return 0, which ends RunPlainWindow's loop; this
    // is how the WM_CLOSE that MeasureStart posts ends the process.
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

// The yardstick: opens one window and notes its first paint as the wizard does.
int RunPlainWindow() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = L"PlainWindow";
  ::RegisterClassW(&windowClass);
  HWND window = ::CreateWindowExW(0, L"PlainWindow", L"Plain", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 550, 260, nullptr, nullptr, instance, nullptr);
  ::ShowWindow(window, SW_SHOWNORMAL);
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on failure, and testing for > 0 stops the loop on
  // both.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}

// With seven starts, Median picks values[3], the fourth smallest.
constexpr int kStarts = 7;
// This limit applies to each wait for a folder change and to the wait for the process to exit.
constexpr DWORD kWaitMilliseconds = 30000;

struct StartFigures {
  double seconds = 0;
  double peakMegabytes = 0;
};

// Cuts the executable's full path at its last backslash, which leaves the folder without a
// trailing separator.
std::wstring Folder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

// Reads at most 4095 bytes. FILE_SHARE_WRITE lets the file open while the child still holds it for
// appending.
bool LogSaysPainted(const std::wstring& log) {
  HANDLE file = ::CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  char text[4096] = {};
  DWORD read = 0;
  ::ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
  ::CloseHandle(file);
  return std::string(text, read).find("painted ") != std::string::npos;
}

struct WindowOf {
  DWORD processId;
  HWND window;
};

// The EnumWindows callback returns FALSE at the first visible top-level window of the searched
// process, which stops the enumeration.
BOOL CALLBACK FindVisible(HWND hwnd, LPARAM context) {
  auto* search = reinterpret_cast<WindowOf*>(context);
  DWORD processId = 0;
  ::GetWindowThreadProcessId(hwnd, &processId);
  if (processId == search->processId && ::IsWindowVisible(hwnd)) {
    search->window = hwnd;
    return FALSE;
  }
  return TRUE;
}

// One start of the program with its log in the folder; false when it never painted.
bool MeasureStart(const std::wstring& program,
                  const std::wstring& arguments,
                  const std::wstring& folder,
                  StartFigures& figures) {
  // Deleting the log first keeps an earlier start's marker from ending this wait at once.
  const std::wstring log = folder + L"\\start-log.txt";
  ::DeleteFileW(log.c_str());
  // The notification is armed before the process starts, so the child's first write to the log
  // cannot be missed. It watches only this folder, not subfolders.
  HANDLE change = ::FindFirstChangeNotificationW(
      folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_FILE_NAME);
  ::SetEnvironmentVariableW(L"DORVANE_TEST_LOG", log.c_str());
  // Arguments are expected to begin with a space, as " --plain-window" does.
  std::wstring commandLine = L"\"" + program + L"\"" + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // The clock starts just before CreateProcessW, so process creation counts toward the time.
  LARGE_INTEGER start;
  ::QueryPerformanceCounter(&start);
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
    ::FindCloseChangeNotification(change);
    return false;
  }
  bool painted = false;
  LARGE_INTEGER end = start;
  // Each folder change re-reads the log and retakes the end time, then re-arms the notification.
  // The loop ends on the marker, or when a wait times out or fails. If no change ever arrives, end
  // stays equal to start.
  while (!painted && ::WaitForSingleObject(change, kWaitMilliseconds) == WAIT_OBJECT_0) {
    painted = LogSaysPainted(log);
    ::QueryPerformanceCounter(&end);
    ::FindNextChangeNotification(change);
  }
  ::FindCloseChangeNotification(change);
  // Memory is read after the paint but before the close request, so the peak covers the start up
  // to about the first paint.
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  ::GetProcessMemoryInfo(process.hProcess, &memory, sizeof(memory));
  WindowOf search{process.dwProcessId, nullptr};
  ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
  // The process is asked to close through its window. If no visible window was found, or it does
  // not exit within the limit, it is terminated.
  if (search.window != nullptr) {
    ::PostMessageW(search.window, WM_CLOSE, 0, 0);
  }
  if (::WaitForSingleObject(process.hProcess, kWaitMilliseconds) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  figures.seconds =
      static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  figures.peakMegabytes = static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
  return painted;
}

// Sorts a copy. For an even count it takes the upper middle value, and an empty list gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Median figures of kStarts starts; false when a start never painted.
bool MeasureProgram(const std::wstring& program,
                    const std::wstring& arguments,
                    const std::wstring& folder,
                    StartFigures& median) {
  std::vector<double> seconds;
  std::vector<double> megabytes;
  for (int i = 0; i < kStarts; ++i) {
    StartFigures figures;
    // One start that never paints abandons the whole program's figures.
    if (!MeasureStart(program, arguments, folder, figures)) {
      return false;
    }
    seconds.push_back(figures.seconds);
    megabytes.push_back(figures.peakMegabytes);
  }
  median.seconds = Median(seconds);
  median.peakMegabytes = Median(megabytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--plain-window") {
    return RunPlainWindow();
  }
  // The wizard runs as a copy with a data folder of its own, as the tests run it.
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  // The process id in the folder name keeps runs side by side apart.
  const std::wstring folder =
      std::wstring(temp) + L"wizard-start-bench-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ::CreateDirectoryW((folder + L"\\data").c_str(), nullptr);
  const std::wstring wizard = folder + L"\\dorvane.exe";
  ::CopyFileW((Folder() + L"\\dorvane.exe").c_str(), wizard.c_str(), FALSE);
  HANDLE config = ::CreateFileW((folder + L"\\data\\patch-config.txt").c_str(), GENERIC_WRITE, 0,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The two settings lines are separated by bare carriage returns.
  const char kConfig[] = "application-bundle-id \"WizardStartBench\"\rproduct-name \"Bench\"\r";
  DWORD written = 0;
  ::WriteFile(config, kConfig, sizeof(kConfig) - 1, &written, nullptr);
  ::CloseHandle(config);

  StartFigures plain;
  StartFigures wizardFigures;
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The plain program is measured first, and && skips the wizard when it fails. Both share the
  // folder as working directory and log location.
  const bool measured = MeasureProgram(self, L" --plain-window", folder, plain) &&
                        MeasureProgram(wizard, L"", folder, wizardFigures);
  ::DeleteFileW(wizard.c_str());
  ::DeleteFileW((folder + L"\\data\\patch-config.txt").c_str());
  ::DeleteFileW((folder + L"\\start-log.txt").c_str());
  ::RemoveDirectoryW((folder + L"\\data").c_str());
  ::RemoveDirectoryW(folder.c_str());
  // Cleanup runs before this check, so a failed run still removes its files.
  if (!measured) {
    std::printf("wizard_start_bench: a program never painted its window\n");
    return 1;
  }
  std::printf("start to first paint: plain %.3f s, wizard %.3f s, ratio %.2f\n", plain.seconds,
              wizardFigures.seconds, wizardFigures.seconds / plain.seconds);
  std::printf("peak working set:     plain %.1f MB, wizard %.1f MB, ratio %.2f\n",
              plain.peakMegabytes, wizardFigures.peakMegabytes,
              wizardFigures.peakMegabytes / plain.peakMegabytes);
  return 0;
}
