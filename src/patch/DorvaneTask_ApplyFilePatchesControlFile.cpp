// DorvaneTask_ApplyFilePatchesControlFile.cpp - reading the patch control file.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "net/CXHTTPConnection.h"
#include "patch/DorvaneTaskTexts.h"
#include "io/CXStreamFile.h"
#include "io/TextConfig.h"
#include "datanodes/DNValue.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXUnicode.h"

namespace {

// The newest control-file format this patcher reads.
constexpr int32_t kNewestControlFileVersion = 1;

bool SchemeIs(const CXURI& uri, const char* scheme) {
  return EqualsNoCase(uri.GetScheme(), scheme);
}

}  // namespace

CXResult DorvaneTask_ApplyFilePatches::ReadControlFile() {
  DNValueRef document;
  bool whole = false;
  if (SchemeIs(m_controlFileUri, "file")) {
    // A file that does not open reads as an empty document, refused below.
    CXStreamFile file;
    static_cast<void>(file.Open(m_controlFileUri.GetFilePath(), CXStreamFileMode::ReadExisting));
    whole = TextConfig::ReadWholeFromStream(&file, document);
  } else if (SchemeIs(m_controlFileUri, "http") || SchemeIs(m_controlFileUri, "https")) {
    CXString body;
    {
      CXHTTPConnection connection;  // One connection for this one read.
      const CXResult result = connection.RequestToString(m_controlFileUri, body, {});
      if (result == CXResult::WrongKind) {
        // The client refused what the server offered: a redirect to another scheme (file://
        // among them) or an unknown transfer coding. WrongKind is this function's answer for
        // a newer format only, which the run reports as such.
        AppendDetailsLog(FormatString(
            "DorvaneTask_ApplyFilePatches::ReadControlFile> refused the answer for %s (a "
            "redirect to another scheme or an unknown coding)",
            RedactedUriText(m_controlFileUri)));
        return CXResult::NotSupported;
      }
      if (result != CXResult::OK) {
        return result;
      }
    }
    whole = TextConfig::ReadWholeFromString(body, document);
  } else {
    return CXResult::InvalidArgument;
  }

  // A newer format is told as such even when its text is more than this reader follows.
  if (FindChildValue(document, "dorvane-version")->GetInt(0) > kNewestControlFileVersion) {
    return CXResult::WrongKind;
  }
  if (!whole) {
    // Cut short or broken: what was read must not be applied in part.
    AppendDetailsLog(FormatString(
        "DorvaneTask_ApplyFilePatches::ReadControlFile> the control file does not parse to its "
        "end: %s",
        RedactedUriText(m_controlFileUri)));
    return CXResult::BadData;
  }
  if (!ParsePatchOperations(document, m_operations)) {
    return CXResult::BadData;
  }
  m_dataFileSize = FindChildValue(document, "datafilesize")->GetInt64();
  m_dataFileChecksum = FindChildValue(document, "datafilechecksum")->GetString(CXString());
  return CXResult::OK;
}
