// GTextDataTest.cpp - the document's content, style runs, characters, options and events.
#include "richtext/GTextData.h"

#include "concurrency/CXGenericEventKinds.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXGenericEventRef.h"

#include "support/RichTextTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Runs = std::vector<std::pair<int64_t, int64_t>>;  // (start, style index)

// Exercises GTextData on its own: what a new document holds, what SetText resets, how range
// queries clamp and FindText wraps, how edits move style runs, how styles are applied and toggled,
// how characters are stepped over, and which events each operation raises. Each case builds its
// own document, so no state passes between cases. RunsOf turns the run list into (start, style)
// pairs without the closing end-marker entry. ApplyFlags styles a range by going through the
// selection, so it leaves the selection on that range, and later steps must set their own.
Runs RunsOf(const GTextData& doc) {
  Runs runs;
  // The last entry is the end marker, so this loop leaves it out. Writing the test as i + 1 <
  // size, rather than comparing with size() - 1, cannot wrap on an empty vector.
  for (size_t i = 0; i + 1 < doc.GetRuns().size(); ++i) {
    runs.emplace_back(doc.GetRuns()[i].m_start, doc.GetRuns()[i].m_style);
  }
  return runs;
}

void ApplyFlags(GTextData& doc, int64_t from, int64_t to, uint32_t flags, uint32_t mask) {
  // The copy starts from the insertion style, so every field except the flags matches what the
  // document already uses. With a Flags mask, only the flags can then differ.
  GTextData::ntexi_style source = doc.GetInsertionStyle();
  source.m_flags = flags;
  // SetSelectionStyle acts on the current selection, so the range has to be selected first.
  doc.SetSelection(from, to, false);
  doc.SetSelectionStyle(source, mask);
}

