// UIZarnStaticTextTest.cpp - the drawn label: line splitting, word wrap, clipping with an
// ellipsis, line limits, the measurement cache, the disabled colour, painting, clicks and
// metrics. Text is measured at a fixed 7 pixels per UTF-16 unit through the GDI call table,
// so widths and wraps are exact; heights come from the real font's metrics.
#include "controls/UIZarnStaticText.h"

#include "ui/support/TestControls.h"
#include "graphics/CXTextStyleCache.h"
#include "graphics/ZarnGdiCalls.h"
#include "graphics/ZarnGraf.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

// Exposes, for assertions, the size of the label's measurement cache, its learned natural width
// (which the tests expect to be -1 after a text change) and the alpha of its style colour. It is
// declared at global scope, outside the anonymous namespace.
class UIZarnStaticTextTestApi {
 public:
  explicit UIZarnStaticTextTestApi(UIZarnStaticText* label) : m_label(label) {}
  size_t CacheSize() const { return m_label->m_measurements.size(); }
  int32_t NaturalWidth() const { return m_label->m_naturalWidth; }
  float StyleAlpha() const { return m_label->m_style.GetColor().m_a; }

 private:
  UIZarnStaticText* m_label;
};

namespace {

// With 7 pixels per UTF-16 unit, "hello" measures 5 x 7 = 35 and "abc" measures 21.
constexpr int kAdvance = 7;

// Every UTF-16 unit measures kAdvance x 16 while it lives.
class FixedAdvanceMeasure {
 public:
  // Copies the current call table, replaces only drawText and installs the result, keeping the old
  // table. Count is reset to zero so each fixture counts its own measurements.
  FixedAdvanceMeasure() {
    ZarnGdiCalls calls = GetZarnGdiCalls();
    calls.drawText = &Measure;
    m_previous = ExchangeZarnGdiCalls(calls);
    Count() = 0;
  }
  ~FixedAdvanceMeasure() { static_cast<void>(ExchangeZarnGdiCalls(m_previous)); }
  FixedAdvanceMeasure(const FixedAdvanceMeasure&) = delete;
  FixedAdvanceMeasure& operator=(const FixedAdvanceMeasure&) = delete;

  // A function-local static, because Measure is a static function with no object to hold the
  // count.
  static int& Count() {
    static int count = 0;
    return count;
  }

 private:
  // Only DT_CALCRECT calls, which measure, are faked and counted; drawing calls go through to
  // DrawTextW. The width is 7 times the unit count and the height is always 16; for example, 10
  // units give 70 x 16.
  static int WINAPI Measure(HDC dc, LPCWSTR text, int count, LPRECT box, UINT format) {
    if ((format & DT_CALCRECT) == 0) {
      return ::DrawTextW(dc, text, count, box, format);
    }
    ++Count();
    box->right = box->left + kAdvance * count;
    box->bottom = box->top + 16;
    return 16;
  }

  ZarnGdiCalls m_previous;
};

// A label under a host, in a face of its own so that no width measured with the real
// font is in the cache.
class LabelFixture {
 public:
  // The label's frame is 10, 10 to 210, 60 in the host, 200 x 50. The fixture reads the metrics of
  // the resolved style, using the appearance's font cache when there is an instance. pitch is the
  // distance from one line's baseline to the next.
  LabelFixture() {
    host = MakeTestHost();
    label = new UIZarnStaticText();
    label->Create();
    host->AddChild(label, nullptr);
    label->SetFrame(10, 10, 210, 60, kAnchorNear, kAnchorNear);
    CXTextStyle style;
    style.SetFontName(CXString("Courier New"));
    style.SetSize(13);
    label->SetTextStyle(style);
    CXTextStyle resolved = label->GetTextStyle();
    UIAppearanceInstance* instance = label->GetAppearance(nullptr).GetInstance();
    resolved.GetFontMetrics(ascent, descent, leading,
                            instance != nullptr ? &instance->GetFontCache() : nullptr);
    pitch = ascent + descent + leading;
  }
  ~LabelFixture() { host->Destroy(); }
  LabelFixture(const LabelFixture&) = delete;
  LabelFixture& operator=(const LabelFixture&) = delete;

