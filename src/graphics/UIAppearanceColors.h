// UIAppearanceColors.h - named colours of an appearance, and the native colour table.
//
// Elements and the drawing context ask for colours by number; the native table answers them
// with fixed values and two system colours. Stateless objects: any thread.
#pragma once

#include "graphics/CXColor.h"
#include "foundation/DynamicReferenceCount.h"

#include <cstdint>

// The colour numbers; the roles this system fixes are named.
enum UIAppearanceColorEnum : int32_t {
  kColorControlBackground = 0,
  kColorText = 2,
  kColorSelectedRowText = 3,
  kColorSelectedRowBackground = 7,
  kColorHighlightText = 10,
  kColorHighlight = 13,
  kColorUnfocusedSelection = 14,
  kColorLast = 17,
};

class UIAppearanceColors : public DynamicReferenceCount {
 public:
  virtual CXColor GetColor(int32_t colorNumber) const = 0;

 protected:
  UIAppearanceColors() = default;
  ~UIAppearanceColors() override = default;
};

// Fixed colours, the system's highlight colours for 10 and 13; an unknown number is logged
// and answered black.
class UIAppearanceColorsNative final : public UIAppearanceColors {
 public:
  UIAppearanceColorsNative() = default;

  CXColor GetColor(int32_t colorNumber) const override;

 private:
  ~UIAppearanceColorsNative() override = default;
};
