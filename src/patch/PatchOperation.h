// PatchOperation.h - one file operation of a patch, and the reading of the control file's
// operation list.
#pragma once

#include "datanodes/DNRef.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <vector>

// Paths are relative to the target folder, '/' separated. Checksums are 32 lower-case
// hexadecimal MD5 digits, compared byte for byte (upper case never matches); empty means no
// test.
struct PatchOperation {
  // The control file names each command by its exact text (case matters). The names are
  // the ones the details log prints.
  enum Command : int32_t {
    COMMAND_CREATE_FILE = 0,    // "create-file"; has a payload (the file's content).
    COMMAND_DELETE_FILE = 1,    // "delete-file"
    COMMAND_EDIT_FILE = 2,      // "edit-file"; has a payload (a binary diff).
    COMMAND_MOVE_FILE = 3,      // "move-file"
    COMMAND_CREATE_FOLDER = 4,  // "create-folder"
    COMMAND_DELETE_FOLDER = 5,  // "delete-folder"
    COMMAND_UNSET = 6,          // Never stored in an operation list.
  };

  static constexpr int32_t kFlagIgnoreFailure = 1;  // Failures skip it; it never asks.
  // An existing destination is replaced through a temporary file instead of failing.
  static constexpr int32_t kFlagReplaceExisting = 2;

  CXString sourceFilepath;          // The file an edit or move starts from.
  CXString sourceChecksum;          // What the source must hold before the patch.
  CXString destinationFilepath;     // The file or folder created, changed or removed.
  CXString destinationPermissions;  // "w32acl:" + SDDL; empty leaves them as they are.
  CXString destinationChecksum;     // What the result holds: marks a finished destination.
  Command command = COMMAND_UNSET;
  // Weight in the progress bar and the free-space estimate (summed as unsigned); the
  // payload's size is the natural value.
  int64_t estimatedEffort = 0;
  int32_t flags = 0;
};

// The command a control-file text names; Unset for any other text.
PatchOperation::Command PatchCommandFromText(const CXString& text);

// Empties the list, then appends one operation per child of the document's
// "patch-operations", in order; a child whose "command" is missing or unknown is left out.
// False when the document has no "patch-operations" (an empty one gives true and no
// operations).
bool ParsePatchOperations(const DNValueRef& document, std::vector<PatchOperation>& operations);
