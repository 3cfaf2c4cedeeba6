// ntexTest.cpp - the text view on exact numbers: hit test, caret boxes, the selection
// highlight, scrolling, keys and caret moves, click counting and the caret blink.
#include "richtext/ntex.h"

#include "support/RichTextTestSupport.h"
#include "support/TextViewTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Characters are 10 wide and lines 16 high (ascent 12). With the default insets the
// content box starts at x 4 and a line's text at host x 5.
struct ViewDocument {
  // The frame runs from 0,0 to width,height. With the default width 204 the content box spans x 4
  // to 200, so the layout is 204 - 4 - 4 = 196 wide, the width the wrap tests count characters
  // against.
  explicit ViewDocument(const std::string& text, int32_t width = 204, int32_t height = 100)
      : t(text), view(Box2i(0, 0, width, height)) {
    view.SetDocument(&t.doc);
    view.SetHost(&host);
  }
  std::pair<int64_t, int64_t> Selection() const { return t.Selection(); }
  // Collapses the selection to position p.
  void Caret(int64_t p) { t.doc.SetSelection(p, p, true); }

  // Declared before the view, so the view is destroyed before the host and document it points at.
  TestDocument t;
  RecordingHost host;
  ntex view;
};

// One hit-test probe: a point in host coordinates and the byte position HitTest must return for
// it.
struct HitCase {
  const char* name;
  int32_t x;
  int32_t y;
  int64_t expected;
};

// In "ab\r\ncd" the second line starts at 4 and the length is 6. A point above the first line
// gives 0, and one at or below the text bottom (two lines of 16 end at y 32) gives 6, whatever x
// is. "a" spans host x 5 to 15, so 9 falls in its left half (0) and 11 in its right half (1).
// Right of a line ending in CR LF lands on the CR, 2.
const HitCase kCrLfHits[] = {
    {"AboveTheFirstLine", 20, -5, 0},
    {"AtTheTextBottom", 20, 32, 6},
    {"LeftOfTheTextStart", 4, 20, 4},
    {"LeftHalfOfACharacter", 9, 5, 0},
    {"RightHalfOfACharacter", 11, 5, 1},
    {"RightOfACrLfLineStopsBeforeTheCr", 150, 5, 2},
    {"RightOfTheLastLineGivesTheLength", 150, 20, 6},
};

TEST(ntex, HitTestFindsPositions) {
  ViewDocument v("ab\r\ncd");
  for (const HitCase& row : kCrLfHits) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(v.view.HitTest(Vector2i(row.x, row.y)), row.expected);
  }
}

TEST(ntex, HitTestRightOfAWrappedLineStopsAtItsLastCharacterStart) {
  // 19 characters fit in the 196-pixel content width; the 19th is a two-byte character.
  ViewDocument v(std::string(18, 'a') + "\xC3\xA9" + "bbb");
  // Bytes 18 and 19 hold the two-byte character, so the 19 characters of the first line end at
  // byte 20, where the second line begins.
  ASSERT_EQ(v.t.LineStarts(), (std::vector<int64_t>{0, 20}));
  EXPECT_EQ(v.view.HitTest(Vector2i(199, 5)), 18);  // Never inside the UTF-8 sequence.
}

TEST(ntex, CaretBoxAtTheEndAndAtAWrapPoint) {
  ViewDocument end("abc");
  // Position 3 is the end, so the box has zero width at x 5 + 3 x 10 = 35. Position 1 instead
  // covers its character, x 15 to 25.
  EXPECT_EQ(end.view.CaretRect(3), Box2i(35, 0, 35, 16));
  EXPECT_EQ(end.view.CaretRect(1), Box2i(15, 0, 25, 16));

  ViewDocument wrapped("aaaa bbbb", 70);  // Content width 62: "bbbb" wraps.
  // Six characters fit in 62, so the break falls after the space at byte 4, and byte 5 begins the
  // second line at y 16 to 32.
  ASSERT_EQ(wrapped.t.LineStarts(), (std::vector<int64_t>{0, 5}));
  EXPECT_EQ(wrapped.view.CaretRect(5), Box2i(5, 16, 15, 32));  // Start of the lower line.
}

TEST(ntex, TabWidthsAgreeWithLayout) {
  // Layout puts a tab at document x 11 with interval 12: it ends at 12, so "b" starts there.
  ViewDocument v("a\tb");
  // Host x is document x plus the content-box left 4, so "b" at document x 12 begins at host x 16.
  EXPECT_EQ(v.view.CaretRect(2).m_x0, 4 + 12);
  // 17 is in the left half of "b" (16 to 26), giving 2. 15 is the start of the one-pixel tab (15
  // to 16), giving 1.
  EXPECT_EQ(v.view.HitTest(Vector2i(4 + 13, 5)), 2);
  EXPECT_EQ(v.view.HitTest(Vector2i(4 + 11, 5)), 1);
}

