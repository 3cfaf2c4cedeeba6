/*
 * Checks the base64 encoder against standard vectors and line breaking, the character table in
 * both directions, and the decoder, which takes one character at a time. The decoder is driven
 * through a helper that keeps every byte handed out before a stop. Encoding breaks lines after
 * every 57 input bytes (nineteen three-byte groups, 76 characters) and puts the separator after
 * each full line, the last one included. The round trip checks that the decoder reads back the
 * encoder's output, separators and all.
 */
#include "foundation/CXBase64.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// From an independent encoder: the first line of the pattern bytes, 76 characters.
const char kLine57[] =
    "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFBsiKTA3PkVMU1phaG92fYSL";
// The 76 characters that the next 57 pattern bytes encode to, so a 114-byte input fills exactly
// two lines.
const char kLine114Second[] =
    "kpmgp661vMPK0djf5u30+wIJEBceJSwzOkFIT1ZdZGtyeYCHjpWco6qxuL/GzdTb4unw9/4FDBMa";

TEST(CXBase64, EncodesRfc4648Vectors) {
  const struct {
    const char* data;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.data);
    // "\xfb\xff" reaches the alphabet's last two values, 62 and 63, which the letter vectors never
    // produce.
    EXPECT_EQ(Text(Base64Encode(row.data, "\r\n")), row.text);
  }
}

TEST(CXBase64, SeparatesLinesOfNineteenGroups) {
  // 58 bytes leave one byte after the full line, which becomes two characters and "==" after the
  // separator. 56 bytes are 18 full groups (the first 72 characters of the line) plus two bytes
  // that give three characters and one "=", with no separator since no line is full.
  const struct {
    const char* name;
    size_t length;
    const char* separator;
    std::string text;
  } cases[] = {
      {"FullLineEndsWithSeparator", 57, "\r\n", std::string(kLine57) + "\r\n"},
      {"PaddedGroupAfterSeparator", 58, "\r\n", std::string(kLine57) + "\r\nkg=="},
      {"TwoLines", 114, "\r\n", std::string(kLine57) + "\r\n" + kLine114Second + "\r\n"},
      {"EmptySeparatorOneLine", 114, "", std::string(kLine57) + kLine114Second},
      {"LongSeparator", 57, "<br/>", std::string(kLine57) + "<br/>"},
      {"ShortOfALine", 56, "\r\n", std::string(kLine57, 72) + "fYQ="},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(Base64Encode(CXStringArgument(PatternBytes(row.length)), row.separator)),
              row.text);
  }
}

TEST(CXBase64, CharactersAndValues) {
  const struct {
    int value;
    char character;
  } alphabet[] = {{0, 'A'},  {25, 'Z'}, {26, 'a'}, {51, 'z'},
                  {52, '0'}, {61, '9'}, {62, '+'}, {63, '/'}};
  for (const auto& row : alphabet) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(Base64Char(row.value), row.character);
    EXPECT_EQ(Base64Value(row.character), row.value);
  }
  // Out-of-range values give 0, and so do characters outside the alphabet, so a 0 from Base64Value
  // alone does not tell 'A' from a foreign character.
  EXPECT_EQ(Base64Char(64), 0);
  EXPECT_EQ(Base64Char(-1), 0);
  for (char outside : {'=', '*', '-', ' ', '\0', '\x80'}) {
    SCOPED_TRACE(static_cast<int>(outside));
    EXPECT_EQ(Base64Value(outside), 0);
  }
}

struct DecodeOutcome {
  CXResult result;
  std::string bytes;  // Everything handed out before the decoder stopped.
};

DecodeOutcome Decode(const std::string& text) {
  CXBase64Decoder decoder;
  DecodeOutcome outcome{CXResult::OK, ""};
  for (char character : text) {
    uint8_t bytes[3];
    // Starting at -1 exposes a failing Put that leaves the count untouched, since a failure must
    // report 0 bytes.
    int count = -1;
    outcome.result = decoder.Put(character, bytes, count);
    if (outcome.result != CXResult::OK) {
      EXPECT_EQ(count, 0);
      return outcome;
    }
    outcome.bytes.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  }
  // Finish gives the result once all characters are in; an unfinished group gives EndOfData.
  outcome.result = decoder.Finish();
  return outcome;
}

TEST(CXBase64, DecoderResults) {
  // Whitespace is skipped anywhere, even between two paddings. Bytes already handed out stay in
  // the outcome when a later character fails. A padded group yields its bytes only at its last
  // "=", so "Zg=" ends with nothing out.
  const struct {
    const char* name;
    const char* text;
    CXResult result;
    const char* bytes;
  } cases[] = {
      {"Empty", "", CXResult::OK, ""},
      {"Plain", "Zm9vYmFy", CXResult::OK, "foobar"},
      {"OnePadding", "Zm8=", CXResult::OK, "fo"},
      {"TwoPaddings", "Zm9vYg==", CXResult::OK, "foob"},
      {"SpaceBetweenAndInsideGroups", " Zm\t9v\r\nYm Fy \n", CXResult::OK, "foobar"},
      {"SpaceAfterPadding", "Zg== \r\n", CXResult::OK, "f"},
      {"SpaceInsidePadding", "Zg= =", CXResult::OK, "f"},
      {"PaddingFirstInGroup", "=Zm9", CXResult::BadData, ""},
      {"PaddingSecondInGroup", "Z=m9", CXResult::BadData, ""},
      {"LetterAfterPadding", "Zg=a", CXResult::BadData, ""},
      {"GroupAfterPaddedGroup", "Zg==Zm9v", CXResult::BadData, "f"},
      {"ThirdPaddingStartsGroup", "Zg===", CXResult::BadData, "f"},
      {"ForeignCharacter", "Zm9v*Zm9v", CXResult::BadData, "foo"},
      {"UrlAlphabet", "Zm9v-_", CXResult::BadData, "foo"},
      {"ThreeCharacters", "Zm9", CXResult::EndOfData, ""},
      {"EndsInsideSecondGroup", "Zm9vYg", CXResult::EndOfData, "foo"},
      {"EndsAfterOnePadding", "Zg=", CXResult::EndOfData, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const DecodeOutcome outcome = Decode(row.text);
    EXPECT_EQ(outcome.result, row.result);
    EXPECT_EQ(outcome.bytes, row.bytes);
  }
}

TEST(CXBase64, DecoderStaysFailed) {
  CXBase64Decoder decoder;
  uint8_t bytes[3];
  int count = 0;
  // After the first BadData the decoder keeps refusing, even valid characters, and Finish reports
  // the same failure.
  ASSERT_EQ(decoder.Put('*', bytes, count), CXResult::BadData);
  for (char character : {'Z', 'm', '9', 'v'}) {
    EXPECT_EQ(decoder.Put(character, bytes, count), CXResult::BadData);
  }
  EXPECT_EQ(decoder.Finish(), CXResult::BadData);
}

TEST(CXBase64, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) {
    bytes.push_back(static_cast<char>(value));
  }
  // 254, 255 and 256 leave 2, 0 and 1 bytes after the full groups, so every padding form is read
  // back across several separated lines.
  for (size_t length : {size_t{254}, size_t{255}, size_t{256}}) {
    SCOPED_TRACE(length);
    const std::string data = bytes.substr(0, length);
    const DecodeOutcome outcome = Decode(Text(Base64Encode(CXStringArgument(data), "\r\n")));
    EXPECT_EQ(outcome.result, CXResult::OK);
    EXPECT_EQ(outcome.bytes, data);
  }
}

}  // namespace
