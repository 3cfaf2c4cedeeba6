// TextViewTestSupport.h - what text view tests share: a host that records repaint requests
// and scroll notifications, a clock the test moves, and a drawing context that keeps the
// texts it is asked to draw.
#pragma once

#include "richtext/ntex.h"
#include "ui/UIElement.h"
#include "graphics/ZarnGraf.h"
#include "concurrency/CXMessage.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Collects what the view asks of its host.
class RecordingHost final : public UIElement {
 public:
  void InvalidateRect(const Box2i& box) override { rects.push_back(box); }
  void InvalidateRegion(const ZarnRegion& region) override {
    regions.push_back(ZarnRegion::GetBounds(region));
  }
  int32_t HandleMessage(CXMessage& message) override {
    if (message.GetName() == CXString("ntex-scroll-changed")) {
      ++scrollNotifications;
      return 0;
    }
    return UIElement::HandleMessage(message);
  }
  void Clear() {
    rects.clear();
    regions.clear();
    scrollNotifications = 0;
  }

  std::vector<Box2i> rects;
  std::vector<Box2i> regions;  // Bounds of each region asked for.
  int scrollNotifications = 0;
};

// Puts a clock of the test's own in force for the views while it lives.
class ScopedViewClock {
 public:
  explicit ScopedViewClock(uint64_t start = 1000000) {
    Now() = start;
    m_previous = ntex::ExchangeClock(&Read);
  }
  ~ScopedViewClock() { static_cast<void>(ntex::ExchangeClock(m_previous)); }
  ScopedViewClock(const ScopedViewClock&) = delete;
  ScopedViewClock& operator=(const ScopedViewClock&) = delete;

  void Advance(uint64_t milliseconds) { Now() += milliseconds; }

 private:
  static uint64_t& Now() {
    static uint64_t now = 0;
    return now;
  }
  static uint64_t Read() { return Now(); }

  ntex::Clock m_previous;
};

// A drawing context over a DC that also keeps each text drawn and where.
class RecordingGraf final : public ZarnGraf {
 public:
  struct Drawn {
    int32_t x;
    int32_t y;
    std::string text;
  };

  explicit RecordingGraf(HDC dc) : ZarnGraf(dc) {}

  void DrawText(int32_t x,
                int32_t y,
                CXStringArgument text,
                CXTextStyle& style,
                CXTextStyleCache* cache) override {
    drawn.push_back(
        Drawn{x, y, std::string(text.GetData(), static_cast<size_t>(text.GetLength()))});
    ZarnGraf::DrawText(x, y, text, style, cache);
  }
  void DrawTextWithAdvances(int32_t x,
                            int32_t y,
                            CXStringArgument text,
                            const std::vector<int32_t>& advances,
                            CXTextStyle& style,
                            CXTextStyleCache* cache) override {
    drawn.push_back(
        Drawn{x, y, std::string(text.GetData(), static_cast<size_t>(text.GetLength()))});
    ZarnGraf::DrawTextWithAdvances(x, y, text, advances, style, cache);
  }

  std::vector<Drawn> drawn;
};
