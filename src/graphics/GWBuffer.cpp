// GWBuffer.cpp - the GDI off-screen buffer.
#include "graphics/GWBuffer.h"

#include "graphics/GeometryMath.h"
#include "graphics/ZarnDibSection.h"

GWBuffer::~GWBuffer() {
  End();
}

bool GWBuffer::Begin(const Box2i& box) {
  End();  // A second Begin starts over rather than leaking the first buffer.
  m_width = WidthOf(box);
  m_height = HeightOf(box);
  HDC screen = ::GetDC(nullptr);
  m_dc = ::CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  if (m_dc == nullptr) {
    return false;
  }
  void* bits = nullptr;
  m_bitmap = CreateTopDownDibSection(nullptr, m_width, m_height, &bits);
  if (m_bitmap == nullptr) {
    End();
    return false;
  }
  const HGDIOBJ initial = ::SelectObject(m_dc, m_bitmap);
  if (initial != nullptr) {
    ::DeleteObject(initial);
  }
  m_pixels = static_cast<uint8_t*>(bits);
  m_rowStride = m_width * 4;  // CreateDIBSection refused any width where this overflows.
  return true;
}

void GWBuffer::End() {
  if (m_dc != nullptr) {
    ::DeleteDC(m_dc);
    m_dc = nullptr;
  }
  if (m_bitmap != nullptr) {
    ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
  }
  m_pixels = nullptr;
}
