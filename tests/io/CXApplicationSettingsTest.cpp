/*
 * Exercises the settings store in three states. The singleton is one instance for every thread. A
 * store that was never opened only logs and hands back DNValue's shared instance. An opened store
 * keeps one record per label and rewrites its text file on every set. Records are memory values
 * with a single "width" child, read back through FindChild. A store whose file cannot be created
 * logs the failure but still serves the record from memory.
 */
#include "io/CXApplicationSettings.h"

#include "io/FileTestSupport.h"
#include "io/StreamTestSupport.h"
#include "io/TextConfig.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/CXRefPtr.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"
#include "foundation/support/TestThreads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

DNValueRef MakeRecord(int32_t width) {
  DNValueRef record = DNMemoryValue::Create();
  record->SetChildData(DNData::FromString("width"), DNData::FromInt(width));
  return record;
}

TEST(CXApplicationSettings, SingletonIsOneStoreForAllThreads) {
  CXRefPtr<CXApplicationSettings> fromOtherThread;
  // The singleton is fetched first on another thread, so equal pointers show it is process-wide
  // rather than per thread.
  ASSERT_TRUE(RunOnThread([&] { fromOtherThread = CXApplicationSettings::GetSingleton(); }));
  const CXRefPtr<CXApplicationSettings> first = CXApplicationSettings::GetSingleton();
  const CXRefPtr<CXApplicationSettings> second = CXApplicationSettings::GetSingleton();
  ASSERT_NE(first.Get(), nullptr);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(first.Get(), fromOtherThread.Get());
}

// This program never opens the store: elements always start from their defaults.
TEST(CXApplicationSettings, ClosedStoreOnlyLogs) {
  const CXRefPtr<CXApplicationSettings> settings = CXApplicationSettings::GetSingleton();
  CapturedLog log;
  settings->SetSettingsByLabel("main-window", MakeRecord(800));
  // Exactly one log line, naming the label, and nothing is stored.
  ASSERT_EQ(log.Get().size(), 1u);
  EXPECT_EQ(log.Get()[0],
            "CXApplicationSettings::SetSettingsByLabel> can't save settings 'main-window' while "
            "settings are not open");
  // Compared by pointer: an unsaved label yields the shared instance itself.
  EXPECT_EQ(settings->GetSettingsByLabel("main-window").Get(), DNValue::GetSharedInstance());
}

TEST(CXApplicationSettings, OpenStoreRewritesTheSettingsFile) {
  InitialiseDNTranslators();
  TestFolder folder;
  const std::string path = PathIn(folder, "settings.txt");
  // A separate store is made here rather than the singleton, so opening a file does not affect the
  // closed-store test.
  const CXRefPtr<CXApplicationSettings> settings = CXMakeRef<CXApplicationSettings>();
  settings->Open(CXString(path.c_str()));
  settings->SetSettingsByLabel("main-window", MakeRecord(800));
  settings->SetSettingsByLabel("log-pane", MakeRecord(300));
  // A second set for the same label replaces its record, so three sets leave two labels.
  settings->SetSettingsByLabel("main-window", MakeRecord(1024));
  EXPECT_EQ(settings->GetSettingsByLabel("main-window")
                ->FindChild(DNData::FromString("width"))
                ->GetValue()
                ->GetInt(0),
            1024);

  // The file is read back and parsed independently, showing it holds both labels and the latest
  // width.
  const DNValueRef written = TextConfig::ReadFromString(CXString(ReadFileBytes(path).c_str()));
  EXPECT_EQ(written->GetChildCount(), 2u);
  EXPECT_EQ(written->FindChild(DNData::FromString("main-window"))
                ->GetValue()
                ->FindChild(DNData::FromString("width"))
                ->GetValue()
                ->GetInt(0),
            1024);

  // A file that cannot be created is logged; the record stays in memory.
  const CXRefPtr<CXApplicationSettings> unwritable = CXMakeRef<CXApplicationSettings>();
  // The "missing" folder is never created, so the file under it cannot be made.
  unwritable->Open(CXString(PathIn(folder, "missing/settings.txt").c_str()));
  CapturedLog log;
  unwritable->SetSettingsByLabel("pane", MakeRecord(5));
  ASSERT_EQ(log.Get().size(), 2u);  // The stream's own line, then the store's.
  EXPECT_EQ(log.Get()[1],
            "CXApplicationSettings::SetSettingsByLabel> failed to create settings "
            "file: " +
                PathIn(folder, "missing/settings.txt"));
  EXPECT_EQ(unwritable->GetSettingsByLabel("pane")
                ->FindChild(DNData::FromString("width"))
                ->GetValue()
                ->GetInt(0),
            5);
}

}  // namespace
