// TextBench.cpp - general-heap allocations and time per call of the common text paths.
//
// Counts every operator new of the process (this executable replaces it), so the
// count shows whether a path allocates per character: at 64 bytes the common paths
// should need none, and at 8192 bytes only the few page-doubling growths of their
// edits, not thousands. Small string blocks come from the thread cache and are not
// counted; they are one per result, never per character.
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXTextUtilities.h"
#include "foundation/CXUnicode.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<int64_t> g_allocations{0};
volatile int64_t g_sink = 0;  // Keeps the results, so the work is not dropped.

constexpr int kCalls = 2000;

// One text path; run returns a number derived from its result.
struct Path {
  const char* name;
  int64_t (*run)(const std::string& ascii, const std::string& accented);
};

int64_t AppendBytes(const std::string& ascii, const std::string&) {
  CXStringEdit edit;
  for (const char byte : ascii) {
    edit.AppendByte(byte);
  }
  return edit.GetLength();
}

int64_t FormatText(const std::string& ascii, const std::string&) {
  CXStringEdit edit;
  static_cast<void>(edit.AppendFormat("%s|%d", ascii.c_str(), 42));
  return edit.GetLength();
}

int64_t CompareAscii(const std::string& ascii, const std::string&) {
  return CompareNoCase(ascii, ascii);
}

int64_t CompareFolded(const std::string&, const std::string& accented) {
  return CompareNoCase(accented, accented);
}

int64_t CountCodePoints(const std::string&, const std::string& accented) {
  return CountUTF8CodePoints(accented);
}

int64_t ToWideAndBack(const std::string&, const std::string& accented) {
  const CXStringUTF16 wide{std::string_view(accented)};
  return wide.ToUTF8().GetLength();
}

int64_t Expand(const std::string& ascii, const std::string&) {
  static const CXStringVariableMap variables{{CXString("NAME"), CXString("value")}};
  static std::string text;
  if (text.size() != ascii.size()) {
    // The same length, with a reference every 32 bytes.
    text.clear();
    while (text.size() + 32 <= ascii.size()) {
      text += "$(name) abcdefghijklmnopqrstuvw";
    }
    text.resize(ascii.size(), 'x');
  }
  return ExpandStringVariables(CXString(std::string_view(text)), variables).GetLength();
}

int64_t Normalise(const std::string& ascii, const std::string&) {
  CXStringEdit output;
  NormaliseLineEndings(output, ascii, "\r\n");
  return output.GetLength();
}

int64_t Trim(const std::string& ascii, const std::string&) {
  CXStringEdit edit{std::string_view(ascii)};
  edit.TrimLeadingWhitespace();
  edit.TrimTrailingWhitespace();
  return edit.GetLength();
}

const Path kPaths[] = {
    {"append byte by byte", AppendBytes},
    {"AppendFormat %s", FormatText},
    {"CompareNoCase ASCII", CompareAscii},
    {"CompareNoCase folded", CompareFolded},
    {"CountUTF8CodePoints", CountCodePoints},
    {"UTF-8 to UTF-16 to UTF-8", ToWideAndBack},
    {"ExpandStringVariables", Expand},
    {"NormaliseLineEndings", Normalise},
    {"Trim", Trim},
};

}  // namespace

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return ::operator new(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
  std::free(block);
}

int main() {
  std::printf("text paths: general-heap allocations and time per call, %d calls each\n", kCalls);
  std::printf("%-26s %8s %14s %12s\n", "path", "bytes", "allocs/call", "ns/byte");
  bool perCharacter = false;
  for (const size_t length : {size_t{64}, size_t{8192}}) {
    std::string ascii;
    std::string accented;
    for (size_t i = 0; ascii.size() < length; ++i) {
      ascii += "Line " + std::to_string(i) + "\r\n";
      accented +=
          "Stra\xC3\x9F"
          "e \xC3\x89t\xC3\xA9 ";
    }
    ascii.resize(length);
    accented.resize(length - length % 16);  // Whole code points: 16-byte groups.
    for (const Path& path : kPaths) {
      int64_t sink = path.run(ascii, accented);  // Warms caches and statics first.
      const int64_t before = g_allocations.load();
      const auto start = std::chrono::steady_clock::now();
      for (int call = 0; call < kCalls; ++call) {
        sink += path.run(ascii, accented);
      }
      const std::chrono::duration<double, std::nano> elapsed =
          std::chrono::steady_clock::now() - start;
      const double perCall = static_cast<double>(g_allocations.load() - before) / kCalls;
      g_sink = g_sink + sink;
      std::printf("%-26s %8zu %14.2f %12.2f\n", path.name, length, perCall,
                  elapsed.count() / kCalls / static_cast<double>(length));
      // More than a handful of allocations for 8 KiB would mean allocation per character.
      if (perCall > (length <= 64 ? 0.0 : 16.0)) {
        perCharacter = true;
      }
    }
  }
  std::printf("goal (no allocation at 64 bytes, a handful at 8 KiB): %s\n",
              perCharacter ? "NOT met" : "met");
  return 0;
}
