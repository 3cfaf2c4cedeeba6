/*
 * Checks the stream helpers that hash a byte range with MD5 and that encode or decode Base64 from
 * one stream into another. Each test opens a source over fixed bytes and runs one helper. The
 * source is a read-only CXStreamStaticBuffer view, a CXStreamDynamicBuffer, or a FakeStream that
 * can limit write room, fail with a set result or hide its size. The test then compares the output
 * bytes, the returned result and where the source cursor ended.
 */
#include "io/CXStreamDigest.h"

#include "io/CXStreamDynamicBuffer.h"
#include "io/CXStreamStaticBuffer.h"
#include "io/StreamTestSupport.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the bytes from the start of the buffer's data to the end of its write window. A null data
// pointer maps to an empty string rather than building a string from null.
std::string Contents(CXStreamDynamicBuffer& buffer) {
  const uint8_t* end = buffer.EndWriteWindow();
  const uint8_t* begin = buffer.GetData();
  return begin == nullptr ? std::string()
                          : std::string(reinterpret_cast<const char*>(begin),
                                        reinterpret_cast<const char*>(end));
}

// One row of the MD5 table: a trace label, the input bytes, and the expected digest as lowercase
// hex.
struct DigestCase {
  const char* name;
  std::string message;
  const char* hex;
};

// RFC 1321's test suite, then the padding boundaries (one block up to 55 bytes, two from
// 56) and a long message; the last digests were computed with Python's hashlib.
const DigestCase kDigestCases[] = {
    {"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"A", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"Digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"Pattern55", PatternBytes(55), "52c0e574e1198de5fe3f8f11440dcb1b"},
    {"Pattern56", PatternBytes(56), "46c9907fc908ee68b1e7b8e71286a518"},
    {"Pattern63", PatternBytes(63), "a62f6d59e837867693f042f5b8f5a236"},
    {"Pattern64", PatternBytes(64), "7160b8fb5e9e4023d549c3971fbaeead"},
    {"Pattern65", PatternBytes(65), "70bd662e7aefbda85a0f7244167b7897"},
    {"Pattern100000", PatternBytes(100000), "59f08777fcd1aa2b8e0c8f892cfaae09"},
};

// Runs each row twice. The first pass uses a sized static view and checks the raw digest, its hex
// form and that the cursor moved by the message length. The second pass uses a readable-only
// FakeStream and checks that the hex helper gives the same digest.
TEST(CXStreamDigest, MD5OfAWholeStream) {
  for (const DigestCase& row : kDigestCases) {
    SCOPED_TRACE(row.name);
    CXStreamStaticBuffer view;
    view.OpenReadOnly(row.message.data(), row.message.size());
    const CXString digest = ComputeStreamMD5(&view, row.message.size());
    // ComputeStreamMD5 returns the raw digest bytes, so the length is 16 for every row, the empty
    // message included.
    EXPECT_EQ(digest.GetLength(), 16);
    EXPECT_EQ(Text(CXString::HexEncode(digest)), row.hex);
    EXPECT_EQ(view.GetPosition(), static_cast<int64_t>(row.message.size()));

    // The same through a stream without a window or a size.
    FakeStream unsized(row.message, CXStreamFlags::Readable);
    EXPECT_EQ(Text(ComputeStreamMD5Hex(&unsized, row.message.size())), row.hex);
  }
}

// The digest starts at the current position, not at zero, so it covers only bytes 100 to 399.
// Afterwards the cursor is at 100 + 300 = 400. A zero-length range then hashes nothing, matching
// the empty-message digest, and leaves the cursor at 400.
TEST(CXStreamDigest, MD5OfARangeLeavesTheSourceAtItsEnd) {
  CXStreamDynamicBuffer source;
  const std::string bytes = PatternBytes(1000);
  source.Write(bytes.data(), bytes.size());
  source.Seek(100, CXStreamSeekOrigin::Absolute);
  EXPECT_EQ(Text(ComputeStreamMD5Hex(&source, 300)), "6c7b0f8849637edb4b6d6c8b66f45f85");
  EXPECT_EQ(source.GetPosition(), 400);
  EXPECT_EQ(Text(ComputeStreamMD5Hex(&source, 0)), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(source.GetPosition(), 400);
}

// From position 980 only 20 of the 1000 bytes remain, so a 50-byte request runs short. Both
// helpers then return an empty string instead of a digest of the 20 bytes they got.
TEST(CXStreamDigest, MD5OfASourceThatEndsEarlyIsEmpty) {
  CXStreamDynamicBuffer source;
  const std::string bytes = PatternBytes(1000);
  source.Write(bytes.data(), bytes.size());
  source.Seek(980, CXStreamSeekOrigin::Absolute);
  {
    CapturedLog log;  // The short range is logged; the digest must still come out empty.
    EXPECT_TRUE(ComputeStreamMD5(&source, 50).IsEmpty());
    EXPECT_TRUE(ComputeStreamMD5Hex(&source, 50).IsEmpty());
  }
  // Each failed call still moves the cursor by the full 50 bytes: 980 + 50 + 50 = 1080, past the
  // 1000-byte end.
  EXPECT_EQ(source.GetPosition(), 1030 + 50);

  // A source that fails part-way, and one that can tell nothing about its size.
  FakeStream failing(bytes, CXStreamFlags::Readable);
  // The failing stream hands out at most 100 bytes per read and reports OutOfResources, so the
  // 1000-byte digest comes out empty.
  failing.maxReadPiece = 100;
  failing.SetResult(CXResult::OutOfResources);
  EXPECT_TRUE(ComputeStreamMD5(&failing, 1000).IsEmpty());
  // With 999 bytes and no size flag, the shortfall only shows when the stream runs dry, and the
  // result is still empty.
  FakeStream shortUnsized(bytes.substr(0, 999), CXStreamFlags::Readable);
  EXPECT_TRUE(ComputeStreamMD5(&shortUnsized, 1000).IsEmpty());
}

// The rows leave 0, 1 or 2 bytes after the whole 3-byte groups, giving no '=', two '=' or one '='.
// The 100-byte input becomes 34 groups, 136 characters, with no line break inserted.
TEST(CXStreamDigest, Base64EncodeStream) {
  const struct {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"Empty", "", ""},
      {"OneByte", "f", "Zg=="},
      {"TwoBytes", "fo", "Zm8="},
      {"ThreeBytes", "foo", "Zm9v"},
      {"SixBytes", "foobar", "Zm9vYmFy"},
      {"NoLineBreaks", PatternBytes(100),
       "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFBsiKTA3PkVMU1phaG92fYSLkpmgp661vMPK"
       "0djf5u30+wIJEBceJSwzOkFIT1ZdZGtyeYCHjpWco6qxuA=="},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStreamStaticBuffer source;
    source.OpenReadOnly(row.bytes.data(), row.bytes.size());
    CXStreamDynamicBuffer destination;
    // An empty source encodes to nothing and still returns OK.
    EXPECT_EQ(Base64EncodeStream(&destination, &source), CXResult::OK);
    EXPECT_EQ(Contents(destination), row.text);
  }
}

