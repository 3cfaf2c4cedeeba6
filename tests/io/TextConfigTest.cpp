/*
 * Tests the text configuration reader and writer against data-node trees. Reader tests parse
 * strings, streams or fixture files, flatten the result with Dump into one comparable line, and
 * use CapturedLog to check which log lines parsing wrote. Writer tests build trees with Folder,
 * Add and AddFolder, compare the exact output bytes, and often read that output back to show it
 * gives the same tree. Every test that builds or reads a tree first calls InitialiseDNTranslators;
 * the quoting test calls NeedsQuotes directly and does not.
 */
#include "io/TextConfig.h"

#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamStaticBuffer.h"
#include "io/StreamTestSupport.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXMessagePipe.h"
#include "concurrency/CXMessageTarget.h"
#include "datanodes/DNChangeMessage.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// ---- Helpers ----

std::string Hex(const CXString& bytes) {
  // Writes each byte as two uppercase hex digits with no separators, so the bytes 0x00, 0xFF, 0x1A
  // dump as "00FF1A", the form the raw cases expect.
  std::string text;
  char pair[3];
  for (int64_t i = 0; i < bytes.GetLength(); ++i) {
    // The pair buffer holds two digits plus the terminator, and the unsigned char cast keeps bytes
    // above 0x7F from sign-extending into more than two digits.
    std::snprintf(pair, sizeof(pair), "%02X", static_cast<unsigned char>(bytes.GetData()[i]));
    text += pair;
  }
  return text;
}

// Reads the payload as packed T values in native byte order, joined by commas; for example, 12
// bytes read as int32_t give three numbers.
template <class T>
std::string Elements(const CXString& payload) {
  std::string text;
  // The loop stops before any tail shorter than sizeof(T), so 9 bytes read as int32_t give two
  // numbers and the last byte is ignored.
  for (int64_t i = 0; i + static_cast<int64_t>(sizeof(T)) <= payload.GetLength(); i += sizeof(T)) {
    T value;
    // memcpy avoids an unaligned read, since the payload bytes have no guaranteed alignment for T.
    std::memcpy(&value, payload.GetData() + i, sizeof(T));
    char number[32];
    // The branch is chosen at compile time: %g drops trailing zeros, so 1.5 prints "1.5" and -2.0
    // prints "-2", while integer element types use %d.
    if constexpr (std::is_same_v<T, float>) {
      std::snprintf(number, sizeof(number), "%g", value);
    } else {
      std::snprintf(number, sizeof(number), "%d", value);
    }
    // A comma goes before every element except the first.
    text += (i > 0 ? "," : "") + std::string(number);
  }
  return text;
}

// One line per tree: "key=kind:value" for leaves, "key{...}" for folders, ';' between
// children, and the metadata first as "$meta{...}" when there is any.
std::string Dump(DNValue& value) {
  std::string text;
  const DNValueRef meta = value.GetMetaData();
  // Metadata is printed only when it is a folder with children, so a tree with empty metadata
  // dumps the same as one with none.
  if (meta->GetKind() == kDNKindFolder && meta->GetChildCount() > 0) {
    text += "$meta{" + Dump(*meta) + "};";
  }
  // Children are visited in stored order, so duplicate keys each appear, in the order they were
  // added.
  for (DNIteratorRef child = value.Begin(); !child->IsAtEnd(); child->Next()) {
    text += Text(child->GetKey()->GetString(CXString()));
    const DNValueRef leaf = child->GetValue();
    // The payload is fetched for every child but is used only by the string, raw and array cases.
    const CXString payload = leaf->GetData().GetPayload();
    char number[32];
    switch (leaf->GetKind()) {
      case kDNKindFolder:
        text += "{" + Dump(*leaf) + "}";
        break;
      case kDNKindNone:
        text += "=none";
        break;
      case kDNKindInt:
        text += "=int:" + std::to_string(leaf->GetInt(0));
        break;
      case kDNKindInt64:
        text += "=int64:" + std::to_string(leaf->GetInt64());
        break;
      case kDNKindFloat:
        std::snprintf(number, sizeof(number), "%g", leaf->GetFloat(0));
        text += "=float:" + std::string(number);
        break;
      case kDNKindString:
        text += "=string:" + Text(payload);
        break;
      case kDNKindRaw:
        text += "=raw:" + Hex(payload);
        break;
      case kDNKindWhiteout:
        text += "=whiteout";
        break;
      case kDNKindIntArray:
        text += "=int[]:" + Elements<int32_t>(payload);
        break;
      case kDNKindFloatArray:
        text += "=float[]:" + Elements<float>(payload);
        break;
      // Any other kind prints its number, so an unexpected kind shows up in a failed comparison
      // instead of being skipped.
      default:
        text += "=kind" + std::to_string(leaf->GetKind());
        break;
    }
    text += ";";
  }
  return text;
}

