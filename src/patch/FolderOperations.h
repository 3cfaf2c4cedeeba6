// FolderOperations.h - folder helpers of the installation records: the target's one form,
// the size of an installed folder and the creation of a folder with its missing parents.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>

// The bytes of all files under the folder, sub-folders included. Junctions and symbolic
// links are counted as entries but not entered, so a link cannot count a tree twice or loop.
// 0 for a missing folder; an entry whose size cannot be read counts 0.
uint64_t CalculateFolderSize(CXStringArgument folder);

// Whether the folder exists afterwards: walks up to the nearest existing folder, then creates
// the missing ones from the outermost inwards, stopping at the first that cannot be made.
bool CreateFolderPath(CXStringArgument path);

// The target folder as the patch run holds it: without trailing '/'. Everything derived from
// the target (the registry variables above all) is made from this form.
CXString NormaliseTargetPath(CXStringArgument path);

// The path of a folder the shell knows (KNOWNFOLDERID), in the framework's form; empty when
// the shell does not give it.
CXString GetKnownFolderPath(const GUID& folderId);
