// CXStreamMultiplexer.cpp - channels over one carrier: the reader thread and the channel
// streams.
#include "io/CXStreamMultiplexer.h"

#include "io/CXStreamCopy.h"
#include "concurrency/CXObjectLock.h"
#include "foundation/CXCriticalSection.h"
#include "foundation/CXStringFormat.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The multiplexer's object-lock modes.
constexpr int32_t kChannelWriteMode = 2;
constexpr int32_t kSharedMode = 3;
constexpr int32_t kExclusiveMode = 4;

// The largest payload one data command can announce.
constexpr uint64_t kLargestDataCommand = std::numeric_limits<uint32_t>::max();

constexpr uint32_t kFlushToCarrier = 0;
constexpr uint32_t kFlushToDevice = 1;

}  // namespace

// ---- CXStreamMultiplexerStream ----

CXStreamMultiplexerStream::CXStreamMultiplexerStream(CXStreamMultiplexer* multiplexer, uint32_t id)
    : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::SizeKnown |
               CXStreamFlags::SizeIsAvailable | CXStreamFlags::Open),
      m_multiplexer(multiplexer),
      m_id(id) {}

// The object lock is keyed by the address read here. If the stream is detached meanwhile, the
// second load sees null and the destructor leaves the multiplexer alone.
CXStreamMultiplexerStream::~CXStreamMultiplexerStream() {
  {
    // Keyed by address only: locking a multiplexer that has gone meanwhile is harmless,
    // and one that is still attached cannot go while this is held.
    CXObjectLock lock(m_multiplexer.load(std::memory_order_acquire), kSharedMode);
    CXStreamMultiplexer* multiplexer = m_multiplexer.load(std::memory_order_acquire);
    if (multiplexer != nullptr) {
      // A stream closed through Close has already sent its close command, so only a still-open one
      // tells the peer here. This is the one flush that passes kFlushToDevice; the other writes
      // pass kFlushToCarrier.
      if (!m_closed) {
        CXScopedLock writeLock(&multiplexer->m_writeLock);
        multiplexer->WriteHeader(CXStreamMultiplexer::kCommandClose, m_id);
        multiplexer->m_carrier->Flush(kFlushToDevice);
      }
      // Clears the record's pointer. For a handed-out stream the id is also queued as retired, and
      // the record is erased at the next OpenChannel.
      multiplexer->DetachStream(this);
    }
  }
  DeleteEvents();  // Their tests read the incoming bytes.
}

void CXStreamMultiplexerStream::SetFlags(const uint32_t& values, const uint32_t& mask) {
  if ((mask & CXStreamFlags::PartialReads) != 0) {
    m_incoming.SetFlags(values, CXStreamFlags::PartialReads);
  }
}

// Any short count records EndOfData, including a short read that PartialReads allows while the
// channel is still open.
uint64_t CXStreamMultiplexerStream::BufferedRead(void* data, uint64_t n) {
  const uint64_t count = m_incoming.Read(data, n);
  if (count < n) {
    SetEndOfData();
  }
  return count;
}

// m_multiplexer is loaded twice: once to key the lock, then again after the lock is held, and only
// the second value decides.
uint64_t CXStreamMultiplexerStream::BufferedWrite(const void* data, uint64_t n) {
  CXObjectLock lock(m_multiplexer.load(std::memory_order_acquire), kChannelWriteMode);
  CXStreamMultiplexer* multiplexer = m_multiplexer.load(std::memory_order_acquire);
  if (multiplexer == nullptr || m_closed) {
    SetResult(CXResult::WrongState);
    return 0;
  }
  CXScopedLock writeLock(&multiplexer->m_writeLock);
  CXStream* carrier = multiplexer->m_carrier;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint64_t taken = 0;
  // A command announces a 32-bit length: larger writes go as several commands.
  while (taken < n) {
    // Example: n = 5,368,709,120 gives pieces of 4,294,967,295 and 1,073,741,825, so two data
    // commands.
    const uint64_t piece = std::min(n - taken, kLargestDataCommand);
    multiplexer->WriteHeader(CXStreamMultiplexer::kCommandData, m_id);
    StreamWriteUInt32BE(carrier, static_cast<uint32_t>(piece));
    const uint64_t count = carrier->Write(bytes + taken, piece);
    taken += count;
    // The loop stops at the first short carrier write, and the return value counts only the bytes
    // the carrier took.
    if (count < piece) {
      break;
    }
  }
  // This also runs when n is 0, which sends no command and only flushes.
  carrier->Flush(kFlushToCarrier);
  return taken;
}

