/*
 * Checks the MD5 code against fixed digests. The one-shot hex form is tested on the RFC 1321 suite
 * and on lengths around the 64-byte block edge. The raw digest is checked as 16 bytes. An
 * incremental CXMD5State fed in uneven pieces must match a known digest of the whole message, and
 * MakePadding is checked on its own. Each table row compares whole hex strings, so a failure
 * prints both digests.
 */
#include "foundation/CXMD5.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The message is a std::string rather than a C string, so a row can carry embedded zero bytes, as
// EmbeddedZero does by giving its length of 3 explicitly.
struct DigestCase {
  const char* name;
  std::string message;
  const char* hex;  // From RFC 1321's test suite, or from an independent MD5.
};

TEST(CXMD5, ReproducesRfc1321Suite) {
  const DigestCase cases[] = {
      {"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"EightyDigits",
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const DigestCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::string(ComputeMD5Hex(CXStringArgument(row.message)).GetData()), row.hex);
  }
}

// The 63, 64 and 65 byte rows check one byte short of a block, exactly one block and one byte into
// the next. The 128 byte row checks two whole blocks followed by a padding-only block.
TEST(CXMD5, PaddingBoundaries) {
  // 55 bytes leave room for the padding in one block; 56 need a second block.
  const DigestCase cases[] = {
      {"55", PatternBytes(55), "52c0e574e1198de5fe3f8f11440dcb1b"},
      {"56", PatternBytes(56), "46c9907fc908ee68b1e7b8e71286a518"},
      {"63", PatternBytes(63), "a62f6d59e837867693f042f5b8f5a236"},
      {"64", PatternBytes(64), "7160b8fb5e9e4023d549c3971fbaeead"},
      {"65", PatternBytes(65), "70bd662e7aefbda85a0f7244167b7897"},
      {"128", PatternBytes(128), "10b2da1a82f16d99a81a7203fe9f02cb"},
      {"EmbeddedZero", std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
  };
  for (const DigestCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::string(ComputeMD5Hex(CXStringArgument(row.message)).GetData()), row.hex);
  }
}

TEST(CXMD5, DigestIsSixteenRawBytes) {
  const CXString digest = ComputeMD5("abc");
  // These are the bytes of the "abc" hex digest in the suite above, read in pairs: ComputeMD5
  // returns the digest before hex encoding.
  const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                      0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  ASSERT_EQ(digest.GetLength(), 16);
  EXPECT_EQ(std::memcmp(digest.GetData(), expected, 16), 0);
}

TEST(CXMD5, StateFedInPiecesMatchesWholeMessage) {
  // Piece sizes that cross block edges in every way: empty, inside one block, filling
  // one exactly, and spanning several.
  const std::string message = PatternBytes(1000);
  // The index wraps through these sizes until the message runs out. Offsets go 0, 1, 64, 128, 193,
  // 200, 400, 400, 403 per cycle, and the third cycle reaches 999, so the final 7 is clipped by
  // min to 1 byte.
  const int pieceSizes[] = {0, 1, 63, 64, 65, 7, 200, 0, 3};
  CXMD5State state;
  size_t offset = 0;
  for (int size = 0; offset < message.size(); size = (size + 1) % 9) {
    const size_t take = std::min<size_t>(pieceSizes[size], message.size() - offset);
    state.Update(message.data() + offset, static_cast<int64_t>(take));
    offset += take;
  }
  // The raw digest may contain zero bytes and has no terminator, so it is wrapped with an explicit
  // length before hex encoding.
  uint8_t digest[CXMD5State::kDigestSize];
  state.Finish(digest);
  EXPECT_EQ(std::string(CXString::HexEncode(
                            CXStringArgument(reinterpret_cast<char*>(digest), sizeof(digest)))
                            .GetData()),
            "10046f077f2082ac19676b8079f1cb1a");
}

TEST(CXMD5, PaddingFollowsMessageLength) {
  struct PaddingCase {
    const char* name;
    uint64_t length;
    int size;
  };
  // The sizes follow from the 0x80 byte plus 8 length bytes, with zeros up to the next multiple of
  // 64. For example, 55 + 9 = 64 and 56 + 72 = 128, while 0 needs a full 64-byte padding block.
  const PaddingCase cases[] = {
      {"Empty", 0, 64},     {"FitsOneBlock", 55, 9}, {"NeedsNextBlock", 56, 72},
      {"OneShort", 63, 65}, {"WholeBlock", 64, 64},
  };
  for (const PaddingCase& row : cases) {
    SCOPED_TRACE(row.name);
    uint8_t padding[CXMD5State::kMaxPaddingSize];
    ASSERT_EQ(CXMD5State::MakePadding(row.length, padding), row.size);
    EXPECT_EQ(padding[0], 0x80);
    EXPECT_EQ((row.length + static_cast<uint64_t>(row.size)) % 64, 0u);
    // The bit count, little-endian, closes the padding.
    uint64_t bits = 0;
    // The last 8 padding bytes are read least significant first. For length 55 the size is 9, so
    // padding[1] holds 440 (0xB8) and the rest are zero.
    for (int byte = 0; byte < 8; ++byte) {
      bits |= static_cast<uint64_t>(padding[row.size - 8 + byte]) << (8 * byte);
    }
    EXPECT_EQ(bits, row.length * 8);
  }
}

}  // namespace
