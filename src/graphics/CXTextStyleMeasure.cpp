// CXTextStyleMeasure.cpp - measuring characters and UTF-8 texts in a text style, and fitting
// and clipping texts to a width.
#include "graphics/CXTextStyle.h"

#include "graphics/CXTextStyleCache.h"
#include "graphics/GeometryMath.h"
#include "graphics/UTF8CharacterStarts.h"
#include "graphics/ZarnGdiCalls.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXUnicode.h"

#include <algorithm>

namespace {

// The rectangle characters are laid out in: wide enough for any one of them.
constexpr LONG kMeasureExtent = 10000;
// Texts longer than this are probed at 128, 256, 512 ... bytes before the halving.
constexpr int64_t kFirstProbe = 128;

// The code point at the front of text and the bytes it takes; an undecodable byte is "?".
uint32_t NextCharacter(CXStringArgument text, int64_t& length) {
  // A failed decode or a non-positive length gives the replacement character and a length of one
  // byte, so callers always move forward.
  uint32_t character = kReplacementCharacter;
  if (!DecodeUTF8CodePoint(text, character, length) || length <= 0) {
    character = kReplacementCharacter;
    length = 1;
  }
  return character;
}

// Calls visit(character) for each decoded character of text.
template <class Visit>
void ForEachCharacter(CXStringArgument text, Visit&& visit) {
  const char* data = text.GetData();
  const int64_t count = text.GetLength();
  for (int64_t at = 0; at < count;) {
    int64_t length = 0;
    const uint32_t character = NextCharacter(CXStringArgument(data + at, count - at), length);
    visit(character);
    at += length;
  }
}

// A measured width fits when, truncated to whole pixels, it is at most the limit.
bool Fits(double width, uint32_t limit) {
  return FloatToUInt32(width) <= limit;
}

}  // namespace

bool CXTextStyle::MeasureCharacter(uint32_t character,
                                   double& width,
                                   double& height,
                                   uint32_t context,
                                   CXTextStyleCache* cache,
                                   int what) {
  // Both are zeroed first, so the failure return and any side not asked for report 0.
  width = 0.0;
  height = 0.0;
  EnsureFont(cache);
  if (!m_font) {
    return false;
  }
  CXTextStyleCache::Slot widthSlot;
  CXTextStyleCache::Slot heightSlot;
  // A side not asked for counts as known from the start. With no cache, each side asked for stays
  // unknown and is measured.
  bool widthKnown = (what & kMeasureWidth) == 0;
  bool heightKnown = (what & kMeasureHeight) == 0;
  if (cache != nullptr) {
    if (!widthKnown) {
      widthSlot = cache->WidthSlot(m_font, character, context);
      widthKnown = widthSlot.existed;
    }
    if (!heightKnown) {
      heightSlot = cache->HeightSlot(m_font, character);
      heightKnown = heightSlot.existed;
    }
  }
  // Example: only width asked and already cached. The width comes from its slot, and the height
  // slot, never made, gives 0.
  if (widthKnown && heightKnown) {
    width = widthSlot.value != nullptr ? *widthSlot.value : 0.0;
    height = heightSlot.value != nullptr ? *heightSlot.value : 0.0;
    return true;
  }

  wchar_t units[3] = {};
  const int unitCount = EncodeUTF16CodePoint(reinterpret_cast<uint16_t*>(units), 2, character);
  HDC dc = m_font->GetMeasuringDC();
  // The font is selected only for this measurement and the previous object is restored, so the
  // shared DC keeps no state between calls.
  const HGDIOBJ previous = ::SelectObject(dc, m_font->GetHandle());
  RECT box = {0, 0, kMeasureExtent, kMeasureExtent};
  // With DT_CALCRECT nothing is drawn: the single line is laid into the 10000-square box, which
  // shrinks to the text's width.
  const int measuredHeight = GetZarnGdiCalls().drawText(dc, units, unitCount, &box,
                                                        DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, previous);

  const float measuredWidth = static_cast<float>(box.right - box.left);
  // If the width was cached but the height was not, both are measured again and the width slot is
  // rewritten with the new value.
  if (widthSlot.value != nullptr) {
    *widthSlot.value = measuredWidth;
  }
  if (heightSlot.value != nullptr) {
    *heightSlot.value = static_cast<float>(measuredHeight);
  }
  width = measuredWidth;
  height = measuredHeight;
  return true;
}

