// CXColor.cpp - packed, COLORREF and HSV forms of colours, and their comparisons.
#include "graphics/CXColor.h"

#include "graphics/GeometryMath.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The float nearest 1/255 (bit pattern 0x3B808081): 255 times it is exactly 1.
const float kByteToUnit = std::bit_cast<float>(0x3B808081u);

uint32_t ChannelToByte(float value) {
  // The negated test sends zero, negatives and NaN to 0. Clamping happens before the scale, so 0.5
  // becomes 127.5, which is truncated to 127.
  if (!(value > 0.0f)) {  // Also NaN.
    return 0;
  }
  if (value >= 1.0f) {
    return 255;
  }
  return FloatToUInt32(value * 255.0f);
}

// Multiplied first, then clamped; a NaN channel gives 0 through the conversion.
uint32_t ChannelToColorRefByte(float value) {
  const float scaled = value * 255.0f;
  // Example: 1.2 scales to 306 and is clamped to 255, while -0.1 scales to -25.5 and gives 0.
  if (scaled < 0.0f) {
    return 0;
  }
  return FloatToUInt32(scaled > 255.0f ? 255.0f : scaled);
}

}  // namespace

CXColor CXColor::FromPacked(uint32_t packed) {
  // Red is the low byte and alpha the top one. The top byte needs no mask, since a uint32_t has
  // nothing above bit 31.
  return CXColor(static_cast<float>(packed & 0xFF) * kByteToUnit,
                 static_cast<float>((packed >> 8) & 0xFF) * kByteToUnit,
                 static_cast<float>((packed >> 16) & 0xFF) * kByteToUnit,
                 static_cast<float>(packed >> 24) * kByteToUnit);
}

uint32_t CXColor::ToPacked(const CXColor& color) {
  return ChannelToByte(color.m_r) | ChannelToByte(color.m_g) << 8 | ChannelToByte(color.m_b) << 16 |
         ChannelToByte(color.m_a) << 24;
}

uint32_t CXColor::ToCOLORREF(const CXColor& color) {
  return ChannelToColorRefByte(color.m_r) | ChannelToColorRefByte(color.m_g) << 8 |
         ChannelToColorRefByte(color.m_b) << 16;
}

bool CXColor::Equals(const CXColor& a, const CXColor& b) {
  return a.m_r == b.m_r && a.m_g == b.m_g && a.m_b == b.m_b && a.m_a == b.m_a;
}

bool CXColor::NotEquals(const CXColor& a, const CXColor& b) {
  return !Equals(a, b);
}

// The result is decided at the first channel where one side is greater. Example: red 0.2 against
// 0.2 ties, then green 0.5 against 0.7 gives true. Equal colours fall through to false, so the
// order is strict.
bool CXColor::Less(const CXColor& a, const CXColor& b) {
  const float left[4] = {a.m_r, a.m_g, a.m_b, a.m_a};
  const float right[4] = {b.m_r, b.m_g, b.m_b, b.m_a};
  for (int channel = 0; channel < 4; ++channel) {
    if (right[channel] > left[channel]) {
      return true;
    }
    if (left[channel] > right[channel]) {
      return false;
    }
  }
  return false;
}

CXColor CXColor::Multiply(const CXColor& a, const CXColor& b) {
  return CXColor(a.m_r * b.m_r, a.m_g * b.m_g, a.m_b * b.m_b, a.m_a * b.m_a);
}

CXColor CXColor::FromHSV(float hue, float saturation, float value, float alpha) {
  // Percent is turned into 0 to 1, so saturation 50 gives 0.5. A saturation that is zero, negative
  // or NaN fails the test and gives grey at v.
  const float s = saturation * 0.01f;
  const float v = value * 0.01f;
  if (!(s > 0.0f)) {
    return CXColor(v, v, v, alpha);
  }
  // A negative hue is taken as 0 and 360 wraps to 0, so h stays in 0 up to but not including 360,
  // and sector stays below 6.
  const float h = std::fmod(std::max(0.0f, hue), 360.0f);
  const double sector = static_cast<double>(h) / 60.0;
  const int32_t i = FloatToInt32(sector);
  const double f = sector - i;
  const float p = static_cast<float>(static_cast<double>(v) * (1.0 - s));
  const float q = static_cast<float>(static_cast<double>(v) * (1.0 - s * f));
  const float t = static_cast<float>(static_cast<double>(v) * (1.0 - s * (1.0 - f)));
  // Each sector puts v in one channel and p in another, with the third falling (q) or rising (t)
  // across the sector. Example: hue 120, saturation 100, value 100 gives sector 2, f 0, p 0 and t
  // 0, so (p, v, t) is (0, 1, 0). The default covers sector 5.
  switch (i) {
    case 0:
      return CXColor(v, t, p, alpha);
    case 1:
      return CXColor(q, v, p, alpha);
    case 2:
      return CXColor(p, v, t, alpha);
    case 3:
      return CXColor(p, q, v, alpha);
    case 4:
      return CXColor(t, p, v, alpha);
    default:
      return CXColor(v, p, q, alpha);
  }
}

void CXColor::ToHSV(const CXColor& color,
                    float& hue,
                    float& saturation,
                    float& value,
                    float& alpha) {
  const double r = color.m_r;
  const double g = color.m_g;
  const double b = color.m_b;
  // The hue comes from whichever channel is largest; the offsets 0, 120 and 240 start the red,
  // green and blue thirds. Example: r 1, g 0, b 0.5 gives (0 - 0.5) / 1 * 60 = -30, and adding 360
  // gives 330.
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  double h = 0.0;
  // A grey colour keeps hue 0, so delta, which is 0 here, is never divided by.
  if (max != min) {
    if (max == r) {
      h = std::fmod((g - b) / delta * 60.0 + 360.0, 360.0);
    } else if (max == g) {
      h = std::fmod((b - r) / delta * 60.0 + 120.0, 360.0);
    } else {
      h = std::fmod((r - g) / delta * 60.0 + 240.0, 360.0);
    }
  }
  hue = static_cast<float>(h);
  // For black, max is 0, so saturation is set to 0 instead of dividing by zero.
  saturation = static_cast<float>(max != 0.0 ? delta / max * 100.0 : 0.0);
  value = static_cast<float>(max * 100.0);
  alpha = color.m_a;
}
