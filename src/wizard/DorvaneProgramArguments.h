// DorvaneProgramArguments.h - the process's arguments as UTF-8, the program name first.
//
// Taken from the wide command line: the narrow arguments of the run-time library lose every
// character outside the ANSI code page, which target paths may well hold. Any thread.
#pragma once

#include "foundation/CXString.h"

#include <vector>

std::vector<CXString> GetProgramArguments();

// Pointers into arguments for an argc/argv interface; valid while arguments lives unchanged.
std::vector<const char*> MakeArgumentVector(const std::vector<CXString>& arguments);
