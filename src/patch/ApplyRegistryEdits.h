// ApplyRegistryEdits.h - the configured registry edits of an installation: applied after a
// successful patch, taken back before the next patch's edits and at uninstall.
//
// An edit list is a folder of entries, each a folder of texts: "root" (HKCR, HKCC, HKCU,
// HKLM, HKU, any case), "path" (below the root, '\' separators), "name" (empty: the key
// itself, or its default value), "type" (STRING, DWORD or DELETE, any case) and "value".
// "path", "name" and "value" may refer to the variables $(TARGETPATH), $(ANCHORPATH),
// $(TARGETPATHKEY) and $(INSTALLSIZE). Every registry call uses the 64-bit view.
//
// Threads: any thread; nothing is shared between calls.
#pragma once

#include "datanodes/DNRef.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXTextUtilities.h"

#include <windows.h>

#include <cstdint>

enum class RegistryEditMode : int32_t {
  Apply = 0,  // First to last, each entry as its type says.
  Undo = 1,   // Last to first, every entry deleted.
};

// The value name of a STRING entry that collects texts under "0", "1", "2"... of its key.
inline constexpr const char* kIterativeKeyName = "$(iterative_key)";

// Carries out the list; an entry that cannot be carried out is logged and passed over, and
// nothing is reported. Deleting never touches a root itself: an entry whose expanded path is
// empty, or that would delete a key directly below its root, is passed over (a recorded list
// lives in the user-writable target folder, so it is not trusted with those). The target is
// taken as the patch run takes it (trailing '/' removed), so both modes expand the variables
// alike. Blocks: walks the whole target folder once for $(INSTALLSIZE).
void ApplyRegistryEdits(const DNValueRef& edits,
                        CXStringArgument targetPath,
                        CXStringArgument anchorFile,
                        CXStringArgument installationId,
                        RegistryEditMode mode);

// The variables of one call: the target and the anchor file's path in Windows form, the
// identifier joined by '-' to the MD5 of the target made a valid file name, and the size of
// the target's files in KiB.
CXStringVariableMap MakeRegistryEditVariables(CXStringArgument targetPath,
                                              CXStringArgument anchorFile,
                                              CXStringArgument installationId);

// The name of the string value of the key that holds exactly the text (letter case
// significant); otherwise, with create, the first decimal name from the key's value count up
// to 32766 that no value of the key has. Empty when the key cannot be opened or nothing fits.
CXString ResolveIterativeKey(HKEY root,
                             CXStringArgument keyPath,
                             CXStringArgument text,
                             bool create);
