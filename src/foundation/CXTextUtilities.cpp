// CXTextUtilities.cpp - search, replace, split, line ends, variable expansion and numbers.
#include "foundation/CXTextUtilities.h"

#include "foundation/CXStringEdit.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace {

// Only the ASCII digits count; a byte above 0x7F is negative when char is signed and never
// matches.
bool IsDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

// Only tab, LF, CR and space count, so vertical tab and form feed are not trimmed.
bool IsWhitespace(char byte) {
  return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ';
}

// Index of the first occurrence of search in text at or after start, or -1; an
// empty search is never found.
int64_t FindText(CXStringArgument text, CXStringArgument search, int64_t start) {
  if (search.IsEmpty()) {
    return -1;
  }
  // A negative start is treated as 0, and a start at or past the end finds nothing.
  const int64_t from = start < 0 ? 0 : start;
  if (from >= text.GetLength()) {
    return -1;
  }
  const size_t found = text.AsStringView().find(search.AsStringView(), static_cast<size_t>(from));
  return found == std::string_view::npos ? -1 : static_cast<int64_t>(found);
}

// The UTF-8 bytes of a code point; empty above 0x10FFFF.
struct EncodedCodePoint {
  // Only the first length bytes are ever read; the rest stay uninitialised.
  char bytes[4];
  int64_t length = 0;

  // When AppendCodePoint refuses the value, length stays 0, so the argument is empty and FindText
  // never matches it; SplitString then yields the whole text as one piece.
  explicit EncodedCodePoint(uint32_t codePoint) {
    CXStringEdit edit;
    if (edit.AppendCodePoint(codePoint)) {
      length = edit.GetLength();
      std::memcpy(bytes, edit.GetData(), static_cast<size_t>(length));
    }
  }
  CXStringArgument AsArgument() const { return CXStringArgument(bytes, length); }
};

// Fills before and after from the text around [position, position + length);
// either may be the edit the text lies in, so the one that is not is filled first.
void CutAt(const CXStringEdit& text,
           int64_t position,
           int64_t length,
           CXStringEdit& before,
           CXStringEdit& after) {
  const int64_t end = text.GetLength();
  // The source is read through views, so whichever output is the source must change last: here
  // before copies its prefix while the text is still whole, and then after drops its own front.
  if (&after == &text) {
    before.AssignArgument(text.GetView(0, position));
    after.EraseFront(position + length);
    return;
  }
  // after is copied out before before may be truncated in place to the first position bytes.
  after.AssignArgument(text.GetView(position + length, end));
  if (&before == &text) {
    static_cast<void>(before.SetLength(position));  // Shrinking cannot fail.
    return;
  }
  before.AssignArgument(text.GetView(0, position));
}

bool ContainsKey(const CXStringVariableMap& arguments, const CXString& key) {
  return arguments.find(key) != arguments.end();
}

CXString UpperCased(CXStringArgument text) {
  CXString upper(text);
  upper.MakeUpper();
  return upper;
}

