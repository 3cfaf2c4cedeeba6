// DorvaneProgramArguments.cpp - splitting the wide command line.
#include "wizard/DorvaneProgramArguments.h"

#include "foundation/CXStringUTF16.h"

#include <windows.h>
#include <shellapi.h>

// Splits the process's wide command line with the shell's rules and converts each argument from
// UTF-16 to UTF-8. When the split fails, the result is an empty vector, so there is not even a
// program name.
std::vector<CXString> GetProgramArguments() {
  std::vector<CXString> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return arguments;
  }
  // The array returned by CommandLineToArgvW has to be released with LocalFree. That happens only
  // after every argument has been copied into the vector.
  for (int i = 0; i < count; ++i) {
    arguments.push_back(CXStringUTF16::FromWideText(wide[i]).ToUTF8());
  }
  ::LocalFree(wide);
  return arguments;
}

std::vector<const char*> MakeArgumentVector(const std::vector<CXString>& arguments) {
  std::vector<const char*> vector;
  // Reserving one slot more than the argument count leaves room for the closing null without a
  // reallocation.
  vector.reserve(arguments.size() + 1);
  for (const CXString& argument : arguments) {
    vector.push_back(argument.GetData());
  }
  vector.push_back(nullptr);  // As the run-time library's argv ends.
  return vector;
}
