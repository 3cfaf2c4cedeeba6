// UIBitmap.cpp - pictures prepared for blending, and the cache of pictures loaded from files.
#include "graphics/UIBitmap.h"

#include "graphics/GeometryMath.h"
#include "io/CXPath.h"
#include "io/CXStreamFile.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXMutex.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Entries idle longer than this are purged once nobody else holds their picture.
constexpr int64_t kIdleMilliseconds = 5000;

struct CacheEntry {
  int64_t lastUse = 0;  // CXTime milliseconds.
  CXRefPtr<UIBitmap> bitmap;
};

// Orders paths byte by byte over the shorter length, then the shorter first: "ab" sorts before
// "abc". Case matters, so "A.bmp" and "a.bmp" are separate entries.
struct PathLess {
  bool operator()(const CXString& a, const CXString& b) const {
    const int64_t common = std::min(a.GetLength(), b.GetLength());
    const int order = std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(common));
    return order != 0 ? order < 0 : a.GetLength() < b.GetLength();
  }
};

struct BitmapCache {
  CXMutex lock;
  std::map<CXString, CacheEntry, PathLess> entries;  // Guarded by lock.
};

BitmapCache& Cache() {
  static BitmapCache cache;
  return cache;
}

bool IsBmpType(CXStringArgument type) {
  return type.AsStringView() == "bmp" || type.AsStringView() == "com.microsoft.bmp";
}

}  // namespace

// Every cache timestamp and idle test reads the time through this pointer, which defaults to
// CXTime::Now.
CXTime (*UIBitmap::s_clock)() = &CXTime::Now;

UIBitmap::UIBitmap() = default;

UIBitmap::~UIBitmap() {
  SetHBITMAP(nullptr);
  UnregisterFromAll();
}

// Takes ownership of bitmap and deletes any GDI bitmap held before; passing null just frees the
// current one.
void UIBitmap::SetHBITMAP(HBITMAP bitmap) {
  if (m_gdiBitmap != nullptr) {
    ::DeleteObject(m_gdiBitmap);
  }
  m_gdiBitmap = bitmap;
}

void UIBitmap::GetSize(int32_t& width, int32_t& height) const {
  const Box2i box = GetAllocatedBounds();
  width = WidthOf(box);
  height = HeightOf(box);
}

void UIBitmap::PrepareForGDI() {
  // Any GDI bitmap is dropped first, even when there are no pixels to convert.
  SetHBITMAP(nullptr);
  if (!HasPixels()) {
    return;
  }
  int32_t width = 0;
  int32_t height = 0;
  GetSize(width, height);
  if (width <= 0 || height <= 0) {
    return;
  }
  const Box2i box = GetAllocatedBounds();
  std::vector<float> row(static_cast<size_t>(width) * 4);
  CXBitmapPixelBuffer buffer;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t rowY = box.m_y0 + y;
    if (!ReadPixels(box.m_x0, rowY, static_cast<uint32_t>(width), row.data(), &buffer)) {
      continue;  // A row that cannot be read stays as it is.
    }
    // Each pixel goes from red, green, blue, alpha to alpha-multiplied blue, green, red, with
    // alpha unchanged: (1, 0.5, 0, 0.5) becomes (0, 0.25, 0.5, 0.5).
    for (size_t at = 0; at < row.size(); at += 4) {
      const float r = row[at];
      const float g = row[at + 1];
      const float b = row[at + 2];
      const float a = row[at + 3];
      row[at] = a * b;
      row[at + 1] = a * g;
      row[at + 2] = a * r;
    }
    static_cast<void>(
        WritePixels(box.m_x0, rowY, static_cast<uint32_t>(width), row.data(), &buffer));
  }
}

CXResult UIBitmap::SetFromBitmap(const CXBitmap& bitmap) {
  // Always answers OK; the copy and the conversion report no failure here.
  CopyFrom(bitmap);
  PrepareForGDI();
  return CXResult::OK;
}

