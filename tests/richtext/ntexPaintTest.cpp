// ntexPaintTest.cpp - painting of the text view into an off-screen DIB: fills of the
// margins, bands, selection, caret and run backgrounds, pieces of long runs, and fonts.
#include "richtext/ntex.h"

#include "support/RichTextTestSupport.h"
#include "support/TextViewTestSupport.h"
#include "graphics/support/TestDib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t kWidth = 204;
constexpr int32_t kHeight = 48;

struct PaintedView {
  explicit PaintedView(const std::string& text) : t(text), view(Box2i(0, 0, kWidth, kHeight)) {
    view.SetDocument(&t.doc);
  }
  void Paint(ZarnGraf& graf) { view.Paint(graf, Box2i(0, 0, kWidth, kHeight)); }
  void SetBackground(int64_t from, int64_t to, const CXColor& color) {
    t.doc.SetSelection(from, to, false);
    GTextData::ntexi_style style = t.doc.GetInsertionStyle();
    style.m_backgroundColor = color;
    t.doc.SetSelectionStyle(style, GTextDataStyleMask::BackgroundColor);
  }

  TestDocument t;
  ntex view;
};

TEST(ntexPaint, DeferredLayoutPaintsNothingInTheContentBox) {
  TestDib dib(kWidth, kHeight, kTestRed);
  PaintedView v("abc");
  v.t.doc.SetFlags(GTextDataOptionFlags::LayoutDeferred);
  RecordingGraf graf(dib.Dc());
  v.Paint(graf);
  EXPECT_TRUE(NearRgb(dib.Pixel(1, 5), kTestWhite));  // The left margin is still filled.
  EXPECT_TRUE(NearRgb(dib.Pixel(100, 5), kTestRed));
  EXPECT_TRUE(NearRgb(dib.Pixel(100, 40), kTestRed));
  EXPECT_TRUE(graf.drawn.empty());
}

TEST(ntexPaint, BandReachesTheBottomAfterTheLastLine) {
  TestDib dib(kWidth, kHeight, kTestRed);
  PaintedView v("ab");
  RecordingGraf graf(dib.Dc());
  v.Paint(graf);
  EXPECT_TRUE(NearRgb(dib.Pixel(150, 8), kTestWhite));
  EXPECT_TRUE(NearRgb(dib.Pixel(150, kHeight - 1), kTestWhite));  // Below the text too.
  ASSERT_EQ(graf.drawn.size(), 1u);
  EXPECT_EQ(graf.drawn[0].text, "ab");
  EXPECT_EQ(graf.drawn[0].x, 5);
  EXPECT_EQ(graf.drawn[0].y, 12);  // The baseline.
}

TEST(ntexPaint, UnfocusedSelectionFillAndSelectedText) {
  TestDib dib(kWidth, kHeight);
  PaintedView v("ab\ncd");
  v.view.ChangeFlags(ntexFlags::Unfocused, 0);
  v.t.doc.SetSelection(0, 3, false);  // Ends at a line start: the fill runs to the edge.
  RecordingGraf graf(dib.Dc());
  v.Paint(graf);
  const TestRgb unfocused{191, 191, 204};
  EXPECT_TRUE(NearRgb(dib.Pixel(150, 8), unfocused));
  EXPECT_TRUE(NearRgb(dib.Pixel(199, 8), unfocused));
  EXPECT_TRUE(NearRgb(dib.Pixel(150, 24), kTestWhite));  // The second line is not selected.
  // Both passes draw the first line; the line break itself is never drawn.
  ASSERT_EQ(graf.drawn.size(), 4u);
  EXPECT_EQ(graf.drawn[0].text, "ab");
  EXPECT_EQ(graf.drawn[1].text, "cd");
  EXPECT_EQ(graf.drawn[2].text, "ab");
}

TEST(ntexPaint, CaretIsTheInverseOfTheBackground) {
  ScopedViewClock clock;
  TestDib dib(kWidth, kHeight);
  PaintedView v("ab");
  v.view.SetBackgroundColor(CXColor(0.2f, 0.4f, 0.6f, 1.0f));
  v.t.doc.SetSelection(1, 1, false);
  v.view.ShowCaret();
  ASSERT_TRUE(v.view.IsCaretShown());
  RecordingGraf graf(dib.Dc());
  v.Paint(graf);
  const Box2i caret = v.view.CaretRect(1);
  EXPECT_TRUE(NearRgb(dib.Pixel(caret.m_x0 - 1, 8), TestRgb{204, 153, 102}));
  EXPECT_TRUE(NearRgb(dib.Pixel(150, 8), TestRgb{51, 102, 153}));
  EXPECT_TRUE(NearRgb(dib.Pixel(1, 8), TestRgb{51, 102, 153}));  // Margin.

  // With a selection no caret is drawn.
  v.t.doc.SetSelection(0, 2, false);
  TestDib second(kWidth, kHeight);
  RecordingGraf graf2(second.Dc());
  v.Paint(graf2);
  EXPECT_FALSE(NearRgb(second.Pixel(caret.m_x0 - 1, 15), TestRgb{204, 153, 102}));
}

