// DorvaneTask_ApplyFilePatchesDownload.cpp - downloading the installation data with resumption.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/DorvaneTaskTexts.h"
#include "net/CXHTTPConnection.h"
#include "io/CXLocalisation.h"
#include "io/CXStreamFile.h"
#include "foundation/CXStringFormat.h"

namespace {

// A dropped connection is tried again this often in all within one call.
constexpr int kDownloadAttempts = 3;

}  // namespace

bool DorvaneTask_ApplyFilePatches::DownloadPatchData(const CXURI& dataFileUri,
                                                     CXStringArgument outputPath,
                                                     const CXStreamProgressCallback& progress,
                                                     CXStringEdit& question,
                                                     CXStringEdit& detail,
                                                     bool resume) {
  const CXString uriText = RedactedUriText(dataFileUri);
  AppendDetailsLog(FormatStrStr("DorvaneTask_ApplyFilePatches::DownloadPatchData> %s -> %s",
                                uriText, outputPath));

  // Declared first, so that it is closed last, after the connection has gone.
  CXStreamFile file;
  if (!file.Open(outputPath,
                 resume ? CXStreamFileMode::WriteExisting : CXStreamFileMode::CreateOrEmpty)) {
    if (resume) {
      AppendDetailsLog(
          "DorvaneTask_ApplyFilePatches::DownloadPatchData> failed to open output file for "
          "resume. deleting");
      // Whatever the deletion gives, the open below decides.
      static_cast<void>(DeleteWithAutoRetry(outputPath));
      static_cast<void>(file.Open(outputPath, CXStreamFileMode::CreateOrEmpty));
    }
    if (!file.IsOpen()) {
      AppendDetailsLog(
          "DorvaneTask_ApplyFilePatches::DownloadPatchData> failed to open output file");
      question.AssignString(LookupLocalisedString("$dorvane_task_failed_to_open_output_file"));
      detail.Clear();
      static_cast<void>(detail.AppendFormat("Result: %d. Path: %s",
                                            static_cast<int32_t>(file.GetResult()), outputPath));
      return false;
    }
  }

  CXResult result = CXResult::OK;
  {
    CXHTTPConnection connection;  // One connection for this one call.
    for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
      // What an earlier attempt wrote stays: the request asks only for the rest.
      file.ClearResult();
      file.Seek(0, CXStreamSeekOrigin::Absolute);
      result = connection.PerformRequest(dataFileUri, &file, progress);
      if (result != CXResult::EndOfData) {
        break;
      }
    }
  }
  file.Close();  // Written out, so a resumed call or the run finds it whole on disk.
  if (result == CXResult::OK && file.GetResult() != CXResult::OK) {
    result = file.GetResult();
  }

  if (result == CXResult::OK) {
    AppendDetailsLog("DorvaneTask_ApplyFilePatches::DownloadPatchData> done");
    question.Clear();
    detail.Clear();
    return true;
  }
  question.AssignString(
      LookupLocalisedString("$dorvane_task_failed_to_download_installation_data"));
  detail.Clear();
  static_cast<void>(detail.AppendFormat("Result: %d. Path: '%s'. URL: '%s'",
                                        static_cast<int32_t>(result), outputPath, uriText));
  AppendDetailsLog(
      "DorvaneTask_ApplyFilePatches::DownloadPatchData> failed to download installation data");
  AppendDetailsLog(FormatString("**DETAILS:\n%s", detail.AsArgument()));
  AppendDetailsLog("**DEBUG:\n");  // The transfer leaves no debug text.
  AppendDetailsLog("**");
  return false;
}
