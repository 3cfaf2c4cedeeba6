// SampleGameMain.cpp - the sample product's program: the file the wizard installs as the
// anchor and starts on exit. It says where it runs from and ends.
//
// Built without the C run-time by tools/make_sample.py, so the bytes in the sample's
// installation data stay small and the same from one build to the next.
#include <windows.h>

extern "C" void __stdcall SampleGameEntry() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  wchar_t text[MAX_PATH + 64] = L"Sample Game is installed and runs from:\n\n";
  ::lstrcatW(text, path);
  ::MessageBoxW(nullptr, text, L"Sample Game", MB_OK | MB_ICONINFORMATION);
  ::ExitProcess(0);
}
