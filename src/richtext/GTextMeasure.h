// GTextMeasure.h - how the rich-text layout measures characters and fonts.
//
// The document asks its measure for every width and metric it does not have cached, so
// layout can run against real fonts (GetFontMeasure) or against a stand-in whose answers
// are exact numbers. Threads: whatever the document's thread is.
#pragma once

#include "graphics/CXTextStyle.h"
#include "graphics/CXTextStyleCache.h"

#include <cstdint>

class GTextMeasure {
 public:
  struct Metrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
  };

  virtual ~GTextMeasure() = default;
  // Width of `character` in the style when `next` follows it (0: nothing or a control code).
  // 0 when the font cannot be made.
  virtual double CharacterWidth(CXTextStyle& style,
                                uint32_t character,
                                uint32_t next,
                                CXTextStyleCache& cache) = 0;
  // Zeros when the font cannot be made.
  virtual Metrics FontMetrics(CXTextStyle& style, CXTextStyleCache& cache) = 0;
};

// The measure of real fonts through CXTextStyle; one shared stateless instance.
GTextMeasure& GetFontMeasure();
