// CXOSSoup.cpp - the clipboard and the data of an OLE drag.
#include "window/CXOSSoup.h"

#include "window/CXUIWindow.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXTextUtilities.h"
// After the framework's headers: OLE's headers declare a global "byte".
#include "window/CXOSSoupDragObjects.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Matched against the caller's format name: on the clipboard it stands for CF_UNICODETEXT, in a
// drag for CF_TEXT.
constexpr const char kTextFormat[] = "TEXT";
constexpr const char kFilePathFormat[] = "filepath";
// The count is copied in with memcpy of a uint32_t, so it sits in the machine's byte order ahead
// of the payload.
constexpr uint32_t kLengthPrefixBytes = 4;

bool IsName(CXStringArgument name, const char* expected) {
  return CXString(name) == expected;
}

// The registered clipboard format of a name; 0 when it cannot be registered.
UINT RegisterFormat(CXStringArgument name) {
  const CXString text(name);  // Zero-terminated.
  // Registering a name already registered returns the same id, so a write and a later read under
  // one name meet on one format.
  return ::RegisterClipboardFormatA(text.GetData());
}

// Reads a locked global block; nothing when the block is missing or cannot be locked.
std::optional<std::string> ReadGlobalBlock(HGLOBAL block) {
  if (block == nullptr) {
    return std::nullopt;
  }
  // Locking gives the block's bytes, but GlobalSize may report more than was allocated, so callers
  // stop at a NUL or a stored length rather than trusting the size.
  const void* bytes = ::GlobalLock(block);
  if (bytes == nullptr) {
    return std::nullopt;
  }
  // The bytes are copied before the unlock, so the result stays valid after the block is released
  // or changes hands.
  std::string copy(static_cast<const char*>(bytes), ::GlobalSize(block));
  ::GlobalUnlock(block);
  return copy;
}

// Wide text converted to UTF-8.
CXString Utf8FromWide(const wchar_t* units, size_t count) {
  CXStringUTF16 wide;
  // On Windows wchar_t is 16 bits, so count is already in UTF-16 units.
  wide.Assign(reinterpret_cast<const uint16_t*>(units), static_cast<int64_t>(count));
  return wide.ToUTF8();
}

// Text in the ANSI code page converted to UTF-8.
CXString Utf8FromAnsi(const char* bytes, size_t count) {
  if (count == 0) {
    return CXString();
  }
  // The first call, with no output buffer, only measures; count excludes any terminator, so the
  // wide text has none (3 ANSI bytes "abc" give 3 units).
  const int units = ::MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), nullptr, 0);
  if (units <= 0) {
    return CXString();
  }
  std::wstring wide(static_cast<size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), wide.data(), units);
  return Utf8FromWide(wide.data(), wide.size());
}

// UTF-8 text converted to the ANSI code page.
std::string AnsiFromUtf8(const char* bytes, size_t count) {
  // A zero unit count covers both empty input and input that produced no UTF-16.
  const CXStringUTF16 wide = CXStringUTF16::FromUTF8Bytes(bytes, static_cast<int64_t>(count));
  const int units = static_cast<int>(wide.GetUnitCount());
  if (units == 0) {
    return std::string();
  }
  // Measures first, then converts; characters missing from the code page come out as the system's
  // default character.
  const int size =
      ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return std::string();
  }
  std::string ansi(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), units, ansi.data(), size, nullptr, nullptr);
  return ansi;
}

CXString WithLineEnds(CXStringArgument text, const char* lineEnd) {
  CXStringEdit edit;
  // Used with "\n" when reading the clipboard and "\r\n" when writing it.
  NormaliseLineEndings(edit, text, lineEnd);
  return CXString(edit.AsArgument());
}

// Hands a block to the clipboard; a block it refused stays ours and is freed.
void PutOnClipboard(UINT format, HGLOBAL block) {
  if (block == nullptr) {
    return;
  }
  // On success the system owns the block and it must not be freed here; only a refused block is
  // still ours.
  if (::SetClipboardData(format, block) == nullptr) {
    ::GlobalFree(block);
  }
}

