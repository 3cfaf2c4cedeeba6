// DorvaneUninstallRecord.cpp - reading and writing "uninstall.dat".
#include "patch/DorvaneUninstallRecord.h"

#include "io/CXPath.h"
#include "io/CXStream.h"
#include "io/CXStreamFile.h"
#include "io/TextConfig.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNValue.h"
#include "foundation/CXStringFormat.h"

DorvaneUninstallRecord::DorvaneUninstallRecord() : registryEdits(DNValue::GetEmpty()) {}

CXString DorvaneUninstallRecord::GetFilePath(CXStringArgument targetPath) {
  CXString path(targetPath);
  AppendPathComponent(path, kFileName);
  static_cast<void>(NormalisePath(path));  // A ".." above the start stays in the path.
  return path;
}

void DorvaneUninstallRecord::Clear() {
  installedPaths.clear();
  installationId.Clear();
  registryEdits = DNValue::GetEmpty();
}

bool DorvaneUninstallRecord::HasRegistryEdits() const {
  return registryEdits->GetKind() == kDNKindFolder && registryEdits->GetChildCount() > 0;
}

void DorvaneUninstallRecord::Read(CXStringArgument targetPath) {
  Clear();
  CXStreamFile file;
  if (!file.Open(GetFilePath(targetPath), CXStreamFileMode::ReadExisting)) {
    return;  // No record: nothing was installed outside the folder.
  }
  const uint64_t size = file.GetSize();
  CXStream* stream = &file;
  uint8_t version[4];
  static_cast<void>(StreamReadBytes(stream, version, sizeof(version)));  // Any version reads.
  CXString editsText;
  StreamReadSizedString(stream, installationId);
  StreamReadSizedString(stream, editsText);
  if (stream->GetResult() != CXResult::OK) {
    return;  // The sized-string reader left the texts that did not arrive empty.
  }
  if (!editsText.IsEmpty()) {
    registryEdits = TextConfig::ReadFromString(editsText);
  }
  // A path that does not arrive whole ends the list; the position test stops at the end
  // of the file, where a read would add an empty path.
  while (static_cast<uint64_t>(stream->GetPosition()) < size) {
    CXString path;
    StreamReadSizedString(stream, path);
    if (stream->GetResult() != CXResult::OK) {
      break;
    }
    installedPaths.push_back(path);
  }
}

CXResult DorvaneUninstallRecord::Write(CXStringArgument targetPath) const {
  const CXString path = GetFilePath(targetPath);
  CXStreamFile file;
  if (!file.Open(path, CXStreamFileMode::CreateOrEmpty)) {
    LogFormatted1Str("DorvaneUninstallRecord::Write> cannot create %s", path);
    return file.GetResult();
  }
  CXStream* stream = &file;
  StreamWriteUInt32BE(stream, kVersion);
  StreamWriteSizedString(stream, installationId);
  StreamWriteSizedString(stream, TextConfig::WriteToString(registryEdits));
  for (const CXString& installedPath : installedPaths) {
    StreamWriteSizedString(stream, installedPath);
  }
  file.Close();
  const CXResult result = file.GetResult();
  if (result != CXResult::OK) {
    LogFormatted1Str("DorvaneUninstallRecord::Write> cannot write %s", path);
  }
  return result;
}
