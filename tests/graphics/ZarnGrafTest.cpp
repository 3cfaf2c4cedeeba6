// ZarnGrafTest.cpp - the drawing context on a 32-bit DIB section: fills, the clip stack,
// gradients, bitmaps, lines, the brush cache and text (by relations, never by text pixels).
#include "graphics/ZarnGraf.h"

#include "graphics/CXImage.h"
#include "graphics/CXTextStyle.h"
#include "graphics/CXTextStyleCache.h"
#include "graphics/UIBitmap.h"
#include "io/CXStreamStaticBuffer.h"
#include "support/TestBmpFile.h"
#include "foundation/support/TestWide.h"
#include "support/TestDib.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Colours are float channels in 0..1 with alpha last; the checks read the DIB back as 8-bit
// TestRgb values and compare them with NearRgb.
const CXColor kRed(1.0f, 0.0f, 0.0f, 1.0f);
const CXColor kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const CXColor kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const CXColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// kMin and kMax build the widest possible box, so adding a clip offset to it would overflow int32
// unless the coordinates saturate.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// One expected colour at one device pixel of the DIB.
struct PixelCase {
  int x;
  int y;
  TestRgb expected;
};

// SCOPED_TRACE tags any failure with the pixel's coordinates, so a failing row in a table of cases
// names its own position.
void ExpectPixels(const TestDib& dib, const std::vector<PixelCase>& cases) {
  for (const PixelCase& row : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << row.x << ", " << row.y << ")");
    EXPECT_TRUE(NearRgb(dib.Pixel(row.x, row.y), row.expected));
  }
}

// The box runs far past both sides of the 100-pixel DIB, yet rows 0..9 fill edge to edge and row
// 10 stays white: out-of-range coordinates are clamped rather than rejected.
TEST(ZarnGraf, FillRectClampsToTheGdiRange) {
  TestDib dib(100, 20);
  ZarnGraf graf(dib.Dc());
  graf.FillRect(Box2i(-100000, 0, 100000, 10), kRed);
  ExpectPixels(dib, {{0, 0, kTestRed}, {99, 9, kTestRed}, {0, 10, kTestWhite}});

  // The widest box at an offset saturates, then clamps: it still fills.
  dib.Fill(kTestWhite);
  // With offset (10, 10), kMax + 10 would wrap to a negative value; the expected blue at both
  // corners of the 100x20 clip shows it saturates to kMax and the fill still covers the clip.
  graf.PushClip(ZarnRegion::FromBox(Box2i(0, 0, 100, 20)), Vector2i(10, 10));
  graf.FillRect(Box2i(kMin, kMin, kMax, kMax), kBlue);
  graf.PopClip();
  ExpectPixels(dib, {{0, 0, kTestBlue}, {99, 19, kTestBlue}});
}

TEST(ZarnGraf, FramesRegionsAndSystemColourFollowTheOffset) {
  TestDib dib(40, 40);
  ZarnGraf graf(dib.Dc());
  graf.PushClip(ZarnRegion::FromBox(Box2i(0, 0, 40, 40)), Vector2i(10, 10));
  graf.FrameRect(Box2i(0, 0, 5, 5), kRed);
  graf.FillRegion(ZarnRegion::FromRectangles({Box2i(10, 0, 12, 2), Box2i(20, 0, 22, 2)}), kBlue);
  // No colour is passed here; the expected fill is the COLOR_HIGHLIGHT system colour read back
  // below.
  graf.FillRectSysColor(Box2i(0, 20, 2, 22));
  graf.PopClip();
  // Read at run time so the expectation follows the current system setting, not a fixed value.
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  ExpectPixels(dib, {{10, 10, kTestRed},
                     {14, 14, kTestRed},
                     {12, 12, kTestWhite},  // Inside the frame.
                     {15, 15, kTestWhite},
                     {20, 10, kTestBlue},
                     {31, 11, kTestBlue},
                     {25, 10, kTestWhite},
                     {10, 30, {GetRValue(highlight), GetGValue(highlight), GetBValue(highlight)}},
                     {12, 30, kTestWhite}});
}

