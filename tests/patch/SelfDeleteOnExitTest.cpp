// SelfDeleteOnExitTest.cpp - the exit hook and the removal of the program's temporary copy,
// with the restart-time deletions recorded instead of handed to the system.
#include "patch/SelfDeleteOnExit.h"

#include "patch/DorvaneRunOptions.h"
#include "PatchTestSupport.h"
#include "RegistryTestSupport.h"
#include "io/CXFileSystem.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Recorder {
  std::vector<std::string> scheduled;
  std::vector<std::string> messages;  // "text|caption"

  ProgramCopyRemovalActions Actions() {
    ProgramCopyRemovalActions actions;
    actions.scheduleDeletion = [this](CXStringArgument path) { scheduled.push_back(Text(path)); };
    actions.showMessage = [this](CXStringArgument text, CXStringArgument caption) {
      messages.push_back(Text(text) + "|" + Text(caption));
    };
    return actions;
  }
};

// A copy of the program as the elevated relaunch makes it: the program, three libraries,
// the data folder and a dot file.
std::string MakeProgramCopy(const TestFolder& folder) {
  const std::string copy = FrameworkPath(folder.Path()) + "/copy";
  for (const std::string& sub : {copy, copy + "/data", copy + "/data/locale"}) {
    ::CreateDirectoryW(WidenAscii(sub).c_str(), nullptr);
  }
  for (const std::string& file :
       {copy + "/dorvane.exe", copy + "/libssl.dll", copy + "/PATCH.DLL", copy + "/zlib.dll",
        copy + "/.keep", copy + "/data/patch-config.txt", copy + "/data/locale/US.txt"}) {
    std::ofstream(file, std::ios::binary) << "x";
  }
  return copy;
}

TEST(SelfDeleteOnExit, RemovesTheCopyAndSchedulesLibrariesProgramThenFolder) {
  TestFolder folder;
  const std::string copy = MakeProgramCopy(folder);
  Recorder recorder;
  RemoveProgramCopy(CXString((copy + "/dorvane.exe").c_str()), recorder.Actions());

  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_FALSE(CXFileSystem::Exists(CXString((copy + "/data").c_str())));
  ASSERT_EQ(recorder.scheduled.size(), 5u);
  std::vector<std::string> libraries(recorder.scheduled.begin(), recorder.scheduled.begin() + 3);
  std::sort(libraries.begin(), libraries.end());  // In listing order, which may be any.
  EXPECT_EQ(libraries, (std::vector<std::string>{copy + "/PATCH.DLL", copy + "/libssl.dll",
                                                 copy + "/zlib.dll"}));
  EXPECT_EQ(recorder.scheduled[3], copy + "/dorvane.exe");
  EXPECT_EQ(recorder.scheduled[4], copy);
  // Scheduled files stay until the restart; the dot file is never scheduled.
  EXPECT_TRUE(CXFileSystem::Exists(CXString((copy + "/dorvane.exe").c_str())));
  EXPECT_TRUE(CXFileSystem::Exists(CXString((copy + "/.keep").c_str())));
}

TEST(SelfDeleteOnExit, UnexpectedFileLeavesTheFolderUntouched) {
  TestFolder folder;
  const std::string copy = MakeProgramCopy(folder);
  std::ofstream(copy + "/readme.txt", std::ios::binary) << "x";
  Recorder recorder;
  RemoveProgramCopy(CXString((copy + "/dorvane.exe").c_str()), recorder.Actions());

  EXPECT_EQ(recorder.messages,
            std::vector<std::string>{"Unexpected file in patch folder|" + copy + "/readme.txt"});
  EXPECT_TRUE(recorder.scheduled.empty());
  EXPECT_TRUE(CXFileSystem::Exists(CXString((copy + "/data/locale/US.txt").c_str())));
}

TEST(SelfDeleteOnExit, ReleasesTheApplicationObjectAndTheWorkerHostOnce) {
  InitialiseFramework();
  GetRunOptions().selfDeleteOnExit = false;
  int releases = 0;
  SetApplicationObjectRelease([&releases] { ++releases; });
  ASSERT_NE(CXWorkerHost::GetGlobal(), nullptr);
  ASSERT_TRUE(CXWorkerHost::IsAvailable());

  SelfDeleteOnExit();
  EXPECT_EQ(releases, 1);
  EXPECT_FALSE(CXWorkerHost::IsAvailable());
  SelfDeleteOnExit();  // Nothing is left to release.
  EXPECT_EQ(releases, 1);
  ShutDownFramework();
}

}  // namespace
