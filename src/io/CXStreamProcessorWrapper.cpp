// CXStreamProcessorWrapper.cpp - the read and write loops around a stream processor.
#include "io/CXStreamProcessorWrapper.h"

#include "io/CXStreamStaticBuffer.h"
#include "io/StreamProcessor.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kWrapperFlags =
    CXStreamFlags::Readable | CXStreamFlags::Positioned | CXStreamFlags::Open;  // 0x111
// Passed to Flush by the destructor and by FinishWriting; Flush drives the write processor to
// EndOfData and then hands this mode on to the stream's own Flush.
constexpr uint32_t kFinishMode = 1;
// Requests of at least this many bytes, with no processed output pending, are decoded straight
// into the caller's memory instead of through the processor's pending output.
constexpr uint64_t kDirectReadSize = 4096;

}  // namespace

// Without a read processor the Readable bit is dropped, so the wrapper starts Positioned and Open
// only; SetWriteProcessor adds Writable later.
CXStreamProcessorWrapper::CXStreamProcessorWrapper(CXStream* stream, StreamProcessor* readProcessor)
    : CXStream(readProcessor != nullptr ? kWrapperFlags : kWrapperFlags & ~CXStreamFlags::Readable),
      m_stream(stream),
      m_readProcessor(readProcessor) {
  // The source size is sampled once here, and GetSourceLeft bounds every later source read by it,
  // so bytes added to the source afterwards are never fed to the processor.
  if (readProcessor != nullptr) {
    m_sourceSize = stream->GetSize();
  }
}

// The destructor runs the same mode-1 flush as FinishWriting, which also flushes the destination
// stream.
CXStreamProcessorWrapper::~CXStreamProcessorWrapper() {
  if (m_writeProcessor != nullptr) {
    Flush(kFinishMode);
  }
}

void CXStreamProcessorWrapper::SetWriteProcessor(StreamProcessor* writeProcessor) {
  m_writeProcessor = writeProcessor;
  if (writeProcessor != nullptr) {
    AddFlags(CXStreamFlags::Writable);
  } else {
    RemoveFlags(CXStreamFlags::Writable);
  }
}

void CXStreamProcessorWrapper::FinishWriting() {
  Flush(kFinishMode);
  SetWriteProcessor(nullptr);
}

uint64_t CXStreamProcessorWrapper::GetSourceLeft() const {
  // Measured from the source's own position, which staged reads move forward. E.g. size 10000 at
  // position 8000 leaves 2000; a negative position, or one at or past the size, leaves 0.
  const int64_t position = m_stream->GetPosition();
  return position >= 0 && static_cast<uint64_t>(position) < m_sourceSize
             ? m_sourceSize - static_cast<uint64_t>(position)
             : 0;
}

CXResult CXStreamProcessorWrapper::FeedWindow() {
  // Staged bytes precede the source's position, so they must be fed before any fresh source bytes.
  // E.g. 300 staged with 100 bytes of input space: 100 go in through a read-only view, 200 stay
  // staged, and the source is not touched.
  const uint64_t staged = m_stagedEnd - m_stagedBegin;
  if (staged != 0) {
    const uint64_t feed = std::min(m_readProcessor->GetInputSpace(), staged);
    CXStreamStaticBuffer view;
    view.OpenReadOnly(m_stage.get() + m_stagedBegin, feed);
    if (const CXResult result = m_readProcessor->ReadInputFrom(&view, feed);
        result != CXResult::OK) {
      return result;
    }
    m_stagedBegin += feed;
    if (m_stagedBegin != m_stagedEnd) {
      return CXResult::OK;  // The window is full.
    }
  }
  // Never past the source's size at construction: what follows is not ours.
  const uint64_t feed = std::min(m_readProcessor->GetInputSpace(), GetSourceLeft());
  return m_readProcessor->ReadInputFrom(m_stream, feed);
}

CXResult CXStreamProcessorWrapper::ProcessStaged(uint8_t* data, uint64_t n, uint64_t& produced) {
  produced = 0;
  // The stage is refilled only once it is fully used, with one Read of up to kStageSize bytes. A
  // short read counts as a failure, since the count never exceeds what lies within the recorded
  // size.
  if (m_stagedBegin == m_stagedEnd) {
    if (m_stream->HasFlags(CXStreamFlags::PartialReads)) {
      return CXResult::NotSupported;  // A stage would come up short where a window may not.
    }
    if (m_stage == nullptr) {
      m_stage.reset(new (std::nothrow) uint8_t[kStageSize]);
      if (m_stage == nullptr) {
        return CXResult::NotSupported;  // The window path needs no more memory.
      }
    }
    const uint64_t count = std::min(kStageSize, GetSourceLeft());
    if (m_stream->Read(m_stage.get(), count) < count) {
      const CXResult result = m_stream->GetResult();
      return result != CXResult::OK ? result : CXResult::Failed;
    }
    m_stagedBegin = 0;
    m_stagedEnd = count;
  }
  StreamProcessorBuffers buffers;
  buffers.input = m_stage.get() + m_stagedBegin;
  buffers.inputLength = m_stagedEnd - m_stagedBegin;
  buffers.output = data;
  buffers.outputRoom = n;
  const CXResult result = m_readProcessor->ProcessBetween(buffers);
  // ProcessBetween shrinks inputLength and outputRoom by what it consumed and produced. E.g. 1000
  // staged with 700 consumed leaves inputLength 300, so the begin moves to m_stagedEnd - 300.
  m_stagedBegin = m_stagedEnd - buffers.inputLength;
  produced = n - buffers.outputRoom;
  return result;
}