// The clipboard's data under a format as bytes; nothing when it is not there.
std::optional<std::string> ReadClipboardBlock(UINT format) {
  // Format 0 is a name that failed to register; checking availability first keeps GetClipboardData
  // from being asked for an absent format.
  if (format == 0 || !::IsClipboardFormatAvailable(format)) {
    return std::nullopt;
  }
  return ReadGlobalBlock(::GetClipboardData(format));
}

// The clipboard's data of item 0 under a name, as the program sees it; empty for a
// missing format or a block that holds no data.
CXString ReadClipboardData(CXStringArgument name) {
  if (IsName(name, kTextFormat)) {
    const std::optional<std::string> block = ReadClipboardBlock(CF_UNICODETEXT);
    // A block smaller than one wide unit cannot hold even the terminator.
    if (!block || block->size() < sizeof(wchar_t)) {
      return CXString();
    }
    const auto* units = reinterpret_cast<const wchar_t*>(block->data());
    // The search stops one unit short of the end: a block of 8 bytes holding "ab" then two NULs
    // has 4 units, limit 3, and the NUL at 2 gives length 2; with no NUL found, the last unit is
    // dropped.
    const size_t limit = block->size() / sizeof(wchar_t) - 1;
    const size_t length = std::find(units, units + limit, L'\0') - units;
    return WithLineEnds(Utf8FromWide(units, length).AsArgument(), "\n");
  }
  // Any other name is a registered format holding a 4-byte count followed by the payload.
  const std::optional<std::string> block = ReadClipboardBlock(RegisterFormat(name));
  if (!block || block->size() < kLengthPrefixBytes) {
    return CXString();
  }
  uint32_t length = 0;
  std::memcpy(&length, block->data(), sizeof(length));
  // The subtraction cannot wrap because the size was checked first; a 10-byte block accepts a
  // count up to 6 and rejects 7, and bytes past the count are ignored.
  if (length > block->size() - kLengthPrefixBytes) {
    return CXString();  // A length the block cannot hold: not a block of ours.
  }
  return CXString::FromBytes(block->data() + kLengthPrefixBytes, length);
}

// ---- Drag data ----

// The data object's data under a clipboard format, as bytes.
std::optional<std::string> ReadDataObject(IDataObject* data, CLIPFORMAT format) {
  if (data == nullptr) {
    return std::nullopt;
  }
  // No target device, the content aspect, lindex -1 for all of the data, and only an HGLOBAL
  // medium.
  FORMATETC request = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (FAILED(data->GetData(&request, &medium))) {
    return std::nullopt;
  }
  std::optional<std::string> bytes;
  // A provider may answer with another medium; only a global block is read, and ReleaseStgMedium
  // frees the medium either way.
  if (medium.tymed == TYMED_HGLOBAL) {
    bytes = ReadGlobalBlock(medium.hGlobal);
  }
  ::ReleaseStgMedium(&medium);
  return bytes;
}

// The names of a CF_HDROP block, as UTF-8; nothing without a list.
std::optional<std::vector<CXString>> ReadDropFiles(IDataObject* data) {
  const std::optional<std::string> block = ReadDataObject(data, CF_HDROP);
  // A block shorter than the DROPFILES header is not a file list.
  if (!block || block->size() < sizeof(DROPFILES)) {
    return std::nullopt;
  }
  DROPFILES header;
  std::memcpy(&header, block->data(), sizeof(header));
  std::vector<CXString> names;
  // pFiles is the offset of the first name from the block's start; names are NUL-terminated and
  // the list ends with an empty name.
  size_t position = header.pFiles;
  if (header.fWide) {
    const size_t unit = sizeof(wchar_t);
    // Copying the rest into a wstring gives aligned wide units; the count rounds down, so a
    // trailing odd byte is ignored.
    while (position + unit <= block->size()) {
      const size_t count = (block->size() - position) / unit;
      std::wstring rest(count, L'\0');
      std::memcpy(rest.data(), block->data() + position, count * unit);
      // find answers npos when there is no NUL, so min makes an unterminated last name take the
      // rest of the block.
      const size_t length = std::min(rest.find(L'\0'), count);
      if (length == 0) {
        break;
      }
      names.push_back(Utf8FromWide(rest.data(), length));
      // Skips the name and its NUL: "a.txt" has length 5 and advances 6 units, 12 bytes.
      position += (length + 1) * unit;
    }
    return names;
  }
  while (position < block->size()) {
    const char* name = block->data() + position;
    // Bounded by the bytes left, so an unterminated last name stops at the block's end.
    const size_t length = strnlen(name, block->size() - position);
    if (length == 0) {
      break;
    }
    names.push_back(Utf8FromAnsi(name, length));
    position += length + 1;
  }
  // A list with no names, or a pFiles past the end, gives an empty vector, not nothing, so callers
  // do not fall back to text.
  return names;
}

