// UIZarnStaticTextLayout.h - what a constraint layout pass asks of a framework-drawn static
// text whose height depends on the width it is given. The static text control implements
// it; layout code finds it on an element with dynamic_cast.
//
// Threads: the GUI thread.
#pragma once

#include "foundation/CXString.h"

#include <cstdint>

class UIZarnStaticTextLayout {
 public:
  virtual ~UIZarnStaticTextLayout() = default;

  virtual bool IsWordWrapped() const = 0;
  virtual const CXString& GetText() const = 0;
  // The left plus right inset between the element's frame and its text.
  virtual int32_t GetHorizontalInset() const = 0;
  // The height of the text laid out for the given available text width, with line
  // splitting, word wrap or clipping with an ellipsis as the control is configured.
  virtual int32_t MeasureText(int32_t availableWidth) = 0;
  // The height the element needs for a frame width: the text measured for that width less
  // the horizontal inset, at least 1.
  virtual int32_t HeightForWidth(int32_t width) = 0;
};
