/*
 * Tests a character reader over a stream. It folds line ends to a single '\r', can step back one
 * character, and builds words, lines and numbers on top of ReadChar. CXStringTextReader supplies a
 * reader over a string's bytes. ReadAll collects every character and also checks that ReadChar
 * sets its output to 0 when it returns false.
 */
#include "io/CXStreamTextReader.h"

#include "foundation/CXStringEdit.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ReadAll(CXStreamTextReader& reader) {
  std::string text;
  char c = 'x';
  while (reader.ReadChar(c)) {
    text.push_back(c);
  }
  EXPECT_EQ(c, 0);
  return text;
}

TEST(CXStreamTextReader, FoldsLineEnds) {
  const struct {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"Mixed", "A\r\nB\nC\n\rD\r\rE", "A\rB\rC\rD\r\rE"},
      {"DoubleLineFeed", "a\n\nb", "a\r\rb"},
      {"PairsThroughout", "a\r\nb\r\n\r\nc", "a\rb\r\rc"},
      {"LoneCarriageReturnAtEnd", "a\r", "a\r"},
  };
  // Both "\r\n" and "\n" become '\r', as does "\n\r" taken together, while "\r\r" stays two. So
  // "C\n\rD" gives "C\rD" and "a\n\nb" gives two '\r'.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStringTextReader text{CXString(row.text)};
    EXPECT_EQ(ReadAll(text.Reader()), row.expected);
  }
}

TEST(CXStreamTextReader, UnreadCharGivesTheSameCharactersAgain) {
  CXStringTextReader text{CXString("ab\r\ncd\r\ne")};
  CXStreamTextReader& reader = text.Reader();
  std::string seen;
  char c = 0;
  // Each character is unread and read again, including a '\r' folded from "\r\n". It must come
  // back as the same single '\r', not split into '\r' followed by '\n'.
  while (reader.ReadChar(c)) {
    reader.UnreadChar(c);
    char again = 0;
    ASSERT_TRUE(reader.ReadChar(again));
    EXPECT_EQ(again, c);
    seen.push_back(again);
  }
  EXPECT_EQ(seen, "ab\rcd\re");
}

TEST(CXStreamTextReader, ReadWordDropsByteOrderMark) {
  CXStringTextReader text{CXString("\xEF\xBB\xBFHTTP/1.1 200 OK\r\n")};
  CXStreamTextReader& reader = text.Reader();
  CXStringEdit word;
  // The leading byte order mark is dropped, and the word stops at the space.
  EXPECT_TRUE(reader.ReadWord(word));
  EXPECT_EQ(Text(word), "HTTP/1.1");
  EXPECT_TRUE(reader.ReadWord(word));
  EXPECT_EQ(Text(word), "200");
  CXStringEdit line;
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(Text(line), "OK");
  // After the last line has been read, ReadLine returns false.
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_TRUE(reader.ReadWord(word));  // True at the end too, with nothing.
  EXPECT_TRUE(word.IsEmpty());
}

TEST(CXStreamTextReader, ReadLineSeesEmptyLinesAndTheLastLine) {
  // The "\r\n\r\n" yields an empty line, and "last" is returned even without a line end; only the
  // next call returns false.
  CXStringTextReader text{CXString("one\r\n\r\nlast")};
  CXStreamTextReader& reader = text.Reader();
  CXStringEdit line;
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(Text(line), "one");
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(Text(line), "");
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(Text(line), "last");
  EXPECT_FALSE(reader.ReadLine(line));
}

TEST(CXStreamTextReader, Numbers) {
  CXStringTextReader negative{CXString(" -42x")};
  int64_t value = 7;
  // The leading space is skipped, and reading stops before 'x', which stays readable.
  EXPECT_TRUE(negative.Reader().ReadInt64(value));
  EXPECT_EQ(value, -42);
  char c = 0;
  EXPECT_TRUE(negative.Reader().ReadChar(c));
  EXPECT_EQ(c, 'x');

  CXStringTextReader notANumber{CXString("-a")};
  value = 7;
  // A minus sign with no digit fails and sets value to 0.
  EXPECT_FALSE(notANumber.Reader().ReadInt64(value));
  EXPECT_EQ(value, 0);

  CXStringTextReader tooLarge{CXString("99999999999999999999")};
  // Twenty digits exceed the 64-bit range, so the read fails.
  EXPECT_FALSE(tooLarge.Reader().ReadInt64(value));

  CXStringTextReader pair{CXString("12 34")};
  uint32_t number = 7;
  EXPECT_TRUE(pair.Reader().ReadUInt32(number));
  EXPECT_EQ(number, 12u);
  EXPECT_TRUE(pair.Reader().ReadUInt32(number));
  EXPECT_EQ(number, 34u);
  // At the end, a further read fails and sets number to 0.
  EXPECT_FALSE(pair.Reader().ReadUInt32(number));
  EXPECT_EQ(number, 0u);

  CXStringTextReader beyond32Bits{CXString("4294967296")};
  // The value is one more than the largest 32-bit unsigned number, so the read fails.
  EXPECT_FALSE(beyond32Bits.Reader().ReadUInt32(number));
}

TEST(CXStreamTextReader, WithoutStreamEverythingIsFalse) {
  // A null stream makes every read return false, ReadWord included, unlike at the end of data,
  // where ReadWord returns true with nothing.
  CXStreamTextReader reader(nullptr);
  char c = 'x';
  EXPECT_FALSE(reader.ReadChar(c));
  CXStringEdit text;
  EXPECT_FALSE(reader.ReadWord(text));
  EXPECT_FALSE(reader.ReadLine(text));
  EXPECT_FALSE(reader.ReadDigits(text));
  int64_t value = 1;
  EXPECT_FALSE(reader.ReadInt64(value));
}

}  // namespace