// The CF_TEXT text up to its first NUL, as UTF-8.
CXString ReadDropText(IDataObject* data) {
  const std::optional<std::string> block = ReadDataObject(data, CF_TEXT);
  if (!block) {
    return CXString();
  }
  // Bounded by the block size; an unterminated text takes the whole block.
  const size_t length = strnlen(block->data(), block->size());
  return Utf8FromAnsi(block->data(), length);
}

// What a drag item offers under a name; nothing for a missing item or format.
std::optional<CXString> ReadDragItem(IDataObject* data, int32_t item, CXStringArgument name) {
  if (data == nullptr || item < 0) {
    return std::nullopt;
  }
  const bool filePath = IsName(name, kFilePathFormat);
  // With a file list, the item indexes it; without CF_HDROP a "filepath" request falls through to
  // the text.
  if (filePath) {
    if (std::optional<std::vector<CXString>> names = ReadDropFiles(data)) {
      if (static_cast<size_t>(item) >= names->size()) {
        return std::nullopt;
      }
      return (*names)[static_cast<size_t>(item)];
    }
  }
  // Only "filepath" and "TEXT" are known to a drag.
  if (!filePath && !IsName(name, kTextFormat)) {
    return std::nullopt;
  }
  // Text is a single item, so only item 0 can have it.
  if (item != 0) {
    return std::nullopt;
  }
  CXString text = ReadDropText(data);
  // An empty text counts as missing.
  if (text.IsEmpty()) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

HGLOBAL CopyToGlobalMemory(const void* bytes, size_t count) {
  // Clipboard data must be a moveable block.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, count);
  if (block == nullptr) {
    return nullptr;
  }
  void* target = ::GlobalLock(block);
  if (target == nullptr) {
    ::GlobalFree(block);
    return nullptr;
  }
  // Skips the copy for zero bytes, where bytes may be null.
  if (count > 0) {
    std::memcpy(target, bytes, count);
  }
  ::GlobalUnlock(block);
  return block;
}

// ---- CXOSSoupClipboard ----

namespace {

// Another program (a clipboard viewer or manager, or the system syncing the clipboard with
// its own) may hold the clipboard for a moment; a copy or paste should not fail because of
// that, so the open is tried again for up to about a fifth of a second.
bool OpenClipboardPatiently(HWND owner) {
  // 20 attempts 10 ms apart bound the wait to about 200 ms.
  constexpr int kAttempts = 20;
  constexpr DWORD kPauseMilliseconds = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (::OpenClipboard(owner) != FALSE) {
      return true;
    }
    ::Sleep(kPauseMilliseconds);
  }
  return false;
}

}  // namespace

CXOSSoupClipboard::CXOSSoupClipboard(bool empty) {
  // Without a visible window the hidden holding window owns the clipboard: data set while
  // the clipboard has no owner at all is refused by Windows.
  CXUIWindow* owner = CXUIWindow::GetFirstVisibleWindow();
  if (owner == nullptr) {
    owner = CXUIWindow::GetHoldingWindow();
  }
  // m_open records whether the destructor must close; with no owner window the clipboard is opened
  // for the current task.
  m_open = OpenClipboardPatiently(owner != nullptr ? owner->GetHWND() : nullptr);
  // Emptying also makes the window that opened the clipboard its owner.
  if (m_open && empty) {
    ::EmptyClipboard();
  }
}

