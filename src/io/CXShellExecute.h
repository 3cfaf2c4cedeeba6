// CXShellExecute.h - launching programs and opening documents through the Windows shell.
//
// Threads: the calling thread, which must be in a COM apartment (the program initialises
// OLE on its GUI thread at start-up).
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXStringArgument.h"

// Starts a program as the desktop would: the request goes to the running desktop shell
// through its automation objects, so the program gets the desktop's rights, not the
// caller's (an elevated installer must not hand administrator rights to the host). File and
// folder are framework paths; the arguments are plain text passed on unchanged.
//
// Where the desktop's objects cannot be reached (no desktop shell, no COM on this thread, a
// refused query), this process starts the program itself: with its own rights when they are
// the desktop's, else (elevated) with the Administrators group and privileges removed, which
// works for programs only; Failed when the rights cannot be removed. NotFound: the file or
// folder is missing; AccessDenied; BadData: not a program; Failed: anything else.
// Blocks: until the shell has accepted the request.
[[nodiscard]] CXResult ShellExecuteViaDesktop(CXStringArgument file,
                                              CXStringArgument arguments,
                                              CXStringArgument folder);

// Opens percent-encoded text ("a%20b", "+" for a space) with its default handler, the "open"
// verb. InvalidArgument for an empty text; otherwise OK whatever the shell answers.
[[nodiscard]] CXResult ShellOpen(CXStringArgument text);

// The result for a code that ShellExecute-style calls answer (2 or 3: not found, 5: access
// denied, 11: bad format). Codes in the Win32 facility of an HRESULT count by their low word.
[[nodiscard]] CXResult ResultFromShellExecuteCode(int64_t code);
