// DorvaneUninstallRecordTest.cpp - the "uninstall.dat" format against a golden file, and
// reading what other writers or damage left.
#include "patch/DorvaneUninstallRecord.h"

#include "PatchTestSupport.h"
#include "RegistryTestSupport.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The entries behind the golden file's registry-edit text (tests/patch/fixtures/
// uninstall-record.py writes the file from the format).
const std::vector<RegistryEditText> kGoldenEdits = {
    {"HKCU", "Software\\Dorvane Test", "", "STRING", "$(TARGETPATH)\\Host.exe"},
    {"HKCU", "Software\\Dorvane Test", "Size", "DWORD", "$(INSTALLSIZE)"},
};

// The paths in the golden file, in order; the two long ones come to 254 and 300 characters.
std::vector<std::string> GoldenPaths() {
  return {"C:/Users/Public/Desktop/Host.lnk", "C:/" + std::string(247, 'a') + ".lnk",
          "C:/" + std::string(293, 'b') + ".lnk"};
}

// The fixture sits in a fixtures folder beside the test executable.
std::string GoldenBytes() {
  return ReadFileBytes(TestExecutableFolder() + "/fixtures/uninstall-record.dat");
}

// Written in binary so no newline is translated; the temporary stream is flushed and closed at the
// end of the statement.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A one-byte length prefix, then the text: Sized("id") is the byte 2 followed by "id".
std::string Sized(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text;  // Below 255 bytes here.
}

// Four bytes, most significant first: U32(1) is 00 00 00 01 and U32(7) is 00 00 00 07.
std::string U32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

TEST(DorvaneUninstallRecord, WritesTheFileFormat) {
  TestFolder folder;
  const std::string target = FrameworkPath(folder.Path());
  DorvaneUninstallRecord record;
  record.installationId = "host-live";
  record.registryEdits = RegistryEditList(kGoldenEdits);
  for (const std::string& path : GoldenPaths()) {
    record.installedPaths.push_back(CXString(path.c_str()));
  }
  ASSERT_EQ(record.Write(CXString(target.c_str())), CXResult::OK);

  const std::string golden = GoldenBytes();
  // ReadFileBytes gives an empty string for a missing file, so an absent fixture stops the test
  // here on its size.
  ASSERT_EQ(golden.size(), 821u);
  EXPECT_EQ(ReadFileBytes(target + "/uninstall.dat"), golden);
}

TEST(DorvaneUninstallRecord, ReadsTheGoldenFile) {
  TestFolder folder;
  const std::string target = FrameworkPath(folder.Path());
  WriteBytes(target + "/uninstall.dat", GoldenBytes());

  DorvaneUninstallRecord record;
  record.installedPaths.push_back("stale");  // Read empties first.
  // The trailing slash on the folder path must still find the record.
  record.Read(CXString((target + "/").c_str()));
  EXPECT_EQ(Text(record.installationId), "host-live");
  ASSERT_EQ(record.installedPaths.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Text(record.installedPaths[i]), GoldenPaths()[i]);
  }
  ASSERT_TRUE(record.HasRegistryEdits());
  ASSERT_EQ(record.registryEdits->GetChildCount(), 2u);
  const DNValueRef second = record.registryEdits->GetChildAtIndex(1)->GetValue();
  // The second edit's name child must be "Size", as in the second entry of kGoldenEdits.
  EXPECT_EQ(Text(second->FindChild(DNData::FromString("name"))->GetValue()->GetString("")), "Size");
}

// A damaged-file row: its bytes, and the identifier, paths and edits that reading them must leave.
struct DamagedRecordCase {
  const char* name;
  std::string bytes;
  std::string identifier;
  std::vector<std::string> paths;
  bool hasEdits;
};

// What is read whole stays; the rest of the file is ignored.
TEST(DorvaneUninstallRecord, ReadsWhatArrivedWhole) {
  // Edit text with carriage-return line breaks, carried as one sized field.
  const std::string edits = "edit\r{\r  root HKCU\r}\r\r";
  // The first row holds a version, an identifier and the edits but no paths. In TruncatedLastPath
  // the last prefix announces 10 bytes but only 3 follow, so only C:/a.lnk survives. In
  // TruncatedHeader the identifier announces 9 bytes and gets 2, so nothing is read.
  const DamagedRecordCase cases[] = {
      {"NoPathsHasThreeFields", U32(1) + Sized("id") + Sized(edits), "id", {}, true},
      {"AnyVersionReads",
       U32(7) + Sized("id") + Sized("") + Sized("C:/a.lnk"),
       "id",
       {"C:/a.lnk"},
       false},
      {"TruncatedLastPath",
       U32(1) + Sized("id") + Sized("") + Sized("C:/a.lnk") + std::string(1, 10) + "C:/",
       "id",
       {"C:/a.lnk"},
       false},
      {"TruncatedHeader", U32(1) + std::string(1, 9) + "ab", "", {}, false},
      {"Empty", "", "", {}, false},
  };
  for (const DamagedRecordCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row gets its own folder, so no row reads another row's file.
    TestFolder folder;
    const std::string target = FrameworkPath(folder.Path());
    WriteBytes(target + "/uninstall.dat", row.bytes);
    DorvaneUninstallRecord record;
    record.Read(CXString(target.c_str()));
    EXPECT_EQ(Text(record.installationId), row.identifier);
    std::vector<std::string> paths;
    for (const CXString& path : record.installedPaths) {
      paths.push_back(Text(path));
    }
    EXPECT_EQ(paths, row.paths);
    EXPECT_EQ(record.HasRegistryEdits(), row.hasEdits);
  }
}

TEST(DorvaneUninstallRecord, MissingFileReadsEmptyAndUnwritableFolderFails) {
  TestFolder folder;
  const std::string target = FrameworkPath(folder.Path());
  DorvaneUninstallRecord record;
  // Set beforehand so the test shows that Read clears it when no file is there.
  record.installationId = "stale";
  record.Read(CXString(target.c_str()));
  EXPECT_EQ(Text(record.installationId), "");
  EXPECT_TRUE(record.installedPaths.empty());
  // With no file, the edits stay the shared empty value.
  EXPECT_TRUE(record.registryEdits == DNValue::GetEmpty());

  record.installationId = "id";
  // Writing into a folder that does not exist fails, and the check below shows that no file was
  // created there either.
  EXPECT_NE(record.Write(CXString((target + "/missing").c_str())), CXResult::OK);
  EXPECT_EQ(ReadFileBytes(target + "/missing/uninstall.dat"), "");
}

}  // namespace
