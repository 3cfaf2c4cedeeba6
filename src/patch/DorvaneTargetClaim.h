// DorvaneTargetClaim.h - a task's exclusive claim on the folder it changes, so that no two
// tasks (two wizards, a wizard and an elevated stage, two stages) change one folder at once.
//
// The claim is a named mutex whose name derives from the folder's full long path with its
// letter case folded; the object lives as long as a handle to it is open, so holding the
// handle is holding the claim, and a process that dies gives it up. Threads: any one thread.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

class DorvaneTargetClaim {
 public:
  DorvaneTargetClaim() = default;
  ~DorvaneTargetClaim() = default;  // Gives the claim up.
  DorvaneTargetClaim(const DorvaneTargetClaim&) = delete;
  DorvaneTargetClaim& operator=(const DorvaneTargetClaim&) = delete;

  // Claims the folder (framework or Windows form; it need not exist yet). Busy when another
  // claim on it is held, in this process or another (one made by a process with other
  // rights included); InvalidArgument for an empty path; otherwise the system's failure.
  // After a failure nothing is held. A claim held already is given up first.
  [[nodiscard]] CXResult Claim(CXStringArgument targetPath);
  void Release() { m_handle.Reset(nullptr); }
  bool IsHeld() const { return m_handle.IsValid(); }

  // What identifies the folder: its full path with the long form of every component that
  // exists, no long-path prefix and no trailing separator, upper-cased as the file system
  // compares names. UTF-8; empty for an empty path.
  static CXString GetTargetKey(CXStringArgument targetPath);
  // The name of the claim's object for the key.
  static CXString GetObjectName(CXStringArgument targetKey);

  // The localised failure text of a claim that failed with the result, for the folder.
  static CXString DescribeFailure(CXResult result, CXStringArgument targetPath);

 private:
  CXScopedHandle m_handle;
};
