// DorvanePatchConfig.h - the product configuration data/patch-config.txt beside the program.
//
// Read fresh by each caller: the command-line handler reads it before the wizard keeps its
// own copy. Stateless; any thread.
#pragma once

#include "datanodes/DNValue.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

// The file name of the product configuration inside the data folder.
inline constexpr const char* kPatchConfigFileName = "patch-config.txt";

// The TextConfig tree of data/patch-config.txt; an empty folder when the file is missing or
// cannot be read.
DNValueRef ReadPatchConfig();

// The top-level value of key as text; empty when absent.
CXString GetPatchConfigString(const DNValueRef& config, const char* key);
