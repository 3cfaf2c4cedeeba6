// CXBase64.h - base64 text (RFC 4648: standard alphabet, '=' padding) of bytes, and
// the decoder that takes text one character at a time.
//
// The text forms live here; the stream forms drive the same group encoder and
// CXBase64Decoder over their streams.
#pragma once

#include "foundation/CXResult.h"
#include "foundation/CXString.h"

#include <cstdint>

// The base64 text of the bytes. The separator follows every 19th full group of three
// bytes (76 characters), so 57 bytes give 76 characters and then the separator; a final
// padded group does not count towards a line. An empty separator gives one line.
CXString Base64Encode(CXStringArgument data, CXStringArgument separator);

// The 4 characters of 1 to 3 bytes, with '=' in place of each missing byte.
void Base64EncodeGroup(const uint8_t* bytes, int count, char characters[4]);

// The alphabet character of a 6-bit value; 0 for any other value.
char Base64Char(int value);
// The 6-bit value of an alphabet character; 0 for any other character.
int Base64Value(char character);

// Decodes base64 text fed one character at a time. Space, tab, CR and LF are skipped
// anywhere; after a padded group only they may follow. Threads: one at a time.
//
//   CXBase64Decoder decoder;
//   for (char c : text) {
//     uint8_t bytes[3];
//     int count = 0;
//     if (decoder.Put(c, bytes, count) != CXResult::OK) ...;  // BadData
//     write count bytes;
//   }
//   if (decoder.Finish() != CXResult::OK) ...;  // EndOfData: the text ended inside a group
class CXBase64Decoder {
 public:
  // Takes the next character. When it completes a group, the group's 1 to 3 bytes are in
  // bytes and their number in byteCount; otherwise byteCount is 0. BadData for a
  // character outside the alphabet and white space, a '=' that is not the 3rd or 4th
  // character of its group, and anything but white space after a '='; the decoder then
  // refuses every further character.
  [[nodiscard]] CXResult Put(char character, uint8_t bytes[3], int& byteCount);
  // At the end of the text: EndOfData when a group is partly filled, else OK.
  [[nodiscard]] CXResult Finish() const;

 private:
  uint32_t m_bits = 0;      // The values of the group so far, 6 bits each.
  int m_groupLength = 0;    // Characters of the current group, '=' included: 0 to 3.
  int m_paddingIndex = -1;  // Where in its group the first '=' stood; never reset.
  bool m_failed = false;
};
