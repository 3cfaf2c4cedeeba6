// CXBitmapPixelEncoding.h - how one pixel is laid out in a store's bytes, and the
// conversion of runs of pixels between that layout and float RGBA.
//
// Float RGBA is four floats per pixel, red, green, blue, alpha (the layout of CXColor). The
// encodings are stateless apart from the shared byte-to-float table of the 8-bit ones, which
// the first 8-bit encoding object fills.
#pragma once

#include "graphics/CXBitmapPixelBuffer.h"

#include <cstdint>
#include <memory>

constexpr uint32_t kCXPixelEncodingABGR8888 = 0x41523332;  // 'AR32'
constexpr uint32_t kCXPixelEncodingRGBA8888 = 0x52413332;  // 'RA32'
constexpr uint32_t kCXPixelEncodingABGRf16 = 0x41526632;   // 'ARf2'
constexpr uint32_t kCXPixelEncodingABGRf32 = 0x41526634;   // 'ARf4'
constexpr uint32_t kCXPixelEncodingRf32 = 0x5266345F;      // 'Rf4_'

class CXBitmapPixelEncoding {
 public:
  CXBitmapPixelEncoding() = default;
  virtual ~CXBitmapPixelEncoding() = default;
  CXBitmapPixelEncoding(const CXBitmapPixelEncoding&) = delete;
  CXBitmapPixelEncoding& operator=(const CXBitmapPixelEncoding&) = delete;

  virtual std::unique_ptr<CXBitmapPixelEncoding> Clone() const = 0;
  virtual uint32_t GetKind() const = 0;
  virtual uint32_t GetBytesPerPixel() const = 0;
  // count pixels of the buffer to 4 * count floats; false when the buffer holds fewer than
  // count pixels.
  virtual bool DecodePixels(const CXBitmapPixelBuffer& buffer,
                            uint32_t count,
                            float* rgba) const = 0;
  // 4 * count floats to count pixels, the buffer made exactly that long. False only when the
  // buffer cannot be made that long.
  virtual bool EncodePixels(CXBitmapPixelBuffer& buffer,
                            uint32_t count,
                            const float* rgba) const = 0;
  virtual bool IsSameEncoding(const CXBitmapPixelEncoding& /*other*/) const { return false; }
};

// Fills the shared table of the 8-bit encodings (entry i = i / 255) once.
void BuildUnitToFloatTable();

// Byte offsets of red, green, blue and alpha inside a 4-byte pixel.
struct CXPixelByteOrder {
  int red, green, blue, alpha;
};
bool DecodeBytePixels(const CXBitmapPixelBuffer& buffer,
                      uint32_t count,
                      CXPixelByteOrder order,
                      float* rgba);
bool EncodeBytePixels(CXBitmapPixelBuffer& buffer,
                      uint32_t count,
                      CXPixelByteOrder order,
                      const float* rgba);

// What every encoding class shares: a clone of its own class and the class test.
template <class Derived>
class CXBitmapPixelEncodingOf : public CXBitmapPixelEncoding {
 public:
  std::unique_ptr<CXBitmapPixelEncoding> Clone() const override {
    return std::make_unique<Derived>();
  }
  bool IsSameEncoding(const CXBitmapPixelEncoding& other) const override {
    return dynamic_cast<const Derived*>(&other) != nullptr;
  }
};

// One byte per channel in the given order; the first object fills the shared float table.
template <class Derived, int kRed, int kGreen, int kBlue, int kAlpha>
class CXBitmapPixelEncodingBytes : public CXBitmapPixelEncodingOf<Derived> {
 public:
  uint32_t GetBytesPerPixel() const override { return 4; }
  bool DecodePixels(const CXBitmapPixelBuffer& buffer, uint32_t count, float* rgba) const override {
    return DecodeBytePixels(buffer, count, {kRed, kGreen, kBlue, kAlpha}, rgba);
  }
  bool EncodePixels(CXBitmapPixelBuffer& buffer, uint32_t count, const float* rgba) const override {
    return EncodeBytePixels(buffer, count, {kRed, kGreen, kBlue, kAlpha}, rgba);
  }

 protected:
  CXBitmapPixelEncodingBytes() { BuildUnitToFloatTable(); }
};

// Bytes R, G, B, A: the 32-bit value 0xAABBGGRR. Every bitmap the system makes uses it.
class CXBitmapPixelEncoding_ABGR8888 final
    : public CXBitmapPixelEncodingBytes<CXBitmapPixelEncoding_ABGR8888, 0, 1, 2, 3> {
 public:
  uint32_t GetKind() const override { return kCXPixelEncodingABGR8888; }
};

// Bytes A, B, G, R: the 32-bit value 0xRRGGBBAA.
class CXBitmapPixelEncoding_RGBA8888 final
    : public CXBitmapPixelEncodingBytes<CXBitmapPixelEncoding_RGBA8888, 3, 2, 1, 0> {
 public:
  uint32_t GetKind() const override { return kCXPixelEncodingRGBA8888; }
};

// Four half floats A, B, G, R. Encoding cuts the low mantissa bits; magnitudes from 65536 on
// (infinities and NaN included) become the largest finite half, those below 2^-14 zero.
class CXBitmapPixelEncoding_ABGRf16 final
    : public CXBitmapPixelEncodingOf<CXBitmapPixelEncoding_ABGRf16> {
 public:
  uint32_t GetKind() const override { return kCXPixelEncodingABGRf16; }
  uint32_t GetBytesPerPixel() const override { return 8; }
  bool DecodePixels(const CXBitmapPixelBuffer& buffer, uint32_t count, float* rgba) const override;
  bool EncodePixels(CXBitmapPixelBuffer& buffer, uint32_t count, const float* rgba) const override;
};

// Four floats A, B, G, R, stored unchanged.
class CXBitmapPixelEncoding_ABGRf32 final
    : public CXBitmapPixelEncodingOf<CXBitmapPixelEncoding_ABGRf32> {
 public:
  uint32_t GetKind() const override { return kCXPixelEncodingABGRf32; }
  uint32_t GetBytesPerPixel() const override { return 16; }
  bool DecodePixels(const CXBitmapPixelBuffer& buffer, uint32_t count, float* rgba) const override;
  bool EncodePixels(CXBitmapPixelBuffer& buffer, uint32_t count, const float* rgba) const override;
};

// One float: the red channel is stored, and a stored v decodes to (v, v, v, v).
class CXBitmapPixelEncoding_Rf32 final
    : public CXBitmapPixelEncodingOf<CXBitmapPixelEncoding_Rf32> {
 public:
  uint32_t GetKind() const override { return kCXPixelEncodingRf32; }
  uint32_t GetBytesPerPixel() const override { return 4; }
  bool DecodePixels(const CXBitmapPixelBuffer& buffer, uint32_t count, float* rgba) const override;
  bool EncodePixels(CXBitmapPixelBuffer& buffer, uint32_t count, const float* rgba) const override;
};