TEST(ntexPaint, RunBackgroundsAndTheLastRunReachingTheEdge) {
  TestDib dib(kWidth, kHeight);
  PaintedView v("ab\ncd\nef");
  v.SetBackground(0, 2, CXColor(0.0f, 1.0f, 0.0f, 1.0f));
  v.SetBackground(3, 4, CXColor(0.0f, 0.0f, 1.0f, 0.0f));  // Alpha 0: not drawn.
  v.t.doc.SetSelection(8, 8, false);
  RecordingGraf graf(dib.Dc());
  v.Paint(graf);
  EXPECT_TRUE(NearRgb(dib.Pixel(150, 8), TestRgb{0, 255, 0}));  // Up to the right edge.
  EXPECT_TRUE(NearRgb(dib.Pixel(150, 24), kTestWhite));
  EXPECT_TRUE(NearRgb(dib.Pixel(199, 24), kTestWhite));

  // Not drawn over the selection fill.
  v.view.ChangeFlags(ntexFlags::Unfocused, 0);
  v.t.doc.SetSelection(0, 3, false);
  TestDib selected(kWidth, kHeight);
  RecordingGraf graf2(selected.Dc());
  v.Paint(graf2);
  EXPECT_TRUE(NearRgb(selected.Pixel(150, 8), TestRgb{191, 191, 204}));
}

// Characters 0.1 wide, so thousands of bytes fit on one line.
class TinyWidthMeasure final : public GTextMeasure {
 public:
  double CharacterWidth(CXTextStyle&, uint32_t, uint32_t, CXTextStyleCache&) override {
    return 0.1;
  }
  Metrics FontMetrics(CXTextStyle& style, CXTextStyleCache&) override {
    Metrics metrics;
    metrics.ascent = style.GetSize();
    metrics.descent = 3;
    metrics.internalLeading = 1;
    return metrics;
  }
};

TEST(ntexPaint, LongRunIsDrawnInPiecesThatLineUp) {
  TinyWidthMeasure measure;
  GTextData::Seams seams;
  seams.measure = &measure;
  GTextData document(seams);
  const std::string text(5000, 'a');
  document.SetText(text.data(), static_cast<int64_t>(text.size()));
  ntex view(Box2i(0, 0, 700, 40));
  view.SetDocument(&document);
  ASSERT_EQ(document.GetLineCount(), 1);
  TestDib dib(700, 40);
  RecordingGraf graf(dib.Dc());
  view.Paint(graf, Box2i(0, 0, 700, 40));

  ASSERT_GT(graf.drawn.size(), 2u);
  std::string joined;
  double x = 5.0;
  for (const RecordingGraf::Drawn& piece : graf.drawn) {
    EXPECT_LE(piece.text.size(), static_cast<size_t>(ntex::kMaxDrawnBytes + 1));
    EXPECT_EQ(piece.x, static_cast<int32_t>(x));  // Each piece starts where the last ended.
    for (size_t i = 0; i < piece.text.size(); ++i) {
      x += static_cast<double>(0.1f);
    }
    joined += piece.text;
  }
  EXPECT_EQ(joined, text);
  view.SetDocument(nullptr);
}