TEST(ntex, SelectionRegionCoversTheHighlight) {
  struct Case {
    const char* name;
    int64_t start;
    int64_t end;
    Box2i bounds;
  };
  const Case cases[] = {
      {"InsideOneLine", 1, 2, Box2i(15, 0, 25, 16)},
      {"EndingAtALineStartReachesTheRightEdge", 1, 4, Box2i(15, 0, 200, 16)},
      {"TwoLines", 1, 5, Box2i(5, 0, 200, 32)},
  };
  // Line one is "abc" plus the break at 3 and line two starts at 4; position p on a line starts at
  // host x 5 + 10 times its column.
  ViewDocument v("abc\ndef");
  // Before any selection is set the region is null.
  EXPECT_TRUE(v.view.GetSelectionRegion().IsNull());
  // Each row replaces the previous selection on the same view. A selection ending at 4, the start
  // of line two, highlights line one through to the content-box right edge 200. The range 1 to 5
  // also covers line two from x 5 to 15.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    v.t.doc.SetSelection(row.start, row.end, false);
    const ZarnRegion region = v.view.GetSelectionRegion();
    ASSERT_FALSE(region.IsNull());
    EXPECT_EQ(ZarnRegion::GetBounds(region), row.bounds);
  }
  // Two lines: the second line is covered only up to the end of the selection.
  v.t.doc.SetSelection(1, 5, false);
  const ZarnRegion region = v.view.GetSelectionRegion();
  // (10,20) is over position 4 on line two, inside the selection. (30,20) is over position 6, past
  // the end 5. (10,5) is over position 0 on line one, before the start 1.
  EXPECT_TRUE(ZarnRegion::ContainsPoint(region, Vector2i(10, 20)));
  EXPECT_FALSE(ZarnRegion::ContainsPoint(region, Vector2i(30, 20)));
  EXPECT_FALSE(ZarnRegion::ContainsPoint(region, Vector2i(10, 5)));
}

TEST(ntex, SelectionChangeRepaintsOnlyTheDifference) {
  ViewDocument v("abcdef");
  v.t.doc.SetSelection(0, 2, false);
  // Drops the invalidations from the first selection, so only the change from 0-2 to 0-3 is
  // recorded.
  v.host.Clear();
  v.t.doc.SetSelection(0, 3, false);
  ASSERT_EQ(v.host.regions.size(), 1u);
  // Only position 2, host x 25 to 35, changed its highlight.
  EXPECT_EQ(v.host.regions[0], Box2i(25, 0, 35, 16));
}

TEST(ntex, ScrollingClampsAndNotifies) {
  ViewDocument v("a\nb\nc\nd", 204, 32);  // Four lines of 16 in a view 32 high.
  Box2i range;
  v.view.GetScrollRange(range);
  // Four lines make 64 of content in a view 32 high, so the vertical range is 0 to 64 - 32 = 32.
  // No line is wider than the view, so x has no range.
  EXPECT_EQ(range, Box2i(0, 0, 0, 32));
  // 500 is clamped to the maximum, 32.
  v.view.ScrollTo(0, 500);
  int32_t x = -1;
  int32_t y = -1;
  v.view.GetScrollOffset(x, y);
  EXPECT_EQ(y, 32);
  // The origin is the content-box left 4 and the negated vertical offset.
  EXPECT_EQ(v.view.GetOrigin(), Vector2i(4, -32));

  // Bringing the first line into view scrolls back and tells the host.
  v.host.Clear();
  // The caret box of position 0 is y 0 to 16, above the visible 32 to 64, so the view scrolls back
  // to 0.
  v.view.ScrollRectIntoView(v.view.CaretRect(0));
  v.view.GetScrollOffset(x, y);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(v.host.scrollNotifications, 1);

  // Without vertical scrolling vertical deltas are ignored.
  v.view.ChangeFlags(ntexFlags::NoVerticalScroll, 0);
  v.view.ScrollBy(0, 16);
  v.view.GetScrollOffset(x, y);
  EXPECT_EQ(y, 0);
}

