// DNDebugLog.h - two-text log lines, the form the data-node dump writes.
#pragma once

#include "foundation/CXStringArgument.h"

// Formats the two zero-terminated texts into format ("%s" each) and writes the result as one
// log line. A format the formatter rejects writes an empty line.
void LogFormatted2Str(CXStringArgument format, const char* first, const char* second);