TEST(GTextData, NewDocumentDefaults) {
  TestDocument t;
  EXPECT_EQ(t.doc.GetLength(), 0);
  EXPECT_EQ(t.doc.GetLineCount(), 1);
  EXPECT_EQ(t.Selection(), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(t.doc.GetFlags(), 0u);
  const GTextData::ntexi_style& style = t.doc.GetInsertionStyle();
  EXPECT_TRUE(style.m_fontName == "Times New Roman");
  EXPECT_EQ(style.m_size, 12);
  EXPECT_EQ(style.m_textColor.m_a, 1.0f);
  EXPECT_EQ(style.m_textColor.m_r, 0.0f);
  EXPECT_EQ(style.m_backgroundColor.m_r, 1.0f);
  EXPECT_EQ(style.m_backgroundColor.m_a, 0.0f);
  EXPECT_EQ(style.m_tabInterval, 12);
  // Even an empty document has one run at 0 followed by the end marker.
  EXPECT_EQ(t.RunStarts(), (std::vector<int64_t>{0, GTextData::kEndMarker}));
}

TEST(GTextData, SetTextReplacesEverythingAndRaisesOnlySelectionChanged) {
  TestDocument t("abcd");
  ApplyFlags(t.doc, 1, 3, GTextDataStyleFlags::Bold, GTextDataStyleMask::Flags);
  t.Insert(4, "e");
  t.Insert(0, "f");
  // Undoing the second insert leaves one step to undo and one to redo. That lets the checks below
  // show that SetText clears both stacks.
  t.doc.Undo();
  ASSERT_TRUE(t.doc.CanUndo());
  ASSERT_TRUE(t.doc.CanRedo());
  t.doc.SetSelection(2, 3, false);
  // The serials are read before SetText so the checks can tell which events it raised.
  const int64_t text = t.doc.GetEventSerial(GTextData::kTextChangedEvent);
  const int64_t selection = t.doc.GetEventSerial(GTextData::kSelectionChangedEvent);
  // Modified is cleared first, so its staying clear shows that SetText does not set it.
  t.doc.ClearFlags(GTextDataOptionFlags::Modified);

  t.doc.SetText("xyz", 3);
  EXPECT_EQ(t.Text(), "xyz");
  EXPECT_EQ(t.Selection(), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(t.doc.GetAnchor(), 0);
  EXPECT_FALSE(t.doc.CanUndo());
  EXPECT_FALSE(t.doc.CanRedo());  // A redo must never replay snapshots of the old text.
  // The earlier bold style is gone from the style table as well as from the runs: one run and one
  // style remain.
  EXPECT_EQ(RunsOf(t.doc).size(), 1u);
  EXPECT_EQ(t.doc.GetStyleCount(), 1);
  // Text-changed keeps its old serial: SetText does not raise it. Selection-changed does fire,
  // because the selection moved from (2, 3) to (0, 0).
  EXPECT_EQ(t.doc.GetEventSerial(GTextData::kTextChangedEvent), text);
  EXPECT_GT(t.doc.GetEventSerial(GTextData::kSelectionChangedEvent), selection);
  EXPECT_EQ(t.doc.GetFlags() & GTextDataOptionFlags::Modified, 0u);

  // Setting the same text again, with the caret already at 0, raises no event and sends the views
  // no notification at all.
  const int64_t after = t.doc.GetEventSerial(GTextData::kSelectionChangedEvent);
  t.view.Reset();
  t.doc.SetText("xyz", 3);
  EXPECT_EQ(t.doc.GetEventSerial(GTextData::kSelectionChangedEvent), after);
  EXPECT_EQ(t.view.Total(), 0);
}

TEST(GTextData, TextQueriesClampTheirRange) {
  TestDocument t("hello world");
  // A start of -5 clamps to 0, giving the first three bytes. An end before the start, as in (4,
  // 2), gives an empty string instead of failing.
  EXPECT_TRUE(t.doc.GetTextRange(-5, 3) == "hel");
  EXPECT_TRUE(t.doc.GetTextRange(4, 2) == "");
  // An end of 99 clamps to the length, 11, so the tail "world" is returned.
  EXPECT_TRUE(t.doc.GetTextRange(6, 99) == "world");
  // A negative start clamps to 0 and returns all 11 bytes; a start past the end returns nothing.
  EXPECT_EQ(t.doc.GetTextFrom(-2).GetLength(), 11);
  EXPECT_EQ(t.doc.GetTextFrom(50).GetLength(), 0);
  struct Row {
    const char* name;
    int64_t from;
    const char* needle;
    int64_t found;
  };
  // In 11 bytes, "wor" can start no later than 8, so a start of 9 searches from 0 and finds 6.
  // From 5, "hell" is found only by wrapping to 0. An empty needle, or one longer than the text,
  // gives -1.
  const Row rows[] = {
      {"Forward", 0, "o", 4},
      {"FromPastLastPossibleStartStartsAtZero", 9, "wor", 6},
      {"WrapsToFindEarlierMatch", 5, "hell", 0},
      {"NeedleLongerThanText", 0, "hello world!", -1},
      {"Absent", 0, "xyz", -1},
      {"EmptyNeedle", 0, "", -1},
      {"NegativeStart", -7, "h", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(t.doc.FindText(row.from, row.needle), row.found);
  }
}

// One replacement of [start, end) by text, with the (start, style) runs expected afterwards, end
// marker excluded.
struct RunEditCase {
  const char* name;
  int64_t start;
  int64_t end;
  const char* text;
  Runs expected;
};

// "aaaabbbbcccc" with styles 0, 1 (bold) and 2 (italic); inserted text takes the style of
// the character before the selection.
const RunEditCase kRunEditCases[] = {
    {"InsertInsideRun", 2, 2, "xx", {{0, 0}, {6, 1}, {10, 2}}},
    {"InsertAtRunBoundaryJoinsTheRunBefore", 4, 4, "xx", {{0, 0}, {6, 1}, {10, 2}}},
    {"InsertAtStart", 0, 0, "xx", {{0, 0}, {6, 1}, {10, 2}}},
    {"InsertAtEnd", 12, 12, "xx", {{0, 0}, {4, 1}, {8, 2}}},
    {"DeleteAcrossRuns", 2, 6, "", {{0, 0}, {2, 1}, {4, 2}}},
    {"DeleteWholeRun", 4, 8, "", {{0, 0}, {4, 2}}},
    {"DeleteInsideRun", 5, 7, "", {{0, 0}, {4, 1}, {6, 2}}},
    {"ReplaceAcrossRunsTakesStyleBefore", 6, 10, "xy", {{0, 0}, {4, 1}, {8, 2}}},
    {"ReplaceFromStart", 0, 6, "x", {{0, 0}, {1, 1}, {3, 2}}},
    {"DeleteAll", 0, 12, "", {{0, 2}}},
    {"DeleteTailKeepsTheLastRunAtTheEnd", 6, 12, "", {{0, 0}, {4, 1}, {6, 2}}},
};

TEST(GTextData, EditsShiftEraseAndInsertRuns) {
  for (const RunEditCase& row : kRunEditCases) {
    SCOPED_TRACE(row.name);
    TestDocument t("aaaabbbbcccc");
    // Styles get their indices in order of first use: plain is 0, bold 1 and italic 2, as the
    // assertion below requires.
    ApplyFlags(t.doc, 4, 8, GTextDataStyleFlags::Bold, GTextDataStyleMask::Flags);
    ApplyFlags(t.doc, 8, 12, GTextDataStyleFlags::Italic, GTextDataStyleMask::Flags);
    ASSERT_EQ(RunsOf(t.doc), (Runs{{0, 0}, {4, 1}, {8, 2}}));
    t.doc.SetSelection(row.start, row.end, false);
    const std::string text = row.text;
    // A single ReplaceSelection call covers insertion (empty range), deletion (empty text) and
    // replacement. For example, "xx" inserted at 2 grows run 0 by two bytes, so bold starts at 6
    // and italic at 10.
    t.doc.ReplaceSelection(text.data(), static_cast<int64_t>(text.size()), false);
    EXPECT_EQ(RunsOf(t.doc), row.expected);
    // In every case the list still ends with kEndMarker, even when DeleteAll leaves only the run
    // {0, 2}.
    EXPECT_EQ(t.doc.GetRuns().back().m_start, GTextData::kEndMarker);
    // Run starts must rise strictly. A run emptied by a deletion has to be erased, not left
    // sharing a start with its neighbour.
    for (size_t i = 1; i < t.doc.GetRuns().size(); ++i) {
      EXPECT_LT(t.doc.GetRuns()[i - 1].m_start, t.doc.GetRuns()[i].m_start);
    }
    // Every line entry names the run in force at its start.
    for (const GTextData::LineEntry& line : t.doc.GetLines()) {
      // Each line entry stores a run index, so every edit that adds or erases runs must renumber
      // those entries to match FindRun.
      EXPECT_EQ(line.m_run, t.doc.FindRun(line.m_start));
    }
  }
}

TEST(GTextData, BoldToggleSplitsAndRestoresRuns) {
  TestDocument t("abcd");
  // ToggleFlags flips bold on [1, 3) of plain "abcd". This gives runs at 0, 1 and 3, and the two
  // outer runs share the plain style.
  ApplyFlags(t.doc, 1, 3, GTextDataStyleFlags::Bold, GTextDataStyleMask::ToggleFlags);
  const Runs runs = RunsOf(t.doc);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, 0);
  EXPECT_EQ(runs[1].first, 1);
  EXPECT_EQ(runs[2].first, 3);
  EXPECT_EQ(runs[0].second, runs[2].second);
  // The middle style may differ from the plain one only in its flags. Clearing them must make
  // SameAs true.
  GTextData::ntexi_style unbolded = t.doc.GetStyle(runs[1].second);
  EXPECT_EQ(unbolded.m_flags, GTextDataStyleFlags::Bold);
  unbolded.m_flags = 0;
  EXPECT_TRUE(unbolded.SameAs(t.doc.GetStyle(runs[0].second)));
  // m_resolved is the style derived from the fields, and it has to carry bold as well.
  EXPECT_TRUE(t.doc.GetStyle(runs[1].second).m_resolved.HasFlag(CXTextStyle::kBold));

  // Toggling the same range again makes it plain. Neighbouring runs of equal style then merge back
  // into one run at 0.
  ApplyFlags(t.doc, 1, 3, GTextDataStyleFlags::Bold, GTextDataStyleMask::ToggleFlags);
  EXPECT_EQ(RunsOf(t.doc), (Runs{{0, runs[0].second}}));
}

TEST(GTextData, FixedInsertionStyleKeepsItsFlags) {
  // Without FixedInsertionStyle, the insertion style takes on the flags just applied, and those of
  // the character before the caret. With it, the flags stay 0 in both situations.
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    TestDocument t("abcd");
    if (fixed) {
      t.doc.SetFlags(GTextDataOptionFlags::FixedInsertionStyle);
    }
    ApplyFlags(t.doc, 1, 3, GTextDataStyleFlags::Bold, GTextDataStyleMask::ToggleFlags);
    EXPECT_EQ(t.doc.GetInsertionStyle().m_flags, fixed ? 0u : GTextDataStyleFlags::Bold);
    t.doc.SetSelection(2, 2, false);  // After a bold character.
    EXPECT_EQ(t.doc.GetInsertionStyle().m_flags, fixed ? 0u : GTextDataStyleFlags::Bold);
  }
}

// For one position in kMixedText: the code and length CharAt should give, and the PrevCharStart
// and NextCharStart results.
struct CharCase {
  int64_t position;
  uint32_t code;
  int64_t length;
  int64_t previous;
  int64_t next;
};

// "a", CR LF, "b", LF CR, "c", e-acute (2 bytes), an undecodable 0xFF, "x": 11 bytes.
const char kMixedText[] = "a\r\nb\n\rc\xC3\xA9\xFFx";
// At 1, the CR LF pair reads as one character of length 2 whose next start is 3; the LF at 2
// inside the pair still reads alone. The LF CR at 4 pairs the same way. Positions -1 and 99 clamp
// to 0 and 11. The byte at 9 and every out-of-range position read as '.' with length 1.
const CharCase kCharCases[] = {
    {0, 'a', 1, 0, 1},    {1, '\r', 2, 0, 3}, {2, '\n', 1, 1, 3},   {4, '\n', 2, 3, 6},
    {7, 0xE9, 2, 6, 9},   {8, 0xE9, 1, 7, 9}, {9, '.', 1, 7, 10},   {10, 'x', 1, 7, 11},
    {11, '.', 1, 10, 11}, {-1, '.', 1, 0, 0}, {99, '.', 1, 10, 11},
};

TEST(GTextData, CharactersTreatLineBreakPairsAsOne) {
  TestDocument t(std::string(kMixedText, sizeof(kMixedText) - 1));
  ASSERT_EQ(t.doc.GetLength(), 11);
  for (const CharCase& row : kCharCases) {
    SCOPED_TRACE(row.position);
    // The value -7 can never be a real length, so each row shows that CharAt writes the length
    // even for out-of-range positions.
    int64_t length = -7;
    EXPECT_EQ(t.doc.CharAt(row.position, length), row.code);
    EXPECT_EQ(length, row.length);
    EXPECT_EQ(t.doc.PrevCharStart(row.position), row.previous);
    EXPECT_EQ(t.doc.NextCharStart(row.position), row.next);
  }
  // The cursor steps over a pair in one move, both ways.
  GTextData::CharIterator cursor(t.doc, 3);
  // Stepping back from 3 lands on 1, the start of the pair, not on the LF at 2.
  EXPECT_EQ(cursor.Previous().GetPosition(), 1);
  GTextData::CharIterator atPair(t.doc, 1);
  EXPECT_EQ(atPair.GetLength(), 2);
  atPair.Next();
  EXPECT_EQ(atPair.GetPosition(), 3);
  GTextData::CharIterator atEnd(t.doc, 11);
  EXPECT_TRUE(atEnd.AtEnd());
  // At the end, the iterator reports code point 0, whereas CharAt at 11 gives '.'.
  EXPECT_EQ(atEnd.GetCodePoint(), 0);
}

// For one operation on "abcd" with the caret at 0: whether it must raise the text, selection and
// lines events. The text flag also means Modified must end up set.
struct EventCase {
  const char* name;
  std::function<void(TestDocument&)> operation;
  bool text;
  bool selection;
  bool lines;
};

// Selecting the current (0, 0) and Backspace at 0 change nothing and raise nothing. Delete at the
// end removes nothing, but its SetSelection still moves the caret. Only the line break raises
// lines-changed.
const EventCase kEventCases[] = {
    {"SetSelection", [](TestDocument& t) { t.doc.SetSelection(1, 2, false); }, false, true, false},
    {"SameSelection", [](TestDocument& t) { t.doc.SetSelection(0, 0, false); }, false, false,
     false},
    {"TypingWithinALine", [](TestDocument& t) { t.Type("x"); }, true, true, false},
    {"StyleChange",
     [](TestDocument& t) {
       t.doc.SetSelection(0, 2, false);
       t.view.Reset();
       GTextData::ntexi_style bold = t.doc.GetInsertionStyle();
       bold.m_flags = GTextDataStyleFlags::Bold;
       t.doc.SetSelectionStyle(bold, GTextDataStyleMask::Flags);
     },
     true, true, false},
    {"MarkChanged", [](TestDocument& t) { t.doc.MarkChanged(); }, true, false, false},
    {"BackspaceAtStart", [](TestDocument& t) { t.doc.DeleteCharacter(-1); }, false, false, false},
    {"DeleteAtEnd",
     [](TestDocument& t) {
       t.doc.SetSelection(4, 4, false);
       t.doc.DeleteCharacter(+1);
     },
     false, true, false},
    {"LineBreak", [](TestDocument& t) { t.doc.InsertLineBreak(); }, true, true, true},
};

TEST(GTextData, OperationsRaiseTheirEvents) {
  for (const EventCase& row : kEventCases) {
    SCOPED_TRACE(row.name);
    TestDocument t("abcd");
    CXGenericEventRef textEvent = t.doc.GetEvent(GTextData::kTextChangedEvent);
    // NextSerial is read before the operation, so any event whose serial exceeds it was raised by
    // that operation.
    const int64_t before = CXGenericEvent::NextSerial();
    row.operation(t);
    // Whether the event fired, seen through the event object from GetEvent, must agree with
    // GetEventSerial.
    EXPECT_EQ(textEvent.GetEvent()->IsSetSince(before), row.text);
    EXPECT_EQ(t.doc.GetEventSerial(GTextData::kTextChangedEvent) > before, row.text);
    EXPECT_EQ(t.doc.GetEventSerial(GTextData::kSelectionChangedEvent) > before, row.selection);
    EXPECT_EQ(t.doc.GetEventSerial(GTextData::kLinesChangedEvent) > before, row.lines);
    // Modified must be set exactly when text-changed fires.
    EXPECT_EQ((t.doc.GetFlags() & GTextDataOptionFlags::Modified) != 0, row.text);
  }
  TestDocument t;
  // GetEvent with this index still returns an event object, and that event is not set.
  CXGenericEventRef other = t.doc.GetEvent(7);
  EXPECT_FALSE(other.GetEvent()->IsSet());
}

TEST(GTextData, SilentEditsRaiseNoTextChangeAndKeepModifiedClear) {
  TestDocument t("abcd");
  // Under Silent, the insertion, deletion, style change and MarkChanged all still take effect and
  // selection-changed still fires. Text-changed does not fire, and Modified stays clear.
  t.doc.SetFlags(GTextDataOptionFlags::Silent);
  const int64_t before = CXGenericEvent::NextSerial();
  t.Insert(2, "xy");
  t.doc.DeleteCharacter(-1);
  ApplyFlags(t.doc, 0, 3, GTextDataStyleFlags::Italic, GTextDataStyleMask::Flags);
  t.doc.MarkChanged();
  // Inserting "xy" at 2 gives "abxycd" with the caret after it, so the backspace removes the 'y'.
  EXPECT_EQ(t.Text(), "abxcd");  // The edits themselves happen.
  EXPECT_EQ(t.doc.StyleAt(1).m_flags, GTextDataStyleFlags::Italic);
  EXPECT_LT(t.doc.GetEventSerial(GTextData::kTextChangedEvent), before);
  EXPECT_GT(t.doc.GetEventSerial(GTextData::kSelectionChangedEvent), before);
  EXPECT_EQ(t.doc.GetFlags() & GTextDataOptionFlags::Modified, 0u);
}

TEST(GTextData, ReplacementNotifiesViews) {
  TestDocument t("abcd");
  t.doc.SetSelection(2, 2, false);
  t.view.Reset();
  t.Type("x");
  // One typed character hides the caret once and scrolls to it once. It also refreshes, stores the
  // caret's x position and reports changed lines at least once each.
  EXPECT_EQ(t.view.m_hideCaret, 1);
  EXPECT_GE(t.view.m_refresh, 1);
  EXPECT_GE(t.view.m_rememberCaretX, 1);
  EXPECT_EQ(t.view.m_scrollCaret, 1);
  EXPECT_GE(t.view.m_linesChanged, 1);
  // Deferred layout: the views are neither refreshed nor told about lines until it ends.
  t.doc.SetFlags(GTextDataOptionFlags::LayoutDeferred);
  t.view.Reset();
  t.Insert(1, "\n");
  EXPECT_EQ(t.view.m_refresh, 0);
  EXPECT_EQ(t.view.m_linesChanged, 0);
  t.doc.ClearFlags(GTextDataOptionFlags::LayoutDeferred);
  EXPECT_EQ(t.view.m_refresh, 1);
  EXPECT_GE(t.view.m_linesChanged, 1);
  EXPECT_EQ(t.doc.GetLineCount(), 2);
}

}  // namespace