TEST(ntex, FrameChangeKeepsTheScrollOffset) {
  ViewDocument v("a\nb\nc\nd", 204, 32);
  v.view.ScrollTo(0, 16);
  // The frame keeps its 204 by 32 size but moves by 10. The offset 16 stays, and the content box
  // moves with the frame: 4 in on the left and right, none at the top and bottom.
  v.view.SetFrame(Box2i(10, 10, 214, 42));
  int32_t x = -1;
  int32_t y = -1;
  v.view.GetScrollOffset(x, y);
  EXPECT_EQ(y, 16);
  EXPECT_EQ(v.view.GetContentBox(), Box2i(14, 10, 210, 42));
}

TEST(ntex, InsetsMoveTheContentBoxAndDirtyEveryLine) {
  ViewDocument v("abc");
  // Clears the dirty lines of the first layout, so the check below sees only what the inset change
  // marks.
  v.view.InvalidateDirtyLines();
  ASSERT_FALSE(v.view.IsDirty());
  const int32_t width = v.t.doc.GetLayoutWidth();
  v.view.SetInsets(4, 3, 4, 2);  // Only top and bottom: the layout width stays.
  // The 204 by 100 frame minus insets 4, 3, 4 and 2.
  EXPECT_EQ(v.view.GetContentBox(), Box2i(4, 3, 200, 98));
  EXPECT_EQ(v.t.doc.GetLayoutWidth(), width);
  EXPECT_TRUE(v.view.IsDirty());
  // Left and right insets of 1 leave 204 - 2 = 202 for the layout.
  v.view.SetInsets(1, 3, 1, 2);
  EXPECT_EQ(v.t.doc.GetLayoutWidth(), 202);
}

TEST(ntex, TypingPastTheBottomKeepsTheCaretVisible) {
  ViewDocument v("", 204, 32);
  // Three returns make four lines. The x goes on the fourth line, y 48 to 64, below the 32-high
  // view.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(v.view.HandleKey(0x0D, 0));
  }
  EXPECT_TRUE(v.view.HandleKey('x', 0));
  int32_t x = -1;
  int32_t y = -1;
  v.view.GetScrollOffset(x, y);
  EXPECT_EQ(y, 32);  // The fourth line (48 to 64) shows at the bottom.
  EXPECT_GT(v.host.scrollNotifications, 0);
  // After the scroll the caret box lies wholly inside the content box.
  const Box2i caret = v.view.CaretRect(v.t.doc.GetCaret());
  EXPECT_LE(caret.m_y1, v.view.GetContentBox().m_y1);
  EXPECT_GE(caret.m_y0, v.view.GetContentBox().m_y0);
}

TEST(ntex, KeysEditAndRefuseWhenReadOnly) {
  struct Case {
    const char* name;
    uint32_t code;
    bool readOnly;
    bool taken;
    const char* text;
  };
  // 0x1F600 goes in as its four UTF-8 bytes. A code past 0x10FFFF is taken but inserts nothing. A
  // read-only view still takes a letter but leaves the text unchanged, and it refuses Backspace,
  // Delete and Return.
  const Case cases[] = {
      {"Letter", 'x', false, true, "abxcd"},
      {"FourByteCharacter", 0x1F600, false, true,
       "ab\xF0\x9F\x98\x80"
       "cd"},
      {"Backspace", 0x08, false, true, "acd"},
      {"Delete", 0x7F, false, true, "abd"},
      {"Return", 0x0D, false, true, "ab\ncd"},
      {"TabInsertsATab", 0x09, false, true, "ab\tcd"},
      {"ControlCharacterIgnored", 0x02, false, false, "abcd"},
      {"BeyondUnicodeInsertsNothing", 0x110000, false, true, "abcd"},
      {"EscapeNotTaken", 0x1B, false, false, "abcd"},
      {"ReadOnlyLetter", 'x', true, true, "abcd"},
      {"ReadOnlyBackspace", 0x08, true, false, "abcd"},
      {"ReadOnlyDelete", 0x7F, true, false, "abcd"},
      {"ReadOnlyReturn", 0x0D, true, false, "abcd"},
  };
  // Every row starts again from "abcd" with the caret at 2, between "b" and "c". So Backspace
  // removes "b", Delete removes "c", and inserted text lands in the middle.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ViewDocument v("abcd");
    if (row.readOnly) {
      v.view.ChangeFlags(ntexFlags::ReadOnly | ntexFlags::CaretNeverShown, 0);
    }
    v.Caret(2);
    EXPECT_EQ(v.view.HandleKey(row.code, 0), row.taken);
    EXPECT_EQ(v.t.Text(), row.text);
  }
}

TEST(ntex, HomeTogglesBetweenFirstNonBlankAndLineStart) {
  ViewDocument v("x\n  ab");
  // The second line starts at 2 and its first non-blank "a" is at 4; the caret starts at its end,
  // 6. The first press goes to 4 and the second to the line start, 2.
  v.Caret(6);
  const int64_t expected[] = {4, 2};
  for (const int64_t position : expected) {
    v.view.HandleKey(0x01, 0);
    EXPECT_EQ(v.t.doc.GetCaret(), position);
  }
}

