// TextConfig.cpp - reader and writer of the text form of data-node trees.
#include "io/TextConfig.h"

#include "io/CXStream.h"
#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamStaticBuffer.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXTextUtilities.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
// WriteToString answers an empty string when the written text is longer than this.
constexpr uint64_t kLongestWrittenText = 0x80000000;
// sizeof counts the string's terminating zero, which the text form does not hold.
constexpr uint64_t kWhiteoutLength = sizeof(TextConfig::kWhiteout) - 1;
constexpr int kIndentStep = 2;
constexpr int kHexPairsPerLine = 16;
// Raw payloads up to this many bytes are written on the key's own line; longer ones start on the
// next line.
constexpr uint64_t kLongestInlineRaw = 8;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
  return c == kCR || c == kLF;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Keys made only of these bytes may be written bare, subject to NeedsQuotes' leading-zero rule.
bool IsKeyModeByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '#' || c == '$';
}

// Bytes that force a value into quotes: the form's own delimiters, '$', control bytes and bytes
// above 0x7E.
bool NeedsValueModeQuotes(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '"' || c == '`' || c == '{' || c == '}' || c == '$' || byte < 0x20 || byte > 0x7E;
}

// The target itself when it is an in-memory folder (of that class exactly) that nobody
// observes, else null. A block read into such a folder stays unobserved to its end: every
// folder read into it is new, and no message goes out that could let anyone start observing.
DNMemoryValue* QuietFolder(DNValue* target) {
  // typeid compares the dynamic type, so subclasses of DNMemoryValue are never treated as quiet.
  if (typeid(*target) != typeid(DNMemoryValue)) {
    return nullptr;
  }
  auto* folder = static_cast<DNMemoryValue*>(target);
  return folder->IsObserved() ? nullptr : folder;
}

// Conversion of the text to kind, accepted only when it succeeds.
bool ConvertText(const DNData& text, DNKind kind, DNData& result) {
  return DNData::Convert(text, kind, result) == CXResult::OK;
}

void WriteByte(CXStream* stream, char c) {
  stream->Write(&c, 1);
}

void WriteText(CXStream* stream, std::string_view text) {
  stream->Write(text.data(), text.size());
}

// The text between double quotes, each quote inside doubled.
void WriteBetweenQuotes(CXStream* stream, CXStringArgument text) {
  WriteByte(stream, '"');
  for (char c : text.AsStringView()) {
    if (c == '"') {
      WriteByte(stream, '"');
    }
    WriteByte(stream, c);
  }
  WriteByte(stream, '"');
}

}  // namespace

// The reading position: the bytes not yet read.
struct TextConfig::Cursor {
  const char* p;
  uint64_t n;
  // Cleared by anything that leaves the text unfinished: a block, quoted text, raw block or
  // hexadecimal value left open, a stray top-level '}', nesting beyond the limit.
  bool whole = true;

  bool AtEnd() const { return n == 0; }
  char Peek() const { return *p; }
  void Advance(uint64_t count) {
    p += count;
    n -= count;
  }
  bool StartsWith(std::string_view text) const {
    return n >= text.size() && std::memcmp(p, text.data(), text.size()) == 0;
  }
  void SkipBlanks() {
    while (n > 0 && IsBlank(*p)) {
      Advance(1);
    }
  }
  void SkipLineEnds() {
    while (n > 0 && IsLineEnd(*p)) {
      Advance(1);
    }
  }
  void SkipBlanksAndLineEnds() {
    while (n > 0 && (IsBlank(*p) || IsLineEnd(*p))) {
      Advance(1);
    }
  }
  // Beyond kMaxNesting: logs, drops the rest of the text and answers true.
  bool RefuseNesting(int depth) {
    if (depth <= kMaxNesting) {
      return false;
    }
    WriteLogLine("TextConfig::Parse> nesting too deep");
    Advance(n);
    whole = false;
    return true;
  }
  // Up to the next blank or line end (or the end); not copied.
  CXStringArgument ReadBareWord() {
    const char* start = p;
    while (n > 0 && !IsBlank(*p) && !IsLineEnd(*p)) {
      Advance(1);
    }
    return CXStringArgument(start, p - start);
  }
};

