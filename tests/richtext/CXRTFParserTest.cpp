// CXRTFParserTest.cpp - the RTF writer's bytes and the reader: body text, attributes,
// skipped destinations, errors that stop it, and a mutation run over valid documents.
#include "richtext/CXRTFParser.h"

#include "richtext/CXRTFWriter.h"
#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamStaticBuffer.h"

#include "support/RichTextTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// What the reader hands on: each piece of text with its bold, italic and underline state.
class CollectingParser final : public CXRTFParser {
 public:
  // Each string collects, in arrival order, the pieces delivered while that attribute was on, and
  // flushes counts OnText calls.
  std::string text;
  std::string boldText;
  std::string italicText;
  std::string underlinedText;
  int flushes = 0;

 protected:
  // Called once per piece: text takes every piece, and each attribute string takes it again when
  // its flag is set, so one piece can land in several strings.
  void OnText(CXStringArgument piece, const CXRTFTextAttributes& attributes) override {
    ++flushes;
    const std::string bytes(piece.GetData(), static_cast<size_t>(piece.GetLength()));
    text += bytes;
    if (attributes.bold) {
      boldText += bytes;
    }
    if (attributes.italic) {
      italicText += bytes;
    }
    if (attributes.underline) {
      underlinedText += bytes;
    }
  }
};

// The outcome is read from the stream after Parse, so a stop for bad data or excess depth has to
// show up as the stream's result.
CXResult ParseInto(CXRTFParser& parser, const std::string& rtf) {
  CXStreamStaticBuffer stream;
  stream.OpenReadOnly(rtf.data(), rtf.size());
  parser.Parse(stream);
  return stream.GetResult();
}

bool IsErrorOf(CXResult result, CXResult error) {
  return result == error;
}

// The header the writer emits, ending in the space that delimits its last control word; the first
// parse row reuses it as input.
const char kHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf1561\\cocoasubrtf400 ";

TEST(CXRTFWriter, WritesTheHeaderAttributeChangesAndEscapes) {
  CXStreamDynamicBuffer stream;
  CXRTFWriter writer(stream);
  writer.WriteHeader();
  CXRTFTextAttributes plain;
  CXRTFTextAttributes bold;
  bold.bold = true;
  CXRTFTextAttributes all;
  all.bold = all.italic = all.underline = true;
  writer.WriteStyledText("ab", plain);
  writer.WriteStyledText("cd", bold);
  writer.WriteStyledText("{\\}\r\n", plain);
  writer.WriteStyledText("\xC3\xA9", all);
  writer.WriteStyledText("", plain);
  writer.WriteFooter();
  const std::string written(reinterpret_cast<const char*>(stream.GetData()),
                            static_cast<size_t>(stream.GetSize()));
  EXPECT_EQ(written,
            std::string(kHeader) +
                "ab\\b cd\\b0 \\{\\\\\\}\\\r\\\n\\ul \\b \\i \xC3\xA9\\ulnone \\b0 \\i0 }");
}

struct ParseCase {
  const char* name;
  std::string rtf;
  std::string text;
  std::string bold;
  CXResult result;  // OK or EndOfData both mean a normal end.
};

TEST(CXRTFParser, ReadsTheBodyAndItsAttributes) {
  const ParseCase cases[] = {
      {"PlainBody", std::string(kHeader) + "hello}", "hello", "", CXResult::EndOfData},
      {"BoldOnAndOff", "{\\rtf1 ab\\b cd\\b0 ef}", "abcdef", "cd", CXResult::EndOfData},
      {"BoldOneIsNotBold", "{\\rtf1 a\\b1 b}", "ab", "", CXResult::EndOfData},
      {"EscapedBytes", "{\\rtf1 \\{\\\\\\}\\\r\\\n}", "{\\}\r\n", "", CXResult::EndOfData},
      {"RawLineBreaksIgnored", "{\\rtf1 a\r\nb}", "ab", "", CXResult::EndOfData},
      {"FontAndColourTablesSkipped",
       "{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red255;}\\f0 body}", "body", "",
       CXResult::EndOfData},
      {"StarDestinationSkipped", "{\\rtf1{\\*\\generator x;}text}", "text", "",
       CXResult::EndOfData},
      {"TextOutsideTheDocumentDropped", "before{\\rtf1 in}after", "in", "", CXResult::EndOfData},
      {"GroupRestoresBold", "{\\rtf1 a{\\b b}c}", "ac", "", CXResult::EndOfData},
      {"UnicodeEscapeIgnoredFallbackKept", "{\\rtf1 \\u233 e}", "e", "", CXResult::EndOfData},
      {"MissingClosingBrace", "{\\rtf1 abc", "abc", "", CXResult::EndOfData},
      {"UnbalancedCloseBrace", "{\\rtf1 a}}b", "a", "", CXResult::EndOfData},
      {"HexEscapeStops", "{\\rtf1 caf\\'e9 more}", "caf", "", CXResult::BadData},
      {"TildeStops", "{\\rtf1 a\\~b}", "a", "", CXResult::BadData},
      {"DashWithoutDigitStops", "{\\rtf1 a\\fs-x b}", "a", "", CXResult::BadData},
      {"NegativeParameter", "{\\rtf1 a\\fs-20 b}", "ab", "", CXResult::EndOfData},
      {"BackslashAtTheEnd", "{\\rtf1 a\\", "a", "", CXResult::EndOfData},
      {"TooDeep", "{\\rtf1 a" + std::string(300, '{') + "b", "a", "", CXResult::OutOfResources},
      {"DeepButAllowed", "{\\rtf1 a" + std::string(255, '{') + "b", "a", "", CXResult::EndOfData},
  };
  for (const ParseCase& row : cases) {
    SCOPED_TRACE(row.name);
    CollectingParser parser;
    const CXResult result = ParseInto(parser, row.rtf);
    EXPECT_EQ(parser.text, row.text);
    EXPECT_EQ(parser.boldText, row.bold);
    // Normal-end rows accept either code, while error rows must match exactly, and in both the
    // text read before the stop must still have been delivered.
    if (row.result == CXResult::EndOfData) {
      EXPECT_TRUE(result == CXResult::OK || result == CXResult::EndOfData)
          << static_cast<int>(result);
    } else {
      EXPECT_TRUE(IsErrorOf(result, row.result)) << static_cast<int>(result);
    }
  }
}

