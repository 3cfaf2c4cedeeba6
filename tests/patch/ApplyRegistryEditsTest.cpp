// ApplyRegistryEditsTest.cpp - registry edits applied and taken back in keys of the test's
// own under HKEY_CURRENT_USER.
#include "patch/ApplyRegistryEdits.h"

#include "PatchTestSupport.h"
#include "RegistryTestSupport.h"
#include "foundation/CXMD5.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

void WriteSizedFile(const std::string& path, size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// The target with 3 MiB of files, 2 MiB of them in a sub-folder: $(INSTALLSIZE) is 3072.
std::string MakeThreeMiBTarget(const TestFolder& folder) {
  const std::string target = FrameworkPath(folder.Path());
  ::CreateDirectoryW(WidenAscii(folder.PathOf("bin")).c_str(), nullptr);
  WriteSizedFile(target + "/readme.txt", 1024 * 1024);
  WriteSizedFile(target + "/bin/Host.exe", 2 * 1024 * 1024);
  return target;
}

TEST(ApplyRegistryEdits, AppliesValuesWithVariablesAndTakesThemBack) {
  TestFolder folder;
  const std::string target = MakeThreeMiBTarget(folder);
  TestRegistryKey key;
  ASSERT_TRUE(WriteRegistryString(key.Path(), "Old", "to be deleted"));
  const DNValueRef edits = RegistryEditList({
      {"HKCU", key.Path(), "", "STRING", "$(TARGETPATH)\\Host.exe"},
      {"hkcu", key.Path(), "Anchor", "STRING", "$(AnchorPath)"},
      {"HKCU", key.Path(), "Key", "STRING", "$(targetpathkey)"},
      {"HKCU", key.Path(), "SizeText", "STRING", "$(InstallSize)"},
      {"HKCU", key.Path(), "Size", "dword", "$(INSTALLSIZE)"},
      {"HKCU", key.Path(), "Negative", "DWORD", "-1"},
      {"HKCU", key.Path(), "Unknown", "STRING", "$(nothing)"},
      {"HKCU", key.Path(), "Old", "DELETE", ""},
      {"HKEY_CURRENT_USER", key.Path(), "WrongRoot", "STRING", "x"},
      {"HKCU", key.Path(), "WrongType", "BINARY", "x"},
  });

  // Given with a trailing '/', as a wizard may pass it: the variables do not change.
  ApplyRegistryEdits(edits, CXString((target + "/").c_str()), "bin/Host.exe", "host-live",
                     RegistryEditMode::Apply);

  std::string windowsTarget = folder.Path();
  std::string validName = target;  // MakeValidFileName of an ASCII path: ':' and '/' change.
  for (char& c : validName) {
    c = (c == ':' || c == '/') ? '_' : c;
  }
  EXPECT_EQ(ReadRegistryString(key.Path(), ""), windowsTarget + "\\Host.exe");
  EXPECT_EQ(ReadRegistryString(key.Path(), "Anchor"), windowsTarget + "\\bin\\Host.exe");
  EXPECT_EQ(ReadRegistryString(key.Path(), "Key"),
            "host-live-" + Text(ComputeMD5Hex(CXString(validName.c_str()))));
  EXPECT_EQ(ReadRegistryString(key.Path(), "SizeText"), "3072");
  EXPECT_EQ(ReadRegistryDword(key.Path(), "Size"), 3072u);
  EXPECT_EQ(ReadRegistryDword(key.Path(), "Negative"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadRegistryString(key.Path(), "Unknown"), "$(NOTHING)");
  EXPECT_EQ(ReadRegistryString(key.Path(), "Old"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(key.Path(), "WrongRoot"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(key.Path(), "WrongType"), std::nullopt);

  // Taking back deletes every value, and last of all the key itself (the first entry).
  ApplyRegistryEdits(edits, CXString(target.c_str()), "bin/Host.exe", "host-live",
                     RegistryEditMode::Undo);
  EXPECT_FALSE(RegistryKeyExists(key.Path()));
}

TEST(ApplyRegistryEdits, IterativeKeyCollectsTextsUnderFreeNumbers) {
  TestFolder folder;
  const std::string target = FrameworkPath(folder.Path());
  TestRegistryKey key;
  ASSERT_TRUE(WriteRegistryString(key.Path(), "0", "another install"));
  ASSERT_TRUE(WriteRegistryString(key.Path(), "1", "yet another"));
  const DNValueRef edits = RegistryEditList({
      {"HKCU", key.Path(), "$(iterative_key)", "STRING", "$(TARGETPATH)"},
      {"HKCU", key.Path(), "$(Iterative_Key)", "STRING", "shared text"},
  });

  ApplyRegistryEdits(edits, CXString(target.c_str()), "", "id", RegistryEditMode::Apply);
  EXPECT_EQ(ReadRegistryString(key.Path(), "2"), folder.Path());
  EXPECT_EQ(ReadRegistryString(key.Path(), "3"), "shared text");

  // Applied again, each text keeps its name.
  ApplyRegistryEdits(edits, CXString(target.c_str()), "", "id", RegistryEditMode::Apply);
  EXPECT_EQ(RegistryValueNames(key.Path()).size(), 4u);
  EXPECT_EQ(ReadRegistryString(key.Path(), "2"), folder.Path());

  // Only the text that depends on this installation can be told apart, so only it goes.
  ApplyRegistryEdits(edits, CXString(target.c_str()), "", "id", RegistryEditMode::Undo);
  EXPECT_EQ(ReadRegistryString(key.Path(), "2"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(key.Path(), "3"), "shared text");
  EXPECT_EQ(ReadRegistryString(key.Path(), "0"), "another install");
  EXPECT_EQ(ReadRegistryString(key.Path(), "1"), "yet another");
}

TEST(ApplyRegistryEdits, ResolveIterativeKeyFindsTakesOrGivesUp) {
  TestRegistryKey key;
  ASSERT_TRUE(WriteRegistryString(key.Path(), "0", "a"));
  ASSERT_TRUE(WriteRegistryString(key.Path(), "2", "b"));  // Two values: 2 is the first try.
  const CXString path(key.Path().c_str());
  EXPECT_EQ(Text(ResolveIterativeKey(HKEY_CURRENT_USER, path, "b", false)), "2");
  EXPECT_EQ(Text(ResolveIterativeKey(HKEY_CURRENT_USER, path, "B", false)), "");
  EXPECT_EQ(Text(ResolveIterativeKey(HKEY_CURRENT_USER, path, "c", true)), "3");
  EXPECT_EQ(Text(ResolveIterativeKey(HKEY_CURRENT_USER, path, "c", false)), "");
  const std::string missing = key.Path() + "\\missing";
  EXPECT_EQ(Text(ResolveIterativeKey(HKEY_CURRENT_USER, CXString(missing.c_str()), "c", true)), "");
}

// Undo runs from the last entry to the first: the values and the sub-key go before the
// key, so the key can go too. A key with a sub-key of its own stays.
TEST(ApplyRegistryEdits, UndoRunsBackwardsAndKeepsKeysWithSubKeys) {
  TestFolder folder;
  const std::string target = FrameworkPath(folder.Path());
  TestRegistryKey key;
  const std::string sub = key.Path() + "\\Sub";
  const std::string other = key.Path() + "\\Other";
  ASSERT_TRUE(WriteRegistryString(other + "\\Child", "v", "x"));
  const DNValueRef edits = RegistryEditList({
      {"HKCU", key.Path(), "", "STRING", "key"},
      {"HKCU", sub, "", "STRING", "sub"},
      {"HKCU", key.Path(), "v", "STRING", "value"},
      {"HKCU", other, "", "DELETE", ""},
  });
  ApplyRegistryEdits(edits, CXString(target.c_str()), "", "id", RegistryEditMode::Apply);
  EXPECT_TRUE(RegistryKeyExists(other));  // Deleting a key with a sub-key leaves it.
  ASSERT_EQ(ReadRegistryString(sub, ""), "sub");

  ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, WidenAscii(other).c_str()), ERROR_SUCCESS);
  ApplyRegistryEdits(edits, CXString(target.c_str()), "", "id", RegistryEditMode::Undo);
  EXPECT_FALSE(RegistryKeyExists(key.Path()));
}

// A recorded list comes from a folder the user can write to: taking it back must not be
// able to remove a root's values or a top-level key.
TEST(ApplyRegistryEdits, UndoLeavesRootsAndTopLevelKeysAlone) {
  TestFolder folder;
  const std::string target = FrameworkPath(folder.Path());
  const std::string topLevel = "DorvaneTest-" + std::to_string(::GetCurrentProcessId()) + "-" +
                               std::to_string(::GetTickCount64());
  ASSERT_TRUE(WriteRegistryString(topLevel, "", "keep"));
  ASSERT_TRUE(WriteRegistryString("", topLevel, "keep"));
  const DNValueRef edits = RegistryEditList({
      {"HKCU", topLevel, "", "STRING", "x"},
      {"HKCU", "", topLevel, "STRING", "x"},
      {"HKCU", "$(broken", topLevel, "STRING", "x"},  // Expands to nothing.
  });
  ApplyRegistryEdits(edits, CXString(target.c_str()), "", "id", RegistryEditMode::Undo);
  EXPECT_TRUE(RegistryKeyExists(topLevel));
  EXPECT_EQ(ReadRegistryString("", topLevel), "keep");

  ::RegDeleteTreeW(HKEY_CURRENT_USER, WidenAscii(topLevel).c_str());
  ::RegDeleteValueW(HKEY_CURRENT_USER, WidenAscii(topLevel).c_str());
}

}  // namespace
