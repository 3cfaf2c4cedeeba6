// CXTextUtilitiesTest.cpp - search, replace, split, line ends, variable expansion and numbers.
#include "foundation/CXTextUtilities.h"

#include "foundation/CXStringEdit.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Tests for the byte-level text helpers in CXTextUtilities and CXStringEdit, all of which take
// views that may hold embedded zeros. View and Edit build inputs from std::string so that those
// zeros are kept. The cases pin down the clamping and the results on empty input for searching,
// prefix slicing, fixed-buffer copies, replacing, splitting, line-end normalising, trimming,
// $(NAME) variable expansion, and strict integer and decimal parsing.
CXStringArgument View(const std::string& bytes) {
  return CXStringArgument(bytes.data(), static_cast<int64_t>(bytes.size()));
}

CXStringEdit Edit(const std::string& bytes) {
  return CXStringEdit(bytes.data(), static_cast<int64_t>(bytes.size()));
}

TEST(CXTextUtilities, FindsBytesAndTexts) {
  // The eight bytes include a zero byte at offset 6.
  const std::string text("abcabc\0x", 8);
  EXPECT_EQ(FindByteInView(View(text), 'b', 0), 1);
  EXPECT_EQ(FindByteInView(View(text), 'b', 2), 4);
  // A negative start is clamped to 0, and a start equal to the length finds nothing.
  EXPECT_EQ(FindByteInView(View(text), 'b', -5), 1);
  EXPECT_EQ(FindByteInView(View(text), '\0', 0), 6);
  EXPECT_EQ(FindByteInView(View(text), 'z', 0), -1);
  EXPECT_EQ(FindByteInView(View(text), 'x', 8), -1);
  EXPECT_EQ(FindByteInView("", 'a', 0), -1);

  EXPECT_EQ(FindTextInView(View(text), "bc", 0), 1);
  EXPECT_EQ(FindTextInView(View(text), "bc", 2), 4);
  EXPECT_EQ(FindTextInView(View(text), View(std::string("\0x", 2)), 0), 6);
  // An empty needle gives -1 instead of a match at the start.
  EXPECT_EQ(FindTextInView(View(text), "", 0), -1);
  EXPECT_EQ(FindTextInView(View(text), "cab", 3), -1);
  EXPECT_EQ(FindTextInView(View(text), "abc", 100), -1);
}

TEST(CXTextUtilities, MakePrefixBeforeTakesBytesUpToTheInnerView) {
  const char buffer[] = "key: value";
  const CXStringArgument view(buffer, 10);
  // The prefix is the outer view's bytes up to the inner view's start. An inner view that lies
  // outside the outer one, or a null outer view, gives an empty prefix.
  EXPECT_EQ(Text(MakePrefixBefore(view, CXStringArgument(buffer + 5, 5))), "key: ");
  EXPECT_EQ(Text(MakePrefixBefore(view, CXStringArgument(buffer + 10, 0))), "key: value");
  EXPECT_EQ(Text(MakePrefixBefore(view, CXStringArgument(buffer + 3, 1))), "key");
  EXPECT_EQ(Text(MakePrefixBefore(view, CXStringArgument(buffer, 3))), "");
  EXPECT_EQ(Text(MakePrefixBefore(CXStringArgument(buffer, 3), CXStringArgument(buffer + 5, 1))),
            "");
  EXPECT_EQ(Text(MakePrefixBefore(CXStringArgument(), CXStringArgument(buffer, 1))), "");
  // An inner view one past the end still counts as inside.
  EXPECT_EQ(Text(MakePrefixBefore(CXStringArgument(buffer, 3), CXStringArgument(buffer + 3, 1))),
            "key");
}

TEST(CXTextUtilities, CopyToFixedBufferPadsWithZeros) {
  char buffer[8];
  std::memset(buffer, '#', sizeof(buffer));
  // Up to n bytes are copied, and the rest of the n bytes are filled with zeros. Bytes past n are
  // not touched.
  CopyToFixedBuffer(buffer, "abc", 6);
  EXPECT_EQ(std::string(buffer, 8), std::string("abc\0\0\0##", 8));
  std::memset(buffer, '#', sizeof(buffer));
  CopyToFixedBuffer(buffer, "abcdefgh", 6);
  EXPECT_EQ(std::string(buffer, 8), "abcdef##");  // No terminator when it does not fit.
}