CXRefPtr<UIBitmap> UIBitmap::FromStream(CXStream& stream, CXStringArgument type) {
  // Only the exact, case-sensitive types bmp and com.microsoft.bmp are decoded; any other type
  // gives null.
  if (!IsBmpType(type)) {
    return nullptr;
  }
  CXBitmap decoded;
  // A file that fails to decode would still leave a store, empty or half filled: it is
  // refused whole rather than cached and drawn half.
  if (decoded.LoadBitmap(stream) != CXResult::OK || !decoded.HasPixels()) {
    return nullptr;
  }
  CXRefPtr<UIBitmap> bitmap = CXMakeRef<UIBitmap>();
  bitmap->CopyFrom(decoded);
  bitmap->PrepareForGDI();
  // Checked again after the conversion, so a picture without pixels is never returned.
  if (!bitmap->HasPixels()) {
    return nullptr;
  }
  return bitmap;
}

CXRefPtr<UIBitmap> UIBitmap::GetForPath(const CXString& path) {
  BitmapCache& cache = Cache();
  CXRefPtr<UIBitmap> loaded;
  {
    CXMutexLocker locker(&cache.lock);
    // operator[] creates an empty entry on the first lookup. A path that fails to open or decode
    // therefore keeps an entry with no picture (state 0), and the next lookup tries the file
    // again.
    CacheEntry& entry = cache.entries[path];
    entry.lastUse = s_clock().GetMilliseconds();
    if (entry.bitmap) {
      return entry.bitmap;  // No purge on a hit.
    }
    // Held while the file loads, so a concurrent lookup of the same path waits for it.
    CXStreamFile stream;
    if (!stream.Open(path, CXStreamFileMode::ReadExisting)) {
      return nullptr;
    }
    loaded = FromStream(stream, GetPathExtension(path));
    entry.bitmap = loaded;
    stream.Close();
  }
  // Purging runs only after a load, outside the lock, which it takes itself.
  PurgeCache();
  return loaded;
}

int32_t UIBitmap::GetCacheEntryState(const CXString& path) {
  BitmapCache& cache = Cache();
  CXMutexLocker locker(&cache.lock);
  const auto found = cache.entries.find(path);
  if (found == cache.entries.end()) {
    // -1 means no entry, 0 an entry without a picture, 1 a cached picture.
    return -1;
  }
  return found->second.bitmap ? 1 : 0;
}

void UIBitmap::PurgeCache() {
  const int64_t now = s_clock().GetMilliseconds();
  std::vector<CXRefPtr<UIBitmap>> purged;
  BitmapCache& cache = Cache();
  {
    CXMutexLocker locker(&cache.lock);
    for (auto entry = cache.entries.begin(); entry != cache.entries.end();) {
      const CacheEntry& value = entry->second;
      // Example: lastUse 1000 is idle from now 6001 on, but not at exactly 6000.
      const bool idle = value.lastUse + kIdleMilliseconds < now;
      // A count of 1 means the cache holds the only reference; an entry with no picture counts as
      // unshared.
      const bool unshared = !value.bitmap || value.bitmap->GetReferenceCount() == 1;
      if (!idle || !unshared) {
        ++entry;
        continue;
      }
      purged.push_back(std::move(entry->second.bitmap));
      entry = cache.entries.erase(entry);
    }
  }
  // Released outside the lock and off this thread.
  for (CXRefPtr<UIBitmap>& bitmap : purged) {
    ReleaseOnWorkerThread(bitmap);
  }
}

void ReleaseOnWorkerThread(CXRefPtr<UIBitmap>& bitmap) {
  // Take leaves bitmap null and hands its reference to the queued work, which releases it; if
  // queuing fails, it is released here on the caller's thread.
  UIBitmap* taken = bitmap.Take();
  if (taken == nullptr) {
    return;
  }
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  const bool queued = host->QueueWork(
      CXWorkerHost::kAnyThread, nullptr, [taken] { taken->Release(); },
      CXWorkerHost::kInheritPriority, true);
  if (!queued) {
    taken->Release();
  }
}
