// CXTextStyleTest.cpp - text-style values, their order, loading from style values, and the
// sharing of fonts through a cache.
#include "graphics/CXTextStyle.h"

#include "datanodes/DNTranslator.h"
#include "graphics/CXTextStyleCache.h"
#include "support/TestDib.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A style with only a face and a size set; every other field keeps CXTextStyle's defaults.
CXTextStyle MakeStyle(const char* face, int32_t size) {
  CXTextStyle style;
  style.SetFontName(face);
  style.SetSize(size);
  return style;
}

// SetWeight clamps to -1..1 and drops the font only when the stored value changes, so 3 after 1
// clamps to 1 and keeps the font. NaN is stored as NaN and, because it compares unequal to
// everything, counts as a change.
TEST(CXTextStyle, SetWeightClampsAndDropsTheFontOnlyWhenItChanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    float start;
    float set;
    float stored;
    bool keepsFont;
  } kCases[] = {
      {"Same", 0.0f, 0.0f, 0.0f, true},          {"Changed", 0.0f, 0.5f, 0.5f, false},
      {"AboveOne", 0.0f, 5.0f, 1.0f, false},     {"BelowMinusOne", 0.0f, -2.0f, -1.0f, false},
      {"ClampedToSame", 1.0f, 3.0f, 1.0f, true}, {"NaN", 0.0f, nan, nan, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    CXTextStyle style = MakeStyle("Tahoma", 12);
    style.SetWeight(row.start);
    CXTextStyleCache cache;
    // A font is made through the cache first, so the check after SetWeight shows whether that font
    // was kept.
    ASSERT_TRUE(style.GetFont(&cache));
    style.SetWeight(row.set);
    if (std::isnan(row.stored)) {
      EXPECT_TRUE(std::isnan(style.GetWeight()));
    } else {
      EXPECT_EQ(style.GetWeight(), row.stored);
    }
    // Dropping the font also forgets the cache it came from.
    EXPECT_EQ(style.GetFontCache() == &cache, row.keepsFont);
  }
}

// The recorder counts GDI font creations made after it exists: the unchanged weight before it
// creates none, and the new weight creates exactly one.
TEST(CXTextStyle, ChangedWeightDropsTheFont) {
  CXTextStyle style = MakeStyle("Tahoma", 12);
  CXTextStyleCache cache;
  const CXTextStyle::HFONTRef* before = style.GetFont(&cache).Get();
  ASSERT_NE(before, nullptr);
  style.SetWeight(0.0f);
  EXPECT_EQ(style.GetFont(&cache).Get(), before);  // Unchanged: kept without a new lookup.
  TestGdiCallRecorder recorder;
  style.SetWeight(0.5f);
  EXPECT_NE(style.GetFont(&cache).Get(), before);  // A weight of its own: a font of its own.
  EXPECT_EQ(recorder.Fonts(), 1);
}

// Each key present replaces the style's value. The size text 14 converts to a number, an
// unconvertible italic clears the flag, CENTER matches without regard to case, and weight 4 clamps
// to 1. Strikethrough has no key and stays set.
TEST(CXTextStyle, LoadFromDNValueReadsEachKey) {
  InitialiseDNTranslators();
  const CXColor kRed(1.0f, 0.0f, 0.0f, 1.0f);
  const CXColor kBlue(0.0f, 0.0f, 1.0f, 1.0f);
  const CXColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);

  CXStyleSheet::ValueMap values;
  values.Set("font", DNData::FromString("Courier New"));
  values.Set("size", DNData::FromString("14"));
  values.SetTrue("bold");
  values.Set("underline", DNData::FromBool(true));
  values.Set("italic", DNData::FromString("maybe"));  // Unconvertible: false.
  values.SetColor("text-color", kRed);
  values.Set("align", DNData::FromString("CENTER"));
  values.Set("weight", DNData::FromFloat(4.0f));
  CXTextStyle style;
  style.SetFlag(CXTextStyle::kItalic, true);
  style.SetFlag(CXTextStyle::kStrikethrough, true);
  style.LoadFromDNValue(values);
  EXPECT_EQ(std::string(style.GetFontName().GetData()), "Courier New");
  EXPECT_EQ(style.GetSize(), 14);
  EXPECT_EQ(style.GetFlags(), CXTextStyle::kBold | CXTextStyle::kUnderline |
                                  CXTextStyle::kStrikethrough);  // Absent keys stay.
  EXPECT_TRUE(CXColor::Equals(style.GetColor(), kRed));
  EXPECT_EQ(style.GetAlign(), 1);
  EXPECT_EQ(style.GetWeight(), 1.0f);

  const struct {
    const char* name;
    const char* align;
    int32_t expectedAlign;
    bool withColor;
    DNData color;
    CXColor expectedColor;
  } kCases[] = {
      {"RightWord", "Right", 2, false, DNData(), kRed},
      {"OtherWordKeepsAlignment", "middle", 1, false, DNData(), kRed},
      {"ColorWinsOverTextColor", "left", 0, true, DNData(), kBlue},
      {"ColorThatIsTextIsWhite", "left", 0, true, DNData::FromString("blue"), kWhite},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    CXStyleSheet::ValueMap more;
    more.Set("align", DNData::FromString(row.align));
    more.SetColor("text-color", kRed);
    if (row.withColor) {
      if (row.color.IsEmpty()) {
        more.SetColor("color", kBlue);
      } else {
        more.Set("color", row.color);
      }
    }
    // Each case copies the loaded style, whose alignment is 1, so an unknown word like middle
    // leaves 1. A color key overrides text-color, and a color key holding text that is no colour
    // gives white.
    CXTextStyle loaded = style;
    loaded.LoadFromDNValue(more);
    EXPECT_EQ(loaded.GetAlign(), row.expectedAlign);
    EXPECT_TRUE(CXColor::Equals(loaded.GetColor(), row.expectedColor));
  }
}

