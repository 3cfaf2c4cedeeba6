// UIProgressBar.h - the native progress bar: determinate with a range and a value, or an
// endless marquee. It remembers what its window was last told, so that repeated updates with
// unchanged values send no window messages.
//
// Threads: the GUI thread.
#pragma once

#include "ui/CXUIControl.h"

#include <windows.h>

#include <cstdint>
#include <limits>

class CXUIProgressBarInterface {
 public:
  virtual ~CXUIProgressBarInterface() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetDeterminate(bool determinate) = 0;
  virtual bool IsDeterminate() = 0;
  // Fills the bar: the value becomes the maximum; the argument is not used.
  virtual void SetPosition(int32_t unused) = 0;
  virtual void SetMaximum(int32_t maximum) = 0;
  virtual int32_t GetMaximum() = 0;
  virtual void SetMinimum(int32_t minimum) = 0;
  virtual int32_t GetMinimum() = 0;
  virtual void SetValue(int32_t value) = 0;
  virtual int32_t GetValue() = 0;
};

class UIProgressBar : public CXUIControl, public CXUIProgressBarInterface {
 public:
  // A marquee with range 0 to 100 and value 0, without window.
  UIProgressBar() = default;

  // ---- CXUIProgressBarInterface ----
  void SetVisible(bool visible) override { CXUIControl::SetVisible(visible); }
  void SetDeterminate(bool determinate) override;
  bool IsDeterminate() override { return m_determinate; }
  void SetPosition(int32_t unused) override;
  void SetMaximum(int32_t maximum) override;
  int32_t GetMaximum() override { return m_maximum; }
  void SetMinimum(int32_t minimum) override;
  int32_t GetMinimum() override { return m_minimum; }
  // The stored value is kept as given; the window shows it held inside the range.
  void SetValue(int32_t value) override;
  int32_t GetValue() override { return m_value; }

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;

  // ---- CXUIControl ----
  void CreateNativeControl() override;

  // Brings the window to the stored mode, range and value, sending only what differs from
  // what it was last told. Nothing without a window.
  void UpdateNative();

 protected:
  ~UIProgressBar() override = default;

 private:
  static constexpr int32_t kUnsentLow = std::numeric_limits<int32_t>::max();
  static constexpr int32_t kUnsentHigh = std::numeric_limits<int32_t>::min();
  static constexpr int32_t kUnsentPosition = std::numeric_limits<int32_t>::min();

  void ForgetNativeState();

  int32_t m_minimum = 0;
  int32_t m_maximum = 100;
  int32_t m_value = 0;
  bool m_determinate = false;
  // What the window was last told; a new window is determinate.
  bool m_nativeDeterminate = true;
  int32_t m_nativeLow = kUnsentLow;
  int32_t m_nativeHigh = kUnsentHigh;
  int32_t m_nativePosition = kUnsentPosition;
};
