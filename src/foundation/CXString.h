// CXString.h - the framework's text value: one word, inline up to 6 bytes, else a shared block.
//
// The word is 0 for the empty text; an odd word holds 1 to 6 bytes inline (low byte 2n + 1,
// the bytes after it); any other word points to an immutable, reference-counted
// CXStringBlock. Copies share the block; every change builds a new value and swaps it in.
#pragma once

#include "foundation/CXStringArgument.h"

#include <atomic>
#include <cstdint>

struct CXReleaseEntry;

// The heap block behind a text of 7 bytes or more: four header words, then the text and a
// zero byte. Its bytes never change once it has been filled.
struct CXStringBlock {
  static constexpr int64_t kReleaseKind = 2;
  static constexpr int64_t kInitialCount = 0x102;  // One reference of release kind 2.
  static constexpr size_t kHeaderBytes = 32;

  uint64_t m_reserved = 0;  // Unused by string code.
  // References x 256 plus the release kind; changed only by atomic operations.
  std::atomic<int64_t> m_countWord{0};
  uint64_t m_length = 0;
  uint64_t m_capacity = 0;  // m_length + 1: the text and its zero byte.

  char* GetText() { return reinterpret_cast<char*>(this + 1); }
  const char* GetText() const { return reinterpret_cast<const char*>(this + 1); }
  CXStringArgument GetView() const {
    return CXStringArgument(GetText(), static_cast<int64_t>(m_length));
  }
  // Sets the count word to one reference of kind 2.
  void InitCount() { m_countWord.exchange(kInitialCount); }
};
static_assert(sizeof(CXStringBlock) == CXStringBlock::kHeaderBytes);

// Bytes are UTF-8 by convention but may be anything: operations that take a length keep
// embedded zero bytes; construction from a const char* and ordering stop at the first one.
// No operation reports an error: positions are clamped as each operation says.
//
// Threads: different words that share a block may be used on any threads. One word may be
// copied from and assigned to (copy, assignment, move-assignment, Clear) from several threads
// at once: those take the word's lock-pool slot. Destruction, move construction and reading
// the data or length take no lock, so no other thread may assign the word meanwhile.
class CXString {
 public:
  static constexpr int64_t kInlineCapacity = 6;

  CXString() { InitEmpty(); }
  CXString(const char* text) : m_word(MakeCStringWord(text)) {}  // Implicit, like a literal.
  explicit CXString(CXStringArgument text) : m_word(MakeWord(text.GetData(), text.GetLength())) {}
  CXString(const CXString& other) { Copy(other); }
  CXString(CXString&& other) noexcept { MoveConstruct(other); }
  ~CXString() { Release(); }

  CXString& operator=(const CXString& other) {
    CopyAssign(other);
    return *this;
  }
  CXString& operator=(CXString&& other) noexcept {
    MoveAssign(other);
    return *this;
  }
  CXString& operator=(const char* text) {
    AssignCString(text);
    return *this;
  }

  bool operator==(const CXString& other) const { return Equals(other); }
  bool operator==(const char* text) const { return EqualsCString(text); }
  bool operator<(const CXString& other) const { return Less(other); }

  // ---- Construction ----

  // A null pointer, or one within 4095 of zero, counts as no text; otherwise the text up to
  // its zero byte.
  static CXString FromCString(const char* text);
  // Empty for null data or a length of 0 or less.
  static CXString FromBytes(const void* data, int64_t length);
  static CXString FromArgument(CXStringArgument text);
  // The bytes [begin, end); empty when begin is null or not below end.
  static CXString FromRange(const char* begin, const char* end);
  // Shares the block (or copies 1 to 6 bytes inline); the caller keeps its own reference.
  static CXString FromBlock(CXStringBlock* block);
  // A new block holding the bytes and one reference, the caller's; null for null data or a
  // length of 0 or less. Sets up the release table, the global locks and the calling
  // thread's small-object cache when they are missing, so it works before start-up.
  static CXStringBlock* AllocateBlock(const void* data, int64_t length);
  static CXString Concatenate(CXStringArgument first, CXStringArgument second);
  // Two lower-case digits per byte, high nibble first.
  static CXString HexEncode(CXStringArgument bytes);

  // ---- Assignment: the old value is released after the new one is in place ----

  // Nothing when both words are equal; else shares the other's value.
  void CopyAssign(const CXString& other);
  // Nothing when both words are equal (other keeps its value); else takes other's word and
  // leaves other empty.
  void MoveAssign(CXString& other);
  void Assign(const void* data, int64_t length);
  // Null, no text (see FromCString) or an empty text clears.
  void AssignCString(const char* text);
  void AssignArgument(CXStringArgument text);
  void AssignHexEncoded(const void* data, int64_t length);
  // This string followed by text; text may look at this string itself.
  void Append(CXStringArgument text);
  // Stores the empty or inline value and returns true when text has at most 6 bytes;
  // otherwise returns false and leaves the string alone.
  bool TryMakeInline(CXStringArgument text);
  void Clear();

  // ---- Access and comparison: no lock ----

