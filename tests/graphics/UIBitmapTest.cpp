// UIBitmapTest.cpp - preparing pictures for blending, and the cache of pictures loaded from
// files: sharing, retries, refusals and the purge of idle entries.
#include "graphics/UIBitmap.h"

#include "concurrency/CXFramework.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXEvent.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/KeyedObject.h"
#include "foundation/support/TestFolder.h"
#include "io/CXStreamStaticBuffer.h"
#include "support/TestBmpFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

// Reaches the cache's clock and entries.
class UIBitmapTestApi {
 public:
  // Puts a fake clock in force while it lives; its time starts at start milliseconds.
  class ScopedClock {
   public:
    explicit ScopedClock(int64_t start) : m_previous(UIBitmap::s_clock) {
      Now() = start;
      UIBitmap::s_clock = &Read;
    }
    ~ScopedClock() { UIBitmap::s_clock = m_previous; }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

    void Set(int64_t milliseconds) { Now() = milliseconds; }

   private:
    static int64_t& Now() {
      static int64_t now = 0;
      return now;
    }
    static CXTime Read() { return CXTime(Now()); }

    CXTime (*m_previous)();
  };

  static int32_t EntryState(const std::string& path) {
    return UIBitmap::GetCacheEntryState(CXString(path.c_str()));
  }
};

namespace {

CXRefPtr<UIBitmap> Load(const std::string& path) {
  return UIBitmap::GetForPath(CXString(path.c_str()));
}

std::vector<uint8_t> SmallBmp() {
  return MakeTestBmp24({{{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}}});
}

TEST(UIBitmap, PrepareForGDIPremultipliesAndSwapsRedAndBlue) {
  CXBitmap source;
  ASSERT_EQ(source.SetBounds(Box2i(0, 0, 2, 1)), CXResult::OK);
  const float pixels[8] = {1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f};
  ASSERT_TRUE(source.WritePixels(0, 0, 2, pixels, nullptr));
  const CXRefPtr<UIBitmap> bitmap = CXMakeRef<UIBitmap>();
  ASSERT_EQ(bitmap->SetFromBitmap(source), CXResult::OK);

  float read[8] = {};
  ASSERT_TRUE(bitmap->ReadPixels(0, 0, 2, read, nullptr));
  const float expected[8] = {0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f};
  for (int index = 0; index < 8; ++index) {
    SCOPED_TRACE(index);
    EXPECT_NEAR(read[index], expected[index], 1.0f / 255.0f);
  }
  // In memory: blue, green, red, alpha, premultiplied, as AlphaBlend reads them.
  const uint8_t* bytes = bitmap->GetPixelData();
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0x7F);
  EXPECT_EQ(bytes[3], 0x7F);

