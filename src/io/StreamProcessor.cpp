// StreamProcessor.cpp - the zlib windows, inflate and deflate steps, and zlib's allocator.
#include "io/StreamProcessor.h"

#include "io/CXStream.h"
#include "foundation/CXSmallObjectAllocator.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Implements zlib-based byte processors and the allocator zlib uses. StreamProcessorZLibAlloc
// serves each request from SmallObjectCache and stores the block's total size in the 4 bytes
// before the returned address, so StreamProcessorZLibFree can find the block and its size again.
// StreamProcessorZLib keeps a 4096-byte input and output window around one z_stream: callers fill
// input with ReadInputFrom, run Process, and drain output with TakeOutput or WriteOutputTo.
// ProcessInto and ProcessBetween point zlib at caller memory for one step and then restore the
// windows. The inflating and deflating kinds set the stream up in their constructors and map
// zlib's results in Process.
constexpr uint64_t kSmallFormLimit = 16;     // Requests below this use the small form.
constexpr uint64_t kSmallFormHeader = 8;     // The small form's address is block + 8.
constexpr uint32_t kLargestSmallBlock = 23;  // 15 + 8: a larger size means the aligned form.
constexpr uint64_t kAlignedFormHeader = 20;  // The aligned address is at least this far in.
constexpr uintptr_t kAlignment = 16;
constexpr uint8_t kBlockStartMarker = 1;

void StoreSize(uint8_t* at, uint32_t size) {
  std::memcpy(at, &size, sizeof(size));
}

uint32_t LoadSize(const uint8_t* at) {
  uint32_t size = 0;
  std::memcpy(&size, at, sizeof(size));
  return size;
}

}  // namespace

