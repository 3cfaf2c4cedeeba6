// GWBuffer.h - off-screen drawing buffers: the interface, and its GDI form, a 32-bit
// top-down DIB section selected into a memory device context.
//
// Idle after construction; holds its context and DIB section between Begin and End.
// No synchronisation: one thread.
#pragma once

#include "graphics/Box2i.h"

#include <windows.h>

#include <cstdint>

class GBuffer {
 public:
  virtual ~GBuffer() = default;
  // The context to draw into.
  virtual HDC GetDC() = 0;
};

class GWBuffer final : public GBuffer {
 public:
  GWBuffer() = default;
  ~GWBuffer() override;
  GWBuffer(const GWBuffer&) = delete;
  GWBuffer& operator=(const GWBuffer&) = delete;

  HDC GetDC() override { return m_dc; }
  // A buffer of the box's size; false when the context or the DIB section cannot be made.
  bool Begin(const Box2i& box);
  // Releases what Begin made; the pixel pointer is invalid afterwards.
  void End();

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  uint8_t* GetPixels() const { return m_pixels; }  // Top row first.
  int32_t GetRowStride() const { return m_rowStride; }

 private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  HDC m_dc = nullptr;           // Owned.
  HBITMAP m_bitmap = nullptr;   // Owned.
  uint8_t* m_pixels = nullptr;  // Inside m_bitmap.
  int32_t m_rowStride = 0;
};
