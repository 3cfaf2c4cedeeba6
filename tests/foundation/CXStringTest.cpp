// CXStringTest.cpp - word layout, sharing, clamping rules, hashes and concurrent use.
#include "foundation/CXString.h"

#include "foundation/CXSmallObjectAllocator.h"

#include "foundation/support/TestText.h"
#include "foundation/support/TestThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tests for CXString, a one-word string that stores up to six bytes inline and keeps longer text
// in a shared, reference-counted CXStringBlock. The tests check the raw layout through LowByte and
// the block's count word, and follow how copies, moves, Clear and the block helpers add or drop
// references. They also cover the clamping rules of Erase, GetView, Left and Right, and
// comparisons that handle embedded zero bytes. Other tests pin the CRC-based and pointer-key
// hashes to fixed values, run concurrent copies against one shared word, and check which thread's
// small-object cache receives a block freed on another thread.
uint8_t LowByte(const CXString& text) {
  return *reinterpret_cast<const uint8_t*>(&text);
}

TEST(CXString, SixBytesInlineSevenInABlock) {
  // Six bytes stay inline: the low byte holds 2 * 6 + 1 = 13, an odd tag, and the text starts at
  // the word's second byte.
  const CXString six("abcdef");
  EXPECT_EQ(six.GetBlock(), nullptr);
  EXPECT_EQ(LowByte(six), 2 * 6 + 1);
  EXPECT_EQ(six.GetData(), reinterpret_cast<const char*>(&six) + 1);
  EXPECT_EQ(six.GetLength(), 6);
  EXPECT_EQ(Text(six), "abcdef");
  const CXString sixCopy(six);
  EXPECT_NE(sixCopy.GetData(), six.GetData());  // Inline copies share nothing.
  EXPECT_EQ(sixCopy, six);

  // Seven bytes need a block. Its count word is 0x102 with one owner, and each extra reference
  // adds 0x100. The capacity is 8, which is the length plus the terminator.
  const CXString seven("abcdefg");
  CXStringBlock* block = seven.GetBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->m_countWord.load(), 0x102);
  EXPECT_EQ(block->m_length, 7u);
  EXPECT_EQ(block->m_capacity, 8u);
  EXPECT_EQ(seven.GetData()[7], '\0');
  {
    const CXString copy(seven);
    EXPECT_EQ(copy.GetBlock(), block);
    EXPECT_EQ(block->m_countWord.load(), 0x202);
  }
  // Leaving the scope destroys the copy, which takes the count back to one owner.
  EXPECT_EQ(block->m_countWord.load(), 0x102);

  // Every constructor follows the same rule, whatever the source.
  EXPECT_EQ(CXString::FromBytes("abcdefg", 6).GetBlock(), nullptr);
  // The six-byte limit holds for the result whatever its source: 3 + 3 bytes stay inline and 3 + 4
  // bytes go to a block.
  EXPECT_NE(CXString::FromArgument(CXStringArgument("abcdefg")).GetBlock(), nullptr);
  EXPECT_EQ(CXString::Concatenate("abc", "def").GetBlock(), nullptr);
  EXPECT_NE(CXString::Concatenate("abc", "defg").GetBlock(), nullptr);
}

// The empty string's whole word is zero, yet GetData still points at a zero byte. A null C string
// and "" both compare equal to it. FromBytes with null data, and FromRange with a null end or with
// end at or before start, all give empty.
TEST(CXString, EmptyStringPointsAtAZeroByte) {
  const CXString empty;
  const CXString other;
  uint64_t word = 1;
  std::memcpy(&word, &empty, sizeof(word));
  EXPECT_EQ(word, 0u);
  ASSERT_NE(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetData()[0], '\0');
  EXPECT_EQ(empty.GetLength(), 0);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Equals(other));
  EXPECT_FALSE(empty.Less(other));
  EXPECT_FALSE(other.Less(empty));
  EXPECT_TRUE(empty.EqualsCString(nullptr));
  EXPECT_TRUE(empty.EqualsCString(""));
  EXPECT_FALSE(CXString("a").EqualsCString(nullptr));
  EXPECT_TRUE(CXString::FromCString("").IsEmpty());
  EXPECT_TRUE(CXString::FromBytes(nullptr, 5).IsEmpty());
  EXPECT_TRUE(CXString::FromRange("ab", nullptr).IsEmpty());
  const char* text = "abcdefgh";
  EXPECT_TRUE(CXString::FromRange(text + 3, text + 3).IsEmpty());
  EXPECT_TRUE(CXString::FromRange(text + 4, text + 3).IsEmpty());
  EXPECT_EQ(Text(CXString::FromRange(text + 1, text + 8)), "bcdefgh");
}