// The clip box is given in the coordinates in force before the push (device coordinates here), and
// the offset applies only to later drawing. The local fill 0..100 maps to device 10..110 and is
// cut by the clip to device 10..49.
TEST(ZarnGraf, PushClipMovesOriginAndLimitsFill) {
  TestDib dib(100, 100);
  ZarnGraf graf(dib.Dc());
  graf.PushClip(ZarnRegion::FromBox(Box2i(10, 10, 50, 50)), Vector2i(10, 10));
  EXPECT_EQ(graf.GetDrawingOffset(), Vector2i(10, 10));
  graf.FillRect(Box2i(0, 0, 100, 100), kRed);
  graf.PopClip();
  EXPECT_EQ(graf.GetDrawingOffset(), Vector2i(0, 0));
  ExpectPixels(dib, {{10, 10, kTestRed},
                     {49, 49, kTestRed},
                     {50, 50, kTestWhite},
                     {9, 10, kTestWhite},
                     {10, 9, kTestWhite}});
}

// The second clip, 50..200, is in the first push's coordinates, so it covers device 60..210.
// Intersected with the first clip (device 0..100), this leaves device 60..99, which is what the
// red fill shows. The second push adds a zero offset, so the total offset stays (10, 10).
TEST(ZarnGraf, NestedClipsIntersectInDeviceCoordinates) {
  TestDib dib(200, 200);
  ZarnGraf graf(dib.Dc());
  graf.PushClip(ZarnRegion::FromBox(Box2i(0, 0, 100, 100)), Vector2i(10, 10));
  graf.PushClip(ZarnRegion::FromBox(Box2i(50, 50, 200, 200)), Vector2i(0, 0));
  // GetClipBounds intersects its argument with the current clip and answers in local coordinates:
  // device 60..100 minus the offset 10 gives 50..90.
  EXPECT_EQ(graf.GetClipBounds(Box2i(kMin, kMin, kMax, kMax)), Box2i(50, 50, 90, 90));
  // A huge box shows the clip alone decides what is painted: device 60..99 on both axes.
  graf.FillRect(Box2i(-1000, -1000, 1000, 1000), kRed);
  ExpectPixels(dib, {{60, 60, kTestRed},
                     {99, 99, kTestRed},
                     {59, 60, kTestWhite},
                     {60, 59, kTestWhite},
                     {100, 99, kTestWhite},
                     {99, 100, kTestWhite}});
  // A box wholly outside the clip: a flagged box of size 0 at its corner.
  EXPECT_EQ(graf.GetClipBounds(Box2i(0, 0, 10, 10)), Box2i(0, 0, 0, 0, true));
  // Each PopClip restores the clip and offset saved by its matching push, in reverse order.
  graf.PopClip();
  EXPECT_EQ(graf.GetDrawingOffset(), Vector2i(10, 10));
  graf.PopClip();
  EXPECT_EQ(graf.GetDrawingOffset(), Vector2i(0, 0));
  graf.PopClip();  // Unbalanced: ignored.
  EXPECT_EQ(graf.GetDrawingOffset(), Vector2i(0, 0));

  // Back at the base the whole first clip box is open again.
  graf.FillRect(Box2i(0, 0, 5, 5), kBlue);
  // Device (195, 195) lies outside both pushed clips, so blue there shows the base level clips to
  // the whole 200x200 DIB again.
  graf.FillRect(Box2i(195, 195, 200, 200), kBlue);
  ExpectPixels(dib, {{0, 0, kTestBlue}, {199, 199, kTestBlue}});
}

// Channel values of one row of the DIB's red channel.
std::vector<int> RedRow(const TestDib& dib, int y, int width) {
  // Only red is read: grey ramps have equal channels, so red stands for brightness.
  std::vector<int> row;
  for (int x = 0; x < width; ++x) {
    row.push_back(dib.Pixel(x, y).r);
  }
  return row;
}