CXOSSoupClipboard::~CXOSSoupClipboard() {
  if (m_open) {
    ::CloseClipboard();
  }
}

int32_t CXOSSoupClipboard::GetFormatCount(int32_t item) {
  // Counts every format present, including those GetFormatName gives an empty name.
  return item == 0 ? ::CountClipboardFormats() : 0;
}

CXString CXOSSoupClipboard::GetFormatName(int32_t item, int32_t index) {
  if (item != 0 || index < 0) {
    return CXString();
  }
  UINT format = 0;
  // Enumeration walks from 0, so index n takes n+1 calls (index 2: three); 0 means the end was
  // reached or the walk failed.
  for (int32_t i = 0; i <= index; ++i) {
    format = ::EnumClipboardFormats(format);
    if (format == 0) {
      return CXString();
    }
  }
  // Only CF_UNICODETEXT is named; the registered formats SetData writes also answer empty.
  return format == CF_UNICODETEXT ? CXString(kTextFormat) : CXString();
}

bool CXOSSoupClipboard::HasFormat(int32_t item, CXStringArgument name) {
  if (item != 0) {
    return false;
  }
  const UINT format = IsName(name, kTextFormat) ? CF_UNICODETEXT : RegisterFormat(name);
  return format != 0 && ::IsClipboardFormatAvailable(format);
}

uint32_t CXOSSoupClipboard::GetDataSize(int32_t item, CXStringArgument name) {
  if (item != 0) {
    return 0;
  }
  // Reads and converts the whole data just to measure it; the size is the UTF-8 byte count, after
  // LF conversion for "TEXT", without a NUL.
  return static_cast<uint32_t>(ReadClipboardData(name).GetLength());
}

int32_t CXOSSoupClipboard::GetData(int32_t item,
                                   CXStringArgument name,
                                   void* buffer,
                                   uint32_t size) {
  if (buffer == nullptr && size > 0) {
    return kSoupBadBuffer;
  }
  if (size > 0) {
    // Zeroed before any other check, so even a failing call leaves the buffer cleared.
    std::memset(buffer, 0, size);
  }
  if (item != 0) {
    return kSoupMissingFormat;
  }
  const CXString data = ReadClipboardData(name);
  // A payload written with count 0 reads back empty and so answers as a missing format.
  if (data.IsEmpty()) {
    return kSoupMissingFormat;
  }
  const uint32_t length = static_cast<uint32_t>(data.GetLength());
  if (size > 0) {
    // Size 0 acts as a probe: no bytes are copied and any present data answers -6. Data of 10
    // bytes into size 4 copies 4 and answers -6.
    std::memcpy(buffer, data.GetData(), std::min(length, size));
  }
  return length > size ? kSoupTruncated : 0;
}

void CXOSSoupClipboard::SetData(int32_t item,
                                CXStringArgument name,
                                const void* bytes,
                                uint32_t count) {
  if (item != 0 || (bytes == nullptr && count > 0)) {
    return;
  }
  const CXStringArgument payload(static_cast<const char*>(bytes), count);
  if (IsName(name, kTextFormat)) {
    const CXString text = WithLineEnds(payload, "\r\n");
    const CXStringUTF16 wide(text.AsArgument());
    // c_str supplies the NUL counted here: "a\nb" becomes "a\r\nb", 4 units plus 1, 10 bytes.
    const size_t units = static_cast<size_t>(wide.GetUnitCount()) + 1;  // With its NUL.
    PutOnClipboard(CF_UNICODETEXT, CopyToGlobalMemory(wide.c_str(), units * sizeof(wchar_t)));
    return;
  }
  const UINT format = RegisterFormat(name);
  if (format == 0) {
    return;
  }
  // The block is the count then the payload: count 3 makes 7 bytes.
  std::string block(kLengthPrefixBytes + count, '\0');
  std::memcpy(block.data(), &count, sizeof(count));
  if (count > 0) {
    std::memcpy(block.data() + kLengthPrefixBytes, bytes, count);
  }
  PutOnClipboard(format, CopyToGlobalMemory(block.data(), block.size()));
}