  int32_t width = -1;
  int32_t height = -1;
  bitmap->GetSize(width, height);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  const CXRefPtr<UIBitmap> empty = CXMakeRef<UIBitmap>();
  empty->GetSize(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  empty->PrepareForGDI();  // Nothing to convert: no store.
  EXPECT_FALSE(empty->HasPixels());
}

TEST(UIBitmap, FromStreamAcceptsOnlyWholeBmpData) {
  const std::vector<uint8_t> valid = SmallBmp();
  std::vector<uint8_t> truncated(valid.begin(), valid.end() - 3);
  std::vector<uint8_t> notBmp = valid;
  notBmp[1] = 'A';
  const struct {
    const char* name;
    const std::vector<uint8_t>* data;
    const char* type;
    bool expected;
  } kCases[] = {
      {"Bmp", &valid, "bmp", true},
      {"TypeId", &valid, "com.microsoft.bmp", true},
      {"UpperCaseType", &valid, "BMP", false},
      {"Png", &valid, "png", false},
      {"Truncated", &truncated, "bmp", false},
      {"NotBm", &notBmp, "bmp", false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    CXStreamStaticBuffer stream;
    stream.OpenReadOnly(row.data->data(), row.data->size());
    const CXRefPtr<UIBitmap> bitmap = UIBitmap::FromStream(stream, row.type);
    EXPECT_EQ(static_cast<bool>(bitmap), row.expected);
    if (bitmap) {
      int32_t width = 0;
      int32_t height = 0;
      bitmap->GetSize(width, height);
      EXPECT_EQ(width, 2);
      EXPECT_EQ(height, 1);
    }
  }
}

TEST(UIBitmap, CacheSharesOneObjectPerPathSpelling) {
  TestFolder folder;
  const std::string path = folder.PathOf("icon.bmp");
  ASSERT_TRUE(WriteTestFile(path, SmallBmp()));
  const CXRefPtr<UIBitmap> first = Load(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(Load(path).Get(), first.Get());
  const CXRefPtr<UIBitmap> otherCase = Load(folder.PathOf("ICON.bmp"));
  ASSERT_TRUE(otherCase);  // The same file under another spelling: a second object.
  EXPECT_NE(otherCase.Get(), first.Get());
}

TEST(UIBitmap, CacheRetriesMissingAndBrokenFiles) {
  TestFolder folder;
  const std::vector<uint8_t> valid = SmallBmp();
  const struct {
    const char* name;
    const char* file;
    std::vector<uint8_t> firstContent;  // Empty: the file does not exist at first.
  } kCases[] = {
      {"Missing", "later.bmp", {}},
      {"Truncated", "cut.bmp", std::vector<uint8_t>(valid.begin(), valid.end() - 4)},
      {"HeaderOnly", "header.bmp", std::vector<uint8_t>(valid.begin(), valid.begin() + 54)},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.PathOf(row.file);
    if (!row.firstContent.empty()) {
      ASSERT_TRUE(WriteTestFile(path, row.firstContent));
    }
    EXPECT_FALSE(Load(path));
    EXPECT_FALSE(Load(path));
    EXPECT_EQ(UIBitmapTestApi::EntryState(path), 0);  // Kept empty, neither cached nor half.
    ASSERT_TRUE(WriteTestFile(path, valid));
    EXPECT_TRUE(Load(path));  // Tried again.
    EXPECT_EQ(UIBitmapTestApi::EntryState(path), 1);
  }

  const std::string png = folder.PathOf("picture.png");
  ASSERT_TRUE(WriteTestFile(png, SmallBmp()));  // BMP bytes, but the type is the extension's.
  EXPECT_FALSE(Load(png));
  EXPECT_EQ(UIBitmapTestApi::EntryState(png), 0);
}

// Records the thread that destroys a picture: a dying keyed object tells its registers.
class DestructionWitness final : public KeyRegister {
 public:
  void Release(KeyedObject* object) override {
    m_thread = CXCurrentThreadId();
    m_released.Set();
    KeyRegister::Release(object);
  }
  bool WaitReleased() { return m_released.WaitUntil(CXDeadlineAfterMilliseconds(10000)); }
  int64_t GetThread() const { return m_thread.load(); }

 private:
  CXEvent m_released;
  std::atomic<int64_t> m_thread{0};
};

TEST(UIBitmap, PurgeReleasesIdleUnsharedPicturesOnAWorkerThread) {
  InitialiseFramework();
  struct ShutDown {
    ~ShutDown() { ShutDownFramework(); }
  } shutDown;
  TestFolder folder;
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) {
    ASSERT_TRUE(WriteTestFile(folder.PathOf(name), SmallBmp()));
  }
  UIBitmapTestApi::ScopedClock clock(1000000);
  const std::string a = folder.PathOf("a.bmp");
  const std::string b = folder.PathOf("b.bmp");
  // Never deleted: should the picture outlive this test, it must still find its register.
  DestructionWitness& witness = *new DestructionWitness();
  {
    CXRefPtr<UIBitmap> released = Load(a);
    ASSERT_TRUE(released);
    witness.Add(*released, 1);
  }
  const CXRefPtr<UIBitmap> held = Load(b);
  ASSERT_TRUE(held);

  clock.Set(1000000 + 5000);  // Exactly five seconds: not yet idle.
  ASSERT_TRUE(Load(folder.PathOf("c.bmp")));
  EXPECT_EQ(UIBitmapTestApi::EntryState(a), 1);
  EXPECT_TRUE(Load(a));  // A hit refreshes the entry and purges nothing.

  clock.Set(1000000 + 5000 + 5001);
  ASSERT_TRUE(Load(folder.PathOf("d.bmp")));
  EXPECT_EQ(UIBitmapTestApi::EntryState(a), -1);
  EXPECT_EQ(UIBitmapTestApi::EntryState(b), 1);  // Still held here, however old.
  EXPECT_EQ(UIBitmapTestApi::EntryState(folder.PathOf("c.bmp")), -1);
  ASSERT_TRUE(witness.WaitReleased());
  EXPECT_NE(witness.GetThread(), CXCurrentThreadId());
  EXPECT_NE(witness.GetThread(), 0);
}

}  // namespace