// Expands text into output; false when the text is malformed (output then holds a
// partial text that the caller discards).
bool ExpandInto(CXStringArgument text, const CXStringVariableMap& variables, CXStringEdit& output) {
  const char* data = text.GetData();
  const int64_t length = text.GetLength();
  int64_t position = 0;
  while (position < length) {
    // Anything other than "$(" is copied unchanged, including a '$' at the end or in "$x".
    if (data[position] != '$' || position + 1 >= length || data[position + 1] != '(') {
      output.AppendByte(data[position]);
      ++position;
      continue;
    }
    // The name runs to the first ')' or '('.
    const int64_t nameStart = position + 2;
    int64_t cursor = nameStart;
    while (cursor < length && data[cursor] != ')' && data[cursor] != '(') {
      ++cursor;
    }
    // A text such as "$(ABC" has no ')' or '(' after the name and is malformed.
    if (cursor >= length) {
      return false;
    }
    // Names are upper-cased before lookup, so "$(abc)" finds the key "ABC".
    const CXString name = UpperCased(CXStringArgument(data + nameStart, cursor - nameStart));
    CXStringVariableMap arguments;
    bool hasArguments = false;
    if (data[cursor] == '(') {
      hasArguments = true;
      for (;;) {
        const int64_t keyStart = cursor + 1;
        // The key is every byte from after the '(' or ',' up to the next '='; without a further
        // '=' the text is malformed.
        const int64_t equals = FindByteInView(text, '=', keyStart);
        if (equals < 0) {
          return false;
        }
        int64_t valueEnd = equals + 1;
        // A value ends at the next ')' or ',', so a value cannot contain either byte.
        while (valueEnd < length && data[valueEnd] != ')' && data[valueEnd] != ',') {
          ++valueEnd;
        }
        if (valueEnd >= length) {
          return false;
        }
        CXString key = UpperCased(CXStringArgument(data + keyStart, equals - keyStart));
        // Keys are compared upper-cased, so "a=1,A=2" counts as a repeated key.
        if (ContainsKey(arguments, key)) {
          return false;
        }
        arguments.emplace(std::move(key),
                          CXString(CXStringArgument(data + equals + 1, valueEnd - equals - 1)));
        cursor = valueEnd;
        // On a ',' the loop goes on with cursor there, so the next key starts just after it.
        if (data[cursor] == ')') {
          break;
        }
      }
    }
    // cursor is at the ')' that ends the reference.
    if (name.IsEmpty() || name == "$") {
      if (hasArguments) {
        return false;
      }
      output.AppendArgument(name);
    } else if (const auto found = variables.find(name); found != variables.end()) {
      if (hasArguments) {
        // The value sees only the argument map, not the outer variables, and an inner malformed
        // expansion appends nothing while this expansion goes on. Without arguments the value is
        // appended verbatim and is never re-expanded.
        output.AppendArgument(ExpandStringVariables(found->second, arguments));
      } else {
        output.AppendArgument(found->second);
      }
    } else {
      // Written back so that callers can recognise the reference afterwards.
      static_cast<void>(output.AppendFormat("$(%s)", name));
    }
    position = cursor + 1;
  }
  return true;
}

// Reads digits into value (negative when negative is set) until the first
// non-digit, from index start. False on overflow. Stops at end or at a zero byte.
template <class Integer>
bool AccumulateDigits(const char* data,
                      int64_t end,
                      bool negative,
                      int64_t& index,
                      Integer& value) {
  // index is left at the first non-digit, or at the digit that overflowed.
  value = 0;
  for (; index < end && IsDigit(data[index]); ++index) {
    const Integer digit = static_cast<Integer>(data[index] - '0');
    // Negative numbers are built downward so the minimum fits: for "-9223372036854775808" the last
    // step is -9223372036854775800 - 8, which is INT64_MIN with no overflow, whereas building
    // 9223372036854775808 first and negating would overflow.
    if (__builtin_mul_overflow(value, Integer{10}, &value)) {
      return false;
    }
    const bool overflow = negative ? __builtin_sub_overflow(value, digit, &value)
                                   : __builtin_add_overflow(value, digit, &value);
    if (overflow) {
      return false;
    }
  }
  return true;
}

template <class Integer>
Integer ParseSigned(CXStringArgument text, Integer defaultValue) {
  const char* data = text.GetData();
  const int64_t length = text.GetLength();
  // The length check comes first so that an empty text's data is never read.
  const bool negative = length > 0 && data[0] == '-';
  int64_t index = negative ? 1 : 0;
  if (index >= length) {
    return defaultValue;  // Empty, or a lone '-'.
  }
  Integer value = 0;
  // A trailing non-digit makes index stop short of length: "12a" gives the default, while leading
  // zeros pass ("007" gives 7).
  if (!AccumulateDigits(data, length, negative, index, value) || index != length) {
    return defaultValue;
  }
  return value;
}

