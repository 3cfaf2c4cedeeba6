// DorvaneTargetClaim.cpp - the named object that marks a folder as being changed.
#include "patch/DorvaneTargetClaim.h"

#include "patch/PathIdentity.h"
#include "io/CXLocalisation.h"
#include "foundation/CXMD5.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>

#include <utility>

CXString DorvaneTargetClaim::GetTargetKey(CXStringArgument targetPath) {
  return NormalisedLongPath(targetPath);
}

CXString DorvaneTargetClaim::GetObjectName(CXStringArgument targetKey) {
  // A hash: the name of a named object may not hold '\', and has a length limit.
  return CXString::Concatenate("Local\\DorvaneTargetClaim-", ComputeMD5Hex(targetKey));
}

CXResult DorvaneTargetClaim::Claim(CXStringArgument targetPath) {
  Release();
  const CXString key = GetTargetKey(targetPath);
  if (key.IsEmpty()) {
    return CXResult::InvalidArgument;
  }
  const CXStringUTF16 name(GetObjectName(key));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = ::GetLastError();
  CXScopedHandle handle(mutex);
  // An object made by a process with other rights may be closed to this one: it is there all
  // the same.
  if (error == ERROR_ALREADY_EXISTS || (!handle.IsValid() && error == ERROR_ACCESS_DENIED)) {
    LogFormatted1Str("DorvaneTargetClaim::Claim> another task is working on %s", key);
    return CXResult::Busy;
  }
  if (!handle.IsValid()) {
    LogFormatted1Str("DorvaneTargetClaim::Claim> cannot claim %s", key);
    return ResultFromWin32Error(error);
  }
  m_handle = std::move(handle);
  return CXResult::OK;
}

CXString DorvaneTargetClaim::DescribeFailure(CXResult result, CXStringArgument targetPath) {
  const char* key = result == CXResult::Busy ? "$dorvane_task_target_in_use"
                                             : "$dorvane_task_invalid_input_filepath";
  return Localise1Path(CXString(key), targetPath);
}
