// UIAppearanceColors.cpp - the native colour table.
#include "graphics/UIAppearanceColors.h"

#include "foundation/CXStringFormat.h"

#include <windows.h>

namespace {

CXColor Grey(float level) {
  return CXColor(level, level, level, 1.0f);
}

// A system colour, byte by byte (red in the low byte) over 255.
CXColor SystemColor(int index) {
  // Read on every call, so numbers 10 and 13 follow a change of the system colours without a new
  // table.
  const DWORD value = ::GetSysColor(index);
  return CXColor(static_cast<float>(GetRValue(value)) / 255.0f,
                 static_cast<float>(GetGValue(value)) / 255.0f,
                 static_cast<float>(GetBValue(value)) / 255.0f, 1.0f);
}

}  // namespace

CXColor UIAppearanceColorsNative::GetColor(int32_t colorNumber) const {
  // Several numbers share one value: 1, 2, 3, 4, 9 and 11 are all black, and 6, 12 and 16 are all
  // white.
  switch (colorNumber) {
    case 0:
      return Grey(0.94f);
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
    case 11:
      return Grey(0.0f);
    case 5:
      return Grey(0.97f);
    case 6:
    case 12:
    case 16:
      return Grey(1.0f);
    case 7:
      // The selected-row background (kColorSelectedRowBackground); apart from 14 it is the only
      // fixed colour that is not a grey.
      return CXColor(205.0f / 255.0f, 232.0f / 255.0f, 1.0f, 1.0f);
    case 8:
      return Grey(217.0f / 255.0f);
    case 10:
      return SystemColor(COLOR_HIGHLIGHTTEXT);
    case 13:
      return SystemColor(COLOR_HIGHLIGHT);
    case 14:
      return CXColor(0.75f, 0.75f, 0.8f, 1.0f);
    case 17:
      return Grey(100.0f / 255.0f);
    default:
      // Also reached by 15 and by any number outside 0 to 17 (kColorLast); black is still returned
      // after the log.
      LogFormatted1Int("UIAppearanceColorsNative::GetColor> unknown colorEnum=%d", colorNumber);
      return Grey(0.0f);
  }
}
