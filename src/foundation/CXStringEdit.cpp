// CXStringEdit.cpp - growth, editing and formatting of the text builder.
#include "foundation/CXStringEdit.h"

#include "foundation/CXSmallObjectAllocator.h"

#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <utility>

namespace {

// Capacity after growth is rounded up to a whole number of these pages, so a grown buffer is
// always at least 4096 bytes, above the 512 inline bytes.
constexpr uint64_t kPageSize = 4096;

// The engine hands its output over in chunks; each one is appended as it comes.
struct EditSink {
  // Points at the edit being formatted into; each chunk the engine flushes is appended to it at
  // once.
  CXStringEdit* edit;
};

// Found by the engine through argument-dependent lookup.
void AbslFormatFlush(EditSink* sink, absl::string_view chunk) {
  sink->edit->Append(chunk.data(), static_cast<int64_t>(chunk.size()));
}

absl::FormatConvertResult<absl::FormatConversionCharSet::kString> ConvertBytes(
    const char* data,
    int64_t length,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink) {
  // Width, precision and the '-' flag go to the engine's padded-string writer, so "%-8.3s" pads or
  // cuts these bytes exactly as it would a string view.
  return {sink->PutPaddedString(absl::string_view(data, static_cast<size_t>(length)), spec.width(),
                                spec.precision(), spec.has_left_flag())};
}

}  // namespace

absl::FormatConvertResult<absl::FormatConversionCharSet::kString> AbslFormatConvert(
    const CXStringArgument& text,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink) {
  return ConvertBytes(text.GetData(), text.GetLength(), spec, sink);
}

absl::FormatConvertResult<absl::FormatConversionCharSet::kString> AbslFormatConvert(
    const CXStringEdit& text,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink) {
  return ConvertBytes(text.GetData(), text.GetLength(), spec, sink);
}

absl::FormatConvertResult<absl::FormatConversionCharSet::kString> AbslFormatConvert(
    const CXString& text,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink) {
  return ConvertBytes(text.GetData(), text.GetLength(), spec, sink);
}

CXString FromEdit(const CXStringEdit& edit) {
  return CXString::FromBytes(edit.GetData(), edit.GetLength());
}

// The new string is built in full before target is touched, and target changes only in the final
// move.
void AssignEdit(CXString& target, const CXStringEdit& edit) {
  CXString value = FromEdit(edit);
  target.MoveAssign(value);
}

CXStringEdit::CXStringEdit(const void* data, int64_t count) {
  Assign(data, count);
}

CXStringEdit::CXStringEdit(CXStringArgument text) {
  Assign(text.GetData(), text.GetLength());
}

CXStringEdit::CXStringEdit(const CXStringEdit& other) {
  Assign(other.m_data, other.m_length);
}

// The default member initializers have already put this object on its empty inline buffer, so the
// move assignment finds a valid state to overwrite.
CXStringEdit::CXStringEdit(CXStringEdit&& other) noexcept {
  *this = std::move(other);
}

CXStringEdit& CXStringEdit::operator=(const CXStringEdit& other) {
  AssignEdit(other);
  return *this;
}

CXStringEdit& CXStringEdit::operator=(CXStringEdit&& other) noexcept {
  if (this == &other) {
    return *this;
  }
  // An inline source is at most 511 bytes, and this edit's capacity is never below 512, so the
  // copy always fits. A heap source has its buffer taken instead.
  if (other.m_data == other.m_inline) {
    // Fits this edit's current buffer, whichever it is: no allocation.
    std::memcpy(m_data, other.m_data, static_cast<size_t>(other.m_length));
    m_length = other.m_length;
  } else {
    FreeHeapBuffer();
    m_data = other.m_data;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    other.m_data = other.m_inline;
    other.m_capacity = kInlineCapacity;
  }
  other.m_length = 0;
  return *this;
}

CXStringEdit::~CXStringEdit() {
  FreeHeapBuffer();
}

CXStringEdit CXStringEdit::FromString(const CXString& text) {
  return CXStringEdit(text.GetData(), text.GetLength());
}

