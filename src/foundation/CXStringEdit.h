// CXStringEdit.h - the editable text builder, and the sink of all formatted text.
//
// Starts in a 512-byte buffer inside the object, so most texts are built without
// allocating; grows in whole 4096-byte pages from the small-object allocator. Not
// zero-terminated and takes no lock: one thread at a time.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <absl/strings/str_format.h>

#include <cstdint>

class CXStringEdit;

// "%s" of the framework's own text types prints their bytes (zero bytes included),
// honouring width, precision and the '-' flag as for any string view.
absl::FormatConvertResult<absl::FormatConversionCharSet::kString> AbslFormatConvert(
    const CXStringArgument& text,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink);
absl::FormatConvertResult<absl::FormatConversionCharSet::kString> AbslFormatConvert(
    const CXStringEdit& text,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink);
absl::FormatConvertResult<absl::FormatConversionCharSet::kString> AbslFormatConvert(
    const CXString& text,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink);

class CXStringEdit {
 public:
  static constexpr int64_t kInlineCapacity = 512;

  CXStringEdit() = default;
  CXStringEdit(const void* data, int64_t count);
  explicit CXStringEdit(CXStringArgument text);
  CXStringEdit(const CXStringEdit& other);
  // Takes over a heap buffer; the source is left empty on its inline buffer.
  CXStringEdit(CXStringEdit&& other) noexcept;
  CXStringEdit& operator=(const CXStringEdit& other);
  CXStringEdit& operator=(CXStringEdit&& other) noexcept;
  ~CXStringEdit();

  static CXStringEdit FromString(const CXString& text);
  static CXStringEdit FromArgument(CXStringArgument text);

  // Makes the capacity at least n + extra. False when the sum overflows (nothing
  // changes) or no memory is left: then the text is lost and the length is 0.
  bool Reserve(int64_t n, int64_t extra);

  // The Assign and Append forms accept a source inside the edit's own buffer.
  // When the edit cannot grow they copy nothing (Reserve).
  void Assign(const void* data, int64_t count);
  void AssignArgument(CXStringArgument text);
  void AssignEdit(const CXStringEdit& other);
  void AssignString(const CXString& text);
  void Append(const void* data, int64_t count);
  void AppendArgument(CXStringArgument text);
  void AppendByte(char byte) { Append(&byte, 1); }
  // Decimal, with '-' for negative values.
  void AppendInt(int32_t value);

  // New bytes are zero; a shorter length truncates. False when the edit cannot
  // grow (see Reserve) or n is negative.
  bool SetLength(int64_t n);
  void Clear() { m_length = 0; }
  // Removes the first n bytes; n at or above the length empties the edit.
  void EraseFront(int64_t n);

  char* GetData() { return m_data; }
  const char* GetData() const { return m_data; }
  int64_t GetLength() const { return m_length; }
  int64_t GetCapacity() const { return m_capacity; }
  bool IsEmpty() const { return m_length == 0; }
  // The bytes [max(start, 0), min(end, length)); empty when that range is.
  CXStringArgument GetView(int64_t start, int64_t end) const;
  CXStringArgument AsArgument() const { return CXStringArgument(m_data, m_length); }
  // The text followed by a zero byte (written at data[length]).
  const char* GetCString();

  // Appends printf-style text through the str_format engine. Returns false, with
  // the edit unchanged, when the engine rejects the format or an argument.
  template <class... Args>
  bool AppendFormat(CXStringArgument format, const Args&... args) {
    return AppendFormatUntyped(format, {absl::FormatArg(args)...});
  }
  bool AppendFormatUntyped(CXStringArgument format, absl::Span<const absl::FormatArg> args);

  // Empties this edit, then formats three texts and an int into it.
  bool FormatStrStrStrInt(CXStringArgument format,
                          CXStringArgument first,
                          CXStringArgument second,
                          CXStringArgument third,
                          int32_t value);

  // Code points and case.
  //
  // Appends the UTF-8 form; false, with nothing appended, above 0x10FFFF.
  bool AppendCodePoint(uint32_t codePoint);
  // Decodable code points, undecodable bytes and zero bytes count one each.
  int64_t CountCodePoints() const;
  // ASCII letters only.
  void MakeUpper();
  void MakeLower();
  // Appends the full Unicode case folding of UTF-8 text; bytes that do not
  // decode are copied as they are.
  void AppendCaseFolded(CXStringArgument text);
  void AppendCaseFoldedCodePoint(uint32_t codePoint);

  // Search, replace, cut and trim.
  //
  // Replaces count bytes at position by the text. Nothing happens when the
  // position is beyond the length or the text overlaps the edit's own bytes; the
  // count is cut at the end of the text.
  void Replace(int64_t position, int64_t count, CXStringArgument text);
  // Every non-overlapping occurrence, left to right; the replacement is not
  // searched again. False, with the edit unchanged, when nothing was replaced.
  bool ReplaceAll(CXStringArgument search, CXStringArgument replacement);
  // Cuts the text at the first occurrence of the code point's UTF-8 bytes. When
  // there is none: before is the whole text, after is empty, and false. before or
  // after may be this edit.
  bool SplitAtCharacter(uint32_t codePoint, CXStringEdit& before, CXStringEdit& after) const;
  // As SplitAtCharacter with a separator text, which ends at its first zero byte.
  // An empty separator matches at the start of a non-empty text; an empty text
  // gives false.
  bool SplitAtString(CXStringArgument separator, CXStringEdit& before, CXStringEdit& after) const;
  // Tab, LF, CR and space.
  void TrimLeadingWhitespace();
  void TrimTrailingWhitespace();

 private:
  bool IsInBuffer(const void* data) const;
  void AssignThroughCopy(const void* data, int64_t count);
  void FreeHeapBuffer();

  char m_inline[kInlineCapacity];
  char* m_data = m_inline;               // m_inline, or a heap buffer of m_capacity bytes.
  int64_t m_capacity = kInlineCapacity;  // Always above m_length.
  int64_t m_length = 0;
};

// The string of an edit's bytes (inline up to 6 bytes, else one new block).
CXString FromEdit(const CXStringEdit& edit);
// Moves the string of the edit's bytes into target.
void AssignEdit(CXString& target, const CXStringEdit& edit);