double CXTextStyle::MeasureStringWidth(CXStringArgument text, CXTextStyleCache* cache) {
  double total = 0.0;
  ForEachCharacter(text, [&](uint32_t character) {
    double width = 0.0;
    double height = 0.0;
    // Context is always 0. A character that cannot be measured adds nothing, so a style with no
    // font gives 0.
    if (MeasureCharacter(character, width, height, 0, cache, kMeasureWidth)) {
      total += width;
    }
  });
  return total;
}

double CXTextStyle::MeasureWrappedHeight(CXStringArgument text, double limit) {
  double lineWidth = 0.0;
  double lineHeight = 0.0;
  double wordWidth = 0.0;
  double wordHeight = 0.0;
  double total = 0.0;
  ForEachCharacter(text, [&](uint32_t character) {
    double width = 0.0;
    double height = 0.0;
    if (!MeasureCharacter(character, width, height, 0, nullptr, kMeasureWidth | kMeasureHeight)) {
      return;
    }
    const double previousWordHeight = wordHeight;
    wordHeight = std::max(wordHeight, height);
    // A space or tab closes the word: the word and the space join the line. If the line is now
    // wider than limit, it is counted and a new line begins.
    if (character == ' ' || character == '\t') {
      lineHeight = std::max(lineHeight, wordHeight);
      lineWidth += wordWidth + width;
      wordWidth = 0.0;
      wordHeight = 0.0;
      if (lineWidth > limit) {
        total += lineHeight;
        lineWidth = 0.0;
        lineHeight = 0.0;
      }
      return;
    }
    if (character == '\r' || character == '\n') {
      // A line break counts the taller of the open word and line, so an empty line adds 0.
      total += std::max(wordHeight, lineHeight);
      lineWidth = 0.0;
      lineHeight = 0.0;
      wordWidth = 0.0;
      wordHeight = 0.0;
      return;
    }
    wordWidth += width;
    // Example, each character 10 wide and 20 high, limit 50, "aaa aaa": the space leaves the line
    // at 40. At the second 'a', 40 + 20 > 50, so 20 is counted and the word moves on. The end adds
    // 20, giving 40.
    if (lineWidth > 0.0 && lineWidth + wordWidth > limit) {
      total += lineHeight;  // The word moves on to the next line whole.
      lineWidth = 0.0;
      lineHeight = 0.0;
    } else if (wordWidth > limit) {
      total += std::max(previousWordHeight, lineHeight);  // Broken before this character.
      lineWidth = 0.0;
      lineHeight = 0.0;
      wordWidth = width;
      wordHeight = height;
    }
  });
  // The open line or word is counted at the end, so empty text gives 0.
  return total + std::max(wordHeight, lineHeight);
}

int64_t CXTextStyle::FitStringToWidth(CXStringArgument text,
                                      uint32_t limit,
                                      uint32_t suffix,
                                      CXTextStyleCache* cache,
                                      double* measuredWidth) {
  const char* data = text.GetData();
  const int64_t n = text.GetLength();
  CXStringEdit candidate;
  bool cut = false;
  // The width of the first k bytes, extended, with the suffix once the text is cut.
  const auto measure = [&](int64_t k) {
    candidate.Assign(data, NextCharacterStart(data, n, k));
    if (cut && suffix != 0) {
      candidate.AppendCodePoint(suffix);
    }
    return MeasureStringWidth(candidate.AsArgument(), cache);
  };
  const auto report = [&](int64_t bytes, double width) {
    if (measuredWidth != nullptr) {
      *measuredWidth = width;
    }
    return bytes;
  };

  int64_t lo = 1;
  int64_t hi = n;
  // Probes measure without the suffix, since cut is still false. Example: n = 1000 where about 300
  // bytes fit: 128 and 256 fit but 512 does not, so lo = 256, hi = 512 and cut is true.
  if (n > kFirstProbe) {
    for (int64_t k = kFirstProbe;;) {
      if (!Fits(measure(k), limit)) {
        hi = k;
        break;
      }
      lo = k;
      k = std::min(2 * k, n);
      if (k >= n) {
        hi = n;
        break;
      }
    }
    cut = hi < n;
  }
  // The first measure is of hi. For a text of at most 128 bytes, that is the whole text without
  // the suffix, which returns at once if it fits.
  int64_t cur = hi;
  for (;;) {
    const double width = measure(cur);
    if (Fits(width, limit)) {
      if (hi <= cur + 1) {
        return report(NextCharacterStart(data, n, cur), width);
      }
      lo = cur;
      cur = (cur + hi) / 2;
      continue;
    }
    // If fewer than two bytes do not fit, nothing fits, and the result is 0 bytes with width 0.
    if (cur < 2) {
      return report(0, 0.0);
    }
    if (cur == lo) {
      // It fitted before without the suffix: keep all but its last character.
      const int64_t end = NextCharacterStart(data, n, cur);
      return report(end > 0 ? CharacterStartAtOrBefore(data, end - 1) : 0, width);
    }
    // From here on the suffix is added to every measure, since the text is now known to be cut.
    cut = true;
    hi = cur;
    cur = (cur + lo) / 2;
  }
}