// ---- CXOSSoupDrag ----

CXOSSoupDrag::CXOSSoupDrag(IDataObject* data) : m_data(data) {
  if (m_data != nullptr) {
    // Balanced by the Release in the destructor.
    m_data->AddRef();
  }
}

CXOSSoupDrag::~CXOSSoupDrag() {
  if (m_data != nullptr) {
    m_data->Release();
  }
  if (m_source != nullptr) {
    m_source->Release();
  }
}

int32_t CXOSSoupDrag::GetItemCount() {
  if (m_data == nullptr) {
    return 0;
  }
  // A file list, even an empty one, decides the count; only without CF_HDROP does a non-empty
  // CF_TEXT make one item.
  if (std::optional<std::vector<CXString>> names = ReadDropFiles(m_data)) {
    return static_cast<int32_t>(names->size());
  }
  return ReadDropText(m_data).IsEmpty() ? 0 : 1;
}

int32_t CXOSSoupDrag::GetFormatCount(int32_t item) {
  // The "filepath" lookup succeeds for a file item and, through the text fallback, for a text item
  // 0, so either counts as one format.
  return ReadDragItem(m_data, item, kFilePathFormat) ? 1 : 0;
}

CXString CXOSSoupDrag::GetFormatName(int32_t item, int32_t index) {
  if (index != 0) {
    return CXString();
  }
  // Asked first, so text item 0 without a file list is also named "filepath"; "TEXT" is reached
  // only when a file list exists but does not reach this item.
  if (ReadDragItem(m_data, item, kFilePathFormat)) {
    return CXString(kFilePathFormat);
  }
  if (ReadDragItem(m_data, item, kTextFormat)) {
    return CXString(kTextFormat);
  }
  return CXString();
}

bool CXOSSoupDrag::HasFormat(int32_t item, CXStringArgument name) {
  // The size counts the NUL, so it is nonzero whenever data exists, even an empty file name.
  return GetDataSize(item, name) != 0;
}

uint32_t CXOSSoupDrag::GetDataSize(int32_t item, CXStringArgument name) {
  const std::optional<CXString> data = ReadDragItem(m_data, item, name);
  // One more byte for the NUL GetData writes.
  return data ? static_cast<uint32_t>(data->GetLength()) + 1 : 0;
}

int32_t CXOSSoupDrag::GetData(int32_t item, CXStringArgument name, void* buffer, uint32_t size) {
  if (m_data == nullptr) {
    return kSoupNoData;
  }
  if (buffer == nullptr || size == 0) {
    return kSoupBadBuffer;
  }
  const std::optional<CXString> data = ReadDragItem(m_data, item, name);
  if (!data) {
    return kSoupMissingFormat;
  }
  const uint32_t length = static_cast<uint32_t>(data->GetLength());
  // One byte is kept for the NUL: length 10 into size 8 copies 7 and writes the NUL at index 7.
  const uint32_t copied = std::min(length, size - 1);
  std::memcpy(buffer, data->GetData(), copied);
  static_cast<char*>(buffer)[copied] = '\0';
  // A file name that does not fit is reported; a text is cut silently.
  const bool isFileList = IsName(name, kFilePathFormat) && ReadDropFiles(m_data).has_value();
  return isFileList && copied < length ? kSoupTruncated : 0;
}

void CXOSSoupDrag::SetData(int32_t item, CXStringArgument name, const void* bytes, uint32_t count) {
  // m_data must still be null: the text is set once, on a drag that has no data object yet.
  if (item != 0 || !IsName(name, kTextFormat) || bytes == nullptr || count == 0 ||
      m_data != nullptr) {
    return;
  }
  std::string ansi = AnsiFromUtf8(static_cast<const char*>(bytes), count);
  // The appended NUL terminates the CF_TEXT block.
  ansi.push_back('\0');
  auto* object = new CXOSSoupDrag_IDataObject();
  FORMATETC format = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = CopyToGlobalMemory(ansi.data(), ansi.size());
  // With release TRUE, the object's SetData copies the block and frees the medium on success; it
  // fails before releasing, so the block is freed here.
  if (medium.hGlobal == nullptr || FAILED(object->SetData(&format, &medium, TRUE))) {
    if (medium.hGlobal != nullptr) {
      ::GlobalFree(medium.hGlobal);
    }
    // The creator's reference is the only one, so this deletes the object.
    object->Release();
    return;
  }
  m_data = object->GetInterface();  // The creator's reference.
}

