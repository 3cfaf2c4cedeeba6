// TestDib.h - a 32-bit top-down DIB section in a memory DC for paint tests, and a recorder
// of the GDI calls that make brushes and fonts and lay out text.
#pragma once

#include "graphics/ZarnDibSection.h"
#include "graphics/ZarnGdiCalls.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// One pixel's colour bytes.
struct TestRgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const TestRgb& a, const TestRgb& b) = default;
  friend std::ostream& operator<<(std::ostream& out, const TestRgb& rgb) {
    return out << "(" << rgb.r << ", " << rgb.g << ", " << rgb.b << ")";
  }
};

inline constexpr TestRgb kTestWhite{255, 255, 255};
inline constexpr TestRgb kTestBlack{0, 0, 0};
inline constexpr TestRgb kTestRed{255, 0, 0};
inline constexpr TestRgb kTestBlue{0, 0, 255};

// Within one step per channel: Wine's DIB engine rounds differently from Windows in places.
inline ::testing::AssertionResult NearRgb(const TestRgb& actual, const TestRgb& expected) {
  if (std::abs(actual.r - expected.r) <= 1 && std::abs(actual.g - expected.g) <= 1 &&
      std::abs(actual.b - expected.b) <= 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual << " is not within 1 of " << expected;
}

// Owns the memory DC and the DIB section selected into it; filled with one colour.
class TestDib {
 public:
  TestDib(int width, int height, TestRgb fill = kTestWhite) : m_width(width), m_height(height) {
    m_dc = ::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    m_bitmap = CreateTopDownDibSection(m_dc, width, height, &bits);
    m_bits = static_cast<uint8_t*>(bits);
    m_previous = ::SelectObject(m_dc, m_bitmap);
    Fill(fill);
  }
  ~TestDib() {
    ::SelectObject(m_dc, m_previous);
    ::DeleteObject(m_bitmap);
    ::DeleteDC(m_dc);
  }
  TestDib(const TestDib&) = delete;
  TestDib& operator=(const TestDib&) = delete;

  HDC Dc() const { return m_dc; }
  bool IsValid() const { return m_bits != nullptr; }

  void Fill(TestRgb rgb) {
    ::GdiFlush();
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        uint8_t* pixel = At(x, y);
        pixel[0] = static_cast<uint8_t>(rgb.b);
        pixel[1] = static_cast<uint8_t>(rgb.g);
        pixel[2] = static_cast<uint8_t>(rgb.r);
        pixel[3] = 0;
      }
    }
  }

  // Flushes GDI's batch first, so the bits are current.
  TestRgb Pixel(int x, int y) const {
    ::GdiFlush();
    const uint8_t* pixel = At(x, y);
    return TestRgb{pixel[2], pixel[1], pixel[0]};
  }

  // Whether every pixel still has the colour.
  bool AllPixelsAre(TestRgb rgb) const {
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        if (!(Pixel(x, y) == rgb)) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  uint8_t* At(int x, int y) const { return m_bits + (static_cast<size_t>(y) * m_width + x) * 4; }

  int m_width;
  int m_height;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previous = nullptr;
  uint8_t* m_bits = nullptr;
};

inline TestRgb RgbOf(COLORREF colour) {
  return TestRgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// A pixel of the window's client area as the window paints it (WM_PRINTCLIENT) into a DIB of
// that size, which starts red: a native control shows what it paints, off screen.
inline TestRgb PrintedClientPixel(HWND window, int x, int y) {
  RECT client = {};
  ::GetClientRect(window, &client);
  TestDib dib(client.right, client.bottom, kTestRed);
  ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dib.Dc()), PRF_CLIENT);
  return dib.Pixel(x, y);
}

// Counts the brushes and fonts made and the DrawTextW calls while it lives, and keeps the
// texts drawn (not measured). One at a time per process; GUI thread.
class TestGdiCallRecorder {
 public:
  TestGdiCallRecorder() {
    State() = Counts();
    ZarnGdiCalls counting;
    counting.createFont = &CountCreateFont;
    counting.createSolidBrush = &CountCreateSolidBrush;
    counting.drawText = &CountDrawText;
    m_previous = ExchangeZarnGdiCalls(counting);
  }
  ~TestGdiCallRecorder() { static_cast<void>(ExchangeZarnGdiCalls(m_previous)); }
  TestGdiCallRecorder(const TestGdiCallRecorder&) = delete;
  TestGdiCallRecorder& operator=(const TestGdiCallRecorder&) = delete;

  int Brushes() const { return State().brushes; }
  int Fonts() const { return State().fonts; }
  int DrawTextCalls() const { return State().drawTexts; }
  // The texts drawn (DrawTextW without DT_CALCRECT), in order.
  const std::vector<std::wstring>& DrawnTexts() const { return State().drawn; }
  // The face name of the last font made.
  const std::wstring& LastFace() const { return State().lastFace; }

 private:
  struct Counts {
    int brushes = 0;
    int fonts = 0;
    int drawTexts = 0;
    std::vector<std::wstring> drawn;
    std::wstring lastFace;
  };
  static Counts& State() {
    static Counts counts;
    return counts;
  }
  static HFONT WINAPI CountCreateFont(int height,
                                      int width,
                                      int escapement,
                                      int orientation,
                                      int weight,
                                      DWORD italic,
                                      DWORD underline,
                                      DWORD strikeOut,
                                      DWORD charSet,
                                      DWORD outPrecision,
                                      DWORD clipPrecision,
                                      DWORD quality,
                                      DWORD pitchAndFamily,
                                      LPCWSTR face) {
    ++State().fonts;
    State().lastFace = face != nullptr ? face : L"";
    return ::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                         strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                         face);
  }
  static HBRUSH WINAPI CountCreateSolidBrush(COLORREF color) {
    ++State().brushes;
    return ::CreateSolidBrush(color);
  }
  static int WINAPI CountDrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    ++State().drawTexts;
    if ((format & DT_CALCRECT) == 0) {
      State().drawn.emplace_back(text, count < 0 ? wcslen(text) : static_cast<size_t>(count));
    }
    return ::DrawTextW(dc, text, count, rect, format);
  }

  ZarnGdiCalls m_previous;
};