// Parses with the forgiving reader and dumps the resulting root; most reader cases compare through
// this.
std::string DumpText(const std::string& text) {
  const DNValueRef root = TextConfig::ReadFromString(CXString(CXStringArgument(text)));
  return Dump(*root);
}

// Loads a file from the fixtures folder beside the test executable; if it cannot be opened, a
// non-fatal failure is recorded and an empty string is returned.
std::string ReadFixture(const char* name) {
  wchar_t module[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path(module, length);
  // Cutting after the last backslash keeps the separator, so "fixtures\\" is appended straight to
  // the executable's folder.
  path.resize(path.find_last_of(L'\\') + 1);
  path += L"fixtures\\";
  // Each byte of the name is widened on its own, which gives the right path only for ASCII names.
  for (const char* c = name; *c != 0; ++c) {
    path += static_cast<wchar_t>(*c);
  }
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // Reading stops when ReadFile fails or returns zero bytes, which marks the end of the file.
  while (file != INVALID_HANDLE_VALUE && ::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) &&
         got > 0) {
    bytes.append(buffer, got);
  }
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
  }
  return bytes;
}

// Creates a fresh in-memory value, which the helpers below treat as an empty folder.
DNValueRef Folder() {
  return DNMemoryValue::Create();
}

// The key is set before the data on the new child; AppendChild adds it after any children already
// there.
void Add(const DNValueRef& folder, const char* key, DNData data) {
  DNIteratorRef child = folder->AppendChild();
  child->SetKeyData(DNData::FromString(key));
  child->SetData(std::move(data));
}

// Returns the new child's folder value, so further entries can be added inside it.
DNValueRef AddFolder(const DNValueRef& folder, const char* key) {
  DNIteratorRef child = folder->AppendChild();
  child->SetKeyData(DNData::FromString(key));
  return child->GetValueOrCreateFolder();
}

// Byte i is i*17 cut to eight bits, so the bytes run 00 11 22 … FF and byte 16 wraps to 0x10; the
// raw17 line of the writer test depends on this.
DNData Raw(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) {
    bytes.push_back(static_cast<char>(i * 17));
  }
  return DNData(CXString::FromBytes(bytes.data(), static_cast<int64_t>(bytes.size())), kDNKindRaw);
}

// Copies the values into a vector for contiguous storage, giving four native-order bytes per
// element under the int-array kind.
DNData IntArray(std::initializer_list<int32_t> values) {
  std::vector<int32_t> copy(values);
  return DNData(CXString::FromBytes(copy.data(), static_cast<int64_t>(copy.size() * 4)),
                kDNKindIntArray);
}

// ---- Reader ----

