// CXStringEditTest.cpp - growth, editing and formatting of the text builder.
#include "foundation/CXStringEdit.h"

#include "foundation/CXString.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

TEST(CXStringEdit, GrowsFromInlineBufferInWholePages) {
  CXStringEdit edit;
  // A new edit starts with the 512-byte inline capacity.
  EXPECT_EQ(edit.GetCapacity(), 512);

  // 510 bytes leave room for the spare byte inside the object.
  const std::string bytes510(510, 'a');
  edit.Append(bytes510.data(), 510);
  EXPECT_EQ(edit.GetCapacity(), 512);
  EXPECT_EQ(Text(edit), bytes510);

  // 511 bytes in one piece: 511 + 1 is not below 512.
  CXStringEdit other;
  const std::string bytes511(511, 'b');
  other.Append(bytes511.data(), 511);
  // Outgrowing the inline buffer goes straight to one 4,096-byte page.
  EXPECT_EQ(other.GetCapacity(), 4096);
  EXPECT_EQ(Text(other), bytes511);

  // A full page that must grow doubles.
  CXStringEdit page;
  // 4,095 bytes plus the terminating byte fill the page exactly.
  ASSERT_TRUE(page.SetLength(4095));
  EXPECT_EQ(page.GetCapacity(), 4096);
  // 4,096 + 1 no longer fits in the page, so capacity doubles to 8,192.
  page.AppendByte('x');
  EXPECT_EQ(page.GetCapacity(), 8192);
  EXPECT_EQ(page.GetLength(), 4096);
  EXPECT_EQ(page.GetData()[4095], 'x');
  // Index 4,094 comes from the zero fill done by SetLength, not from leftover memory.
  EXPECT_EQ(page.GetData()[4094], '\0');
}

TEST(CXStringEdit, ReserveRefusesImpossibleSizes) {
  CXStringEdit edit("keep", 4);
  // An overflowing sum changes nothing.
  EXPECT_FALSE(edit.Reserve(std::numeric_limits<int64_t>::max(), 1));
  EXPECT_EQ(Text(edit), "keep");
  // A size no heap can give loses the text, as a failed allocation does.
  EXPECT_FALSE(edit.Reserve(std::numeric_limits<int64_t>::max() - 10, 1));
  EXPECT_EQ(edit.GetLength(), 0);
  // After that failure the edit is back on its inline buffer.
  EXPECT_EQ(edit.GetCapacity(), 512);
  // The edit still works afterwards.
  edit.AppendArgument("again");
  EXPECT_EQ(Text(edit), "again");
  // A size the heap refuses (a petabyte) fails the same way.
  EXPECT_FALSE(edit.SetLength(int64_t{1} << 50));
  EXPECT_EQ(edit.GetLength(), 0);
  edit.AppendArgument("still");
  EXPECT_EQ(Text(edit), "still");
}

TEST(CXStringEdit, AppendsAndAssignsItsOwnBytes) {
  CXStringEdit edit("abcdef", 6);
  // The source lies inside the edit's own buffer, yet the three bytes must be copied correctly.
  edit.Append(edit.GetData(), 3);
  EXPECT_EQ(Text(edit), "abcdefabc");

  // The same when the append must move the text to a larger buffer.
  const std::string long400(400, 'q');
  CXStringEdit growing(long400.data(), 400);
  // 400 + 400 = 800 bytes needs a page, and the view points into the buffer being replaced.
  growing.AppendArgument(growing.GetView(0, 400));
  EXPECT_EQ(growing.GetCapacity(), 4096);
  EXPECT_EQ(Text(growing), long400 + long400);

  CXStringEdit assigned("0123456789", 10);
  // The view covers bytes 4 up to, but not including, 8.
  assigned.AssignArgument(assigned.GetView(4, 8));
  EXPECT_EQ(Text(assigned), "4567");
  // Assigning an edit to itself leaves its text as it was.
  assigned.AssignEdit(assigned);
  EXPECT_EQ(Text(assigned), "4567");
}

TEST(CXStringEdit, AppendIntWritesDecimalText) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {7, "7"},
      {1000, "1000"},
      {2147483647, "2147483647"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    // The leading "=" shows that AppendInt adds to the text rather than replacing it.
    CXStringEdit edit("=", 1);
    edit.AppendInt(row.value);
    EXPECT_EQ(Text(edit), std::string("=") + row.text);
  }
}

TEST(CXStringEdit, SetLengthZeroFillsAndTruncates) {
  CXStringEdit edit("ab", 2);
  ASSERT_TRUE(edit.SetLength(5));
  EXPECT_EQ(Text(edit), std::string("ab\0\0\0", 5));
  ASSERT_TRUE(edit.SetLength(1));
  EXPECT_EQ(Text(edit), "a");
  // A negative length is refused and the text is kept.
  EXPECT_FALSE(edit.SetLength(-1));
  EXPECT_EQ(Text(edit), "a");
}