CXStringEdit CXStringEdit::FromArgument(CXStringArgument text) {
  return CXStringEdit(text);
}

void CXStringEdit::FreeHeapBuffer() {
  if (m_data != m_inline) {
    // The allocator is given back the size it handed out, which is why m_capacity must always
    // match the heap block.
    SmallObjectCache::Current()->Free(m_data, static_cast<size_t>(m_capacity));
    m_data = m_inline;
    m_capacity = kInlineCapacity;
  }
}

bool CXStringEdit::IsInBuffer(const void* data) const {
  // std::less gives a total order even for pointers into unrelated objects, where a plain '<'
  // comparison would not be specified.
  const std::less<const void*> before;
  return !before(data, m_data) && before(data, m_data + m_capacity);
}

bool CXStringEdit::Reserve(int64_t n, int64_t extra) {
  if (n < 0 || extra < 0 || n > std::numeric_limits<int64_t>::max() - extra) {
    return false;
  }
  const uint64_t need = static_cast<uint64_t>(n + extra);
  const uint64_t capacity = static_cast<uint64_t>(m_capacity);
  // The strict comparison keeps m_capacity above every length that fits, so data[length] always
  // has room for GetCString's zero byte.
  if (need < capacity) {
    return true;
  }
  uint64_t newCapacity = need;
  // Doubling wins only when it is enough. With capacity 512 and need 601, the capacity becomes
  // 1024 and then rounds up to 4096. With capacity 8192 and need 20000, doubling gives 16384,
  // which is too small, so 20000 is used and rounds up to 20480.
  if (capacity <= std::numeric_limits<uint64_t>::max() / 2 && capacity * 2 > need) {
    newCapacity = capacity * 2;
  }
  if (newCapacity <= std::numeric_limits<uint64_t>::max() - (kPageSize - 1)) {
    newCapacity = (newCapacity + kPageSize - 1) / kPageSize * kPageSize;
  }
  char* newData = nullptr;
  // Sizes that do not fit m_capacity's int64_t are treated like a failed allocation.
  if (newCapacity <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    try {
      newData = static_cast<char*>(
          SmallObjectCache::Current()->Allocate(static_cast<size_t>(newCapacity)));
    } catch (const std::bad_alloc&) {
      newData = nullptr;  // Reported below, as for a size that cannot exist.
    }
  }
  if (newData == nullptr) {
    m_length = 0;
    return false;
  }
  // The old bytes are copied before FreeHeapBuffer releases the old block. FreeHeapBuffer's reset
  // to the inline buffer is then replaced by the new block.
  std::memcpy(newData, m_data, static_cast<size_t>(m_length));
  FreeHeapBuffer();
  m_data = newData;
  m_capacity = static_cast<int64_t>(newCapacity);
  return true;
}

void CXStringEdit::AssignThroughCopy(const void* data, int64_t count) {
  // The temporary edit owns its own buffer, so the bytes survive when Assign grows and frees this
  // one.
  const CXStringEdit copy(data, count);
  Assign(copy.m_data, copy.m_length);
}

void CXStringEdit::Assign(const void* data, int64_t count) {
  if (data == nullptr || count <= 0) {
    m_length = 0;
    return;
  }
  // A source inside this buffer that fits is moved in place with memmove, since source and
  // destination may overlap. A larger one goes through a copy.
  if (IsInBuffer(data)) {
    if (count < m_capacity) {
      std::memmove(m_data, data, static_cast<size_t>(count));
      m_length = count;
      return;
    }
    AssignThroughCopy(data, count);
    return;
  }
  // The length is cleared before growing, so Reserve copies none of the old text it is about to
  // overwrite anyway.
  m_length = 0;
  if (!Reserve(count, 1)) {
    return;
  }
  std::memcpy(m_data, data, static_cast<size_t>(count));
  m_length = count;
}

void CXStringEdit::AssignArgument(CXStringArgument text) {
  Assign(text.GetData(), text.GetLength());
}