TEST(ntexPaint, RunsSharingFontAttributesMakeOneFont) {
  TestDib dib(kWidth, kHeight);
  PaintedView v("abcdef");
  v.t.doc.SetSelection(2, 4, false);
  GTextData::ntexi_style red = v.t.doc.GetInsertionStyle();
  red.m_textColor = CXColor(1.0f, 0.0f, 0.0f, 1.0f);
  v.t.doc.SetSelectionStyle(red, GTextDataStyleMask::TextColor);
  v.t.doc.SetSelection(6, 6, false);
  ASSERT_EQ(v.t.RunStarts().size(), 4u);  // Three runs and the end marker.

  TestGdiCallRecorder recorder;
  RecordingGraf graf(dib.Dc());
  v.Paint(graf);
  EXPECT_EQ(graf.drawn.size(), 3u);
  EXPECT_EQ(recorder.Fonts(), 1);

  // A bold run needs a font of its own.
  v.t.doc.SetSelection(0, 1, false);
  GTextData::ntexi_style bold = v.t.doc.GetInsertionStyle();
  bold.m_flags = GTextDataStyleFlags::Bold;
  v.t.doc.SetSelectionStyle(bold, GTextDataStyleMask::Flags);
  v.t.doc.SetSelection(6, 6, false);
  RecordingGraf graf2(dib.Dc());
  v.Paint(graf2);
  EXPECT_GT(recorder.Fonts(), 1);
}

TEST(ntexPaint, CaretAfterATabSitsWhereThePaintedTextStarts) {
  TestDib dib(kWidth, kHeight);
  PaintedView v("a\tb\nx\ty\nz");
  v.view.ScrollTo(0, 0);
  RecordingGraf graf(dib.Dc());
  v.Paint(graf);
  ASSERT_GE(graf.drawn.size(), 4u);
  EXPECT_EQ(graf.drawn[1].text, "b");
  EXPECT_EQ(graf.drawn[1].x, v.view.CaretRect(2).m_x0);
  EXPECT_EQ(graf.drawn[3].text, "y");
  EXPECT_EQ(graf.drawn[3].x, v.view.CaretRect(6).m_x0);
  EXPECT_EQ(v.view.HitTest(Vector2i(graf.drawn[1].x + 2, 5)), 2);
}

TEST(ntexPaint, ScrolledViewPaintsTabsWhereTheCaretIs) {
  TestDib dib(kWidth, 16);
  TestDocument t("1\n2\na\tb");
  ntex view(Box2i(0, 0, kWidth, 16));
  view.SetDocument(&t.doc);
  view.ScrollTo(0, 32);
  RecordingGraf graf(dib.Dc());
  view.Paint(graf, Box2i(0, 0, kWidth, 16));
  const RecordingGraf::Drawn* b = nullptr;
  for (const RecordingGraf::Drawn& piece : graf.drawn) {
    if (piece.text == "b") {
      b = &piece;
    }
  }
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x, view.CaretRect(6).m_x0);
  EXPECT_EQ(b->y, 12);  // The line's baseline, scrolled to the top.
  EXPECT_EQ(view.HitTest(Vector2i(b->x + 2, 5)), 6);
  view.SetDocument(nullptr);
}

TEST(ntexPaint, MeasuredGlyphsEndWhereTheLayoutPutsThem) {
  // Real fonts: a font's own spacing of a long string can run wider than its characters
  // measured one by one; the painted line must still end where the layout says it does.
  constexpr int32_t kViewWidth = 700;
  const std::string text =
      "1. Sample Game is a demonstration. It consists of a small program, a text file and "
      "a list of levels, and";
  GTextData doc;
  doc.SetFlags(GTextDataOptionFlags::FixedLayoutWidth);
  doc.SetLayoutWidth(kViewWidth - 8);
  doc.SetText(text.data(), static_cast<int64_t>(text.size()));
  ASSERT_EQ(doc.GetLineCount(), 1);
  double right = 1.0;  // Document x of the line's end.
  for (GTextData::CharIterator at(doc, 0); !at.AtEnd(); at.Next()) {
    right += doc.CharWidth(at, right);
  }
  ASSERT_LT(right, kViewWidth - 8);

  ntex view(Box2i(0, 0, kViewWidth, kHeight));
  view.SetDocument(&doc);
  TestDib dib(kViewWidth, kHeight);
  ZarnGraf graf(dib.Dc());
  view.Paint(graf, Box2i(0, 0, kViewWidth, kHeight));
  ::GdiFlush();
  int lastInk = -1;
  for (int x = 0; x < kViewWidth; ++x) {
    for (int y = 0; y < static_cast<int>(doc.GetLayoutHeight()); ++y) {
      const TestRgb rgb = dib.Pixel(x, y);
      if (rgb.r < 128 && rgb.g < 128 && rgb.b < 128) {
        lastInk = x;
        break;
      }
    }
  }
  const int contentRight = 4 + static_cast<int>(right);  // The content box starts at x = 4.
  EXPECT_LE(lastInk, contentRight);
  EXPECT_GE(lastInk, contentRight - 4);  // The final "d" reaches its measured end.
  view.SetDocument(nullptr);
}

}  // namespace