bool TextConfig::Parse(const uint8_t* data, uint64_t length, const DNValueRef& target) {
  const DNValueRef held = target;  // Kept alive while its listeners hear of the new children.
  Cursor cursor{reinterpret_cast<const char*>(data), data != nullptr ? length : 0};
  // ParseBlock answers true only after consuming a '}', and false when the text runs out.
  if (ParseBlock(cursor, held.Get(), 0)) {
    // The top level has no opening brace: a '}' there never closes anything.
    cursor.whole = false;
    if (!cursor.AtEnd()) {
      WriteLogLine("TextConfig::Parse> error in data");
    }
  }
  return cursor.whole;
}

bool TextConfig::ParseInto(const DNValueRef& target, const uint8_t* data, uint64_t length) {
  return Parse(data, length, target);
}

bool TextConfig::ParseBlock(Cursor& cursor, DNValue* target, int nesting) {
  // Decided once per block, so either every entry of this block takes the quiet path or every
  // entry takes the normal one.
  DNMemoryValue* const quiet = QuietFolder(target);
  for (;;) {
    cursor.SkipBlanks();
    if (cursor.AtEnd()) {
      return false;
    }
    const char c = cursor.Peek();
    if (c == '}') {
      cursor.Advance(1);
      return true;
    }
    if (c == ';') {
      // A ';' comments out the rest of the line.
      while (!cursor.AtEnd() && !IsLineEnd(cursor.Peek())) {
        cursor.Advance(1);
      }
    } else if (c == '$') {
      ParseDirective(cursor, target, nesting);
    } else if (!IsLineEnd(c)) {
      ParseEntry(cursor, target, quiet, nesting);
    }
    // Only line-end bytes are skipped here. Anything an entry left on its line, such as text after
    // a closing quote, is read on the next pass as a new entry.
    cursor.SkipLineEnds();
    if (cursor.AtEnd()) {
      return false;
    }
  }
}

void TextConfig::ParseDirective(Cursor& cursor, DNValue* target, int nesting) {
  // The word keeps its '$', so it is compared with "$meta" as a whole. The brace may follow on a
  // later line.
  const CXStringArgument word = cursor.ReadBareWord();
  cursor.SkipBlanksAndLineEnds();
  if (cursor.AtEnd() || cursor.Peek() != '{') {
    return;  // Dropped; what follows is read as a new entry.
  }
  cursor.Advance(1);
  // Refused nesting drops the rest of the text, and nothing is read into the directive's target.
  if (cursor.RefuseNesting(nesting + 1)) {
    return;
  }
  // Unknown directives read their block into the shared empty value, which keeps nothing.
  const DNValueRef into =
      word.AsStringView() == "$meta" ? target->GetMetaData() : DNValue::GetEmpty();
  if (!ParseBlock(cursor, into.Get(), nesting + 1)) {
    cursor.whole = false;
  }
}

