// DorvanePatchConfig.cpp - finding and reading the product configuration.
#include "patch/DorvanePatchConfig.h"

#include "io/CXApplicationFolder.h"
#include "io/CXStreamFile.h"
#include "io/TextConfig.h"
#include "datanodes/DNValue.h"

DNValueRef ReadPatchConfig() {
  CXStreamFile file;
  // A file that does not open reads nothing and gives the empty folder.
  static_cast<void>(
      file.Open(GetDataFilePath(kPatchConfigFileName), CXStreamFileMode::ReadExisting));
  return TextConfig::ReadFromStream(&file);
}

CXString GetPatchConfigString(const DNValueRef& config, const char* key) {
  return FindChildValue(config, key)->GetString(CXString());
}
