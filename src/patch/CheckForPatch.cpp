// CheckForPatch.cpp - the two requests of the silent check and the reading of their answers.
#include "patch/CheckForPatch.h"

#include "patch/DorvanePatchSettings.h"
#include "patch/DorvaneStreamService.h"
#include "io/CXPath.h"
#include "io/CXStreamDigest.h"
#include "io/CXStreamFile.h"
#include "datanodes/DNValue.h"
#include "foundation/CXString.h"

namespace {

// The lower-case hexadecimal MD5 of the whole file; empty when it cannot be read.
CXString ComputeBuild(CXStringArgument targetPath, CXStringArgument anchorFileName) {
  if (targetPath.IsEmpty()) {
    return CXString();  // A relative anchor path would be looked for beside the program.
  }
  // The anchor file is looked for directly inside the target folder.
  CXString path(targetPath);
  AppendPathComponent(path, anchorFileName);
  CXStreamFile file;
  if (!file.Open(path, CXStreamFileMode::ReadExisting)) {
    return CXString();
  }
  // Hashes the file from its start over its full reported size.
  return ComputeStreamMD5Hex(&file, file.GetSize());
}

}  // namespace

int32_t CheckForPatch(CXStringArgument anchorFileName,
                      CXStringArgument bundleId,
                      CXStringArgument installationId,
                      CXStringArgument targetPath,
                      DorvanePatchSettings& settings,
                      CXStringArgument serviceAddress,
                      CXStringArgument localeCode) {
  // An empty build, meaning no target or an anchor file that could not be opened, or an empty
  // service address, returns Error before any request is made.
  const CXString build = ComputeBuild(targetPath, anchorFileName);
  if (build.IsEmpty() || serviceAddress.IsEmpty()) {
    return DorvanePatchCheckCode::Error;
  }

  // The stream check runs only without a stream id; the default stream it supplies is stored in
  // settings, so a later call in the same run goes straight to the stream file request.
  if (settings.streamId.IsEmpty()) {
    DNValueRef answer;
    const CXURI check =
        MakeStreamCheckUri(serviceAddress, settings.userName, settings.password, localeCode,
                           bundleId, kSilentStreamCheck, installationId);
    if (RequestStreamServiceAnswer(check, answer) != CXResult::OK) {
      return DorvanePatchCheckCode::Error;
    }
    const CXString error = FindChildValue(answer, "error")->GetString(CXString());
    if (error.IsNotEmpty()) {
      if (error == "invalid-myulmarq-details" || error == "no-patch-streams" ||
          error == "no-products-owned") {
        return DorvanePatchCheckCode::AccountProblem;
      }
      return DorvanePatchCheckCode::Error;  // "login_details_not_received" among others.
    }
    // "good" must be exactly 1; a missing or other value reads as 0 or that value and ends in
    // Error.
    if (FindChildValue(answer, "good")->GetInt(0) != 1) {
      return DorvanePatchCheckCode::Error;
    }
    settings.streamId = FindChildValue(answer, "default-stream")->GetString(CXString());
    // A good answer that names no default stream counts as an account problem, not a service
    // failure.
    if (settings.streamId.IsEmpty()) {
      return DorvanePatchCheckCode::AccountProblem;
    }
  }

  DNValueRef answer;
  const CXURI request = MakeStreamFileUri(serviceAddress, settings.userName, settings.password,
                                          settings.streamId, build, localeCode);
  if (RequestStreamServiceAnswer(request, answer) != CXResult::OK) {
    return DorvanePatchCheckCode::Error;
  }
  // In the second answer only "no-patches-available" means NoPatch; every other error text is
  // Error.
  const CXString error = FindChildValue(answer, "error")->GetString(CXString());
  if (error.IsNotEmpty()) {
    return error == "no-patches-available" ? DorvanePatchCheckCode::NoPatch
                                           : DorvanePatchCheckCode::Error;
  }
  // Without an error text, PatchAvailable needs "good" to be exactly 1.
  return FindChildValue(answer, "good")->GetInt(0) == 1 ? DorvanePatchCheckCode::PatchAvailable
                                                        : DorvanePatchCheckCode::Error;
}