// The gradient's endpoints are only 3 pixels apart, yet the ramp runs over the whole clip 50..149.
// It is near black at x 50, at least 250 at x 149, and 127 at x 100. So the ramp's length comes
// from the visible box, not from the distance between the endpoints.
TEST(ZarnGraf, GradientSpansTheVisibleBox) {
  TestDib dib(200, 100);
  ZarnGraf graf(dib.Dc());
  // The clip is the visible box; from and to only give the direction.
  graf.PushClip(ZarnRegion::FromBox(Box2i(50, 0, 150, 100)), Vector2i(0, 0));
  // The two stops are at 0 and 1, so the ramp goes from black at its start to white at its end.
  graf.FillGradient(Vector2(0.0f, 50.0f), Vector2(3.0f, 50.0f), {{0.0f, kBlack}, {1.0f, kWhite}});
  graf.PopClip();
  const std::vector<int> row = RedRow(dib, 50, 200);
  EXPECT_EQ(row[49], 255);  // Outside: untouched.
  EXPECT_EQ(row[150], 255);
  EXPECT_LE(row[50], 3);
  EXPECT_GE(row[149], 250);
  for (int x = 51; x < 150; ++x) {
    SCOPED_TRACE(x);
    EXPECT_GE(row[x], row[x - 1]);
  }
  // 255 * 50 / 100 is 127 in integer arithmetic; x 100 is 50 pixels into the 100-pixel ramp.
  EXPECT_NEAR(row[100], 255 * 50 / 100, 1);                     // Linear in the middle.
  EXPECT_TRUE(NearRgb(dib.Pixel(100, 0), dib.Pixel(100, 99)));  // Constant across.
  EXPECT_TRUE(NearRgb(dib.Pixel(100, 0), TestRgb{row[100], row[100], row[100]}));
}

// With no pushed clip, the visible box is the whole 200-pixel width. The stops at 0, 0.5 and 1
// give a rise to white near x 100 and a fall back to black by x 199. At x 50, halfway through the
// first band, the value is 127.
TEST(ZarnGraf, GradientWithThreeStopsDrawsTwoBands) {
  TestDib dib(200, 20);
  ZarnGraf graf(dib.Dc());
  graf.FillGradient(Vector2(0.0f, 0.0f), Vector2(100.0f, 0.0f),
                    {{0.0f, kBlack}, {0.5f, kWhite}, {1.0f, kBlack}});
  const std::vector<int> row = RedRow(dib, 10, 200);
  EXPECT_LE(row[0], 3);
  EXPECT_GE(row[100], 250);
  EXPECT_LE(row[199], 5);
  for (int x = 1; x < 100; ++x) {
    EXPECT_GE(row[x], row[x - 1]) << x;
  }
  for (int x = 101; x < 200; ++x) {
    EXPECT_LE(row[x], row[x - 1]) << x;
  }
  EXPECT_NEAR(row[50], 127, 1);

  // One stop, or from equal to to along a zero direction: nothing visible changes.
  TestDib other(20, 20, kTestBlue);
  ZarnGraf otherGraf(other.Dc());
  otherGraf.FillGradient(Vector2(0.0f, 0.0f), Vector2(10.0f, 0.0f), {{0.0f, kBlack}});
  EXPECT_TRUE(other.AllPixelsAre(kTestBlue));
}

// The colours are laid out row by row, width * height of them. Failures are reported through
// EXPECT, so a bitmap is still returned and the test that calls this goes on.
CXRefPtr<UIBitmap> PreparedBitmap(int32_t width,
                                  int32_t height,
                                  const std::vector<CXColor>& pixels) {
  CXBitmap source;
  EXPECT_EQ(source.SetBounds(Box2i(0, 0, width, height)), CXResult::OK);
  std::vector<float> rgba;
  for (const CXColor& pixel : pixels) {
    // Four floats per pixel, which matches the stride of 4 used when each row is written.
    rgba.insert(rgba.end(), {pixel.m_r, pixel.m_g, pixel.m_b, pixel.m_a});
  }
  for (int32_t y = 0; y < height; ++y) {
    // Row y starts y * width pixels into the float array.
    EXPECT_TRUE(source.WritePixels(0, y, static_cast<uint32_t>(width),
                                   rgba.data() + static_cast<size_t>(y * width) * 4, nullptr));
  }
  CXRefPtr<UIBitmap> bitmap = CXMakeRef<UIBitmap>();
  EXPECT_EQ(bitmap->SetFromBitmap(source), CXResult::OK);
  return bitmap;
}

// Premultiplied source over the background with a constant alpha, per channel.
int Blend(double premultiplied, double sourceAlpha, double constantAlpha, double background) {
  // Worked example for the opaque red pixel at constant alpha 127: red = 255 * 127/255 + 100 * (1
  // - 255 * 127/255/255) = 127 + 50.2, which rounds to 177. Green = 0 + 50.2, which rounds to 50.
  const double scale = constantAlpha / 255.0;
  return static_cast<int>(
      std::lround(premultiplied * scale + background * (1.0 - sourceAlpha * scale / 255.0)));
}

