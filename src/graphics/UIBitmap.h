// UIBitmap.h - a small picture in the form the drawing context blends: premultiplied pixels
// with red and blue exchanged, plus the GDI bitmap made from them on first draw; and the
// process-wide cache of pictures loaded from files.
//
// Ownership: counted; the cache holds one reference per loaded path, purged five seconds
// after the last lookup once nobody else holds it; purged pictures are released on a worker
// thread. Threads: the cache may be used from any thread (its lock guards the path map); a
// picture itself is used on the GUI thread.
#pragma once

#include "graphics/CXBitmap.h"
#include "concurrency/CXMessageTarget.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXTime.h"
#include "foundation/DynamicReferenceCount.h"

#include <windows.h>

#include <cstdint>

class CXStream;

class UIBitmap final : public DynamicReferenceCount, public CXMessageTarget, public CXBitmap {
 public:
  // No pixel store, no encoding, no GDI bitmap.
  UIBitmap();

  // The cached picture of a file, loaded on first use: one object per path spelling (the
  // comparison is case-sensitive). Null when the file cannot be opened or holds no usable
  // BMP; the path is tried again on the next call.
  static CXRefPtr<UIBitmap> GetForPath(const CXString& path);
  // A picture decoded from a stream of type "bmp" or "com.microsoft.bmp", prepared for GDI.
  // Null for any other type and for data that does not decode whole.
  static CXRefPtr<UIBitmap> FromStream(CXStream& stream, CXStringArgument type);
  // Removes the entries idle for more than five seconds that nobody else holds, releasing
  // their pictures on a worker thread.
  static void PurgeCache();

  // Converts the pixels in place, (r, g, b, a) to (a*b, a*g, a*r, a), and drops the GDI
  // bitmap. Not idempotent: a second call premultiplies again and swaps the channels back.
  void PrepareForGDI();
  // Copies the bitmap in, then PrepareForGDI.
  [[nodiscard]] CXResult SetFromBitmap(const CXBitmap& bitmap);
  // Deletes the GDI bitmap held, if any, and keeps this one (owned).
  void SetHBITMAP(HBITMAP bitmap);
  HBITMAP GetHBITMAP() const { return m_gdiBitmap; }
  // The size of the store's allocated box; 0 by 0 without a store.
  void GetSize(int32_t& width, int32_t& height) const;

  CXString GetName() override { return "UIBitmap"; }

 private:
  friend class UIBitmapTestApi;  // Replaces the cache's clock and inspects its entries.

  ~UIBitmap() override;

  // What the cache holds for the path: -1 no entry, 0 an empty entry, 1 a picture.
  static int32_t GetCacheEntryState(const CXString& path);

  // The clock of the cache's idle times; CXTime::Now unless a test replaces it.
  static CXTime (*s_clock)();

  HBITMAP m_gdiBitmap = nullptr;  // Owned; made by the first draw.
};

// Takes the reference over (bitmap becomes null) and drops it on a worker thread of the
// global worker host (made on first use); a null reference queues nothing. When the host
// refuses the work, the reference is dropped here.
void ReleaseOnWorkerThread(CXRefPtr<UIBitmap>& bitmap);
