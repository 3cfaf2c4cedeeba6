// CXOSSoup.h - data leaving and entering the program: numbered items offering bytes under
// format names, over the Windows clipboard (CXOSSoupClipboard) or an OLE drag (CXOSSoupDrag).
//
// "TEXT" is UTF-8 with LF line ends inside the program; any other clipboard name is a
// registered format holding a block of a 4-byte little-endian length and the payload.
// Threads: the GUI thread only.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>

// Answers of CXOSSoup::GetData.
inline constexpr int32_t kSoupNoData = -1;         // A drag without a data object.
inline constexpr int32_t kSoupNotSupported = -2;   // The base: nothing to read.
inline constexpr int32_t kSoupBadBuffer = -5;      // A null buffer with room asked for.
inline constexpr int32_t kSoupTruncated = -6;      // The data was longer than the buffer.
inline constexpr int32_t kSoupMissingFormat = -7;  // No such item or format.

class CXOSSoup {
 public:
  CXOSSoup() = default;
  CXOSSoup(const CXOSSoup&) = delete;
  CXOSSoup& operator=(const CXOSSoup&) = delete;
  virtual ~CXOSSoup() = default;

  virtual int32_t GetItemCount() { return 0; }
  virtual int32_t GetFormatCount(int32_t /*item*/) { return 0; }
  // Empty for a format without a name of ours or an index past the last.
  virtual CXString GetFormatName(int32_t /*item*/, int32_t /*index*/) { return CXString(); }
  virtual bool HasFormat(int32_t /*item*/, CXStringArgument /*name*/) { return false; }
  // Bytes GetData would give; 0 for a missing format.
  virtual uint32_t GetDataSize(int32_t /*item*/, CXStringArgument /*name*/) { return 0; }
  // Copies the item's data under the name; 0, or one of the kSoup answers above.
  virtual int32_t GetData(int32_t /*item*/,
                          CXStringArgument /*name*/,
                          void* /*buffer*/,
                          uint32_t /*size*/) {
    return kSoupNotSupported;
  }
  virtual void SetData(int32_t /*item*/,
                       CXStringArgument /*name*/,
                       const void* /*bytes*/,
                       uint32_t /*count*/) {}
};

// The clipboard, open for as long as the object lives: make one per operation.
//
// Reads: item 0 only. "TEXT" is CF_UNICODETEXT up to its first NUL, converted to UTF-8 with
// LF line ends. Other names give the payload of their length-prefixed block; a block whose
// length n does not fit inside it counts as a missing format.
// Writes: "TEXT" goes on as CF_UNICODETEXT with CR LF line ends; other names as a
// length-prefixed block under the registered name.
class CXOSSoupClipboard : public CXOSSoup {
 public:
  // Opens the clipboard for the program's first visible window (the hidden holding window
  // without one, no owner without either); empties it when asked. A failed open is not reported:
  // reads find nothing and writes have no effect.
  explicit CXOSSoupClipboard(bool empty);
  ~CXOSSoupClipboard() override;

  int32_t GetItemCount() override { return 1; }
  int32_t GetFormatCount(int32_t item) override;
  // "TEXT" for CF_UNICODETEXT; every other format has an empty name.
  CXString GetFormatName(int32_t item, int32_t index) override;
  bool HasFormat(int32_t item, CXStringArgument name) override;
  uint32_t GetDataSize(int32_t item, CXStringArgument name) override;
  // The buffer is first zero-filled; -5 for a null buffer with a size, -7 for a missing
  // format, -6 when only the first size bytes fitted. No NUL is added.
  int32_t GetData(int32_t item, CXStringArgument name, void* buffer, uint32_t size) override;
  // Nothing for item 1 and up, or null bytes with a count; a block the clipboard refused is
  // freed.
  void SetData(int32_t item, CXStringArgument name, const void* bytes, uint32_t count) override;

 private:
  bool m_open = false;
};

struct IDataObject;
class CXOSSoupDrag_IDragSource;

// The data of an OLE drag: an incoming data object (the drop target wraps it), or the text
// a drag this program starts offers.
//
// "filepath" gives one file per item from CF_HDROP (UTF-8, wide or ANSI names), else item
// 0 is the CF_TEXT text. "TEXT" is the CF_TEXT text up to its first NUL. ANSI texts and
// names are converted to UTF-8 on the way in; the text a drag offers is converted to the
// ANSI code page on the way out.
class CXOSSoupDrag : public CXOSSoup {
 public:
  CXOSSoupDrag() = default;
  // Takes a reference to the data object (null allowed: empty).
  explicit CXOSSoupDrag(IDataObject* data);
  ~CXOSSoupDrag() override;

  int32_t GetItemCount() override;
  int32_t GetFormatCount(int32_t item) override;
  CXString GetFormatName(int32_t item, int32_t index) override;
  bool HasFormat(int32_t item, CXStringArgument name) override;
  // The size GetData needs, its terminating NUL included; 0 for a missing item or format
  // (a "filepath" past the end of the file list included).
  uint32_t GetDataSize(int32_t item, CXStringArgument name) override;
  // -1 without data, -5 for a null buffer or size 0, -7 for a missing item or format. A
  // file name that does not fit with its NUL is cut and answers -6; a text is cut silently.
  // A NUL always follows the copied bytes.
  int32_t GetData(int32_t item, CXStringArgument name, void* buffer, uint32_t size) override;
  // Only "TEXT" of item 0, with bytes, before the drag has data: anything else is ignored.
  void SetData(int32_t item, CXStringArgument name, const void* bytes, uint32_t count) override;

  // Runs the modal drag loop. allowed: 0x1 copy, 0x2 or 0x4 move, 0x8 link. Answers the
  // effect performed (1 copy, 2 move, 8 link) or 0 for none, a cancel or an error.
  // Blocks: until the drag ends.
  int32_t TrackDrag(int32_t allowed);

  IDataObject* GetDataObject() const { return m_data; }

 private:
  IDataObject* m_data = nullptr;                 // Counted reference, or null.
  CXOSSoupDrag_IDragSource* m_source = nullptr;  // Counted reference, made by the first drag.
};

// A moveable global block holding a copy of the bytes; null when it cannot be made.
HGLOBAL CopyToGlobalMemory(const void* bytes, size_t count);
