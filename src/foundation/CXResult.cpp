// CXResult.cpp - the mapping of system error numbers onto result codes.
#include "foundation/CXResult.h"

CXResult MapWin32ErrorToResult(DWORD error, CXResult& result) {
  switch (error) {
    case ERROR_SUCCESS:
      result = CXResult::OK;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_INVALID_NAME:
    case ERROR_LABEL_TOO_LONG:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      result = CXResult::NotFound;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      result = CXResult::OutOfResources;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
      result = CXResult::AccessDenied;
      break;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PIPE:
    case ERROR_INVALID_ADDRESS:
      result = CXResult::InvalidArgument;
      break;
    case ERROR_HANDLE_EOF:
      result = CXResult::EndOfData;
      break;
    case ERROR_DUP_NAME:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      result = CXResult::AlreadyExists;
      break;
    case ERROR_BROKEN_PIPE:
      result = CXResult::BrokenPipe;
      break;
    case WAIT_TIMEOUT:
      result = CXResult::TimedOut;
      break;
    default:
      result = CXResult::Failed;
      break;
  }
  return result;
}

CXResult MapErrnoToResult(int error, CXResult& result) {
  // The run-time library's numbers, written out: they are the same on every
  // C run-time this program is built with, and 10061 is Winsock's, not errno's.
  switch (error) {
    case 1:      // EPERM
    case 13:     // EACCES
    case 30:     // EROFS
    case 10061:  // WSAECONNREFUSED
      result = CXResult::AccessDenied;
      break;
    case 2:   // ENOENT
    case 3:   // ESRCH
    case 10:  // ECHILD
      result = CXResult::NotFound;
      break;
    case 4:   // EINTR
    case 11:  // EAGAIN
    case 36:  // EDEADLK
      result = CXResult::TimedOut;
      break;
    case 5:   // EIO
    case 12:  // ENOMEM
    case 23:  // ENFILE
    case 24:  // EMFILE
    case 27:  // EFBIG
    case 28:  // ENOSPC
    case 31:  // EMLINK
    case 34:  // ERANGE
      result = CXResult::OutOfResources;
      break;
    case 6:  // ENXIO
      result = CXResult::NotOpen;
      break;
    case 7:   // E2BIG
    case 14:  // EFAULT
    case 18:  // EXDEV
    case 22:  // EINVAL
    case 29:  // ESPIPE
    case 33:  // EDOM
    case 38:  // ENAMETOOLONG
      result = CXResult::InvalidArgument;
      break;
    case 8:   // ENOEXEC
    case 20:  // ENOTDIR
    case 21:  // EISDIR
      result = CXResult::WrongKind;
      break;
    case 9:  // EBADF
      result = CXResult::Failed;
      break;
    case 16:  // EBUSY
    case 41:  // ENOTEMPTY
      result = CXResult::Busy;
      break;
    case 17:  // EEXIST
      result = CXResult::AlreadyExists;
      break;
    case 19:  // ENODEV
    case 25:  // ENOTTY
      result = CXResult::NotSupported;
      break;
    case 32:  // EPIPE
      result = CXResult::BrokenPipe;
      break;
    default:
      result = static_cast<CXResult>(error);
      break;
  }
  return result;
}