// The face is copied only when it is not empty and the size only when it is not zero, so size 0
// leaves 12. The italic flag and alignment come across, and afterwards the base records no font
// cache.
TEST(CXTextStyle, MergeFromTakesTheFaceOnlyWhenGivenAndTheSizeOnlyWhenSet) {
  CXTextStyle base = MakeStyle("Tahoma", 12);
  ASSERT_TRUE(base.GetFont(nullptr));
  CXTextStyle other = MakeStyle("Courier New", 0);
  other.SetFlag(CXTextStyle::kItalic, true);
  other.SetAlign(2);
  base.MergeFrom(other);
  EXPECT_EQ(std::string(base.GetFontName().GetData()), "Courier New");
  EXPECT_EQ(base.GetSize(), 12);
  EXPECT_EQ(base.GetFlags(), CXTextStyle::kItalic);
  EXPECT_EQ(base.GetAlign(), 2);
  EXPECT_EQ(base.GetFontCache(), nullptr);

  // Face and size both from the other style: its font is shared.
  CXTextStyle complete = MakeStyle("Courier New", 20);
  CXTextStyleCache cache;
  const CXTextStyle::HFONTRef* font = complete.GetFont(&cache).Get();
  ASSERT_NE(font, nullptr);
  CXTextStyle target = MakeStyle("", 0);
  target.MergeFrom(complete);
  EXPECT_EQ(target.GetFontCache(), &cache);
  EXPECT_EQ(target.GetFont(&cache).Get(), font);

  CXTextStyle nameless;  // No face: the target keeps its own, and no font is shared.
  nameless.SetSize(30);
  target.MergeFrom(nameless);
  EXPECT_EQ(target.GetFontCache(), nullptr);
  EXPECT_EQ(std::string(target.GetFontName().GetData()), "Courier New");
  EXPECT_EQ(target.GetSize(), 30);
}

