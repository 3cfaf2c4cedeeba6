// CXStreamProcessorWrapper.h - a stream that runs the bytes of another stream through a
// StreamProcessor: reads come out transformed, writes go in transformed.
//
// Ownership: neither the stream nor the processors are owned; they must outlive the wrapper.
// Threads: one at a time, and nobody else uses the stream meanwhile.
#pragma once

#include "io/CXStream.h"

#include <cstdint>
#include <memory>

class StreamProcessor;

// Keeps no window: its position counts the bytes delivered (read) or accepted (written), and
// it is read strictly forward (Skip reads and discards). Large reads take the source's bytes
// in stages of kStageSize, so the source may stand up to that far ahead of what was decoded.
//
//   StreamProcessorZLibDecompress inflater;
//   CXStreamProcessorWrapper payloads(&file, &inflater);
//   payloads.Read(bytes, n);  // EndOfData after the last byte; WrongKind for corrupt data.
class CXStreamProcessorWrapper : public CXStream {
 public:
  // Readable with a read processor, whose input is bounded by the stream's size now.
  CXStreamProcessorWrapper(CXStream* stream, StreamProcessor* readProcessor);
  // Finishes writing when a write processor is there.
  ~CXStreamProcessorWrapper() override;

  // Makes the wrapper writable: written bytes go through the processor into the stream.
  void SetWriteProcessor(StreamProcessor* writeProcessor);
  // Flushes with mode 1 (the processor finishes its output), then drops the write processor.
  void FinishWriting();

  // Reaching the end of the transformed data records EndOfData and returns what was left;
  // corrupt data records WrongKind with the bytes decoded before it. NotSupported without a
  // read processor.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  // NotSupported without a write processor.
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // Drives the write processor to the end of its output, then flushes the stream. Nothing
  // without a write processor.
  void Flush(const uint32_t& mode) override;

 private:
  static constexpr uint64_t kStageSize = 65536;

  // The source's bytes left within its size at construction.
  uint64_t GetSourceLeft() const;
  // Tops the processor's input window up, staged bytes first.
  [[nodiscard]] CXResult FeedWindow();
  // One step from staged bytes (read first when none are left) straight into data; produced
  // is what arrived there. NotSupported or WrongState when the processor cannot take it,
  // with nothing used.
  [[nodiscard]] CXResult ProcessStaged(uint8_t* data, uint64_t n, uint64_t& produced);

  CXStream* m_stream;  // Borrowed: the source when reading, the destination when writing.
  uint64_t m_sourceSize = 0;
  StreamProcessor* m_readProcessor;             // Borrowed; may be null.
  StreamProcessor* m_writeProcessor = nullptr;  // Borrowed; may be null.
  // Source bytes read but not yet given to the read processor: [m_stagedBegin, m_stagedEnd)
  // of m_stage. They come after the processor's input window and before the source's
  // position. Allocated at the first large read.
  std::unique_ptr<uint8_t[]> m_stage;
  uint64_t m_stagedBegin = 0;
  uint64_t m_stagedEnd = 0;
};