TEST(CXStringEdit, EraseFrontClampsTheCount) {
  const struct {
    const char* name;
    int64_t count;
    const char* left;
  } cases[] = {
      {"None", 0, "abcdef"}, {"Negative", -3, "abcdef"}, {"Some", 2, "cdef"},
      {"All", 6, ""},        {"More", 100, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStringEdit edit("abcdef", 6);
    edit.EraseFront(row.count);
    EXPECT_EQ(Text(edit), row.left);
  }
}

TEST(CXStringEdit, GetViewClampsTheRange) {
  const CXStringEdit edit("abcdefgh", 8);
  const struct {
    const char* name;
    int64_t start;
    int64_t end;
    const char* view;
  } cases[] = {
      {"Inside", 2, 5, "cde"},    {"NegativeStart", -4, 2, "ab"}, {"EndBeyond", 6, 100, "gh"},
      {"StartAtEnd", 8, 100, ""}, {"Reversed", 5, 3, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(edit.GetView(row.start, row.end)), row.view);
  }
}

TEST(CXStringEdit, MoveTakesHeapBufferAndCopiesInlineText) {
  const std::string longText(1000, 'm');
  CXStringEdit heap(longText.data(), 1000);
  const char* heapData = heap.GetData();
  CXStringEdit taken(std::move(heap));
  // Moving a heap-backed edit hands over the same buffer, and the source is left empty on its
  // inline buffer.
  EXPECT_EQ(taken.GetData(), heapData);
  EXPECT_EQ(Text(taken), longText);
  EXPECT_EQ(heap.GetLength(), 0);  // NOLINT(bugprone-use-after-move): the contract.
  EXPECT_EQ(heap.GetCapacity(), 512);

  CXStringEdit small("short", 5);
  CXStringEdit copied(std::move(small));
  EXPECT_EQ(Text(copied), "short");
  // Short text is copied, so the destination stays on its own inline buffer.
  EXPECT_EQ(copied.GetCapacity(), 512);
  EXPECT_EQ(small.GetLength(), 0);  // NOLINT(bugprone-use-after-move): the contract.
}

TEST(CXStringEdit, AppendFormatUsesTheEngine) {
  CXStringEdit edit("> ", 2);
  ASSERT_TRUE(
      edit.AppendFormat("%d|%lld|%s|%02u|%x", -5, static_cast<long long>(1) << 40, "txt", 7u, 255));
  EXPECT_EQ(Text(edit), "> -5|1099511627776|txt|07|ff");

  // Output far beyond the inline buffer arrives in chunks.
  const std::string big(5000, 'z');
  CXStringEdit large;
  // 5,002 bytes of output is far above the inline 512.
  ASSERT_TRUE(large.AppendFormat("<%s>", big.c_str()));
  EXPECT_EQ(Text(large), "<" + big + ">");
}

TEST(CXStringEdit, RejectedFormatLeavesEditUnchanged) {
  const struct {
    const char* name;
    const char* format;
  } cases[] = {
      {"IntegerConversionOfText", "x=%d"},
      {"MissingArgument", "%s and %s"},
      {"Malformed", "%"},
      {"UnknownConversion", "%y"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStringEdit edit("before", 6);
    // Every format receives "text" as its only argument. A rejected format must leave "before"
    // unchanged.
    EXPECT_FALSE(edit.AppendFormat(row.format, "text"));
    EXPECT_EQ(Text(edit), "before");
  }
}

TEST(CXStringEdit, OwnTextTypesFormatAsStrings) {
  const CXStringEdit argument("ab", 2);
  CXStringEdit edit;
  // %-6s left-justifies "ab" in six columns, adding four spaces.
  ASSERT_TRUE(edit.AppendFormat("[%-6s]", argument));
  EXPECT_EQ(Text(edit), "[ab    ]");

  // Views print their own bytes: precision, width, and no reading to a zero byte.
  const char buffer[] = "abcdef";
  edit.Clear();
  // %.2s cuts the three-byte view "abc" to "ab", and %5s right-justifies "de" in five columns.
  ASSERT_TRUE(edit.AppendFormat("[%.2s][%5s]", CXStringArgument(buffer, 3),
                                CXStringArgument(buffer + 3, 2)));
  EXPECT_EQ(Text(edit), "[ab][   de]");

  const CXString text(CXStringArgument("a\0b", 3));
  edit.Clear();
  ASSERT_TRUE(edit.AppendFormat("%s|%s", text, CXString("long string")));
  // The embedded zero is printed, so the result is 15 bytes long.
  EXPECT_EQ(Text(edit), std::string("a\0b|long string", 15));

  // A text argument still refuses an integer conversion.
  edit.Clear();
  EXPECT_FALSE(edit.AppendFormat("%d", argument));
  EXPECT_EQ(edit.GetLength(), 0);
}

TEST(CXStringEdit, ConvertsToString) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Empty", ""},
      {"Inline", "six by"},
      {"Block", "seven b"},
      {"EmbeddedZero", std::string("a\0bcdefgh", 9)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CXStringEdit edit(row.bytes.data(), static_cast<int64_t>(row.bytes.size()));
    const CXString made = FromEdit(edit);
    EXPECT_EQ(std::string(made.AsArgument().AsStringView()), row.bytes);
    // The cases straddle six bytes: "six by" (6 bytes) has no block, while "seven b" (7) and the
    // 9-byte text with a zero have one.
    EXPECT_EQ(made.GetBlock() != nullptr, row.bytes.size() > 6);

    CXString assigned("old value here");
    // The assignment must replace a longer existing value entirely.
    AssignEdit(assigned, edit);
    EXPECT_EQ(std::string(assigned.AsArgument().AsStringView()), row.bytes);

    const CXStringEdit back = CXStringEdit::FromString(made);
    EXPECT_EQ(Text(back), row.bytes);
  }
}

}  // namespace
