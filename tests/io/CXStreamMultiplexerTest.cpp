// CXStreamMultiplexerTest.cpp - the wire format, channel life and many channels over one
// carrier.
#include "io/CXStreamMultiplexer.h"

#include "io/CXStreamFIFO.h"
#include "io/CXStreamPipe.h"
#include "concurrency/ConcurrencyTestSupport.h"
#include "foundation/support/TestLogCapture.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// A carrier whose incoming bytes the test feeds and whose outgoing bytes and flushes it
// records.
class WireCarrier : public CXStream {
 public:
  // The carrier is readable, writable and open. The multiplexer reads frames from it and writes
  // frames to it.
  WireCarrier()
      : CXStream(CXStreamFlags::Readable | CXStreamFlags::Writable | CXStreamFlags::Open) {}

  // Fed bytes go into an internal FIFO, which the multiplexer's reader drains through
  // BufferedRead.
  void Feed(const std::string& bytes) { m_incoming.Write(bytes.data(), bytes.size()); }

  uint64_t BufferedRead(void* data, uint64_t n) override {
    const uint64_t count = m_incoming.Read(data, n);
    // Any read that comes up short marks the carrier at end of data.
    if (count < n) {
      SetEndOfData();
    }
    return count;
  }
  uint64_t BufferedWrite(const void* data, uint64_t n) override {
    // Channel writers may run on several threads at once, so the written bytes and the flush
    // record share one mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.append(static_cast<const char*>(data), n);
    return n;
  }
  void Flush(const uint32_t& mode) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each flush records the written byte count and the mode. A data write gives mode 0, and
    // closing a channel by destroying it gives mode 1.
    m_flushes.emplace_back(m_written.size(), mode);
  }
  // Only the incoming side is closed. This is what ends a reader that is waiting on the carrier.
  void Close() override { m_incoming.Close(); }

  std::string Written() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
  }
  // {bytes written before the flush, mode} for each flush.
  std::vector<std::pair<size_t, uint32_t>> Flushes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flushes;
  }

 private:
  CXStreamFIFO m_incoming;
  std::mutex m_mutex;
  std::string m_written;
  std::vector<std::pair<size_t, uint32_t>> m_flushes;
};

// Each value is cast to char, so 255 becomes one byte and 0 stays a real byte in the string rather
// than a terminator.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// The channel's stream once the reader thread has opened it; null after the time-out.
std::unique_ptr<CXStreamMultiplexerStream> WaitForChannel(CXStreamMultiplexer& multiplexer,
                                                          uint32_t id) {
  std::unique_ptr<CXStreamMultiplexerStream> stream;
  // The reader thread opens channels on its own schedule, so this polls. TakeChannel hands a
  // stream out only once, so the first non-null result ends the wait.
  static_cast<void>(WaitFor([&] {
    stream = multiplexer.TakeChannel(id);
    return stream != nullptr;
  }));
  return stream;
}

// Reads `n` bytes and then one more, on a thread of its own so that a hang fails the test.
struct ChannelReading {
  std::string bytes;
  // The defaults are values the reads must overwrite, so a reader that never ran fails each check.
  CXResult resultAfterBytes = CXResult::Failed;
  uint64_t extra = 99;
  CXResult resultAtEnd = CXResult::OK;
};

// Reads n bytes, then one more to see the end. Blocks: until the channel ends.
void ReadChannelTillEnd(CXStreamMultiplexerStream& stream, uint64_t n, ChannelReading& reading) {
  reading.bytes.assign(n, '\0');
  // The buffer starts as n zero bytes and is cut down to the count that Read returned.
  reading.bytes.resize(stream.Read(reading.bytes.data(), n));
  reading.resultAfterBytes = stream.GetResult();
  char byte = 0;
  // Once the channel's close frame has arrived, this extra read returns 0 and the result becomes
  // EndOfData.
  reading.extra = stream.Read(&byte, 1);
  reading.resultAtEnd = stream.GetResult();
}

bool ReadChannel(CXStreamMultiplexerStream& stream, uint64_t n, ChannelReading& reading) {
  TestWorker reader([&] { ReadChannelTillEnd(stream, n, reading); });
  return reader.WaitDone();
}