int32_t CXOSSoupDrag::TrackDrag(int32_t allowed) {
  if (m_data == nullptr || allowed == 0) {
    return 0;
  }
  // Made on the first drag, reused by later ones and released by the destructor.
  if (m_source == nullptr) {
    m_source = new CXOSSoupDrag_IDragSource();
  }
  DWORD offered = 0;
  // Several caller bits combine: allowed 0x5 offers copy and move.
  if ((allowed & 0x1) != 0) {
    offered |= DROPEFFECT_COPY;
  }
  if ((allowed & 0x6) != 0) {
    offered |= DROPEFFECT_MOVE;
  }
  if ((allowed & 0x8) != 0) {
    offered |= DROPEFFECT_LINK;
  }
  DWORD performed = DROPEFFECT_NONE;
  // Runs the modal loop; the drop source decides when it drops or cancels.
  const HRESULT result = ::DoDragDrop(m_data, m_source->GetInterface(), offered, &performed);
  if (result == DRAGDROP_S_CANCEL) {
    return 0;
  }
  if (result != S_OK && result != DRAGDROP_S_DROP) {
    LogFormatted1Int("CXOSSoupDrag::TrackDrag> Error or unknown result during drag & drop (%d)",
                     static_cast<int32_t>(result));
    return 0;
  }
  // Copy is tested first, so when several effects are reported copy wins, then move, then link.
  if ((performed & DROPEFFECT_COPY) != 0) {
    return 1;
  }
  if ((performed & DROPEFFECT_MOVE) != 0) {
    return 2;
  }
  if ((performed & DROPEFFECT_LINK) != 0) {
    return 8;
  }
  return 0;
}

// ---- CXOSSoupDrag_IDataObject ----

CXOSSoupDrag_IDataObject::~CXOSSoupDrag_IDataObject() {
  // The stored copy belongs to this object.
  if (m_block != nullptr) {
    ::GlobalFree(m_block);
  }
}

