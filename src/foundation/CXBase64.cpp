// CXBase64.cpp - base64 encoding of texts and the character-wise decoder.
#include "foundation/CXBase64.h"

#include "foundation/CXStringEdit.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 19;  // 76 characters.

// The value of each byte as an alphabet character, -1 for every other byte.
constexpr std::array<int8_t, 256> MakeValueTable() {
  std::array<int8_t, 256> table{};
  for (int8_t& value : table) {
    value = -1;
  }
  for (int value = 0; value < 64; ++value) {
    table[static_cast<uint8_t>(kAlphabet[value])] = static_cast<int8_t>(value);
  }
  return table;
}
// Built at compile time. '=' is not in the alphabet, so it maps to -1 and Put handles it
// separately.
constexpr std::array<int8_t, 256> kValues = MakeValueTable();

bool IsSkippedSpace(char character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

}  // namespace

// count is 1 to 3. Bytes past count are never read and count as 0, and each missing byte becomes
// one '='. For example, the single byte 0x4D gives bits 0x4D0000 and six-bit values 19 and 16, so
// the output is "TQ==".
void Base64EncodeGroup(const uint8_t* bytes, int count, char characters[4]) {
  const uint32_t bits = (static_cast<uint32_t>(bytes[0]) << 16) |
                        (count > 1 ? static_cast<uint32_t>(bytes[1]) << 8 : 0) |
                        (count > 2 ? static_cast<uint32_t>(bytes[2]) : 0);
  characters[0] = kAlphabet[(bits >> 18) & 0x3f];
  characters[1] = kAlphabet[(bits >> 12) & 0x3f];
  characters[2] = count > 1 ? kAlphabet[(bits >> 6) & 0x3f] : '=';
  characters[3] = count > 2 ? kAlphabet[bits & 0x3f] : '=';
}

CXString Base64Encode(CXStringArgument data, CXStringArgument separator) {
  const int64_t fullGroups = data.GetLength() / 3;
  const int remainder = static_cast<int>(data.GetLength() % 3);
  // The whole length is known in advance: four characters per group, a partial group included,
  // plus one separator per 19 full groups. For example, 57 bytes give 76 characters followed by
  // one separator.
  const int64_t length = (fullGroups + (remainder != 0 ? 1 : 0)) * 4 +
                         fullGroups / kGroupsPerLine * separator.GetLength();
  CXStringEdit edit;
  // Empty input and a failed SetLength both give the empty string.
  if (length == 0 || !edit.SetLength(length)) {
    return CXString();
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.GetData());
  char* out = edit.GetData();
  int groupsInLine = 0;
  for (int64_t group = 0; group < fullGroups; ++group, bytes += 3, out += 4) {
    Base64EncodeGroup(bytes, 3, out);
    // The separator follows every 19th full group, including the last one. A partial group never
    // adds one, which matches the length computed above.
    if (++groupsInLine == kGroupsPerLine) {
      std::memcpy(out + 4, separator.GetData(), static_cast<size_t>(separator.GetLength()));
      out += separator.GetLength();
      groupsInLine = 0;
    }
  }
  if (remainder != 0) {
    Base64EncodeGroup(bytes, remainder, out);
  }
  return CXString(edit.AsArgument());
}

char Base64Char(int value) {
  return value >= 0 && value < 64 ? kAlphabet[value] : 0;
}

// Bytes outside the alphabet give 0, the same as 'A'. Put reads kValues directly so it can tell
// the two apart.
int Base64Value(char character) {
  const int value = kValues[static_cast<uint8_t>(character)];
  return value < 0 ? 0 : value;
}

CXResult CXBase64Decoder::Put(char character, uint8_t bytes[3], int& byteCount) {
  // byteCount is reset first, so the caller can read it after any return. Once failed, the decoder
  // stays failed.
  byteCount = 0;
  if (m_failed) {
    return CXResult::BadData;
  }
  if (IsSkippedSpace(character)) {
    return CXResult::OK;
  }
  int value = kValues[static_cast<uint8_t>(character)];
  // '=' is accepted only as the third or fourth character of a group, and the place of the first
  // one is kept. m_paddingIndex is not reset when the group completes, so any non-space character
  // after a padded group fails.
  if (character == '=') {
    if (m_groupLength < 2) {
      m_failed = true;
      return CXResult::BadData;
    }
    if (m_paddingIndex < 0) {
      m_paddingIndex = m_groupLength;
    }
    value = 0;
  } else if (value < 0 || m_paddingIndex >= 0) {
    m_failed = true;
    return CXResult::BadData;
  }
  m_bits = (m_bits << 6) | static_cast<uint32_t>(value);
  if (++m_groupLength < 4) {
    return CXResult::OK;
  }
  bytes[0] = static_cast<uint8_t>(m_bits >> 16);
  bytes[1] = static_cast<uint8_t>(m_bits >> 8);
  bytes[2] = static_cast<uint8_t>(m_bits);
  // Padding at place 2 leaves one byte and padding at place 3 leaves two, so "TQ==" gives 0x4D
  // alone.
  byteCount = m_paddingIndex < 0 ? 3 : m_paddingIndex - 1;
  m_bits = 0;
  m_groupLength = 0;
  return CXResult::OK;
}

CXResult CXBase64Decoder::Finish() const {
  if (m_failed) {
    return CXResult::BadData;
  }
  // EndOfData means a group was left unfinished, as after "TWE" with no '='.
  return m_groupLength != 0 ? CXResult::EndOfData : CXResult::OK;
}