// The destination accepts only 5 bytes, so encoding 'foobar' stops after 'Zm9vY' and returns
// Failed. The bytes already accepted stay written.
TEST(CXStreamDigest, Base64EncodeStreamPassesFailuresOn) {
  CXStreamStaticBuffer source;
  source.OpenReadOnly("foobar", 6);
  FakeStream full("", CXStreamFlags::Writable);
  full.writeRoom = 5;
  EXPECT_EQ(Base64EncodeStream(&full, &source), CXResult::Failed);
  EXPECT_EQ(full.written, "Zm9vY");

  // When a sized, positioned source reports AccessDenied, the encoder returns that same result
  // instead of a generic failure.
  FakeStream failing(
      "foobar", CXStreamFlags::Readable | CXStreamFlags::SizeKnown | CXStreamFlags::Positioned);
  failing.SetResult(CXResult::AccessDenied);
  CXStreamDynamicBuffer destination;
  EXPECT_EQ(Base64EncodeStream(&destination, &failing), CXResult::AccessDenied);
}

// Whitespace is skipped anywhere, even between padding characters. BadData comes from padding
// before a group's third character, a letter after padding, a group after a padded one, or a
// character outside the alphabet. Groups decoded before an error stay written, so 'Zg==Zg=='
// leaves 'f'. Text ending mid-group returns EndOfData after the whole groups.
TEST(CXStreamDigest, Base64DecodeStream) {
  const struct {
    const char* name;
    const char* text;
    CXResult result;
    std::string bytes;  // What the destination holds afterwards.
  } cases[] = {
      {"Empty", "", CXResult::OK, ""},
      {"Groups", "Zm9vYmFy", CXResult::OK, "foobar"},
      {"OnePadding", "Zm8=", CXResult::OK, "fo"},
      {"TwoPaddings", "Zg==", CXResult::OK, "f"},
      {"WhiteSpaceBetweenGroups", "Zm9v YmE=\r\n", CXResult::OK, "fooba"},
      {"WhiteSpaceInsideGroup", "Zm\t9\nv", CXResult::OK, "foo"},
      {"WhiteSpaceInsidePadding", "Zg=\r\n=", CXResult::OK, "f"},
      {"PaddingFirst", "=Zm9", CXResult::BadData, ""},
      {"PaddingSecond", "Z=m9", CXResult::BadData, ""},
      {"AlphabetAfterPadding", "Zm=v", CXResult::BadData, ""},
      {"GroupAfterPaddedGroup", "Zg==Zg==", CXResult::BadData, "f"},
      {"ForeignCharacter", "Zm9v!", CXResult::BadData, "foo"},
      {"EndsInsideGroup", "Zm9vZm9", CXResult::EndOfData, "foo"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStreamStaticBuffer source;
    // The length comes from the C string, so the view excludes the terminating zero.
    source.OpenReadOnly(row.text, std::string(row.text).size());
    CXStreamDynamicBuffer destination;
    EXPECT_EQ(Base64DecodeStream(&destination, &source), row.result);
    EXPECT_EQ(Contents(destination), row.bytes);
  }
}

TEST(CXStreamDigest, Base64DecodeStreamPassesFailuresOn) {
  CXStreamStaticBuffer source;
  source.OpenReadOnly("Zm9vYmFy", 8);
  FakeStream full("", CXStreamFlags::Writable);
  full.writeRoom = 2;
  // With room for only 2 bytes, decoding stops after 'fo' of the first 3-byte group and returns
  // Failed.
  EXPECT_EQ(Base64DecodeStream(&full, &source), CXResult::Failed);
  EXPECT_EQ(full.written, "fo");
}

}  // namespace