template <class Integer>
bool ParseAtCursor(const char*& cursor, Integer& value) {
  value = 0;
  const char* data = cursor;
  // No length is known, so the cursor must point into a zero-terminated text.
  const bool negative = data[0] == '-';
  int64_t index = negative ? 1 : 0;
  // A '-' followed by anything but a digit fails with the cursor unchanged.
  if (!IsDigit(data[index])) {
    return false;
  }
  Integer parsed = 0;
  // The terminator is not a digit, so the walk ends there at the latest.
  if (!AccumulateDigits(data, INT64_MAX, negative, index, parsed)) {
    return false;
  }
  // value and cursor are committed only on success: "-12x" gives -12 with the cursor on 'x'.
  value = parsed;
  cursor = data + index;
  return true;
}

}  // namespace

int64_t FindByteInView(CXStringArgument text, char byte, int64_t start) {
  const int64_t from = start < 0 ? 0 : start;
  if (from >= text.GetLength()) {
    return -1;
  }
  // memchr searches embedded zero bytes like any other byte; the result counts from the start of
  // text, not from start.
  const void* found = std::memchr(text.GetData() + from, static_cast<unsigned char>(byte),
                                  static_cast<size_t>(text.GetLength() - from));
  return found == nullptr ? -1 : static_cast<const char*>(found) - text.GetData();
}

int64_t FindTextInView(CXStringArgument text, CXStringArgument search, int64_t start) {
  return FindText(text, search, start);
}

CXString MakePrefixBefore(CXStringArgument view, CXStringArgument inner) {
  if (view.IsEmpty()) {
    return CXString();
  }
  if (inner.IsEmpty()) {
    return CXString(view);
  }
  // Addresses as integers: the two views need not lie in one buffer.
  const uintptr_t viewStart = reinterpret_cast<uintptr_t>(view.GetData());
  const uintptr_t innerStart = reinterpret_cast<uintptr_t>(inner.GetData());
  // For view "abcdef" at address A and inner at A+2 the prefix is "ab"; inner at A+6, one past the
  // end, gives the whole view.
  if (innerStart <= viewStart ||
      innerStart - viewStart > static_cast<uintptr_t>(view.GetLength())) {
    return CXString();
  }
  return CXString::FromBytes(view.GetData(), static_cast<int64_t>(innerStart - viewStart));
}

void CopyToFixedBuffer(char* destination, CXStringArgument text, int64_t size) {
  if (destination == nullptr || size <= 0) {
    return;
  }
  // "abc" into 5 bytes gives a, b, c, 0, 0; into 3 bytes it gives a, b, c and memset writes
  // nothing.
  const int64_t count = text.GetLength() < size ? text.GetLength() : size;
  std::memcpy(destination, text.GetData(), static_cast<size_t>(count));
  std::memset(destination + count, 0, static_cast<size_t>(size - count));
}

// Pieces are appended; what pieces already holds is kept.
void SplitString(CXStringArgument text, uint32_t separator, std::vector<CXString>& pieces) {
  const EncodedCodePoint encoded(separator);
  int64_t position = 0;
  while (position < text.GetLength()) {
    int64_t found = FindText(text, encoded.AsArgument(), position);
    if (found < 0) {
      found = text.GetLength();
    }
    pieces.push_back(CXString::FromBytes(text.GetData() + position, found - position));
    // The step skips all of the separator's UTF-8 bytes; for "a,b," the second piece ends at index
    // 3 and position becomes 4, the length, so no empty piece follows.
    position = found + encoded.length;
  }
}

// "a\r\nb\n" gives "a\r" and "b"; lines are appended to what the vector holds.
void SplitLines(CXStringArgument text, std::vector<CXStringEdit>& lines) {
  int64_t position = 0;
  while (position < text.GetLength()) {
    int64_t found = FindByteInView(text, '\n', position);
    if (found < 0) {
      found = text.GetLength();
    }
    lines.emplace_back(text.GetData() + position, found - position);
    position = found + 1;
  }
}

