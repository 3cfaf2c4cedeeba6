// GTextDataEditTest.cpp - the selection and its anchor, deleting characters, line breaks,
// caret positions and word and line ranges of the rich-text document.
#include "richtext/GTextData.h"

#include "support/RichTextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// a and b go to the second SetSelection call; start/end is the ordered selection expected, anchor
// and caret the expected ends.
struct AnchorCase {
  const char* name;
  int64_t a;
  int64_t b;
  int64_t start;
  int64_t end;
  int64_t anchor;
  int64_t caret;
};

// From a collapsed selection at 5 in a ten-byte text.
const AnchorCase kAnchorCases[] = {
    {"ReversedEndsGiveOrderedSelection", 7, 3, 3, 7, 7, 3},
    {"ClampedToTheText", -4, 1000, 0, 10, 10, 0},
    {"AnchorKeptWhenItIsAnEnd", 5, 8, 5, 8, 5, 8},
    {"AnchorKeptAtTheHighEnd", 2, 5, 2, 5, 5, 2},
    {"CollapsedMovesTheAnchor", 4, 4, 4, 4, 4, 4},
};

// Each row starts from a fresh document collapsed at 5, so the anchor before the tested call is 5.
// The rows show that anchor kept when it equals either new end (2..5 keeps 5 with the caret at 2);
// otherwise the anchor lands on the high end and the caret on the low one (7,3 gives anchor 7,
// caret 3; -4,1000 is clamped to 0..10, giving anchor 10, caret 0).
TEST(GTextData, SelectionKeepsItsAnchor) {
  for (const AnchorCase& row : kAnchorCases) {
    SCOPED_TRACE(row.name);
    TestDocument t("0123456789");
    t.doc.SetSelection(5, 5, false);
    t.doc.SetSelection(row.a, row.b, true);
    EXPECT_EQ(t.Selection(), (std::pair<int64_t, int64_t>{row.start, row.end}));
    EXPECT_EQ(t.doc.GetAnchor(), row.anchor);
    EXPECT_EQ(t.doc.GetCaret(), row.caret);
  }
}

// direction -1 deletes backwards (backspace) and +1 forwards; caretAfter is the collapsed position
// expected afterwards.
struct DeleteCase {
  const char* name;
  const char* text;
  int64_t caret;
  int direction;
  bool softTabs;
  const char* expected;
  int64_t caretAfter;
};

// With soft tabs a backspace after two blanks removes both ("ab  " at 4 becomes "ab"), but a
// single blank after a letter goes alone. A CR LF or LF CR pair counts as one character, as does a
// two-byte UTF-8 sequence ("a\xC3\xA9" at 3 becomes "a", caret 1). Deleting past either end of the
// text changes nothing.
const DeleteCase kDeleteCases[] = {
    {"BackspaceTakesTwoSoftSpaces", "ab  ", 4, -1, true, "ab", 2},
    {"BackspaceTakesOneSpaceAfterALetter", "a ", 2, -1, true, "a", 1},
    {"BackspaceWithoutSoftTabsTakesOne", "ab  ", 4, -1, false, "ab ", 3},
    {"DeleteTakesTwoSoftSpaces", "  ab", 0, +1, true, "ab", 0},
    {"DeleteTakesOneSpaceBeforeALetter", " xab", 0, +1, true, "xab", 0},
    {"BackspaceOverCrLf", "a\r\nb", 3, -1, false, "ab", 1},
    {"DeleteOverCrLf", "a\r\nb", 1, +1, false, "ab", 1},
    {"BackspaceOverLfCr", "a\n\rb", 3, -1, false, "ab", 1},
    {"BackspaceOverTwoByteCharacter", "a\xC3\xA9", 3, -1, false, "a", 1},
    {"DeleteOverTwoByteCharacter", "\xC3\xA9z", 0, +1, false, "z", 0},
    {"BackspaceAtStartDoesNothing", "ab", 0, -1, false, "ab", 0},
    {"DeleteAtEndDoesNothing", "ab", 2, +1, false, "ab", 2},
};

TEST(GTextData, DeleteCharacterTakesWholeCharacters) {
  for (const DeleteCase& row : kDeleteCases) {
    SCOPED_TRACE(row.name);
    TestDocument t(row.text);
    if (row.softTabs) {
      // Rows without softTabs keep the default flags, so "BackspaceWithoutSoftTabsTakesOne"
      // removes just one blank.
      t.doc.SetFlags(GTextDataOptionFlags::SoftTabs);
    }
    t.doc.SetSelection(row.caret, row.caret, false);
    t.doc.DeleteCharacter(row.direction);
    EXPECT_EQ(t.Text(), row.expected);
    EXPECT_EQ(t.Selection(), (std::pair<int64_t, int64_t>{row.caretAfter, row.caretAfter}));
  }
}