// Every pointer value within 4095 of zero, in either direction, is treated as no text. Assigning
// such a value also throws away the old contents.
TEST(CXString, PointerValuesNearZeroCountAsNoText) {
  for (intptr_t value = 1; value < 4096; ++value) {
    const auto* up = reinterpret_cast<const char*>(value);
    const auto* down = reinterpret_cast<const char*>(-value);
    ASSERT_TRUE(CXString::FromCString(up).IsEmpty()) << value;
    ASSERT_TRUE(CXString::FromCString(down).IsEmpty()) << -value;
    CXString assigned("was here");
    assigned.AssignCString(up);
    ASSERT_TRUE(assigned.IsEmpty()) << value;
  }
  CXString cleared("was here");
  cleared.AssignCString(nullptr);
  EXPECT_TRUE(cleared.IsEmpty());
}

TEST(CXString, EmbeddedZerosCountForEqualityNotForOrder) {
  // Equality compares every byte up to the stored length, so the bytes after the zero byte decide
  // it.
  const CXString x = CXString::FromBytes("ab\0x", 4);
  const CXString y = CXString::FromBytes("ab\0y", 4);
  const CXString ab("ab");
  EXPECT_EQ(x.GetLength(), 4);
  EXPECT_FALSE(x.Equals(y));
  EXPECT_FALSE(x.EqualsArgument(CXStringArgument("ab\0y", 4)));
  EXPECT_TRUE(x.EqualsArgument(CXStringArgument("ab\0x", 4)));
  EXPECT_FALSE(x.Equals(ab));
  // Ordering stops at the first zero byte, so these are not ordered either way.
  EXPECT_FALSE(x.Less(y));
  EXPECT_FALSE(y.Less(x));
  EXPECT_FALSE(x.Greater(y));
  EXPECT_FALSE(y.Greater(x));
  EXPECT_FALSE(x.Less(ab));
  EXPECT_FALSE(ab.Less(x));
}

// Bytes compare as unsigned, so 'z' (0x7A) sorts before the lead byte 0xC3. A string sorts before
// any longer string that starts with it.
TEST(CXString, OrdersBytesAsUnsigned) {
  const CXString z("z");
  const CXString accented("\xC3\xA9t\xC3\xA9");
  const CXString longAccented("\xC3\xA9t\xC3\xA9 long text");
  EXPECT_TRUE(z.Less(accented));
  EXPECT_FALSE(accented.Less(z));
  EXPECT_TRUE(accented.Greater(z));
  EXPECT_TRUE(z < longAccented);
  EXPECT_TRUE(CXString("abc") < CXString("abd"));
  EXPECT_TRUE(CXString("ab") < CXString("abc"));
  EXPECT_FALSE(CXString("abc") < CXString("abc"));
}

TEST(CXString, MoveAssignOfTheSameBlockChangesNothing) {
  // first and second now share one block, which is why the count word reads 0x202.
  CXString first("a text in a block");
  CXString second(first);
  CXStringBlock* block = first.GetBlock();
  ASSERT_EQ(block->m_countWord.load(), 0x202);
  // Moving from a word that already holds the same block does nothing, and the source keeps its
  // reference.
  second = std::move(first);
  EXPECT_EQ(first.GetBlock(), block);  // The source keeps its value.
  EXPECT_EQ(second.GetBlock(), block);
  EXPECT_EQ(block->m_countWord.load(), 0x202);

  // third drops its own block and takes first's reference, so first is left empty and the shared
  // count stays at 0x202.
  CXString third("another text");
  third = std::move(first);
  EXPECT_TRUE(first.IsEmpty());
  EXPECT_EQ(third.GetBlock(), block);
  EXPECT_EQ(block->m_countWord.load(), 0x202);

  third = third;  // Self-assignment: same word.
  EXPECT_EQ(block->m_countWord.load(), 0x202);
  // Clearing second releases its reference, which leaves third as the only owner.
  second.Clear();
  EXPECT_TRUE(second.IsEmpty());
  EXPECT_EQ(block->m_countWord.load(), 0x102);
}

