// CXResult.h - result codes, and the mapping of system error numbers onto them.
//
// 0 is success, a negative value names the kind of failure. Win32 and errno
// numbers become results here and nowhere else.
#pragma once

#include <windows.h>

#include <cstdint>

enum class [[nodiscard]] CXResult : int32_t{
    OK = 0,
    NotOpen = -1,          // No file or socket behind the operation.
    NotSupported = -2,     // Operation or format not supported; message not handled.
    EndOfData = -3,        // End of a file or stream, or data that ends too early.
    BrokenPipe = -4,       // The other end has gone.
    InvalidArgument = -5,  // Bad argument, handle or address, or a name too long.
    OutOfResources = -6,   // Memory, handles or disk space; a read or write fault.
    NotFound = -7,         // File, folder, drive, device or network name.
    // -8 is not used.
    Busy = -9,            // In use: a file open elsewhere, a folder not empty.
    AccessDenied = -10,   // Including write protection and sharing violations.
    WrongState = -11,     // The object's state does not allow the operation now.
    BadData = -12,        // Data does not follow its format.
    AlreadyExists = -13,  // File, folder or name.
    TimedOut = -14,       // A wait timed out, or try again.
    WrongKind = -15,      // Wrong kind of value or object.
    Cancelled = -16,      // The caller or the user cancelled.
    Failed = -17,         // Failure without a more specific code.
};

// Maps a Win32 error number: 0 gives OK, an unlisted number gives Failed.
// Writes the result to `result` and returns it.
CXResult MapWin32ErrorToResult(DWORD error, CXResult& result);

// Maps an errno value: 0 gives OK; an unlisted value is passed through
// unchanged as a positive number, which callers still count as a failure.
// Writes the result to `result` and returns it.
CXResult MapErrnoToResult(int error, CXResult& result);

// The result of a call that failed with this Win32 error number. Never OK: a
// failure that set no number is Failed.
[[nodiscard]] inline CXResult ResultFromWin32Error(DWORD error) {
  CXResult result = CXResult::OK;
  return MapWin32ErrorToResult(error, result) == CXResult::OK ? CXResult::Failed : result;
}

// Call first thing after the failed call, before anything can reset the error.
[[nodiscard]] inline CXResult ResultFromLastError() {
  return ResultFromWin32Error(::GetLastError());
}
