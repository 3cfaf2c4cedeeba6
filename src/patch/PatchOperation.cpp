// PatchOperation.cpp - the operation list of a control file.
#include "patch/PatchOperation.h"

#include "datanodes/DNKind.h"
#include "datanodes/DNValue.h"

namespace {

// Both the command name and each path or checksum come through here; the empty default is what a
// field holds when its member is missing, which the checksums read as no test.
CXString TextMember(const DNValueRef& folder, const char* key) {
  return FindChildValue(folder, key)->GetString(CXString());
}

}  // namespace

PatchOperation::Command PatchCommandFromText(const CXString& text) {
  // Looked up by exact, case-sensitive text against this table; the first entry that matches wins.
  static const struct {
    const char* text;
    PatchOperation::Command command;
  } kCommands[] = {
      {"create-file", PatchOperation::COMMAND_CREATE_FILE},
      {"delete-file", PatchOperation::COMMAND_DELETE_FILE},
      {"edit-file", PatchOperation::COMMAND_EDIT_FILE},
      {"move-file", PatchOperation::COMMAND_MOVE_FILE},
      {"create-folder", PatchOperation::COMMAND_CREATE_FOLDER},
      {"delete-folder", PatchOperation::COMMAND_DELETE_FOLDER},
  };
  for (const auto& entry : kCommands) {
    if (text.EqualsCString(entry.text)) {
      return entry.command;
    }
  }
  // Also the result for the empty text that a missing "command" gives.
  return PatchOperation::COMMAND_UNSET;
}

bool ParsePatchOperations(const DNValueRef& document, std::vector<PatchOperation>& operations) {
  // Cleared first, so on a false return the caller holds no operations from an earlier call.
  operations.clear();
  const DNValueRef list = FindChildValue(document, "patch-operations");
  // Only a missing list fails; a list with no children passes and gives true with nothing
  // appended.
  if (list->GetKind() == kDNKindNone) {
    return false;
  }
  for (DNIteratorRef child = list->Begin(); !child->IsAtEnd(); child->Next()) {
    const DNValueRef entry = child->GetValue();
    PatchOperation operation;
    operation.command = PatchCommandFromText(TextMember(entry, "command"));
    // Skipped silently: the list never holds COMMAND_UNSET and leaves no gap where the entry was.
    if (operation.command == PatchOperation::COMMAND_UNSET) {
      continue;
    }
    operation.sourceFilepath = TextMember(entry, "source-filepath");
    operation.sourceChecksum = TextMember(entry, "source-checksum");
    operation.destinationFilepath = TextMember(entry, "destination-filepath");
    operation.destinationPermissions = TextMember(entry, "destination-permissions");
    operation.destinationChecksum = TextMember(entry, "destination-checksum");
    // An absent "flags" gives 0, so neither flag is set.
    operation.flags = FindChildValue(entry, "flags")->GetInt(0);
    operation.estimatedEffort = FindChildValue(entry, "estimated-effort")->GetInt64();
    // Appended in the document's order, which is the order the operations are kept in.
    operations.push_back(std::move(operation));
  }
  return true;
}
