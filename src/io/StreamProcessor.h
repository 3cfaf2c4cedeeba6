// StreamProcessor.h - byte transformers with a 4096-byte input and output window, and the
// zlib inflating and deflating kinds.
//
// A processor is set up once and consumed once. zlib's state comes from the small-object
// allocator. Threads: one thread at a time.
#pragma once

#include "foundation/CXResult.h"

#include <zlib.h>

#include <cstdint>

class CXStream;

// The caller's memory for one StreamProcessor::ProcessBetween step: bytes to consume and room
// for what is produced. The step moves each pointer past what it used and shrinks its count.
struct StreamProcessorBuffers {
  const uint8_t* input = nullptr;
  uint64_t inputLength = 0;
  uint8_t* output = nullptr;
  uint64_t outputRoom = 0;
};

class StreamProcessor {
 public:
  StreamProcessor() = default;
  virtual ~StreamProcessor() = default;

  StreamProcessor(const StreamProcessor&) = delete;
  StreamProcessor& operator=(const StreamProcessor&) = delete;

  // Free bytes in the input window.
  virtual uint64_t GetInputSpace() = 0;
  // Appends n bytes read from the source. InvalidArgument when they do not fit; a source
  // that gives fewer passes its result on (Failed when it recorded none), and none of the
  // bytes count.
  [[nodiscard]] virtual CXResult ReadInputFrom(CXStream* source, uint64_t n) = 0;
  // Produced bytes waiting in the output window.
  virtual uint64_t GetOutputPending() = 0;
  // Moves the first n waiting bytes out. InvalidArgument for more than are waiting.
  [[nodiscard]] virtual CXResult TakeOutput(void* data, uint64_t n) = 0;
  // As TakeOutput into a stream's Write. A destination that takes fewer passes its result on
  // (Failed when it recorded none) and the output stays waiting.
  [[nodiscard]] virtual CXResult WriteOutputTo(CXStream* destination, uint64_t n) = 0;
  // One transformation step. EndOfData: the data has ended (or nothing more can be done with
  // the input there is); WrongKind: corrupt or unsupported data; Failed: not set up.
  [[nodiscard]] virtual CXResult Process() = 0;
  // Process with the output going straight to data (up to n bytes) rather than to the
  // output window, which must hold nothing; produced is what was written there. Saves a
  // copy for large reads, and lets the step produce more than a window. The base answers
  // NotSupported and produces nothing.
  [[nodiscard]] virtual CXResult ProcessInto(void* data, uint64_t n, uint64_t& produced);
  // As ProcessInto, with the input also taken from the caller's memory rather than from the
  // input window: one step may then consume far more than a window, which is what makes
  // large reads cheap (zlib copies into its history once per step, and a step's matches
  // reach back into its own output). WrongState, touching nothing, while either window
  // holds bytes; the base answers NotSupported and uses nothing.
  [[nodiscard]] virtual CXResult ProcessBetween(StreamProcessorBuffers& buffers);
};

// The windows shared by both zlib kinds.
class StreamProcessorZLib : public StreamProcessor {
 public:
  static constexpr uint64_t kWindowSize = 4096;

  StreamProcessorZLib();
  ~StreamProcessorZLib() override = default;

  uint64_t GetInputSpace() override;
  [[nodiscard]] CXResult ReadInputFrom(CXStream* source, uint64_t n) override;
  uint64_t GetOutputPending() override;
  [[nodiscard]] CXResult TakeOutput(void* data, uint64_t n) override;
  [[nodiscard]] CXResult WriteOutputTo(CXStream* destination, uint64_t n) override;
  [[nodiscard]] CXResult ProcessInto(void* data, uint64_t n, uint64_t& produced) override;
  [[nodiscard]] CXResult ProcessBetween(StreamProcessorBuffers& buffers) override;

 protected:
  // The output waiting is [m_output, m_stream.next_out); the input waiting is
  // [m_stream.next_in, + m_stream.avail_in).
  uint8_t m_input[kWindowSize];
  uint8_t m_output[kWindowSize];
  z_stream m_stream;
  bool m_finishing = false;  // The deflating kind saw its input run dry; stays set.
  bool m_setUp = false;      // zlib's initialisation succeeded.

 private:
  // Drops the first n waiting output bytes, moving the rest to the window's start.
  void ConsumeOutput(uint64_t n);
};

// Inflates a zlib stream (RFC 1950 header, 15-bit window).
class StreamProcessorZLibDecompress : public StreamProcessorZLib {
 public:
  StreamProcessorZLibDecompress();
  ~StreamProcessorZLibDecompress() override;
  [[nodiscard]] CXResult Process() override;
};

// Deflates into a zlib stream (RFC 1950 header, 15-bit window). Once its input runs dry at a
// Process, it finishes the stream; EndOfData then says the stream is complete.
class StreamProcessorZLibCompress : public StreamProcessorZLib {
 public:
  explicit StreamProcessorZLibCompress(int level = Z_DEFAULT_COMPRESSION);
  ~StreamProcessorZLibCompress() override;
  [[nodiscard]] CXResult Process() override;
};

// zlib's allocation functions, on the small-object allocator, which needs a block's size to
// free it: the size sits in the 4 bytes before the returned address. Requests below 16 bytes
// are served 8 bytes into their block; larger ones at a 16-byte-aligned address with the
// requested bytes whole behind it. Null when no memory is left.
voidpf StreamProcessorZLibAlloc(voidpf opaque, uInt items, uInt size);
void StreamProcessorZLibFree(voidpf opaque, voidpf address);
