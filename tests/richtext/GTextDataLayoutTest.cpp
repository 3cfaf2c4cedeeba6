// GTextDataLayoutTest.cpp - line breaking, heights, tabs, single-line width, deferred and
// incremental layout of the rich-text document, on a measure of 10 pixels per character.
#include "richtext/GTextData.h"

#include "support/RichTextTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Starts = std::vector<int64_t>;

GTextData::ntexi_style IndentedStyle(const GTextData& doc, int32_t first, int32_t rest) {
  GTextData::ntexi_style style = doc.GetInsertionStyle();
  style.m_firstLineIndent = first;
  style.m_continuationIndent = rest;
  return style;
}

// Line starts of the text laid out at the width with the options and indents.
std::vector<int64_t> StartsOf(const char* text,
                              int32_t width,
                              uint32_t flags,
                              int32_t first,
                              int32_t rest) {
  TestDocument t("", width);
  t.doc.SetFlags(flags);
  t.doc.SetInsertionStyle(IndentedStyle(t.doc, first, rest));
  t.doc.SetText(text, static_cast<int64_t>(std::string(text).size()));
  EXPECT_EQ(t.doc.GetLines().back().m_start, t.doc.GetLength());  // The sentinel.
  return t.LineStarts();
}

struct WrapCase {
  const char* name;
  const char* text;
  int32_t width;
  int32_t indent;  // First-line and continuation indent.
  uint32_t flags;
  Starts starts;
};

// Lines start at x = indent + 1; each character is 10 wide.
const WrapCase kWrapCases[] = {
    {"SpaceStaysOnFirstLine", "a b", 30, 0, 0, {0, 2}},
    {"ExactFitDoesNotWrap", "a b", 31, 0, 0, {0}},
    {"OnePixelShortWraps", "ab cd", 50, 0, 0, {0, 3}},
    {"LongWordBrokenWhereItStopsFitting", "abcdefghij", 45, 0, 0, {0, 4, 8}},
    {"LongWordAtLeastOneCharacterPerLine", "abc", 5, 0, 0, {0, 1, 2}},
    {"LongWordOnIndentedLines", "abcdefghij", 65, 20, 0, {0, 4, 8}},
    {"LongWordAfterAWordMovesDown", "ab cdefghij", 45, 0, 0, {0, 3, 7}},
    {"LineFeedEndsLine", "ab\ncd", 1000, 0, 0, {0, 3}},
    {"CrLfIsOneBreak", "ab\r\ncd", 1000, 0, 0, {0, 4}},
    {"TextEndingInLineFeedHasEmptyLastLine", "ab\n", 1000, 0, 0, {0, 3}},
    {"BlankBeforeLineFeedStaysOnLine", "ab \ncd", 1000, 0, 0, {0, 4}},
    {"EmptyText", "", 1000, 0, 0, {0}},
    {"PunctuationBreaksOnlyWithOption", "ab.cd", 35, 0, 0, {0, 3}},
    {"PunctuationBreaksWithOption",
     "ab.cd",
     35,
     0,
     GTextDataOptionFlags::BreakAtPunctuation,
     {0, 2}},
    {"DigitsThenLettersSplitWithOption",
     "12ab",
     35,
     0,
     GTextDataOptionFlags::BreakAtPunctuation,
     {0, 2}},
    {"LettersThenDigitsStayTogether",
     "ab12",
     35,
     0,
     GTextDataOptionFlags::BreakAtPunctuation,
     {0, 3}},
    {"DigitsNeverSplitBetweenDigits",
     "1234",
     35,
     0,
     GTextDataOptionFlags::BreakAtPunctuation,
     {0, 3}},
    {"SingleLineNeverWraps", "abcdef gh\nij", 20, 0, GTextDataOptionFlags::SingleLine, {0, 10}},
};

TEST(GTextData, WrapsLinesAtBreakOpportunities) {
  for (const WrapCase& row : kWrapCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StartsOf(row.text, row.width, row.flags, row.indent, row.indent), row.starts);
  }
}