TEST(TextConfig, ReadsEntriesByTheirShape) {
  InitialiseDNTranslators();
  // Each row gives an input text and its expected dump. Numbers become int, int64 or float only in
  // canonical form, so leading zeros, "-0", trailing zeros and values past int64 stay strings.
  // Bare values run to the end of the line, so braces and ';' inside them are kept. Quoted,
  // raw-block and backquoted values may span lines, and a missing terminator takes the rest of the
  // text.
  const struct {
    const char* name;
    std::string text;
    std::string tree;
  } cases[] = {
      {"Empty", "", ""},
      {"OnlyBlanksCommentsAndLineEnds", " \t\r\n; note { \"\r\n\n\r", ""},
      {"Int", "a 1", "a=int:1;"},
      {"NegativeInt", "a -5", "a=int:-5;"},
      {"Zero", "a 0", "a=int:0;"},
      {"LeadingZeroIsText", "a 007", "a=string:007;"},
      {"MinusZeroIsText", "a -0", "a=string:-0;"},
      {"BeyondInt32IsInt64", "a 12345678901", "a=int64:12345678901;"},
      {"BeyondInt64IsText", "a 99999999999999999999", "a=string:99999999999999999999;"},
      {"Float", "a 1.5", "a=float:1.5;"},
      {"FloatWithoutLeadingDigit", "a .5", "a=float:0.5;"},
      {"TrailingZeroIsText", "a 1.50", "a=string:1.50;"},
      {"TrailingDotIsText", "a 2.", "a=string:2.;"},
      {"LeadingZeroFloatIsText", "a 0.5", "a=string:0.5;"},
      {"IntArray", "a 1, 2, 3", "a=int[]:1,2,3;"},
      {"FloatArray", "a 1.5, -2", "a=float[]:1.5,-2;"},
      {"BareTextTrimmed", "a \t hello world \t\r\n", "a=string:hello world;"},
      {"Quoted", "a \"x\"\"y\"", "a=string:x\"y;"},
      {"QuotedEmpty", "a \"\"", "a=string:;"},
      {"QuotedKeepsLineEnds", "a \"one\r\ntwo\"", "a=string:one\r\ntwo;"},
      {"QuotedUnterminated", "a \"open\nb 1", "a=string:open\nb 1;"},
      {"QuotedKey", "\"key with space\" 5", "key with space=int:5;"},
      {"KeyAlone", "a", "a=none;"},
      {"KeyWithBlanksOnly", "a   \r\nb 1", "a=none;b=int:1;"},
      {"RawBlock", "a {{{x } \"y\"\r\n}}}", "a=string:x } \"y\"\r\n;"},
      {"RawBlockUnterminated", "a {{{x }}", "a=string:x }};"},
      {"Hex", "a `00 ff 1A`", "a=raw:00FF1A;"},
      {"HexOverLines", "a `00 01\r\n   02`", "a=raw:000102;"},
      {"HexOnNextLine", "a\r\n\r\n  `0A`", "a=raw:0A;"},
      {"HexEmpty", "a ``", "a=none;"},
      {"HexBadDigit", "a `0g 1`", "a=none;g=string:1`;"},
      {"HexStopsAtBadPair", "a `01 zz`", "a=raw:01;zz`=none;"},
      {"Whiteout", "a `WHITEOUT`", "a=whiteout;"},
      {"BraceOnNextLine", "a\r\n{\r\nb 1\r\n}", "a{b=int:1;};"},
      {"NextLineIsNotABrace", "a\nb 1", "a=none;b=int:1;"},
      {"FolderOnOneLine", "a { b \"1\" }", "a{b=string:1;};"},
      {"BareValueSwallowsBrace", "a { b 1 }\r\nc 2\r\n}", "a{b=string:1 };c=int:2;};"},
      {"DoubleBraceIsAValue", "a {{x", "a=string:{{x;"},
      {"EmptyFolderAtEnd", "a {", "a{};"},
      {"DuplicateKeysKept", "a 1\na 2", "a=int:1;a=int:2;"},
      {"CommentAfterQuoted", "a \"x\" ; note", "a=string:x;"},
      {"CommentInBareValue", "a x ; note", "a=string:x ; note;"},
      {"Meta", "$meta\r\n{\r\n  author me\r\n}\r\nk v", "$meta{author=string:me;};k=string:v;"},
      {"UnknownDirectiveBlockSkipped", "$skip\r\n{\r\n  a 1\r\n  c { d 1\r\n}\r\n}\r\nb 2",
       "b=int:2;"},
      {"DirectiveWithoutBlockDropped", "$foo bar baz", "bar=string:baz;"},
      {"ByteOrderMarkIsPartOfKey",
       "\xEF\xBB\xBF"
       "a 1",
       "\xEF\xBB\xBF"
       "a=int:1;"},
      {"MixedLineEnds", "a 1\rb 2\nc 3\r\nd 4\n\re 5", "a=int:1;b=int:2;c=int:3;d=int:4;e=int:5;"},
  };
  // Each row gets its own CapturedLog, so lines from one case cannot leak into the next; every row
  // here must parse without logging anything.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CapturedLog log;
    EXPECT_EQ(DumpText(row.text), row.tree);
    EXPECT_TRUE(log.Get().empty());
  }
}

