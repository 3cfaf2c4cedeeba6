// DorvanePatchSettings.cpp - the settings file: entries, versions and password protection.
#include "patch/DorvanePatchSettings.h"

#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "io/CXStream.h"
#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamFile.h"
#include "io/CXStreamStaticBuffer.h"
#include "io/TextConfig.h"
#include "datanodes/DNData.h"
#include "datanodes/DNValue.h"
#include "foundation/CXBase64.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringFormat.h"

#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace {

// The version is four raw bytes placed in front of the base64 text and read most significant
// first: Save writes 0, 0, 0, 2, and Load computes (0<<24)|(0<<16)|(0<<8)|2 = 2.
constexpr int64_t kVersionBytes = 4;

// The bytes of base64 text; false for text that is not base64.
bool DecodeBase64(CXStringArgument text, std::string& bytes) {
  bytes.clear();
  CXBase64Decoder decoder;
  // Each character goes to the decoder, which hands back zero to three finished bytes in group. An
  // invalid character stops the decode at once, and Finish then rules on whatever is left when the
  // text ends.
  for (const char c : text.AsStringView()) {
    uint8_t group[3];
    int count = 0;
    if (decoder.Put(c, group, count) != CXResult::OK) {
      return false;
    }
    bytes.append(reinterpret_cast<const char*>(group), static_cast<size_t>(count));
  }
  return decoder.Finish() == CXResult::OK;
}

// Protected for the current Windows user, without extra entropy or any prompt. Empty when
// the system refuses: the clear password is never stored instead.
CXString ProtectPassword(const CXString& password) {
  // An empty password is stored as empty rather than sealed, and UnprotectPassword maps empty
  // straight back to empty.
  if (password.IsEmpty()) {
    return CXString();
  }
  DATA_BLOB clear = {static_cast<DWORD>(password.GetLength()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(password.GetData()))};
  DATA_BLOB sealed = {};
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show a prompt; a failure returns
  // empty, so Save then stores an empty password.
  if (!::CryptProtectData(&clear, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &sealed)) {
    LogFormatted1Int("DorvanePatchSettings::Save> cannot protect the password (error %d)",
                     static_cast<int32_t>(::GetLastError()));
    return CXString();
  }
  // The sealed blob is allocated by the system, so it is copied into the result and then released
  // with LocalFree.
  CXString result = CXString::FromBytes(sealed.pbData, sealed.cbData);
  ::LocalFree(sealed.pbData);
  return result;
}

// Empty when the bytes cannot be unprotected (another user, another machine, damage).
CXString UnprotectPassword(const CXString& bytes) {
  if (bytes.IsEmpty()) {
    return CXString();
  }
  DATA_BLOB sealed = {static_cast<DWORD>(bytes.GetLength()),
                      reinterpret_cast<BYTE*>(const_cast<char*>(bytes.GetData()))};
  DATA_BLOB clear = {};
  if (!::CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &clear)) {
    return CXString();
  }
  // The clear password is copied out, then the system's buffer is wiped before LocalFree so the
  // text does not linger in freed memory.
  CXString result = CXString::FromBytes(clear.pbData, clear.cbData);
  ::SecureZeroMemory(clear.pbData, clear.cbData);
  ::LocalFree(clear.pbData);
  return result;
}

// The settings file's tree; empty when the file is missing or cannot be read.
DNValueRef ReadSettingsTree(const CXString& path) {
  static_cast<void>(CXFileSystem::RestoreBackup(path));  // Nothing to restore is usual.
  CXStreamFile file;
  // No file yet is the usual first run, not worth the open's log line.
  if (CXFileSystem::Exists(path)) {
    static_cast<void>(file.Open(path, CXStreamFileMode::ReadExisting));
  }
  // A file that was not opened reads as an empty tree, and Save can still add entries to it.
  return TextConfig::ReadFromStream(&file);
}

}  // namespace

void DorvanePatchSettings::Clear() {
  userName.Clear();
  password.Clear();
  streams.clear();
  streamId.Clear();
  streamName.Clear();
  patchControlFileUrl.Clear();
  patchDataFileUrl.Clear();
}

CXString DorvanePatchSettings::MakeTargetKey(CXStringArgument target) {
  CXString key(target);
  static_cast<void>(NormalisePath(key));  // A ".." above the start stays; the key still works.
  // Every trailing '/' is removed and letters are lowered, so "C:/Games/Foo//" and "c:/games/foo"
  // both give the key "c:/games/foo".
  while (key.GetLength() > 0 && key.GetData()[key.GetLength() - 1] == '/') {
    key.Truncate(key.GetLength() - 1);
  }
  key.MakeLower();
  return key;
}

CXString DorvanePatchSettings::GetSettingsFilePath(CXStringArgument bundleId) {
  CXString path = CXFileSystem::GetLocalAppDataFolder(bundleId);
  // An empty path makes Load leave the record empty and makes Save answer NotFound.
  if (path.IsEmpty()) {
    return path;
  }
  AppendPathComponent(path, kFileName);
  return path;
}