TEST(GTextData, LineHeightsComeFromTheRunsOnTheLine) {
  TestDocument t("ab\ncd\n", 1000);
  // Default size 12: 12 + 3 + 1 = 16 per line, and the empty last line takes the end run's.
  EXPECT_EQ(t.LineTops(), (std::vector<int64_t>{0, 16, 32, 48}));
  EXPECT_EQ(t.doc.GetLayoutHeight(), 48);
  // Size 24 on "d": 24 + 6 + 1 = 31 for the second line; its baseline is 24 below its top.
  GTextData::ntexi_style big = t.doc.GetInsertionStyle();
  big.m_size = 24;
  t.doc.SetSelection(4, 5, false);
  t.doc.SetSelectionStyle(big, GTextDataStyleMask::Size);
  EXPECT_EQ(t.LineTops(), (std::vector<int64_t>{0, 16, 47, 63}));
  EXPECT_EQ(t.doc.GetLines()[2].m_precedingAscent, 24);
}

TEST(GTextData, EmptyDocumentHasOneLineOfTheInsertionStyle) {
  TestDocument t;
  ASSERT_EQ(t.doc.GetLineCount(), 1);
  EXPECT_EQ(t.doc.GetLines()[0].m_start, 0);
  EXPECT_EQ(t.doc.GetLines()[1].m_start, 0);
  EXPECT_EQ(t.doc.GetLines()[1].m_top, 16);
  EXPECT_EQ(t.doc.GetLines()[1].m_precedingAscent, 12);
}

TEST(GTextData, SingleLineWidthIsTheWidestLine) {
  TestDocument t("", 20);
  t.doc.SetFlags(GTextDataOptionFlags::SingleLine);
  t.doc.SetText("abc\nabcdef", 10);
  EXPECT_EQ(t.doc.GetLayoutWidth(), 61);  // 1 + 6 * 10.
  // Clearing the option wraps at the width the view asked for.
  t.doc.ClearFlags(GTextDataOptionFlags::SingleLine);
  EXPECT_EQ(t.doc.GetLayoutWidth(), 20);
  EXPECT_EQ(t.LineStarts(), (Starts{0, 1, 2, 4, 5, 6, 7, 8, 9}));
}

struct TabCase {
  const char* name;
  std::vector<int32_t> stops;
  int32_t interval;
  double x;
  double width;
};

const TabCase kTabCases[] = {
    {"ToNextStop", {10, 40}, 12, 25.0, 15.0},
    {"OnAStopGoesToTheNext", {10, 40}, 12, 10.0, 30.0},
    {"AfterLastStopOnIntervalBoundary", {10, 40}, 12, 52.0, 12.0},
    {"AfterLastStopBetweenBoundaries", {10, 40}, 12, 52.5, 11.0},
    {"NoStopsCountsFromZero", {}, 12, 1.0, 11.0},
    {"NoIntervalTakesNoRoom", {}, 0, 5.0, 0.0},
};

TEST(GTextData, TabReachesTheNextStop) {
  for (const TabCase& row : kTabCases) {
    SCOPED_TRACE(row.name);
    GTextData::ntexi_style style;
    style.m_tabStops = row.stops;
    style.m_tabInterval = row.interval;
    EXPECT_DOUBLE_EQ(GTextData::ControlCharWidth(style, row.x, '\t'), row.width);
    EXPECT_DOUBLE_EQ(GTextData::ControlCharWidth(style, row.x, 0x07), 0.0);
  }
}

TEST(GTextData, TabInLayoutUsesTheDocumentX) {
  // Interval 12 from x = 0: "a" ends at 11, the tab at 12, "b" at 22, "c" would end at 32.
  TestDocument t("a\tbc", 30);
  EXPECT_EQ(t.LineStarts(), (Starts{0, 2}));
  TestDocument wide("a\tbc", 32);
  EXPECT_EQ(wide.LineStarts(), (Starts{0}));
}

TEST(GTextData, RelayoutWithoutChangeTouchesNothing) {
  TestDocument t("one two three\nfour five six seven eight\n\nnine", 80);
  t.view.Reset();
  const int64_t serial = t.doc.GetEventSerial(GTextData::kLinesChangedEvent);
  const std::vector<GTextData::LineEntry> before = t.doc.GetLines();
  t.doc.LayoutLines(-1);
  t.doc.LayoutLines(0);
  t.doc.LayoutLines(2);
  t.doc.InvalidateLayout(1);
  EXPECT_EQ(t.doc.GetLines(), before);
  EXPECT_EQ(t.doc.GetEventSerial(GTextData::kLinesChangedEvent), serial);
  EXPECT_EQ(t.doc.GetDirtyLines().first, t.doc.GetDirtyLines().second);
  EXPECT_EQ(t.view.Total(), 0);
}

