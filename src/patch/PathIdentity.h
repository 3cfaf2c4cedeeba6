// PathIdentity.h - what a path names on disk, whatever spelling reaches it: the identity of a
// file or folder on its volume, and the path's normalised long form.
//
// Stateless free functions; any thread.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

// A file or folder as its volume knows it: the same for every name that reaches it, and
// another for whatever takes one of its names after it has gone.
struct FileIdentity {
  uint32_t volumeSerial = 0;
  uint64_t fileIndex = 0;

  bool operator==(const FileIdentity& other) const = default;
};

// The identity of what the path (framework or Windows form) names now; a link at its end is
// not followed, so a junction gives its own. NotFound when nothing is there; the mapped
// system error when it cannot be read.
[[nodiscard]] CXResult ReadFileIdentity(CXStringArgument path, FileIdentity& identity);

// The full path with every existing component in its long form (a short 8.3 name spelt out)
// and the missing rest as given, in Windows form without a long-path prefix or a trailing
// separator, upper-cased as the file system compares names. One text for every spelling of a
// path (letter case, short names, '/' or '\', "." and ".."). UTF-8; empty for an empty path.
// A short name is taken to be one with a '~', as every name the system makes is; a path
// without one is normalised without asking the file system.
// Blocks: asks the file system for each existing component up to the last with a '~'.
CXString NormalisedLongPath(CXStringArgument path);