TEST(CXString, EraseClampsItsRange) {
  struct Case {
    int64_t start;
    int64_t end;
    const char* expected;
  };
  // Erase clamps its range. An end past the length is cut to the length, and a negative start or
  // end becomes 0. A start at or after the end erases nothing. For example {-4, 2} erases 0..2 to
  // give "cdefgh", while {-4, -2} becomes 0..0 and changes nothing.
  const Case cases[] = {
      {2, 100, "ab"},     {0, 100, ""}, {5, 3, "abcdefgh"},   {-4, 2, "cdefgh"}, {3, 5, "abcfgh"},
      {8, 9, "abcdefgh"}, {0, 8, ""},   {-4, -2, "abcdefgh"}, {7, 8, "abcdefg"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << row.start << ".." << row.end);
    CXString text("abcdefgh");
    text.Erase(row.start, row.end);
    EXPECT_EQ(Text(text), row.expected);
    // After an erase, the text is stored inline if six bytes or fewer remain and stays in a block
    // otherwise.
    EXPECT_EQ(text.GetBlock() == nullptr, std::strlen(row.expected) <= 6);
  }
  CXString truncated("abcdefgh");
  truncated.Truncate(3);
  EXPECT_EQ(Text(truncated), "abc");
}

TEST(CXString, ViewsAndPartsClampTheirPositions) {
  const CXString text("abcdefgh");
  struct ViewCase {
    int64_t start;
    int64_t end;
    const char* expected;
  };
  // GetView clamps differently from Erase. A negative start gives an empty view, while a negative
  // end means the end of the text, so {2, -1} gives "cdefgh". The data pointer is never null, even
  // for an empty view.
  const ViewCase views[] = {
      {2, 100, "cdefgh"}, {8, 100, ""}, {-1, 3, ""}, {2, -1, "cdefgh"}, {3, 3, ""}, {0, 2, "ab"},
  };
  for (const ViewCase& row : views) {
    SCOPED_TRACE(testing::Message() << "view " << row.start << ".." << row.end);
    const CXStringArgument view = text.GetView(row.start, row.end);
    EXPECT_EQ(Text(view), row.expected);
    ASSERT_NE(view.GetData(), nullptr);
  }
  EXPECT_EQ(Text(text.Mid(5)), "fgh");

  struct PartCase {
    const char* name;
    CXString part;
    const char* expected;
  };
  // A count of zero or less gives an empty part, and a count past the length gives the whole text.
  // Right(7) takes the last seven bytes.
  const PartCase parts[] = {
      {"Left(-1)", text.Left(-1), ""},    {"Left(0)", text.Left(0), ""},
      {"Left(3)", text.Left(3), "abc"},   {"Left(100)", text.Left(100), "abcdefgh"},
      {"Right(3)", text.Right(3), "fgh"}, {"Right(100)", text.Right(100), "abcdefgh"},
      {"Right(-5)", text.Right(-5), ""},  {"Right(7)", text.Right(7), "bcdefgh"},
  };
  for (const PartCase& row : parts) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(row.part), row.expected);
  }
  EXPECT_EQ(text.Left(100).GetBlock(), text.GetBlock());  // The whole string is shared.
}

TEST(CXString, AssignmentsAndEdits) {
  CXString path("C:\\folder\\file");
  path.Append(".abku");
  EXPECT_EQ(Text(path), "C:\\folder\\file.abku");
  CXString twice("abcd");
  // Appending the string to itself works and doubles it.
  twice.Append(twice);
  EXPECT_EQ(Text(twice), "abcdabcd");

  CXString text;
  // With an explicit length, the zero byte and the bytes after it are kept, so the length is 8.
  text.Assign("ab\0cdefg", 8);
  EXPECT_EQ(text.GetLength(), 8);
  text.AssignArgument(CXStringArgument());
  EXPECT_TRUE(text.IsEmpty());
  text = "key=value";
  EXPECT_EQ(text.FindEqualsSign(), 3);
  EXPECT_EQ(CXString("novalue").FindEqualsSign(), -1);
  // FindEqualsSign scans the full length, past the zero byte, and returns 2.
  EXPECT_EQ(CXString::FromBytes("a\0=b", 4).FindEqualsSign(), 2);

  CXString mixed("aBc\xC3\xA9z-09");
  // Only ASCII letters change case. The bytes C3 A9, the hyphen and the digits stay as they are.
  mixed.MakeUpper();
  EXPECT_EQ(Text(mixed), "ABC\xC3\xA9Z-09");
  mixed.MakeLower();
  EXPECT_EQ(Text(mixed), "abc\xC3\xA9z-09");
  CXString source("shout it");
  // The static MakeUpper consumes its argument, which leaves the source empty.
  const CXString upper = CXString::MakeUpper(std::move(source));
  EXPECT_EQ(Text(upper), "SHOUT IT");
  EXPECT_TRUE(source.IsEmpty());

  CXString small("a long text before");
  // TryMakeInline replaces a block's text only when the new text fits in six bytes. Seven bytes
  // are refused, and the old text stays.
  EXPECT_TRUE(small.TryMakeInline("sixsix"));
  EXPECT_EQ(small.GetBlock(), nullptr);
  EXPECT_EQ(Text(small), "sixsix");
  EXPECT_FALSE(small.TryMakeInline("seven!!"));
  EXPECT_EQ(Text(small), "sixsix");
}