TEST(CXTextUtilities, ReplaceSwapsARange) {
  // Replace does nothing unless the position is between 0 and the length. The count is clamped to
  // the bytes that remain, and a position equal to the length appends.
  const struct {
    const char* name;
    int64_t position;
    int64_t count;
    const char* with;
    const char* result;
  } cases[] = {
      {"Longer", 1, 2, "XYZW", "aXYZWdef"},       {"Shorter", 1, 4, "X", "aXf"},
      {"SameLength", 2, 2, "XY", "abXYef"},       {"Delete", 0, 3, "", "def"},
      {"AtEndAppends", 6, 0, "gh", "abcdefgh"},   {"CountBeyondEnd", 4, 100, "Z", "abcdZ"},
      {"PositionBeyondEnd", 7, 0, "Z", "abcdef"}, {"NegativePosition", -1, 1, "Z", "abcdef"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStringEdit edit = Edit("abcdef");
    edit.Replace(row.position, row.count, row.with);
    EXPECT_EQ(Text(edit), row.result);
  }
  // The edit's own bytes are refused as the replacement.
  CXStringEdit edit = Edit("abcdef");
  // The replacement view points into the edit itself, so it is refused and the text does not
  // change.
  edit.Replace(0, 1, edit.GetView(3, 6));
  EXPECT_EQ(Text(edit), "abcdef");
}

TEST(CXTextUtilities, ReplaceAllNeverSearchesItsOwnReplacement) {
  const struct {
    const char* name;
    const char* text;
    const char* search;
    const char* with;
    bool replaced;
    const char* result;
  } cases[] = {
      {"NonOverlapping", "aaaa", "aa", "a", true, "aa"},
      {"ReplacementNotSearched", "aaa", "a", "aa", true, "aaaaaa"},
      {"Middle", "x, y, z", ", ", ";", true, "x;y;z"},
      {"ToNothing", "a-b-", "-", "", true, "ab"},
      {"NoOccurrence", "abc", "x", "y", false, "abc"},
      {"EmptySearch", "abc", "", "y", false, "abc"},
      {"EmptyText", "", "a", "y", false, ""},
  };
  // Matches never overlap, and the scan resumes after each inserted replacement. So "aaaa" with
  // "aa" gives two matches, and "aaa" with "a" to "aa" gives six bytes. The result tells whether
  // anything was replaced, and an empty search text replaces nothing.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStringEdit edit = Edit(row.text);
    EXPECT_EQ(edit.ReplaceAll(row.search, row.with), row.replaced);
    EXPECT_EQ(Text(edit), row.result);
  }
  // Grows past the inline buffer.
  CXStringEdit edit = Edit(std::string(300, '.'));
  // The 300 dots become 600 bytes.
  EXPECT_TRUE(edit.ReplaceAll(".", "<>"));
  std::string pairs;
  for (int i = 0; i < 300; ++i) {
    pairs += "<>";
  }
  EXPECT_EQ(Text(edit), pairs);
}

