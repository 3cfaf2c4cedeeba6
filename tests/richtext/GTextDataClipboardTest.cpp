// GTextDataClipboardTest.cpp - the plain and RTF copies of the selection, and pasting from
// the clipboard: RTF first, plain text when there is no RTF.
#include "richtext/GTextData.h"

#include "support/RichTextTestSupport.h"
#include "window/CXOSSoup.h"
#include "window/support/NamedTestLock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Selects [from, to), then applies the insertion style with only its flags replaced; the Flags
// mask leaves the other attributes of the range alone, and the new flags replace any set earlier
// rather than adding to them. The selection stays on the range.
void SetFlagsOf(TestDocument& t, int64_t from, int64_t to, uint32_t flags) {
  t.doc.SetSelection(from, to, false);
  GTextData::ntexi_style style = t.doc.GetInsertionStyle();
  style.m_flags = flags;
  t.doc.SetSelectionStyle(style, GTextDataStyleMask::Flags);
}

// Every expected RTF copy below is this header, the styled runs, then a closing brace;
// "OnlyHidden" is the header and brace alone.
const char kHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf1561\\cocoasubrtf400 ";

// The hidden "XY" at 4..6 is dropped from both copies, so "Everything" over all eight bytes gives
// six characters, and "AcrossHidden" over 3..7 gives "d" then "e" with the bold-to-italic switch
// between them.
TEST(GTextData, SelectionCopiesLeaveHiddenTextOut) {
  struct Case {
    const char* name;
    int64_t from;
    int64_t to;
    const char* text;
    std::string rtf;
  };
  // "ab" plain, "cd" bold, "XY" hidden, "ef" italic and underlined.
  const Case cases[] = {
      {"Everything", 0, 8, "abcdef", std::string(kHeader) + "ab\\b cd\\ul \\b0 \\i ef}"},
      {"InsideTheBoldRun", 3, 4, "d", std::string(kHeader) + "\\b d}"},
      {"OnlyHidden", 4, 6, "", std::string(kHeader) + "}"},
      {"AcrossHidden", 3, 7, "de", std::string(kHeader) + "\\b d\\ul \\b0 \\i e}"},
  };
  // Byte positions: a0 b1 c2 d3 X4 Y5 e6 f7.
  TestDocument t("abcdXYef");
  SetFlagsOf(t, 2, 4, GTextDataStyleFlags::Bold);
  SetFlagsOf(t, 4, 6, GTextDataStyleFlags::Hidden);
  SetFlagsOf(t, 6, 8, GTextDataStyleFlags::Italic | GTextDataStyleFlags::Underline);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    t.doc.SetSelection(row.from, row.to, false);
    CXString text;
    CXString rtf;
    t.doc.BuildSelectionCopies(text, rtf);
    // The string is built from data and length, so exactly GetLength bytes are compared, and
    // "OnlyHidden" must report a length of 0.
    EXPECT_EQ(std::string(text.GetData(), static_cast<size_t>(text.GetLength())), row.text);
    EXPECT_EQ(std::string(rtf.GetData(), static_cast<size_t>(rtf.GetLength())), row.rtf);
  }
}

TEST(GTextData, EmptySelectionCopiesNothing) {
  // This test uses the real system clipboard, so it runs only while the lock is held; ASSERT_TRUE
  // ends it early otherwise.
  ClipboardTestLock lock;
  ASSERT_TRUE(lock.IsHeld());
  {
    CXOSSoupClipboard clipboard(true);
    // Four known bytes are planted; if copying an empty selection wrote anything, the size read
    // back would no longer be 4.
    clipboard.SetData(0, "TEXT", "kept", 4);
  }
  TestDocument t("abc");
  t.doc.SetSelection(1, 1, false);
  t.doc.CopySelection();
  CXOSSoupClipboard clipboard(false);
  EXPECT_EQ(clipboard.GetDataSize(0, "TEXT"), 4u);
}

TEST(GTextData, PastePrefersRtfAndFallsBackToText) {
  ClipboardTestLock lock;
  ASSERT_TRUE(lock.IsHeld());
  {
    CXOSSoupClipboard clipboard(true);
    // Only a TEXT entry, 10 bytes including the line feed, so Paste must fall back to plain text.
    clipboard.SetData(0, "TEXT", "plain\nline", 10);
  }
  TestDocument t("[]");
  t.doc.SetSelection(1, 1, false);
  EXPECT_TRUE(t.doc.CanPaste());
  t.doc.Paste();
  // The text is inserted at the collapsed caret between the brackets, line feed kept.
  EXPECT_EQ(t.Text(), "[plain\nline]");

  {
    CXOSSoupClipboard clipboard(true);
    clipboard.SetData(0, "TEXT", "plain", 5);
    const char rtf[] = "{\\rtf1 \\b rich\\b0 }";
    // sizeof minus one leaves out the terminating zero.
    clipboard.SetData(0, "RTF", rtf, sizeof(rtf) - 1);
  }
  TestDocument r("[]");
  r.doc.SetSelection(0, 2, false);  // The selection is replaced.
  r.doc.Paste();
  // The RTF entry wins over the TEXT entry "plain", and the 0..2 selection removes both brackets.
  EXPECT_EQ(r.Text(), "rich");
  EXPECT_NE(r.doc.StyleAt(0).m_flags & GTextDataStyleFlags::Bold, 0u);
}

}  // namespace
