// DrawnControlTestSupport.h - for the paint tests of drawn controls: a picture of one colour,
// prepared for GDI, and painting a control into an off-screen DIB.
#pragma once

#include "graphics/support/TestDib.h"
#include "ui/UICustomControlBase.h"
#include "graphics/CXColor.h"
#include "graphics/UIBitmap.h"
#include "graphics/ZarnGraf.h"
#include "foundation/CXRefPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

inline CXRefPtr<UIBitmap> MakeSolidTestBitmap(int32_t width, int32_t height, const CXColor& color) {
  CXBitmap source;
  EXPECT_EQ(source.SetBounds(Box2i(0, 0, width, height)), CXResult::OK);
  std::vector<float> row;
  for (int32_t x = 0; x < width; ++x) {
    row.insert(row.end(), {color.m_r, color.m_g, color.m_b, color.m_a});
  }
  for (int32_t y = 0; y < height; ++y) {
    EXPECT_TRUE(source.WritePixels(0, y, static_cast<uint32_t>(width), row.data(), nullptr));
  }
  CXRefPtr<UIBitmap> bitmap = CXMakeRef<UIBitmap>();
  EXPECT_EQ(bitmap->SetFromBitmap(source), CXResult::OK);
  return bitmap;
}

// The control's own paint into the DIB, flushed so that its pixels can be read.
inline void PaintIntoDib(UICustomControlBase* control, TestDib& dib) {
  {
    ZarnGraf graf(dib.Dc());
    control->Paint(graf);
  }
  ::GdiFlush();
}