void CXStreamMultiplexerStream::Close() {
  CXObjectLock lock(m_multiplexer.load(std::memory_order_acquire), kSharedMode);
  CXStreamMultiplexer* multiplexer = m_multiplexer.load(std::memory_order_acquire);
  if (m_closed || multiplexer == nullptr) {
    return;
  }
  // Set before the close command is written, so later writes return WrongState and the destructor
  // sends no second close.
  m_closed = true;
  {
    CXScopedLock writeLock(&multiplexer->m_writeLock);
    multiplexer->WriteHeader(CXStreamMultiplexer::kCommandClose, m_id);
    multiplexer->m_carrier->Flush(kFlushToCarrier);
  }
  // The reader still gets the bytes already buffered, then the end of data.
  CloseIncoming();
}

void CXStreamMultiplexerStream::CloseIncoming() {
  RemoveFlags(CXStreamFlags::Open);
  m_incoming.Close();
}

void CXStreamMultiplexerStream::CopyIntoChannel(CXStreamMultiplexerStream* stream,
                                                CXStream* source,
                                                uint64_t n) {
  // A carrier that fails here shows at the reader's next command byte.
  static_cast<void>(CopyStream(&stream->m_incoming, source, n, {}));
}

// ---- CXStreamMultiplexer ----

CXStreamMultiplexer::ChannelRecord::ChannelRecord() {
  CXInitialiseCriticalSection(&lock);
}

CXStreamMultiplexer::ChannelRecord::~ChannelRecord() {
  ::DeleteCriticalSection(&lock);
}

CXStreamMultiplexer::CXStreamMultiplexer(CXStream* carrier)
    : CXThread("CXStreamMultiplexer"), m_carrier(carrier) {
  CXInitialiseCriticalSection(&m_writeLock);
  CXInitialiseCriticalSection(&m_retiredLock);
}

// Stop runs first, so the reader thread and the channels are gone before the critical sections are
// deleted.
CXStreamMultiplexer::~CXStreamMultiplexer() {
  Stop();
  ::DeleteCriticalSection(&m_retiredLock);
  ::DeleteCriticalSection(&m_writeLock);
}

// The order matters. Ask for a stop, close the carrier so a blocked Read returns, and join the
// thread. Only then detach the channels and clear m_carrier, so the reader never uses a cleared
// carrier.
void CXStreamMultiplexer::Stop() {
  RequestStop();
  CXStream* carrier = nullptr;
  {
    CXScopedLock writeLock(&m_writeLock);
    carrier = m_carrier;
  }
  if (carrier != nullptr) {
    carrier->Close();  // Wakes the reader blocked in the carrier.
  }
  CXThread::Stop();
  // In one hold: a channel opened between the two would write to no carrier.
  CXObjectLock lock(this, kExclusiveMode);
  DetachAllChannels();
  CXScopedLock writeLock(&m_writeLock);
  m_carrier = nullptr;
}