TEST(ntex, EndStopsBeforeTheWrapSpace) {
  ViewDocument v("aaaa bbbb", 70);
  ASSERT_EQ(v.t.LineStarts(), (std::vector<int64_t>{0, 5}));
  v.Caret(1);
  // From byte 1 on the wrapped first line, End stops at 4, before the space that ends the line,
  // not at 5 where the next line starts.
  v.view.HandleKey(0x04, 0);
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{4, 4}));
}

TEST(ntex, UpAndDownKeepTheColumn) {
  ViewDocument v("abcdef\nab\nabcdef");
  v.Caret(5);
  struct Step {
    uint32_t key;
    int64_t caret;
  };
  // Lines start at 0, 7 and 10. From column 5, down clamps to the end of "ab" (9), but the kept
  // column 5 returns on the third line (15). Up goes back through 9 to 5. Up on the first line
  // goes to 0, which resets the column, so the next down lands at 7.
  const Step steps[] = {{0x1F, 9}, {0x1F, 15}, {0x1E, 9}, {0x1E, 5}, {0x1E, 0}, {0x1F, 7}};
  for (const Step& step : steps) {
    v.view.HandleKey(step.key, 0);
    EXPECT_EQ(v.t.doc.GetCaret(), step.caret);
  }
  // Byte 12 is column 2 on the last line.
  v.Caret(12);
  v.view.HandleKey(0x1F, 0);
  EXPECT_EQ(v.t.doc.GetCaret(), 16);  // Down on the last line goes to the end.
}

TEST(ntex, UpAndDownLandOnTheNeighbouringLineWhenScrolled) {
  ViewDocument v("a\nb\nc\nd", 204, 32);
  v.view.ScrollTo(0, 16);
  v.Caret(4);  // Line 2.
  // Lines start at 0, 2, 4 and 6. With the view scrolled by 16, the caret's own line still decides
  // the neighbour: up from 4 gives 2 and down returns to 4.
  v.view.HandleKey(0x1E, 0);
  EXPECT_EQ(v.t.doc.GetCaret(), 2);
  v.view.HandleKey(0x1F, 0);
  EXPECT_EQ(v.t.doc.GetCaret(), 4);
}

TEST(ntex, ShiftArrowsExtendFromTheAnchor) {
  ViewDocument v("abcdef");
  v.Caret(3);
  v.view.HandleKey(0x1D, GTextDataKeyModifiers::Extend);
  v.view.HandleKey(0x1D, GTextDataKeyModifiers::Extend);
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{3, 5}));
  // The anchor stays 3. Two extends reached 5; three steps back pass the anchor and end at 2,
  // giving 2 to 3.
  v.view.HandleKey(0x1C, GTextDataKeyModifiers::Extend);
  v.view.HandleKey(0x1C, GTextDataKeyModifiers::Extend);
  v.view.HandleKey(0x1C, GTextDataKeyModifiers::Extend);
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{2, 3}));
  v.view.HandleKey(0x1D, 0);  // Collapses to the end.
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{3, 3}));
}

// "hello world\nnext": "world" covers 6 to 11; position p starts at host x 5 + 10 p.
TEST(ntex, ClicksCountUpToThree) {
  // The view's clock stays under test control for the whole test; each click below comes 100 ms
  // after the last.
  ScopedViewClock clock;
  ViewDocument v("hello world\nnext");
  const Vector2i point(88, 5);  // Over the left half of position 8.
  struct Click {
    const char* name;
    int32_t count;
    std::pair<int64_t, int64_t> selection;
  };
  // "world" covers 6 to 11. The triple click takes 0 to 12, the line with its break at 11. A
  // fourth quick click keeps the count at 3.
  const Click clicks[] = {
      {"Single", 1, {8, 8}},
      {"DoubleSelectsTheWord", 2, {6, 11}},
      {"TripleSelectsTheLineWithItsBreak", 3, {0, 12}},
      {"FourthStaysTriple", 3, {0, 12}},
  };
  for (const Click& click : clicks) {
    SCOPED_TRACE(click.name);
    v.view.MouseDown(point, 0);
    EXPECT_EQ(v.view.GetClickCount(), click.count);
    EXPECT_EQ(v.Selection(), click.selection);
    clock.Advance(100);
  }
}