uint64_t CXStreamProcessorWrapper::BufferedRead(void* data, uint64_t n) {
  if (m_readProcessor == nullptr) {
    SetResult(CXResult::NotSupported);
    return 0;
  }
  auto* out = static_cast<uint8_t*>(data);
  uint64_t delivered = 0;
  // Each round first makes output when too little is pending: either a direct step into the
  // caller's memory, or one window feed and one Process call. It then takes what is pending. The
  // loop ends when n bytes are delivered or a result is recorded.
  while (delivered < n) {
    const uint64_t wanted = n - delivered;
    const uint64_t pending = m_readProcessor->GetOutputPending();
    if (pending < wanted) {
      // A request of a window or more with nothing waiting is decoded straight into the
      // caller's memory: from staged source bytes once the input window is empty, else
      // from the window.
      const bool direct = pending == 0 && wanted >= kDirectReadSize;
      uint64_t produced = 0;
      CXResult result = CXResult::NotSupported;
      if (direct) {
        result = ProcessStaged(out + delivered, wanted, produced);
      }
      // When the staged path declines, the window is topped up; a direct request then tries
      // ProcessInto from the window instead.
      if (result == CXResult::NotSupported || result == CXResult::WrongState) {
        if (const CXResult fed = FeedWindow(); fed != CXResult::OK) {
          SetResult(fed);
          break;
        }
        result = direct ? m_readProcessor->ProcessInto(out + delivered, wanted, produced)
                        : CXResult::NotSupported;
      }
      if (result != CXResult::NotSupported) {
        delivered += produced;
        // Bytes from a direct step count at once. EndOfData with bytes produced loops again, so a
        // later round reports EndOfData with nothing produced.
        if (result == CXResult::OK || (result == CXResult::EndOfData && produced != 0)) {
          continue;
        }
        SetResult(result);
        break;
      }
      // One Process step fills the pending output. EndOfData stops the loop only once nothing is
      // pending, so the final bytes are still taken below.
      result = m_readProcessor->Process();
      if (result == CXResult::EndOfData) {
        if (m_readProcessor->GetOutputPending() == 0) {
          SetResult(result);
          break;
        }
      } else if (result != CXResult::OK) {
        SetResult(result);
        break;
      }
    }
    // Takes no more than was asked; any surplus stays pending for the next read.
    const uint64_t take = std::min(m_readProcessor->GetOutputPending(), wanted);
    if (const CXResult result = m_readProcessor->TakeOutput(out + delivered, take);
        result != CXResult::OK) {
      SetResult(result);
      break;
    }
    delivered += take;
  }
  // The position counts delivered bytes, not source bytes, so the source may stand a window plus
  // up to kStageSize ahead of it.
  m_bufferPosition += delivered;
  return delivered;
}

uint64_t CXStreamProcessorWrapper::BufferedWrite(const void* data, uint64_t n) {
  if (m_writeProcessor == nullptr) {
    SetResult(CXResult::NotSupported);
    return 0;
  }
  CXStreamStaticBuffer view;
  view.OpenReadOnly(data, n);
  // Advanced by n before any step runs, so a later failure leaves it above the consumed count that
  // is returned.
  m_bufferPosition += n;
  uint64_t consumed = 0;
  // Each round feeds what fits, processes, and writes all pending output to the stream. It ends
  // once every byte is consumed and nothing is pending.
  for (;;) {
    const uint64_t feed = std::min(m_writeProcessor->GetInputSpace(), n - consumed);
    if (const CXResult result = m_writeProcessor->ReadInputFrom(&view, feed);
        result != CXResult::OK) {
      SetResult(result);
      break;
    }
    consumed += feed;
    // A round that fed nothing processes only when the input window is full, since draining is
    // then the only way to make room.
    if (feed != 0 || m_writeProcessor->GetInputSpace() == 0) {
      if (const CXResult result = m_writeProcessor->Process(); result != CXResult::OK) {
        SetResult(result);
        break;
      }
    }
    const uint64_t pending = m_writeProcessor->GetOutputPending();
    if (pending == 0 && consumed == n) {
      break;
    }
    if (const CXResult result = m_writeProcessor->WriteOutputTo(m_stream, pending);
        result != CXResult::OK) {
      SetResult(result);
      break;
    }
  }
  return consumed;
}

void CXStreamProcessorWrapper::Flush(const uint32_t& mode) {
  if (m_writeProcessor == nullptr) {
    return;
  }
  // Each round's output, including the last, is written before EndOfData is checked, so trailing
  // output reaches the stream.
  for (;;) {
    const CXResult processed = m_writeProcessor->Process();
    if (processed != CXResult::OK && processed != CXResult::EndOfData) {
      SetResult(processed);
      break;
    }
    if (const CXResult written =
            m_writeProcessor->WriteOutputTo(m_stream, m_writeProcessor->GetOutputPending());
        written != CXResult::OK) {
      SetResult(written);
      break;
    }
    if (processed == CXResult::EndOfData) {
      break;
    }
  }
  // Reached after a failure too, so the stream is flushed either way.
  m_stream->Flush(mode);
}
