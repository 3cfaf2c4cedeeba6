// GTextMeasure.cpp - the measure of real fonts.
#include "richtext/GTextMeasure.h"

namespace {

class FontMeasure final : public GTextMeasure {
 public:
  double CharacterWidth(CXTextStyle& style,
                        uint32_t character,
                        uint32_t next,
                        CXTextStyleCache& cache) override {
    double width = 0.0;
    double height = 0.0;
    // On failure no font could be made, so the result is 0 as the interface promises, whatever the
    // call left in width.
    if (!style.MeasureCharacter(character, width, height, next, &cache,
                                CXTextStyle::kMeasureWidth)) {
      return 0.0;
    }
    return width;
  }

  Metrics FontMetrics(CXTextStyle& style, CXTextStyleCache& cache) override {
    Metrics metrics;
    if (!style.GetFontMetrics(metrics.ascent, metrics.descent, metrics.internalLeading, &cache)) {
      // A failed call returns a fresh all-zero Metrics rather than one the call may have partly
      // filled.
      return Metrics();
    }
    return metrics;
  }
};

}  // namespace

GTextMeasure& GetFontMeasure() {
  // Function-local static: the one FontMeasure is built on the first call, and every caller after
  // that gets the same instance.
  static FontMeasure measure;
  return measure;
}