TEST(ZarnGraf, DrawBitmapBlendsPremultipliedPixelsAtAnOpacity) {
  const TestRgb background{100, 100, 100};
  TestDib dib(4, 2, background);
  ZarnGraf graf(dib.Dc());
  // The half-transparent blue is expected as premultiplied blue 127 with alpha 127, the numbers
  // used in the second row of expectations.
  const CXRefPtr<UIBitmap> bitmap =
      PreparedBitmap(2, 1, {CXColor(1.0f, 0.0f, 0.0f, 1.0f), CXColor(0.0f, 0.0f, 1.0f, 0.5f)});
  graf.DrawBitmap(bitmap.Get(), Box2i(0, 0, 2, 1), 0.5f);  // Constant alpha 127.
  ExpectPixels(
      dib, {{0, 0, {Blend(255, 255, 127, 100), Blend(0, 255, 127, 100), Blend(0, 255, 127, 100)}},
            {1, 0, {Blend(0, 127, 127, 100), Blend(0, 127, 127, 100), Blend(127, 127, 127, 100)}},
            {2, 0, background},
            {0, 1, background}});
  EXPECT_NE(bitmap->GetHBITMAP(), nullptr);  // Made on the first draw and kept.

  dib.Fill(background);
  graf.DrawBitmap(bitmap.Get(), Box2i(2, 1, 4, 2), 2.0f);  // Opacity above 1: constant 255.
  // At constant 255, the pixel at (3, 1) gives red and green = 100 * (1 - 127/255), about 50, and
  // blue = 127 + 50 = 177. The opaque red pixel covers the background fully.
  ExpectPixels(dib, {{2, 1, kTestRed}, {3, 1, {50, 50, 177}}, {0, 0, background}});
}

// A UIBitmap that holds no pixels still paints: it fills the destination box (device 2..4 on both
// axes) with solid red.
TEST(ZarnGraf, BitmapWithoutPixelsShowsARedBox) {
  TestDib dib(10, 10);
  ZarnGraf graf(dib.Dc());
  const CXRefPtr<UIBitmap> empty = CXMakeRef<UIBitmap>();
  graf.DrawBitmap(empty.Get(), Box2i(2, 2, 5, 5), 1.0f);
  ExpectPixels(dib, {{2, 2, kTestRed}, {4, 4, kTestRed}, {5, 5, kTestWhite}, {1, 2, kTestWhite}});
}

// Each of the six rows has its own colour, so a row lost, repeated or shifted while decoding shows
// up as a wrong colour at that row's y. TestBgr is converted to TestRgb by field name.
TEST(ZarnGraf, BitmapKeepsEveryRowOfATenPixelWidePicture) {
  const std::vector<TestBgr> rowColors = {{0, 0, 255},   {0, 255, 0},   {255, 0, 0},
                                          {0, 255, 255}, {255, 0, 255}, {40, 80, 120}};
  const std::vector<uint8_t> file = MakeStripedTestBmp(10, rowColors);
  CXStreamStaticBuffer stream;
  stream.OpenReadOnly(file.data(), file.size());
  const CXRefPtr<UIBitmap> bitmap = UIBitmap::FromStream(stream, "bmp");
  ASSERT_TRUE(bitmap);
  TestDib dib(12, 8);
  ZarnGraf graf(dib.Dc());
  // The destination box is 10x6, the picture's own size, so there is no scaling: source row y
  // lands on device row y + 1 and columns 1..10.
  graf.DrawBitmap(bitmap.Get(), Box2i(1, 1, 11, 7), 1.0f);
  for (size_t y = 0; y < rowColors.size(); ++y) {
    const TestRgb expected{rowColors[y].r, rowColors[y].g, rowColors[y].b};
    SCOPED_TRACE(y);
    for (int x : {1, 5, 10}) {
      SCOPED_TRACE(x);
      EXPECT_TRUE(NearRgb(dib.Pixel(x, static_cast<int>(y) + 1), expected));
    }
  }
  EXPECT_EQ(dib.Pixel(0, 1), kTestWhite);
  EXPECT_EQ(dib.Pixel(11, 6), kTestWhite);
  EXPECT_EQ(dib.Pixel(5, 7), kTestWhite);
}