// EqualsForLayout ignores underline, colour and weight but not bold or alignment. Each variant
// differs from plain in one field and sorts after it, never before. An identical copy is equal,
// and Less is false both ways.
TEST(CXTextStyle, EqualityAndOrder) {
  const CXTextStyle plain = MakeStyle("Tahoma", 12);
  CXTextStyle underlined = plain;
  underlined.SetFlag(CXTextStyle::kUnderline, true);
  CXTextStyle coloured = plain;
  coloured.SetColor(CXColor(0.5f, 0.0f, 0.0f, 1.0f));
  CXTextStyle heavier = plain;
  heavier.SetWeight(0.25f);
  CXTextStyle bold = plain;
  bold.SetFlag(CXTextStyle::kBold, true);
  CXTextStyle rightAligned = plain;
  rightAligned.SetAlign(2);

  const struct {
    const char* name;
    const CXTextStyle* other;
    bool equal;
    bool equalForLayout;
    bool otherSortsAfter;
  } kCases[] = {
      {"Underline", &underlined, false, true, true},    {"Colour", &coloured, false, true, true},
      {"Weight", &heavier, false, true, true},          {"Bold", &bold, false, false, true},
      {"Alignment", &rightAligned, false, false, true}, {"Copy", &plain, true, true, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CXTextStyle::Equals(plain, *row.other), row.equal);
    EXPECT_EQ(CXTextStyle::EqualsForLayout(plain, *row.other), row.equalForLayout);
    EXPECT_EQ(CXTextStyle::Less(plain, *row.other), row.otherSortsAfter);
    EXPECT_FALSE(CXTextStyle::Less(*row.other, plain));
  }

  // Sizes compare unsigned: -1 sorts after every size of 0 or more.
  const CXTextStyle negative = MakeStyle("Tahoma", -1);
  // As unsigned 32-bit values -1 is 4294967295, above 2147483647. Next, bold's size of 12 against
  // Arial's 13 decides the order, despite bold's flag and the other face.
  EXPECT_TRUE(CXTextStyle::Less(MakeStyle("Tahoma", 2147483647), negative));
  EXPECT_TRUE(CXTextStyle::Less(MakeStyle("Tahoma", 0), negative));
  // The size decides before the flags and the face.
  EXPECT_TRUE(CXTextStyle::Less(bold, MakeStyle("Arial", 13)));
}

// Colour, alpha included, is not part of the font key, so red and blue share one creation.
// Alignment, weight and bold each make a new font, so the count rises by one per style.
TEST(CXTextStyle, StylesDifferingOnlyInColourShareOneFont) {
  TestGdiCallRecorder recorder;
  CXTextStyleCache cache;
  CXTextStyle red = MakeStyle("Tahoma", 15);
  red.SetColor(CXColor(1.0f, 0.0f, 0.0f, 1.0f));
  CXTextStyle blue = red;
  // ReleaseFont makes sure blue holds no font of its own, so its font has to come through the
  // cache.
  blue.ReleaseFont();
  blue.SetColor(CXColor(0.0f, 0.0f, 1.0f, 0.5f));
  CXTextStyle centred = red;
  centred.SetAlign(1);
  CXTextStyle weighted = red;
  weighted.SetWeight(-0.5f);
  CXTextStyle bold = red;
  bold.SetFlag(CXTextStyle::kBold, true);

  const CXTextStyle::HFONTRef* redFont = red.GetFont(&cache).Get();
  ASSERT_NE(redFont, nullptr);
  EXPECT_EQ(blue.GetFont(&cache).Get(), redFont);
  EXPECT_EQ(recorder.Fonts(), 1);
  EXPECT_NE(centred.GetFont(&cache).Get(), redFont);
  EXPECT_EQ(recorder.Fonts(), 2);
  EXPECT_NE(weighted.GetFont(&cache).Get(), redFont);
  EXPECT_EQ(recorder.Fonts(), 3);
  EXPECT_NE(bold.GetFont(&cache).Get(), redFont);
  EXPECT_EQ(recorder.Fonts(), 4);

  // Another cache has fonts of its own: the style's font from the first one is dropped.
  CXTextStyleCache second;
  // This is the fifth creation: the same style asked with a second cache gets a new font and
  // records that cache instead.
  EXPECT_NE(red.GetFont(&second).Get(), redFont);
  EXPECT_EQ(red.GetFontCache(), &second);
  EXPECT_EQ(recorder.Fonts(), 5);
  // Without a cache nothing is shared or dropped.
  CXTextStyle loose = MakeStyle("Tahoma", 15);
  CXTextStyle looseCopy = loose;
  looseCopy.ReleaseFont();
  ASSERT_TRUE(loose.GetFont(nullptr));
  ASSERT_TRUE(looseCopy.GetFont(nullptr));
  EXPECT_NE(loose.GetFont(nullptr).Get(), looseCopy.GetFont(nullptr).Get());
  // Loose and its copy each create one font, the sixth and seventh. Calling GetFont again on a
  // style that already holds a font creates nothing: four calls, two creations.
  EXPECT_EQ(recorder.Fonts(), 7);
}

