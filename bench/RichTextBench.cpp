// RichTextBench.cpp - styled documents of 16 KiB, 256 KiB, 1 MiB and 4 MiB (a style run every
// few words, paragraphs of a few lines, wrapped at 600 pixels, real font measuring): 1,000
// characters typed into the middle of each, then a layout from scratch.
//
// Goals: the cost of a keystroke does not grow with the document (only memory moves of the
// later bytes, runs and line starts may); a layout from scratch costs a small multiple of a
// plain UTF-8 decoding pass over the same bytes; memory per MiB of text, the history of the
// typing included, stays a small multiple of the text.
#include "BenchTiming.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXUnicode.h"
#include "richtext/GTextData.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kKeystrokes = 1000;
constexpr int32_t kWrapWidth = 600;

double PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(),
                         reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
  return static_cast<double>(counters.PagefileUsage);
}

// Fills the document with `size` bytes of words in three styles, switching every few words,
// through appends with layout deferred; the history of building is dropped.
void Fill(GTextData& doc, int64_t size) {
  const char* const kWords[] = {"patch ",        "file ",   "install ", "version ", "update ",
                                "na\xC3\xAFve ", "stream ", "folder ",  "target ",  "data "};
  GTextData::ntexi_style styles[3] = {doc.GetInsertionStyle(), doc.GetInsertionStyle(),
                                      doc.GetInsertionStyle()};
  styles[1].m_flags = GTextDataStyleFlags::Bold;
  styles[2].m_flags = GTextDataStyleFlags::Italic;
  doc.SetFlags(GTextDataOptionFlags::LayoutDeferred);
  std::string chunk;
  int word = 0;
  int run = 0;
  while (doc.GetLength() < size) {
    chunk.clear();
    for (int i = 0; i < 4; ++i, ++word) {
      chunk += kWords[(word * 7) % 10];
      if (word % 60 == 59) {
        chunk += "\n";  // A paragraph every few lines.
      }
    }
    doc.SetInsertionStyle(styles[run++ % 3]);
    doc.ReplaceSelection(chunk.data(), static_cast<int64_t>(chunk.size()), false);
    if (run % 256 == 0) {
      doc.ClearUndo();
    }
  }
  doc.ClearUndo();
  doc.ClearFlags(GTextDataOptionFlags::LayoutDeferred);
}

double DecodeSeconds(const GTextData& doc) {
  int64_t codePoints = 0;
  const double seconds = BestSeconds(3, [&] {
    const CXStringArgument text = doc.GetText();
    codePoints = 0;
    for (int64_t p = 0; p < text.GetLength();) {
      uint32_t codePoint = 0;
      int64_t length = 0;
      DecodeUTF8CodePoint(CXStringArgument(text.GetData() + p, text.GetLength() - p), codePoint,
                          length);
      p += length > 0 ? length : 1;
      ++codePoints;
    }
  });
  if (codePoints == 0) {
    std::printf("no text\n");
  }
  return seconds;
}

// The part of a keystroke that must grow with the document: moving the later bytes, run
// starts and line starts. Timed on plain copies of the same sizes.
double MemoryMoveSeconds(const GTextData& doc) {
  CXStringEdit text(doc.GetText());
  std::vector<GTextData::RunEntry> runs = doc.GetRuns();
  std::vector<GTextData::LineEntry> lines = doc.GetLines();
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  ::QueryPerformanceCounter(&start);
  for (int key = 0; key < kKeystrokes; ++key) {
    text.Replace(text.GetLength() / 2, 0, CXStringArgument("x", 1));
    for (size_t i = runs.size() / 2; i < runs.size(); ++i) {
      runs[i].m_start += 1;
    }
    for (size_t i = lines.size() / 2; i < lines.size(); ++i) {
      lines[i].m_start += 1;
    }
  }
  ::QueryPerformanceCounter(&end);
  return Seconds(start, end) / kKeystrokes;
}

}  // namespace

int main() {
  {
    // Fonts and caches made once per process are not the documents' memory.
    GTextData warmUp;
    warmUp.SetLayoutWidth(kWrapWidth);
    Fill(warmUp, 4096);
  }
  const int64_t kSizes[] = {16 * 1024, 256 * 1024, 1024 * 1024, 4 * 1024 * 1024};
  double keystrokeBase = 0.0;
  std::printf("%10s %12s %8s %10s %14s %14s %8s %12s %8s\n", "size", "us/keystroke", "ratio",
              "us moves", "layout ms/MiB", "decode ms/MiB", "x", "MiB per MiB", "lines");
  for (const int64_t size : kSizes) {
    const double memoryBefore = PrivateBytes();
    auto doc = std::make_unique<GTextData>();
    doc->SetLayoutWidth(kWrapWidth);
    Fill(*doc, size);

    // Typing: one byte at a time into the middle, each keystroke laid out as the view would.
    doc->SetSelection(doc->GetLength() / 2, doc->GetLength() / 2, false);
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    for (int key = 0; key < kKeystrokes; ++key) {
      const char c = key % 6 == 5 ? ' ' : static_cast<char>('a' + key % 26);
      doc->ReplaceSelection(&c, 1, false);
    }
    ::QueryPerformanceCounter(&end);
    const double perKeystroke = Seconds(start, end) / kKeystrokes;
    const double memoryAfter = PrivateBytes();
    if (keystrokeBase == 0.0) {
      keystrokeBase = perKeystroke;
    }

    const double mebibytes = static_cast<double>(doc->GetLength()) / (1024.0 * 1024.0);
    const double layout = BestSeconds(3, [&] { doc->LayoutLines(-1); });
    const double decode = DecodeSeconds(*doc);
    const double moves = MemoryMoveSeconds(*doc);
    std::printf("%10lld %12.1f %8.2f %10.1f %14.1f %14.2f %8.1f %12.2f %8lld\n",
                static_cast<long long>(size), perKeystroke * 1e6, perKeystroke / keystrokeBase,
                moves * 1e6, layout * 1e3 / mebibytes, decode * 1e3 / mebibytes, layout / decode,
                (memoryAfter - memoryBefore) / (1024.0 * 1024.0) / mebibytes,
                static_cast<long long>(doc->GetLineCount()));
    std::fflush(stdout);
  }
  return 0;
}