TEST(CXStreamMultiplexer, OpensDeliversAndClosesAChannelFromTheWire) {
  WireCarrier carrier;
  CXStreamMultiplexer multiplexer(&carrier);
  // A frame is a command byte and a 4-byte big-endian channel id. Command 1 opens a channel, here
  // channel 7. It is fed before Start, so it is waiting when the reader begins.
  carrier.Feed(Bytes({1, 0, 0, 0, 7}));
  multiplexer.Start();
  std::unique_ptr<CXStreamMultiplexerStream> channel = WaitForChannel(multiplexer, 7);
  ASSERT_NE(channel, nullptr);
  // Command 3 adds a 4-byte length and that many payload bytes. The data frame and the close frame
  // (command 2) arrive in one chunk, and the reader must split them.
  carrier.Feed(Bytes({3, 0, 0, 0, 7, 0, 0, 0, 3, 'A', 'B', 'C'}) + Bytes({2, 0, 0, 0, 7}));

  ChannelReading reading;
  ASSERT_TRUE(ReadChannel(*channel, 3, reading));
  EXPECT_EQ(reading.bytes, "ABC");
  EXPECT_EQ(reading.resultAfterBytes, CXResult::OK);
  EXPECT_EQ(reading.extra, 0u);
  EXPECT_EQ(reading.resultAtEnd, CXResult::EndOfData);
  EXPECT_FALSE(channel->IsOpen());
}

TEST(CXStreamMultiplexer, DataForAnUnknownChannelIsSkipped) {
  WireCarrier carrier;
  CXStreamMultiplexer multiplexer(&carrier);
  // The reader must consume the 4 payload bytes of unopened channel 9 to stay in step. Otherwise
  // 'W' would be read as the next command.
  carrier.Feed(Bytes({3, 0, 0, 0, 9, 0, 0, 0, 4, 'W', 'X', 'Y', 'Z'}) + Bytes({1, 0, 0, 0, 7}) +
               Bytes({3, 0, 0, 0, 7, 0, 0, 0, 2, 'O', 'K', 2, 0, 0, 0, 7}));
  multiplexer.Start();
  std::unique_ptr<CXStreamMultiplexerStream> channel = WaitForChannel(multiplexer, 7);
  ASSERT_NE(channel, nullptr);
  ChannelReading reading;
  ASSERT_TRUE(ReadChannel(*channel, 2, reading));
  EXPECT_EQ(reading.bytes, "OK");
  EXPECT_EQ(reading.resultAtEnd, CXResult::EndOfData);
}

TEST(CXStreamMultiplexer, UnknownCommandIsLoggedAndEndsTheReader) {
  static const struct {
    int command;
    const char* line;
  } kCases[] = {
      {0x09, "CXStreamMultiplexer::Proc> unknown command 9"},
      {0xFF, "CXStreamMultiplexer::Proc> unknown command 255"},
      {0x00, "CXStreamMultiplexer::Proc> unknown command 0"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.line);
    TestLogCapture log;
    WireCarrier carrier;
    CXStreamMultiplexer multiplexer(&carrier);
    carrier.Feed(Bytes({1, 0, 0, 0, 5}));
    multiplexer.Start();
    std::unique_ptr<CXStreamMultiplexerStream> channel = WaitForChannel(multiplexer, 5);
    ASSERT_NE(channel, nullptr);
    // The bad command byte is followed by an open of channel 6. That open must never be processed.
    carrier.Feed(Bytes({row.command}) + Bytes({1, 0, 0, 0, 6}));
    ASSERT_TRUE(multiplexer.WaitUntilStopped(TestDeadline()));
    const std::vector<std::string> lines = log.Lines();
    // The logged line shows the command byte in decimal, so 0xFF appears as 255.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), row.line), 1);
    // Every channel was closed and let go: its reader sees the end, its writes go nowhere.
    EXPECT_TRUE(channel->IsDetached());
    char byte = 0;
    EXPECT_EQ(channel->Read(&byte, 1), 0u);
    EXPECT_EQ(channel->GetResult(), CXResult::EndOfData);
    EXPECT_EQ(multiplexer.TakeChannel(6), nullptr);  // The command after it was never read.
  }
}

