// CXString.cpp - building, sharing and releasing string values.
#include "foundation/CXString.h"

#include "foundation/CXLockPool.h"
#include "foundation/CXReleaseTable.h"
#include "foundation/CXSmallObjectAllocator.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Set once the release table has its kind-2 routine. The first block is normally made by a
// static initialiser before a second thread exists; the steps are safe to repeat anyway.
std::atomic<bool> g_releaseTableReady{false};

// Holds the lock-pool slot of one word.
class ScopedWordLock {
 public:
  // The slot is taken for the word's address, so two CXString objects that share a block still
  // lock different slots. The destructor lets it go on every path out of the scope.
  explicit ScopedWordLock(const void* word) : m_word(word) { LockPool::Lock(m_word); }
  ~ScopedWordLock() { LockPool::Unlock(m_word); }
  ScopedWordLock(const ScopedWordLock&) = delete;
  ScopedWordLock& operator=(const ScopedWordLock&) = delete;

 private:
  const void* m_word;
};

// Holds the lock-pool slots of two words, in ascending slot order.
class ScopedWordPairLock {
 public:
  // Both slots are held together, so neither word can be swapped by another thread while one is
  // read and the other is written.
  ScopedWordPairLock(const void* first, const void* second) : m_first(first), m_second(second) {
    LockPool::LockPair(m_first, m_second);
  }
  ~ScopedWordPairLock() { LockPool::UnlockPair(m_first, m_second); }
  ScopedWordPairLock(const ScopedWordPairLock&) = delete;
  ScopedWordPairLock& operator=(const ScopedWordPairLock&) = delete;

 private:
  const void* m_first;
  const void* m_second;
};

// Only a block word (nonzero and even) carries a reference, so empty and inline words are skipped.
// Callers hold the source word's slot, so the word still names the block it was loaded from when
// the count is raised.
void AddReference(uint64_t word) {
  if (word != 0 && (word & 1) == 0) {
    reinterpret_cast<CXStringBlock*>(word)->m_countWord.fetch_add(kCountWordReference,
                                                                  std::memory_order_relaxed);
  }
}

// Pointer values this close to zero are taken for "no text" rather than dereferenced.
bool IsNoText(const char* text) {
  const uint64_t value = reinterpret_cast<uintptr_t>(text);
  // In unsigned arithmetic this holds for 0 to 4095 and, by wrap-around, for -4095 to -1. For
  // example, 0x10 gives 0x100F <= 0x1FFE (true), -1 gives 4094 (true), and 4096 gives 8191
  // (false).
  return value + 4095 <= 2 * 4095;
}