uint32_t CXStreamMultiplexer::ReadUInt32(CXStream* carrier) {
  uint8_t bytes[4];
  // Example: bytes 00 00 01 02 give 258.
  if (carrier->Read(bytes, 4) != 4) {
    return 0;  // The failure shows at the next command byte.
  }
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

void CXStreamMultiplexer::Proc() {
  CXStream* carrier = nullptr;
  {
    // Stop clears it only once this thread has ended: a run started after Stop finds none.
    CXScopedLock writeLock(&m_writeLock);
    carrier = m_carrier;
  }
  while (carrier != nullptr && !IsStopRequested()) {
    uint8_t command = 0;
    // A short read leaves command 0. If the carrier still reports OK, 0 falls into the
    // unknown-command branch and ends the loop.
    if (carrier->Read(&command, 1) != 1) {
      command = 0;
    }
    if (carrier->GetResult() != CXResult::OK) {
      break;
    }
    // An open from the peer only makes the local stream and sends nothing back.
    if (command == kCommandOpen) {
      const uint32_t id = ReadUInt32(carrier);
      static_cast<void>(OpenChannel(id));
    } else if (command == kCommandClose) {
      CloseChannel(ReadUInt32(carrier));
    } else if (command == kCommandData) {
      // Both values are read even for an unknown id, which keeps the carrier aligned so
      // DeliverData can skip exactly `length` bytes.
      const uint32_t id = ReadUInt32(carrier);
      const uint32_t length = ReadUInt32(carrier);
      DeliverData(id, carrier, length);
    } else {
      LogFormatted1Int("CXStreamMultiplexer::Proc> unknown command %d", command);
      break;
    }
  }
  // Every exit from the loop reaches this, so each channel's reader sees the end of data.
  CloseAllChannels();
}

CXStreamMultiplexerStream* CXStreamMultiplexer::OpenChannel(uint32_t id) {
  CXObjectLock lock(this, kExclusiveMode);
  if (m_carrier == nullptr) {
    return nullptr;  // Stopped: its writes would have no carrier.
  }
  // Retired ids are dropped first, so an id reopened after its handed-out stream was destroyed
  // gets a fresh record.
  DropRetiredChannels();
  ChannelRecord* record = FindOrAddRecord(id);
  CXScopedLock recordLock(&record->lock);
  // A stream the id still had is replaced: an owned one is deleted, and a handed-out one only has
  // its incoming side closed.
  if (record->stream != nullptr) {
    DetachChannel(record);
  }
  record->stream = new CXStreamMultiplexerStream(this, id);
  record->handedOut = false;
  return record->stream;
}

CXResult CXStreamMultiplexer::AnnounceChannel(uint32_t id) {
  CXScopedLock writeLock(&m_writeLock);
  if (m_carrier == nullptr) {
    return CXResult::WrongState;
  }
  WriteHeader(kCommandOpen, id);
  m_carrier->Flush(kFlushToCarrier);
  return CXResult::OK;
}

std::unique_ptr<CXStreamMultiplexerStream> CXStreamMultiplexer::TakeChannel(uint32_t id) {
  CXObjectLock lock(this, kSharedMode);
  const auto found = m_channels.find(id);
  if (found == m_channels.end()) {
    return nullptr;
  }
  ChannelRecord* record = found->second.get();
  CXScopedLock recordLock(&record->lock);
  // After the handover the record keeps the pointer but no longer owns it. DetachChannel then
  // closes the stream instead of deleting it, and the stream's own destructor clears the record.
  if (record->stream == nullptr || record->handedOut) {
    return nullptr;
  }
  record->handedOut = true;
  return std::unique_ptr<CXStreamMultiplexerStream>(record->stream);
}

void CXStreamMultiplexer::CloseChannel(uint32_t id) {
  CXObjectLock lock(this, kExclusiveMode);
  const auto found = m_channels.find(id);
  if (found == m_channels.end()) {
    return;
  }
  ChannelRecord* record = found->second.get();
  CXScopedLock recordLock(&record->lock);
  // The record and its stream stay in place, and writes from this side are still allowed.
  if (record->stream != nullptr) {
    record->stream->CloseIncoming();
  }
}

void CXStreamMultiplexer::DeliverData(uint32_t id, CXStream* carrier, uint64_t length) {
  // A shared hold is enough because the map is only read; the copy runs under the record lock, so
  // the stream cannot be detached mid-copy.
  CXObjectLock lock(this, kSharedMode);
  const auto found = m_channels.find(id);
  if (found == m_channels.end()) {
    carrier->Skip(length);
    return;
  }
  ChannelRecord* record = found->second.get();
  {
    CXScopedLock recordLock(&record->lock);
    if (record->stream != nullptr) {
      CXStreamMultiplexerStream::CopyIntoChannel(record->stream, carrier, length);
      return;
    }
  }
  lock.Release();  // Nobody reads this channel: skipping needs no lock.
  carrier->Skip(length);
}

void CXStreamMultiplexer::DetachChannel(ChannelRecord* record) {
  CXScopedLock recordLock(&record->lock);
  CXStreamMultiplexerStream* stream = record->stream;
  if (stream == nullptr) {
    return;
  }
  record->stream = nullptr;
  // Cleared before the delete below, so the stream's destructor sees null and neither writes a
  // close command nor calls back into the multiplexer.
  stream->m_multiplexer.store(nullptr, std::memory_order_release);
  if (record->handedOut) {
    stream->CloseIncoming();  // Its user destroys it later.
    return;
  }
  delete stream;
}

// Runs under the shared object lock from the stream's destructor, so it leaves the map alone. The
// record is erased later, under the exclusive lock, by DropRetiredChannels.
void CXStreamMultiplexer::DetachStream(CXStreamMultiplexerStream* stream) {
  const auto found = m_channels.find(stream->m_id);
  if (found == m_channels.end()) {
    return;
  }
  ChannelRecord* record = found->second.get();
  CXScopedLock recordLock(&record->lock);
  if (record->stream != stream) {
    return;
  }
  record->stream = nullptr;
  stream->m_multiplexer.store(nullptr, std::memory_order_release);
  RetireIfReleased(record, stream->m_id);
}

void CXStreamMultiplexer::RetireIfReleased(const ChannelRecord* record, uint32_t id) {
  if (!IsReleased(record)) {
    return;
  }
  CXScopedLock retiredLock(&m_retiredLock);
  m_retiredIds.insert(id);
}

bool CXStreamMultiplexer::IsReleased(const ChannelRecord* record) {
  // Example: TakeChannel sets handedOut, and the stream's destruction clears stream, so the record
  // counts as released. A record that was never handed out never does.
  return record->handedOut && record->stream == nullptr;
}

void CXStreamMultiplexer::DropRetiredChannels() {
  std::set<uint32_t> retired;
  {
    CXScopedLock retiredLock(&m_retiredLock);
    // The set is swapped out under the retired lock and processed without it; an id retired
    // meanwhile waits for the next call.
    retired.swap(m_retiredIds);
  }
  for (uint32_t id : retired) {
    const auto found = m_channels.find(id);
    if (found == m_channels.end()) {
      continue;
    }
    ChannelRecord* record = found->second.get();
    bool released = false;
    {
      CXScopedLock recordLock(&record->lock);
      // Rechecked under the record lock before the record is detached and erased.
      released = IsReleased(record);
    }
    if (released) {
      DetachChannel(record);
      m_channels.erase(found);
    }
  }
}

void CXStreamMultiplexer::CloseAllChannels() {
  CXObjectLock lock(this, kExclusiveMode);
  DetachAllChannels();
}

void CXStreamMultiplexer::DetachAllChannels() {
  // Each owned stream is deleted and each handed-out one is closed, then clearing the map destroys
  // every record.
  for (auto& entry : m_channels) {
    DetachChannel(entry.second.get());
  }
  m_channels.clear();
}

CXStreamMultiplexer::ChannelRecord* CXStreamMultiplexer::FindOrAddRecord(uint32_t id) {
  // operator[] inserts an empty pointer for a new id, which is filled just below.
  std::unique_ptr<ChannelRecord>& record = m_channels[id];
  if (record == nullptr) {
    record = std::make_unique<ChannelRecord>();
  }
  return record.get();
}

// Takes no lock itself, so the caller must hold m_writeLock for the whole command, payload
// included, to keep it contiguous.
void CXStreamMultiplexer::WriteHeader(uint8_t command, uint32_t id) {
  CXStream* carrier = m_carrier;
  StreamWriteByte(carrier, command);
  StreamWriteUInt32BE(carrier, id);
}