  // n lines are n pitches less the last leading: 3 lines give 3 x pitch - leading, and 0 lines
  // give 0.
  int32_t HeightOf(int32_t lines) const { return lines == 0 ? 0 : lines * pitch - leading; }

  // services and measure are declared before host and label, so the label measures with the fixed
  // advance from its first layout. Both are destroyed after the destructor body has destroyed the
  // host.
  TestWindowServices services;
  FixedAdvanceMeasure measure;
  TestHostWindow* host = nullptr;
  UIZarnStaticText* label = nullptr;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t leading = 0;
  int32_t pitch = 0;
};

struct DrawnLine {
  int32_t x;
  std::string text;
  // Defaulted equality and the stream operator below let EXPECT_EQ compare vectors of lines and
  // print a readable mismatch.
  friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnLine& line) {
  return out << "(" << line.x << ", \"" << line.text << "\")";
}

// align is 0, 1 or 2 for left, centred and right, as the case names show. heightLines is the
// expected height in lines, converted through HeightOf.
struct LayoutCase {
  const char* name;
  const char* text;
  int32_t width;
  bool wordWrap;
  bool ellipsis;
  bool alignRightOnClip;
  int32_t align;
  int32_t minimumLines;
  int32_t maximumLines;
  std::vector<DrawnLine> lines;
  int32_t heightLines;
  int32_t resultWidth;  // -1: not checked.
};

TEST(UIZarnStaticText, LaysOutLinesAsConfigured) {
  const LayoutCase cases[] = {
      {"empty text is one line high", "", 100, false, true, false, 0, 1, -1, {}, 1, 0},
      {"final LF adds no line", "word\n", 100, false, true, false, 0, 1, -1, {{0, "word"}}, 1, 28},
      {"two LF make an empty middle line",
       "one\n\ntwo",
       100,
       false,
       true,
       false,
       0,
       1,
       -1,
       {{0, "one"}, {0, ""}, {0, "two"}},
       3,
       21},
      {"CR stays in its line",
       "ab\r\ncd",
       100,
       false,
       true,
       false,
       0,
       1,
       -1,
       {{0, "ab\r"}, {0, "cd"}},
       2,
       -1},
      {"wrap at white space",
       "one two three",
       56,
       true,
       false,
       false,
       0,
       1,
       -1,
       {{0, "one two"}, {0, "three"}},
       2,
       -1},
      {"trailing white space makes no line",
       "one two  ",
       49,
       true,
       false,
       false,
       0,
       1,
       -1,
       {{0, "one two"}},
       1,
       -1},
      {"wrap inside a long word",
       "abcdefghij",
       35,
       true,
       false,
       false,
       0,
       1,
       -1,
       {{0, "abcde"}, {0, "fghij"}},
       2,
       35},
      {"wrap leaves room for the ellipsis",
       "abcdefghij",
       35,
       true,
       true,
       false,
       0,
       1,
       -1,
       {{0, "abcd"}, {0, "efgh"}, {0, "ij"}},
       3,
       -1},
      {"nothing fits: one whole character a line",
       "\xC3\xA9\xE2\x82\xAC"
       "x",
       3,
       true,
       false,
       false,
       0,
       1,
       -1,
       {{0, "\xC3\xA9"}, {0, "\xE2\x82\xAC"}, {0, "x"}},
       3,
       -1},
      {"maximum lines",
       "aa bb cc dd ee",
       14,
       true,
       false,
       false,
       0,
       1,
       2,
       {{0, "aa"}, {0, "bb"}},
       2,
       -1},
      {"ellipsis at the end",
       "abcdefghij",
       35,
       false,
       true,
       false,
       0,
       1,
       -1,
       {{0, "abcd\xE2\x80\xA6"}},
       1,
       35},
      {"cut without ellipsis",
       "abcdefghij",
       35,
       false,
       false,
       false,
       0,
       1,
       -1,
       {{0, "abcde"}},
       1,
       35},
      {"align right on clip keeps the end",
       "abcdefghij",
       35,
       false,
       true,
       true,
       0,
       1,
       -1,
       {{0, "\xE2\x80\xA6ghij"}},
       1,
       35},
      {"centred text overflows both sides",
       "abcdefghij",
       35,
       false,
       true,
       false,
       1,
       1,
       -1,
       {{-17, "abcdefghij"}},
       1,
       70},
      {"right-aligned short text", "abc", 70, false, true, false, 2, 1, -1, {{49, "abc"}}, 1, 21},
      {"minimum lines pad the height", "a", 100, false, true, false, 0, 3, -1, {{0, "a"}}, 3, 7},
      {"minimum 0 with an empty text is no height",
       "",
       100,
       false,
       true,
       false,
       0,
       0,
       -1,
       {},
       0,
       0},
  };
  // One fixture serves every case, so each case sets every option it depends on.
  LabelFixture fixture;
  UIZarnStaticText* label = fixture.label;
  for (const LayoutCase& row : cases) {
    SCOPED_TRACE(row.name);
    label->SetText(row.text);
    label->SetWordWrap(row.wordWrap);
    label->SetAddEllipsisOnClip(row.ellipsis);
    label->SetAlignRightOnClip(row.alignRightOnClip);
    label->SetMinimumLines(row.minimumLines);
    label->SetMaximumLines(row.maximumLines);
    // The fixture's face and size are repeated so that only the alignment differs between cases.
    CXTextStyle align;
    align.SetFontName(CXString("Courier New"));
    align.SetSize(13);
    align.SetAlign(row.align);
    label->SetTextStyle(align);

    std::vector<DrawnLine> drawn;
    std::vector<int32_t> baselines;
    // Copies exactly the GetLength bytes of each line, and records where the line is drawn.
    const UIZarnStaticText::LineCallback record = [&](int32_t x, int32_t baselineY,
                                                      CXStringArgument line, CXTextStyle&) {
      drawn.push_back({x, std::string(line.GetData(), static_cast<size_t>(line.GetLength()))});
      baselines.push_back(baselineY);
    };
    // Worked cases: "one two" is 7 units, or 49 pixels, and fits in 56 where the whole text (91)
    // does not. Wrapping "abcdefghij" at 35 gives 5 characters a line, but only 4 when room is
    // kept for the ellipsis. Centred, the 70-pixel text in 35 starts at (35 - 70) / 2 = -17.
    // Right-aligned "abc" (21) in 70 starts at 49.
    const Vector2i size = label->MeasureText(row.width, &record, Box2i(0, 0, 10000, 10000),
                                             UIZarnStaticText::kMeasureFull);
    EXPECT_EQ(drawn, row.lines);
    for (size_t i = 0; i < baselines.size(); ++i) {
      // Line i has its baseline at ascent + i x pitch.
      EXPECT_EQ(baselines[i], fixture.ascent + static_cast<int32_t>(i) * fixture.pitch);
    }
    EXPECT_EQ(size.m_y, fixture.HeightOf(row.heightLines));
    if (row.resultWidth >= 0) {
      EXPECT_EQ(size.m_x, row.resultWidth);
    }
    // The height alone, through the cache, agrees.
    EXPECT_EQ(label->MeasureText(row.width), size.m_y);
  }
}

// With minimum and maximum both at 2, the height is two lines from the font metrics alone: nothing
// is measured, nothing is cached, and the width comes back as 0.
TEST(UIZarnStaticText, FixedLineCountNeedsOnlyTheFontMetrics) {
  LabelFixture fixture;
  fixture.label->SetText("a very long text that would wrap onto many lines");
  fixture.label->SetWordWrap(true);
  fixture.label->SetMinimumLines(2);
  fixture.label->SetMaximumLines(2);
  const int measured = FixedAdvanceMeasure::Count();
  const Vector2i size =
      fixture.label->MeasureText(20, nullptr, Box2i(), UIZarnStaticText::kMeasureHeightOnly);
  EXPECT_EQ(size, Vector2i(0, fixture.HeightOf(2)));
  EXPECT_EQ(FixedAdvanceMeasure::Count(), measured);
  EXPECT_EQ(UIZarnStaticTextTestApi(fixture.label).CacheSize(), 0u);
}

// The first measurement learns the natural width of 35. After that, any width of at least 35 with
// the same flags reuses one entry: 1000, INT32_MAX and 35 all share it. kMeasureFull gets its own
// entry, which 36 and 5000 share. A narrower width such as 20 clips the text and gets an entry of
// its own.
TEST(UIZarnStaticText, WidthsBeyondTheNaturalWidthShareOneCacheEntry) {
  LabelFixture fixture;
  UIZarnStaticText* label = fixture.label;
  UIZarnStaticTextTestApi api(label);
  label->SetText("hello");
  struct Step {
    int32_t width;
    int32_t flags;
    size_t entries;
  };
  const Step steps[] = {
      {1000, UIZarnStaticText::kMeasureHeightOnly, 1},  // Learns the natural width 35.
      {INT32_MAX, UIZarnStaticText::kMeasureHeightOnly, 1},
      {35, UIZarnStaticText::kMeasureHeightOnly, 1},
      {36, UIZarnStaticText::kMeasureFull, 2},  // Other flags: their own entry.
      {5000, UIZarnStaticText::kMeasureFull, 2},
      {20, UIZarnStaticText::kMeasureHeightOnly, 3},  // Narrower: clipped, its own entry.
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.width);
    label->MeasureText(step.width, nullptr, Box2i(), step.flags);
    EXPECT_EQ(api.CacheSize(), step.entries);
    EXPECT_EQ(api.NaturalWidth(), 35);
  }
  // A text change drops every measurement.
  label->SetText("hello!");
  EXPECT_EQ(api.CacheSize(), 0u);
  EXPECT_EQ(api.NaturalWidth(), -1);
}

