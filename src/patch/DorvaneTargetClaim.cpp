// DorvaneTargetClaim.cpp - the named objects that mark a folder as being changed.
#include "patch/DorvaneTargetClaim.h"

#include "patch/PathIdentity.h"
#include "io/CXLocalisation.h"
#include "foundation/CXMD5.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"

#include <windows.h>

#include <utility>

CXResult DorvaneTargetClaim::GetTargetKeys(CXStringArgument targetPath,
                                           std::vector<CXString>& keys) {
  // The keys are cleared first so that a failed read leaves them empty.
  keys.clear();
  std::vector<PathAnchor> anchors;
  if (const CXResult read = ReadPathAnchors(targetPath, anchors); read != CXResult::OK) {
    return read;
  }
  for (const PathAnchor& anchor : anchors) {
    // The serial and file index are written as fixed-width lowercase hex, then a backslash and the
    // remaining names. For example, serial 0x1A2B3C4D, index 0x5E and rest "Games\Foo" give
    // "1a2b3c4d-000000000000005e\Games\Foo".
    CXString key = FormatString("%08x-%016llx", anchor.identity.volumeSerial,
                                static_cast<unsigned long long>(anchor.identity.fileIndex));
    if (!anchor.rest.IsEmpty()) {
      key = CXString::Concatenate(key, CXString::Concatenate("\\", anchor.rest));
    }
    keys.push_back(std::move(key));
  }
  return CXResult::OK;
}

CXString DorvaneTargetClaim::GetObjectName(CXStringArgument targetKey) {
  // A hash: the name of a named object may not hold '\', and has a length limit.
  return CXString::Concatenate("Local\\DorvaneTargetClaim-", ComputeMD5Hex(targetKey));
}

CXResult DorvaneTargetClaim::Claim(CXStringArgument targetPath) {
  Release();
  std::vector<CXString> keys;
  if (const CXResult read = GetTargetKeys(targetPath, keys); read != CXResult::OK) {
    LogFormatted1Str("DorvaneTargetClaim::Claim> cannot tell what %s is", targetPath);
    return read;
  }
  // Handles gather in a local vector, so on any early return its destructor closes those made so
  // far and nothing stays held.
  std::vector<CXScopedHandle> handles;
  for (const CXString& key : keys) {
    const CXStringUTF16 name(GetObjectName(key));
    // Initial ownership is FALSE: the mutex is never locked, and its existence alone is the claim.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    // The error is read straight after the call, before the handle wrapper is built.
    const DWORD error = ::GetLastError();
    CXScopedHandle handle(mutex);
    // An object made by a process with other rights may be closed to this one: it is there
    // all the same.
    if (error == ERROR_ALREADY_EXISTS || (!handle.IsValid() && error == ERROR_ACCESS_DENIED)) {
      // An existing object still yields a valid handle; returning here closes it together with the
      // handles already gathered.
      LogFormatted1Str("DorvaneTargetClaim::Claim> another task is working on %s", key);
      return CXResult::Busy;
    }
    if (!handle.IsValid()) {
      LogFormatted1Str("DorvaneTargetClaim::Claim> cannot claim %s", key);
      return ResultFromWin32Error(error);
    }
    handles.push_back(std::move(handle));
  }
  // m_handles is set only after every key has been claimed.
  m_handles = std::move(handles);
  return CXResult::OK;
}

CXString DorvaneTargetClaim::DescribeFailure(CXResult result, CXStringArgument targetPath) {
  // Busy gives the in-use text; every other result gives the invalid-path text.
  const char* key = result == CXResult::Busy ? "$dorvane_task_target_in_use"
                                             : "$dorvane_task_invalid_input_filepath";
  return Localise1Path(CXString(key), targetPath);
}
