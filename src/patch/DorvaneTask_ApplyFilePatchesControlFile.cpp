// DorvaneTask_ApplyFilePatchesControlFile.cpp - reading the patch control file.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "net/CXHTTPConnection.h"
#include "io/CXStreamFile.h"
#include "io/TextConfig.h"
#include "datanodes/DNData.h"
#include "datanodes/DNValue.h"
#include "foundation/CXUnicode.h"

namespace {

// The newest control-file format this patcher reads.
constexpr int32_t kNewestControlFileVersion = 1;

DNValueRef Member(const DNValueRef& folder, const char* key) {
  return folder->FindChild(DNData::FromString(key))->GetValue();
}

bool SchemeIs(const CXURI& uri, const char* scheme) {
  return EqualsNoCase(uri.GetScheme(), scheme);
}

}  // namespace

CXResult DorvaneTask_ApplyFilePatches::ReadControlFile() {
  DNValueRef document;
  if (SchemeIs(m_controlFileUri, "file")) {
    // A file that does not open or parse reads as an empty document, refused below.
    CXStreamFile file;
    static_cast<void>(file.Open(m_controlFileUri.GetFilePath(), CXStreamFileMode::ReadExisting));
    document = TextConfig::ReadFromStream(&file);
  } else if (SchemeIs(m_controlFileUri, "http") || SchemeIs(m_controlFileUri, "https")) {
    CXString body;
    {
      CXHTTPConnection connection;  // One connection for this one read.
      const CXResult result = connection.RequestToString(m_controlFileUri, body, {});
      if (result != CXResult::OK) {
        return result;
      }
    }
    document = TextConfig::ReadFromString(body);
  } else {
    return CXResult::InvalidArgument;
  }

  if (Member(document, "dorvane-version")->GetInt(0) > kNewestControlFileVersion) {
    return CXResult::WrongKind;
  }
  if (!ParsePatchOperations(document, m_operations)) {
    return CXResult::BadData;
  }
  m_dataFileSize = Member(document, "datafilesize")->GetInt64();
  m_dataFileChecksum = Member(document, "datafilechecksum")->GetString(CXString());
  return CXResult::OK;
}