TEST(UIZarnStaticText, MeasurementCacheKeepsTheNewestEntries) {
  LabelFixture fixture;
  UIZarnStaticTextTestApi api(fixture.label);
  // 840 pixels: every width below is clipped and gets an entry of its own.
  std::string text;
  // Twelve copies of 10 units make 120 units, or 840 pixels. Every width from 100 to 699 is
  // therefore narrower than the text, so 600 distinct entries are offered to a cache that is held
  // at kMeasurementCacheLimit.
  for (int i = 0; i < 12; ++i) {
    text += "abcd efgh ";
  }
  fixture.label->SetText(text.c_str());
  fixture.label->SetWordWrap(true);
  for (int32_t width = 100; width < 700; ++width) {
    fixture.label->MeasureText(width);
  }
  EXPECT_EQ(api.CacheSize(), UIZarnStaticText::kMeasurementCacheLimit);
}

// Disabling halves the style alpha and enabling restores it, and both leave the one cached
// measurement in place. SetEnabled returns true only when the state changes. A new text size, in
// contrast, empties the cache.
TEST(UIZarnStaticText, DisablingHalvesTheAlphaWithoutRemeasuring) {
  LabelFixture fixture;
  UIZarnStaticTextTestApi api(fixture.label);
  fixture.label->SetText("label");
  fixture.label->MeasureText(100);
  const float alpha = api.StyleAlpha();
  ASSERT_EQ(api.CacheSize(), 1u);

  EXPECT_TRUE(fixture.label->SetEnabled(false));
  EXPECT_FLOAT_EQ(api.StyleAlpha(), alpha / 2);
  EXPECT_FLOAT_EQ(fixture.label->GetTextStyle().GetColor().m_a, alpha / 2);
  EXPECT_EQ(api.CacheSize(), 1u);
  EXPECT_FALSE(fixture.label->SetEnabled(false));

  EXPECT_TRUE(fixture.label->SetEnabled(true));
  EXPECT_FLOAT_EQ(api.StyleAlpha(), alpha);
  EXPECT_EQ(api.CacheSize(), 1u);

  // A change of size lays the text out again.
  CXTextStyle bigger;
  bigger.SetSize(20);
  fixture.label->SetTextStyle(bigger);
  EXPECT_EQ(api.CacheSize(), 0u);
}