TEST(CXString, BlocksMadeDirectly) {
  // AllocateBlock gives null for null data or a zero length.
  EXPECT_EQ(CXString::AllocateBlock(nullptr, 5), nullptr);
  EXPECT_EQ(CXString::AllocateBlock("abc", 0), nullptr);

  // A fresh block holds one reference, 0x102, which belongs to the caller and is given back
  // through ReleaseBlock.
  CXStringBlock* shortBlock = CXString::AllocateBlock("abc", 3);
  ASSERT_NE(shortBlock, nullptr);
  EXPECT_EQ(shortBlock->m_countWord.load(), 0x102);
  // For text that fits inline, FromBlock copies the bytes and takes no reference, so the count
  // stays at 0x102.
  const CXString inlineCopy = CXString::FromBlock(shortBlock);
  EXPECT_EQ(inlineCopy.GetBlock(), nullptr);
  EXPECT_EQ(Text(inlineCopy), "abc");
  EXPECT_EQ(shortBlock->m_countWord.load(), 0x102);
  CXString::ReleaseBlock(shortBlock);

  CXStringBlock* longBlock = CXString::AllocateBlock("abcdefghij", 10);
  {
    // A long block is shared instead, which adds one reference while the string lives.
    const CXString shared = CXString::FromBlock(longBlock);
    EXPECT_EQ(shared.GetBlock(), longBlock);
    EXPECT_EQ(longBlock->m_countWord.load(), 0x202);
    EXPECT_EQ(Text(longBlock->GetView()), "abcdefghij");
  }
  EXPECT_EQ(longBlock->m_countWord.load(), 0x102);
  CXString::ReleaseBlock(longBlock);
}

TEST(CXString, HexEncode) {
  // Each byte becomes two lowercase hex digits, and zero bytes are encoded too.
  EXPECT_EQ(Text(CXString::HexEncode(CXStringArgument("\x00\xAB\xFF", 3))), "00abff");
  EXPECT_TRUE(CXString::HexEncode(CXStringArgument()).IsEmpty());
  CXString text("old");
  const unsigned char bytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  text.AssignHexEncoded(bytes, sizeof(bytes));
  EXPECT_EQ(Text(text), "deadbeef01");
}

// Expected values: zlib.crc32 of the length's 8 little-endian bytes followed by the text
// (or its first and last 128 bytes), computed independently.
TEST(CXString, HashStringData) {
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) {
    all[i] = static_cast<char>(i);
  }
  std::string pattern257(257, '\0');
  for (int i = 0; i < 257; ++i) {
    pattern257[i] = static_cast<char>((i * 7) % 256);
  }
  struct Case {
    const char* name;
    std::string text;
    uint32_t expected;
  };
  // 256 bytes are hashed whole. From 257 bytes on, only the first and last 128 bytes take part.
  const Case cases[] = {
      {"empty", "", 0x6522df69u},  // The CRC-32 of eight zero bytes.
      {"one byte", "a", 0xcbc75123u},
      {"eight bytes", "abcdefgh", 0x54652123u},
      {"embedded zero", std::string("ab\0cd", 5), 0x232909c1u},
      {"256 bytes, all hashed", all, 0x508484fdu},
      {"257 bytes, ends hashed", pattern257, 0x82b202dau},
      {"300 bytes", std::string(300, 'x'), 0xdfa6b7c0u},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HashStringData(row.text.data(), static_cast<int64_t>(row.text.size())), row.expected);
  }
  const CXString empty;
  EXPECT_EQ(HashStringData(empty.GetData(), empty.GetLength()), 0x6522df69u);
  // Null data gives 0. The empty CXString has a real pointer, so it hashes its zero length word
  // instead.
  EXPECT_EQ(HashStringData(nullptr, 0), 0u);

  // The middle of a long text does not take part.
  std::string middle(300, 'x');
  // With 300 bytes, the hashed ends cover offsets 0..127 and 172..299, so offset 150 falls outside
  // both while offset 10 is inside.
  middle[150] = 'y';
  EXPECT_EQ(HashStringData(middle.data(), 300), 0xdfa6b7c0u);
  std::string start(300, 'x');
  start[10] = 'y';
  EXPECT_NE(HashStringData(start.data(), 300), 0xdfa6b7c0u);
}