TEST(GTextData, DeferredLayoutRunsOnceFromTheEarliestPendingLine) {
  TestDocument t("aaaa\nbbbb\ncccc\ndddd\neeee", 1000);
  t.doc.SetFlags(GTextDataOptionFlags::LayoutDeferred);
  t.view.Reset();
  t.Insert(22, "x");  // Line 4.
  t.Insert(12, "y");  // Line 2.
  t.Insert(17, "z");  // Line 3.
  EXPECT_EQ(t.view.m_refresh, 0);
  EXPECT_EQ(t.view.m_linesChanged, 0);
  // Each edit asks for layout from the line before its own.
  EXPECT_EQ(t.doc.GetPendingLines(), (std::pair<int64_t, int64_t>{1, 4}));
  t.doc.ClearFlags(GTextDataOptionFlags::LayoutDeferred);
  EXPECT_EQ(t.view.m_refresh, 1);
  EXPECT_EQ(t.doc.GetPendingLines().first, t.doc.GetPendingLines().second);
  EXPECT_EQ(t.LineStarts(), (Starts{0, 5, 10, 16, 22}));
  const std::vector<GTextData::LineEntry> incremental = t.doc.GetLines();
  t.doc.LayoutLines(-1);
  EXPECT_EQ(t.doc.GetLines(), incremental);
}

// The table after each edit equals a layout from scratch of the same text and runs.
TEST(GTextData, IncrementalLayoutMatchesLayoutFromScratch) {
  const char* const pieces[] = {"a", "bc ", " ", "\n", "word ", "\r\n", "longerword", "x\ty", ""};
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string text;
    for (int i = 0; i < 60; ++i) {
      text += pieces[random() % 8];
    }
    TestDocument t(text, 25 + static_cast<int32_t>(seed) * 12);
    GTextData::ntexi_style bold = t.doc.GetInsertionStyle();
    bold.m_flags = GTextDataStyleFlags::Bold;
    bold.m_size = 20;
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(step);
      const int64_t length = t.doc.GetLength();
      const int64_t a = static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1));
      const int64_t b = std::min<int64_t>(length, a + static_cast<int64_t>(random() % 4));
      t.doc.SetSelection(a, random() % 3 == 0 ? b : a, false);
      const std::pair<int64_t, int64_t> selection = t.Selection();
      std::string edit;
      if (random() % 7 == 0) {
        edit = "bold";
        t.doc.SetSelectionStyle(bold, GTextDataStyleMask::ToggleFlags | GTextDataStyleMask::Size);
      } else {
        edit = pieces[random() % 9];
        t.doc.ReplaceSelection(edit.data(), static_cast<int64_t>(edit.size()), false);
      }
      SCOPED_TRACE(testing::Message()
                   << selection.first << ".." << selection.second << " by \"" << edit << "\"");
      const std::vector<GTextData::LineEntry> incremental = t.doc.GetLines();
      const int32_t height = t.doc.GetLayoutHeight();
      t.doc.LayoutLines(-1);
      ASSERT_EQ(t.doc.GetLines(), incremental) << t.Text();
      ASSERT_EQ(t.doc.GetLayoutHeight(), height);
    }
  }
}

// ---- Properties over generated documents ----

// Pieces that give every break rule work: words of several lengths, digits and punctuation
// (for the punctuation option), blanks and tabs, both kinds of line break, and characters of
// two and three bytes.
const char* const kPieces[] = {"a",   "bc",       "word",         "longerword",   "W",
                               " ",   "  ",       "\t",           "\n",           "\r\n",
                               ".",   ",",        "1.34",         "12",           "x-y",
                               "(z)", "\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC", "iii"};
constexpr uint32_t kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);

std::string RandomText(std::mt19937& random, int pieces) {
  std::string text;
  for (int i = 0; i < pieces; ++i) {
    text += kPieces[random() % kPieceCount];
  }
  return text;
}

