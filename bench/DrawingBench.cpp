// DrawingBench.cpp - (a) the width of a 2,000-character mixed-script paragraph measured with
// a warm cache against no cache (goal: warm at least 20 times faster); (b) a typical page of
// fills, styled texts, bitmaps and a gradient drawn into an 800 x 600 DIB section through
// the drawing context against the same calls made straight to GDI with brushes, fonts and
// bitmaps made beforehand (goal: within 1.5 times).
#include "BenchTiming.h"
#include "graphics/CXTextStyle.h"
#include "graphics/CXTextStyleCache.h"
#include "graphics/UIBitmap.h"
#include "graphics/ZarnDibSection.h"
#include "graphics/ZarnGraf.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The size of the DIB section both ways draw into; FillBox keeps every rectangle inside it, and
// the GDI gradient's vertices span it.
constexpr int kPageWidth = 800;
constexpr int kPageHeight = 600;
// Per-page counts. The 20 texts cycle twice through the ten entries of kTextsOnPage, and the fills
// take their colours by index % 12 to match the twelve brushes made for the GDI side.
constexpr int kFills = 40;
constexpr int kTexts = 20;
constexpr int kBitmaps = 10;

// 2,000 code points of Latin, accented Latin, Greek, Cyrillic and CJK text with spaces.
std::string MixedParagraph() {
  // Seven words, each ending in a space, appended in turn by index % 7.
  const char* const kWords[] = {"patch ",
                                "\xC3\x9C"
                                "ber ",
                                "na\xC3\xAF"
                                "ve ",
                                "\xCE\xB1\xCE\xB2\xCE\xB3 ",
                                "\xD0\xB4\xD0\xB0\xD0\xBD ",
                                "\xE6\x97\xA5\xE6\x9C\xAC ",
                                "\xE2\x82\xAC"
                                "5 "};
  std::string text;
  int codePoints = 0;
  // The count is checked only between words, so the text ends with the word that reaches 2,000 and
  // may run a few code points over.
  for (int index = 0; codePoints < 2000; ++index) {
    const std::string word = kWords[index % 7];
    for (unsigned char byte : word) {
      // UTF-8 continuation bytes have the top bits 10; counting every other byte counts each code
      // point once, so a two-byte sequence adds one.
      if ((byte & 0xC0) != 0x80) {
        ++codePoints;
      }
    }
    text += word;
  }
  return text;
}

// Shared by both benches; the GDI font made in PageBench matches it (Tahoma, height 14).
CXTextStyle BenchStyle() {
  CXTextStyle style;
  style.SetFontName("Tahoma");
  style.SetSize(14);
  return style;
}

void MeasureBench() {
  const std::string paragraph = MixedParagraph();
  CXTextStyle style = BenchStyle();
  CXTextStyleCache cache;
  // Filling the cache before the timing means the warm runs measure lookups only. The widths are
  // summed so the calls have a used result.
  double width = style.MeasureStringWidth(paragraph, &cache);  // Warms the cache.
  const int warmRuns = 200;
  // Best of five batches of 200 calls, divided by 200, gives the time of one warm call; the cold
  // figure is the best single call of three with no cache.
  const double warm = BestSeconds(5,
                                  [&] {
                                    for (int run = 0; run < warmRuns; ++run) {
                                      width += style.MeasureStringWidth(paragraph, &cache);
                                    }
                                  }) /
                      warmRuns;
  const double cold =
      BestSeconds(3, [&] { width += style.MeasureStringWidth(paragraph, nullptr); });
  // The bracketed figure prints 1 when the summed width is positive, which keeps the sum in use.
  std::printf(
      "(a) MeasureStringWidth, 2000 characters (%zu bytes): warm cache %.1f us, "
      "no cache %.1f us: warm is %.0fx faster (goal >= 20x)  [%.0f]\n",
      paragraph.size(), warm * 1e6, cold * 1e6, cold / warm, width > 0 ? 1.0 : 0.0);
}

