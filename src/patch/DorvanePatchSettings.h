// DorvanePatchSettings.h - the account, stream and patch locations remembered per target
// folder, their file "dorvane-settings.dat", and the override by the "settings" option.
//
// The file lies in the user's local application-data folder under the product's bundle id
// and holds one entry per target; the password in it is protected for the current Windows
// user. Threads: the GUI thread (start-up, command line, wizard); no lock guards the file.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <map>

class CXStream;

struct DorvanePatchSettings {
  static constexpr const char* kFileName = "dorvane-settings.dat";
  // Version 2 keeps the password protected; 0 and 1 kept it in the clear and are still read.
  static constexpr uint32_t kNewestVersion = 2;

  CXString userName;
  CXString password;
  std::map<CXString, CXString> streams;  // Id to display name, from the last sign-in; not saved.
  CXString streamId;
  CXString streamName;
  CXString patchControlFileUrl;
  CXString patchDataFileUrl;

  // Every text and the stream map empty.
  void Clear();
  // Replaces the whole record by the file's entry for the target. A missing target, folder,
  // file or entry, an unknown version or a damaged entry leave the record empty; a password
  // that cannot be unprotected reads as empty.
  void Load(CXStringArgument bundleId, CXStringArgument target);
  // Writes the record as the target's entry, keeping every other entry. The file is
  // replaced through a temporary file and a backup, so a failure leaves the old file as it
  // was. NotFound when the settings folder cannot be had; other codes from writing.
  [[nodiscard]] CXResult Save(CXStringArgument bundleId, CXStringArgument target) const;

  // The entry key of a target: "." and ".." resolved, no trailing '/', ASCII letters lower.
  static CXString MakeTargetKey(CXStringArgument target);
  // <local application data>/<bundle id>/dorvane-settings.dat, the folder created; empty
  // when the folder cannot be had.
  static CXString GetSettingsFilePath(CXStringArgument bundleId);
};

// Applies the value of the "settings" option: base64 of a TextConfig document whose
// "username", "password" and "stream-id" overwrite those fields when present. A value that
// is not base64 changes nothing.
void ApplySettingsOverride(DorvanePatchSettings& settings, CXStringArgument value);

// One length-prefixed string of the stream into field; empty once the stream has failed.
void AssignSizedStringFromStream(CXStream* stream, CXString& field);
