// ZarnGrafText.cpp - text drawing and measuring of the drawing context.
#include "graphics/ZarnGraf.h"

#include "graphics/CXTextStyle.h"
#include "graphics/CXTextStyleCache.h"
#include "graphics/GeometryMath.h"
#include "graphics/UTF8CharacterStarts.h"
#include "graphics/ZarnGdiCalls.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXUnicode.h"

#include <algorithm>

namespace {

// DrawText's byte budget is this over the font size: long texts stay within what one GDI
// call lays out quickly.
constexpr int32_t kTextBudget = 24576;
// The layout box reaches this far right of x, and this far above and below the baseline.
constexpr int32_t kLineWidth = 10000;
constexpr int32_t kLineAbove = 997;
constexpr int32_t kLineBelow = 3;
// DrawStyledText probes prefixes of 128, 256, 512 ... bytes before halving.
constexpr int64_t kFirstProbe = 128;

}  // namespace

void ZarnGraf::DrawText(int32_t x,
                        int32_t y,
                        CXStringArgument text,
                        CXTextStyle& style,
                        CXTextStyleCache* cache) {
  const int32_t size = style.GetSize();
  if (size <= 0) {
    return;
  }
  const char* data = text.GetData();
  const int64_t n = text.GetLength();
  int64_t count = std::min<int64_t>(n, std::max<int32_t>(1, kTextBudget / size));
  if (count < n) {
    // Cut at a character start, keeping at least the first character whole.
    count = CharacterStartAtOrBefore(data, count);
    if (count == 0) {
      count = NextCharacterStart(data, n, 1);
    }
  }
  const CXStringUTF16 wide = CXStringUTF16::FromUTF8Bytes(data, count);

  const int32_t left = WrappingAdd(x, m_offset.m_x);
  const int32_t baseline = WrappingAdd(y, m_offset.m_y);
  RECT box = {left, WrappingSubtract(baseline, kLineAbove), WrappingAdd(left, kLineWidth),
              WrappingAdd(baseline, kLineBelow)};
  const CXRefPtr<CXTextStyle::HFONTRef>& font = style.GetFont(cache);
  if (!font) {
    return;
  }
  const HGDIOBJ previousFont = ::SelectObject(m_dc, font->GetHandle());
  const int previousMode = ::SetBkMode(m_dc, TRANSPARENT);
  ::SetTextColor(m_dc, CXColor::ToPacked(style.GetColor()) & 0xFFFFFF);
  GetZarnGdiCalls().drawText(m_dc, wide.c_str(), static_cast<int>(wide.GetUnitCount()), &box,
                             DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM);
  ::SetBkMode(m_dc, previousMode);
  ::SelectObject(m_dc, previousFont);
}

void ZarnGraf::DrawTextWithAdvances(int32_t x,
                                    int32_t y,
                                    CXStringArgument text,
                                    const std::vector<int32_t>& advances,
                                    CXTextStyle& style,
                                    CXTextStyleCache* cache) {
  // UTF-16 units and one spacing entry per unit: a character's advance on its first unit.
  std::vector<uint16_t> units;
  std::vector<INT> spacing;
  units.reserve(static_cast<size_t>(text.GetLength()));
  spacing.reserve(static_cast<size_t>(text.GetLength()));
  size_t character = 0;
  for (int64_t p = 0; p < text.GetLength(); ++character) {
    uint32_t codePoint = 0;
    int64_t length = 0;
    if (!DecodeUTF8CodePoint(CXStringArgument(text.GetData() + p, text.GetLength() - p), codePoint,
                             length) ||
        length <= 0) {
      codePoint = 0xFFFD;
      length = 1;
    }
    p += length;
    if (character >= advances.size()) {
      break;
    }
    uint16_t encoded[2] = {};
    const int count = EncodeUTF16CodePoint(encoded, 2, codePoint);
    for (int i = 0; i < count; ++i) {
      units.push_back(encoded[i]);
      spacing.push_back(i == 0 ? advances[character] : 0);
    }
  }
  if (character != advances.size() || units.empty() || style.GetSize() <= 0) {
    ZarnGraf::DrawText(x, y, text, style, cache);  // This call's own fallback, not an override.
    return;
  }
  const CXRefPtr<CXTextStyle::HFONTRef>& font = style.GetFont(cache);
  if (!font) {
    return;
  }
  // The bottom of the text cell where DrawText puts it, so both draw on the same baseline.
  const int32_t left = WrappingAdd(x, m_offset.m_x);
  const int32_t bottom = WrappingAdd(WrappingAdd(y, m_offset.m_y), kLineBelow);
  const HGDIOBJ previousFont = ::SelectObject(m_dc, font->GetHandle());
  const int previousMode = ::SetBkMode(m_dc, TRANSPARENT);
  const UINT previousAlign = ::SetTextAlign(m_dc, TA_LEFT | TA_BOTTOM | TA_NOUPDATECP);
  ::SetTextColor(m_dc, CXColor::ToPacked(style.GetColor()) & 0xFFFFFF);
  ::ExtTextOutW(m_dc, left, bottom, 0, nullptr, reinterpret_cast<const wchar_t*>(units.data()),
                static_cast<UINT>(units.size()), spacing.data());
  ::SetTextAlign(m_dc, previousAlign);
  ::SetBkMode(m_dc, previousMode);
  ::SelectObject(m_dc, previousFont);
}