// A 32-bit top-down DIB section in a memory DC.
struct Surface {
  // The destructor selects the previous object back before deleting the bitmap, because GDI does
  // not delete a bitmap while it is selected into a DC. The pixel pointer is not kept.
  Surface() {
    dc = ::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap = CreateTopDownDibSection(dc, kPageWidth, kPageHeight, &bits);
    previous = ::SelectObject(dc, bitmap);
  }
  ~Surface() {
    ::SelectObject(dc, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
};

// Each channel comes from the index modulo 5, 3 or 7, with alpha 1: index 7 gives (0.4, 0.33, 0,
// 1). Callers pass index % 12, so there are twelve colours.
CXColor FillColor(int index) {
  return CXColor((index % 5) / 5.0f, (index % 3) / 3.0f, (index % 7) / 7.0f, 1.0f);
}

// x lies in 0..679 and y in 0..559, so the 120 x 30 box stays on the 800 x 600 page: index 3 gives
// (111, 159, 231, 189).
Box2i FillBox(int index) {
  const int x = (index * 37) % (kPageWidth - 120);
  const int y = (index * 53) % (kPageHeight - 40);
  return Box2i(x, y, x + 120, y + 30);
}

const char* const kTextsOnPage[] = {"Target folder",
                                    "Checking for a patch\xE2\x80\xA6",
                                    "Sign in",
                                    "Stream: public test",
                                    "Downloading installation data",
                                    "Applying operations",
                                    "\xC3\x9C"
                                    "berpr\xC3\xBC"
                                    "fung",
                                    "Cancel",
                                    "Next",
                                    "Back"};

// A 32 x 32 picture whose rows are all the same four-float-per-pixel row. The first channel
// alternates between 1.0 and 0.2 by the parity of x + index, the third is index / 10, and the left
// half is opaque while the right half has alpha 0.5.
CXRefPtr<UIBitmap> BenchBitmap(int index) {
  CXBitmap source;
  static_cast<void>(source.SetBounds(Box2i(0, 0, 32, 32)));
  std::vector<float> row(32 * 4);
  for (int x = 0; x < 32; ++x) {
    row[x * 4] = (x + index) % 2 == 0 ? 1.0f : 0.2f;
    row[x * 4 + 1] = 0.5f;
    row[x * 4 + 2] = index / 10.0f;
    row[x * 4 + 3] = x < 16 ? 1.0f : 0.5f;
  }
  for (int y = 0; y < 32; ++y) {
    static_cast<void>(source.WritePixels(0, y, 32, row.data(), nullptr));
  }
  CXRefPtr<UIBitmap> bitmap = CXMakeRef<UIBitmap>();
  static_cast<void>(bitmap->SetFromBitmap(source));
  return bitmap;
}

void PageBench() {
  Surface surface;
  CXTextStyle style = BenchStyle();
  // The same cache also serves ClipStringToWidth when the GDI texts are prepared.
  CXTextStyleCache cache;  // As an appearance keeps one across paints.
  std::vector<CXRefPtr<UIBitmap>> bitmaps;
  for (int index = 0; index < kBitmaps; ++index) {
    bitmaps.push_back(BenchBitmap(index));
  }
  // Stop positions map to colours. These two values fix the 16-bit colours of the GDI gradient's
  // vertices.
  const std::map<float, CXColor> stops = {{0.0f, CXColor(0.9f, 0.9f, 1.0f)},
                                          {1.0f, CXColor(0.6f, 0.7f, 0.9f)}};

  // A new ZarnGraf is built on the surface's DC for every page, so its setup is part of the time.
  const auto throughContext = [&] {
    ZarnGraf graf(surface.dc);
    graf.FillGradient(Vector2(0.0f, 0.0f), Vector2(0.0f, 600.0f), stops);
    for (int index = 0; index < kFills; ++index) {
      graf.FillRect(FillBox(index), FillColor(index % 12));
    }
    for (int index = 0; index < kTexts; ++index) {
      graf.DrawStyledText(20 + (index % 2) * 380, 30 + index * 28, kTextsOnPage[index % 10], style,
                          200, &cache);
    }
    for (int index = 0; index < kBitmaps; ++index) {
      graf.DrawBitmap(bitmaps[index].Get(), Box2i(600, index * 40, 632, index * 40 + 32), 1.0f);
    }
  };
  // Run once outside the timing, so the timed pages find everything already made.
  throughContext();  // Makes fonts, measurements and the bitmaps' GDI bitmaps once.

  // The same page straight to GDI, everything made beforehand and the texts already cut.
  std::vector<HBRUSH> brushes;
  for (int index = 0; index < 12; ++index) {
    // The mask clears the top byte of the packed colour, leaving a plain 24-bit COLORREF.
    brushes.push_back(::CreateSolidBrush(CXColor::ToPacked(FillColor(index)) & 0xFFFFFF));
  }
  // A negative height asks GDI for a character height of 14, matching the style's size.
  const HFONT font =
      ::CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                    CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, L"Tahoma");
  std::vector<std::wstring> wideTexts;
  for (const char* text : kTextsOnPage) {
    // The texts are cut at the same 200-pixel width that DrawStyledText is given. They are then
    // turned into UTF-16 in two calls: one for the length, one to convert.
    const CXString clipped = style.ClipStringToWidth(text, 200, &cache, true);
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, clipped.GetData(),
                                             static_cast<int>(clipped.GetLength()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, clipped.GetData(), static_cast<int>(clipped.GetLength()),
                          wide.data(), length);
    wideTexts.push_back(wide);
  }
  const HDC bitmapDc = ::CreateCompatibleDC(surface.dc);
  const auto straightToGdi = [&] {
    // The same two triangles the context hands GDI for a vertical two-stop gradient.
    TRIVERTEX vertices[4] = {{kPageWidth, 0, 0xE600, 0xE600, 0xFF00, 0xFF00},
                             {0, 0, 0xE600, 0xE600, 0xFF00, 0xFF00},
                             {kPageWidth, kPageHeight, 0x9900, 0xB300, 0xE600, 0xFF00},
                             {0, kPageHeight, 0x9900, 0xB300, 0xE600, 0xFF00}};
    // The triangles (top-right, top-left, bottom-right) and (top-left, bottom-left, bottom-right)
    // together cover the page.
    GRADIENT_TRIANGLE triangles[2] = {{0, 1, 2}, {1, 3, 2}};
    ::GdiGradientFill(surface.dc, vertices, 4, triangles, 2, GRADIENT_FILL_TRIANGLE);
    for (int index = 0; index < kFills; ++index) {
      const Box2i box = FillBox(index);
      const RECT gdiRect = {box.m_x0, box.m_y0, box.m_x1, box.m_y1};
      ::FillRect(surface.dc, &gdiRect, brushes[index % 12]);
    }
    const HGDIOBJ previousFont = ::SelectObject(surface.dc, font);
    ::SetBkMode(surface.dc, TRANSPARENT);
    for (int index = 0; index < kTexts; ++index) {
      const int x = 20 + (index % 2) * 380;
      const int y = 30 + index * 28;
      // With DT_SINGLELINE | DT_BOTTOM the line sits on the rectangle's bottom edge at y + 3. The
      // rectangle is 1,000 high and 10,000 wide, so it never cuts the text.
      RECT box = {x, y - 997, x + 10000, y + 3};
      const std::wstring& text = wideTexts[index % 10];
      ::DrawTextW(surface.dc, text.c_str(), static_cast<int>(text.size()), &box,
                  DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM);
    }
    ::SelectObject(surface.dc, previousFont);
    // Blends by each pixel's own alpha with a constant alpha of 255, matching DrawBitmap's opacity
    // of 1.0.
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (int index = 0; index < kBitmaps; ++index) {
      // Each bitmap is selected into the scratch DC only for its own blend, and the previous
      // object is put back afterwards.
      const HGDIOBJ previous = ::SelectObject(bitmapDc, bitmaps[index]->GetHBITMAP());
      ::AlphaBlend(surface.dc, 600, index * 40, 32, 32, bitmapDc, 0, 0, 32, 32, blend);
      ::SelectObject(bitmapDc, previous);
    }
  };

  // Each figure is the best batch of 50 pages divided by 50. GdiFlush runs inside the timed work,
  // so batched GDI calls are counted.
  const int pages = 50;
  const double context = BestSeconds(5,
                                     [&] {
                                       for (int page = 0; page < pages; ++page) {
                                         throughContext();
                                       }
                                       ::GdiFlush();
                                     }) /
                         pages;
  const double gdi = BestSeconds(5,
                                 [&] {
                                   for (int page = 0; page < pages; ++page) {
                                     straightToGdi();
                                   }
                                   ::GdiFlush();
                                 }) /
                     pages;
  // Where the time goes, category by category, through the context.
  const auto part = [&](const char* name, auto&& draw) {
    // Times one category at a time with a fresh context per page, as throughContext does, and
    // prints microseconds per page.
    const double seconds = BestSeconds(5,
                                       [&] {
                                         for (int page = 0; page < pages; ++page) {
                                           ZarnGraf graf(surface.dc);
                                           draw(graf);
                                         }
                                         ::GdiFlush();
                                       }) /
                           pages;
    std::printf("    %-10s %7.0f us\n", name, seconds * 1e6);
  };
  part("gradient", [&](ZarnGraf& graf) {
    graf.FillGradient(Vector2(0.0f, 0.0f), Vector2(0.0f, 600.0f), stops);
  });
  part("fills", [&](ZarnGraf& graf) {
    for (int index = 0; index < kFills; ++index) {
      graf.FillRect(FillBox(index), FillColor(index % 12));
    }
  });
  part("texts", [&](ZarnGraf& graf) {
    for (int index = 0; index < kTexts; ++index) {
      graf.DrawStyledText(20 + (index % 2) * 380, 30 + index * 28, kTextsOnPage[index % 10], style,
                          200, &cache);
    }
  });
  part("bitmaps", [&](ZarnGraf& graf) {
    for (int index = 0; index < kBitmaps; ++index) {
      graf.DrawBitmap(bitmaps[index].Get(), Box2i(600, index * 40, 632, index * 40 + 32), 1.0f);
    }
  });
  // The ratio is context time over direct GDI time; at or below 1.5 meets the goal.
  std::printf(
      "(b) 800x600 page (%d fills, %d styled texts, %d bitmaps, 1 gradient): "
      "drawing context %.0f us, straight GDI %.0f us: %.2fx (goal <= 1.5x)\n",
      kFills, kTexts, kBitmaps, context * 1e6, gdi * 1e6, context / gdi);

  ::DeleteDC(bitmapDc);
  ::DeleteObject(font);
  for (HBRUSH brush : brushes) {
    ::DeleteObject(brush);
  }
}

}  // namespace

// Returns 0 whatever the figures, so meeting the goals is judged from the printed lines.
int main() {
  MeasureBench();
  PageBench();
  return 0;
}
