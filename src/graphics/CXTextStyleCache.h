// CXTextStyleCache.h - the fonts and character measurements of one owner's text styles.
//
// Fonts are kept per style key (the colour does not count); widths, heights and metrics per
// font. Nothing is removed one by one: everything lives until the cache is destroyed.
// Threads: one thread at a time; no lock.
#pragma once

#include "graphics/CXTextStyle.h"
#include "concurrency/CXSmallObjectStlAllocator.h"
#include "foundation/CXRefPtr.h"

#include <cstdint>
#include <map>
#include <utility>

class CXTextStyleCache {
 public:
  // The address of a stored measurement and whether it was there before (else it was made,
  // holding 0).
  struct Slot {
    float* value = nullptr;
    bool existed = false;
  };
  struct FontMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
  };

  CXTextStyleCache() = default;
  ~CXTextStyleCache() = default;
  CXTextStyleCache(const CXTextStyleCache&) = delete;
  CXTextStyleCache& operator=(const CXTextStyleCache&) = delete;

  // Stores font under the style's key, replacing what the key held.
  void AddFont(const CXTextStyle& style, const CXRefPtr<CXTextStyle::HFONTRef>& font);
  // A new reference to the font stored for the style's key, or null.
  CXRefPtr<CXTextStyle::HFONTRef> FindFont(const CXTextStyle& style) const;

  Slot WidthSlot(const CXRefPtr<CXTextStyle::HFONTRef>& font, uint32_t character, uint32_t context);
  Slot HeightSlot(const CXRefPtr<CXTextStyle::HFONTRef>& font, uint32_t character);
  // The font's metrics record, or null.
  const FontMetrics* FindMetrics(const CXRefPtr<CXTextStyle::HFONTRef>& font) const;
  void StoreMetrics(const CXRefPtr<CXTextStyle::HFONTRef>& font, const FontMetrics& metrics);

  // Empties the widths and metrics (heights and fonts stay).
  void ClearMeasurements();

 private:
  template <class Key, class Value>
  using SmallMap =
      std::map<Key, Value, std::less<Key>, CXSmallObjectStlAllocator<std::pair<const Key, Value>>>;
  struct StyleKeyLess {
    bool operator()(const CXTextStyle& a, const CXTextStyle& b) const {
      return CXTextStyle::Less(a, b);
    }
  };

  // Per font, by address; the entry's reference keeps the font alive.
  template <class Inner>
  struct PerFont {
    CXRefPtr<CXTextStyle::HFONTRef> font;
    Inner inner;
  };
  using WidthMap = SmallMap<std::pair<uint32_t, uint32_t>, float>;
  using HeightMap = SmallMap<uint32_t, float>;

  // The style with its colour made opaque black: the key of its font.
  static CXTextStyle KeyOf(const CXTextStyle& style);

  SmallMap<const CXTextStyle::HFONTRef*, PerFont<WidthMap>> m_widths;
  SmallMap<const CXTextStyle::HFONTRef*, PerFont<HeightMap>> m_heights;
  SmallMap<const CXTextStyle::HFONTRef*, PerFont<FontMetrics>> m_metrics;
  std::map<CXTextStyle,
           CXRefPtr<CXTextStyle::HFONTRef>,
           StyleKeyLess,
           CXSmallObjectStlAllocator<std::pair<const CXTextStyle, CXRefPtr<CXTextStyle::HFONTRef>>>>
      m_fonts;
};