// A non-empty selection is removed instead of any character: 1..4 of "abcdef" leaves "aef" with
// the caret collapsed at 1, whatever the direction.
TEST(GTextData, DeleteCharacterDeletesTheSelectionFirst) {
  TestDocument t("abcdef");
  t.doc.SetSelection(1, 4, false);
  t.doc.DeleteCharacter(+1);
  EXPECT_EQ(t.Text(), "aef");
  EXPECT_EQ(t.Selection(), (std::pair<int64_t, int64_t>{1, 1}));
}

struct LineBreakCase {
  const char* name;
  std::string text;
  int64_t caret;
  bool autoIndent;
  std::string expected;
};

// The inserted break copies the text's existing break: CR LF text gets CR LF, LF CR text gets LF
// CR, CR text gets CR, otherwise LF. With auto indent, only the blanks before the caret on its
// line are copied: "  abcd" at 1 gets one blank. The copy stops at 253 characters, so 300 leading
// blanks give 253.
const LineBreakCase kLineBreakCases[] = {
    {"PlainTextGetsLineFeed", "ab", 1, false, "a\nb"},
    {"CrLfTextGetsCrLf", "x\r\ny", 4, false, "x\r\ny\r\n"},
    {"LfCrTextGetsLfCr", "x\n\ry", 0, false, "\n\rx\n\ry"},
    {"CrTextGetsCr", "x\ry", 1, false, "x\r\ry"},
    {"AutoIndentCopiesLeadingBlanks", "  abcd", 4, true, "  ab\n  cd"},
    {"AutoIndentOnlyBlanksBeforeCaret", "  abcd", 1, true, " \n  abcd"},
    {"AutoIndentCopiesTabs", "\t x", 3, true, "\t x\n\t "},
    {"NoIndentWithoutOption", "  ab", 4, false, "  ab\n"},
    {"AutoIndentStopsAt253", std::string(300, ' ') + "x", 301, true,
     std::string(300, ' ') + "x\n" + std::string(253, ' ')},
};

TEST(GTextData, InsertLineBreakUsesTheDocumentsBreakAndIndent) {
  for (const LineBreakCase& row : kLineBreakCases) {
    SCOPED_TRACE(row.name);
    // The large second argument is the layout width, wide enough that even the 301-character row
    // stays on one line.
    TestDocument t(row.text, 100000);
    if (row.autoIndent) {
      t.doc.SetFlags(GTextDataOptionFlags::AutoIndent);
    }
    t.doc.SetSelection(row.caret, row.caret, false);
    t.doc.InsertLineBreak();
    EXPECT_EQ(t.Text(), row.expected);
    // Bytes added by the break and its indent: for "AutoIndentCopiesLeadingBlanks", 9 - 6 = 3, so
    // the caret moves from 4 to 7, past the copied blanks.
    const int64_t inserted = static_cast<int64_t>(row.expected.size() - row.text.size());
    EXPECT_EQ(t.doc.GetCaret(), row.caret + inserted);
  }
}

struct CaretCase {
  const char* name;
  const char* text;
  int32_t width;
  int64_t from;
  uint32_t modifiers;
  bool forward;
  int64_t expected;
};

// LineEdge acts as Home when moving backwards and End when moving forwards.
constexpr uint32_t kHomeEnd = GTextDataKeyModifiers::LineEdge;
constexpr uint32_t kWord = GTextDataKeyModifiers::Word;

// Home goes first to the line's first non-blank (4 to 2), then from there or from inside the
// indent to the line start. End stops before the blank where a line wraps and before a line break.
// A word step right from inside "alpha" stops at 5; from 5 it skips ", " and runs to the end of
// "beta" at 11. A plain step crosses CR LF in one move, and a start past the end is clamped to the
// length.
const CaretCase kCaretCases[] = {
    {"HomeGoesToFirstNonBlank", "  abc", 1000, 4, kHomeEnd, false, 2},
    {"HomeAgainGoesToLineStart", "  abc", 1000, 2, kHomeEnd, false, 0},
    {"HomeInsideIndentGoesToLineStart", "  abc", 1000, 1, kHomeEnd, false, 0},
    {"HomeOnSecondLine", "ab\n  cd", 1000, 7, kHomeEnd, false, 5},
    {"EndStopsBeforeWrapSpace", "ab cd", 35, 0, kHomeEnd, true, 2},
    {"EndStopsBeforeCrLf", "ab\r\ncd", 1000, 0, kHomeEnd, true, 2},
    {"EndStopsBeforeLf", "ab\ncd", 1000, 1, kHomeEnd, true, 2},
    {"EndOfLastLineIsTheEnd", "ab\ncd", 1000, 3, kHomeEnd, true, 5},
    {"WordRightStopsAtEndOfWord", "alpha, beta", 1000, 2, kWord, true, 5},
    {"WordRightSkipsCommaAndSpace", "alpha, beta", 1000, 5, kWord, true, 11},
    {"WordLeftGoesToStartOfWord", "alpha, beta", 1000, 11, kWord, false, 7},
    {"WordLeftSkipsSeparators", "alpha, beta", 1000, 7, kWord, false, 0},
    {"RightOverCrLf", "a\r\nb", 1000, 1, 0, true, 3},
    {"LeftOverCrLf", "a\r\nb", 1000, 3, 0, false, 1},
    {"LeftAtStart", "ab", 1000, 0, 0, false, 0},
    {"RightAtEnd", "ab", 1000, 2, 0, true, 2},
    {"RightPastEndClamps", "ab", 1000, 9, 0, true, 2},
};

