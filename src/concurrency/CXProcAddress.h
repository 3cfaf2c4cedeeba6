// CXProcAddress.h - typed look-up of a function exported by a loaded module.
#pragma once

#include <windows.h>

// The export `name` of `module` as a Function pointer; null when the module is
// null or does not export it. The cast goes through void (*)(), which
// -Wcast-function-type accepts for any function pointer type.
template <class Function>
Function CXGetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr) {
    return nullptr;
  }
  FARPROC proc = ::GetProcAddress(module, name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}
