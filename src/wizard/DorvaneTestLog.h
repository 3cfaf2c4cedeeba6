// DorvaneTestLog.h - the opt-in log that tests of the whole program read: the pages shown,
// the texts of message sheets, drawn status texts and their arguments, and start-up marks.
//
// Off unless the environment variable DORVANE_TEST_LOG names a file at start-up; each line
// is appended and flushed at once. Registered secrets never reach the file. Threads: the GUI
// thread.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <vector>

inline constexpr const char* kTestLogVariable = "DORVANE_TEST_LOG";
inline constexpr const char* kTestLogRedacted = "<redacted>";

// Opens the file the environment names; nothing when the variable is unset or empty.
void OpenTestLogFromEnvironment();
bool IsTestLogOn();
// Hides every later occurrence of the text (an empty text is ignored).
void AddTestLogRedaction(CXStringArgument secret);
// The value of each "--settings" option among the program's arguments is a secret.
void RedactSettingsOptionValues(const std::vector<CXString>& arguments);

// One line: the kind, a blank, the text, then each argument after " | ", every registered
// secret replaced by kTestLogRedacted.
CXString FormatTestLogLine(CXStringArgument kind,
                           CXStringArgument text,
                           const std::vector<CXString>& arguments);
void NoteTestLog(CXStringArgument kind,
                 CXStringArgument text,
                 const std::vector<CXString>& arguments = {});
// Closes the file and forgets the secrets (tests).
void CloseTestLog();