TEST(CXStreamMultiplexer, ChannelWritesAreFramedAndFlushed) {
  WireCarrier carrier;
  CXStreamMultiplexer multiplexer(&carrier);
  // No Start is needed here: channel writes go to the carrier directly, without the reader.
  multiplexer.OpenChannel(7);
  std::unique_ptr<CXStreamMultiplexerStream> channel = multiplexer.TakeChannel(7);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(multiplexer.TakeChannel(7), nullptr);  // Handed out once.

  EXPECT_EQ(channel->Write("hello", 5), 5u);
  // 9 header bytes (command, id, length) plus 5 payload bytes. The flush follows all 14, with mode
  // 0.
  const std::string data = Bytes({3, 0, 0, 0, 7, 0, 0, 0, 5}) + "hello";
  EXPECT_EQ(carrier.Written(), data);
  EXPECT_EQ(carrier.Flushes(), (std::vector<std::pair<size_t, uint32_t>>{{data.size(), 0}}));

  channel->Close();
  channel->Close();  // Once only.
  const std::string closed = data + Bytes({2, 0, 0, 0, 7});
  EXPECT_EQ(carrier.Written(), closed);
  EXPECT_EQ(channel->Write("late", 4), 0u);
  EXPECT_EQ(channel->GetResult(), CXResult::WrongState);
  // The stream sees it was already closed, so no second close frame goes out.
  channel.reset();  // Closed already: destruction sends nothing more.
  EXPECT_EQ(carrier.Written(), closed);
}

TEST(CXStreamMultiplexer, DestroyingAnOpenChannelClosesItOnTheWire) {
  WireCarrier carrier;
  CXStreamMultiplexer multiplexer(&carrier);
  multiplexer.OpenChannel(0x01020304);
  multiplexer.TakeChannel(0x01020304).reset();
  // Id 0x01020304 appears on the wire as 1, 2, 3, 4, which shows the id is big-endian. The 5-byte
  // close frame is flushed with mode 1.
  EXPECT_EQ(carrier.Written(), Bytes({2, 1, 2, 3, 4}));
  EXPECT_EQ(carrier.Flushes(), (std::vector<std::pair<size_t, uint32_t>>{{5, 1}}));
}

TEST(CXStreamMultiplexer, ReopeningAChannelDetachesItsOldStream) {
  WireCarrier carrier;
  CXStreamMultiplexer multiplexer(&carrier);
  multiplexer.OpenChannel(7);
  std::unique_ptr<CXStreamMultiplexerStream> old = multiplexer.TakeChannel(7);
  ASSERT_NE(old, nullptr);
  // A second open of the same id detaches the stream handed out earlier: its writes fail with
  // WrongState and its reads return nothing.
  multiplexer.OpenChannel(7);
  EXPECT_TRUE(old->IsDetached());
  EXPECT_EQ(old->Write("x", 1), 0u);
  EXPECT_EQ(old->GetResult(), CXResult::WrongState);
  char byte = 0;
  EXPECT_EQ(old->Read(&byte, 1), 0u);  // Its incoming bytes were closed.
  old->Close();                        // Detached: nothing to send.
  // OpenChannel itself writes nothing to the carrier, and the detached close adds nothing either.
  EXPECT_EQ(carrier.Written(), "");
  EXPECT_NE(multiplexer.TakeChannel(7), nullptr);  // The new stream.
}

TEST(CXStreamMultiplexer, StopLetsHandedOutStreamsGo) {
  WireCarrier carrier;
  auto multiplexer = std::make_unique<CXStreamMultiplexer>(&carrier);
  multiplexer->Start();
  multiplexer->OpenChannel(1);
  std::unique_ptr<CXStreamMultiplexerStream> channel = multiplexer->TakeChannel(1);
  // Destroying the multiplexer detaches the stream it handed out. The stream can then be destroyed
  // later without touching the carrier.
  multiplexer.reset();  // Stops the reader through the carrier's Close.
  EXPECT_TRUE(channel->IsDetached());
  EXPECT_EQ(channel->Write("x", 1), 0u);
  EXPECT_EQ(channel->GetResult(), CXResult::WrongState);
  channel.reset();  // Outlives its multiplexer harmlessly.
  EXPECT_EQ(carrier.Written(), "");
}

