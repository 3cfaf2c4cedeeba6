// CheckForPatch.h - the silent patch check: is there a patch for the installed build?
//
// The host application starts the program with --checkforpatch and reads the exit code.
// Runs on the GUI thread at start-up, before any window exists, and blocks on its two
// requests; it shows nothing and writes no log line of its own.
#pragma once

#include "foundation/CXStringArgument.h"

#include <cstdint>

struct DorvanePatchSettings;

// The exit codes of the silent check.
struct DorvanePatchCheckCode {
  static constexpr int32_t NoPatch = 0;         // The service answered "no-patches-available".
  static constexpr int32_t PatchAvailable = 1;  // The stream file answer is good.
  // No target, no readable anchor file, a failed request (also an untrusted certificate or
  // an address that is not https), a malformed answer or an unlisted error text.
  static constexpr int32_t Error = 2;
  // Wrong account details, no streams or no products for the account, or no default stream.
  static constexpr int32_t AccountProblem = 3;
};

// The build is the MD5 of the anchor file inside the target. Without a stream id in the
// settings, the stream check supplies the account's default stream (kept in settings, in
// memory only); then the stream file request answers. serviceAddress is the base address
// ("https://host[:port]"); an empty one fails before any request.
int32_t CheckForPatch(CXStringArgument anchorFileName,
                      CXStringArgument bundleId,
                      CXStringArgument installationId,
                      CXStringArgument targetPath,
                      DorvanePatchSettings& settings,
                      CXStringArgument serviceAddress,
                      CXStringArgument localeCode);