TEST(ntex, SlowOrDistantClicksStartAgain) {
  struct Case {
    const char* name;
    uint64_t delay;
    Vector2i second;
    int32_t count;
  };
  // A second press 399 ms late and 1 pixel off on each axis still counts as a double click. One
  // 400 ms late starts over, and so does one 2 pixels off horizontally after only 10 ms.
  const Case cases[] = {
      {"Quick", 399, Vector2i(89, 6), 2},
      {"TooLate", 400, Vector2i(88, 5), 1},
      {"TooFar", 10, Vector2i(90, 5), 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh clock and view for each row, so no click carries over between rows.
    ScopedViewClock clock;
    ViewDocument v("hello world");
    v.view.MouseDown(Vector2i(88, 5), 0);
    clock.Advance(row.delay);
    v.view.MouseDown(row.second, 0);
    EXPECT_EQ(v.view.GetClickCount(), row.count);
  }
}

TEST(ntex, DoubleClickBetweenAWordAndASpaceSelectsTheWord) {
  ScopedViewClock clock;
  ViewDocument v("hello world");
  // Host x 55 is exactly where position 5 starts, between "hello" and the space. The single click
  // puts the caret at 5, and the double click at the same clock time takes the word to its left.
  v.view.MouseDown(Vector2i(55, 5), 0);
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{5, 5}));
  v.view.MouseDown(Vector2i(55, 5), 0);
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{0, 5}));
}

TEST(ntex, ShiftClickAndDragExtendTheSelection) {
  ScopedViewClock clock;
  ViewDocument v("hello world");
  v.Caret(2);
  // Extend keeps the anchor 2 and moves the other end to position 8.
  v.view.MouseDown(Vector2i(88, 5), GTextDataKeyModifiers::Extend);
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{2, 8}));

  // A second past the last click, so the next press counts as a single click.
  clock.Advance(1000);
  v.view.MouseDown(Vector2i(58, 5), 0);  // Position 5.
  v.view.MouseDrag(Vector2i(28, 5));     // Position 2: dragging backwards.
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{2, 5}));
  EXPECT_EQ(v.t.doc.GetAnchor(), 5);
  v.view.MouseDrag(Vector2i(98, 5));  // Position 9.
  EXPECT_EQ(v.Selection(), (std::pair<int64_t, int64_t>{5, 9}));
  EXPECT_EQ(v.t.doc.GetAnchor(), 5);
}

TEST(ntex, CaretBlinksEveryTickPeriod) {
  ScopedViewClock clock;
  ViewDocument v("abc");
  v.Caret(1);
  v.view.ShowCaret();
  ASSERT_TRUE(v.view.IsCaretShown());
  v.host.Clear();
  // One ms before the period the caret stays shown and nothing is repainted.
  clock.Advance(ntex::kBlinkMilliseconds - 1);
  v.view.BlinkCaret();
  EXPECT_TRUE(v.view.IsCaretShown());
  EXPECT_TRUE(v.host.rects.empty());
  clock.Advance(1);
  v.view.BlinkCaret();
  EXPECT_FALSE(v.view.IsCaretShown());
  ASSERT_EQ(v.host.rects.size(), 1u);
  EXPECT_EQ(v.host.rects[0], Box2i(14, 0, 25, 16));  // The caret box widened by one.

  // Unfocused: the blink never shows it.
  v.view.ChangeFlags(ntexFlags::Unfocused, 0);
  clock.Advance(ntex::kBlinkMilliseconds);
  v.view.BlinkCaret();
  EXPECT_FALSE(v.view.IsCaretShown());
}

TEST(ntex, LosingFocusHidesAShownCaret) {
  ScopedViewClock clock;
  ViewDocument v("abc");
  v.view.ShowCaret();
  ASSERT_TRUE(v.view.IsCaretShown());
  // Setting Unfocused hides the caret at once, and ShowCaret afterwards leaves it hidden.
  v.view.ChangeFlags(ntexFlags::Unfocused, 0);
  EXPECT_FALSE(v.view.IsCaretShown());
  v.view.ShowCaret();
  EXPECT_FALSE(v.view.IsCaretShown());
}

TEST(ntex, SoftTabsReachTheNextEvenColumn) {
  ViewDocument v("abc");
  v.t.doc.SetFlags(GTextDataOptionFlags::SoftTabs);
  v.Caret(3);
  // From column 3 one space reaches column 4; from column 0 two spaces reach column 2.
  v.view.HandleKey(0x09, 0);
  EXPECT_EQ(v.t.Text(), "abc ");
  v.Caret(0);
  v.view.HandleKey(0x09, 0);
  EXPECT_EQ(v.t.Text(), "  abc ");
}

}  // namespace