void TextConfig::ParseEntry(Cursor& cursor, DNValue* target, DNMemoryValue* quiet, int nesting) {
  CXString key = ReadKey(cursor);
  cursor.SkipBlanks();
  if (!cursor.AtEnd() && IsLineEnd(cursor.Peek())) {
    // A folder's brace or a hexadecimal value may stand on a later line.
    Cursor ahead = cursor;
    ahead.SkipBlanksAndLineEnds();
    if (!ahead.AtEnd() && (ahead.Peek() == '{' || ahead.Peek() == '`')) {
      cursor = ahead;
    }
  }

  // An iterator at its end from AppendChild is taken as no new child, and the child FindChild
  // gives for the key is used instead. Only a new child gets its key set.
  const auto appendOrFind = [&](bool& appended) {
    DNIteratorRef child = target->AppendChild();
    appended = !child->IsAtEnd();
    if (!appended) {
      child = target->FindChild(DNData::FromCXString(key));
    }
    return child;
  };
  const auto readBlock = [&](DNValue* folder) {
    if (!ParseBlock(cursor, folder, nesting + 1)) {
      cursor.whole = false;
    }
  };

  // '{{' is not a folder. ReadValue reads it instead, and there '{{{' opens a raw block.
  const bool isFolder =
      !cursor.AtEnd() && cursor.Peek() == '{' && (cursor.n == 1 || cursor.p[1] != '{');
  if (isFolder) {
    cursor.Advance(1);
    if (quiet != nullptr) {
      // Nobody sees the order of the steps: the child goes in whole once its block is read.
      DNValueRef folder;
      // Even when nesting is refused, the key is still appended, with the default-constructed
      // reference.
      if (!cursor.RefuseNesting(nesting + 1)) {
        folder = quiet->CreateFolder();
        readBlock(folder.Get());
      }
      quiet->AppendUnobserved(DNData::FromCXString(std::move(key)), std::move(folder));
      return;
    }
    bool appended = false;
    DNIteratorRef child = appendOrFind(appended);
    if (!cursor.RefuseNesting(nesting + 1)) {
      const DNValueRef folder = child->GetValueOrCreateFolder();
      readBlock(folder.Get());
    }
    // The key is set after the block is read, and only on a child this entry appended.
    if (appended) {
      child->SetKeyData(DNData::FromCXString(key));
    }
    return;
  }

  // The cursor stands on the value's first byte, or on a line end when there is none, which
  // ReadValue turns into data of no kind.
  DNData data = ReadValue(cursor);
  if (quiet != nullptr) {
    quiet->AppendUnobserved(DNData::FromCXString(std::move(key)), std::move(data));
    return;
  }
  bool appended = false;
  DNIteratorRef child = appendOrFind(appended);
  if (appended) {
    child->SetKeyData(DNData::FromCXString(key));
  }
  // Data of no kind, from an empty value or from "``", leaves the child's data as it was. The
  // quiet path above appends such data as it is.
  if (data.GetKind() != kDNKindNone) {
    child->SetData(std::move(data));
  }
}

CXString TextConfig::ReadKey(Cursor& cursor) {
  // ParseBlock calls ParseEntry only when a byte is left, so Peek has one to read.
  if (cursor.Peek() == '"') {
    CXStringEdit text;
    if (!ReadQuoted(cursor, text)) {
      cursor.whole = false;
    }
    return FromEdit(text);
  }
  // A bare key runs to the next blank or line end, so a blank must separate it from its value.
  return CXString(cursor.ReadBareWord());
}

// Forms are tried in order: quoted, raw block, whiteout, hexadecimal, then the bare rest of the
// line. An unfinished quoted, raw or hexadecimal form still returns what it collected.
DNData TextConfig::ReadValue(Cursor& cursor) {
  if (cursor.AtEnd()) {
    return DNData();
  }
  if (cursor.Peek() == '"') {
    CXStringEdit text;
    if (!ReadQuoted(cursor, text)) {
      cursor.whole = false;
    }
    return DNData(FromEdit(text), kDNKindString);
  }
  if (cursor.StartsWith("{{{")) {
    CXStringEdit text;
    if (!ReadRawBlock(cursor, text)) {
      cursor.whole = false;
    }
    return DNData(FromEdit(text), kDNKindString);
  }
  if (cursor.StartsWith(std::string_view(kWhiteout, kWhiteoutLength))) {
    cursor.Advance(kWhiteoutLength);
    return DNData(CXString(), kDNKindWhiteout);
  }
  if (cursor.Peek() == '`') {
    CXStringEdit bytes;
    if (!ReadHex(cursor, bytes)) {
      cursor.whole = false;
    }
    // No bytes, as in "``", give data of no kind rather than an empty raw value.
    return bytes.IsEmpty() ? DNData() : DNData(FromEdit(bytes), kDNKindRaw);
  }
  const char* start = cursor.p;
  while (!cursor.AtEnd() && !IsLineEnd(cursor.Peek())) {
    cursor.Advance(1);
  }
  const char* end = cursor.p;
  while (start < end && (IsBlank(*start) || IsLineEnd(*start))) {
    ++start;
  }
  while (end > start && (IsBlank(end[-1]) || IsLineEnd(end[-1]))) {
    --end;
  }
  if (start == end) {
    return DNData();
  }
  return TypeBareValue(CXStringArgument(start, end - start));
}