// A null image draws nothing. The 4x2 picture drawn at its own size puts its first stripe at the
// top row.
TEST(ZarnGraf, DrawImageDrawsThePictureAtTheBoxSize) {
  const std::vector<uint8_t> file = MakeStripedTestBmp(4, {{0, 0, 255}, {255, 0, 0}});
  CXString type;
  const CXRefPtr<CXImage> image = CXImage::Decode(file.data(), file.size(), type);
  ASSERT_TRUE(image);
  TestDib dib(10, 10);
  ZarnGraf graf(dib.Dc());
  graf.DrawImage(nullptr, Box2i(0, 0, 10, 10), 1.0f);
  EXPECT_TRUE(dib.AllPixelsAre(kTestWhite));
  graf.DrawImage(image, Box2i(0, 0, 4, 2), 1.0f);
  ExpectPixels(dib, {{0, 0, kTestRed}, {3, 1, kTestBlue}, {4, 0, kTestWhite}});
  // Scaled (sampling wraps at the edges, so the rows between blend): red above, blue below.
  graf.DrawImage(image, Box2i(0, 4, 8, 8), 1.0f);
  ExpectPixels(dib, {{0, 4, kTestRed}, {7, 6, kTestBlue}, {8, 4, kTestWhite}, {0, 8, kTestWhite}});
}

// The recorder counts brushes created while it lives. Nine distinct reds make nine brushes, and
// with eight slots the oldest (0.0) is evicted. Red 0.8 is still cached. Black 0.0 must be made
// again (10). Half-alpha black is a different key (11). A NaN channel never compares equal, so
// each NaN fill makes a new brush (13).
TEST(ZarnGraf, BrushCacheKeepsTheEightNewestColours) {
  TestDib dib(10, 10);
  TestGdiCallRecorder recorder;
  ZarnGraf graf(dib.Dc());
  for (int index = 0; index < 9; ++index) {
    graf.FillRect(Box2i(0, 0, 1, 1), CXColor(index / 10.0f, 0.0f, 0.0f, 1.0f));
  }
  EXPECT_EQ(recorder.Brushes(), 9);
  graf.FillRect(Box2i(0, 0, 1, 1), CXColor(0.8f, 0.0f, 0.0f, 1.0f));  // Still cached.
  EXPECT_EQ(recorder.Brushes(), 9);
  graf.FillRect(Box2i(0, 0, 1, 1), CXColor(0.0f, 0.0f, 0.0f, 1.0f));  // The first: evicted.
  EXPECT_EQ(recorder.Brushes(), 10);
  graf.FillRect(Box2i(0, 0, 1, 1), CXColor(0.0f, 0.0f, 0.0f, 0.5f));  // Alpha counts.
  EXPECT_EQ(recorder.Brushes(), 11);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  graf.FillRect(Box2i(0, 0, 1, 1), CXColor(nan, 0.0f, 0.0f, 1.0f));
  graf.FillRect(Box2i(0, 0, 1, 1), CXColor(nan, 0.0f, 0.0f, 1.0f));  // NaN never matches.
  EXPECT_EQ(recorder.Brushes(), 13);
}

TEST(ZarnGraf, LinesAndNamedColours) {
  TestDib dib(20, 20);
  ZarnGraf graf(dib.Dc());
  // A width of 0 draws nothing at all.
  graf.DrawLineIfVisible(Vector2i(0, 2), Vector2i(10, 2), kRed, 0.0f);
  EXPECT_TRUE(dib.AllPixelsAre(kTestWhite));
  // At width 0.1 a one-pixel line appears. Its end point x 10 stays white, so the end is excluded.
  graf.DrawLineIfVisible(Vector2i(0, 2), Vector2i(10, 2), kRed, 0.1f);
  ExpectPixels(dib, {{0, 2, kTestRed}, {9, 2, kTestRed}, {10, 2, kTestWhite}, {0, 3, kTestWhite}});
  // The float endpoints are rounded, so y 4.4 draws on row 4 and row 5 stays white.
  graf.DrawLineFloat(Vector2(0.5f, 4.4f), Vector2(5.0f, 4.4f), kBlue, 1.0f);  // Rounds to y 4.
  ExpectPixels(dib, {{1, 4, kTestBlue}, {1, 5, kTestWhite}});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  graf.DrawLineFloat(Vector2(nan, nan), Vector2(1e30f, -1e30f), kBlue, 1.0f);  // No crash.
  const ZarnLineSegment segments[2] = {{{0, 10}, {5, 10}}, {{0, 12}, {5, 12}}};
  graf.DrawLineVariant(segments, 2, kRed);
  ExpectPixels(dib, {{0, 10, kTestRed}, {0, 11, kTestWhite}, {0, 12, kTestRed}});

  // The filled pixel equals this named colour in 8-bit form: 0.75 * 255 is about 191 and 0.8 * 255
  // is 204.
  EXPECT_TRUE(CXColor::Equals(graf.GetColor(14), CXColor(0.75f, 0.75f, 0.8f, 1.0f)));
  EXPECT_EQ(graf.GetOptions(), 0);
  dib.Fill(kTestWhite);
  graf.FillRegionWithColor(ZarnRegion::FromBox(Box2i(2, 2, 4, 4)), false);
  ExpectPixels(dib, {{2, 2, {191, 191, 204}}, {3, 3, {191, 191, 204}}, {4, 4, kTestWhite}});
}

