// UIProgressSpinner.h - the busy indicator: one of twelve bitmap frames chosen by the clock,
// and a task on the GUI thread's task host that asks for a repaint every 41 ms while the
// spinner is shown.
//
// Frames are read once, from "data/spinner-anim/spinner0.bmp" ... "spinner11.bmp" in the
// application folder; a missing one leaves its twelfth of the turn blank. Threads: the GUI
// thread.
#pragma once

#include "ui/UICustomControl.h"
#include "graphics/UIBitmap.h"
#include "concurrency/CXTask.h"
#include "foundation/CXRefPtr.h"

#include <array>
#include <cstdint>

// The clocks the spinner reads; tests put fakes in force.
struct UIProgressSpinnerClock {
  uint64_t (*monotonicMilliseconds)() = nullptr;  // Null: CXTime::GetMonotonicTime(1000).
  int64_t (*wallMilliseconds)() = nullptr;        // Null: CXTime::Now.
};
// Puts clocks in force and answers the ones replaced. GUI thread.
UIProgressSpinnerClock ExchangeUIProgressSpinnerClock(const UIProgressSpinnerClock& clock);

class UIProgressSpinner : public UICustomControl, public CXTask {
 public:
  static constexpr int32_t kFrameCount = 12;
  static constexpr uint32_t kRedrawStepMilliseconds = 41;

  // Reads the frames.
  UIProgressSpinner();

  // The frame the wall clock selects: one turn of twelve frames every 500 ms.
  static int32_t FrameAt(int64_t wallMilliseconds);

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;
  // Shown: the task joins the calling thread's task host (once); hidden: it leaves it.
  void ShownChanged(bool shown) override;

  // ---- UICustomControlBase ----
  // The background, then the current frame over the whole control (nothing more without it).
  void Paint(ZarnGraf& graf) override;

  // ---- CXTask ----
  // Invalidates once the next redraw time has come, then moves that time on by one step
  // (never to before now).
  void Run() override;

  const CXRefPtr<UIBitmap>& GetFrame(int32_t index) const {
    return m_frames[static_cast<size_t>(index)];
  }
  uint32_t GetNextRedraw() const { return m_nextRedraw; }

 protected:
  ~UIProgressSpinner() override;

 private:
  std::array<CXRefPtr<UIBitmap>, kFrameCount> m_frames;
  uint32_t m_nextRedraw = 0;  // Monotonic milliseconds.
};