// A random wrap width, break option, indents and tab stops, then the text.
void ShapeRandomly(GTextData& doc, std::mt19937& random, const std::string& text) {
  doc.SetLayoutWidth(12 + static_cast<int32_t>(random() % 110));
  if (random() % 2 == 0) {
    doc.SetFlags(GTextDataOptionFlags::BreakAtPunctuation);
  }
  GTextData::ntexi_style style = doc.GetInsertionStyle();
  style.m_firstLineIndent = static_cast<int32_t>(random() % 3) * 9;
  style.m_continuationIndent = static_cast<int32_t>(random() % 3) * 7;
  style.m_tabStops = {15, 34};
  style.m_tabInterval = 12;
  doc.SetInsertionStyle(style);
  doc.SetText(text.data(), static_cast<int64_t>(text.size()));
}

// Each line whose right edge, measured as the document measures characters, passes the wrap
// width although it holds more than one character; empty when every line fits.
std::string OverfullLines(GTextData& doc) {
  std::string report;
  const char* text = doc.GetText().GetData();
  for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
    const int64_t start = doc.GetLines()[static_cast<size_t>(i)].m_start;
    const int64_t end = doc.GetLines()[static_cast<size_t>(i + 1)].m_start;
    const bool paragraph = start == 0 || text[start - 1] == '\r' || text[start - 1] == '\n';
    const GTextData::ntexi_style& style = doc.StyleAt(start);
    double right = 1.0 + (paragraph ? style.m_firstLineIndent : style.m_continuationIndent);
    int characters = 0;
    for (GTextData::CharIterator at(doc, start); !at.AtEnd() && at.GetPosition() < end; at.Next()) {
      right += doc.CharWidth(at, right);
      const bool hidden = (at.GetStyle().m_flags & GTextDataStyleFlags::Hidden) != 0;
      if (!hidden && at.GetCodePoint() != '\r' && at.GetCodePoint() != '\n') {
        ++characters;
      }
    }
    if (right > doc.GetLayoutWidth() + 1e-6 && characters > 1) {
      report += "line " + std::to_string(i) + " [" + std::to_string(start) + ", " +
                std::to_string(end) + ") ends at " + std::to_string(right) + "; ";
    }
  }
  return report;
}

// One random edit: text typed, replaced or deleted anywhere (even inside a character of
// several bytes or between CR and LF), or the indents, size or hiding of a range changed.
std::string EditRandomly(GTextData& doc, std::mt19937& random) {
  const int64_t length = doc.GetLength();
  const int64_t a = static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1));
  const int64_t b = std::min<int64_t>(length, a + static_cast<int64_t>(random() % 6));
  doc.SetSelection(a, random() % 3 == 0 ? b : a, false);
  GTextData::TextPosition from = -1;
  GTextData::TextPosition to = -1;
  doc.GetSelection(from, to);
  const std::string where = std::to_string(from) + ".." + std::to_string(to);
  if (random() % 8 == 0) {
    GTextData::ntexi_style style = doc.GetInsertionStyle();
    style.m_continuationIndent = static_cast<int32_t>(random() % 3) * 7;
    style.m_size = random() % 2 == 0 ? 12 : 20;
    style.m_flags = random() % 3 == 0 ? GTextDataStyleFlags::Hidden : 0;
    doc.SetSelectionStyle(
        style, GTextDataStyleMask::Indents | GTextDataStyleMask::Size | GTextDataStyleMask::Flags);
    return where + " restyled";
  }
  const std::string piece = random() % 5 == 0 ? std::string() : kPieces[random() % kPieceCount];
  doc.ReplaceSelection(piece.data(), static_cast<int64_t>(piece.size()), false);
  return where + " by \"" + piece + "\"";
}

std::string TextOf(const GTextData& doc) {
  return std::string(doc.GetText().GetData(), static_cast<size_t>(doc.GetLength()));
}

// Layout after each of a run of edits equals a layout from scratch, and every line fits.
void CheckEditsAgainstLayoutFromScratch(GTextData& doc, std::mt19937& random, int edits) {
  for (int step = 0; step < edits; ++step) {
    SCOPED_TRACE(step);
    const std::string edit = EditRandomly(doc, random);
    SCOPED_TRACE(edit);
    const std::vector<GTextData::LineEntry> incremental = doc.GetLines();
    const int32_t height = doc.GetLayoutHeight();
    doc.LayoutLines(-1);
    ASSERT_EQ(doc.GetLines(), incremental) << TextOf(doc);
    ASSERT_EQ(doc.GetLayoutHeight(), height);
    ASSERT_EQ(OverfullLines(doc), "") << TextOf(doc);
  }
}