void CXStringEdit::AssignString(const CXString& text) {
  Assign(text.GetData(), text.GetLength());
}

void CXStringEdit::AssignEdit(const CXStringEdit& other) {
  if (this != &other) {
    Assign(other.m_data, other.m_length);
  }
}

void CXStringEdit::Append(const void* data, int64_t count) {
  if (data == nullptr || count <= 0) {
    return;
  }
  if (IsInBuffer(data)) {
    // Growing would free the bytes being appended: take them out first.
    if (count > std::numeric_limits<int64_t>::max() - m_length || m_length + count >= m_capacity) {
      const CXStringEdit copy(data, count);
      Append(copy.m_data, copy.m_length);
      return;
    }
    std::memmove(m_data + m_length, data, static_cast<size_t>(count));
    m_length += count;
    return;
  }
  // The first check keeps m_length + count + 1 from overflowing. Reserve then asks for one spare
  // byte beyond the new text.
  if (count > std::numeric_limits<int64_t>::max() - 1 - m_length || !Reserve(m_length, count + 1)) {
    return;
  }
  std::memcpy(m_data + m_length, data, static_cast<size_t>(count));
  m_length += count;
}

void CXStringEdit::AppendArgument(CXStringArgument text) {
  Append(text.GetData(), text.GetLength());
}

void CXStringEdit::AppendInt(int32_t value) {
  // 11 characters are the most needed: "-2147483648".
  char digits[12];
  char* end = digits + sizeof(digits);
  char* cursor = end;
  // Unsigned magnitude, so that the most negative value needs no special case.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    *--cursor = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--cursor = '-';
  }
  Append(cursor, end - cursor);
}

bool CXStringEdit::SetLength(int64_t n) {
  // Shrinking always succeeds here, because n + 1 is already below the capacity, so Reserve
  // returns without allocating.
  if (n < 0 || !Reserve(n, 1)) {
    return false;
  }
  if (n > m_length) {
    std::memset(m_data + m_length, 0, static_cast<size_t>(n - m_length));
  }
  m_length = n;
  return true;
}

void CXStringEdit::EraseFront(int64_t n) {
  if (n <= 0) {
    return;
  }
  if (n >= m_length) {
    m_length = 0;
    return;
  }
  std::memmove(m_data, m_data + n, static_cast<size_t>(m_length - n));
  m_length -= n;
}

CXStringArgument CXStringEdit::GetView(int64_t start, int64_t end) const {
  const int64_t first = start < 0 ? 0 : start;
  // The range is clamped on both sides. With length 10, GetView(-3, 4) covers bytes 0 to 3, and
  // GetView(8, 20) covers bytes 8 and 9.
  const int64_t last = end > m_length ? m_length : end;
  if (first >= last) {
    return CXStringArgument();
  }
  return CXStringArgument(m_data + first, last - first);
}

const char* CXStringEdit::GetCString() {
  // This cannot run past the buffer, because the capacity always exceeds the length. It is
  // non-const because it writes that byte.
  m_data[m_length] = 0;
  return m_data;
}

bool CXStringEdit::AppendFormatUntyped(CXStringArgument format,
                                       absl::Span<const absl::FormatArg> args) {
  // The engine may flush part of its output into the edit before it fails, so the old length is
  // kept to roll that part back.
  const int64_t length = m_length;
  EditSink sink{this};
  const absl::UntypedFormatSpec spec(format.AsStringView());
  if (!absl::FormatUntyped(&sink, spec, args)) {
    static_cast<void>(SetLength(length));  // Shrinking needs no memory: cannot fail.
    return false;
  }
  return true;
}

bool CXStringEdit::FormatStrStrStrInt(CXStringArgument format,
                                      CXStringArgument first,
                                      CXStringArgument second,
                                      CXStringArgument third,
                                      int32_t value) {
  // Only the length is reset: the current buffer, inline or heap, is reused for the new text.
  m_length = 0;
  return AppendFormat(format, first, second, third, value);
}