void NormaliseLineEndings(CXStringEdit& output, CXStringArgument text, CXStringArgument lineEnd) {
  // Built aside: text or lineEnd may lie in output's own buffer.
  CXStringEdit result;
  const char* data = text.GetData();
  const int64_t length = text.GetLength();
  for (int64_t i = 0; i < length; ++i) {
    const char byte = data[i];
    if (byte != '\r' && byte != '\n') {
      result.AppendByte(byte);
      continue;
    }
    // CR LF and LF CR are one break; CR CR and LF LF are two.
    if (i + 1 < length && (data[i + 1] == '\r' || data[i + 1] == '\n') && data[i + 1] != byte) {
      ++i;
    }
    result.AppendArgument(lineEnd);
  }
  // output is replaced only after text has been fully read.
  output = std::move(result);
}

CXString ExpandStringVariables(const CXString& text, const CXStringVariableMap& variables) {
  CXStringEdit output;
  // A malformed text yields an empty string, so callers cannot tell it from an empty expansion.
  if (!ExpandInto(text, variables, output)) {
    return CXString();
  }
  return FromEdit(output);
}

int64_t ParseInt64(CXStringArgument text, int64_t defaultValue) {
  return ParseSigned<int64_t>(text, defaultValue);
}

// "0" and every failure both give 0.
int32_t ParseInt32(CXStringArgument text) {
  return ParseSigned<int32_t>(text, 0);
}

uint64_t ParseUInt64(CXStringArgument text, uint64_t defaultValue) {
  int64_t index = 0;
  uint64_t value = 0;
  // The empty check is needed: AccumulateDigits accepts an empty text with index 0 equal to the
  // length. A '-' is not a digit, so "-1" gives the default.
  if (text.IsEmpty() || !AccumulateDigits(text.GetData(), text.GetLength(), false, index, value) ||
      index != text.GetLength()) {
    return defaultValue;
  }
  return value;
}

bool ParseInt64AtCursor(const char*& cursor, int64_t& value) {
  return ParseAtCursor(cursor, value);
}

bool ParseInt32AtCursor(const char*& cursor, int32_t& value) {
  return ParseAtCursor(cursor, value);
}

bool IsIntegerText(CXStringArgument text, bool allowLeadingZero) {
  const std::string_view all = text.AsStringView();
  // Only one leading '-' is stripped; "--1" then fails on its second '-'.
  const std::string_view digits = all.substr(!all.empty() && all[0] == '-' ? 1 : 0);
  if (digits.empty()) {
    return false;
  }
  for (const char byte : digits) {
    if (!IsDigit(byte)) {
      return false;
    }
  }
  // all.size() < 2 lets "0" pass, while "05" and "-0" are refused and "-5" passes.
  return allowLeadingZero || all.size() < 2 || digits[0] != '0';
}

bool IsDecimalText(CXStringArgument text) {
  const std::string_view all = text.AsStringView();
  const std::string_view number = all.substr(!all.empty() && all[0] == '-' ? 1 : 0);
  if (number.empty() || number.back() == '.') {
    return false;
  }
  // point is the first '.', so any later '.' is caught in the loop.
  const size_t point = number.find('.');
  bool seenDigit = false;
  for (size_t i = 0; i < number.size(); ++i) {
    const char byte = number[i];
    if (byte == '.') {
      if (i != point) {
        return false;  // A second '.'.
      }
      continue;
    }
    // The check applies only before any digit is seen: "10" passes, but "0", "0.5" and ".05" are
    // refused.
    if (!IsDigit(byte) || (!seenDigit && byte == '0')) {
      return false;
    }
    seenDigit = true;
  }
  // Only with a point must the last byte not be '0': "1.50" is refused, "10" passes.
  return point == std::string_view::npos || number.back() != '0';
}