// The UTF-8 face is converted to UTF-16 and cut to at most 31 code units. A four-byte UTF-8
// character needs a surrogate pair of two units. After 30 units it would end at 32, and cutting at
// 31 would split the pair, so the whole character is dropped.
TEST(CXTextStyle, FaceNameReachesGdiAsUtf16WithinTheFaceLimit) {
  TestGdiCallRecorder recorder;
  const struct {
    const char* name;
    std::string face;
    std::wstring expected;
  } kCases[] = {
      {"NonAscii", "Schrift \xC3\x9C\xE2\x82\xAC", L"Schrift \u00DC\u20AC"},
      {"Empty", "", L""},
      {"CutAt31", std::string(40, 'x'), std::wstring(31, L'x')},
      {"PairNotSplit", std::string(30, 'y') + "\xF0\x9D\x84\x9E", std::wstring(30, L'y')},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    CXTextStyle style = MakeStyle(row.face.c_str(), 12);
    style.CreateFont(nullptr);
    EXPECT_EQ(recorder.LastFace(), row.expected);
  }
}

// ---- Measuring ----

bool IsCharacterStart(const std::string& text, int64_t at) {
  // True at 0, at or past the end, and at any byte that is not a UTF-8 continuation byte, one
  // whose top two bits are not 10.
  return at == 0 || at >= static_cast<int64_t>(text.size()) ||
         (static_cast<unsigned char>(text[static_cast<size_t>(at)]) & 0xC0) != 0x80;
}

// Truncates to whole pixels, so widths are compared the same way the integer limits count them.
uint32_t WholePixels(double width) {
  return static_cast<uint32_t>(width);
}

// The three-byte UTF-8 sequence that the clipped strings are checked to begin or end with.
const std::string kEllipsis = "\xE2\x80\xA6";

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Cached widths are keyed by character and by context character. A second identical request reuses
// the cached width without a GDI call.
TEST(CXTextStyle, MeasuringThroughACacheCallsGdiOncePerCharacter) {
  CXTextStyle style = MakeStyle("Tahoma", 16);
  CXTextStyleCache cache;
  ASSERT_TRUE(style.GetFont(&cache));
  TestGdiCallRecorder recorder;
  double width = -1.0;
  double height = -1.0;
  ASSERT_TRUE(style.MeasureCharacter('W', width, height, 0, &cache, CXTextStyle::kMeasureWidth));
  const double first = width;
  EXPECT_GT(first, 0.0);
  ASSERT_TRUE(style.MeasureCharacter('W', width, height, 0, &cache, CXTextStyle::kMeasureWidth));
  EXPECT_EQ(width, first);
  EXPECT_EQ(height, 0.0);  // Known from the cache, and not asked for.
  EXPECT_EQ(recorder.DrawTextCalls(), 1);
  // The context character splits the width entries.
  ASSERT_TRUE(style.MeasureCharacter('W', width, height, 'a', &cache, CXTextStyle::kMeasureWidth));
  EXPECT_EQ(width, first);
  EXPECT_EQ(recorder.DrawTextCalls(), 2);
  // Widths are forgotten by ClearMeasurements; heights are not.
  ASSERT_TRUE(style.MeasureCharacter('W', width, height, 0, &cache, CXTextStyle::kMeasureHeight));
  EXPECT_GT(height, 0.0);
  EXPECT_EQ(recorder.DrawTextCalls(), 3);
  cache.ClearMeasurements();
  // ClearMeasurements forces one call for the width here. The height, cached by the call before,
  // needs no new call on the next line, so the count stays 4.
  ASSERT_TRUE(style.MeasureCharacter('W', width, height, 0, &cache,
                                     CXTextStyle::kMeasureWidth | CXTextStyle::kMeasureHeight));
  EXPECT_EQ(recorder.DrawTextCalls(), 4);
  ASSERT_TRUE(style.MeasureCharacter('W', width, height, 0, &cache, CXTextStyle::kMeasureHeight));
  EXPECT_EQ(recorder.DrawTextCalls(), 4);

  // Without a cache every measurement asks GDI.
  ASSERT_TRUE(style.MeasureCharacter('W', width, height, 0, nullptr, CXTextStyle::kMeasureWidth));
  ASSERT_TRUE(style.MeasureCharacter('W', width, height, 0, nullptr, CXTextStyle::kMeasureWidth));
  // Two uncached requests add two calls: 4 + 2 = 6.
  EXPECT_EQ(recorder.DrawTextCalls(), 6);
  EXPECT_EQ(width, first);
}