// Keeps what the label draws; fills are counted so that a background would show.
class RecordingGraf : public ZarnGraf {
 public:
  // The graf has no device; only the overridden DrawText and FillRect calls are used, and they are
  // recorded.
  RecordingGraf() : ZarnGraf(nullptr) {}
  void DrawText(int32_t x,
                int32_t y,
                CXStringArgument text,
                CXTextStyle&,
                CXTextStyleCache*) override {
    lines.push_back({x, std::string(text.GetData(), static_cast<size_t>(text.GetLength()))});
    baselines.push_back(y);
  }
  void FillRect(const Box2i&, const CXColor&) override { ++fills; }
  std::vector<DrawnLine> lines;
  std::vector<int32_t> baselines;
  int fills = 0;
};

// The text splits into "one\r", "\r", "two" and "three". Paint drops the CR and draws nothing for
// the empty line. The frame is 2 x pitch + 1 high, so "two" at the third line top (2 x pitch) is
// still inside and "three" is below the edge. Zero fills shows that no background is painted.
TEST(UIZarnStaticText, PaintDrawsTheVisibleLinesWithoutLineEnds) {
  LabelFixture fixture;
  UIZarnStaticText* label = fixture.label;
  label->SetText("one\r\n\r\ntwo\nthree");
  // Lines start every pitch; the fourth one starts below the bottom edge.
  label->SetFrame(0, 0, 200, 2 * fixture.pitch + 1, kAnchorNear, kAnchorNear);
  label->LayoutChildren();
  RecordingGraf graf;
  label->Paint(graf);
  const std::vector<DrawnLine> expected = {{0, "one"}, {0, "two"}};
  EXPECT_EQ(graf.lines, expected);
  EXPECT_EQ(graf.baselines,
            (std::vector<int32_t>{fixture.ascent, fixture.ascent + 2 * fixture.pitch}));
  EXPECT_EQ(graf.fills, 0);

  // The record is reused until something changes.
  const int measured = FixedAdvanceMeasure::Count();
  RecordingGraf again;
  label->Paint(again);
  EXPECT_EQ(again.lines, expected);
  EXPECT_EQ(FixedAdvanceMeasure::Count(), measured);
}