// ---- Text: only relations, never the pixels or widths of glyphs ----

CXTextStyle TextStyle(int32_t size) {
  // The text tests compare only positions and strings, so any installed font whose name is given
  // here will do.
  CXTextStyle style;
  style.SetFontName("Tahoma");
  style.SetSize(size);
  return style;
}

// Recorded text is wide, so UTF-8 inputs are widened before they are compared.
std::wstring Wide(const std::string& text) {
  return Widen(text);
}

// The recorder captures the wide string passed to the drawing call. At size 12 the byte budget is
// 2048, so 3000 bytes are cut to 2048 characters. The three-byte character starting at byte 2047
// would cross the budget, so the cut moves back to 2047. At size 30000 the first character is kept
// whole anyway. Size 0 draws nothing.
TEST(ZarnGraf, DrawTextCutsItsBudgetAtACharacterStart) {
  TestDib dib(50, 50);
  ZarnGraf graf(dib.Dc());
  const std::string ascii(3000, 'x');
  const std::string threeByte = std::string(2047, 'x') + "\xE2\x82\xAC" + "yy";  // "€" at 2047.
  const struct {
    const char* name;
    int32_t size;
    std::string text;
    std::wstring drawn;
    bool draws;
  } kCases[] = {
      {"SizeTwelveTakes2048Bytes", 12, ascii, std::wstring(2048, L'x'), true},
      {"CutMovesBackBeforeACharacter", 12, threeByte, std::wstring(2047, L'x'), true},
      {"FirstCharacterKeptWhole", 30000,
       "\xE2\x82\xAC"
       "abc",
       L"\u20AC", true},
      {"ShortTextWhole", 12,
       "\xC3\x9C"
       "ber",
       L"\u00DC"
       L"ber",
       true},
      {"SizeZeroDrawsNothing", 0, "abc", L"", false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // A fresh recorder for each row, so each row sees only its own drawing calls.
    TestGdiCallRecorder recorder;
    CXTextStyle style = TextStyle(row.size);
    graf.DrawText(5, 20, row.text, style, nullptr);
    if (!row.draws) {
      EXPECT_TRUE(recorder.DrawnTexts().empty());
      continue;
    }
    ASSERT_EQ(recorder.DrawnTexts().size(), 1u);
    EXPECT_EQ(recorder.DrawnTexts()[0], row.drawn);
  }
}

// The first and last column (or row) from `from` up to `to` holding ink (any channel below
// 128); -1 when none.
struct InkSpan {
  int first = -1;
  int last = -1;
};

InkSpan InkSpanOf(const TestDib& dib, int width, int height, bool columns, int from, int to) {
  InkSpan span;
  const int lines = columns ? width : height;
  const int across = columns ? height : width;
  for (int i = from; i < to && i < lines; ++i) {
    for (int j = 0; j < across; ++j) {
      const TestRgb rgb = columns ? dib.Pixel(i, j) : dib.Pixel(j, i);
      if (rgb.r < 128 || rgb.g < 128 || rgb.b < 128) {
        span.first = span.first < 0 ? i : span.first;
        span.last = i;
        break;
      }
    }
  }
  return span;
}

InkSpan InkColumns(const TestDib& dib, int width, int height, int from, int to) {
  return InkSpanOf(dib, width, height, true, from, to);
}

InkSpan InkRows(const TestDib& dib, int width, int height) {
  return InkSpanOf(dib, width, height, false, 0, height);
}

// The first character starts at x 10, and an advance of 60 puts the second at x 70, so ink
// searched from column 30 must start in 70..79. In the two-byte case the first character uses one
// advance, not two. With one advance for two characters, the font's own spacing keeps the second
// "l" well left of column 30.
TEST(ZarnGraf, DrawTextWithAdvancesPutsEachCharacterAtItsAdvance) {
  constexpr int kWidth = 200;
  constexpr int kHeight = 40;
  const struct {
    const char* name;
    std::string text;
    std::vector<int32_t> advances;
    bool secondMoves;  // The second "l" starts 60 to the right of the first character.
  } kCases[] = {
      {"OneAdvancePerCharacter", "ll", {60, 5}, true},
      {"CharacterOfTwoBytesTakesOneAdvance", "\xC3\xADl", {60, 5}, true},  // "í" then "l".
      {"WrongCountDrawsWithTheFontsSpacing", "ll", {60}, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    TestDib dib(kWidth, kHeight);
    ZarnGraf graf(dib.Dc());
    CXTextStyle style = TextStyle(12);
    graf.DrawTextWithAdvances(10, 25, row.text, row.advances, style, nullptr);
    ::GdiFlush();
    // Searches only columns 0..24, where the first character lies.
    EXPECT_GE(InkColumns(dib, kWidth, kHeight, 0, 25).first, 10);  // The first character.
    const InkSpan moved = InkColumns(dib, kWidth, kHeight, 30, kWidth);
    if (row.secondMoves) {
      EXPECT_GE(moved.first, 70);
      EXPECT_LT(moved.first, 80);
    } else {
      EXPECT_EQ(moved.first, -1);
    }
  }
}

// For each size, both calls draw "Hg" at y 40. Equal top and bottom ink rows (cap height and
// descender) show that both place the text the same way vertically.
TEST(ZarnGraf, DrawTextWithAdvancesKeepsTheBaselineOfDrawText) {
  constexpr int kWidth = 60;
  constexpr int kHeight = 60;
  for (const int32_t size : {9, 12, 24}) {
    SCOPED_TRACE(size);
    CXTextStyle style = TextStyle(size);
    TestDib plain(kWidth, kHeight);
    ZarnGraf plainGraf(plain.Dc());
    plainGraf.DrawText(5, 40, "Hg", style, nullptr);
    TestDib advanced(kWidth, kHeight);
    ZarnGraf advancedGraf(advanced.Dc());
    advancedGraf.DrawTextWithAdvances(5, 40, "Hg", {20, 20}, style, nullptr);
    ::GdiFlush();
    const InkSpan expected = InkRows(plain, kWidth, kHeight);
    const InkSpan rows = InkRows(advanced, kWidth, kHeight);
    ASSERT_GE(expected.first, 0);
    EXPECT_EQ(rows.first, expected.first);
    EXPECT_EQ(rows.last, expected.last);
  }
}

// Sweeps every width from 0 to just past the full width. Each result must be one of three. Nothing
// drawn, with the DIB untouched. The whole text, only when the width is at least the full width.
// Or a prefix of the text ending in U+2026 with at least one character before it, only when the
// width is narrower. Both blanks and cuts must occur.
TEST(ZarnGraf, DrawStyledTextAlwaysEndsWholeOrMarkedOrBlank) {
  const std::string text =
      "\xC3\x9C"
      "berm\xC3\xA4\xC3\x9F"
      "ig lange \xE2\x82\xAC-Zeile";
  const std::wstring whole = Wide(text);
  CXTextStyle style = TextStyle(16);
  CXTextStyleCache cache;
  const uint32_t full = static_cast<uint32_t>(style.MeasureStringWidth(text, &cache));
  ASSERT_GT(full, 20u);
  TestDib dib(400, 40);
  ZarnGraf graf(dib.Dc());
  int blanks = 0;
  int cuts = 0;
  for (uint32_t width = 0; width <= full + 2; ++width) {
    SCOPED_TRACE(width);
    dib.Fill(kTestWhite);
    TestGdiCallRecorder recorder;
    // Even widths measure with the cache and odd widths without it, so both paths must meet the
    // same rules.
    graf.DrawStyledText(2, 30, text, style, width, width % 2 == 0 ? &cache : nullptr);
    if (recorder.DrawnTexts().empty()) {
      ++blanks;
      EXPECT_TRUE(dib.AllPixelsAre(kTestWhite));
      continue;
    }
    ASSERT_EQ(recorder.DrawnTexts().size(), 1u);
    const std::wstring drawn = recorder.DrawnTexts()[0];
    if (drawn == whole) {
      EXPECT_GE(width, full);
      continue;
    }
    ++cuts;
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn.back(), L'\u2026');
    // Everything but the last character must match the start of the whole text.
    EXPECT_EQ(whole.compare(0, drawn.size() - 1, drawn, 0, drawn.size() - 1), 0) << width;
    EXPECT_LT(width, full);
  }
  EXPECT_GT(blanks, 0);
  EXPECT_GT(cuts, 0);

  TestGdiCallRecorder recorder;
  // The largest uint32 width still draws the whole text.
  graf.DrawStyledText(2, 30, text, style, 0xFFFFFFFFu, nullptr);
  ASSERT_EQ(recorder.DrawnTexts().size(), 1u);
  EXPECT_EQ(recorder.DrawnTexts()[0], whole);
}

// The width fits exactly `keep` characters plus the ellipsis, both measured with the same cache.
// For keep 5, the width is 5 * one + ellipsis and the drawn string is five characters then U+2026.
// The cut must land on whole characters even though byte probes fall inside them.
TEST(ZarnGraf, DrawStyledTextCutsLongTextsNearTheirStart) {
  std::string text;
  for (int index = 0; index < 300; ++index) {
    text += "\xE6\x97\xA5";  // Three bytes each: the probes land inside characters.
  }
  CXTextStyle style = TextStyle(16);
  CXTextStyleCache cache;
  const uint32_t one = static_cast<uint32_t>(style.MeasureStringWidth("\xE6\x97\xA5", &cache));
  const uint32_t ellipsis = static_cast<uint32_t>(style.MeasureStringWidth("\xE2\x80\xA6", &cache));
  TestDib dib(50, 40);
  ZarnGraf graf(dib.Dc());
  for (const int keep : {1, 5, 60}) {
    SCOPED_TRACE(keep);
    TestGdiCallRecorder recorder;
    graf.DrawStyledText(0, 30, text, style, keep * one + ellipsis, &cache);
    ASSERT_EQ(recorder.DrawnTexts().size(), 1u);
    EXPECT_EQ(recorder.DrawnTexts()[0], std::wstring(keep, L'\u65E5') + L"\u2026");
  }
}

// An empty string gives an empty box with x1 0. For "ab cd" at (5, 50) with a limit of 1000, the
// left is 5, the top is 50 - ascent (so y is the baseline), the right is 5 + the measured width
// and the height is the wrapped height.
TEST(ZarnGraf, MeasureStyledTextBoxesTheText) {
  TestDib dib(10, 10);
  ZarnGraf graf(dib.Dc());
  CXTextStyle style = TextStyle(16);
  CXTextStyleCache cache;
  const Box2 none = graf.MeasureStyledText("", 5, 50, 100, 0, style, &cache);
  EXPECT_TRUE(none.m_isEmpty);
  EXPECT_EQ(none.m_x1, 0.0f);
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t leading = 0;
  ASSERT_TRUE(style.GetFontMetrics(ascent, descent, leading, &cache));
  const float width = static_cast<float>(style.MeasureStringWidth("ab cd", &cache));
  const Box2 box = graf.MeasureStyledText("ab cd", 5, 50, 1000, 0, style, &cache);
  EXPECT_FALSE(box.m_isEmpty);
  EXPECT_EQ(box.m_x0, 5.0f);
  EXPECT_EQ(box.m_y0, 50.0f - ascent);
  EXPECT_EQ(box.m_x1, 5.0f + width);
  EXPECT_EQ(box.m_y1 - box.m_y0, static_cast<float>(style.MeasureWrappedHeight("ab cd", 1000)));
  const Box2 narrow = graf.MeasureStyledText("ab cd", 5, 50, 3, 0, style, &cache);
  // A limit of 3 caps the right edge at 5 + 3 = 8.
  EXPECT_EQ(narrow.m_x1, 8.0f);                               // Never wider than the limit.
  EXPECT_GT(narrow.m_y1 - narrow.m_y0, box.m_y1 - box.m_y0);  // Wrapped onto more lines.
}

}  // namespace