// The width is summed over decoded characters. A byte that starts no valid sequence, such as 0xFF
// or a lead byte followed by a, is measured as ? and consumes only itself, so the following a
// still counts.
TEST(CXTextStyle, StringWidthIsTheSumOfCharacterWidths) {
  CXTextStyle style = MakeStyle("Tahoma", 16);
  CXTextStyleCache cache;
  const double a = style.MeasureStringWidth("a", &cache);
  const double question = style.MeasureStringWidth("?", &cache);
  const double umlaut = style.MeasureStringWidth("\xC3\x9C", &cache);
  EXPECT_GT(a, 0.0);
  EXPECT_EQ(style.MeasureStringWidth("", &cache), 0.0);
  // An undecodable byte measures as "?", and consumes only itself.
  EXPECT_EQ(style.MeasureStringWidth("a\xFF", &cache), a + question);
  EXPECT_EQ(style.MeasureStringWidth("\xC3"
                                     "a",
                                     &cache),
            question + a);
  EXPECT_EQ(style.MeasureStringWidth("a\xC3\x9C"
                                     "a",
                                     &cache),
            a + umlaut + a);
  EXPECT_EQ(style.MeasureStringWidth("a\xFF", nullptr), a + question);
}

// Expected height is the line count times the height of one character. A final line feed ends its
// line without opening another, but a carriage return before it counts as a break of its own. A
// limit between the widths of "a " and "a b" moves b down. A word wider than the limit breaks
// where characters stop fitting: 2m gives two lines, m gives four.
TEST(CXTextStyle, WrappedHeightCountsLines) {
  CXTextStyle style = MakeStyle("Tahoma", 16);
  CXTextStyleCache cache;
  double width = 0.0;
  double line = 0.0;
  ASSERT_TRUE(style.MeasureCharacter('a', width, line, 0, nullptr, CXTextStyle::kMeasureHeight));
  ASSERT_GT(line, 0.0);
  const double aSpace = style.MeasureStringWidth("a ", &cache);
  const double aSpaceB = style.MeasureStringWidth("a b", &cache);
  const double m = style.MeasureStringWidth("m", &cache);
  ASSERT_LT(aSpace, aSpaceB);

  const struct {
    const char* name;
    const char* text;
    double limit;
    double lines;
  } kCases[] = {
      {"Empty", "", 1000.0, 0.0},
      {"OneLine", "a b", 1000.0, 1.0},
      {"LineFeedEndsOneLine", "a\n", 1000.0, 1.0},
      {"CarriageReturnAndLineFeedAreTwo", "a\r\n", 1000.0, 2.0},
      {"LineFeedAloneCountsItsHeight", "\n", 1000.0, 1.0},
      {"SecondWordWraps", "a b", (aSpace + aSpaceB) / 2.0, 2.0},
      {"WordBrokenOnce", "mmmm", 2.0 * m, 2.0},
      {"WordBrokenThrice", "mmmm", m, 4.0},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // Exact equality is expected because each result is a whole count times the same line height.
    EXPECT_EQ(style.MeasureWrappedHeight(row.text, row.limit), row.lines * line);
  }
}

// At every limit from 0 to past the full width, fitting and clipping cut only at character
// starts and give something no wider than the limit.
TEST(CXTextStyle, FitAndClipCutOnlyAtCharacterStarts) {
  CXTextStyle style = MakeStyle("Tahoma", 16);
  CXTextStyleCache cache;
  const std::string text =
      "\xC3\x9C"
      "ber \xE2\x82\xAC"
      "5 \xF0\x9D\x84\x9E \xE6\x97\xA5\xE6\x9C\xAC "
      "na\xC3\xAF"
      "ve";
  const uint32_t full = WholePixels(style.MeasureStringWidth(text, &cache));
  ASSERT_GT(full, 10u);
  const int64_t n = static_cast<int64_t>(text.size());
  // Limits run 2 past the full width, so the cases where everything fits are checked too.
  for (uint32_t limit = 0; limit <= full + 2; ++limit) {
    SCOPED_TRACE(limit);
    for (const uint32_t suffix : {0u, kEllipsisCharacter}) {
      double measured = -1.0;
      // The result is a byte count. Once the limit reaches the full width, it must be the whole
      // text, with measured set to that width. Each limit is tried with no suffix and with the
      // ellipsis suffix.
      const int64_t fit = style.FitStringToWidth(text, limit, suffix, &cache, &measured);
      ASSERT_GE(fit, 0);
      ASSERT_LE(fit, n);
      EXPECT_TRUE(IsCharacterStart(text, fit)) << fit;
      EXPECT_LE(WholePixels(style.MeasureStringWidth(text.substr(0, fit), &cache)), limit);
      if (limit >= full) {
        EXPECT_EQ(fit, n);
        EXPECT_EQ(WholePixels(measured), full);
      }
    }

    // Alignment 0 keeps the start and ends with the ellipsis, and alignment 2 below keeps the end
    // and starts with it. An empty result is allowed when not even the ellipsis fits.
    style.SetAlign(0);
    const std::string start = Text(style.ClipStringToWidth(text, limit, &cache, true));
    EXPECT_LE(WholePixels(style.MeasureStringWidth(start, &cache)), limit);
    if (limit >= full) {
      EXPECT_EQ(start, text);
    } else if (!start.empty()) {
      ASSERT_TRUE(EndsWith(start, kEllipsis)) << start;
      const std::string kept = start.substr(0, start.size() - kEllipsis.size());
      EXPECT_TRUE(StartsWith(text, kept));
      EXPECT_TRUE(IsCharacterStart(text, static_cast<int64_t>(kept.size())));
    }

    style.SetAlign(2);
    const std::string end = Text(style.ClipStringToWidth(text, limit, &cache, true));
    EXPECT_LE(WholePixels(style.MeasureStringWidth(end, &cache)), limit);
    if (limit >= full) {
      EXPECT_EQ(end, text);
    } else if (!end.empty()) {
      ASSERT_TRUE(StartsWith(end, kEllipsis)) << end;
      const std::string kept = end.substr(kEllipsis.size());
      EXPECT_TRUE(EndsWith(text, kept));
      EXPECT_TRUE(IsCharacterStart(text, n - static_cast<int64_t>(kept.size())));
    }

    style.SetAlign(0);
    // Without the ellipsis the result is a plain prefix cut at a character start.
    const std::string plain = Text(style.ClipStringToWidth(text, limit, &cache, false));
    EXPECT_TRUE(StartsWith(text, plain));
    EXPECT_TRUE(IsCharacterStart(text, static_cast<int64_t>(plain.size())));
    EXPECT_LE(WholePixels(style.MeasureStringWidth(plain, &cache)), limit);
  }
}