Box2 ZarnGraf::MeasureStyledText(CXStringArgument text,
                                 int32_t x,
                                 int32_t y,
                                 int32_t maxWidth,
                                 int32_t /*unused*/,
                                 CXTextStyle& style,
                                 CXTextStyleCache* cache) {
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t leading = 0;
  if (text.IsEmpty() || !style.GetFontMetrics(ascent, descent, leading, cache)) {
    return Box2(0.0f, 0.0f, 0.0f, 0.0f, true);
  }
  const float width = static_cast<float>(style.MeasureStringWidth(text, cache));
  const float height = static_cast<float>(style.MeasureWrappedHeight(text, maxWidth));
  const float x0 = static_cast<float>(x);
  const float y0 = static_cast<float>(y) - static_cast<float>(ascent);
  return Box2(x0, y0, x0 + std::min(width, static_cast<float>(maxWidth)), y0 + height, false);
}

// Searches for the longest whole-character prefix that fits with "…" after it. Every
// candidate ends at a character start, every step either narrows the range or ends the
// search, and a cut text always carries its "…".
void ZarnGraf::DrawStyledText(int32_t x,
                              int32_t y,
                              CXStringArgument text,
                              CXTextStyle& style,
                              uint32_t maxWidth,
                              CXTextStyleCache* cache) {
  const char* data = text.GetData();
  const int64_t n = text.GetLength();
  if (n == 0) {
    return;
  }
  CXTextStyleCache callCache;
  CXTextStyleCache* measuring = cache != nullptr ? cache : &callCache;
  const int64_t firstLength = NextCharacterStart(data, n, 1);
  CXStringEdit candidate;
  // The width of the first `end` bytes, with "…" when that cuts the text.
  const auto fits = [&](int64_t end, bool withEllipsis) {
    candidate.Assign(data, end);
    if (withEllipsis) {
      candidate.AppendArgument(GetEllipsisText());
    }
    return FloatToUInt32(style.MeasureStringWidth(candidate.AsArgument(), measuring)) <= maxWidth;
  };

  int64_t lo = 0;  // A lower bound for the halving.
  int64_t hi = n;  // A prefix known too wide, or the whole text.
  if (n > kFirstProbe) {
    for (int64_t k = kFirstProbe;;) {
      const int64_t end = NextCharacterStart(data, n, k);
      if (end >= n) {
        break;
      }
      if (!fits(end, false)) {
        hi = end;
        break;
      }
      lo = end;
      k = std::min(2 * k, n);
    }
  }

  int64_t best = 0;  // The longest cut prefix found to fit with "…"; 0 for none.
  for (int64_t cur = hi;;) {
    const bool cut = cur < n;
    if (fits(cur, cut)) {
      if (!cut) {
        DrawText(x, y, text, style, cache);  // Whole, without "…".
        return;
      }
      best = cur;
      lo = cur;
      const int64_t next = NextCharacterStart(data, n, (cur + hi) / 2);
      if (next <= cur || next >= hi) {
        break;  // No character start between this fit and the known misfit.
      }
      cur = next;
      continue;
    }
    if (cur <= firstLength) {
      break;  // Not even the first character with "…" fits.
    }
    hi = cur;
    int64_t next = NextCharacterStart(data, n, (cur + lo) / 2);
    if (next >= cur) {
      next = CharacterStartAtOrBefore(data, cur - 1);  // Step back one character.
    }
    next = std::max(next, firstLength);
    if (next <= best) {
      break;
    }
    cur = next;
  }
  if (best > 0) {
    candidate.Assign(data, best);
    candidate.AppendArgument(GetEllipsisText());
    DrawText(x, y, candidate.AsArgument(), style, cache);
  }
}
