/*
 * Checks how the application folder is derived from an executable path, that making it current
 * lets configuration under "fixtures/data" be read by a relative path, and how data file names are
 * joined under its "data" folder. The first and last tests are table-driven, with each row named
 * through SCOPED_TRACE. The middle one changes the process's current folder, then reads a
 * configuration file through the stream and the config parser.
 */
#include "io/CXApplicationFolder.h"

#include "io/CXFileSystem.h"
#include "io/CXStreamFile.h"
#include "io/FileTestSupport.h"
#include "io/TextConfig.h"
#include "datanodes/DNData.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The rows show the rule. A trail of "build", a folder starting "msvs" and a configuration folder
// such as Final, Release or debug is removed whatever its letter case, leaving the folder above
// "build". "Release2" is not recognised, so that row keeps the executable's own folder. A root
// keeps its '/' ("C:/"), and an empty path gives an empty result.
TEST(CXApplicationFolder, BuildOutputFoldersLeadToTheTree) {
  const struct {
    const char* executable;
    const char* expected;
  } cases[] = {
      {"C:/Tools/app.exe", "C:/Tools"},
      {"D:/src/proj/build/msvs/build/x64/Final/app.exe", "D:/src/proj"},
      {"D:/src/proj/BUILD/MSVS/Release/app.exe", "D:/src/proj"},
      {"E:/app/build/msvs-win32-x86/debug/app.exe", "E:/app"},
      {"E:/app/build/msvs/Release2/app.exe", "E:/app/build/msvs/Release2"},
      {"C:/build/msvs/Debug/app.exe", "C:/"},
      {"D:/src/xbuild/msvs/Debug/app.exe", "D:/src"},  // Matched as bytes.
      {"C:/app.exe", "C:/"},
      {"", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.executable);
    EXPECT_EQ(Text(GetApplicationFolderOf(row.executable)), row.expected);
  }
}

// The program makes the application folder current before it reads its configuration, so
// "data/patch-config.txt" resolves beside the executable (here in its fixtures folder).
TEST(CXApplicationFolder, ConfigurationIsFoundInTheApplicationFolder) {
  // Starting from an unrelated folder proves the later open succeeds only because
  // MakeApplicationFolderCurrent moved the current folder.
  TestFolder elsewhere;
  ASSERT_EQ(CXFileSystem::SetCurrentFolder(FrameworkPath(elsewhere.Path())), CXResult::OK);
  const char* const configuration = "fixtures/data/patch-config.txt";
  ASSERT_FALSE(CXFileSystem::Exists(configuration));

  // No build trail is stripped from this test executable's folder, so the application folder must
  // equal its parent.
  EXPECT_EQ(Text(GetApplicationFolder()), Text(GetParentPath(CXFileSystem::GetExecutablePath())));
  ASSERT_EQ(MakeApplicationFolderCurrent(), CXResult::OK);
  CXStreamFile file;
  ASSERT_TRUE(file.Open(configuration, CXStreamFileMode::ReadExisting));
  // The translators are set up before TextConfig parses the stream.
  InitialiseDNTranslators();
  const DNValueRef config = TextConfig::ReadFromStream(&file);
  EXPECT_EQ(
      Text(
          config->FindChild(DNData::FromString("product-name"))->GetValue()->GetString(CXString())),
      "Fixture Product");
}

TEST(CXApplicationFolder, DataFilePathLiesInTheDataFolder) {
  const std::string folder = Text(GetApplicationFolder());
  // A non-empty folder keeps the expected paths from degrading to bare "/data/..." strings.
  ASSERT_FALSE(folder.empty());
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"search-icon.bmp", folder + "/data/search-icon.bmp"},
      {"spinner-anim/spinner3.bmp", folder + "/data/spinner-anim/spinner3.bmp"},
      {"/openssl.crt", folder + "/data/openssl.crt"},  // One '/' between the parts.
      {"", folder + "/data/"},                         // The folder itself.
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(GetDataFilePath(row.name)), row.expected);
  }
}

}  // namespace