TEST(CXTextUtilities, SplitsAtTheFirstSeparator) {
  const struct {
    const char* name;
    const char* text;
    CXStringArgument separator;
    bool found;
    const char* before;
    const char* after;
  } cases[] = {
      {"Found", "key=value=x", "=", true, "key", "value=x"},
      {"Absent", "key", "=", false, "key", ""},
      {"EmptySeparatorMatchesAtStart", "key", "", true, "", "key"},
      {"SeparatorEndsAtZero", "a:b:c", CXStringArgument(":\0c", 3), true, "a", "b:c"},
      {"LongSeparator", "a--b", "--", true, "a", "b"},
      {"EmptyText", "", "=", false, "", ""},
      {"EmptyTextEmptySeparator", "", "", false, "", ""},
  };
  // before and after are always overwritten, which clears "stale". If the separator is absent,
  // before gets the whole text. An empty separator matches at offset 0 unless the text is empty.
  // The separator is read only up to its first zero byte, so ":\0c" acts as ":".
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CXStringEdit text = Edit(row.text);
    CXStringEdit before = Edit("stale");
    CXStringEdit after = Edit("stale");
    EXPECT_EQ(text.SplitAtString(row.separator, before, after), row.found);
    EXPECT_EQ(Text(before), row.before);
    EXPECT_EQ(Text(after), row.after);
    EXPECT_EQ(Text(text), row.text);
  }

  CXStringEdit rest = Edit(
      "a\xE2\x82\xAC"
      "b\xE2\x82\xAC"
      "c");
  // The separator is a code point, and it is matched in its UTF-8 form, E2 82 AC.
  CXStringEdit piece;
  EXPECT_TRUE(rest.SplitAtCharacter(0x20AC, piece, rest));  // The text may be the output.
  EXPECT_EQ(Text(piece), "a");
  EXPECT_EQ(Text(rest),
            "b\xE2\x82\xAC"
            "c");
  EXPECT_TRUE(rest.SplitAtCharacter(0x20AC, rest, piece));
  EXPECT_EQ(Text(rest), "b");
  EXPECT_EQ(Text(piece), "c");
  // With no match, before gets the whole text and after is cleared, even when after is the text
  // itself.
  EXPECT_FALSE(piece.SplitAtCharacter(',', rest, piece));
  EXPECT_EQ(Text(rest), "c");
  EXPECT_EQ(Text(piece), "");
}