// Once PreferredWidth has learned the natural width of 21, a 70-wide frame places "abc" at (70 -
// 21) / 2 = 24 when centred and at 49 when right-aligned. The paint reuses the entry the metric
// query made, so the cache holds one entry.
TEST(UIZarnStaticText, DrawnLinesKeepTheirAlignmentOnceTheNaturalWidthIsKnown) {
  struct Case {
    const char* name;
    int32_t align;
    int32_t x;
  };
  const Case cases[] = {{"left", 0, 0}, {"centred", 1, (70 - 21) / 2}, {"right", 2, 70 - 21}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    LabelFixture fixture;
    UIZarnStaticText* label = fixture.label;
    CXTextStyle align;
    align.SetAlign(row.align);
    label->SetTextStyle(align);
    label->SetText("abc");
    label->SetFrame(0, 0, 70, 40, kAnchorNear, kAnchorNear);
    // Layout learns the natural width (21) first, as it does before any paint.
    EXPECT_EQ(label->GetMetric(UIElementMetric::PreferredWidth, nullptr), 21);
    label->LayoutChildren();
    RecordingGraf graf;
    label->Paint(graf);
    EXPECT_EQ(graf.lines, (std::vector<DrawnLine>{{row.x, "abc"}}));
    EXPECT_EQ(UIZarnStaticTextTestApi(label).CacheSize(), 1u);  // The paint shared the entry.
  }
}

