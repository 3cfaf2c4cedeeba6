// TestBmpFile.h - BMP files made by the drawing tests: 24-bit rows of given colours, written
// into a test folder or kept in memory.
#pragma once

#include "foundation/support/TestWide.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// One pixel of a test picture, as the file stores a 24-bit pixel.
struct TestBgr {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
};

// A bottom-up 24-bit BMP; rows[y] is row y from the top, each the same width.
inline std::vector<uint8_t> MakeTestBmp24(const std::vector<std::vector<TestBgr>>& rows) {
  const uint32_t height = static_cast<uint32_t>(rows.size());
  const uint32_t width = height > 0 ? static_cast<uint32_t>(rows[0].size()) : 0;
  const uint32_t stride = (width * 3 + 3) & ~3u;
  std::vector<uint8_t> file(54, 0);
  const auto put = [&file](size_t at, uint32_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) {
      file[at + index] = static_cast<uint8_t>(value >> (8 * index));
    }
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, 54 + stride * height, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (uint32_t y = height; y-- > 0;) {
    std::vector<uint8_t> row(stride, 0);
    for (uint32_t x = 0; x < width; ++x) {
      row[x * 3] = rows[y][x].b;
      row[x * 3 + 1] = rows[y][x].g;
      row[x * 3 + 2] = rows[y][x].r;
    }
    file.insert(file.end(), row.begin(), row.end());
  }
  return file;
}

// A picture of height rows, each of one colour.
inline std::vector<uint8_t> MakeStripedTestBmp(uint32_t width,
                                               const std::vector<TestBgr>& rowColors) {
  std::vector<std::vector<TestBgr>> rows;
  for (const TestBgr& color : rowColors) {
    rows.emplace_back(width, color);
  }
  return MakeTestBmp24(rows);
}

// Writes the bytes to the file (UTF-8 path), replacing it; false on failure.
inline bool WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const BOOL wrote =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return wrote && written == bytes.size();
}