// Entered on the opening quote. Example: "a""b" x reads as a"b and leaves the cursor on the blank
// before x. The answer is false when the text ends before a closing quote.
bool TextConfig::ReadQuoted(Cursor& cursor, CXStringEdit& text) {
  cursor.Advance(1);
  for (;;) {
    const char* start = cursor.p;
    while (!cursor.AtEnd() && cursor.Peek() != '"') {
      cursor.Advance(1);
    }
    text.Append(start, cursor.p - start);
    if (cursor.AtEnd()) {
      return false;
    }
    cursor.Advance(1);
    if (cursor.AtEnd() || cursor.Peek() != '"') {
      return true;
    }
    text.AppendByte('"');  // Two quotes stand for one.
    cursor.Advance(1);
  }
}

bool TextConfig::ReadRawBlock(Cursor& cursor, CXStringEdit& text) {
  cursor.Advance(3);
  const std::string_view rest(cursor.p, cursor.n);
  // Nothing is escaped: the text runs to the first "}}}", so it can never hold that sequence. Line
  // ends inside are kept as they are.
  const size_t close = rest.find("}}}");
  if (close == std::string_view::npos) {
    text.Append(cursor.p, static_cast<int64_t>(cursor.n));
    cursor.Advance(cursor.n);
    return false;
  }
  text.Append(cursor.p, static_cast<int64_t>(close));
  cursor.Advance(close + 3);
  return true;
}

// Entered on the opening backtick. Digits come in pairs, with blanks and line ends allowed between
// pairs but not within one. "`4F 0A`" gives two bytes, 0x4F and 0x0A, while "`4F 0`" fails on the
// lone digit.
bool TextConfig::ReadHex(Cursor& cursor, CXStringEdit& bytes) {
  cursor.Advance(1);
  for (;;) {
    cursor.SkipBlanksAndLineEnds();
    if (cursor.AtEnd()) {
      return false;
    }
    if (cursor.Peek() == '`') {
      cursor.Advance(1);
      return true;
    }
    const int high = HexDigitValue(cursor.Peek());
    if (high < 0) {
      return false;  // Read on from here as a new entry.
    }
    cursor.Advance(1);
    const int low = cursor.AtEnd() ? -1 : HexDigitValue(cursor.Peek());
    if (low < 0) {
      return false;
    }
    cursor.Advance(1);
    bytes.AppendByte(static_cast<char>(high * 16 + low));
  }
}

// Typing order: integer text becomes Int, else Int64, else stays a string. Decimal text with a '.'
// becomes Float when it converts. Otherwise an IntArray, then a FloatArray, is taken only when its
// payload exceeds 4 bytes. Anything else stays a string.
DNData TextConfig::TypeBareValue(CXStringArgument text) {
  const DNData asString(CXString(text), kDNKindString);
  DNData converted;
  if (IsIntegerText(text, false)) {
    if (ConvertText(asString, kDNKindInt, converted) ||
        ConvertText(asString, kDNKindInt64, converted)) {
      return converted;
    }
    return asString;
  }
  const std::string_view view = text.AsStringView();
  if (IsDecimalText(text) && view.find('.') != std::string_view::npos) {
    return ConvertText(asString, kDNKindFloat, converted) ? converted : asString;
  }
  if (ConvertText(asString, kDNKindIntArray, converted) && converted.GetPayload().GetLength() > 4) {
    return converted;
  }
  if (ConvertText(asString, kDNKindFloatArray, converted) &&
      converted.GetPayload().GetLength() > 4) {
    return converted;
  }
  return asString;
}