TEST(UIZarnStaticText, OnlyAnEnabledClickableLabelTakesClicks) {
  struct Case {
    const char* name;
    bool clickable;
    bool enabled;
    bool hit;
    int clicks;
  };
  const Case cases[] = {
      {"plain label lets clicks through", false, true, false, 0},
      {"clickable label clicks", true, true, true, 1},
      {"disabled clickable label is hit but silent", true, false, true, 0},
  };
  LabelFixture fixture;
  UIZarnStaticText* label = fixture.label;
  label->SetText("link");
  int clicks = 0;
  int rightClicks = 0;
  // Handling the right click with 0 is what makes ContextMenuEvent report it as handled below.
  label->AddMessageHandler([&](CXMessage& message) {
    if (message.GetName().Equals("click")) {
      ++clicks;
    }
    if (message.GetName().Equals("rightclick")) {
      ++rightClicks;
      return 0;
    }
    return 0;
  });
  // The same label serves every case, so each case sets both flags and resets the click count.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    label->SetClickEnabled(row.clickable);
    label->SetEnabled(row.enabled);
    clicks = 0;
    // The host hit-tests in its content coordinates; the label sits at (10, 10).
    const bool hit = fixture.host->HitTestChild(Vector2i(15, 15), kRegionHitShape) ==
                     static_cast<UICustomControlBase*>(label);
    EXPECT_EQ(hit, row.hit);
    label->MouseEvent(Vector2i(5, 5), UIInputModifiers(), kMousePress);
    label->MouseEvent(Vector2i(5, 5), UIInputModifiers(), kMouseRelease);
    EXPECT_EQ(clicks, row.clicks);
  }
  // A release outside the label is no click.
  label->SetEnabled(true);
  clicks = 0;
  label->MouseEvent(Vector2i(500, 5), UIInputModifiers(), kMouseRelease);
  EXPECT_EQ(clicks, 0);
  // The contextual click is sent whatever the flags, and counts as handled when answered.
  EXPECT_TRUE(label->ContextMenuEvent(Vector2i(1, 1), Vector2i(0, 0)));
  EXPECT_EQ(rightClicks, 1);
}

// "hello" measures 35. Unwrapped, the minimum width is the whole text; wrapped, it drops to 1, and
// to 0 when the text is empty. The height for a frame width subtracts the 7-pixel inset: width 21
// leaves 14, room for "ab" and "cd". Width 3 would leave -4, which is raised to 1 pixel, so a, b,
// c and d each take a line and the space makes none.
TEST(UIZarnStaticText, MetricsTable) {
  LabelFixture fixture;
  UIZarnStaticText* label = fixture.label;
  label->SetText("hello");  // 35 pixels.
  struct Case {
    const char* name;
    bool wordWrap;
    UIElementMetric code;
    int32_t value;
  };
  const Case cases[] = {
      {"left padding", false, UIElementMetric::PaddingLeft, 8},
      {"right padding", false, UIElementMetric::PaddingRight, 8},
      {"top padding", false, UIElementMetric::PaddingTop, 7},
      {"bottom padding", false, UIElementMetric::PaddingBottom, 2},
      {"baseline", false, UIElementMetric::Baseline, 10 + fixture.ascent},
      {"minimum width unwrapped", false, UIElementMetric::MinimumWidth, 35},
      {"minimum width wrapped", true, UIElementMetric::MinimumWidth, 1},
      {"preferred width", true, UIElementMetric::PreferredWidth, 35},
      {"preferred height", false, UIElementMetric::PreferredHeight, fixture.HeightOf(1)},
      {"minimum height", false, UIElementMetric::MinimumHeight, fixture.HeightOf(1)},
      {"height for the current width", true, UIElementMetric::PreferredHeightForWidth,
       fixture.HeightOf(1)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    label->SetWordWrap(row.wordWrap);
    EXPECT_EQ(label->GetMetric(row.code, nullptr), row.value);
  }
  EXPECT_TRUE(label->DoesVaryHeightBasedOnWidth());
  // A wrapped empty label may shrink to nothing.
  label->SetWordWrap(true);
  label->SetText("");
  EXPECT_EQ(label->GetMetric(UIElementMetric::MinimumWidth, nullptr), 0);
  // Height for a frame width takes off the inset, at least one pixel of text.
  label->SetText("ab cd");
  label->SetAddEllipsisOnClip(false);
  label->SetInsets(7, 0);
  EXPECT_EQ(label->HeightForWidth(21), fixture.HeightOf(2));  // 14 pixels: "ab", "cd".
  EXPECT_EQ(label->HeightForWidth(3), fixture.HeightOf(4));   // 1 pixel: one character a line.
}

// Setting the same text again, here through a CXString argument, keeps the cached measurement.
TEST(UIZarnStaticText, SameTextChangesNothing) {
  LabelFixture fixture;
  UIZarnStaticTextTestApi api(fixture.label);
  fixture.label->SetText("same");
  fixture.label->MeasureText(100);
  fixture.label->SetText(CXString("same").AsArgument());
  EXPECT_EQ(api.CacheSize(), 1u);
  EXPECT_EQ(fixture.label->GetText(), CXString("same"));
}

}  // namespace
