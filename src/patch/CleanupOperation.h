// CleanupOperation.h - one entry of a patch run's record of what it wrote or must delete,
// read by finalisation and rollback.
#pragma once

#include "foundation/CXString.h"

struct CleanupOperation {
  // The file the run wrote (a new or temporary file), or the file or folder a deletion
  // removes; empty when the run wrote the destination itself.
  CXString sourceFilepath;
  // Where the result must end up; empty for a deletion.
  CXString destinationFilepath;
  // A rollback leaves sourceFilepath alone.
  bool keepOnCancel = false;
};