TEST(GTextData, CaretPositions) {
  for (const CaretCase& row : kCaretCases) {
    SCOPED_TRACE(row.name);
    TestDocument t(row.text, row.width);
    // forward selects NextCaretPosition; otherwise PreviousCaretPosition moves backwards from the
    // same start.
    const int64_t position = row.forward ? t.doc.NextCaretPosition(row.from, row.modifiers)
                                         : t.doc.PreviousCaretPosition(row.from, row.modifiers);
    EXPECT_EQ(position, row.expected);
  }
}

struct WordCase {
  const char* name;
  int64_t position;
  bool punctuation;
  int64_t start;
  int64_t end;
};

// "foo bar.baz 123abc"
const WordCase kWordCases[] = {
    {"InsideWord", 1, false, 0, 3},
    {"BetweenWordAndSpaceTakesWord", 3, false, 0, 3},
    {"BetweenSpaceAndWordTakesSpace", 4, false, 3, 4},
    {"PunctuationJoinsWithoutOption", 5, false, 4, 11},
    {"PunctuationSplitsWithOption", 5, true, 4, 7},
    {"FullStopIsItsOwnSegment", 8, true, 7, 8},
    {"DigitsThenLettersOneWordWithoutOption", 13, false, 12, 18},
    {"DigitsSplitFromLettersWithOption", 13, true, 12, 15},
    {"LettersAfterDigitsWithOption", 16, true, 15, 18},
    {"EndOfText", 18, true, 15, 18},
};

// In "foo bar.baz 123abc" a position on a boundary takes the segment to its left: 3 gives "foo"
// 0..3, 4 gives the blank 3..4, 18 gives "abc". BreakAtPunctuation splits "bar.baz" into "bar",
// "." and "baz", and "123abc" into "123" and "abc".
TEST(GTextData, WordRangeAtCutsTheLineIntoSegments) {
  for (const WordCase& row : kWordCases) {
    SCOPED_TRACE(row.name);
    TestDocument t("foo bar.baz 123abc");
    if (row.punctuation) {
      t.doc.SetFlags(GTextDataOptionFlags::BreakAtPunctuation);
    }
    // Both outputs start at -1, so a call that left them unset fails.
    GTextData::TextPosition start = -1;
    GTextData::TextPosition end = -1;
    t.doc.WordRangeAt(row.position, start, end);
    EXPECT_EQ(start, row.start);
    EXPECT_EQ(end, row.end);
  }
}

TEST(GTextData, ExpandToWordsAndLines) {
  TestDocument t("foo bar.baz 123abc");
  GTextData::TextPosition start = 5;
  GTextData::TextPosition end = 13;
  // 5 lies in "bar.baz" (4..11) and 13 in "123abc" (12..18), so the range grows to 4..18; with the
  // option the end's segment is "123", giving 15.
  t.doc.ExpandToWords(start, end);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 18);
  t.doc.SetFlags(GTextDataOptionFlags::BreakAtPunctuation);
  start = 5;
  end = 13;
  t.doc.ExpandToWords(start, end);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 15);

  TestDocument lines("ab\ncd\n");
  start = 1;
  end = 1;
  lines.doc.ExpandToLines(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 3);  // The line break belongs to the line.
  // 4 is on line "cd" starting at 3, while 6 is the start of the empty line after the final line
  // feed.
  start = 4;
  end = 6;
  lines.doc.ExpandToLines(start, end);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 7);  // On the last line: one past the length, which selection clamps.
  GTextData::TextPosition wordStart = -1;
  GTextData::TextPosition wordEnd = -1;
  lines.doc.WordRangeAt(6, wordStart, wordEnd);  // The empty last line.
  EXPECT_EQ(wordStart, 6);
  EXPECT_EQ(wordEnd, 6);
}

}  // namespace