TEST(CXRTFParser, ItalicAndUnderlineFollowTheirWords) {
  CollectingParser parser;
  static_cast<void>(ParseInto(parser, "{\\rtf1 \\i a\\i0 b\\ul c\\ulnone d\\ul0 e}"));
  EXPECT_EQ(parser.text, "abcde");
  EXPECT_EQ(parser.italicText, "a");
  EXPECT_EQ(parser.underlinedText, "c");
}

TEST(CXRTFParser, MutatedDocumentsEndCleanly) {
  const std::string documents[] = {
      std::string(kHeader) + "ab\\b cd\\b0 \\{\\\\\\}\\\r\\\ne}",
      "{\\rtf1{\\fonttbl\\f0 Helvetica;}\\f0\\i x\\i0\\ul y\\ulnone z}",
      std::string(kHeader) + "\xC3\xA9t\xC3\xA9 \\b gras\\b0 }",
  };
  // A fixed seed makes every run try the same 1200 mutations, 400 rounds on each of three
  // documents, cycling through four kinds.
  std::mt19937 random(20261215);
  for (const std::string& original : documents) {
    for (int round = 0; round < 400; ++round) {
      std::string mutated = original;
      switch (round % 4) {
        case 0:  // Flip a byte.
          // XOR with a value from 1 to 255 always changes the byte.
          mutated[random() % mutated.size()] ^= static_cast<char>(1 + random() % 255);
          break;
        case 1:  // Cut the tail.
          // The new length runs from 0 to size minus 1, so the result can be empty.
          mutated.resize(random() % mutated.size());
          break;
        case 2: {  // Insert a troublesome byte.
          const char inserts[] = {'\\', '{', '}', '\'', '-', '\0', '*', '9'};
          mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(random() % mutated.size()),
                         inserts[random() % sizeof(inserts)]);
          break;
        }
        default:  // Nest deeply.
          // Inserts 200 to 399 braces, so some rounds stay below the 255 the table accepts and
          // some pass the 300 it rejects.
          mutated.insert(random() % mutated.size(), std::string(200 + random() % 200, '{'));
          break;
      }
      SCOPED_TRACE(mutated);
      TestDocument t;
      CXRTFParser_GTextData parser(t.doc);
      const CXResult result = ParseInto(parser, mutated);
      EXPECT_TRUE(result == CXResult::OK || result == CXResult::EndOfData ||
                  result == CXResult::OutOfResources || result == CXResult::BadData)
          << static_cast<int>(result);
      // Whatever the input, the document never ends up longer than the input's byte count.
      EXPECT_LE(t.doc.GetLength(), static_cast<int64_t>(mutated.size()));
    }
  }
}

TEST(CXRTFParser, DocumentTakesTheAttributesUnlessPlainText) {
  const std::string rtf = "{\\rtf1 ab\\b cd\\b0 e}";
  {
    TestDocument t;
    CXRTFParser_GTextData parser(t.doc);
    static_cast<void>(ParseInto(parser, rtf));
    EXPECT_EQ(t.Text(), "abcde");
    // Offsets 2 and 3 hold cd, the only bold letters, and the caret ends after the last inserted
    // character.
    EXPECT_EQ(t.doc.StyleAt(0).m_flags & GTextDataStyleFlags::Bold, 0u);
    EXPECT_NE(t.doc.StyleAt(2).m_flags & GTextDataStyleFlags::Bold, 0u);
    EXPECT_NE(t.doc.StyleAt(3).m_flags & GTextDataStyleFlags::Bold, 0u);
    EXPECT_EQ(t.doc.StyleAt(4).m_flags & GTextDataStyleFlags::Bold, 0u);
    EXPECT_EQ(t.doc.GetCaret(), 5);
  }
  {
    TestDocument t;
    // With PlainText set, the same input yields the same text but no bold style.
    t.doc.SetFlags(GTextDataOptionFlags::PlainText);
    CXRTFParser_GTextData parser(t.doc);
    static_cast<void>(ParseInto(parser, rtf));
    EXPECT_EQ(t.Text(), "abcde");
    EXPECT_EQ(t.doc.StyleAt(2).m_flags & GTextDataStyleFlags::Bold, 0u);
  }
}

}  // namespace
