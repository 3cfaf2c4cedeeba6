// CXStreamMultiplexer.h - several logical byte streams (channels) over one carrier stream.
//
// Wire format, both directions, integers big-endian: 1 id (open channel), 2 id (close
// channel), 3 id length bytes (data for the channel); ids and lengths are 32-bit. A thread
// of the multiplexer reads the carrier and routes each channel's data into its stream.
// Lock order: the multiplexer's object lock, a channel record's lock, then the write lock or
// a channel FIFO's locks; the retired lock is taken alone or inside the others.
#pragma once

#include "io/CXStream.h"
#include "io/CXStreamFIFO.h"
#include "concurrency/CXThread.h"
#include "foundation/CXResult.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

class CXStreamMultiplexer;

// One channel: reads come from what the peer sent for it, writes go to the carrier as data
// commands. Ownership: the multiplexer, until handed out (CXStreamMultiplexer::TakeChannel);
// a handed-out stream outlives its multiplexer as a detached stream.
// Threads: any thread writes; one thread reads.
class CXStreamMultiplexerStream : public CXStream {
 public:
  CXStreamMultiplexerStream(CXStreamMultiplexer* multiplexer, uint32_t id);
  // Tells the peer the channel is closed (unless it was) and leaves the multiplexer; a
  // handed-out channel's id is retired, to be dropped at the next open.
  ~CXStreamMultiplexerStream() override;

  // The bytes that can be read now.
  uint64_t GetSize() override { return m_incoming.GetSize(); }
  // Passes PartialReads on to the incoming bytes; this stream's own flags do not change.
  void SetFlags(const uint32_t& values, const uint32_t& mask) override;
  // A short read (the channel closed) records EndOfData.
  // Blocks: until n bytes have arrived or the channel closed, unless PartialReads is set.
  uint64_t BufferedRead(void* data, uint64_t n) override;
  // One data command with the bytes, then a flush of the carrier; the count the carrier
  // took of the bytes. WrongState (0) once detached or closed.
  uint64_t BufferedWrite(const void* data, uint64_t n) override;
  // Sends the close command once; the reader gets what arrived, then EndOfData.
  void Close() override;

  // The reader sees the end of data after what arrived.
  void CloseIncoming();
  // Appends n bytes of `source` to what this channel's reader gets.
  static void CopyIntoChannel(CXStreamMultiplexerStream* stream, CXStream* source, uint64_t n);

  uint32_t GetChannelId() const { return m_id; }
  bool IsDetached() const { return m_multiplexer.load(std::memory_order_acquire) == nullptr; }

 private:
  friend class CXStreamMultiplexer;

  // Null once detached. Cleared only under the multiplexer's exclusive lock.
  std::atomic<CXStreamMultiplexer*> m_multiplexer;
  uint32_t m_id;
  CXStreamFIFO m_incoming;
  bool m_closed = false;  // Under the multiplexer's lock (mode 3).
};

// Ownership: the creator; the carrier is not owned and must outlive Stop.
// Threads: Start, Stop and the channel operations from any thread; the reader thread is the
// only reader of the carrier.
class CXStreamMultiplexer : public CXThread {
 public:
  static constexpr uint8_t kCommandOpen = 1;
  static constexpr uint8_t kCommandClose = 2;
  static constexpr uint8_t kCommandData = 3;

  explicit CXStreamMultiplexer(CXStream* carrier);
  // Blocks: as Stop.
  ~CXStreamMultiplexer() override;

  // Reads commands until the carrier fails, an unknown command arrives or a stop is asked
  // for; then closes every channel, so their readers see the end of data.
  void Proc() override;
  // Closes the carrier (which wakes the reader), waits for the thread, closes every channel
  // and lets the carrier go: from then on nothing reaches it, and a new Start ends at once.
  // Blocks: until the reader thread has ended.
  void Stop() override;

  // A fresh channel stream for the id, kept by the multiplexer; a stream the id had is
  // detached first. Nothing goes to the peer (see AnnounceChannel). Null once stopped.
  CXStreamMultiplexerStream* OpenChannel(uint32_t id);
  // Tells the peer to open the channel (command 1). WrongState once stopped; a failing
  // carrier records its failure in its own result.
  [[nodiscard]] CXResult AnnounceChannel(uint32_t id);
  // Hands the channel's stream to the caller, who then destroys it; null when the id has no
  // stream or it was handed out already.
  std::unique_ptr<CXStreamMultiplexerStream> TakeChannel(uint32_t id);
  // The channel's reader sees the end of data after what arrived.
  void CloseChannel(uint32_t id);
  // Routes `length` bytes of the carrier to the channel; skips them for an unknown channel.
  void DeliverData(uint32_t id, CXStream* carrier, uint64_t length);
  void CloseAllChannels();
  // Called by a channel stream's destructor: the record forgets it; a handed-out id retires.
  void DetachStream(CXStreamMultiplexerStream* stream);

 private:
  friend class CXStreamMultiplexerStream;

  struct ChannelRecord {
    ChannelRecord();
    ~ChannelRecord();
    ChannelRecord(const ChannelRecord&) = delete;
    ChannelRecord& operator=(const ChannelRecord&) = delete;

    CRITICAL_SECTION lock;  // Guards the two fields below.
    CXStreamMultiplexerStream* stream = nullptr;
    bool handedOut = false;  // The stream belongs to a user, who destroys it.
  };

  // Under the exclusive lock: the record of the id, made when missing.
  ChannelRecord* FindOrAddRecord(uint32_t id);
  // Under the exclusive lock: the record's stream leaves the multiplexer (an owned one is
  // destroyed, a handed-out one has its incoming bytes closed).
  void DetachChannel(ChannelRecord* record);
  // Adds the id to the retired set when its handed-out stream is gone.
  void RetireIfReleased(const ChannelRecord* record, uint32_t id);
  static bool IsReleased(const ChannelRecord* record);
  // Under the exclusive lock: forgets the channels whose handed-out streams are gone.
  void DropRetiredChannels();
  // Under the exclusive lock: every channel leaves the multiplexer and is forgotten.
  void DetachAllChannels();
  // Writes one command header (and, for data, the length) under the write lock, which the
  // caller holds.
  void WriteHeader(uint8_t command, uint32_t id);
  // A 32-bit big-endian value from the carrier; 0 when it does not arrive whole.
  static uint32_t ReadUInt32(CXStream* carrier);

  // Null after Stop. Cleared under the exclusive lock and the write lock, together with
  // detaching every channel: an attached channel stream always has a carrier.
  CXStream* m_carrier;
  CRITICAL_SECTION m_writeLock;  // Keeps each command contiguous on the carrier.
  std::map<uint32_t, std::unique_ptr<ChannelRecord>> m_channels;  // Under the object lock.
  CRITICAL_SECTION m_retiredLock;
  std::set<uint32_t> m_retiredIds;  // Guarded by m_retiredLock.
};