struct KnownCase {
  const char* name;
  const char* text;
  int32_t width;
  int32_t firstIndent;
  int32_t restIndent;
  uint32_t flags;
  Starts starts;
};

// A word that moves down is tested again on its new line: it and the character that made it
// move may not fit there either.
const KnownCase kMovedWordCases[] = {
    // "bcd" moves below (its line starts at 21) and "e" would end at 61.
    {"NarrowerContinuationLine", "a bcdef", 55, 0, 20, 0, {0, 2, 5}},
    {"NoIndents", "a bcdef", 55, 0, 0, 0, {0, 2}},
    {"PunctuationSplitsAgain",
     "1.34",
     30,
     0,
     0,
     GTextDataOptionFlags::BreakAtPunctuation,
     {0, 1, 2}},
};

TEST(GTextData, WordMovedDownIsFittedToItsNewLine) {
  for (const KnownCase& row : kMovedWordCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StartsOf(row.text, row.width, row.flags, row.firstIndent, row.restIndent),
              row.starts);
  }
}

TEST(GTextData, LineBreakTypedAfterPunctuationRelaysEarlierLines) {
  // "1.34" at 30 breaks as "1", ".", "34": the first break hangs on the "3" two lines down.
  TestDocument t("", 30);
  t.doc.SetFlags(GTextDataOptionFlags::BreakAtPunctuation);
  t.doc.SetText("1.34", 4);
  ASSERT_EQ(t.LineStarts(), (Starts{0, 1, 2}));
  t.Insert(2, "\n");
  EXPECT_EQ(t.LineStarts(), (Starts{0, 3}));
}

TEST(GTextData, GeneratedLinesFitTheWrapWidth) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    TestDocument t;
    ShapeRandomly(t.doc, random, RandomText(random, 5 + static_cast<int>(random() % 40)));
    ASSERT_EQ(OverfullLines(t.doc), "") << t.Text();
  }
}

TEST(GTextData, GeneratedEditsLayOutAsFromScratch) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    TestDocument t;
    ShapeRandomly(t.doc, random, RandomText(random, 5 + static_cast<int>(random() % 40)));
    CheckEditsAgainstLayoutFromScratch(t.doc, random, 60);
  }
}

TEST(GTextData, MeasuredTextFitsAndEditsLayOutAsFromScratch) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    GTextData doc;  // Real fonts: widths differ per character and pair.
    ShapeRandomly(doc, random, RandomText(random, 5 + static_cast<int>(random() % 40)));
    ASSERT_EQ(OverfullLines(doc), "") << TextOf(doc);
    CheckEditsAgainstLayoutFromScratch(doc, random, 40);
  }
}

TEST(GTextData, EditAddingLinesMovesTheRestOfTheTable) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "some words in a paragraph\n";
  }
  TestDocument t(text, 100);
  const int64_t lines = t.doc.GetLineCount();
  t.view.Reset();
  const int32_t height = t.doc.GetLayoutHeight();
  t.Insert(30, "new words ");  // In the second paragraph: it wraps onto more lines.
  EXPECT_GT(t.doc.GetLineCount(), lines);
  EXPECT_GT(t.doc.GetLayoutHeight(), height);
  EXPECT_EQ(t.view.m_scrollChanged, 1);
  const std::vector<GTextData::LineEntry> incremental = t.doc.GetLines();
  t.doc.LayoutLines(-1);
  EXPECT_EQ(t.doc.GetLines(), incremental);
}

TEST(GTextData, LineLookups) {
  TestDocument t("ab\nc", 1000);
  GTextData::TextPosition first = -1;
  GTextData::TextPosition last = -1;
  t.doc.LineBounds(0, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 2);
  t.doc.LineBounds(-1, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  t.doc.LineBounds(2, first, last);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 4);
  struct Row {
    int64_t position;
    int64_t line;
  };
  for (const Row& row : {Row{-3, 0}, Row{2, 0}, Row{3, 1}, Row{4, 1}, Row{99, 1}}) {
    EXPECT_EQ(t.doc.LineOfPosition(row.position), row.line) << row.position;
  }
  for (const Row& row : {Row{-1, -1}, Row{0, 0}, Row{15, 0}, Row{16, 1}, Row{32, 2}}) {
    EXPECT_EQ(t.doc.LineAtY(row.position), row.line) << row.position;
  }
}

}  // namespace
