// PathIdentity.h - what a path names on disk, whatever spelling reaches it: the identity of a
// file or folder on its volume, and the path's normalised long form.
//
// Stateless free functions; any thread.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <vector>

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

// An existing folder on a path's way, as what it is, and the names from it down to the
// path's end ('\'-separated, upper-cased as the file system compares them; empty for the
// path itself).
struct PathAnchor {
  FileIdentity identity;
  CXString rest;
};

// Every existing file or folder on the path's way, innermost first, each with the identity
// of what it reaches (links followed), from the path itself (when it exists) up to its root.
// Any spelling of one path (another drive or share that maps the folder, a link on the way,
// a device or long-path prefix, short names, letter case) gives the same innermost anchor,
// and a path that does not exist yet is anchored, once made, by every anchor it had before.
// InvalidArgument for an empty path; NotFound when nothing on its way exists; the mapped
// system error when the innermost existing entry cannot be read. Blocks: opens each entry
// on the way.
[[nodiscard]] CXResult ReadPathAnchors(CXStringArgument path, std::vector<PathAnchor>& anchors);

// The full path with every existing component in its long form (a short 8.3 name spelt out)
// and the missing rest as given, in Windows form without a long-path prefix or a trailing
// separator, upper-cased as the file system compares names. One text for every spelling of a
// path (letter case, short names, '/' or '\', "." and ".."). UTF-8; empty for an empty path.
// A short name is taken to be one with a '~', as every name the system makes is; a path
// without one is normalised without asking the file system.
// Blocks: asks the file system for each existing component up to the last with a '~'.
CXString NormalisedLongPath(CXStringArgument path);