CXString CXTextStyle::ClipStringToWidth(CXStringArgument text,
                                        uint32_t limit,
                                        CXTextStyleCache* cache,
                                        bool addEllipsis) {
  const char* data = text.GetData();
  const int64_t n = text.GetLength();
  // Alignment 2 or 3 keeps the tail with the ellipsis before it; other alignments keep the head
  // with the ellipsis after it.
  const bool keepEnd = m_align == 2 || m_align == 3;
  const CXString& ellipsis = GetEllipsisText();
  CXStringEdit candidate;
  int64_t lo = 1;
  int64_t hi = n;
  int64_t k = n;
  bool cut = false;
  for (;;) {
    const bool mark = cut && addEllipsis;
    candidate.Clear();
    if (keepEnd) {
      // The start is moved back to a character start, so the kept tail can be a few bytes longer
      // than k.
      const int64_t start = CharacterStartAtOrBefore(data, n - k);
      if (mark) {
        candidate.AppendArgument(ellipsis);
      }
      candidate.Append(data + start, n - start);
    } else {
      candidate.Append(data, NextCharacterStart(data, n, k));
      if (mark) {
        candidate.AppendArgument(ellipsis);
      }
    }
    // The first pass has k = n and no ellipsis, so a text that fits is returned whole.
    if (Fits(MeasureStringWidth(candidate.AsArgument(), cache), limit)) {
      if (hi <= k + 1) {
        return FromEdit(candidate);
      }
      lo = k;
      k = (k + hi) / 2;
      continue;
    }
    if (k < 2) {
      // When even under two bytes do not fit, the ellipsis alone is the last choice if it fits;
      // otherwise the result is the empty string.
      if (addEllipsis && Fits(MeasureStringWidth(ellipsis, cache), limit)) {
        return ellipsis;
      }
      return CXString();
    }
    cut = true;
    hi = k;
    k = (k + lo) / 2;
  }
}

bool CXTextStyle::GetFontMetrics(int32_t& ascent,
                                 int32_t& descent,
                                 int32_t& internalLeading,
                                 CXTextStyleCache* cache) {
  ascent = 0;
  descent = 0;
  internalLeading = 0;
  EnsureFont(cache);
  if (!m_font) {
    return false;
  }
  if (cache != nullptr) {
    // Metrics are kept per font, so styles sharing an HFONTRef share one record.
    if (const CXTextStyleCache::FontMetrics* known = cache->FindMetrics(m_font)) {
      ascent = known->ascent;
      descent = known->descent;
      internalLeading = known->internalLeading;
      return true;
    }
  }
  HDC dc = m_font->GetMeasuringDC();
  const HGDIOBJ previous = ::SelectObject(dc, m_font->GetHandle());
  TEXTMETRICW metrics = {};
  const BOOL read = ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, previous);
  // A failed read stores nothing and leaves the three outputs at 0.
  if (!read) {
    return false;
  }
  ascent = metrics.tmAscent;
  descent = metrics.tmDescent;
  internalLeading = metrics.tmInternalLeading;
  if (cache != nullptr) {
    cache->StoreMetrics(m_font, {ascent, descent, internalLeading});
  }
  return true;
}
