// CXTextStyleCache.cpp - the font map and the measuring maps of a text-style cache.
#include "graphics/CXTextStyleCache.h"

// The copy shares the style's font. Only its colour changes, so styles that differ only in colour
// map to one entry.
CXTextStyle CXTextStyleCache::KeyOf(const CXTextStyle& style) {
  CXTextStyle key(style);
  const CXColor black(0.0f, 0.0f, 0.0f, 1.0f);
  if (!CXColor::Equals(key.GetColor(), black)) {
    key.SetColor(black);
  }
  return key;
}

void CXTextStyleCache::AddFont(const CXTextStyle& style,
                               const CXRefPtr<CXTextStyle::HFONTRef>& font) {
  CXTextStyle key = KeyOf(style);
  auto found = m_fonts.find(key);
  if (found == m_fonts.end()) {
    // The key copy holds the font as well as the entry does.
    key.m_font = font;
    key.m_fontCache = this;
    found = m_fonts.emplace(key, font).first;
  }
  // When the key was already present, only the mapped font is replaced. The key copy keeps the
  // font it was inserted with.
  found->second = font;
}

CXRefPtr<CXTextStyle::HFONTRef> CXTextStyleCache::FindFont(const CXTextStyle& style) const {
  // The lookup goes through KeyOf, so the colour of style plays no part.
  const auto found = m_fonts.find(KeyOf(style));
  return found != m_fonts.end() ? found->second : CXRefPtr<CXTextStyle::HFONTRef>();
}

CXTextStyleCache::Slot CXTextStyleCache::WidthSlot(const CXRefPtr<CXTextStyle::HFONTRef>& font,
                                                   uint32_t character,
                                                   uint32_t context) {
  // The per-font entry is made on first use. Its stored reference keeps the font alive, so no
  // other font can reuse that address while the entry lives.
  PerFont<WidthMap>& perFont = m_widths[font.Get()];
  if (!perFont.font) {
    perFont.font = font;
  }
  // A new entry holds 0 and reports existed false. The pointer stays valid until
  // ClearMeasurements, since std::map nodes do not move.
  const auto [entry, inserted] = perFont.inner.try_emplace({character, context}, 0.0f);
  return Slot{&entry->second, !inserted};
}

CXTextStyleCache::Slot CXTextStyleCache::HeightSlot(const CXRefPtr<CXTextStyle::HFONTRef>& font,
                                                    uint32_t character) {
  PerFont<HeightMap>& perFont = m_heights[font.Get()];
  if (!perFont.font) {
    perFont.font = font;
  }
  // Heights are keyed by character alone; context plays no part.
  const auto [entry, inserted] = perFont.inner.try_emplace(character, 0.0f);
  return Slot{&entry->second, !inserted};
}

const CXTextStyleCache::FontMetrics* CXTextStyleCache::FindMetrics(
    const CXRefPtr<CXTextStyle::HFONTRef>& font) const {
  const auto found = m_metrics.find(font.Get());
  return found != m_metrics.end() ? &found->second.inner : nullptr;
}

void CXTextStyleCache::StoreMetrics(const CXRefPtr<CXTextStyle::HFONTRef>& font,
                                    const FontMetrics& metrics) {
  PerFont<FontMetrics>& perFont = m_metrics[font.Get()];
  if (!perFont.font) {
    perFont.font = font;
  }
  perFont.inner = metrics;
}

void CXTextStyleCache::ClearMeasurements() {
  // Clearing drops the font references these entries held. Slot and metrics pointers into them
  // become invalid.
  m_widths.clear();
  m_metrics.clear();
}
