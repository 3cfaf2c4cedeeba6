// DNKind.cpp - the name texts of the kinds.
#include "datanodes/DNKind.h"

const char* GetDNKindName(DNKind kind) {
  static constexpr const char* kNames[] = {"",    "folder",     "int",     "float",   "string",
                                           "raw", "compressed", "float[]", "boolean", "int[]"};
  // Negative kinds and kinds past the table, including int64, whiteout and struct codes, give the
  // empty text, as kind 0 does through its own entry.
  if (kind < 0 || kind >= static_cast<DNKind>(sizeof(kNames) / sizeof(kNames[0]))) {
    return "";
  }
  return kNames[kind];
}