void DorvanePatchSettings::Load(CXStringArgument bundleId, CXStringArgument target) {
  // The record is cleared first so that every early return below leaves it empty.
  Clear();
  if (target.IsEmpty()) {
    return;
  }
  const CXString path = GetSettingsFilePath(bundleId);
  if (path.IsEmpty()) {
    return;
  }
  // A path holds no zero byte, so the key's text up to its zero byte is the whole key.
  const CXString key = MakeTargetKey(target);
  const CXString value =
      FindChildValue(ReadSettingsTree(path), key.GetData())->GetString(CXString());
  if (value.IsEmpty()) {
    return;
  }
  uint32_t version = 0;
  if (value.GetLength() >= kVersionBytes) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.GetData());
    version = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
              uint32_t{bytes[3]};
  }
  // A version newer than kNewestVersion is not read at all, because this code does not know its
  // layout.
  if (version > kNewestVersion) {
    return;
  }
  std::string record;
  // Only the text after the four version bytes is base64.
  if (!DecodeBase64(value.Mid(kVersionBytes), record)) {
    return;
  }
  CXStreamStaticBuffer buffer;
  buffer.OpenReadOnly(record.data(), record.size());
  CXStream* stream = &buffer;
  // Fields are read in the order Save writes them: version 0 stops after the first four, and
  // version 1 adds the two URLs.
  AssignSizedStringFromStream(stream, userName);
  AssignSizedStringFromStream(stream, password);
  AssignSizedStringFromStream(stream, streamId);
  AssignSizedStringFromStream(stream, streamName);
  if (version >= 1) {
    AssignSizedStringFromStream(stream, patchControlFileUrl);
    AssignSizedStringFromStream(stream, patchDataFileUrl);
  }
  if (version >= 2) {
    // Only from version 2 on is the stored password sealed; older records keep the text exactly as
    // read.
    password = UnprotectPassword(password);
  }
}

CXResult DorvanePatchSettings::Save(CXStringArgument bundleId, CXStringArgument target) const {
  CXStreamDynamicBuffer buffer;
  CXStream* stream = &buffer;
  StreamWriteSizedString(stream, userName);
  // The password is written sealed; if sealing fails, an empty string takes its place.
  StreamWriteSizedString(stream, ProtectPassword(password));
  StreamWriteSizedString(stream, streamId);
  StreamWriteSizedString(stream, streamName);
  StreamWriteSizedString(stream, patchControlFileUrl);
  StreamWriteSizedString(stream, patchDataFileUrl);
  // A failed write to the buffer is reported before the settings file is touched.
  if (buffer.GetResult() != CXResult::OK) {
    return buffer.GetResult();
  }
  const uint8_t* end = buffer.EndWriteWindow();
  const uint8_t* begin = buffer.GetData();
  const CXString encoded = Base64Encode(
      CXStringArgument(reinterpret_cast<const char*>(begin), end - begin), CXStringArgument());
  // Only the low byte carries the version, which works while kNewestVersion stays below 256.
  const char versionBytes[kVersionBytes] = {0, 0, 0, static_cast<char>(kNewestVersion)};
  const CXString value =
      CXString::Concatenate(CXStringArgument(versionBytes, kVersionBytes), encoded);

  const CXString path = GetSettingsFilePath(bundleId);
  if (path.IsEmpty()) {
    return CXResult::NotFound;
  }
  // The whole file is read back so that every other target's entry survives; this target's entry
  // is replaced or added.
  const DNValueRef tree = ReadSettingsTree(path);
  tree->SetChildData(DNData::FromCXString(MakeTargetKey(target)), DNData::FromCXString(value));

  const CXString temporaryPath = CXString::Concatenate(path, ".tmp");
  CXResult result = CXResult::OK;
  {
    CXStreamFile file;
    if (!file.Open(temporaryPath, CXStreamFileMode::CreateOrEmpty)) {
      return file.GetResult();
    }
    TextConfig::WriteToStream(tree, &file);
    file.Close();  // Writes back what is buffered; a failure stays in the result.
    result = file.GetResult();
  }
  if (result != CXResult::OK) {
    LogFormatted1Str("DorvanePatchSettings::Save> cannot write %s", temporaryPath);
    static_cast<void>(CXFileSystem::DeleteFile(temporaryPath));  // The old file stays.
    return result;
  }
  return CXFileSystem::ReplaceFile(path, temporaryPath);
}

void ApplySettingsOverride(DorvanePatchSettings& settings, CXStringArgument value) {
  std::string document;
  if (!DecodeBase64(value, document)) {
    return;
  }
  const DNValueRef tree = TextConfig::ReadFromString(
      CXString::FromBytes(document.data(), static_cast<int64_t>(document.size())));
  // Each row maps a document key to the member it overwrites. A key absent from the document
  // leaves its field untouched, and streamName is never set here.
  const struct {
    const char* key;
    CXString DorvanePatchSettings::*field;
  } kFields[] = {
      {"username", &DorvanePatchSettings::userName},
      {"password", &DorvanePatchSettings::password},
      {"stream-id", &DorvanePatchSettings::streamId},
  };
  for (const auto& row : kFields) {
    const DNIteratorRef child = tree->FindChild(DNData::FromString(row.key));
    if (!child->IsAtEnd()) {
      settings.*row.field = child->GetValue()->GetString(CXString());
    }
  }
}

void AssignSizedStringFromStream(CXStream* stream, CXString& field) {
  StreamReadSizedString(stream, field);
}
