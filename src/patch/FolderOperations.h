// FolderOperations.h - folder helpers of the installation records and the patch run: the
// target's one form, the size of an installed folder, the creation of a folder with its
// missing parents, and chains of folders made and removed on short paths.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

// The bytes of all files under the folder, sub-folders included. Junctions and symbolic
// links are counted as entries but not entered, so a link cannot count a tree twice or loop.
// 0 for a missing folder; an entry whose size cannot be read counts 0.
uint64_t CalculateFolderSize(CXStringArgument folder);

// Whether the folder exists afterwards: walks up to the nearest existing folder, then creates
// the missing ones from the outermost inwards, stopping at the first that cannot be made.
bool CreateFolderPath(CXStringArgument path);

// Makes the folders names (outer first) below the existing folder parent, each inside the one
// before, and gives their paths in created (outer first). The chain is built innermost first
// in new folders beside the others in parent and moved into place as a whole at the end, so
// every call names a path no longer than parent's and the work grows with the depth alone:
// a call's own cost grows with the length of its path, steeply on some systems. False when
// a folder cannot be made or moved; nothing of the chain is then left.
bool CreateFolderChain(const CXString& parent,
                       const std::vector<CXString>& names,
                       std::vector<CXString>& created);

// Deletes one empty folder at path; shownPath is where that folder was made (for logs).
using FolderChainRemover = std::function<CXResult(const CXString& path, const CXString& shownPath)>;

// Removes, innermost first, the folders of chain (each the child of the one before, outer
// first) that are empty once the ones inside them are gone, as removing them one by one from
// the innermost would, but on short paths: the chain is taken apart into folders beside its
// outermost one, the empty ones are removed from the innermost on until one cannot be, and
// the folders that stay are put back together in their places. False, touching nothing,
// when the outermost folder cannot be moved; the caller then removes them one by one.
bool RemoveFolderChain(const std::vector<CXString>& chain, const FolderChainRemover& remove);

// The target folder as the patch run holds it: without trailing '/'. Everything derived from
// the target (the registry variables above all) is made from this form.
CXString NormaliseTargetPath(CXStringArgument path);

// The path of a folder the shell knows (KNOWNFOLDERID), in the framework's form; empty when
// the shell does not give it.
CXString GetKnownFolderPath(const GUID& folderId);