TEST(CXTextUtilities, SplitStringDropsOnlyATrailingEmptyPiece) {
  const struct {
    const char* name;
    const char* text;
    uint32_t separator;
    std::vector<std::string> pieces;
  } cases[] = {
      {"EmptyPieceInside", "a,b,,c", ',', {"a", "b", "", "c"}},
      {"TrailingSeparator", "a,b,", ',', {"a", "b"}},
      {"LeadingSeparator", ",a", ',', {"", "a"}},
      {"OnlySeparator", ",", ',', {""}},
      {"NoSeparator", "abc", ',', {"abc"}},
      {"EmptyText", "", ',', {}},
      {"MultiByteSeparator", "x\xC2\xA7y", 0xA7, {"x", "y"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // SplitString appends to the vector and keeps the existing "kept". Only a trailing empty piece
    // is dropped, so "," gives one empty piece, and empty text gives none.
    std::vector<CXString> pieces{CXString("kept")};
    SplitString(row.text, row.separator, pieces);
    ASSERT_EQ(pieces.size(), row.pieces.size() + 1);
    EXPECT_EQ(Text(pieces[0]), "kept");
    for (size_t i = 0; i < row.pieces.size(); ++i) {
      EXPECT_EQ(Text(pieces[i + 1]), row.pieces[i]);
    }
  }

  std::vector<CXStringEdit> lines;
  // SplitLines breaks only at LF, so a CR before it stays in the line.
  SplitLines("a\r\nb\n\nc", lines);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Text(lines[0]), "a\r");
  EXPECT_EQ(Text(lines[1]), "b");
  EXPECT_EQ(Text(lines[2]), "");
  EXPECT_EQ(Text(lines[3]), "c");
}

TEST(CXTextUtilities, NormalisesEveryKindOfLineBreak) {
  const struct {
    const char* name;
    const char* text;
    const char* lineEnd;
    const char* result;
  } cases[] = {
      {"CrLf", "a\r\nb", "\n", "a\nb"},       {"LfCr", "a\n\rb", "\n", "a\nb"},
      {"LoneCr", "a\rb", "\n", "a\nb"},       {"LoneLf", "a\nb", "\n", "a\nb"},
      {"CrCr", "a\r\rb", "\n", "a\n\nb"},     {"LfLf", "a\n\nb", "\n", "a\n\nb"},
      {"CrLfCrLf", "\r\n\r\n", "\n", "\n\n"}, {"ToCrLf", "a\nb\n", "\r\n", "a\r\nb\r\n"},
      {"ToNothing", "a\r\nb", "", "ab"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // CR LF, LF CR, a lone CR and a lone LF each count as one break, while CR CR counts as two.
    // The output's old content is replaced.
    CXStringEdit output = Edit("old content");
    NormaliseLineEndings(output, row.text, row.lineEnd);
    EXPECT_EQ(Text(output), row.result);
  }
  // The text may be the output's own content.
  CXStringEdit output = Edit("x\r\ny");
  // The output's own content can be the input.
  NormaliseLineEndings(output, output.AsArgument(), "|");
  EXPECT_EQ(Text(output), "x|y");
}

TEST(CXTextUtilities, TrimsWhitespace) {
  CXStringEdit edit = Edit(" \t\r\n a b \n\t ");
  edit.TrimLeadingWhitespace();
  EXPECT_EQ(Text(edit), "a b \n\t ");
  edit.TrimTrailingWhitespace();
  EXPECT_EQ(Text(edit), "a b");
  CXStringEdit blank = Edit(" \v\f ");  // Only tab, LF, CR and space count.
  blank.TrimLeadingWhitespace();
  blank.TrimTrailingWhitespace();
  // Vertical tab and form feed survive trimming.
  EXPECT_EQ(Text(blank), "\v\f");
}

TEST(CXTextUtilities, ExpandsVariables) {
  // Names match without regard to case. Arguments in parentheses set variables that are expanded
  // inside the value.
  const CXStringVariableMap paths{{CXString("TARGETPATH"), CXString("C:/x")}};
  const CXStringVariableMap nested{{CXString("X"), CXString("hi $(WHO)")}};
  const struct {
    const char* name;
    const CXStringVariableMap* variables;
    const char* text;
    const char* result;
  } cases[] = {
      {"Known", &paths, "a $(targetpath) b", "a C:/x b"},
      {"UnknownWrittenBackUpperCased", &paths, "$(Other)", "$(OTHER)"},
      {"DollarName", &paths, "$($)", "$"},
      {"EmptyName", &paths, "a$()b", "ab"},
      {"Unterminated", &paths, "ok $(ABC", ""},
      {"LoneDollarAtEnd", &paths, "cost $", "cost $"},
      {"DollarNotReference", &paths, "$ x $y", "$ x $y"},
      {"Adjacent", &paths, "$(TARGETPATH)$(TARGETPATH)", "C:/xC:/x"},
      {"ArgumentsExpandTheValue", &nested, "$(X(who=you))", "hi you)"},
      {"NoArguments", &nested, "$(X)", "hi $(WHO)"},
      {"RepeatedKey", &nested, "$(X(A=1,a=2))", ""},
      {"UnknownWithArgumentsDropsThem", &nested, "$(Y(A=1))", "$(Y))"},
      {"ArgumentsOnEmptyName", &nested, "$((A=1))", ""},
      {"ArgumentsOnDollar", &nested, "$($(A=1))", ""},
      {"UnterminatedArgumentKey", &nested, "$(X(who", ""},
      {"UnterminatedArgumentValue", &nested, "$(X(who=you", ""},
      {"SecondArgument", &nested, "$(X(a=1,WHO=me))", "hi me)"},
      {"MalformedAfterGoodText", &paths, "$(TARGETPATH) $(", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Any malformed reference empties the whole result, even after text that was already expanded.
    // Malformed here means an unterminated name, argument key or value, a repeated key, or
    // arguments on an empty or "$" name. An unknown name is written back upper-cased, without its
    // arguments. In "$(X(who=you))", X expands to "hi you", and the last ')' is left over as plain
    // text.
    EXPECT_EQ(Text(ExpandStringVariables(CXString(row.text), *row.variables)), row.result);
  }
}

TEST(CXTextUtilities, ParsesWholeDecimalNumbers) {
  const int64_t kDefault = 77;
  const struct {
    const char* name;
    std::string text;
    int64_t result;
  } cases[] = {
      {"Zero", "0", 0},
      {"MinusZero", "-0", 0},
      {"Negative", "-42", -42},
      {"LeadingZeros", "007", 7},
      {"Largest", "9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"Smallest", "-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"OnePastLargest", "9223372036854775808", kDefault},
      {"OnePastSmallest", "-9223372036854775809", kDefault},
      {"FarTooLong", "123456789012345678901234567890", kDefault},
      {"LoneMinus", "-", kDefault},
      {"TrailingJunk", "12a", kDefault},
      {"InnerSpace", "1 2", kDefault},
      {"LeadingSpace", " 1", kDefault},
      {"Plus", "+1", kDefault},
      {"Empty", "", kDefault},
      {"ZeroByteFirst",
       std::string("\0"
                   "1",
                   2),
       kDefault},
      {"ZeroByteInside", std::string("1\0", 2), kDefault},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The whole view must be an optional '-' followed by digits. Leading zeros and "-0" are
    // accepted. Overflow, spaces, '+' and zero bytes give the default.
    EXPECT_EQ(ParseInt64(View(row.text), kDefault), row.result);
  }

  // The one-argument form returns 0 on failure.
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  EXPECT_EQ(ParseInt32("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(ParseInt32("2147483648"), 0);
  EXPECT_EQ(ParseInt32("-2147483649"), 0);
  EXPECT_EQ(ParseInt32("x"), 0);

  // ParseUInt64 takes no sign, so "-1" gives the default.
  EXPECT_EQ(ParseUInt64("18446744073709551615", 5), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(ParseUInt64("18446744073709551616", 5), 5u);
  EXPECT_EQ(ParseUInt64("-1", 5), 5u);
  EXPECT_EQ(ParseUInt64("", 5), 5u);
  EXPECT_EQ(ParseUInt64("12 ", 5), 5u);
  EXPECT_EQ(ParseUInt64("0", 5), 0u);
}

TEST(CXTextUtilities, ParsesNumbersAtACursor) {
  const struct {
    const char* name;
    const char* text;
    bool parsed;
    int64_t value;
    int64_t consumed;
  } cases[] = {
      {"StopsAtNonDigit", "123abc", true, 123, 3},
      {"Negative", "-45 rest", true, -45, 3},
      {"WholeText", "9", true, 9, 1},
      {"Smallest", "-9223372036854775808;", true, std::numeric_limits<int64_t>::min(), 20},
      {"Overflow", "9223372036854775808", false, 0, 0},
      {"NoDigit", "abc", false, 0, 0},
      {"LoneMinus", "-x", false, 0, 0},
      {"Empty", "", false, 0, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const char* cursor = row.text;
    int64_t value = 12345;
    // The parse stops at the first non-digit and moves the cursor past what it read, so
    // "-9223372036854775808;" consumes 20 bytes. On failure the value is set to 0 and the cursor
    // stays put.
    EXPECT_EQ(ParseInt64AtCursor(cursor, value), row.parsed);
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(cursor - row.text, row.consumed);
  }
  const char* text = "2147483648";
  const char* cursor = text;
  int32_t value = 5;
  // Overflowing 32 bits fails in the same way: the value becomes 0 and the cursor does not move.
  EXPECT_FALSE(ParseInt32AtCursor(cursor, value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(cursor, text);
  text = "-2147483648x";
  cursor = text;
  EXPECT_TRUE(ParseInt32AtCursor(cursor, value));
  EXPECT_EQ(value, -2147483647 - 1);
  EXPECT_EQ(cursor, text + 11);
}

TEST(CXTextUtilities, ChecksIntegerAndDecimalTexts) {
  const struct {
    const char* text;
    bool strict;
    bool lenient;
  } integers[] = {
      {"0", true, true},    {"12", true, true},   {"-12", true, true},  {"007", false, true},
      {"-0", false, true},  {"00", false, true},  {"-", false, false},  {"", false, false},
      {"1a", false, false}, {"+1", false, false}, {" 1", false, false},
  };
  for (const auto& row : integers) {
    SCOPED_TRACE(row.text);
    // Both modes need digits after an optional '-'. Strict mode also rejects leading zeros and
    // "-0".
    EXPECT_EQ(IsIntegerText(row.text, false), row.strict);
    EXPECT_EQ(IsIntegerText(row.text, true), row.lenient);
  }

  const struct {
    const char* text;
    bool decimal;
  } decimals[] = {
      {"1.5", true}, {"1.50", false}, {"10", true},    {"1.", false}, {"1.2.3", false},
      {".5", true},  {"", false},     {"-2.25", true}, {"0", false},  {"0.5", false},
      {"-", false},  {".", false},    {"1e5", false},  {"105", true}, {"1.05", true},
  };
  for (const auto& row : decimals) {
    SCOPED_TRACE(row.text);
    // The integer part may be missing, as in ".5", but it may not be zero, as in "0" and "0.5". A
    // fraction may not be empty or end in zero. A second point or an exponent fails.
    EXPECT_EQ(IsDecimalText(row.text), row.decimal);
  }
}

}  // namespace