HRESULT CXOSSoupDrag_IDataObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  // Only IUnknown and IDataObject are answered; the cast gives the one interface pointer both
  // share.
  if (iid == IID_IUnknown || iid == IID_IDataObject) {
    *object = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CXOSSoupDrag_IDataObject::AddRef() {
  return static_cast<ULONG>(::InterlockedIncrement(&m_count));
}

ULONG CXOSSoupDrag_IDataObject::Release() {
  const LONG count = ::InterlockedDecrement(&m_count);
  // Deletes at zero; the returned count is the local read from the decrement, so no member is
  // touched after delete.
  if (count == 0) {
    delete this;
  }
  return static_cast<ULONG>(count);
}

HRESULT CXOSSoupDrag_IDataObject::CheckFormat(const FORMATETC* format) const {
  // Tested in order format, lindex, medium; the first failure is answered.
  if (format == nullptr || format->cfFormat != CF_TEXT) {
    return DV_E_FORMATETC;
  }
  if (format->lindex != -1) {
    return DV_E_LINDEX;
  }
  // tymed is a bit mask: a request naming several media passes if HGLOBAL is among them.
  if ((format->tymed & TYMED_HGLOBAL) == 0) {
    return DV_E_TYMED;
  }
  return S_OK;
}

HRESULT CXOSSoupDrag_IDataObject::QueryGetData(FORMATETC* format) {
  const HRESULT checked = CheckFormat(format);
  if (FAILED(checked)) {
    return checked;
  }
  // A valid request made before any SetData finds no block.
  return m_block != nullptr ? S_OK : E_UNEXPECTED;
}

HRESULT CXOSSoupDrag_IDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  const HRESULT available = QueryGetData(format);
  if (FAILED(available)) {
    return available;
  }
  if (medium == nullptr) {
    return E_INVALIDARG;
  }
  // Each call hands out a fresh copy the same size as the stored block; pUnkForRelease null means
  // ReleaseStgMedium frees it with GlobalFree.
  const std::optional<std::string> bytes = ReadGlobalBlock(m_block);
  HGLOBAL copy = bytes ? CopyToGlobalMemory(bytes->data(), bytes->size()) : nullptr;
  if (copy == nullptr) {
    return E_OUTOFMEMORY;
  }
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = copy;
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT CXOSSoupDrag_IDataObject::GetDataHere(FORMATETC* /*format*/, STGMEDIUM* /*medium*/) {
  // Only GetData delivers data.
  return E_NOTIMPL;
}

HRESULT CXOSSoupDrag_IDataObject::GetCanonicalFormatEtc(FORMATETC* /*in*/, FORMATETC* /*out*/) {
  return E_NOTIMPL;
}

HRESULT CXOSSoupDrag_IDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  const HRESULT checked = CheckFormat(format);
  if (FAILED(checked)) {
    return checked;
  }
  // Only a global block can be stored.
  if (medium == nullptr || medium->tymed != TYMED_HGLOBAL) {
    return DV_E_TYMED;
  }
  const std::optional<std::string> bytes = ReadGlobalBlock(medium->hGlobal);
  // The copy is made before the old block is freed, so a failed copy keeps the previous data.
  HGLOBAL copy = bytes ? CopyToGlobalMemory(bytes->data(), bytes->size()) : nullptr;
  if (copy == nullptr) {
    return E_OUTOFMEMORY;
  }
  if (m_block != nullptr) {
    ::GlobalFree(m_block);
  }
  m_block = copy;
  // The medium is released only after the copy succeeded; on failure the caller still owns it.
  if (release) {
    ::ReleaseStgMedium(medium);
  }
  return S_OK;
}

HRESULT CXOSSoupDrag_IDataObject::EnumFormatEtc(DWORD /*direction*/, IEnumFORMATETC** formats) {
  if (formats != nullptr) {
    *formats = nullptr;
  }
  // Hands enumeration to the system, with no enumerator returned.
  return OLE_S_USEREG;
}

HRESULT CXOSSoupDrag_IDataObject::DAdvise(FORMATETC* /*format*/,
                                          DWORD /*flags*/,
                                          IAdviseSink* /*sink*/,
                                          DWORD* /*connection*/) {
  // Change notifications are not offered.
  return E_NOTIMPL;
}

HRESULT CXOSSoupDrag_IDataObject::DUnadvise(DWORD /*connection*/) {
  return E_NOTIMPL;
}

HRESULT CXOSSoupDrag_IDataObject::EnumDAdvise(IEnumSTATDATA** /*advise*/) {
  return E_NOTIMPL;
}

// ---- CXOSSoupDrag_IDragSource ----

HRESULT CXOSSoupDrag_IDragSource::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  // Only IUnknown and IDropSource are answered.
  if (iid == IID_IUnknown || iid == IID_IDropSource) {
    *object = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CXOSSoupDrag_IDragSource::AddRef() {
  return static_cast<ULONG>(::InterlockedIncrement(&m_count));
}

ULONG CXOSSoupDrag_IDragSource::Release() {
  const LONG count = ::InterlockedDecrement(&m_count);
  // The same self-deleting count as the data object.
  if (count == 0) {
    delete this;
  }
  return static_cast<ULONG>(count);
}

HRESULT CXOSSoupDrag_IDragSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // Escape is tested first, so it cancels even when the button was released at the same time.
  if (escapePressed) {
    return DRAGDROP_S_CANCEL;
  }
  // Releasing the left button drops; while it is held the drag goes on.
  if ((keyState & MK_LBUTTON) == 0) {
    return DRAGDROP_S_DROP;
  }
  return S_OK;
}

HRESULT CXOSSoupDrag_IDragSource::GiveFeedback(DWORD /*effect*/) {
  // The system draws its standard cursors for each effect.
  return DRAGDROP_S_USEDEFAULTCURSORS;
}