// A limit below the ellipsis width gives an empty string, not a partial one.
TEST(CXTextStyle, ClipEdgeCases) {
  CXTextStyle style = MakeStyle("Tahoma", 16);
  CXTextStyleCache cache;
  const uint32_t ellipsis = WholePixels(style.MeasureStringWidth(kEllipsis, &cache));
  const uint32_t w = WholePixels(style.MeasureStringWidth("w", &cache));
  ASSERT_GT(ellipsis, 0u);
  EXPECT_EQ(Text(style.ClipStringToWidth("", 100, &cache, true)), "");
  EXPECT_EQ(style.FitStringToWidth("", 100, 0, &cache, nullptr), 0);
  EXPECT_EQ(Text(style.ClipStringToWidth("wwww", ellipsis - 1, &cache, true)), "");
  // Room for "…" but not for "w…": "…" alone.
  if (ellipsis < w + ellipsis - 1) {
    // Runs only when w is wider than 1 pixel, so the limit is above the ellipsis width yet below w
    // plus the ellipsis.
    EXPECT_EQ(Text(style.ClipStringToWidth("wwww", w + ellipsis - 1, &cache, true)), kEllipsis);
  }
  EXPECT_EQ(Text(style.ClipStringToWidth("wwww", w + ellipsis, &cache, true)), "w" + kEllipsis);
  style.SetAlign(3);  // Like 2: the end is kept.
  // The v sits at the dropped end, so the result shows which end was kept: alignment 3 keeps the
  // last w, and alignment 1 keeps the first.
  EXPECT_EQ(Text(style.ClipStringToWidth("vwww", w + ellipsis, &cache, true)), kEllipsis + "w");
  style.SetAlign(1);  // Centred keeps the start.
  EXPECT_EQ(Text(style.ClipStringToWidth("wwwv", w + ellipsis, &cache, true)), "w" + kEllipsis);
}

TEST(CXTextStyle, FontMetricsComeFromTheCacheOnceKnown) {
  CXTextStyle style = MakeStyle("Tahoma", 16);
  CXTextStyleCache cache;
  int32_t ascent = -1;
  int32_t descent = -1;
  int32_t leading = -1;
  ASSERT_TRUE(style.GetFontMetrics(ascent, descent, leading, &cache));
  EXPECT_GT(ascent, 0);
  EXPECT_GE(descent, 0);
  EXPECT_NEAR(ascent + descent, 16 + leading, 1);  // The font was asked for a character height.
  int32_t again = -1;
  // A second call must give the same ascent as the first.
  ASSERT_TRUE(style.GetFontMetrics(again, descent, leading, &cache));
  EXPECT_EQ(again, ascent);
}

}  // namespace
