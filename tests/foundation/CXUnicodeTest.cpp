// CXUnicodeTest.cpp - UTF-8 and UTF-16 code points, case mapping and case-insensitive order.
#include "foundation/CXUnicode.h"

#include "foundation/CXStringEdit.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Wraps the bytes with an explicit length, so embedded zero bytes are counted and no terminator is
// needed.
CXStringArgument View(const std::string& bytes) {
  return CXStringArgument(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The rows sit on each side of the points where the encoding grows from one to two, three and four
// bytes; a value above 0x10FFFF is refused and leaves the text already in the edit as it was.
TEST(CXUnicode, AppendCodePointWritesUTF8) {
  const struct {
    uint32_t codePoint;
    std::string bytes;
  } cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},  // Surrogate values are encoded like others.
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.codePoint);
    CXStringEdit edit;
    EXPECT_TRUE(edit.AppendCodePoint(row.codePoint));
    EXPECT_EQ(Text(edit), row.bytes);
  }
  CXStringEdit edit("x", 1);
  EXPECT_FALSE(edit.AppendCodePoint(0x110000));
  EXPECT_EQ(Text(edit), "x");
}

TEST(CXUnicode, DecodeUTF8CodePointRejectsBrokenSequences) {
  const struct {
    const char* name;
    std::string bytes;
    bool decodes;
    uint32_t codePoint;
    int64_t length;
  } cases[] = {
      {"Ascii", "A", true, 'A', 1},
      {"ZeroByte", std::string(1, '\0'), true, 0, 1},
      {"TwoBytes", "\xC3\xA9z", true, 0xE9, 2},
      {"ThreeBytes", "\xE2\x82\xAC", true, 0x20AC, 3},
      {"Largest", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
      {"OverlongThreeByteAccepted", "\xE0\x80\xAF", true, 0x2F, 3},
      {"Empty", "", false, '?', 0},
      {"LoneContinuation", "\x80", false, '?', 0},
      {"OverlongLeadC0", "\xC0\xAF", false, '?', 0},
      {"OverlongLeadC1", "\xC1\xBF", false, '?', 0},
      {"Surrogate", "\xED\xA0\x80", false, '?', 0},
      {"AboveLargest", "\xF4\x90\x80\x80", false, '?', 0},
      {"LeadF5", "\xF5\x80\x80\x80", false, '?', 0},
      {"LeadFF", "\xFF", false, '?', 0},
      {"Truncated", "\xE2\x82", false, '?', 0},
      {"BrokenContinuation", "\xE2\x28\xA1", false, '?', 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Sentinel values show that both outputs are overwritten even on failure, with '?' and a
    // length of 0.
    uint32_t codePoint = 12345;
    int64_t length = 99;
    EXPECT_EQ(DecodeUTF8CodePoint(View(row.bytes), codePoint, length), row.decodes);
    EXPECT_EQ(codePoint, row.codePoint);
    EXPECT_EQ(length, row.length);
  }
}

// Each byte that starts no valid sequence counts as one code point: the truncated two-byte lead
// followed by 'A' counts 3, and an encoded surrogate counts as three single bytes; firstLength is
// 1 for such a byte.
TEST(CXUnicode, CountsCodePointsAndLeadLengths) {
  const struct {
    const char* name;
    std::string bytes;
    int64_t count;
    int64_t firstLength;
  } cases[] = {
      {"Empty", "", 0, 0},
      {"InvalidByteBetweenLetters",
       "a\xFF"
       "b",
       3, 1},
      {"ZeroBytesCount", std::string("a\0b", 3), 3, 1},
      {"MultiByte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3, 2},
      {"BrokenLeadCountsOneByte",
       "\xE2\x82"
       "A",
       3, 1},
      {"Surrogate", "\xED\xA0\x80", 3, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CountUTF8CodePoints(View(row.bytes)), row.count);
    const CXStringEdit edit(row.bytes.data(), static_cast<int64_t>(row.bytes.size()));
    EXPECT_EQ(edit.CountCodePoints(), row.count);
    EXPECT_EQ(UTF8CodePointLength(View(row.bytes)), row.firstLength);
  }
  // A null pointer and an empty string both give a length of 0.
  EXPECT_EQ(UTF8CodePointLengthCString(nullptr), 0);
  EXPECT_EQ(UTF8CodePointLengthCString(""), 0);
  EXPECT_EQ(UTF8CodePointLengthCString("\xF0\x9F\x98\x80"), 4);
  // The terminator ends a sequence early: the lead byte counts alone.
  EXPECT_EQ(UTF8CodePointLengthCString("\xF0\x9F"), 1);
}

// Lead bytes are ASCII or 0xC2 to 0xF4, so 0xC0, 0xC1 and 0xF5 to 0xFF are neither lead nor
// continuation bytes.
TEST(CXUnicode, ClassifiesBytes) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const bool lead = byte <= 0x7F || (byte >= 0xC2 && byte <= 0xF4);
    const bool continuation = byte >= 0x80 && byte <= 0xBF;
    EXPECT_EQ(IsUTF8LeadByte(static_cast<uint8_t>(byte)), lead);
    EXPECT_EQ(IsUTF8ContinuationByte(static_cast<uint8_t>(byte)), continuation);
  }
}

TEST(CXUnicode, AccumulatesContinuationBytes) {
  const char text[] =
      "\x82\xAC"
      "A\x80";
  int64_t cursor = 0;
  // Trace: 0x02 << 6 | (0x82 & 0x3F) gives 0x82, then 0x82 << 6 | (0xAC & 0x3F) gives 0x2080 |
  // 0x2C = 0x20AC, and the cursor moves one byte for each byte accepted.
  int64_t state = 0x02;  // The low bits of the lead byte 0xE2.
  AccumulateUTF8ContinuationByte(text, cursor, state);
  AccumulateUTF8ContinuationByte(text, cursor, state);
  EXPECT_EQ(state, 0x20AC);
  EXPECT_EQ(cursor, 2);
  AccumulateUTF8ContinuationByte(text, cursor, state);  // 'A' is not a continuation.
  EXPECT_EQ(state, -1);
  EXPECT_EQ(cursor, 2);
  // Index 3 holds 0x80, a valid continuation byte, yet the failed state neither changes nor
  // advances the cursor.
  cursor = 3;
  AccumulateUTF8ContinuationByte(text, cursor, state);  // Once -1, always -1.
  EXPECT_EQ(state, -1);
  EXPECT_EQ(cursor, 3);
}

// The return value is the number of units written; when there is no room, the buffer is null, or
// the value is a surrogate or lies above 0x10FFFF, it is 0 and the 0x1111 fill is left untouched.
TEST(CXUnicode, EncodesAndDecodesUTF16) {
  const struct {
    const char* name;
    uint32_t codePoint;
    int64_t room;
    std::vector<uint16_t> units;
  } encodeCases[] = {
      {"Ascii", 'A', 1, {0x41}},
      {"LastBmp", 0xFFFF, 1, {0xFFFF}},
      {"Pair", 0x1F600, 2, {0xD83D, 0xDE00}},
      {"Largest", 0x10FFFF, 2, {0xDBFF, 0xDFFF}},
      {"PairWithoutRoom", 0x1F600, 1, {}},
      {"Surrogate", 0xDC00, 2, {}},
      {"AboveLargest", 0x110000, 2, {}},
      {"NoRoom", 'A', 0, {}},
  };
  for (const auto& row : encodeCases) {
    SCOPED_TRACE(row.name);
    // For the pair row, 0x1F600 - 0x10000 = 0xF600 gives a high unit of 0xD800 + (0xF600 >> 10) =
    // 0xD83D and a low unit of 0xDC00 + (0xF600 & 0x3FF) = 0xDE00.
    uint16_t buffer[2] = {0x1111, 0x1111};
    const int written = EncodeUTF16CodePoint(buffer, row.room, row.codePoint);
    ASSERT_EQ(written, static_cast<int>(row.units.size()));
    for (int i = 0; i < written; ++i) {
      EXPECT_EQ(buffer[i], row.units[static_cast<size_t>(i)]);
    }
  }
  EXPECT_EQ(EncodeUTF16CodePoint(nullptr, 2, 'A'), 0);

  const struct {
    const char* name;
    std::vector<uint16_t> units;
    bool decodes;
    uint32_t codePoint;
    int used;
  } decodeCases[] = {
      {"Bmp", {0x20AC}, true, 0x20AC, 1},
      {"Pair", {0xD83D, 0xDE00}, true, 0x1F600, 2},
      // The unit after a high surrogate is taken whatever it is.
      {"HighThenNonSurrogate", {0xD800, 0x0041}, true, 0x10041, 2},
      {"LoneLow", {0xDC00, 0x0041}, false, '?', 0},
      {"HighAtEnd", {0xD800}, false, '?', 0},
      {"NoInput", {}, false, '?', 0},
  };
  // A high surrogate takes the low ten bits of whatever unit follows, so 0xD800 followed by 0x0041
  // decodes as 0x10041, while a lone low surrogate or a high surrogate at the end fails.
  for (const auto& row : decodeCases) {
    SCOPED_TRACE(row.name);
    uint32_t codePoint = 12345;
    int used = 9;
    EXPECT_EQ(DecodeUTF16CodePoint(row.units.data(), static_cast<int64_t>(row.units.size()),
                                   codePoint, used),
              row.decodes);
    EXPECT_EQ(codePoint, row.codePoint);
    EXPECT_EQ(used, row.used);
  }
}

TEST(CXUnicode, ConvertUTF8ToUTF16ReplacesWhatItCannotWrite) {
  const struct {
    const char* name;
    std::string bytes;
    int64_t room;
    std::vector<uint16_t> units;
  } cases[] = {
      {"Mixed", "a\xC3\xA9\xF0\x9F\x98\x80", 8, {0x61, 0xE9, 0xD83D, 0xDE00}},
      {"EachBadByteIsOneQuestionMark",
       "\xFF\xFE"
       "b",
       8,
       {'?', '?', 'b'}},
      {"TruncatedSequence", "\xE2\x82", 8, {'?', '?'}},
      {"EncodedSurrogateIsThreeBadBytes", "\xED\xA0\x80z", 8, {'?', '?', '?', 'z'}},
      {"PairWithoutRoomBecomesQuestionMark", "x\xF0\x9F\x98\x80", 2, {'x', '?'}},
      {"StopsWritingWhenFull", "abcdef", 3, {'a', 'b', 'c'}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The buffer is one unit longer than the room passed in, and only the reported count of units
    // is compared.
    std::vector<uint16_t> buffer(static_cast<size_t>(row.room) + 1, 0x7777);
    const int64_t written = ConvertUTF8ToUTF16(buffer.data(), row.room, row.bytes.data(),
                                               static_cast<int64_t>(row.bytes.size()));
    buffer.resize(static_cast<size_t>(written));
    EXPECT_EQ(buffer, row.units);
  }
}

// '@' and '`' differ by 0x20, as case pairs of letters do, but only ASCII letters are mapped;
// bytes at or above 0x80 are compared as they are.
TEST(CXUnicode, EqualsNoCaseMapsAsciiOnly) {
  EXPECT_TRUE(EqualsNoCase("Hello World", "hELLO wORLD"));
  EXPECT_TRUE(EqualsNoCase("", ""));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  EXPECT_FALSE(EqualsNoCase("@", "`"));                // Neighbours of the letters are not letters.
  EXPECT_FALSE(EqualsNoCase("\xC3\x89", "\xC3\xA9"));  // É and é.
}

// Each row is checked in both argument orders, to prove the result is antisymmetric, and against
// EqualsNoCaseFolded; ASCII alone decides when it differs before any non-ASCII byte, invalid bytes
// compare by raw value (0xFF above 0xFE), and comparison stops at an embedded zero byte.
TEST(CXUnicode, CompareNoCaseFoldsFromTheFirstNonAsciiByte) {
  const struct {
    const char* name;
    std::string first;
    std::string second;
    int order;
  } cases[] = {
      {"AsciiLess", "ABC", "abd", -1},
      {"AsciiEqual", "MiXeD", "mixed", 0},
      {"Prefix", "abc", "ab", 1},
      {"BothEmpty", "", "", 0},
      {"SharpSFoldsToSs",
       "Stra\xC3\x9F"
       "e",
       "STRASSE", 0},
      {"AccentedCapital", "\xC3\x89", "\xC3\xA9", 0},
      {"CapitalSharpS", "\xE1\xBA\x9E", "ss", 0},
      {"DottedCapitalI", "\xC4\xB0", "i\xCC\x87", 0},
      {"Sigma", "\xCE\xA3", "\xCF\x83", 0},
      {"FoldedBytesCompareUnsigned", "\xC3\xA9", "z", 1},
      {"AsciiDecidesBeforeNonAscii", "a\xC3\xA9", "b\xC3\xA9", -1},
      {"InvalidBytesCompareAsBytes", "a\xFF", "A\xFE", 1},
      {"EmbeddedZeroEnds", std::string("a\0x", 3), std::string("a\0y", 3), 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CompareNoCase(View(row.first), View(row.second)), row.order);
    EXPECT_EQ(CompareNoCase(View(row.second), View(row.first)), -row.order);
    EXPECT_EQ(EqualsNoCaseFolded(View(row.first), View(row.second)), row.order == 0);
  }
}

// Only a to z and A to Z change; the ASCII neighbours of the letter ranges and the non-ASCII bytes
// stay the same.
TEST(CXUnicode, MakeUpperAndLowerChangeAsciiLettersOnly) {
  const std::string bytes = "aZ09@[`{\xC3\xA9\xC3\x89";
  CXStringEdit upper(bytes.data(), static_cast<int64_t>(bytes.size()));
  upper.MakeUpper();
  EXPECT_EQ(Text(upper), "AZ09@[`{\xC3\xA9\xC3\x89");
  CXStringEdit lower(bytes.data(), static_cast<int64_t>(bytes.size()));
  lower.MakeLower();
  EXPECT_EQ(Text(lower), "az09@[`{\xC3\xA9\xC3\x89");
}

TEST(CXUnicode, AppendCaseFoldedUsesFullFolding) {
  const struct {
    const char* name;
    std::string text;
    std::string folded;
  } cases[] = {
      {"Ascii", "ABC xyz!", "abc xyz!"},
      {"TurkicEntriesUnused", "I", "i"},
      {"SharpS", "\xC3\x9F", "ss"},
      {"DottedCapitalI", "\xC4\xB0", "i\xCC\x87"},
      {"CapitalSharpSFull", "\xE1\xBA\x9E", "ss"},
      {"LigatureFfi", "\xEF\xAC\x83", "ffi"},
      {"CherokeeSmallToCapital", "\xEA\xAD\xB0", "\xE1\x8E\xA0"},
      {"NoFolding", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"InvalidBytesCopied", "A\xFF\xC3", "a\xFF\xC3"},
      // Folded in later Unicode versions only.
      {"GeorgianMtavruliUnchanged", "\xE1\xB2\x90", "\xE1\xB2\x90"},
      {"VithkuqiUnchanged", "\xF0\x90\x95\xB0", "\xF0\x90\x95\xB0"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The "<" prefix shows that folded text is appended after existing content rather than
    // replacing it.
    CXStringEdit edit("<", 1);
    edit.AppendCaseFolded(View(row.text));
    EXPECT_EQ(Text(edit), "<" + row.folded);
  }
  // Code points fold one at a time, with the same full folding that the rows above use for text.
  CXStringEdit single;
  single.AppendCaseFoldedCodePoint(0x1E9E);
  single.AppendCaseFoldedCodePoint(0x13F8);
  EXPECT_EQ(Text(single), "ss\xE1\x8F\xB0");

  // Folding the edit's own text into itself.
  CXStringEdit own("\xC3\x9F", 2);
  // The argument views the edit's own buffer, which appending may grow, so this checks that the
  // fold still reads the original two bytes.
  own.AppendCaseFolded(own.AsArgument());
  EXPECT_EQ(Text(own), "\xC3\x9Fss");
}

}  // namespace
