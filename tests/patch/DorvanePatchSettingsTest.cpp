// DorvanePatchSettingsTest.cpp - the per-target settings file, its versions, the protected
// password, and the override by the settings option.
#include "patch/DorvanePatchSettings.h"

#include "io/CXPath.h"
#include "foundation/CXBase64.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A bundle id of this test case alone, so parallel cases never share a settings file; its
// folder goes with the object.
class SettingsBundle {
 public:
  // The id joins this process's id with the milliseconds since boot, so test processes running at
  // the same time never get the same settings file.
  SettingsBundle()
      : m_id("DorvanePatchSettingsTest-" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(::GetTickCount64())) {}
  // Removes the folder that holds the settings file, not just the file, so everything saved under
  // this id goes when the bundle does.
  ~SettingsBundle() {
    RemoveFolderTree(CXFileSystem::ToWindowsPath(GetParentPath(FilePath())).GetData());
  }
  const std::string& Id() const { return m_id; }
  CXString FilePath() const { return DorvanePatchSettings::GetSettingsFilePath(m_id); }
  // Reads in binary mode so that the NUL bytes of the version prefix and the "\r" line ends come
  // back exactly as written.
  std::string ReadFile() const {
    std::ifstream file(CXFileSystem::ToNativePath(FilePath()).c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  // Replaces the settings file with exactly these bytes, so a test can plant a hand-made entry;
  // binary mode keeps "\r" from being translated.
  void WriteFile(const std::string& bytes) const {
    std::ofstream(CXFileSystem::ToNativePath(FilePath()).c_str(), std::ios::binary) << bytes;
  }

 private:
  std::string m_id;
};

// Feeds the decoder one character at a time; each call may complete a group of up to three bytes,
// and count says how many of them are valid. Any decoder error returns a marker string that no
// expected value can match.
std::string DecodeBase64(const std::string& text) {
  std::string bytes;
  CXBase64Decoder decoder;
  for (const char c : text) {
    uint8_t group[3];
    int count = 0;
    if (decoder.Put(c, group, count) != CXResult::OK) {
      return "<bad base64>";
    }
    bytes.append(reinterpret_cast<const char*>(group), static_cast<size_t>(count));
  }
  return bytes;
}

// Fills every field except streams; the stream name and both URLs are fixed, so tests can check
// that these survive a round trip or an override.
DorvanePatchSettings MakeSettings(const char* user, const char* password, const char* stream) {
  DorvanePatchSettings settings;
  settings.userName = user;
  settings.password = password;
  settings.streamId = stream;
  settings.streamName = "Stream";
  settings.patchControlFileUrl = "https://h/control.txt";
  settings.patchDataFileUrl = "https://h/data.bin";
  return settings;
}

TEST(DorvanePatchSettings, TargetKeyIgnoresCaseDotsAndTrailingSlashes) {
  // The UTF-8 row's literals are split after "\x84", because a hex escape would otherwise take the
  // following 'B' (a hex digit) into the same character.
  const struct {
    const char* target;
    const char* key;
  } cases[] = {
      {"C:/Games/Host/", "c:/games/host"},
      {"C:/Games/Other/../Host", "c:/games/host"},
      {"C:/Games/./Host///", "c:/games/host"},
      {"//Server/Share/\xc3\x84"
       "Ber",
       "//server/share/\xc3\x84"
       "ber"},  // Only ASCII folds.
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(Text(DorvanePatchSettings::MakeTargetKey(row.target)), row.key);
  }
}

TEST(DorvanePatchSettings, SaveThenLoadFindsTheSameFolderWrittenOtherwise) {
  SettingsBundle bundle;
  const DorvanePatchSettings saved = MakeSettings("user", "secret pass", "beta");
  ASSERT_EQ(saved.Save(bundle.Id(), "C:/Games/Host/"), CXResult::OK);
  for (const char* target : {"c:/games/host", "C:/Games/Other/../Host"}) {
    SCOPED_TRACE(target);
    // The loaded object starts with wrong values and a stray stream, so any field that Load left
    // alone would show up.
    DorvanePatchSettings loaded = MakeSettings("wrong", "wrong", "wrong");
    loaded.streams["x"] = "y";
    loaded.Load(bundle.Id(), target);
    EXPECT_EQ(Text(loaded.userName), "user");
    EXPECT_EQ(Text(loaded.password), "secret pass");
    EXPECT_EQ(Text(loaded.streamId), "beta");
    EXPECT_EQ(Text(loaded.streamName), "Stream");
    EXPECT_EQ(Text(loaded.patchControlFileUrl), "https://h/control.txt");
    EXPECT_EQ(Text(loaded.patchDataFileUrl), "https://h/data.bin");
    // Load clears streams rather than keeping what the object held before.
    EXPECT_TRUE(loaded.streams.empty());
  }
}

TEST(DorvanePatchSettings, SavedEntryIsVersionTwoWithProtectedPassword) {
  SettingsBundle bundle;
  // A 300-character user name is too long for the short length form, so the record must use the
  // long one.
  DorvanePatchSettings saved = MakeSettings(std::string(300, 'u').c_str(), "Pa55word!", "beta");
  ASSERT_EQ(saved.Save(bundle.Id(), "C:/Host"), CXResult::OK);

  const std::string file = bundle.ReadFile();
  // Entries are lines of a quoted key and a quoted value, with the key in MakeTargetKey's
  // lower-case form of "C:/Host".
  const std::string keyAndQuote = "\"c:/host\" \"";
  const size_t key = file.find(keyAndQuote);
  ASSERT_NE(key, std::string::npos) << file;
  const size_t valueStart = key + keyAndQuote.size();
  const size_t valueEnd = file.find('"', valueStart);
  ASSERT_NE(valueEnd, std::string::npos);
  const std::string value = file.substr(valueStart, valueEnd - valueStart);
  ASSERT_GE(value.size(), 4u);
  // The value starts with the four raw version bytes, 0, 0, 0, 2, ahead of the base64 text.
  EXPECT_EQ(value.substr(0, 4), std::string("\0\0\0\2", 4));
  const std::string record = DecodeBase64(value.substr(4));
  // 300 bytes take the long length form.
  EXPECT_EQ(record.substr(0, 5), std::string("\xff\0\0\x01\x2c", 5));
  // The password appears neither in the file nor in the decoded record, yet Load returns it as it
  // was saved.
  EXPECT_EQ(file.find("Pa55word!"), std::string::npos);
  EXPECT_EQ(record.find("Pa55word!"), std::string::npos);

  DorvanePatchSettings loaded;
  loaded.Load(bundle.Id(), "C:/Host");
  EXPECT_EQ(Text(loaded.userName), std::string(300, 'u'));
  EXPECT_EQ(Text(loaded.password), "Pa55word!");
}

TEST(DorvanePatchSettings, SaveKeepsOtherTargets) {
  SettingsBundle bundle;
  ASSERT_EQ(MakeSettings("first", "one", "a").Save(bundle.Id(), "C:/First"), CXResult::OK);
  ASSERT_EQ(MakeSettings("second", "two", "b").Save(bundle.Id(), "C:/Second"), CXResult::OK);
  // Saving again under the same target replaces only that entry; the second target's entry still
  // loads unchanged.
  ASSERT_EQ(MakeSettings("first again", "three", "c").Save(bundle.Id(), "C:/First"), CXResult::OK);
  DorvanePatchSettings first;
  first.Load(bundle.Id(), "C:/First");
  EXPECT_EQ(Text(first.userName), "first again");
  DorvanePatchSettings second;
  second.Load(bundle.Id(), "C:/Second");
  EXPECT_EQ(Text(second.userName), "second");
  EXPECT_EQ(Text(second.password), "two");
}

TEST(DorvanePatchSettings, LoadsOlderVersionsAndRefusesDamagedEntries) {
  // Records of sized strings, base64 from python3: version 0 holds user, password, stream
  // id and stream name; version 1 adds the two URLs.
  const std::string v0 = "BHVzZXICcHcCczEKU3RyZWFtIE9uZQ==";
  const std::string v1 = "BHVzZXICcHcCczEKU3RyZWFtIE9uZQ9odHRwczovL2gvYy50eHQPaHR0cHM6Ly9oL2QuYmlu";
  // An unknown version or a value that is not base64 empties every field. A version prefix shorter
  // than four bytes reads as version 0 with an empty record.
  const struct {
    const char* name;
    std::string value;
    const char* user;
    const char* password;
    const char* streamName;
    const char* controlUrl;
  } cases[] = {
      {"Version0", std::string("\0\0\0\0", 4) + v0, "user", "pw", "Stream One", ""},
      {"Version1", std::string("\0\0\0\1", 4) + v1, "user", "pw", "Stream One", "https://h/c.txt"},
      {"ShortVersionReadsAsZero", std::string("\0\0", 2), "", "", "", ""},
      {"Version3", std::string("\0\0\0\3", 4) + v1, "", "", "", ""},
      {"NotBase64", std::string("\0\0\0\1", 4) + "!!!!", "", "", "", ""},
      // A version-1 record cut short: what is there reads, the rest is empty.
      {"Truncated", std::string("\0\0\0\1", 4) + "BHVzZXICcHc=", "user", "pw", "", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    SettingsBundle bundle;
    // The entry is planted by hand in the file's own form, under the key that "C:/Host/" folds to.
    bundle.WriteFile("\"c:/host\" \"" + row.value + "\"\r");
    // Wrong starting values show that Load resets the fields even when it refuses the entry.
    DorvanePatchSettings loaded = MakeSettings("wrong", "wrong", "wrong");
    loaded.Load(bundle.Id(), "C:/Host/");
    EXPECT_EQ(Text(loaded.userName), row.user);
    EXPECT_EQ(Text(loaded.password), row.password);
    EXPECT_EQ(Text(loaded.streamName), row.streamName);
    EXPECT_EQ(Text(loaded.patchControlFileUrl), row.controlUrl);
  }
}

TEST(DorvanePatchSettings, LoadWithoutTargetOrFileIsEmpty) {
  SettingsBundle bundle;
  DorvanePatchSettings loaded = MakeSettings("wrong", "wrong", "wrong");
  loaded.Load(bundle.Id(), "C:/Nowhere");
  EXPECT_TRUE(loaded.userName.IsEmpty());
  // With a saved entry present, the empty-target load below comes up empty because of the target,
  // not because the file is missing.
  ASSERT_EQ(MakeSettings("u", "p", "s").Save(bundle.Id(), "C:/Somewhere"), CXResult::OK);
  loaded = MakeSettings("wrong", "wrong", "wrong");
  loaded.Load(bundle.Id(), "");
  EXPECT_TRUE(loaded.userName.IsEmpty());
  EXPECT_TRUE(loaded.streamId.IsEmpty());
}

TEST(DorvanePatchSettings, OverrideReplacesOnlyTheKeysItCarries) {
  const struct {
    const char* name;
    const char* value;
    const char* user;
    const char* password;
    const char* stream;
  } cases[] = {
      // stream-id "beta"
      {"StreamOnly", "c3RyZWFtLWlkICJiZXRhIg0=", "user", "pass", "beta"},
      // username "u2", password "", stream-id "s2", stream-name "ignored"
      {"AllThree",
       "dXNlcm5hbWUgInUyIg1wYXNzd29yZCAiIg1zdHJlYW0taWQgInMyIg1zdHJlYW0tbmFtZSAiaWdub3JlZCIN", "u2",
       "", "s2"},
      {"NotBase64", "not base64!", "user", "pass", "alpha"},
      {"Empty", "", "user", "pass", "alpha"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    DorvanePatchSettings settings = MakeSettings("user", "pass", "alpha");
    // The override's value is base64 of config lines. Only the username, password and stream-id
    // keys it carries replace fields; a stream-name key changes nothing, and a value that is empty
    // or not base64 leaves all the fields as they were.
    ApplySettingsOverride(settings, row.value);
    EXPECT_EQ(Text(settings.userName), row.user);
    EXPECT_EQ(Text(settings.password), row.password);
    EXPECT_EQ(Text(settings.streamId), row.stream);
    EXPECT_EQ(Text(settings.streamName), "Stream");
    EXPECT_EQ(Text(settings.patchDataFileUrl), "https://h/data.bin");
  }
}

}  // namespace