// Empty text is always quoted. In key mode, a leading zero followed by more bytes, or a leading
// "-0", forces quotes: "0" stays bare, while "01" and "-05" are quoted.
bool TextConfig::NeedsQuotes(CXStringArgument text, bool keyMode) {
  const std::string_view view = text.AsStringView();
  if (view.empty()) {
    return true;
  }
  if (!keyMode) {
    for (char c : view) {
      if (NeedsValueModeQuotes(c)) {
        return true;
      }
    }
    return false;
  }
  for (char c : view) {
    if (!IsKeyModeByte(c)) {
      return true;
    }
  }
  return (view[0] == '0' && view.size() > 1) || view.starts_with("-0");
}

// The tree holds whatever was parsed, even when the text was unfinished or could not be read.
DNValueRef TextConfig::ReadFromStream(CXStream* stream) {
  DNValueRef root;
  static_cast<void>(ReadWholeFromStream(stream, root));  // The forgiving read takes any text.
  return root;
}

DNValueRef TextConfig::ReadFromString(const CXString& text) {
  DNValueRef root;
  static_cast<void>(ReadWholeFromString(text, root));  // The forgiving read takes any text.
  return root;
}

bool TextConfig::ReadWholeFromStream(CXStream* stream, DNValueRef& document) {
  // The document is replaced first, so on any failure the caller still holds a fresh tree, either
  // empty or partly filled.
  document = DNMemoryValue::Create();
  // Only the bytes GetAvailable reports are read. When it reports none, the answer is true with an
  // empty tree.
  const uint64_t length = stream->GetAvailable();
  if (length == 0) {
    return true;
  }
  // A size beyond what memory can hold gives the empty tree rather than an exception.
  const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length]);
  if (bytes == nullptr || stream->Read(bytes.get(), length) != length) {
    return false;
  }
  return Parse(bytes.get(), length, document);
}

bool TextConfig::ReadWholeFromString(const CXString& text, DNValueRef& document) {
  CXStreamStaticBuffer view;
  view.OpenReadOnly(text.GetData(), static_cast<uint64_t>(text.GetLength()));
  return ReadWholeFromStream(&view, document);
}

void TextConfig::WriteToStream(const DNValueRef& root, CXStream* stream) {
  WriteTree(stream, root.Get(), 0);
}

CXString TextConfig::WriteToString(const DNValueRef& root) {
  CXStreamDynamicBuffer buffer;
  WriteTree(&buffer, root.Get(), 0);
  const uint8_t* end = buffer.EndWriteWindow();
  const uint8_t* begin = buffer.GetData();
  const uint64_t length = begin != nullptr ? static_cast<uint64_t>(end - begin) : 0;
  if (length > kLongestWrittenText) {
    return CXString();
  }
  return CXString::FromBytes(begin, static_cast<int64_t>(length));
}

void TextConfig::WriteIndent(CXStream* stream, int indent) {
  for (int i = 0; i < indent; ++i) {
    WriteByte(stream, ' ');
  }
}

void TextConfig::WriteQuoted(CXStream* stream, CXStringArgument text, bool keyMode) {
  if (!NeedsQuotes(text, keyMode)) {
    WriteText(stream, text.AsStringView());
    return;
  }
  WriteBetweenQuotes(stream, text);
}

