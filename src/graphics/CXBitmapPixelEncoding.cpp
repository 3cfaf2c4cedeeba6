// CXBitmapPixelEncoding.cpp - the five pixel encodings.
#include "graphics/CXBitmapPixelEncoding.h"

#include "graphics/GeometryMath.h"
#include "foundation/CXNumeric.h"

#include <cstring>
#include <mutex>

namespace {

// Entry i holds i / 255; the byte decoders read it unchecked, so it must be built first, which the
// constructor of each 8-bit encoding does.
float g_unitToFloat[256];
std::once_flag g_unitToFloatBuilt;

uint8_t UnitToByte(float value) {
  // A NaN fails every comparison, so it maps to 0 like a negative value.
  if (!(value > 0.0f)) {  // Also NaN.
    return 0;
  }
  if (value >= 1.0f) {
    return 255;
  }
  return static_cast<uint8_t>(FloatToUInt32(value * 255.0f));
}

bool HasPixels(const CXBitmapPixelBuffer& buffer, uint32_t count, uint32_t bytesPerPixel) {
  // The 64-bit product cannot overflow; a longer buffer is accepted.
  return buffer.GetSize() >= static_cast<uint64_t>(count) * bytesPerPixel;
}

bool Prepare(CXBitmapPixelBuffer& buffer, uint32_t count, uint32_t bytesPerPixel) {
  // With a null source the buffer becomes exactly count pixels long, zeroed when its size changes
  // or the zero-fill flag is set; the encoders then overwrite every byte.
  return buffer.Fill(nullptr, static_cast<uint64_t>(count) * bytesPerPixel);
}

}  // namespace

void BuildUnitToFloatTable() {
  // call_once fills the table once, even when several threads construct 8-bit encodings at the
  // same time.
  std::call_once(g_unitToFloatBuilt, [] {
    for (int byte = 0; byte < 256; ++byte) {
      g_unitToFloat[byte] = static_cast<float>(byte) / 255.0f;
    }
  });
}

bool DecodeBytePixels(const CXBitmapPixelBuffer& buffer,
                      uint32_t count,
                      CXPixelByteOrder order,
                      float* rgba) {
  if (!HasPixels(buffer, count, 4)) {
    return false;
  }
  const uint8_t* bytes = buffer.GetData();
  for (uint32_t pixel = 0; pixel < count; ++pixel, bytes += 4, rgba += 4) {
    // order gives each channel's byte offset; for RGBA8888 the red byte is at offset 3.
    rgba[0] = g_unitToFloat[bytes[order.red]];
    rgba[1] = g_unitToFloat[bytes[order.green]];
    rgba[2] = g_unitToFloat[bytes[order.blue]];
    rgba[3] = g_unitToFloat[bytes[order.alpha]];
  }
  return true;
}

bool EncodeBytePixels(CXBitmapPixelBuffer& buffer,
                      uint32_t count,
                      CXPixelByteOrder order,
                      const float* rgba) {
  if (!Prepare(buffer, count, 4)) {
    return false;
  }
  uint8_t* bytes = buffer.GetData();
  for (uint32_t pixel = 0; pixel < count; ++pixel, bytes += 4, rgba += 4) {
    bytes[order.red] = UnitToByte(rgba[0]);
    bytes[order.green] = UnitToByte(rgba[1]);
    bytes[order.blue] = UnitToByte(rgba[2]);
    bytes[order.alpha] = UnitToByte(rgba[3]);
  }
  return true;
}

// ---- ABGRf16 ----

bool CXBitmapPixelEncoding_ABGRf16::DecodePixels(const CXBitmapPixelBuffer& buffer,
                                                 uint32_t count,
                                                 float* rgba) const {
  if (!HasPixels(buffer, count, 8)) {
    return false;
  }
  const uint8_t* bytes = buffer.GetData();
  for (uint32_t pixel = 0; pixel < count; ++pixel, bytes += 8, rgba += 4) {
    uint16_t halves[4];  // Alpha, blue, green, red.
    // memcpy rather than a cast reads the halves from bytes that may not be aligned.
    std::memcpy(halves, bytes, sizeof(halves));
    // Memory order is alpha first, but the unpacker is given red first.
    UnpackHalf4(rgba, halves[3], halves[2], halves[1], halves[0]);
  }
  return true;
}

bool CXBitmapPixelEncoding_ABGRf16::EncodePixels(CXBitmapPixelBuffer& buffer,
                                                 uint32_t count,
                                                 const float* rgba) const {
  if (!Prepare(buffer, count, 8)) {
    return false;
  }
  uint8_t* bytes = buffer.GetData();
  for (uint32_t pixel = 0; pixel < count; ++pixel, bytes += 8, rgba += 4) {
    uint16_t halves[4];
    // Floats are passed alpha first, so the halves land in memory as A, B, G, R.
    PackHalf4(halves, rgba[3], rgba[2], rgba[1], rgba[0]);
    std::memcpy(bytes, halves, sizeof(halves));
  }
  return true;
}

// ---- ABGRf32 ----

bool CXBitmapPixelEncoding_ABGRf32::DecodePixels(const CXBitmapPixelBuffer& buffer,
                                                 uint32_t count,
                                                 float* rgba) const {
  if (!HasPixels(buffer, count, 16)) {
    return false;
  }
  const uint8_t* bytes = buffer.GetData();
  for (uint32_t pixel = 0; pixel < count; ++pixel, bytes += 16, rgba += 4) {
    float stored[4];  // Alpha, blue, green, red.
    std::memcpy(stored, bytes, sizeof(stored));
    // The stored order is reversed into RGBA.
    rgba[0] = stored[3];
    rgba[1] = stored[2];
    rgba[2] = stored[1];
    rgba[3] = stored[0];
  }
  return true;
}

bool CXBitmapPixelEncoding_ABGRf32::EncodePixels(CXBitmapPixelBuffer& buffer,
                                                 uint32_t count,
                                                 const float* rgba) const {
  if (!Prepare(buffer, count, 16)) {
    return false;
  }
  uint8_t* bytes = buffer.GetData();
  for (uint32_t pixel = 0; pixel < count; ++pixel, bytes += 16, rgba += 4) {
    const float stored[4] = {rgba[3], rgba[2], rgba[1], rgba[0]};
    std::memcpy(bytes, stored, sizeof(stored));
  }
  return true;
}

// ---- Rf32 ----

bool CXBitmapPixelEncoding_Rf32::DecodePixels(const CXBitmapPixelBuffer& buffer,
                                              uint32_t count,
                                              float* rgba) const {
  if (!HasPixels(buffer, count, 4)) {
    return false;
  }
  const uint8_t* bytes = buffer.GetData();
  for (uint32_t pixel = 0; pixel < count; ++pixel, bytes += 4, rgba += 4) {
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    // The one stored float becomes all four channels, alpha included.
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = value;
  }
  return true;
}

bool CXBitmapPixelEncoding_Rf32::EncodePixels(CXBitmapPixelBuffer& buffer,
                                              uint32_t count,
                                              const float* rgba) const {
  if (!Prepare(buffer, count, 4)) {
    return false;
  }
  uint8_t* bytes = buffer.GetData();
  for (uint32_t pixel = 0; pixel < count; ++pixel, bytes += 4, rgba += 4) {
    // Only red is stored; green, blue and alpha are dropped.
    std::memcpy(bytes, &rgba[0], sizeof(float));
  }
  return true;
}