// A stray '}' at top level ends parsing with one error line, and entries after it are dropped.
// When it is the final byte, nothing follows and no error is logged.
TEST(TextConfig, StrayClosingBraceAtTopLevel) {
  InitialiseDNTranslators();
  {
    CapturedLog log;
    EXPECT_EQ(DumpText("x 1\r\n}\r\ny 2"), "x=int:1;");
    EXPECT_EQ(log.Get(), std::vector<std::string>{"TextConfig::Parse> error in data"});
  }
  {
    CapturedLog log;  // As the very last byte it is harmless.
    EXPECT_EQ(DumpText("x 1\r\n}"), "x=int:1;");
    EXPECT_TRUE(log.Get().empty());
  }
}

// 20000 levels of "a {" exceed the nesting limit; parsing stops with one log line instead of
// recursing further.
TEST(TextConfig, DeepNestingIsCutOffInsteadOfCrashing) {
  InitialiseDNTranslators();
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "a {";
  }
  CapturedLog log;
  const DNValueRef root = TextConfig::ReadFromString(CXString(CXStringArgument(text)));
  // Each level holds exactly one folder, so the root still has one child after the cut.
  EXPECT_EQ(root->GetChildCount(), 1u);
  EXPECT_EQ(log.Get(), std::vector<std::string>{"TextConfig::Parse> nesting too deep"});
}

TEST(TextConfig, ReadFromStreamNeedsEveryAvailableByte) {
  InitialiseDNTranslators();
  // All the bytes there: parsed.
  CXStreamStaticBuffer view;
  // The length 8 is the full size of "a 1\r\nb 2", so the reader sees every byte.
  view.OpenReadOnly("a 1\r\nb 2", 8);
  EXPECT_EQ(Dump(*TextConfig::ReadFromStream(&view)), "a=int:1;b=int:2;");

  // A stream that delivers fewer bytes than it announces gives an empty tree.
  FakeStream shortStream(
      "a 1\r\nb 2", CXStreamFlags::Readable | CXStreamFlags::SizeKnown | CXStreamFlags::Positioned);
  // With SizeKnown set, GetSize announces 8 bytes, but each BufferedRead hands back at most 3, so
  // the reader never gets all the bytes it was promised.
  shortStream.maxReadPiece = 3;
  const DNValueRef empty = TextConfig::ReadFromStream(&shortStream);
  // A short stream still yields a folder, just an empty one, so callers can use the result without
  // a null check.
  EXPECT_EQ(empty->GetKind(), kDNKindFolder);
  EXPECT_EQ(empty->GetChildCount(), 0u);
}

