// CXHTTPConnectionTransaction.cpp - one HTTP/1.1 exchange on an open connection.
#include "net/CXHTTPConnection.h"

#include "io/CXStreamTextReader.h"
#include "net/CXLoggedTransactionScope.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXTextUtilities.h"
#include "foundation/CXTime.h"
#include "foundation/CXUnicode.h"

#include <absl/cleanup/cleanup.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr uint64_t kMemoryPieceSize = 0x4000;
constexpr uint64_t kBodyPieceSize = 0x100000;
constexpr int64_t kSmallestChunkPiece = 512;
constexpr int64_t kLargestChunkPiece = 65536;

bool IsStatus(int32_t status, int32_t first, int32_t second) {
  return status == first || status == second;
}

bool IsBlankOrLineEnd(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlankOrLineEnd(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlankOrLineEnd(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// An optional '-' and digits only.
bool IsSignedDigits(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
  }
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Records a failure on a stream that has none yet.
void StoreFailure(CXStream* stream, CXResult result) {
  if (stream != nullptr && stream->GetResult() == CXResult::OK) {
    stream->SetResult(result);
  }
}

CXResult FailureOf(const CXStream* stream) {
  const CXResult result = stream->GetResult();
  return result != CXResult::OK ? result : CXResult::Failed;
}

// What the response head says about the body.
struct BodyFraming {
  bool hasContentLength = false;
  int64_t contentLength = 0;
  bool hasRangeTotal = false;
  int64_t rangeTotal = 0;
  int64_t rangeStart = 0;
  CXString transferCoding;  // Lower case.
};

// The rest of a line reader's text after blanks.
CXString RestOfLine(CXStreamTextReader& reader) {
  reader.SkipBlanks();
  CXStringEdit rest;
  static_cast<void>(reader.ReadLine(rest));  // Empty at the end of the line.
  return FromEdit(rest);
}

void ParseContentRange(CXStreamTextReader& reader, BodyFraming& framing) {
  CXStringEdit unit;
  reader.ReadWord(unit);
  if (unit.AsArgument().AsStringView() != "bytes") {
    return;
  }
  const CXString rest = RestOfLine(reader);
  const std::string_view text = rest.AsArgument().AsStringView();
  const size_t slash = text.find('/');
  const std::string_view range = Trim(text.substr(0, slash));
  const std::string_view total =
      slash == std::string_view::npos ? std::string_view() : Trim(text.substr(slash + 1));
  if (IsSignedDigits(total)) {
    framing.hasRangeTotal = true;
    framing.rangeTotal = ParseInt64(total, 0);
  }
  if (range == "*") {
    return;
  }
  const std::string_view start = Trim(range.substr(0, range.find('-')));
  if (IsSignedDigits(start)) {
    framing.rangeStart = ParseInt64(start, 0);
  }
}

// One line of the head. False for a line that is neither a status line nor "Name: value".
bool ParseHeadLine(const CXString& line, CXHTTPResponse& response, BodyFraming& framing) {
  CXStringTextReader lineReader(line);
  CXStreamTextReader& reader = lineReader.Reader();
  CXStringEdit word;
  reader.ReadWord(word);
  word.MakeLower();
  const std::string_view key = word.AsArgument().AsStringView();
  if (key == "http/1.1" || key == "http/1.0") {
    uint32_t status = 0;
    if (reader.ReadUInt32(status)) {
      response.status = static_cast<int32_t>(status);
    }
    return true;
  }
  if (key == "content-length:") {
    int64_t length = 0;
    static_cast<void>(reader.ReadInt64(length));  // No digits: 0.
    framing.hasContentLength = true;
    framing.contentLength = length;
    return true;
  }
  if (key == "transfer-encoding:") {
    CXString coding = RestOfLine(reader);
    coding.MakeLower();
    framing.transferCoding = coding;
    return true;
  }
  if (key == "content-range:") {
    ParseContentRange(reader, framing);
    return true;
  }
  if (key.empty() || key.back() != ':') {
    return false;
  }
  response.headers.Add(CXString(CXStringArgument(key.substr(0, key.size() - 1))),
                       RestOfLine(reader));
  return true;
}

// Reads the head's lines up to the blank line (or the end of the data). False for a
// malformed or oversized head, which the connection then carries as its failure. The
// limit counts every character, each line end (the blank line's too) as one.
//
// Character by character: the connection's own window (the pool's CXStreamReadAhead)
// makes that a copy from memory, and leaves whatever follows the head for the body.
bool ReadHead(CXStream* connection, CXHTTPResponse& response, BodyFraming& framing) {
  CXStreamTextReader reader(connection);
  CXStringEdit line;
  int64_t headBytes = 0;
  for (;;) {
    line.Clear();
    char c = 0;
    while (reader.ReadChar(c)) {
      if (++headBytes > CXHTTPConnection::kHeadLimit) {
        StoreFailure(connection, CXResult::BadData);
        return false;
      }
      if (c == '\r') {
        break;
      }
      line.AppendByte(c);
    }
    if (line.IsEmpty()) {
      return true;
    }
    if (!ParseHeadLine(FromEdit(line), response, framing)) {
      StoreFailure(connection, CXResult::BadData);
      return false;
    }
  }
}

// A body into output: length bytes, or with a negative length up to the end of the
// connection (which then ends with the connection's result). Reads in partial mode with a
// large buffer, because each socket read costs far more than the bytes it moves; nothing is
// reserved ahead for a length the server claims. The connection's mode is restored.
CXResult CopyBody(CXStream* output,
                  CXStream* connection,
                  int64_t length,
                  const CXStreamProgressCallback& progress) {
  const bool toEnd = length < 0;
  const uint64_t total = toEnd ? 0 : static_cast<uint64_t>(length);
  CXStreamProgressCallbackData data;
  data.totalUnknown = toEnd;
  data.total = total;
  std::vector<uint8_t> piece(toEnd ? kBodyPieceSize : std::min(total, kBodyPieceSize));
  const uint32_t modeBefore = connection->GetFlags() & CXStreamFlags::PartialReads;
  connection->SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
  absl::Cleanup restoreMode = [connection, modeBefore] {
    connection->SetFlags(modeBefore, CXStreamFlags::PartialReads);
  };
  while (toEnd || data.bytesDone < total) {
    const uint64_t wanted =
        toEnd ? piece.size() : std::min<uint64_t>(piece.size(), total - data.bytesDone);
    const uint64_t count = connection->Read(piece.data(), wanted);
    if (count > 0 && output->Write(piece.data(), count) < count) {
      return FailureOf(output);
    }
    if (count == 0) {
      return toEnd ? connection->GetResult() : FailureOf(connection);
    }
    data.bytesDone += count;
    if (progress) {
      if (!toEnd) {
        data.fraction =
            static_cast<float>(static_cast<double>(data.bytesDone) / static_cast<double>(total));
      }
      if (!progress(data)) {
        return CXResult::Cancelled;
      }
    }
  }
  return CXResult::OK;
}

// A body of known length into memory, in pieces as it arrives, so a claimed length
// reserves nothing up front.
CXResult ReadLengthIntoMemory(CXStream* connection,
                              uint64_t length,
                              CXStringEdit& memoryBody,
                              const CXStreamProgressCallback& progress) {
  CXStreamProgressCallbackData data;
  data.totalUnknown = false;
  data.total = length;
  uint8_t piece[kMemoryPieceSize];
  uint64_t remaining = length;
  while (remaining > 0) {
    const uint64_t count = connection->Read(piece, std::min(remaining, kMemoryPieceSize));
    memoryBody.Append(piece, static_cast<int64_t>(count));
    remaining -= count;
    if (count == 0 || connection->GetResult() != CXResult::OK) {
      return FailureOf(connection);
    }
    if (progress) {
      data.bytesDone = length - remaining;
      data.fraction =
          static_cast<float>(static_cast<double>(data.bytesDone) / static_cast<double>(length));
      if (!progress(data)) {
        return CXResult::Cancelled;
      }
    }
  }
  return CXResult::OK;
}

// A body that runs to the end of the connection, into memory.
CXResult ReadToEndIntoMemory(CXStream* connection,
                             CXStringEdit& memoryBody,
                             const CXStreamProgressCallback& progress) {
  CXStreamProgressCallbackData data;
  uint8_t piece[kMemoryPieceSize];
  while (connection->GetResult() == CXResult::OK) {
    if (memoryBody.GetLength() > CXHTTPConnection::kMemoryBodyLimit) {
      return CXResult::OutOfResources;
    }
    const uint64_t count = connection->Read(piece, sizeof(piece));
    memoryBody.Append(piece, static_cast<int64_t>(count));
    if (progress) {
      data.bytesDone += count;
      if (!progress(data)) {
        return CXResult::Cancelled;
      }
    }
  }
  return connection->GetResult();
}

// The state of the chunked-coding reader between bytes.
enum class ChunkState {
  Size,            // Hexadecimal digits of the next chunk's size.
  Extension,       // After ';' up to the line end.
  SizeLineEnd,     // The optional second byte of the size line's end.
  Data,            // The chunk's bytes.
  DataEnd,         // The line end after the data.
  DataLineEnd,     // Its optional second byte.
  TrailerStart,    // The first byte of a trailer line, or the final blank line.
  TrailerLine,     // The rest of a trailer line.
  TrailerLineEnd,  // The optional second byte of a trailer line's end.
  FinalLineEnd,    // The LF after the final blank line's CR.
  Done,
};

bool IsLineEndByte(uint8_t c) {
  return c == '\r' || c == '\n';
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

CXResult CXHTTPConnection::ReadChunkedData(CXStream* stream,
                                           int64_t expected,
                                           int64_t rangeStart,
                                           CXStream* output,
                                           CXStringEdit& memoryBody,
                                           const CXStreamProgressCallback& progress) {
  const int64_t pieceSize =
      expected < 0 ? kLargestChunkPiece
                   : std::clamp<int64_t>(expected, kSmallestChunkPiece, kLargestChunkPiece);
  std::vector<uint8_t> piece(static_cast<size_t>(pieceSize));

  CXStreamProgressCallbackData data;
  data.totalUnknown = expected <= 0;
  data.total = expected > 0 ? static_cast<uint64_t>(expected) : 0;
  data.secondCount = static_cast<uint64_t>(std::max<int64_t>(rangeStart, 0));

  // Small chunks must not wait for a whole piece; the pooled connection gets its mode back.
  const uint32_t modeBefore = stream->GetFlags() & CXStreamFlags::PartialReads;
  stream->SetFlags(CXStreamFlags::PartialReads, CXStreamFlags::PartialReads);
  absl::Cleanup restoreMode = [stream, modeBefore] {
    stream->SetFlags(modeBefore, CXStreamFlags::PartialReads);
  };

  ChunkState state = ChunkState::Size;
  uint64_t chunkSize = 0;
  uint64_t chunkLeft = 0;
  uint8_t firstLineEnd = 0;
  for (;;) {
    // Never past the end of the body: what follows it (the next response on a kept-alive
    // connection) stays in the stream. The framing between chunks comes a byte at a time,
    // which a connection with a window of its own serves from memory.
    const uint64_t wanted =
        state == ChunkState::Data ? std::min<uint64_t>(piece.size(), chunkLeft) : 1;
    const uint64_t count = stream->Read(piece.data(), wanted);
    const CXResult readResult = stream->GetResult();
    if (readResult == CXResult::EndOfData && count > 0) {
      stream->ClearResult();  // The last bytes before the close still count.
    } else if (readResult != CXResult::OK) {
      return readResult;
    } else if (count == 0) {
      WriteLogLine("CXHTTPConnection::ReadChunkedData> unexpected eof");
      return CXResult::EndOfData;
    }

    uint64_t i = 0;
    while (i < count && state != ChunkState::Done) {
      const uint8_t c = piece[i];
      switch (state) {
        case ChunkState::Size: {
          const int digit = HexValue(c);
          if (digit >= 0) {
            if (chunkSize > (UINT64_MAX >> 4)) {
              WriteLogLine("CXHTTPConnection::ReadChunkedData> bad character in chunk header");
              return CXResult::BadData;
            }
            chunkSize = chunkSize * 16 + static_cast<uint64_t>(digit);
          } else if (c == ';') {
            state = ChunkState::Extension;
          } else if (IsLineEndByte(c)) {
            firstLineEnd = c;
            state = ChunkState::SizeLineEnd;
          } else if (c != ' ') {
            WriteLogLine("CXHTTPConnection::ReadChunkedData> bad character in chunk header");
            return CXResult::BadData;
          }
          ++i;
          break;
        }
        case ChunkState::Extension:
          if (IsLineEndByte(c)) {
            firstLineEnd = c;
            state = ChunkState::SizeLineEnd;
          }
          ++i;
          break;
        case ChunkState::SizeLineEnd:
          if (IsLineEndByte(c) && c != firstLineEnd) {
            ++i;
          }
          chunkLeft = chunkSize;
          state = chunkSize > 0 ? ChunkState::Data : ChunkState::TrailerStart;
          break;
        case ChunkState::Data: {
          const uint64_t n = std::min(chunkLeft, count - i);
          if (output != nullptr) {
            if (output->Write(piece.data() + i, n) < n) {
              return FailureOf(output);
            }
          } else {
            if (memoryBody.GetLength() + static_cast<int64_t>(n) > kMemoryBodyLimit) {
              return CXResult::OutOfResources;
            }
            memoryBody.Append(piece.data() + i, static_cast<int64_t>(n));
          }
          data.bytesDone += n;
          chunkLeft -= n;
          i += n;
          if (chunkLeft == 0) {
            state = ChunkState::DataEnd;
          }
          break;
        }
        case ChunkState::DataEnd:
          if (!IsLineEndByte(c)) {
            WriteLogLine("CXHTTPConnection::ReadChunkedData> error in chunk end CRLF");
            return CXResult::BadData;
          }
          firstLineEnd = c;
          state = ChunkState::DataLineEnd;
          ++i;
          break;
        case ChunkState::DataLineEnd:
          if (IsLineEndByte(c) && c != firstLineEnd) {
            ++i;
          }
          chunkSize = 0;
          state = ChunkState::Size;
          break;
        case ChunkState::TrailerStart:
          if (IsLineEndByte(c)) {
            ++i;
            // A CR still owes its LF, which must not be left for the next response.
            state = c == '\r' ? ChunkState::FinalLineEnd : ChunkState::Done;
          } else {
            state = ChunkState::TrailerLine;
          }
          break;
        case ChunkState::TrailerLine:
          if (IsLineEndByte(c)) {
            firstLineEnd = c;
            state = ChunkState::TrailerLineEnd;
          }
          ++i;
          break;
        case ChunkState::TrailerLineEnd:
          if (IsLineEndByte(c) && c != firstLineEnd) {
            ++i;
          }
          state = ChunkState::TrailerStart;
          break;
        case ChunkState::FinalLineEnd:
          if (c == '\n') {
            ++i;
          }
          state = ChunkState::Done;
          break;
        case ChunkState::Done:
          break;
      }
    }

    if (progress) {
      if (expected > 0) {
        data.fraction = static_cast<float>(
            static_cast<double>(rangeStart + static_cast<int64_t>(data.bytesDone)) /
            static_cast<double>(rangeStart + expected));
      }
      if (!progress(data)) {
        StoreFailure(stream, CXResult::Cancelled);
        return CXResult::Cancelled;
      }
    }
    if (state == ChunkState::Done) {
      return CXResult::OK;
    }
  }
}

CXResult CXHTTPConnection::PerformTransaction(CXStream* connection,
                                              const CXHTTPRequest& request,
                                              CXHTTPResponse& response,
                                              const CXStreamProgressCallback& progress) {
  const CXLoggedTransactionScope scope(
      FormatString("CXHTTPConnection::PerformTransaction> %s", request.target.ToLogStringWithoutQuery()));
  CXStringEdit text;
  CXString method = request.method;
  method.MakeUpper();
  static_cast<void>(
      text.AppendFormat("%s %s HTTP/1.1%s", method, request.target.GetPathAndQuery(), kLineEnd));
  for (const auto& [name, value] : request.headers.GetEntries()) {
    static_cast<void>(text.AppendFormat("%s: %s%s", RecaseHeaderName(name), value, kLineEnd));
  }
  text.AppendArgument(kLineEnd);

  if (connection == nullptr) {
    return CXResult::WrongState;
  }
  connection->Write(text.GetData(), static_cast<uint64_t>(text.GetLength()));
  if (connection->GetResult() != CXResult::OK) {
    return connection->GetResult();
  }
  if (request.body != nullptr) {
    const CXResult sent = CopyStreamToEnd(connection, request.body.get(), progress);
    if (sent != CXResult::OK) {
      return sent;
    }
  }

  BodyFraming framing;
  if (!ReadHead(connection, response, framing)) {
    return FailureOf(connection);
  }
  if (connection->GetResult() != CXResult::OK) {
    return connection->GetResult();
  }

  // A redirect or error page must never overwrite (part of) the resource.
  const bool bodyIsResource = IsStatus(response.status, 200, 206);
  CXStream* output = bodyIsResource ? response.output : nullptr;

  // Content-Length counts the bytes that follow; the range total only stands in for it.
  int64_t expected = -1;
  if (framing.hasContentLength) {
    expected = framing.contentLength;
  } else if (framing.hasRangeTotal) {
    if (framing.rangeTotal < framing.rangeStart) {
      StoreFailure(connection, CXResult::BadData);
      return connection->GetResult();
    }
    expected = framing.rangeTotal - framing.rangeStart;
  }
  if (bodyIsResource && framing.rangeStart > 0) {
    // The range must continue what output holds: a start past its end would leave a gap.
    if (output == nullptr || (output->HasFlags(CXStreamFlags::SizeKnown) &&
                              static_cast<uint64_t>(framing.rangeStart) > output->GetSize())) {
      StoreFailure(connection, CXResult::BadData);
      return connection->GetResult();
    }
    if (output->Seek(framing.rangeStart, CXStreamSeekOrigin::Absolute) != framing.rangeStart) {
      StoreFailure(connection, FailureOf(output));
      return connection->GetResult();
    }
  } else if (output != nullptr && response.status == 200 &&
             output->HasFlags(CXStreamFlags::SizeKnown | CXStreamFlags::RandomAccess) &&
             static_cast<int64_t>(output->GetSize()) > output->GetPosition()) {
    // A whole resource replaces what followed: no stale tail of an earlier attempt.
    output->SetSize(static_cast<uint64_t>(output->GetPosition()));
  }

  response.memoryBody.Clear();
  if (connection->GetResult() != CXResult::OK) {
    return connection->GetResult();
  }

  CXResult bodyResult = CXResult::OK;
  bool storeEndOfData = true;
  const std::string_view coding = framing.transferCoding.AsArgument().AsStringView();
  if (coding == "chunked") {
    bodyResult = ReadChunkedData(connection, expected, framing.rangeStart, output,
                                 response.memoryBody, progress);
  } else if (!coding.empty()) {
    StoreFailure(connection, CXResult::WrongKind);
  } else if (expected > 0) {
    if (output != nullptr) {
      bodyResult = CopyBody(output, connection, expected, progress);
    } else if (expected > kMemoryBodyLimit) {
      StoreFailure(connection, CXResult::OutOfResources);
    } else {
      bodyResult = ReadLengthIntoMemory(connection, static_cast<uint64_t>(expected),
                                        response.memoryBody, progress);
    }
  } else if (expected < 0) {
    if (EqualsNoCase(response.headers.Get("connection"), "keep-alive")) {
      StoreFailure(connection, CXResult::BadData);  // Such a body has no end.
    } else {
      bodyResult = output != nullptr
                       ? CopyBody(output, connection, -1, progress)
                       : ReadToEndIntoMemory(connection, response.memoryBody, progress);
      storeEndOfData = false;
      if (connection->GetResult() == CXResult::EndOfData) {
        connection->ClearResult();  // The end of the connection is the end of the body.
      }
    }
  }
  if (bodyResult != CXResult::OK && (storeEndOfData || bodyResult != CXResult::EndOfData)) {
    StoreFailure(connection, bodyResult);
    StoreFailure(output, bodyResult);
  }
  return connection->GetResult();
}
