/*
 * Checks how ParsePatchOperations turns a text config into a vector of PatchOperation. Each test
 * builds a document from text through Document, parses it into a vector that may already hold
 * stale entries, and checks which fields are read, which commands are kept and in what order, and
 * when the parse reports success.
 */
#include "patch/PatchOperation.h"

#include "io/TextConfig.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The translators are set up on every read, so each test can parse without setup of its own.
DNValueRef Document(const char* text) {
  InitialiseDNTranslators();
  return TextConfig::ReadFromString(CXString(text));
}

TEST(PatchOperation, ParsesEveryKeyOfAnOperation) {
  // The estimated-effort of 5000000000 is beyond the 32-bit range, so the check of estimatedEffort
  // shows the full value is kept.
  const DNValueRef document = Document(
      "patch-operations\n"
      "{\n"
      "  op\n"
      "  {\n"
      "    command \"edit-file\"\n"
      "    source-filepath \"a/b.txt\"\n"
      "    source-checksum \"0123456789abcdef0123456789abcdef\"\n"
      "    destination-filepath \"a/c.txt\"\n"
      "    destination-permissions \"w32acl:D:(A;;FA;;;WD)\"\n"
      "    destination-checksum \"fedcba9876543210fedcba9876543210\"\n"
      "    flags 3\n"
      "    estimated-effort 5000000000\n"
      "  }\n"
      "}\n");
  std::vector<PatchOperation> operations;
  ASSERT_TRUE(ParsePatchOperations(document, operations));
  ASSERT_EQ(operations.size(), 1u);
  const PatchOperation& operation = operations[0];
  EXPECT_EQ(operation.command, PatchOperation::COMMAND_EDIT_FILE);
  EXPECT_EQ(Text(operation.sourceFilepath), "a/b.txt");
  EXPECT_EQ(Text(operation.sourceChecksum), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Text(operation.destinationFilepath), "a/c.txt");
  EXPECT_EQ(Text(operation.destinationPermissions), "w32acl:D:(A;;FA;;;WD)");
  EXPECT_EQ(Text(operation.destinationChecksum), "fedcba9876543210fedcba9876543210");
  EXPECT_EQ(operation.flags, 3);
  EXPECT_EQ(operation.estimatedEffort, 5000000000);
}

// Commands are matched by exact text; an operation without a known command is left out and
// its neighbours keep their order. Missing numbers read as 0, missing texts as empty.
TEST(PatchOperation, KeepsKnownCommandsInOrder) {
  // Of the ten ops, four are dropped: "Create-file" differs in case, one has no command,
  // "create-file " has a trailing space, and "copy-file" is not a known command. The six kept are
  // numbered "1" to "6", so entry i must carry the path i+1.
  const DNValueRef document = Document(
      "patch-operations\n"
      "{\n"
      "  op { command \"create-file\"\n destination-filepath \"1\"\n}\n"
      "  op { command \"Create-file\"\n destination-filepath \"dropped\"\n}\n"
      "  op { command \"delete-file\"\n destination-filepath \"2\"\n}\n"
      "  op { destination-filepath \"no command\"\n}\n"
      "  op { command \"edit-file\"\n destination-filepath \"3\"\n}\n"
      "  op { command \"create-file \"\n destination-filepath \"dropped\"\n}\n"
      "  op { command \"move-file\"\n destination-filepath \"4\"\n}\n"
      "  op { command \"copy-file\"\n destination-filepath \"dropped\"\n}\n"
      "  op { command \"create-folder\"\n destination-filepath \"5\"\n}\n"
      "  op { command \"delete-folder\"\n destination-filepath \"6\"\n}\n"
      "}\n");
  // If the parse appended instead of replacing, these three defaults would leave nine entries and
  // the size check would fail.
  std::vector<PatchOperation> operations(3);  // Stale entries must go.
  ASSERT_TRUE(ParsePatchOperations(document, operations));
  const PatchOperation::Command expected[] = {
      PatchOperation::COMMAND_CREATE_FILE,   PatchOperation::COMMAND_DELETE_FILE,
      PatchOperation::COMMAND_EDIT_FILE,     PatchOperation::COMMAND_MOVE_FILE,
      PatchOperation::COMMAND_CREATE_FOLDER, PatchOperation::COMMAND_DELETE_FOLDER,
  };
  ASSERT_EQ(operations.size(), std::size(expected));
  for (size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(operations[i].command, expected[i]);
    EXPECT_EQ(Text(operations[i].destinationFilepath), std::to_string(i + 1));
    EXPECT_EQ(operations[i].flags, 0);
    EXPECT_EQ(operations[i].estimatedEffort, 0);
    EXPECT_TRUE(operations[i].sourceChecksum.IsEmpty());
  }
}

// The answer is true only when a patch-operations list exists, even an empty one. The vector is
// emptied either way, so a false answer leaves no stale entries behind.
TEST(PatchOperation, ListPresenceDecidesTheAnswer) {
  const struct {
    const char* name;
    const char* text;
    bool expected;
  } cases[] = {
      {"EmptyList", "patch-operations\n{\n}\n", true},
      {"NoList", "dorvane-version 1\n", false},
      {"EmptyDocument", "", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<PatchOperation> operations(2);
    EXPECT_EQ(ParsePatchOperations(Document(row.text), operations), row.expected);
    EXPECT_TRUE(operations.empty());
  }
}

}  // namespace