// The whole-document reads take the same texts as the forgiving ones, and say whether the
// text parsed to its end; a text cut anywhere inside a construct does not.
TEST(TextConfig, WholeReadsTellCutTextsFromWholeOnes) {
  InitialiseDNTranslators();
  // Each row gives the expected whole flag from the whole-document reader and the tree that both
  // readers must produce, whole or not.
  const struct {
    const char* name;
    const char* text;
    bool whole;
    const char* tree;  // What is read either way.
  } cases[] = {
      {"Empty", "", true, ""},
      {"CommentsOnly", "; note\r\n\r\n", true, ""},
      {"NestedFolders", "a\r\n{\r\n  b\r\n  {\r\n    c 1\r\n  }\r\n}\r\n", true,
       "a{b{c=int:1;};};"},
      {"EveryClosedValue", "q \"x\"\r\nr {{{y}}}\r\nh `0A 0B`\r\n", true,
       "q=string:x;r=string:y;h=raw:0A0B;"},
      {"DirectiveBlocks", "$meta\r\n{\r\n  m 1\r\n}\r\n$skip\r\n{\r\n  z 1\r\n}\r\nk 2\r\n", true,
       "$meta{m=int:1;};k=int:2;"},
      {"DirectiveWithoutBlock", "$word k 2\r\n", true, "k=int:2;"},
      {"FolderLeftOpen", "a\r\n{\r\n  b 1\r\n", false, "a{b=int:1;};"},
      {"InnerFolderLeftOpen", "a\r\n{\r\n  b\r\n  {\r\n  }\r\n  c\r\n  {\r\n}\r\n", false,
       "a{b{};c{};};"},
      {"DirectiveBlockLeftOpen", "$meta\r\n{\r\n  m 1\r\n", false, "$meta{m=int:1;};"},
      {"QuotedValueLeftOpen", "q \"x y", false, "q=string:x y;"},
      {"QuotedKeyLeftOpen", "\"k", false, "k=none;"},
      {"RawBlockLeftOpen", "r {{{y}}", false, "r=string:y}};"},
      {"HexLeftOpen", "h `0A 0B", false, "h=raw:0A0B;"},
      {"HexWithABadDigit", "h `0A 0G`\r\n", false, "h=raw:0A;G`=none;"},
      {"StrayBraceThenMore", "x 1\r\n}\r\ny 2", false, "x=int:1;"},
      {"StrayBraceAtTheEnd", "x 1\r\n}", false, "x=int:1;"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CXString text{CXStringArgument(row.text)};
    // The out-parameter is filled even when the read is not whole, as the dump below relies on.
    DNValueRef fromString;
    EXPECT_EQ(TextConfig::ReadWholeFromString(text, fromString), row.whole);
    EXPECT_EQ(Dump(*fromString), row.tree);
    // The forgiving reader must give the same tree, so the whole reads differ only in the flag
    // they return.
    EXPECT_EQ(Dump(*TextConfig::ReadFromString(text)), row.tree);
  }

  // A stream that delivers fewer bytes than it announces is not read whole either.
  FakeStream shortStream(
      "a 1\r\nb 2", CXStreamFlags::Readable | CXStreamFlags::SizeKnown | CXStreamFlags::Positioned);
  shortStream.maxReadPiece = 3;
  DNValueRef document;
  // The short stream (at most 3 of 8 announced bytes per read) makes the whole read return false
  // while still handing back an empty, non-null folder.
  EXPECT_FALSE(TextConfig::ReadWholeFromStream(&shortStream, document));
  EXPECT_EQ(document->GetChildCount(), 0u);
}

// ParseInto adds parsed entries after the children already present instead of replacing them.
TEST(TextConfig, ParseIntoAnExistingFolderAppends) {
  InitialiseDNTranslators();
  const DNValueRef root = Folder();
  Add(root, "kept", DNData::FromInt(1));
  const std::string text = "added 2";
  // The text is passed as a byte pointer and length, so no terminating zero is needed.
  TextConfig::ParseInto(root, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(Dump(*root), "kept=int:1;added=int:2;");
}

// Counts the children a folder announces.
class AddChildCounter : public CXMessageTarget {
 public:
  // Connecting to the source sends that folder's messages to HandleMessage; the destructor closes
  // the pipes before the counter goes away.
  explicit AddChildCounter(CXMessageTarget* source) { m_pipes.Connect(source); }
  ~AddChildCounter() override { m_pipes.CloseAll(); }

  // Only AddChild messages are counted; every message, counted or not, is answered with 0.
  int32_t HandleMessage(CXMessage& message) override {
    if (message.GetName() == kDNValueAddChild) {
      ++added;
    }
    return 0;
  }

  uint32_t added = 0;

 private:
  // The pipe list is built with this object as its owner before the constructor body runs Connect.
  CXMessagePipeList m_pipes{this};
};

// A new folder that nobody observes takes its children without iterators or messages; one
// that is observed gets every child announced. Both read the same tree.
TEST(TextConfig, ObservedAndUnobservedFoldersReadTheSameTree) {
  InitialiseDNTranslators();
  std::string deep;
  // Five levels past kMaxNesting make both parses reach the nesting cut-off.
  for (int i = 0; i < TextConfig::kMaxNesting + 5; ++i) {
    deep += "d {";
  }
  const struct {
    const char* name;
    std::string text;
    const char* tree;  // Null: not spelled out (too long).
  } cases[] = {
      {"DuplicatesAndEmptyValues", "a 1\r\na 2\r\nb\r\n\"c d\" \"x\"\r\nh ``\r\n",
       "a=int:1;a=int:2;b=none;c d=string:x;h=none;"},
      {"NestedWithMetadata",
       "f\r\n{\r\n  $meta\r\n  {\r\n    m 1\r\n  }\r\n  g\r\n  {\r\n    h `0A`\r\n  "
       "}\r\n  g {\r\n  }\r\n}\r\nw `WHITEOUT`\r\n",
       "f{$meta{m=int:1;};g{h=raw:0A;};g{};};w=whiteout;"},
      {"FolderLeftOpen", "a\r\n{\r\n  b 1.5\r\n  c 1, 2\r\n", "a{b=float:1.5;c=int[]:1,2;};"},
      {"NestingTooDeep", deep, nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto* bytes = reinterpret_cast<const uint8_t*>(row.text.data());
    const DNValueRef unobserved = Folder();
    // Parse returns whether the text was read whole; the unobserved folder has no observer
    // attached.
    const bool unobservedWhole = TextConfig::Parse(bytes, row.text.size(), unobserved);

    const DNValueRef observed = Folder();
    // The counter is attached before parsing, so every child added to this root is announced to
    // it.
    AddChildCounter counter(observed.Get());
    const bool observedWhole = TextConfig::Parse(bytes, row.text.size(), observed);

    EXPECT_EQ(unobservedWhole, observedWhole);
    EXPECT_EQ(Dump(*unobserved), Dump(*observed));
    if (row.tree != nullptr) {
      EXPECT_EQ(Dump(*unobserved), row.tree);
    }
    // The counter observes only the root, so nested children are not counted; the count must equal
    // the root's direct child count, one announcement per child.
    EXPECT_EQ(counter.added, observed->GetChildCount());
  }
}

// ---- Writer ----

TEST(TextConfig, WritesTheWorkedExample) {
  // Output lines end with '\r' alone, each level indents two spaces, a folder's key stands on its
  // own line above its braces, and a blank line follows each closing brace.
  InitialiseDNTranslators();
  const DNValueRef root = Folder();
  Add(root, "name", DNData::FromString("a b"));
  Add(root, "count", DNData::FromInt(12));
  const DNValueRef box = AddFolder(root, "box");
  Add(box, "x", DNData::FromInt(1));
  // "a b" is quoted because of its space, while 12 and x 1 are written bare.
  EXPECT_EQ(Text(TextConfig::WriteToString(root)), "name \"a b\"\rcount 12\rbox\r{\r  x 1\r}\r\r");
  EXPECT_EQ(DumpText(Text(TextConfig::WriteToString(root))),
            "name=string:a b;count=int:12;box{x=int:1;};");
}

// One entry per kind and edge case. Strings the reader would take for something else, such as
// "0123" and "-05", are quoted; quotes are doubled; bool is written as True; whiteout and a child
// with no data use backquote forms; raw data over 8 bytes starts on the next line, with 16 bytes
// per line.
TEST(TextConfig, WritesEveryKindByteForByte) {
  InitialiseDNTranslators();
  const DNValueRef root = Folder();
  Add(root, "digits", DNData::FromString("123"));
  Add(root, "zero-led", DNData::FromString("0123"));
  Add(root, "minus-zero", DNData::FromString("-05"));
  Add(root, "quote", DNData::FromString("say \"hi\""));
  Add(root, "dotted.key", DNData::FromString("plain_text-#$"));
  Add(root, "empty", DNData::FromString(""));
  Add(root, "float", DNData::FromFloat(0.5f));
  Add(root, "int64", DNData::FromInt64(12345678901));
  Add(root, "ints", IntArray({1, -2, 3}));
  Add(root, "flag", DNData::FromBool(true));
  Add(root, "gone", DNData(CXString(), kDNKindWhiteout));
  {
    // This child gets a key but no data, which the writer emits as empty backquotes.
    DNIteratorRef child = root->AppendChild();
    child->SetKeyData(DNData::FromString("nothing"));
  }
  Add(root, "raw8", Raw(8));
  Add(root, "raw9", Raw(9));
  const DNValueRef nested = AddFolder(root, "nested");
  Add(nested, "raw17", Raw(17));
  Add(AddFolder(nested, "deeper"), "text", DNData::FromString("{braces} $1"));
  // Two bytes above 0x7F make the value quoted.
  Add(nested, "kind", DNData::FromString("\xC3\xBC"));

  EXPECT_EQ(Text(TextConfig::WriteToString(root)),
            "digits 123\r"
            "zero-led \"0123\"\r"
            "minus-zero \"-05\"\r"
            "quote \"say \"\"hi\"\"\"\r"
            "\"dotted.key\" plain_text-#$\r"
            "empty \"\"\r"
            "float 0.5\r"
            "int64 12345678901\r"
            "ints 1, -2, 3\r"
            "flag True\r"
            "gone `WHITEOUT`\r"
            "nothing ``\r"
            "raw8 `00 11 22 33 44 55 66 77`\r"
            "raw9\r`00 11 22 33 44 55 66 77 88`\r"
            "nested\r"
            "{\r"
            "  raw17\r"
            "  `00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\r"
            "   10`\r"
            "  deeper\r"
            "  {\r"
            "    text \"{braces} $1\"\r"
            "  }\r"
            "\r"
            "  kind \"\xC3\xBC\"\r"
            "}\r"
            "\r");
}

// In key mode, empty text, spaces, dots, high bytes, leading zeros and "-0" need quotes, but "0"
// does not; in value mode, spaces and commas pass, while $, {, `, ", tab and 0x7F need quotes and
// ~ does not.
TEST(TextConfig, ValueModeQuotesOnlyWhatTheReaderWouldMisread) {
  const struct {
    const char* name;
    const char* text;
    bool keyMode;
    bool quoted;
  } cases[] = {
      {"KeyEmpty", "", true, true},
      {"KeyPlain", "Ab_-#$9", true, false},
      {"KeySpace", "a b", true, true},
      {"KeyDot", "1.5", true, true},
      {"KeyHighByte", "\xC3\xBC", true, true},
      {"KeyLeadingZero", "01", true, true},
      {"KeyZero", "0", true, false},
      {"KeyMinusZero", "-0", true, true},
      {"ValueEmpty", "", false, true},
      {"ValueSpacesAndCommas", "1, 2.5, x y", false, false},
      {"ValueDollar", "a$", false, true},
      {"ValueBrace", "{", false, true},
      {"ValueBackquote", "`", false, true},
      {"ValueQuote", "\"", false, true},
      {"ValueTab", "\t", false, true},
      {"ValueDelete", "\x7F", false, true},
      {"ValueTilde", "~", false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextConfig::NeedsQuotes(row.text, row.keyMode), row.quoted);
  }
}

// Metadata is written first as a $meta block followed by a blank line, and reading it back
// restores it as metadata rather than a child.
TEST(TextConfig, WritesMetadataBlockFirst) {
  InitialiseDNTranslators();
  const DNValueRef root = Folder();
  // GetMetaData gives a folder that takes children like any other.
  Add(root->GetMetaData(), "author", DNData::FromString("me"));
  Add(root, "k", DNData::FromString("v"));
  const std::string text = Text(TextConfig::WriteToString(root));
  EXPECT_EQ(text, "$meta\r{\r  author me\r}\r\rk v\r");
  EXPECT_EQ(DumpText(text), "$meta{author=string:me;};k=string:v;");
}

// A key starting with '$' is quoted, or reading it back would take it for a directive and
// drop the entry.
TEST(TextConfig, DollarKeysAreQuotedAndReadBack) {
  InitialiseDNTranslators();
  const DNValueRef root = Folder();
  Add(root, "$dorvane_task_cancelled", DNData::FromString("Cancelled."));
  // The embedded quote in the key is doubled inside its quotes.
  Add(root, "$with\"quote", DNData::FromString("$value"));
  const std::string text = Text(TextConfig::WriteToString(root));
  EXPECT_EQ(text, "\"$dorvane_task_cancelled\" \"Cancelled.\"\r\"$with\"\"quote\" $value\r");
  EXPECT_EQ(DumpText(text),
            "$dorvane_task_cancelled=string:Cancelled.;$with\"quote=string:$value;");
}

// ---- Files of the program ----

TEST(TextConfig, ReadsThePatchConfiguration) {
  // Reads a real configuration fixture and checks strings, a bool, a value's kind, an indexed
  // nested folder and a localised entry.
  InitialiseDNTranslators();
  const DNValueRef config = TextConfig::ReadFromString(CXString(ReadFixture("patch-config.txt")));
  EXPECT_EQ(Text(config->FindChild(DNData::FromString("application-bundle-id"))
                     ->GetValue()
                     ->GetString(CXString())),
            "com.example.orbit-studio");
  EXPECT_EQ(Text(config->FindChild(DNData::FromString("patch-anchor-file"))
                     ->GetValue()
                     ->GetString(CXString())),
            "bin/OrbitStudio.exe");
  EXPECT_TRUE(
      config->FindChild(DNData::FromString("patch-is-installation"))->GetValue()->GetBool(false));
  EXPECT_EQ(config->FindChild(DNData::FromString("patch-anchor-file-new"))->GetValue()->GetKind(),
            kDNKindString);

  const DNValueRef edits = config->FindChild(DNData::FromString("registry-edits"))->GetValue();
  // ASSERT stops the test before GetChildAtIndex(2) if fewer than three edits were read.
  ASSERT_EQ(edits->GetChildCount(), 3u);
  const DNValueRef third = edits->GetChildAtIndex(2)->GetValue();
  EXPECT_EQ(Dump(*third),
            "root=string:HKCU;path=string:Software\\Classes\\.orbit\\OpenWithProgids;"
            "name=string:$(iterative_key);type=string:STRING;value=string:OrbitStudio.Document;");

  const DNValueRef english = config->FindChild(DNData::FromString("locales"))
                                 ->GetValue()
                                 ->FindChild(DNData::FromString("en"))
                                 ->GetValue();
  EXPECT_EQ(english->GetChildCount(), 5u);
  // A key starting with $ inside a nested folder is an ordinary entry, and a quoted value keeps
  // its inner quotes and ';'.
  EXPECT_EQ(Text(english->FindChild(DNData::FromString("$dorvane_quote_example"))
                     ->GetValue()
                     ->GetString(CXString())),
            "Press \"Next\" to continue; nothing is changed yet.");
}

TEST(TextConfig, ReadsTheControlFile) {
  InitialiseDNTranslators();
  // Reads the control fixture and checks number, text and nested operation entries by key and
  // index.
  const DNValueRef control = TextConfig::ReadFromString(CXString(ReadFixture("control.txt")));
  EXPECT_EQ(control->FindChild(DNData::FromString("dorvane-version"))->GetValue()->GetInt(0), 1);
  EXPECT_EQ(control->FindChild(DNData::FromString("datafilesize"))->GetValue()->GetInt64(),
            52301785);
  EXPECT_EQ(Text(control->FindChild(DNData::FromString("datafilechecksum"))
                     ->GetValue()
                     ->GetString(CXString())),
            "b52ea03fd752010126bc61a505221063");
  const DNValueRef operations =
      control->FindChild(DNData::FromString("patch-operations"))->GetValue();
  // ASSERT guarantees index 1 exists before it is dumped.
  ASSERT_EQ(operations->GetChildCount(), 7u);
  EXPECT_EQ(Dump(*operations->GetChildAtIndex(1)->GetValue()),
            "command=string:edit-file;source-filepath=string:bin/OrbitStudio.exe;"
            "source-checksum=string:a0e1868bff76ca5b1d41c5c62f5ad456;"
            "destination-filepath=string:bin/OrbitStudio.exe;"
            "destination-checksum=string:96fb1efff53a349bf8692c4a4e7b20da;"
            "estimated-effort=int:48213337;flags=int:2;");
}

// Written and read again, each file gives the same tree, and writing that tree gives the
// same bytes again.
TEST(TextConfig, FilesRoundTrip) {
  InitialiseDNTranslators();
  for (const char* name : {"patch-config.txt", "control.txt"}) {
    SCOPED_TRACE(name);
    const DNValueRef original = TextConfig::ReadFromString(CXString(ReadFixture(name)));
    // Written output must use '\r' line ends only, as checked next.
    const CXString written = TextConfig::WriteToString(original);
    EXPECT_EQ(Text(written).find('\n'), std::string::npos);

    CXStreamDynamicBuffer buffer;
    TextConfig::WriteToStream(original, &buffer);
    // The stream is rewound so the read starts at the bytes just written.
    buffer.Seek(0, CXStreamSeekOrigin::Absolute);
    const DNValueRef again = TextConfig::ReadFromStream(&buffer);
    EXPECT_EQ(Dump(*again), Dump(*original));
    // Writing the reread tree must give the same bytes again, so the writer's output reads back to
    // an identical tree.
    EXPECT_EQ(Text(TextConfig::WriteToString(again)), Text(written));
  }
}

}  // namespace
