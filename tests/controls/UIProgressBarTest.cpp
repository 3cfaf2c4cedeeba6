// UIProgressBarTest.cpp - what the progress bar tells its window: nothing for unchanged
// values, range and position again after a marquee, the widened range and the clamped
// position, and the marquee of a bar made in code.
#include "controls/UIProgressBar.h"

#include "controls/support/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace {

// Records the progress-bar messages its window receives, from the moment it is made live.
class RecordingProgressBar : public UIProgressBar {
 public:
  // The window is subclassed as soon as the base class has made it, so only messages sent from
  // that point on are recorded. The subclass data is the address of this bar's own sent vector, so
  // Record needs no link back to the bar.
  void CreateNativeControl() override {
    UIProgressBar::CreateNativeControl();
    ::SetWindowSubclass(GetHWND(), &Record, 1, reinterpret_cast<DWORD_PTR>(&sent));
  }
  // Counts how often one message occurs in the recorded list. The order of the list is not used
  // here.
  int Count(UINT message) const {
    return static_cast<int>(std::count(sent.begin(), sent.end(), message));
  }
  std::vector<UINT> sent;

 private:
  static LRESULT CALLBACK
  Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // The span from PBM_SETRANGE to PBM_SETMARQUEE also holds query messages such as PBM_GETPOS.
    // The tests therefore check sent before they query the window themselves.
    if (message >= PBM_SETRANGE && message <= PBM_SETMARQUEE) {
      reinterpret_cast<std::vector<UINT>*>(data)->push_back(message);
    }
    // Every message still reaches the control, so recording never changes how the bar behaves.
    return ::DefSubclassProc(window, message, wParam, lParam);
  }
};

LONG_PTR StyleOf(UIProgressBar* bar) {
  return ::GetWindowLongPtrW(bar->GetHWND(), GWL_STYLE);
}

// A bar made in code starts indeterminate with the range 0..100 and the marquee style.
// SetDeterminate(true) then swaps that style for the smooth one.
TEST(UIProgressBar, MadeInCodeItIsAMarqueeUntilMadeDeterminate) {
  ControlHost fixture;
  UIProgressBar* bar = fixture.Add(new UIProgressBar(), 10, 10, 210, 30);
  EXPECT_FALSE(bar->IsDeterminate());
  EXPECT_EQ(bar->GetMinimum(), 0);
  EXPECT_EQ(bar->GetMaximum(), 100);
  EXPECT_NE(StyleOf(bar) & PBS_MARQUEE, 0);
  bar->SetDeterminate(true);
  EXPECT_EQ(StyleOf(bar) & PBS_MARQUEE, 0);
  EXPECT_NE(StyleOf(bar) & PBS_SMOOTH, 0);
}

TEST(UIProgressBar, RepeatedValueSendsOnePosition) {
  ControlHost fixture;
  auto* bar = fixture.Add(new RecordingProgressBar(), 10, 10, 210, 30);
  bar->SetDeterminate(true);
  // Cleared after SetDeterminate, so only the messages from the calls below are counted.
  bar->sent.clear();
  bar->SetValue(40);
  bar->SetValue(40);
  // 100 equals the maximum a new bar already has, so no PBM_SETRANGE32 may follow.
  bar->SetMaximum(100);  // Unchanged too.
  EXPECT_EQ(bar->Count(PBM_SETPOS), 1);
  EXPECT_EQ(bar->Count(PBM_SETRANGE32), 0);
  EXPECT_EQ(::SendMessageW(bar->GetHWND(), PBM_GETPOS, 0, 0), 40);
}