void CXStringEdit::Replace(int64_t position, int64_t count, CXStringArgument text) {
  if (position < 0 || position > m_length) {
    return;
  }
  const int64_t size = text.GetLength();
  if (size > 0) {
    // The text may not overlap the edit's own storage: growing or moving would change it.
    const std::less<const char*> before;
    // std::less orders pointers into unrelated buffers. Text overlapping any of the capacity
    // leaves the edit unchanged.
    if (before(text.GetData(), m_data + m_capacity) && before(m_data, text.GetData() + size)) {
      return;
    }
  }
  // A negative count inserts; a count past the end is clamped, so length 10, position 8, count 5
  // replaces 2 bytes.
  int64_t replaced = count < 0 ? 0 : count;
  if (replaced > m_length - position) {
    replaced = m_length - position;
  }
  const int64_t tail = m_length - position - replaced;
  if (size > replaced) {
    // SetLength may move m_data, so the buffer is read only afterwards; when it fails the edit is
    // unchanged.
    if (!SetLength(m_length - replaced + size)) {
      return;
    }
    std::memmove(m_data + position + size, m_data + position + replaced, static_cast<size_t>(tail));
    std::memcpy(m_data + position, text.GetData(), static_cast<size_t>(size));
    return;
  }
  // Shrinking needs no reallocation: Replace(0, 5, "hi") on "hello world" copies "hi", moves "
  // world" to index 2 and sets the length to 8.
  std::memcpy(m_data + position, text.GetData(), static_cast<size_t>(size));
  if (size < replaced) {
    std::memmove(m_data + position + size, m_data + position + replaced, static_cast<size_t>(tail));
    m_length -= replaced - size;
  }
}

bool CXStringEdit::ReplaceAll(CXStringArgument search, CXStringArgument replacement) {
  // text views m_data; the edit is not touched until result replaces it at the end.
  const CXStringArgument text = AsArgument();
  // An empty search is never found, so it returns false and leaves the edit unchanged.
  int64_t found = FindText(text, search, 0);
  if (found < 0) {
    return false;
  }
  // Built aside, so search and replacement may even lie in this edit's buffer.
  CXStringEdit result;
  int64_t position = 0;
  while (found >= 0) {
    result.Append(m_data + position, found - position);
    result.AppendArgument(replacement);
    position = found + search.GetLength();
    // The search resumes after each match, so "aaa" with "aa" replaced by "b" gives "ba".
    found = FindText(text, search, position);
  }
  result.Append(m_data + position, m_length - position);
  *this = std::move(result);
  return true;
}

bool CXStringEdit::SplitAtCharacter(uint32_t codePoint,
                                    CXStringEdit& before,
                                    CXStringEdit& after) const {
  const EncodedCodePoint encoded(codePoint);
  const int64_t found = FindText(AsArgument(), encoded.AsArgument(), 0);
  if (found < 0) {
    // Not found: before gets the whole text, after is empty.
    CutAt(*this, m_length, 0, before, after);
    return false;
  }
  CutAt(*this, found, encoded.length, before, after);
  return true;
}

bool CXStringEdit::SplitAtString(CXStringArgument separator,
                                 CXStringEdit& before,
                                 CXStringEdit& after) const {
  // An empty edit empties both outputs and reports false.
  if (m_length == 0) {
    CutAt(*this, 0, 0, before, after);
    return false;
  }
  // The separator ends at its first zero byte.
  const void* zero =
      std::memchr(separator.GetData(), 0, static_cast<size_t>(separator.GetLength()));
  const int64_t separatorLength = zero == nullptr
                                      ? separator.GetLength()
                                      : static_cast<const char*>(zero) - separator.GetData();
  // An empty separator, or one starting with a zero byte, matches at 0: before is empty, after is
  // the whole text, and the result is true.
  if (separatorLength == 0) {
    CutAt(*this, 0, 0, before, after);
    return true;
  }
  const int64_t found =
      FindText(AsArgument(), CXStringArgument(separator.GetData(), separatorLength), 0);
  if (found < 0) {
    CutAt(*this, m_length, 0, before, after);
    return false;
  }
  CutAt(*this, found, separatorLength, before, after);
  return true;
}

void CXStringEdit::TrimLeadingWhitespace() {
  int64_t count = 0;
  while (count < m_length && IsWhitespace(m_data[count])) {
    ++count;
  }
  EraseFront(count);
}

void CXStringEdit::TrimTrailingWhitespace() {
  // Only the length drops; the buffer and capacity stay as they are.
  while (m_length > 0 && IsWhitespace(m_data[m_length - 1])) {
    --m_length;
  }
}
