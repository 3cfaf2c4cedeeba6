// CXBitmapLoad.cpp - the BMP reader: uncompressed files of 8, 24 and 32 bits per pixel.
#include "graphics/CXBitmap.h"

#include "foundation/CXStringFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// The header fields read in file order; a field that cannot be read whole reads as 0.
struct BmpHeader {
  uint16_t type = 0;
  uint32_t fileSize = 0;
  uint32_t reserved = 0;
  uint32_t pixelDataOffset = 0;
  uint32_t infoHeaderSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitsPerPixel = 0;
};
constexpr uint32_t kHeaderBytesRead = 30;

template <class T>
T ReadField(CXStream& stream) {
  uint8_t bytes[sizeof(T)];
  if (stream.Read(bytes, sizeof(T)) != sizeof(T)) {
    return 0;
  }
  uint64_t value = 0;
  for (size_t index = sizeof(T); index-- > 0;) {
    value = value << 8 | bytes[index];
  }
  return static_cast<T>(value);
}

BmpHeader ReadHeader(CXStream& stream) {
  BmpHeader header;
  header.type = ReadField<uint16_t>(stream);
  header.fileSize = ReadField<uint32_t>(stream);
  header.reserved = ReadField<uint32_t>(stream);
  header.pixelDataOffset = ReadField<uint32_t>(stream);
  header.infoHeaderSize = ReadField<uint32_t>(stream);
  header.width = ReadField<int32_t>(stream);
  header.height = ReadField<int32_t>(stream);
  header.planes = ReadField<uint16_t>(stream);
  header.bitsPerPixel = ReadField<uint16_t>(stream);
  return header;
}

// The pixel memory a bitmap of this size takes in layout mode 0, in 64 bits.
uint64_t PixelBytesOf(int32_t width, int32_t height) {
  const uint64_t stride = (static_cast<uint64_t>(width) * 4 + 31) & ~uint64_t{31};
  return stride * static_cast<uint64_t>(height);
}

void LogUnsupportedSize(const BmpHeader& header) {
  LogFormatted2Int("CXBitmap::LoadBitmap> Unsupported bitmap size (%d x %d)", header.width,
                   header.height);
}

}  // namespace

CXResult CXBitmap::LoadBitmap(CXStream& stream) {
  FreeStore();
  EnsureStore(0);
  if (!stream.IsOpen()) {
    LogFormatted0("CXBitmap::LoadBitmap> stream not open");
    return CXResult::BrokenPipe;
  }
  const BmpHeader header = ReadHeader(stream);
  if (header.type != 0x4D42) {
    LogFormatted1Int(
        "CXBitmap::LoadBitmap> Unrecognised BMP file header (possibly big-endian) or not BMP "
        "file (bfType=0x%x)",
        header.type);
    return CXResult::NotSupported;
  }
  // An offset below the bytes already read wraps to a skip of about 4 GiB. A skip that
  // falls short has met the end of the data, which a stream that cuts its seeks at the end
  // does not record: that is an end of data all the same.
  const uint32_t gap = header.pixelDataOffset - kHeaderBytesRead;
  const uint64_t skipped = stream.Skip(gap);
  if (stream.GetResult() != CXResult::OK || skipped < gap) {
    LogFormatted0("CXBitmap::LoadBitmap> Stream read error while reading bitmap header");
    return stream.GetResult() != CXResult::OK ? stream.GetResult() : CXResult::EndOfData;
  }
  const uint32_t bits = header.bitsPerPixel;
  if (bits != 8 && bits != 24 && bits != 32) {
    LogFormatted1Int("CXBitmap::LoadBitmap> Unsupported bit count (%d)",
                     static_cast<int32_t>(bits));
    return CXResult::BadData;
  }
  // The header is outside input: refuse what no row of this system needs before allocating.
  if (header.width < 0 || header.height == std::numeric_limits<int32_t>::min()) {
    LogUnsupportedSize(header);
    return CXResult::BadData;
  }
  const bool topDown = header.height < 0;
  const int32_t width = header.width;
  const int32_t height = topDown ? -header.height : header.height;
  if (PixelBytesOf(width, height) > kMaxLoadedPixelBytes) {
    LogUnsupportedSize(header);
    return CXResult::BadData;
  }
  const uint64_t bytesPerPixel = bits / 8;
  const uint64_t rowBytes = (bytesPerPixel * static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
  std::vector<uint8_t> row;
  try {
    if (const CXResult result = SetBounds(Box2i(0, 0, width, height)); result != CXResult::OK) {
      return result;
    }
    row.resize(static_cast<size_t>(rowBytes));
  } catch (const std::bad_alloc&) {
    FreeStore();
    EnsureStore(0);
    LogUnsupportedSize(header);
    return CXResult::BadData;
  }
  if (width == 0 || height == 0) {
    return stream.GetResult();
  }
  const uint32_t stride = GetRowStride();
  uint8_t* pixels = GetPixelData();
  for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
    const uint64_t got = stream.Read(row.data(), rowBytes);
    // A pixel cut off inside its bytes takes 0 for the missing ones; the pixels after it,
    // and every later row, stay zero as allocated.
    uint64_t arrived = static_cast<uint64_t>(width);
    if (got < rowBytes) {
      std::memset(row.data() + got, 0, static_cast<size_t>(rowBytes - got));
      arrived = std::min(arrived, (got + bytesPerPixel - 1) / bytesPerPixel);
    }
    const int32_t bitmapRow = topDown ? fileRow : height - 1 - fileRow;
    uint8_t* out = pixels + static_cast<size_t>(bitmapRow) * stride;
    const uint8_t* in = row.data();
    for (uint64_t column = 0; column < arrived; ++column, out += 4, in += bytesPerPixel) {
      if (bits == 8) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
      } else {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = bits == 32 ? in[3] : 255;
      }
    }
    if (got < rowBytes) {
      break;  // The data has ended.
    }
  }
  return stream.GetResult();
}