TEST(UIProgressBar, MarqueeToDeterminateResendsRangeAndPosition) {
  ControlHost fixture;
  auto* bar = fixture.Add(new RecordingProgressBar(), 10, 10, 210, 30);
  bar->SetDeterminate(true);
  bar->SetValue(30);
  bar->SetDeterminate(false);
  EXPECT_NE(StyleOf(bar) & PBS_MARQUEE, 0);
  bar->sent.clear();
  // A switch back from marquee resends all three messages in this order, even though the stored
  // range and value are unchanged.
  bar->SetDeterminate(true);
  // The marquee stops, and range and position go again although they did not change.
  EXPECT_EQ(bar->sent, (std::vector<UINT>{PBM_SETMARQUEE, PBM_SETRANGE32, PBM_SETPOS}));
  EXPECT_EQ(::SendMessageW(bar->GetHWND(), PBM_GETPOS, 0, 0), 30);
}

TEST(UIProgressBar, NativeRangeAndPositionStayShowable) {
  struct Case {
    const char* name;
    int32_t minimum, maximum, value;
    int32_t low, high, position;
  };
  // Each row gives the stored minimum, maximum and value, then the native low, high and position.
  // With 10..10 the high is widened to 11. With 50..20 the range becomes 50..51, and the value 0
  // shows at the low end, 50. A value of 500 shows at the high end, 100. A value of -5 shows at
  // the low end, 10.
  const Case cases[] = {
      {"Plain", 0, 100, 40, 0, 100, 40},
      {"EmptyRangeWidened", 10, 10, 10, 10, 11, 10},
      {"InvertedRangeWidened", 50, 20, 0, 50, 51, 50},
      {"ValueAboveShownFull", 0, 100, 500, 0, 100, 100},
      {"ValueBelowShownEmpty", 10, 100, -5, 10, 100, 10},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    UIProgressBar* bar = fixture.Add(new UIProgressBar(), 10, 10, 210, 30);
    bar->SetDeterminate(true);
    bar->SetMinimum(row.minimum);
    bar->SetMaximum(row.maximum);
    bar->SetValue(row.value);
    // With wParam TRUE the control also fills both fields of the struct, so low and high can be
    // compared directly.
    PBRANGE range = {};
    ::SendMessageW(bar->GetHWND(), PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, row.low);
    EXPECT_EQ(range.iHigh, row.high);
    EXPECT_EQ(::SendMessageW(bar->GetHWND(), PBM_GETPOS, 0, 0), row.position);
    EXPECT_EQ(bar->GetValue(), row.value);  // The stored value is kept as given.
  }
}

TEST(UIProgressBar, SetPositionFillsTheBar) {
  ControlHost fixture;
  UIProgressBar* bar = fixture.Add(new UIProgressBar(), 10, 10, 210, 30);
  bar->SetDeterminate(true);
  bar->SetMaximum(250);
  // The test expects SetPosition(7) to set the stored value and the native position to the
  // maximum, 250, not to 7.
  bar->SetPosition(7);
  EXPECT_EQ(bar->GetValue(), 250);
  EXPECT_EQ(::SendMessageW(bar->GetHWND(), PBM_GETPOS, 0, 0), 250);
}

// The bar is never created in a host, so it must be destroyed by hand at the end. Metrics are read
// with a null second argument.
TEST(UIProgressBar, MetricsTable) {
  auto* bar = new UIProgressBar();
  struct Case {
    UIElementMetric code;
    int32_t value;
  };
  const Case cases[] = {
      {UIElementMetric::PaddingLeft, 0},      {UIElementMetric::PaddingRight, 0},
      {UIElementMetric::PaddingTop, 13},      {UIElementMetric::PaddingBottom, 13},
      {UIElementMetric::MinimumWidth, 32},    {UIElementMetric::PreferredWidth, 128},
      {UIElementMetric::MinimumHeight, 20},   {UIElementMetric::MaximumHeight, 20},
      {UIElementMetric::PreferredHeight, 20},
  };
  for (const Case& row : cases) {
    // The enum is traced as its number so that a failing row can be told apart.
    SCOPED_TRACE(static_cast<int>(row.code));
    EXPECT_EQ(bar->GetMetric(row.code, nullptr), row.value);
  }
  bar->Destroy();
}

}  // namespace