void TextConfig::WriteHex(CXStream* stream, int continuationIndent, CXStringArgument bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string_view view = bytes.AsStringView();
  for (size_t i = 0; i < view.size(); ++i) {
    // Sixteen pairs go on each line, with a blank between pairs and a CR plus indent before each
    // further line. Example: 20 bytes give 16 pairs, then 4 on the next line.
    if (i > 0 && i % kHexPairsPerLine == 0) {
      WriteByte(stream, kCR);
      WriteIndent(stream, continuationIndent);
    } else if (i > 0) {
      WriteByte(stream, ' ');
    }
    const auto byte = static_cast<unsigned char>(view[i]);
    const char pair[2] = {kDigits[byte >> 4], kDigits[byte & 0xF]};
    stream->Write(pair, 2);
  }
}

void TextConfig::WriteTree(CXStream* stream, DNValue* value, int indent) {
  const DNValueRef meta = value->GetMetaData();
  // Metadata is written first, as a $meta block, and only when it is a folder with children.
  // ParseDirective reads it back into the metadata.
  if (meta->GetKind() == kDNKindFolder && meta->GetChildCount() > 0) {
    WriteIndent(stream, indent);
    WriteText(stream, "$meta\r");
    WriteIndent(stream, indent);
    WriteText(stream, "{\r");
    WriteTree(stream, meta.Get(), indent + kIndentStep);
    WriteIndent(stream, indent);
    WriteText(stream, "}\r\r");
  }
  for (DNIteratorRef child = value->Begin(); !child->IsAtEnd(); child->Next()) {
    WriteIndent(stream, indent);
    const CXString key = child->GetKey()->GetString(CXString());
    // A bare key starting with '$' would read back as a directive and vanish.
    if (key.GetLength() > 0 && key.GetData()[0] == '$') {
      WriteBetweenQuotes(stream, key);
    } else {
      WriteQuoted(stream, key, true);
    }

    const DNValueRef childValue = child->GetValue();
    const DNKind kind = childValue->GetKind();
    switch (kind) {
      case kDNKindFolder:
        // A folder's brace goes on its own line, which ParseEntry's look-ahead accepts. The blank
        // line after '}' is skipped as an empty line on reading.
        WriteByte(stream, kCR);
        WriteIndent(stream, indent);
        WriteText(stream, "{\r");
        WriteTree(stream, childValue.Get(), indent + kIndentStep);
        WriteIndent(stream, indent);
        WriteText(stream, "}\r\r");
        break;
      case kDNKindRaw: {
        const DNData data = childValue->GetData();
        // Up to 8 bytes go inline after the key. More start on the next line with the backtick at
        // the key's indent, so indent + 1 puts continuation pairs under the first pair.
        if (static_cast<uint64_t>(data.GetPayload().GetLength()) <= kLongestInlineRaw) {
          WriteText(stream, " `");
        } else {
          WriteByte(stream, kCR);
          WriteIndent(stream, indent);
          WriteByte(stream, '`');
        }
        WriteHex(stream, indent + 1, data.GetPayload());
        WriteText(stream, "`\r");
        break;
      }
      case kDNKindWhiteout:
        WriteByte(stream, ' ');
        WriteText(stream, std::string_view(kWhiteout, kWhiteoutLength));
        WriteByte(stream, kCR);
        break;
      case kDNKindNone:
        // An empty hexadecimal pair, which ReadValue reads back as data of no kind.
        WriteText(stream, " ``\r");
        break;
      case kDNKindString:
        WriteByte(stream, ' ');
        // String values are quoted under the stricter key-mode rule, so for example a value with a
        // blank in it gets quotes.
        WriteQuoted(stream, childValue->GetData().GetPayload(), true);
        WriteByte(stream, kCR);
        break;
      default:
        WriteByte(stream, ' ');
        // Other kinds are written as their string form under the value-mode rule, and
        // TypeBareValue types them again when they are read.
        WriteQuoted(stream, childValue->GetData().GetString(CXString()), false);
        WriteByte(stream, kCR);
        break;
    }
  }
}