TEST(CXStreamMultiplexer, AfterStopNothingReachesTheCarrier) {
  WireCarrier carrier;
  CXStreamMultiplexer multiplexer(&carrier);
  multiplexer.Start();
  multiplexer.Stop();
  // After Stop, announcing fails with WrongState, opening and taking give null, and closing does
  // nothing.
  EXPECT_EQ(multiplexer.AnnounceChannel(7), CXResult::WrongState);
  EXPECT_EQ(multiplexer.OpenChannel(7), nullptr);
  EXPECT_EQ(multiplexer.TakeChannel(7), nullptr);
  multiplexer.CloseChannel(7);
  multiplexer.Start();  // Without a carrier the reader ends at once.
  EXPECT_TRUE(multiplexer.WaitUntilStopped(TestDeadline()));
  EXPECT_EQ(carrier.Written(), "");
}

// Two multiplexers joined by a pipe: each of four channels carries records of varying size
// from its own writer thread, interleaved on the one carrier; every byte must arrive, in
// order, on the right channel.
TEST(CXStreamMultiplexer, InterleavedChannelWritesLoseNothing) {
  constexpr uint32_t kChannels = 4;
  constexpr int kWritesPerChannel = 1000;
  CXStreamPipe nearEnd;
  CXStreamPipe farEnd;
  CXStreamPipe::Connect(nearEnd, farEnd);
  CXStreamMultiplexer sender(&nearEnd);
  CXStreamMultiplexer receiver(&farEnd);
  sender.Start();
  receiver.Start();

  std::vector<std::unique_ptr<CXStreamMultiplexerStream>> outgoing;
  std::vector<std::unique_ptr<CXStreamMultiplexerStream>> incoming;
  std::vector<std::string> expected(kChannels);
  // Order matters. The channel is opened locally, announced over the pipe, and taken on the
  // sending side. Then the test waits for the receiver's reader to open its own end.
  for (uint32_t id = 1; id <= kChannels; ++id) {
    sender.OpenChannel(id);
    ASSERT_EQ(sender.AnnounceChannel(id), CXResult::OK);
    outgoing.push_back(sender.TakeChannel(id));
    incoming.push_back(WaitForChannel(receiver, id));
    ASSERT_NE(incoming.back(), nullptr);
    for (int i = 0; i < kWritesPerChannel; ++i) {
      // Record sizes run from 1 to 300 bytes. For channel 1, record 0 is 1 + 11 = 12 bytes; for
      // channel 2, record 1 is 1 + (37 + 22) % 300 = 60 bytes.
      const std::string record = PatternBytes(1 + (i * 37 + id * 11) % 300);
      // Each record starts with its channel id byte, so bytes delivered to the wrong channel break
      // the comparison.
      expected[id - 1] += static_cast<char>(id) + record;
    }
  }

  std::vector<std::unique_ptr<TestWorker>> writers;
  for (uint32_t id = 1; id <= kChannels; ++id) {
    CXStreamMultiplexerStream* stream = outgoing[id - 1].get();
    writers.push_back(std::make_unique<TestWorker>([stream, id] {
      for (int i = 0; i < kWritesPerChannel; ++i) {
        // The same formula as the expected text, so writer and reader agree on every byte.
        const std::string record =
            static_cast<char>(id) + PatternBytes(1 + (i * 37 + id * 11) % 300);
        stream->Write(record.data(), record.size());
      }
      // Closing after the last record gives the reader its end of data.
      stream->Close();
    }));
  }
  std::vector<ChannelReading> readings(kChannels);
  std::vector<std::unique_ptr<TestWorker>> readers;
  for (uint32_t id = 1; id <= kChannels; ++id) {
    readers.push_back(std::make_unique<TestWorker>([&, id] {
      // Each reader asks for exactly its channel's total, then one byte more to observe the close.
      ReadChannelTillEnd(*incoming[id - 1], expected[id - 1].size(), readings[id - 1]);
    }));
  }
  for (uint32_t id = 1; id <= kChannels; ++id) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(writers[id - 1]->WaitDone());
    ASSERT_TRUE(readers[id - 1]->WaitDone());
    const ChannelReading& reading = readings[id - 1];
    EXPECT_EQ(outgoing[id - 1]->GetResult(), CXResult::OK);
    EXPECT_EQ(reading.bytes.size(), expected[id - 1].size());
    // A plain boolean check keeps a mismatch from printing the whole of both long strings.
    EXPECT_TRUE(reading.bytes == expected[id - 1]);
    EXPECT_EQ(reading.resultAfterBytes, CXResult::OK);
    EXPECT_EQ(reading.extra, 0u);  // The close came after the last record.
    EXPECT_EQ(reading.resultAtEnd, CXResult::EndOfData);
  }
}

}  // namespace
