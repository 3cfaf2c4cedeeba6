// CXDirectoryIterator.h - the entries of one folder, one at a time, without "." and "..".
//
// Owns its find handle and closes it at the end of the listing, on Close or destruction.
// Threads: the owner's thread only.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

//   CXDirectoryIterator entries;
//   if (entries.Begin(folder) == CXResult::OK) {
//     for (; entries.IsValid(); entries.Next()) { ... entries.GetPath() ... }
//   }
class CXDirectoryIterator {
 public:
  CXDirectoryIterator();
  ~CXDirectoryIterator() = default;

  CXDirectoryIterator(const CXDirectoryIterator&) = delete;
  CXDirectoryIterator& operator=(const CXDirectoryIterator&) = delete;

  // Closes any earlier listing and stands on the folder's first entry. NotFound when the
  // folder cannot be listed; OK for an empty folder, whose listing is then not valid.
  [[nodiscard]] CXResult Begin(CXStringArgument folder);
  // The next entry; past the last one the listing is closed.
  void Next();
  void Close();

  // An entry is current.
  bool IsValid() const { return m_find.IsValid(); }
  bool IsFolder() const;
  // A junction or symbolic link (to a folder or a file).
  bool IsReparsePoint() const;
  // The folder, '/' and the entry's name; empty when not valid. An unpaired low surrogate
  // in the name ends it.
  CXString GetPath() const;

 private:
  // Moves past "." and ".."; closes the listing when nothing else is left.
  void SkipDotEntries();

  CXString m_folder;  // Without trailing '/'; empty while closed.
  WIN32_FIND_DATAW m_entry;
  CXScopedFindHandle m_find;
};