  // Never null; always followed by a zero byte.
  const char* GetData() const {
    const uint64_t word = LoadWord();
    return IsBlockWord(word) ? BlockOf(word)->GetText() : InlineData();
  }
  int64_t GetLength() const {
    const uint64_t word = LoadWord();
    return IsBlockWord(word) ? static_cast<int64_t>(BlockOf(word)->m_length)
                             : static_cast<int8_t>(word & 0xff) / 2;
  }
  bool IsEmpty() const { return LoadWord() == 0; }
  bool IsNotEmpty() const { return LoadWord() != 0; }
  CXStringArgument AsArgument() const { return CXStringArgument(GetData(), GetLength()); }
  // The block behind a text of 7 bytes or more; null for an empty or inline text.
  CXStringBlock* GetBlock() const {
    const uint64_t word = LoadWord();
    return IsBlockWord(word) ? BlockOf(word) : nullptr;
  }

  // The bytes [start, min(end, length)); start and end compare as unsigned values, so a
  // negative start gives an empty view and a negative end reaches to the end.
  CXStringArgument GetView(int64_t start, int64_t end) const;
  CXStringArgument Mid(int64_t start) const { return GetView(start, GetLength()); }
  // The first (last) n bytes; n below 0 counts as 0, n beyond the length as the length.
  CXString Left(int64_t n) const;
  CXString Right(int64_t n) const;

  // Same length and same bytes, zero bytes included.
  bool Equals(const CXString& other) const;
  bool EqualsArgument(CXStringArgument text) const;
  // A null pointer equals only the empty string.
  bool EqualsCString(const char* text) const;
  bool NotEqualsCString(const char* text) const { return !EqualsCString(text); }
  // Byte order as unsigned values, up to the first zero byte: the order of sorted maps.
  bool Less(const CXString& other) const;
  bool Greater(const CXString& other) const;
  // Index of the first '=', or -1.
  int64_t FindEqualsSign() const;

  // ---- Change in place: each builds a new value and moves it in ----

  // Removes [start, end): start below 0 counts as 0; nothing when start is at or above end
  // or the length; end is cut to the length.
  void Erase(int64_t start, int64_t end);
  void Truncate(int64_t start) { Erase(start, GetLength()); }
  // ASCII letters only; other bytes stay.
  void MakeUpper();
  void MakeLower();
  // The upper-cased text of source, which is left empty.
  static CXString MakeUpper(CXString&& source);

  // Drops one reference of a block; the last one gives the block back through the release
  // table's routine of its kind, on the calling thread.
  static void ReleaseBlock(CXStringBlock* block);

 private:
  static bool IsBlockWord(uint64_t word) { return word != 0 && (word & 1) == 0; }
  static CXStringBlock* BlockOf(uint64_t word) { return reinterpret_cast<CXStringBlock*>(word); }
  static void ReleaseWord(uint64_t word) {
    if (IsBlockWord(word)) {
      ReleaseBlock(BlockOf(word));
    }
  }

  static uint64_t InlineWord(const char* data, int64_t length);
  static uint64_t MakeWord(const void* data, int64_t length);
  static uint64_t MakeCStringWord(const char* text);
  // A value of length bytes that fill(char* text) writes: inline or a new block.
  template <class Fill>
  static uint64_t BuildWord(int64_t length, Fill&& fill);
  // A block of length bytes, its text yet to be written; length > 6.
  static CXStringBlock* NewBlock(int64_t length);
  static CXString Adopt(uint64_t word) {
    CXString text;
    text.StoreWord(word);
    return text;
  }
  // Moves a freshly built value in.
  void MoveAssignWord(uint64_t word) {
    CXString value = Adopt(word);
    MoveAssign(value);
  }

  // The bodies of the constructors and the destructor; the target word is uninitialised
  // before the first three. Release drops the reference without clearing the word.
  void InitEmpty() { StoreWord(0); }
  void Copy(const CXString& source);
  void MoveConstruct(CXString& source);
  void Release() { ReleaseWord(LoadWord()); }

  // The word's second byte: the inline text, or the zero byte of the empty word.
  const char* InlineData() const { return reinterpret_cast<const char*>(&m_word) + 1; }
  uint64_t LoadWord() const { return m_word.load(std::memory_order_relaxed); }
  void StoreWord(uint64_t word) { m_word.store(word, std::memory_order_relaxed); }

  // Atomic so that a copy may read an inline word that another thread replaces; block words
  // change only under the word's lock-pool slot.
  std::atomic<uint64_t> m_word;
};
static_assert(sizeof(CXString) == 8);

inline CXStringArgument::CXStringArgument(const CXString& text)
    : CXStringArgument(text.GetData(), text.GetLength()) {}

// Sets up the release table once and installs kind 2, ReleaseSmallObjectBlock; also makes
// sure the calling thread has its small-object cache. Run by the first block's allocation.
void InitialiseReleaseTable();

// Release kind 2: gives a string block back to the calling thread's small-object cache.
void ReleaseSmallObjectBlock(CXReleaseEntry* entry, void* block);

// The hash of string keys: CRC-32 of the length's 8 little-endian bytes, then of the text
// when it has at most 256 bytes, else of its first and last 128 bytes. 0 for null data.
uint32_t HashStringData(const void* data, int64_t length);

// The hash of a (pointer, string) key: FNV-1a 64-bit of the pointer's bytes combined with
// HashStringData of the string.
uint64_t HashPointerStringKey(const void* pointer, const CXString& text);
