// RichTextTestSupport.h - a document on exact numbers: every character 10 pixels wide, line
// heights from the size alone, an undo clock the test moves, and a view that counts what
// the document tells it.
#pragma once

#include "richtext/GTextData.h"
#include "richtext/GTextMeasure.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Line entries print as their fields in failure messages.
inline void PrintTo(const GTextData::LineEntry& line, std::ostream* out) {
  *out << "{start " << line.m_start << " top " << line.m_top << " run " << line.m_run << " ascent "
       << line.m_precedingAscent << "}";
}

// Each character is kWidth wide; a font of size s has ascent s, descent s / 4 and internal
// leading 1 (the default size 12 gives lines 16 high, ascent 12).
class FixedWidthMeasure final : public GTextMeasure {
 public:
  static constexpr double kWidth = 10.0;

  double CharacterWidth(CXTextStyle&, uint32_t, uint32_t, CXTextStyleCache&) override {
    ++m_widthCalls;
    return kWidth;
  }
  Metrics FontMetrics(CXTextStyle& style, CXTextStyleCache&) override {
    Metrics metrics;
    metrics.ascent = style.GetSize();
    metrics.descent = style.GetSize() / 4;
    metrics.internalLeading = 1;
    return metrics;
  }

  int64_t m_widthCalls = 0;
};

class RecordingView final : public GTextDataView {
 public:
  void HideCaret() override { ++m_hideCaret; }
  void Refresh() override { ++m_refresh; }
  void RememberCaretX() override { ++m_rememberCaretX; }
  void ScrollCaretIntoView() override { ++m_scrollCaret; }
  void LinesChanged() override { ++m_linesChanged; }
  void NotifyScrollChanged() override { ++m_scrollChanged; }

  int Total() const {
    return m_hideCaret + m_refresh + m_rememberCaretX + m_scrollCaret + m_linesChanged +
           m_scrollChanged;
  }
  void Reset() { *this = RecordingView(); }

  int m_hideCaret = 0;
  int m_refresh = 0;
  int m_rememberCaretX = 0;
  int m_scrollCaret = 0;
  int m_linesChanged = 0;
  int m_scrollChanged = 0;
};

// The document with its measure, clock and one attached view.
struct TestDocument {
  explicit TestDocument(const std::string& text = std::string(), int32_t width = 1000)
      : doc(Seams(measure, clockMilliseconds)) {
    doc.SetLayoutWidth(width);
    doc.SetText(text.data(), static_cast<int64_t>(text.size()));
    doc.AttachView(&view);
  }
  ~TestDocument() { doc.DetachView(&view); }

  static GTextData::Seams Seams(FixedWidthMeasure& m, int64_t& clock) {
    GTextData::Seams seams;
    seams.measure = &m;
    seams.undoClock = [&clock] { return CXTime(clock); };
    return seams;
  }

  std::string Text() const {
    const CXStringArgument text = doc.GetText();
    return std::string(text.GetData(), static_cast<size_t>(text.GetLength()));
  }
  // Places the caret, then inserts the text as one replacement.
  void Insert(int64_t at, const std::string& text) {
    doc.SetSelection(at, at, false);
    doc.ReplaceSelection(text.data(), static_cast<int64_t>(text.size()), false);
  }
  // Types the text one byte at a time at the caret.
  void Type(const std::string& text) {
    for (const char c : text) {
      doc.ReplaceSelection(&c, 1, false);
    }
  }
  std::vector<int64_t> LineStarts() const {
    std::vector<int64_t> starts;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
      starts.push_back(doc.GetLines()[static_cast<size_t>(i)].m_start);
    }
    return starts;
  }
  std::vector<int64_t> LineTops() const {
    std::vector<int64_t> tops;
    for (const GTextData::LineEntry& line : doc.GetLines()) {
      tops.push_back(line.m_top);
    }
    return tops;
  }
  std::vector<int64_t> RunStarts() const {
    std::vector<int64_t> starts;
    for (const GTextData::RunEntry& run : doc.GetRuns()) {
      starts.push_back(run.m_start);
    }
    return starts;
  }
  std::pair<int64_t, int64_t> Selection() const {
    GTextData::TextPosition start = -1;
    GTextData::TextPosition end = -1;
    doc.GetSelection(start, end);
    return {start, end};
  }

  FixedWidthMeasure measure;
  int64_t clockMilliseconds = 1000000;
  RecordingView view;
  GTextData doc;
};

// How many documents this process made and deleted.
class GTextDataTestApi {
 public:
  static int64_t Made() { return GTextData::s_made.load(); }
  static int64_t Deleted() { return GTextData::s_deleted.load(); }
};
