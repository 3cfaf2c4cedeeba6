// CXOSSoupTest.cpp - the clipboard's formats and payload layouts, the data of a drop (file
// lists and text, wide and narrow) and the OLE objects of a drag this program starts.
#include "window/CXOSSoup.h"

#include "window/CXUIWindowServices.h"
#include "window/support/NamedTestLock.h"
#include "window/support/WindowTestSupport.h"
#include "foundation/support/TestText.h"
// After the framework's headers: OLE's headers declare a global "byte".
#include "window/CXOSSoupDragObjects.h"
#include "ui/UICustomControl.h"
#include "ui/UICustomControlDropTarget.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Copies exactly count bytes, NULs included, so a payload with embedded zeros survives intact.
std::string Bytes(const void* data, size_t count) {
  return std::string(static_cast<const char*>(data), count);
}

// What the clipboard holds under a format, read with the raw API.
std::string RawClipboard(UINT format) {
  std::string bytes;
  if (!::OpenClipboard(nullptr)) {
    return bytes;
  }
  if (HGLOBAL block = ::GetClipboardData(format)) {
    if (const void* data = ::GlobalLock(block)) {
      bytes = Bytes(data, ::GlobalSize(block));
      ::GlobalUnlock(block);
    }
  }
  ::CloseClipboard();
  return bytes;
}

// Puts raw bytes on the (emptied) clipboard under a format.
void PutRawClipboard(UINT format, const std::string& bytes) {
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  HGLOBAL block = CopyToGlobalMemory(bytes.data(), bytes.size());
  ASSERT_NE(::SetClipboardData(format, block), nullptr);
  ::CloseClipboard();
}

class ClipboardTest : public ::testing::Test {
 protected:
  // Each test stops at SetUp unless the clipboard lock is held.
  void SetUp() override { ASSERT_TRUE(lock.IsHeld()); }
  ClipboardTestLock lock;
};

