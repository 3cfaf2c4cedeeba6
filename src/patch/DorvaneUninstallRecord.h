// DorvaneUninstallRecord.h - the installation's record "uninstall.dat" in the target folder:
// what a later uninstall or the next patch needs to take the installation's outside changes
// back.
//
// The file: a u32 version (1 when written, ignored when read), the installation identifier,
// the text form of the registry-edit list that was applied, then the absolute paths of what
// the installation created outside its folder (its shortcuts) to the end of the file. Texts
// are sized strings and integers big-endian.
#pragma once

#include "datanodes/DNValue.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <vector>

struct DorvaneUninstallRecord {
  static constexpr const char* kFileName = "uninstall.dat";
  static constexpr uint32_t kVersion = 1;

  DorvaneUninstallRecord();

  // The record file of a target folder: the target joined with "uninstall.dat", normalised.
  static CXString GetFilePath(CXStringArgument targetPath);

  // Empties the record, then reads the target's file when there is one: a missing or
  // unreadable file leaves the record empty; a damaged one gives what was read whole before
  // the damage. Empty registry-edit text reads as no edits.
  void Read(CXStringArgument targetPath);
  // Creates or empties the target's file and writes the record. On failure the file may
  // hold part of the record: the mapped error of the open, or the stream's result.
  [[nodiscard]] CXResult Write(CXStringArgument targetPath) const;
  void Clear();

  // The registry edits are a folder with at least one entry.
  bool HasRegistryEdits() const;

  std::vector<CXString> installedPaths;  // Framework form, in file order.
  CXString installationId;
  DNValueRef registryEdits;  // The shared empty value when there are none.
};