// Expected values computed independently from the FNV-1a and hash-combine definitions.
TEST(CXString, HashPointerStringKey) {
  EXPECT_EQ(HashPointerStringKey(reinterpret_cast<const void*>(0x12345678), CXString("key")),
            0x2363fa6337dd4ae4ull);
  EXPECT_EQ(HashPointerStringKey(nullptr, CXString()), 0xf4f7f28d8f0a16ffull);
  EXPECT_EQ(HashPointerStringKey(reinterpret_cast<const void*>(0x7ff612345670), "abcdefgh"),
            0x7a60ca4e3a2e3f43ull);
}

// Several threads copy from, assign to and clear one word. Afterwards every source block
// must hold exactly its own reference plus the shared word's, if it is the one there.
TEST(CXString, ConcurrentCopiesAndAssignmentsOfOneWord) {
  // Three block sources and one inline source, so the shared word switches between the two
  // layouts.
  const CXString sources[] = {
      CXString("the first long text"),
      CXString("the second long text"),
      CXString("the third long text"),
      CXString("inline"),
  };
  CXString shared(sources[0]);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::future<int>> results;
  for (int t = 0; t < kThreads; ++t) {
    results.push_back(std::async(std::launch::async, [&, t] {
      int strangers = 0;
      for (int i = 0; i < kRounds; ++i) {
        // Each thread offsets its pick by its own index, so the threads tend to store different
        // values at the same moment.
        const CXString& mine = sources[(t + i) % 4];
        // The rounds cycle through reading a copy, copy-assigning, move-assigning, and either
        // clearing or assigning into a local.
        switch (i % 4) {
          case 0: {
            const CXString copy(shared);
            bool known = copy.IsEmpty();
            for (const CXString& source : sources) {
              known = known || copy.Equals(source);
            }
            // A copy that is neither empty nor equal to some source counts as a stranger, and the
            // test expects none.
            strangers += known ? 0 : 1;
            break;
          }
          case 1:
            shared = mine;
            break;
          case 2: {
            CXString moved(mine);
            shared = std::move(moved);
            break;
          }
          default:
            // This holds on every sixteenth pass through this case (i % 64 == 3), so the word is
            // sometimes cleared while other threads copy it.
            if (i % 64 == 3) {
              shared.Clear();
            } else {
              CXString copy;
              copy = shared;
            }
            break;
        }
      }
      // The thread releases its small-object cache before the task returns.
      SmallObjectPool::ReleaseThreadCache(nullptr);
      return strangers;
    }));
  }
  for (auto& result : results) {
    // The two-minute wait makes a hang fail the test instead of blocking it.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
  }
  for (const CXString& source : sources) {
    CXStringBlock* block = source.GetBlock();
    if (block == nullptr) {
      continue;
    }
    SCOPED_TRACE(Text(source));
    // At the end the shared word holds at most one of the blocks, and only that block carries the
    // extra reference.
    const int64_t expected = shared.GetBlock() == block ? 0x202 : 0x102;
    EXPECT_EQ(block->m_countWord.load(), expected);
  }
}

TEST(CXString, LastReleaseOnAnotherThreadFeedsThatThreadsCache) {
  static_cast<void>(SmallObjectPool::GetThreadCache());
  CXString original("a text of some length");
  CXString copy(original);
  CXStringBlock* block = original.GetBlock();
  original.Clear();  // The copy now holds the only reference.
  ASSERT_EQ(block->m_countWord.load(), 0x102);
  // The text has 21 bytes, plus one terminator byte, which makes 22. This is the size class that
  // the block came from.
  const int sizeClass = SmallObjectCache::SizeClassOf(CXStringBlock::kHeaderBytes + 22);

  void* lastFreed = nullptr;
  ASSERT_TRUE(RunOnThread([&] {
    // Moving the copy into a local on the new thread and clearing it drops the last reference
    // there. The freed block then goes to that thread's free list, and back() is the most recent
    // entry.
    CXString taken(std::move(copy));
    taken.Clear();
    lastFreed = SmallObjectCache::Current()->GetFreeBlocks(sizeClass).back();
  }));
  EXPECT_EQ(lastFreed, block);
}

}  // namespace
