// DorvaneTargetClaim.h - a task's exclusive claim on the folder it changes, so that no two
// tasks (two wizards, a wizard and an elevated stage, two stages) change one folder at once.
//
// The claim is a set of named mutexes whose names derive from what the folder is on its
// volume, not from how its path is written; an object lives as long as a handle to it is
// open, so holding the handles is holding the claim, and a process that dies gives it up.
// Threads: any one thread.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <vector>

class DorvaneTargetClaim {
 public:
  DorvaneTargetClaim() = default;
  ~DorvaneTargetClaim() = default;  // Gives the claim up.
  DorvaneTargetClaim(const DorvaneTargetClaim&) = delete;
  DorvaneTargetClaim& operator=(const DorvaneTargetClaim&) = delete;

  // Claims the folder (framework or Windows form; it need not exist yet). Busy when another
  // claim on it is held, in this process or another (one made by a process with other
  // rights included), whatever its spelling; InvalidArgument for an empty path; otherwise
  // the system's failure, also when what the folder is cannot be read. After a failure
  // nothing is held. A claim held already is given up first.
  [[nodiscard]] CXResult Claim(CXStringArgument targetPath);
  void Release() { m_handles.clear(); }
  bool IsHeld() const { return !m_handles.empty(); }

  // What identifies the folder, one key for each existing folder on its way (innermost
  // first): that folder's volume serial number and file index, followed by the names from
  // it down to the target. Every spelling of one folder gives the same first key, and a
  // folder not made yet gives a first key that its keys include once it is made, so two
  // claims on one folder always share a key. Fails as ReadPathAnchors does; the keys are
  // empty then.
  [[nodiscard]] static CXResult GetTargetKeys(CXStringArgument targetPath,
                                              std::vector<CXString>& keys);
  // The name of the claim's object for one key.
  static CXString GetObjectName(CXStringArgument targetKey);

  // The localised failure text of a claim that failed with the result, for the folder.
  static CXString DescribeFailure(CXResult result, CXStringArgument targetPath);

 private:
  std::vector<CXScopedHandle> m_handles;  // One per key.
};