voidpf StreamProcessorZLibAlloc(voidpf /*opaque*/, uInt items, uInt size) {
  // Example: items 25 and size 4 give n 100 and a total of 100 + 20 + 15 = 135. Items 3 and size 4
  // give n 12 and a total of 20 in the small form.
  const uint64_t n = static_cast<uint64_t>(items) * size;
  // The aligned address lies up to 15 bytes beyond the header, so the block has room for
  // the header, the worst alignment and all n bytes.
  const uint64_t total =
      n < kSmallFormLimit ? n + kSmallFormHeader : n + kAlignedFormHeader + (kAlignment - 1);
  if (total > UINT32_MAX) {
    return Z_NULL;
  }
  uint8_t* block = nullptr;
  try {
    block = static_cast<uint8_t*>(SmallObjectCache::Current()->Allocate(total));
  } catch (const std::bad_alloc&) {
    return Z_NULL;  // zlib is C: it reports Z_MEM_ERROR instead.
  }
  if (n < kSmallFormLimit) {
    StoreSize(block + 4, static_cast<uint32_t>(total));
    return block + kSmallFormHeader;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  // Rounds up to a multiple of 16 from at least 20 bytes in. A block at 0x1008 gives 0x1020, 24
  // bytes in. The worst offset is 35, which leaves exactly n bytes behind the address.
  const uintptr_t aligned = (start + kAlignedFormHeader + kAlignment - 1) & ~(kAlignment - 1);
  uint8_t* address = block + (aligned - start);
  // The zeros and the marker at block[0] are what StreamProcessorZLibFree walks back over. The
  // size written next overwrites the last four zeros.
  std::memset(block, 0, static_cast<size_t>(address - block));
  block[0] = kBlockStartMarker;
  StoreSize(address - 4, static_cast<uint32_t>(total));
  return address;
}

void StreamProcessorZLibFree(voidpf /*opaque*/, voidpf address) {
  if (address == Z_NULL) {
    return;
  }
  auto* bytes = static_cast<uint8_t*>(address);
  const uint32_t total = LoadSize(bytes - 4);
  uint8_t* block = bytes - kSmallFormHeader;
  // Small-form totals are at most 15 + 8 = 23 and aligned-form totals are at least 16 + 20 + 15 =
  // 51, so the stored size alone tells the forms apart.
  if (total > kLargestSmallBlock) {
    // Only zeros lie between the marker and the stored size.
    block = bytes - 5;
    while (*block != kBlockStartMarker) {
      --block;
    }
  }
  SmallObjectCache::Current()->Free(block, total);
}

CXResult StreamProcessor::ProcessInto(void* /*data*/, uint64_t /*n*/, uint64_t& produced) {
  produced = 0;
  return CXResult::NotSupported;
}

CXResult StreamProcessor::ProcessBetween(StreamProcessorBuffers& /*buffers*/) {
  return CXResult::NotSupported;
}

StreamProcessorZLib::StreamProcessorZLib() : m_stream() {
  m_stream.next_in = m_input;
  m_stream.avail_in = 0;
  m_stream.next_out = m_output;
  m_stream.avail_out = kWindowSize;
  m_stream.zalloc = &StreamProcessorZLibAlloc;
  m_stream.zfree = &StreamProcessorZLibFree;
  m_stream.opaque = Z_NULL;
}

uint64_t StreamProcessorZLib::GetInputSpace() {
  return kWindowSize - m_stream.avail_in;
}

CXResult StreamProcessorZLib::ReadInputFrom(CXStream* source, uint64_t n) {
  if (n == 0) {
    return CXResult::OK;
  }
  // Slides the unconsumed input to the window's start, so GetInputSpace counts all free room. This
  // happens even when the request is then refused.
  std::memmove(m_input, m_stream.next_in, m_stream.avail_in);
  m_stream.next_in = m_input;
  if (n > GetInputSpace()) {
    return CXResult::InvalidArgument;
  }
  // On a short read avail_in is unchanged, so the bytes that did arrive are overwritten by the
  // next read.
  if (source->Read(m_input + m_stream.avail_in, n) < n) {
    const CXResult result = source->GetResult();
    return result != CXResult::OK ? result : CXResult::Failed;
  }
  m_stream.avail_in += static_cast<uInt>(n);
  return CXResult::OK;
}

uint64_t StreamProcessorZLib::GetOutputPending() {
  return kWindowSize - m_stream.avail_out;
}

void StreamProcessorZLib::ConsumeOutput(uint64_t n) {
  const uint64_t pending = GetOutputPending();
  // Callers check n against the pending count first. Example: with 100 pending and n 30, 70 bytes
  // move to the front and next_out points 70 bytes in.
  std::memmove(m_output, m_output + n, pending - n);
  m_stream.avail_out += static_cast<uInt>(n);
  m_stream.next_out = m_output + (pending - n);
}

CXResult StreamProcessorZLib::TakeOutput(void* data, uint64_t n) {
  if (n == 0) {
    return CXResult::OK;
  }
  if (n > GetOutputPending()) {
    return CXResult::InvalidArgument;
  }
  std::memcpy(data, m_output, n);
  ConsumeOutput(n);
  return CXResult::OK;
}

CXResult StreamProcessorZLib::WriteOutputTo(CXStream* destination, uint64_t n) {
  if (n == 0) {
    return CXResult::OK;
  }
  if (n > GetOutputPending()) {
    return CXResult::InvalidArgument;
  }
  if (destination->Write(m_output, n) < n) {
    const CXResult result = destination->GetResult();
    return result != CXResult::OK ? result : CXResult::Failed;
  }
  ConsumeOutput(n);
  return CXResult::OK;
}

CXResult StreamProcessorZLib::ProcessInto(void* data, uint64_t n, uint64_t& produced) {
  produced = 0;
  if (GetOutputPending() != 0) {
    return CXResult::WrongState;  // The waiting output would be overtaken.
  }
  // zlib counts in uInt, so one step offers at most UINT32_MAX bytes of n.
  const uInt room = static_cast<uInt>(std::min<uint64_t>(n, UINT32_MAX));
  m_stream.next_out = static_cast<Bytef*>(data);
  m_stream.avail_out = room;
  const CXResult result = Process();
  // The room zlib left unused tells how much it wrote. The window is then restored for the next
  // windowed step.
  produced = room - m_stream.avail_out;
  m_stream.next_out = m_output;
  m_stream.avail_out = kWindowSize;
  return result;
}

CXResult StreamProcessorZLib::ProcessBetween(StreamProcessorBuffers& buffers) {
  if (m_stream.avail_in != 0 || GetOutputPending() != 0) {
    return CXResult::WrongState;  // Waiting bytes would be overtaken.
  }
  // Lengths beyond UINT32_MAX are offered only in part. The counts written back let the caller
  // call again for the rest.
  const uInt inputLength = static_cast<uInt>(std::min<uint64_t>(buffers.inputLength, UINT32_MAX));
  const uInt room = static_cast<uInt>(std::min<uint64_t>(buffers.outputRoom, UINT32_MAX));
  // zlib only reads through next_in; its declaration lacks the const.
  m_stream.next_in = const_cast<Bytef*>(buffers.input);
  m_stream.avail_in = inputLength;
  m_stream.next_out = buffers.output;
  m_stream.avail_out = room;
  const CXResult result = Process();
  const uInt consumed = inputLength - m_stream.avail_in;
  const uInt produced = room - m_stream.avail_out;
  buffers.input += consumed;
  buffers.inputLength -= consumed;
  buffers.output += produced;
  buffers.outputRoom -= produced;
  // The stream is pointed back at the object's own, empty windows, so windowed calls after this
  // step start from nothing waiting.
  m_stream.next_in = m_input;
  m_stream.avail_in = 0;
  m_stream.next_out = m_output;
  m_stream.avail_out = kWindowSize;
  return result;
}

StreamProcessorZLibDecompress::StreamProcessorZLibDecompress() {
  // A failed setup leaves m_setUp false, and every Process then answers Failed.
  m_setUp = inflateInit(&m_stream) == Z_OK;
}

StreamProcessorZLibDecompress::~StreamProcessorZLibDecompress() {
  if (m_setUp) {
    inflateEnd(&m_stream);
  }
}

CXResult StreamProcessorZLibDecompress::Process() {
  if (!m_setUp) {
    return CXResult::Failed;
  }
  switch (inflate(&m_stream, Z_NO_FLUSH)) {
    case Z_OK:
      return CXResult::OK;
    case Z_STREAM_END:
    case Z_BUF_ERROR:  // No progress possible with the input there is.
      return CXResult::EndOfData;
    default:  // Z_NEED_DICT, Z_DATA_ERROR, Z_STREAM_ERROR, Z_MEM_ERROR.
      return CXResult::WrongKind;
  }
}

StreamProcessorZLibCompress::StreamProcessorZLibCompress(int level) {
  m_setUp = deflateInit(&m_stream, level) == Z_OK;
}

StreamProcessorZLibCompress::~StreamProcessorZLibCompress() {
  if (m_setUp) {
    deflateEnd(&m_stream);
  }
}

CXResult StreamProcessorZLibCompress::Process() {
  if (!m_setUp) {
    return CXResult::Failed;
  }
  // m_finishing never clears. Once a Process finds no input waiting, this step and every later one
  // use Z_FINISH; in ProcessBetween that happens when the caller passes no input.
  if (m_stream.avail_in == 0) {
    m_finishing = true;
  }
  switch (deflate(&m_stream, m_finishing ? Z_FINISH : Z_NO_FLUSH)) {
    case Z_OK:
      return CXResult::OK;
    case Z_STREAM_END:
      return CXResult::EndOfData;
    default:
      return CXResult::WrongKind;
  }
}