char ToUpperAscii(char c) {
  // Only 'a' to 'z' change, so bytes of 0x80 and above stay as they are whether char is signed or
  // not.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

// ---- Building values ----

uint64_t CXString::InlineWord(const char* data, int64_t length) {
  // Starting from zero leaves every byte after the text at zero, so an inline text of up to 6
  // bytes in bytes 1 to 6 always has a zero byte after it for GetData.
  uint64_t word = 0;
  std::memcpy(reinterpret_cast<char*>(&word) + 1, data, static_cast<size_t>(length));
  // The tag 2n + 1 makes the word odd, and GetLength halves it. For "abc" the low byte is 7, and
  // int8(7) / 2 = 3.
  return word | static_cast<uint64_t>(2 * length + 1);
}

template <class Fill>
uint64_t CXString::BuildWord(int64_t length, Fill&& fill) {
  // A length of 0 or less gives the empty word, and fill is never called.
  if (length <= 0) {
    return 0;
  }
  if (length <= kInlineCapacity) {
    char text[8] = {};
    fill(text);
    return InlineWord(text, length);
  }
  // NewBlock has already written the zero byte after length, so fill writes only the text.
  CXStringBlock* block = NewBlock(length);
  fill(block->GetText());
  // The block's one reference goes to the new value.
  return reinterpret_cast<uint64_t>(block);
}

uint64_t CXString::MakeWord(const void* data, int64_t length) {
  // Null data gives the empty word even when length is positive.
  if (data == nullptr) {
    return 0;
  }
  return BuildWord(length,
                   [&](char* text) { std::memcpy(text, data, static_cast<size_t>(length)); });
}

uint64_t CXString::MakeCStringWord(const char* text) {
  if (IsNoText(text)) {
    return 0;
  }
  return MakeWord(text, static_cast<int64_t>(std::strlen(text)));
}

CXStringBlock* CXString::NewBlock(int64_t length) {
  // This also creates the calling thread's small-object cache through GetThreadCache before
  // Current is used on the next line.
  InitialiseReleaseTable();
  const size_t textBytes = static_cast<size_t>(length) + 1;
  // The request is the header plus the text. For length 7 that is 32 + 8 = 40 bytes, which is
  // class (39 >> 4) = 2, a 48-byte block. Length 300 needs 333 bytes and goes to the heap.
  void* memory = SmallObjectCache::Current()->Allocate(CXStringBlock::kHeaderBytes +
                                                       std::max<size_t>(textBytes, 4));
  CXStringBlock* block = new (memory) CXStringBlock();
  // 0x102 is one reference (0x100) plus release kind 2.
  block->InitCount();
  if (!GlobalLocksExist()) {
    CreateGlobalLocks();
    // This runs again once the global locks exist. It returns at once when the flag is already
    // set.
    InitialiseReleaseTable();
  }
  block->GetText()[length] = 0;
  // ReleaseSmallObjectBlock frees header + m_capacity bytes, so that size has to fall in the same
  // class that Allocate used.
  block->m_capacity = textBytes;
  block->m_length = static_cast<uint64_t>(length);
  return block;
}

CXStringBlock* CXString::AllocateBlock(const void* data, int64_t length) {
  if (data == nullptr || length <= 0) {
    return nullptr;
  }
  // Unlike BuildWord, this always makes a block, even for 1 to 6 bytes.
  CXStringBlock* block = NewBlock(length);
  std::memcpy(block->GetText(), data, static_cast<size_t>(length));
  return block;
}

CXString CXString::FromCString(const char* text) {
  return Adopt(MakeCStringWord(text));
}

CXString CXString::FromBytes(const void* data, int64_t length) {
  return Adopt(MakeWord(data, length));
}

CXString CXString::FromArgument(CXStringArgument text) {
  return Adopt(MakeWord(text.GetData(), text.GetLength()));
}

CXString CXString::FromRange(const char* begin, const char* end) {
  if (begin == nullptr || begin >= end) {
    return CXString();
  }
  return Adopt(MakeWord(begin, end - begin));
}

CXString CXString::FromBlock(CXStringBlock* block) {
  if (block == nullptr || block->m_length == 0) {
    return CXString();
  }
  const int64_t length = static_cast<int64_t>(block->m_length);
  // A short block is copied inline, and no reference is taken.
  if (length <= kInlineCapacity) {
    return Adopt(InlineWord(block->GetText(), length));
  }
  // The new value needs its own reference, because the caller keeps the one it holds.
  block->m_countWord.fetch_add(kCountWordReference, std::memory_order_relaxed);
  return Adopt(reinterpret_cast<uint64_t>(block));
}

CXString CXString::Concatenate(CXStringArgument first, CXStringArgument second) {
  return Adopt(BuildWord(first.GetLength() + second.GetLength(), [&](char* text) {
    std::memcpy(text, first.GetData(), static_cast<size_t>(first.GetLength()));
    std::memcpy(text + first.GetLength(), second.GetData(),
                static_cast<size_t>(second.GetLength()));
  }));
}

CXString CXString::HexEncode(CXStringArgument bytes) {
  // The output length doubles. For example, byte 0xA7 writes 'a' then '7'; 3 bytes give 6 digits
  // inline, and 4 bytes give 8 digits in a block.
  return Adopt(BuildWord(2 * bytes.GetLength(), [&](char* text) {
    for (int64_t i = 0; i < bytes.GetLength(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes.GetData()[i]);
      text[2 * i] = kHexDigits[byte >> 4];
      text[2 * i + 1] = kHexDigits[byte & 0x0f];
    }
  }));
}

// ---- Copying and assignment ----

void CXString::Copy(const CXString& source) {
  const uint64_t word = source.LoadWord();
  // An inline word is loaded whole in one atomic read and holds no reference, so no slot is
  // needed.
  if ((word & 1) != 0) {
    StoreWord(word);  // An inline word is read whole; it holds no reference.
    return;
  }
  ScopedWordPairLock lock(&m_word, &source.m_word);
  // The word is read again under the slots, because another thread may have replaced the source
  // between the first load and the lock.
  const uint64_t shared = source.LoadWord();
  StoreWord(shared);
  AddReference(shared);
}

void CXString::MoveConstruct(CXString& source) {
  StoreWord(source.LoadWord());
  source.StoreWord(0);
}

void CXString::CopyAssign(const CXString& other) {
  // Equal words hold the same inline bytes or the same block, so there is nothing to change. This
  // also covers self-assignment.
  if (LoadWord() == other.LoadWord()) {
    return;
  }
  uint64_t old = 0;
  {
    ScopedWordPairLock lock(&m_word, &other.m_word);
    old = LoadWord();
    const uint64_t shared = other.LoadWord();
    StoreWord(shared);
    AddReference(shared);
  }
  // The old value is released after both slots are let go, so the release routine never runs while
  // a lock-pool slot is held.
  ReleaseWord(old);
}

void CXString::MoveAssign(CXString& other) {
  if (LoadWord() == other.LoadWord()) {
    return;
  }
  uint64_t old = 0;
  {
    ScopedWordPairLock lock(&m_word, &other.m_word);
    old = LoadWord();
    StoreWord(other.LoadWord());
    other.StoreWord(0);
  }
  ReleaseWord(old);
}

void CXString::Clear() {
  // An empty string returns without taking its slot.
  if (LoadWord() == 0) {
    return;
  }
  uint64_t old = 0;
  {
    ScopedWordLock lock(&m_word);
    old = LoadWord();
    StoreWord(0);
  }
  ReleaseWord(old);
}

void CXString::Assign(const void* data, int64_t length) {
  MoveAssignWord(MakeWord(data, length));
}

void CXString::AssignCString(const char* text) {
  // An empty C string clears at once instead of building a value of length 0.
  if (IsNoText(text) || text[0] == 0) {
    Clear();
    return;
  }
  MoveAssignWord(MakeCStringWord(text));
}

void CXString::AssignArgument(CXStringArgument text) {
  if (text.IsEmpty()) {
    Clear();
    return;
  }
  MoveAssignWord(MakeWord(text.GetData(), text.GetLength()));
}

void CXString::AssignHexEncoded(const void* data, int64_t length) {
  // The new value is built before this string is touched, so data may point into this string's own
  // text.
  CXString value = HexEncode(CXStringArgument(static_cast<const char*>(data), length));
  MoveAssign(value);
}

void CXString::Append(CXStringArgument text) {
  // Concatenate copies both texts before MoveAssign releases the old value, so text may view this
  // string's block.
  CXString value = Concatenate(AsArgument(), text);
  MoveAssign(value);
}

bool CXString::TryMakeInline(CXStringArgument text) {
  if (text.GetLength() > kInlineCapacity) {
    return false;
  }
  // An empty text stores the empty word 0, never an inline word of length 0.
  MoveAssignWord(text.IsEmpty() ? 0 : InlineWord(text.GetData(), text.GetLength()));
  return true;
}

void CXString::ReleaseBlock(CXStringBlock* block) {
  ReleaseCountWord(block, &block->m_countWord);
}

// ---- Access and comparison ----

CXStringArgument CXString::GetView(int64_t start, int64_t end) const {
  const uint64_t length = static_cast<uint64_t>(GetLength());
  // With length 10, start 2 and end -1, end becomes a huge unsigned value, bound is 10, and the
  // view is the 8 bytes [2, 10). A start of -1 is at or above any bound, so it gives an empty
  // view.
  const uint64_t bound = std::min(static_cast<uint64_t>(end), length);
  if (static_cast<uint64_t>(start) >= bound) {
    return CXStringArgument();
  }
  return CXStringArgument(GetData() + start, static_cast<int64_t>(bound) - start);
}

CXString CXString::Left(int64_t n) const {
  if (n <= 0) {
    return CXString();
  }
  if (n >= GetLength()) {
    // The copy shares the block instead of copying bytes.
    return *this;
  }
  return FromBytes(GetData(), n);
}

CXString CXString::Right(int64_t n) const {
  if (n <= 0) {
    return CXString();
  }
  const int64_t length = GetLength();
  if (n >= length) {
    return *this;
  }
  // For length 10 and n 3, these are bytes 7 to 9.
  return FromBytes(GetData() + length - n, n);
}

bool CXString::Equals(const CXString& other) const {
  if (LoadWord() == other.LoadWord()) {
    return true;
  }
  return EqualsArgument(other.AsArgument());
}

bool CXString::EqualsArgument(CXStringArgument text) const {
  const int64_t length = GetLength();
  // The lengths are compared first, so memcmp never reads past either text.
  return length == text.GetLength() &&
         std::memcmp(GetData(), text.GetData(), static_cast<size_t>(length)) == 0;
}

bool CXString::EqualsCString(const char* text) const {
  if (text == nullptr) {
    return IsEmpty();
  }
  return EqualsArgument(CXStringArgument(text));
}

// Both texts end in a zero byte, and strcmp compares bytes as unsigned values.
bool CXString::Less(const CXString& other) const {
  // Comparison stops at the first zero byte, so "ab\0c" and "ab\0d" are neither less nor greater
  // than each other.
  return std::strcmp(GetData(), other.GetData()) < 0;
}

bool CXString::Greater(const CXString& other) const {
  return std::strcmp(GetData(), other.GetData()) > 0;
}

int64_t CXString::FindEqualsSign() const {
  const char* data = GetData();
  // memchr scans the full length, so an '=' after an embedded zero byte is still found.
  const void* found = std::memchr(data, '=', static_cast<size_t>(GetLength()));
  return found == nullptr ? -1 : static_cast<const char*>(found) - data;
}

// ---- Change in place ----

void CXString::Erase(int64_t start, int64_t end) {
  start = std::max<int64_t>(start, 0);
  const int64_t length = GetLength();
  // The start >= end test uses the unclamped end, so an end below start removes nothing.
  if (start >= end || start >= length) {
    return;
  }
  end = std::min(end, length);
  if (start == 0 && end == length) {
    Clear();
    return;
  }
  const char* data = GetData();
  // For length 10, start 3 and end 5, the new text has 8 bytes: 0 to 2, then 5 to 9. The old value
  // stays alive until the new word is moved in, so data remains valid while fill runs.
  MoveAssignWord(BuildWord(start + (length - end), [&](char* text) {
    std::memcpy(text, data, static_cast<size_t>(start));
    std::memcpy(text + start, data + end, static_cast<size_t>(length - end));
  }));
}

void CXString::MakeUpper() {
  if (IsEmpty()) {
    return;
  }
  const char* data = GetData();
  // A new value is built even when no letter changes.
  MoveAssignWord(BuildWord(GetLength(), [&](char* text) {
    std::transform(data, data + GetLength(), text, ToUpperAscii);
  }));
}

void CXString::MakeLower() {
  if (IsEmpty()) {
    return;
  }
  const char* data = GetData();
  MoveAssignWord(BuildWord(GetLength(), [&](char* text) {
    std::transform(data, data + GetLength(), text, ToLowerAscii);
  }));
}

CXString CXString::MakeUpper(CXString&& source) {
  CXString upper(std::move(source));
  upper.MakeUpper();
  return upper;
}

// ---- Release table and hashes ----

void InitialiseReleaseTable() {
  // The acquire load pairs with the release store below, so a thread that sees true also sees the
  // table entry written before it.
  if (g_releaseTableReady.load(std::memory_order_acquire)) {
    return;
  }
  static_cast<void>(SmallObjectPool::GetThreadCache());
  CXReleaseEntry* table = CreateReleaseTable();
  table[CXStringBlock::kReleaseKind].context = nullptr;
  // Blocks whose count word carries kind 2 are released through this routine.
  table[CXStringBlock::kReleaseKind].routine = &ReleaseSmallObjectBlock;
  g_releaseTableReady.store(true, std::memory_order_release);
}

void ReleaseSmallObjectBlock(CXReleaseEntry* /*entry*/, void* block) {
  auto* stringBlock = static_cast<CXStringBlock*>(block);
  const size_t bytes = CXStringBlock::kHeaderBytes + stringBlock->m_capacity;
  // The destructor runs before the memory goes back to the cache.
  stringBlock->~CXStringBlock();
  // The block goes to the freeing thread's cache, which may be a different cache from the one it
  // came from; Free accepts that.
  SmallObjectCache::Current()->Free(block, bytes);
}

uint32_t HashStringData(const void* data, int64_t length) {
  if (data == nullptr) {
    return 0;
  }
  unsigned char lengthBytes[8];
  // The length is written out byte by byte, so the hash does not depend on the machine's byte
  // order. For example, length 5 gives 05 followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) {
    lengthBytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(length) >> (8 * i));
  }
  uLong hash = crc32(0, lengthBytes, sizeof(lengthBytes));
  const auto* bytes = static_cast<const Bytef*>(data);
  if (length <= 0) {
    return static_cast<uint32_t>(hash);
  }
  if (length <= 256) {
    return static_cast<uint32_t>(crc32(hash, bytes, static_cast<uInt>(length)));
  }
  // For length 1000 this hashes bytes 0 to 127 and 872 to 999. Texts of equal length that differ
  // only between those ranges hash alike.
  hash = crc32(hash, bytes, 128);
  return static_cast<uint32_t>(crc32(hash, bytes + length - 128, 128));
}

uint64_t HashPointerStringKey(const void* pointer, const CXString& text) {
  const uint64_t pointerValue = reinterpret_cast<uintptr_t>(pointer);
  uint64_t h1 = 0xcbf29ce484222325ull;
  for (int i = 0; i < 8; ++i) {
    // The pointer's bytes are fed in low byte first.
    h1 ^= (pointerValue >> (8 * i)) & 0xff;
    h1 *= 0x100000001b3ull;
  }
  const uint64_t h2 = HashStringData(text.GetData(), text.GetLength());
  constexpr uint64_t kGolden = 0x9e3779b9;
  const uint64_t seed = h1 + kGolden;
  // The shifts of seed spread the pointer hash's bits before they are mixed with the string hash,
  // so swapping the two inputs gives a different result.
  return seed ^ (h2 + kGolden + (seed << 6) + (seed >> 2));
}