// Closing the writing clipboard at the end of the braces lets the raw read see the data. Each lone
// LF goes out as CRLF, and an existing CRLF stays single. That gives 5+5+7+1 = 18 wide units, with
// é as one unit. Read back, the text has plain LFs and é takes two UTF-8 bytes, 16 bytes in all.
TEST_F(ClipboardTest, TextGoesOutWithCrLfAndComesBackWithLf) {
  const std::string text = "one\ntwo\r\nthree\n\xc3\xa9";
  {
    CXOSSoupClipboard clipboard(true);
    clipboard.SetData(0, "TEXT", text.data(), static_cast<uint32_t>(text.size()));
  }
  const std::wstring expectedWide(L"one\r\ntwo\r\nthree\r\n\x00e9", 18);
  const std::string raw = RawClipboard(CF_UNICODETEXT);
  // Needs 18 units plus a terminating NUL, at 2 bytes each: 38 bytes.
  ASSERT_GE(raw.size(), (expectedWide.size() + 1) * 2);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(raw.data()), expectedWide.size() + 1),
            expectedWide + L'\0');

  CXOSSoupClipboard clipboard(false);
  const std::string lf = "one\ntwo\nthree\n\xc3\xa9";
  EXPECT_TRUE(clipboard.HasFormat(0, "TEXT"));
  EXPECT_EQ(clipboard.GetDataSize(0, "TEXT"), lf.size());
  // The buffer has exactly the text's size and no room for a NUL, and the read still succeeds.
  std::vector<char> buffer(lf.size(), 'x');
  EXPECT_EQ(clipboard.GetData(0, "TEXT", buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
  EXPECT_EQ(Bytes(buffer.data(), buffer.size()), lf);
}

// Reading stops at the first NUL. "ab\r\ncd" becomes "ab\ncd", 5 bytes, and the size does not
// count a terminator.
TEST_F(ClipboardTest, TextIsReadUpToItsFirstNul) {
  const std::wstring wide(L"ab\r\ncd\0ef\0", 10);
  PutRawClipboard(CF_UNICODETEXT, Bytes(wide.data(), wide.size() * sizeof(wchar_t)));
  CXOSSoupClipboard clipboard(false);
  EXPECT_EQ(clipboard.GetDataSize(0, "TEXT"), 5u);
  char buffer[8] = {};
  EXPECT_EQ(clipboard.GetData(0, "TEXT", buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::string(buffer), "ab\ncd");
}

// The registered format is stored as a four-byte little-endian length, 10 here, followed by the
// payload. GetDataSize reports only the payload. Rows cover a larger buffer, which gets zero
// padding, an exact buffer, a short buffer, which is filled and returns kSoupTruncated, and a null
// buffer, which is left untouched.
TEST_F(ClipboardTest, RegisteredFormatHoldsALengthPrefixedBlock) {
  const std::string payload = "0123456789";
  {
    CXOSSoupClipboard clipboard(true);
    clipboard.SetData(0, "RTF", payload.data(), static_cast<uint32_t>(payload.size()));
  }
  const std::string raw = RawClipboard(::RegisterClipboardFormatA("RTF"));
  ASSERT_GE(raw.size(), 14u);
  EXPECT_EQ(raw.substr(0, 14), std::string("\x0a\0\0\0", 4) + payload);

  CXOSSoupClipboard clipboard(false);
  EXPECT_EQ(clipboard.GetDataSize(0, "RTF"), 10u);
  struct Case {
    const char* name;
    bool nullBuffer;
    uint32_t size;
    int32_t result;
    std::string expected;  // The whole buffer afterwards.
  };
  const Case cases[] = {
      {"Fits", false, 12, 0, payload + std::string(2, '\0')},
      {"Exact", false, 10, 0, payload},
      {"Truncated", false, 8, kSoupTruncated, payload.substr(0, 8)},
      {"NullBuffer", true, 8, kSoupBadBuffer, std::string(8, 'x')},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<char> buffer(row.size, 'x');
    EXPECT_EQ(clipboard.GetData(0, "RTF", row.nullBuffer ? nullptr : buffer.data(), row.size),
              row.result);
    EXPECT_EQ(Bytes(buffer.data(), buffer.size()), row.expected);
  }
}

// Only item 0 is written, so the write to item 1 is ignored and the item count stays at 1. Each
// missing read returns kSoupMissingFormat and zero-fills the caller's buffer.
TEST_F(ClipboardTest, MissingFormatsAndItemsFindNothing) {
  const std::string payload = "abc";
  CXOSSoupClipboard clipboard(true);
  clipboard.SetData(0, "TEXT", payload.data(), 3);
  clipboard.SetData(0, "DorvaneTestFormat", payload.data(), 3);
  clipboard.SetData(1, "DorvaneTestOther", payload.data(), 3);  // Item 1: nothing.
  EXPECT_EQ(clipboard.GetItemCount(), 1);
  EXPECT_EQ(clipboard.GetFormatCount(1), 0);
  EXPECT_FALSE(clipboard.HasFormat(0, "DorvaneTestOther"));
  struct Case {
    const char* name;
    int32_t item;
    const char* format;
  };
  const Case cases[] = {
      {"ItemOneText", 1, "TEXT"},
      {"ItemOneRegistered", 1, "DorvaneTestFormat"},
      {"NeverWritten", 0, "DorvaneTestNeverWritten"},
      {"WrittenForItemOne", 0, "DorvaneTestOther"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(clipboard.GetDataSize(row.item, row.format), 0u);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(clipboard.GetData(row.item, row.format, buffer, sizeof(buffer)), kSoupMissingFormat);
    EXPECT_EQ(Bytes(buffer, sizeof(buffer)), std::string(4, '\0'));
  }
  // Only CF_UNICODETEXT has a name; the registered format is listed without one.
  std::vector<std::string> names;
  // Runs one index past the format count, to show that an out-of-range index gives an empty name.
  for (int32_t i = 0; i < clipboard.GetFormatCount(0) + 1; ++i) {
    const CXString name = clipboard.GetFormatName(0, i);
    names.emplace_back(name.GetData(), static_cast<size_t>(name.GetLength()));
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "TEXT"), 1);
  EXPECT_EQ(names.back(), "");  // One past the last format.
}

TEST_F(ClipboardTest, BlockLongerThanItsLengthFieldAllowsIsMissing) {
  const UINT format = ::RegisterClipboardFormatA("DorvaneTestLong");
  struct Case {
    const char* name;
    std::string block;
    uint32_t size;
  };
  // Rows: a length field that exceeds the six bytes after it, a block too short to hold the
  // four-byte field, and a length of 3 whose extra trailing bytes are ignored.
  const Case cases[] = {
      {"LengthBeyondBlock", std::string("\x64\0\0\0abcdef", 10), 0},
      {"ShorterThanLengthField", std::string("\x01\0", 2), 0},
      {"LengthFits", std::string("\x03\0\0\0abcdef", 10), 3},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row replaces the clipboard's content and reads it through a fresh clipboard object.
    PutRawClipboard(format, row.block);
    CXOSSoupClipboard clipboard(false);
    EXPECT_EQ(clipboard.GetDataSize(0, "DorvaneTestLong"), row.size);
    char buffer[16] = {};
    EXPECT_EQ(clipboard.GetData(0, "DorvaneTestLong", buffer, sizeof(buffer)),
              row.size > 0 ? 0 : kSoupMissingFormat);
  }
}

// With windows registered and the clipboard to itself.
class ClipboardWindowTest : public WindowTest {
 protected:
  // The base SetUp runs first, so windows are registered before the lock is checked.
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(lock.IsHeld());
  }
  ClipboardTestLock lock;
};

// Writing while a visible window of the program is in front makes that window the clipboard owner.
TEST_F(ClipboardWindowTest, FrontWindowOwnsWhatIsWritten) {
  CXUIWindow* window = MakeWindow(30, 30, 200, 100);
  window->SetVisible(true);
  CXOSSoupClipboard clipboard(true);
  clipboard.SetData(0, "TEXT", "owned", 5);
  EXPECT_EQ(::GetClipboardOwner(), window->GetHWND());
  EXPECT_EQ(clipboard.GetDataSize(0, "TEXT"), 5u);
}

// ---- Drops ----

// A data object offering fixed global blocks by clipboard format. It lives on the stack, so
// its count only shows the references taken and given back.
class FakeDataObject : private IDataObject {
 public:
  // Private inheritance keeps the COM methods off the class's own surface. Callers get the
  // interface only through GetInterface.
  explicit FakeDataObject(std::map<CLIPFORMAT, std::string> blocks) : m_blocks(std::move(blocks)) {}
  virtual ~FakeDataObject() = default;
  IDataObject* GetInterface() { return this; }

  // Refuses every interface, and clears the out pointer as COM expects.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // AddRef and Release only count and never delete, so the stack-held object outlives its
  // references.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_count; }
  // Each call copies the block into new global memory. pUnkForRelease is null, so the receiver
  // frees the block itself. Only cfFormat is checked; tymed and lindex are ignored.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    const auto found = m_blocks.find(format->cfFormat);
    if (found == m_blocks.end()) {
      return DV_E_FORMATETC;
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = CopyToGlobalMemory(found->second.data(), found->second.size());
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  // Starts at 1 for the test's own reference. It is public so tests can check that the wrapper's
  // references balance.
  ULONG m_count = 1;

 private:
  std::map<CLIPFORMAT, std::string> m_blocks;
};

// A CF_HDROP block listing the names (each NUL-terminated, then a final NUL).
std::string DropFiles(const std::vector<std::wstring>& names, bool wide) {
  DROPFILES header = {};
  header.pFiles = sizeof(header);
  header.fWide = wide;
  std::string block = Bytes(&header, sizeof(header));
  for (const std::wstring& name : names) {
    if (wide) {
      block += Bytes(name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    } else {
      for (wchar_t unit : name) {
        block.push_back(static_cast<char>(unit));  // Test names are single bytes.
      }
      block.push_back('\0');
    }
  }
  block += wide ? std::string(2, '\0') : std::string(1, '\0');
  return block;
}

// Leaves one byte beyond the reported size. The string stops at the first NUL, and any nonzero
// result reads as "<failed>".
std::string ReadItem(CXOSSoup& soup, int32_t item, const char* format) {
  std::vector<char> buffer(soup.GetDataSize(item, format) + 1, 'x');
  if (soup.GetData(item, format, buffer.data(), static_cast<uint32_t>(buffer.size())) != 0) {
    return "<failed>";
  }
  return std::string(buffer.data());
}

// Every dropped name becomes its own item, with a single "filepath" format. A size of 11 is the 10
// characters of "C:\one.txt" plus a NUL. Item 3 is past the end. A 5-byte buffer gets four
// characters and a NUL, and the call returns kSoupTruncated. A null buffer or a zero size returns
// kSoupBadBuffer.
TEST(CXOSSoupDrag, FileListGivesOneFilePathPerName) {
  const std::vector<std::wstring> names = {L"C:\\one.txt", L"C:\\two\\b.bin", L"D:\\3"};
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    FakeDataObject data({{CF_HDROP, DropFiles(names, wide)}});
    {
      CXOSSoupDrag drag(data.GetInterface());
      EXPECT_EQ(drag.GetItemCount(), 3);
      EXPECT_EQ(drag.GetDataSize(0, "filepath"), 11u);
      EXPECT_EQ(ReadItem(drag, 0, "filepath"), "C:\\one.txt");
      EXPECT_EQ(ReadItem(drag, 1, "filepath"), "C:\\two\\b.bin");
      EXPECT_EQ(ReadItem(drag, 2, "filepath"), "D:\\3");
      EXPECT_EQ(drag.GetFormatCount(2), 1);
      EXPECT_EQ(Text(drag.GetFormatName(2, 0)), "filepath");
      char buffer[32];
      EXPECT_EQ(drag.GetData(3, "filepath", buffer, sizeof(buffer)), kSoupMissingFormat);
      EXPECT_EQ(drag.GetDataSize(3, "filepath"), 0u);
      EXPECT_FALSE(drag.HasFormat(3, "filepath"));
      EXPECT_EQ(drag.GetFormatCount(3), 0);
      // A name that does not fit with its NUL is cut and reported.
      char small[5] = {'x', 'x', 'x', 'x', 'x'};
      EXPECT_EQ(drag.GetData(0, "filepath", small, sizeof(small)), kSoupTruncated);
      EXPECT_EQ(Bytes(small, sizeof(small)), std::string("C:\\o\0", 5));
      EXPECT_EQ(drag.GetData(0, "filepath", nullptr, 8), kSoupBadBuffer);
      EXPECT_EQ(drag.GetData(0, "filepath", small, 0), kSoupBadBuffer);
      EXPECT_EQ(drag.GetData(0, "other", buffer, sizeof(buffer)), kSoupMissingFormat);
    }
    // The wrapper took a reference and gave it back when it went out of scope.
    EXPECT_EQ(data.m_count, 1u);  // The wrapper's reference is given back.
  }
}

// Narrow names and narrow text are converted through the ANSI code page into UTF-8. é becomes two
// bytes, so "C:\café" needs 8 bytes plus a NUL, making 9. Going the other way, the drag source
// turns the UTF-8 text back into single bytes plus a NUL.
TEST(CXOSSoupDrag, NarrowNamesAndTextAreConvertedFromTheAnsiCodePage) {
  if (::GetACP() != 1252) {
    GTEST_SKIP() << "the conversion table below is code page 1252's";
  }
  FakeDataObject files({{CF_HDROP, DropFiles({L"C:\\caf\x00e9"}, false)}});
  CXOSSoupDrag fileDrag(files.GetInterface());
  EXPECT_EQ(fileDrag.GetDataSize(0, "filepath"), 9u);  // The é takes two UTF-8 bytes.
  EXPECT_EQ(ReadItem(fileDrag, 0, "filepath"), "C:\\caf\xc3\xa9");

  FakeDataObject text({{CF_TEXT, std::string("caf\xe9\0", 5)}});
  CXOSSoupDrag textDrag(text.GetInterface());
  EXPECT_EQ(ReadItem(textDrag, 0, "TEXT"), "caf\xc3\xa9");

  // The text a drag offers goes out in the code page.
  CXOSSoupDrag source;
  source.SetData(0, "TEXT", "caf\xc3\xa9", 5);
  // Asks for CF_TEXT in global memory: no target device, the content aspect, and lindex -1 for all
  // of the data.
  FORMATETC format = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  ASSERT_EQ(source.GetDataObject()->GetData(&format, &medium), S_OK);
  const char* bytes = static_cast<const char*>(::GlobalLock(medium.hGlobal));
  EXPECT_EQ(Bytes(bytes, ::GlobalSize(medium.hGlobal)), std::string("caf\xe9\0", 5));
  ::GlobalUnlock(medium.hGlobal);
  ::ReleaseStgMedium(&medium);
}

// CF_TEXT becomes one item, cut at its first NUL. Only "filepath" is listed, yet "TEXT" reads the
// same data. The size of 6 counts "hello" plus its NUL. A short buffer gets a cut, NUL-terminated
// text, with result 0. Text that is empty at its first byte gives no items.
TEST(CXOSSoupDrag, PlainTextIsOneItemUpToItsFirstNul) {
  FakeDataObject data({{CF_TEXT, std::string("hello\0junk\0", 11)}});
  CXOSSoupDrag drag(data.GetInterface());
  EXPECT_EQ(drag.GetItemCount(), 1);
  EXPECT_EQ(drag.GetFormatCount(0), 1);
  EXPECT_EQ(Text(drag.GetFormatName(0, 0)), "filepath");
  EXPECT_EQ(Text(drag.GetFormatName(0, 1)), "");
  for (const char* format : {"TEXT", "filepath"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(drag.GetDataSize(0, format), 6u);
    EXPECT_EQ(ReadItem(drag, 0, format), "hello");
    char buffer[8];
    EXPECT_EQ(drag.GetData(1, format, buffer, sizeof(buffer)), kSoupMissingFormat);
    // A text is cut without complaint.
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(drag.GetData(0, format, small, sizeof(small)), 0);
    EXPECT_EQ(Bytes(small, 3), std::string("he\0", 3));
  }

  FakeDataObject empty({{CF_TEXT, std::string("\0", 1)}});
  CXOSSoupDrag emptyDrag(empty.GetInterface());
  EXPECT_EQ(emptyDrag.GetItemCount(), 0);
  EXPECT_FALSE(emptyDrag.HasFormat(0, "TEXT"));
}

TEST(CXOSSoupDrag, DropTargetsWrapTheirDataAsDragData) {
  CXUIWindowServices::Register();
  // Exchanging in an empty set returns the installed calls. They are put back straight after, so
  // Unregister has them to remove.
  const UIDragDataCalls calls = ExchangeUIDragDataCalls(UIDragDataCalls());
  static_cast<void>(ExchangeUIDragDataCalls(calls));  // Only read: put back.
  ASSERT_NE(calls.wrap, nullptr);
  ASSERT_NE(calls.destroy, nullptr);
  FakeDataObject data({{CF_TEXT, std::string("dropped\0", 8)}});
  // Wrapping takes a reference on the data object, which brings the count to 2. destroy gives it
  // back.
  CXOSSoupDrag* drag = calls.wrap(data.GetInterface());
  EXPECT_EQ(data.m_count, 2u);
  EXPECT_EQ(ReadItem(*drag, 0, "TEXT"), "dropped");
  calls.destroy(drag);
  EXPECT_EQ(data.m_count, 1u);
  CXUIWindowServices::Unregister();
  EXPECT_EQ(ExchangeUIDragDataCalls(UIDragDataCalls()).wrap, nullptr);
}

// With nothing set, reads return kSoupNoData and TrackDrag returns 0. A "filepath" write, a write
// to item 1 and a null payload are all ignored, so no data object exists yet. The first TEXT is
// kept, and later writes change nothing.
TEST(CXOSSoupDrag, DragSourceOffersOnlyItsFirstText) {
  CXOSSoupDrag drag;
  char buffer[16];
  EXPECT_EQ(drag.GetItemCount(), 0);
  EXPECT_EQ(drag.GetData(0, "TEXT", buffer, sizeof(buffer)), kSoupNoData);
  EXPECT_EQ(drag.TrackDrag(7), 0);  // Nothing to drag.
  drag.SetData(0, "filepath", "x", 1);
  drag.SetData(1, "TEXT", "x", 1);
  drag.SetData(0, "TEXT", nullptr, 4);
  EXPECT_EQ(drag.GetDataObject(), nullptr);
  drag.SetData(0, "TEXT", "first", 5);
  drag.SetData(0, "TEXT", "second", 6);  // Ignored: the drag has its data.
  EXPECT_EQ(drag.GetItemCount(), 1);
  EXPECT_EQ(ReadItem(drag, 0, "TEXT"), "first");
  EXPECT_EQ(drag.TrackDrag(0), 0);  // Nothing allowed: no drag loop.
}

// The data object accepts only CF_TEXT with lindex -1 in global memory. QueryGetData and GetData
// give the same answer for every row.
TEST(CXOSSoupDrag, DataObjectAnswersTable) {
  CXOSSoupDrag drag;
  drag.SetData(0, "TEXT", "abc", 3);
  IDataObject* data = drag.GetDataObject();
  ASSERT_NE(data, nullptr);
  struct Case {
    const char* name;
    CLIPFORMAT format;
    LONG lindex;
    DWORD tymed;
    HRESULT result;
  };
  const Case cases[] = {
      {"Text", CF_TEXT, -1, TYMED_HGLOBAL, S_OK},
      {"UnicodeText", CF_UNICODETEXT, -1, TYMED_HGLOBAL, DV_E_FORMATETC},
      {"Lindex", CF_TEXT, 0, TYMED_HGLOBAL, DV_E_LINDEX},
      {"Stream", CF_TEXT, -1, TYMED_ISTREAM, DV_E_TYMED},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FORMATETC format = {row.format, nullptr, DVASPECT_CONTENT, row.lindex, row.tymed};
    EXPECT_EQ(data->QueryGetData(&format), row.result);
    STGMEDIUM medium = {};
    const HRESULT got = data->GetData(&format, &medium);
    EXPECT_EQ(got, row.result);
    if (got == S_OK) {
      EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
      EXPECT_EQ(medium.pUnkForRelease, nullptr);
      ::ReleaseStgMedium(&medium);
    }
  }
  // A null format is refused. Enumeration is left to the registry through OLE_S_USEREG.
  EXPECT_EQ(data->QueryGetData(nullptr), DV_E_FORMATETC);
  IEnumFORMATETC* formats = nullptr;
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), OLE_S_USEREG);
  EXPECT_EQ(data->GetDataHere(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(data->DUnadvise(0), E_NOTIMPL);

  // The pointer starts as 1 to show that a refused query overwrites it with null. The IUnknown
  // query adds a reference, so releasing it returns 1: the drag still holds its own.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(data->QueryInterface(IID_IDropSource, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(data->QueryInterface(IID_IUnknown, &object), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);

  // A medium of another type is refused; an empty object has nothing to give.
  auto* fresh = new CXOSSoupDrag_IDataObject();
  FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(fresh->QueryGetData(&text), E_UNEXPECTED);
  STGMEDIUM stream = {};
  stream.tymed = TYMED_ISTREAM;
  EXPECT_EQ(fresh->SetData(&text, &stream, FALSE), DV_E_TYMED);
  EXPECT_EQ(fresh->SetData(&text, nullptr, FALSE), DV_E_TYMED);
  EXPECT_EQ(fresh->AddRef(), 2u);
  EXPECT_EQ(fresh->Release(), 1u);
  EXPECT_EQ(fresh->Release(), 0u);
}

// Escape cancels even while the left button is held. A released left button drops, whatever other
// keys are down. A held button returns S_OK, which keeps the drag going.
TEST(CXOSSoupDrag, DropSourceFollowsEscapeAndTheLeftButton) {
  auto* source = new CXOSSoupDrag_IDragSource();
  struct Case {
    const char* name;
    BOOL escape;
    DWORD keys;
    HRESULT result;
  };
  const Case cases[] = {
      {"Escape", TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
      {"Released", FALSE, 0, DRAGDROP_S_DROP},
      {"ReleasedWithShift", FALSE, MK_SHIFT, DRAGDROP_S_DROP},
      {"Held", FALSE, MK_LBUTTON, S_OK},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(source->QueryContinueDrag(row.escape, row.keys), row.result);
  }
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  void* object = nullptr;
  EXPECT_EQ(source->QueryInterface(IID_IDataObject, &object), E_NOINTERFACE);
  EXPECT_EQ(source->Release(), 0u);
}

}  // namespace
