// CXPercentCoding.cpp - percent encoding and decoding.
#include "io/CXPercentCoding.h"

#include "foundation/CXStringEdit.h"

#include <cstring>

namespace {

bool IsUnreserved(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

int HexDigitValue(char byte) {
  if (byte >= '0' && byte <= '9') {
    return byte - '0';
  }
  if (byte >= 'a' && byte <= 'f') {
    return byte - 'a' + 10;
  }
  if (byte >= 'A' && byte <= 'F') {
    return byte - 'A' + 10;
  }
  return -1;
}

// The text up to its first zero byte.
int64_t LengthBeforeZero(CXStringArgument text) {
  // memchr looks for a zero within GetLength bytes; with none, the full length is used.
  const void* zero = std::memchr(text.GetData(), 0, static_cast<size_t>(text.GetLength()));
  return zero == nullptr ? text.GetLength() : static_cast<const char*>(zero) - text.GetData();
}

}  // namespace

CXString PercentEncode(CXStringArgument text, CXStringArgument allowed) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  const char* data = text.GetData();
  const int64_t length = LengthBeforeZero(text);
  CXStringEdit edit;
  for (int64_t i = 0; i < length; ++i) {
    const char byte = data[i];
    if (IsUnreserved(byte) ||
        std::memchr(allowed.GetData(), byte, static_cast<size_t>(allowed.GetLength())) != nullptr) {
      edit.AppendByte(byte);
      continue;
    }
    // The unsigned value gives the right digits for bytes above 0x7f: a UTF-8 byte 0xc3 becomes
    // "%c3", and a space becomes "%20".
    const uint8_t value = static_cast<uint8_t>(byte);
    const char escape[3] = {'%', kHexDigits[value >> 4], kHexDigits[value & 0xf]};
    edit.Append(escape, sizeof(escape));
  }
  return FromEdit(edit);
}

CXString PercentDecode(CXStringArgument text) {
  const char* data = text.GetData();
  const int64_t length = LengthBeforeZero(text);
  CXStringEdit edit;
  for (int64_t i = 0; i < length; ++i) {
    const char byte = data[i];
    // The length test keeps both digit reads inside the text, so a trailing "%4" is copied as it
    // is.
    if (byte == '%' && length - i >= 3) {
      const int high = HexDigitValue(data[i + 1]);
      const int low = HexDigitValue(data[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%41" gives 'A', and i += 2 with the loop's increment moves past all three bytes. "%00"
        // puts a zero byte into the result.
        edit.AppendByte(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    // '+' becomes a space only outside an escape, so "%2B" still gives '+'.
    edit.AppendByte(byte == '+' ? ' ' : byte);
  }
  return FromEdit(edit);
}
