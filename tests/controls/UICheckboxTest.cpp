// UICheckboxTest.cpp - the check box's click and veto, its mark with and without a window,
// the native title, the label colours and the metrics.
#include "controls/UICheckbox.h"

#include "controls/support/ControlTestSupport.h"
#include "ui/UIPanorama.h"
#include "graphics/UIAppearanceColors.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The rows share one box, so each click flips the mark left by the row before it. The mark goes
// unchecked to checked (vetoed), then checked to unchecked (handled), then back to checked (not
// handled). The expected marks follow from that sequence, not from the answers alone.
TEST(UICheckbox, ClickTogglesTheMarkAndAVetoKeepsItToggled) {
  ControlHost fixture;
  UICheckbox* box = fixture.Add(new UICheckbox(), 10, 10, 150, 28);
  MessageRecorder recorder(box);
  struct Case {
    const char* name;
    int32_t answer;
    std::vector<std::string> expected;
    bool checked;
  };
  const Case cases[] = {
      {"Vetoed", 1, {"preclick"}, true},
      {"Handled", 0, {"preclick", "click"}, false},
      {"NotHandled", kMessageNotHandled, {"preclick", "click"}, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Cleared per row so each expectation sees only the messages of this row's click.
    recorder.names.clear();
    // The recorder gives this answer to the pre-click message; a veto of 1 stops the click message
    // but, as the first row shows, not the toggle the button already made.
    recorder.preclickAnswer = row.answer;
    // A real click: the button toggles itself and notifies its parent window.
    ::SendMessageW(box->GetHWND(), BM_CLICK, 0, 0);
    EXPECT_EQ(recorder.names, row.expected);
    EXPECT_EQ(box->IsChecked(), row.checked);
  }
}

TEST(UICheckbox, MarkLivesInTheWindow) {
  // Never added to a fixture, so this box has no window until it is destroyed below.
  auto* loose = new UICheckbox();
  loose->SetChecked(true);
  EXPECT_FALSE(loose->IsChecked());  // No window: nothing to hold the mark.
  // The loose box belongs to no host, so the test destroys it itself.
  loose->Destroy();

  ControlHost fixture;
  UICheckbox* box = fixture.Add(new UICheckbox(), 10, 10, 150, 28);
  EXPECT_FALSE(box->IsChecked());
  box->SetChecked(true);
  EXPECT_TRUE(box->IsChecked());
  // Checked against the native button state too, not only through the wrapper.
  EXPECT_EQ(::SendMessageW(box->GetHWND(), BM_GETCHECK, 0, 0), BST_CHECKED);
  box->SetChecked(false);
  EXPECT_FALSE(box->IsChecked());
}

TEST(UICheckbox, TitleDoublesAmpersandsAndRepeatsTellNobody) {
  ControlHost fixture;
  UICheckbox* box = fixture.Add(new UICheckbox(), 10, 10, 150, 28);
  // The host counts bounds-change notices; a new title must raise the count, while setting the
  // same title again must leave it alone.
  const int before = fixture.host->boundsChanged;
  box->SetTitle("Start & play");
  wchar_t text[32] = {};
  ::GetWindowTextW(box->GetHWND(), text, 32);
  // A single ampersand marks a mnemonic in native control text, so the window text doubles it
  // while GetTitle keeps the text as given.
  EXPECT_STREQ(text, L"Start && play");
  EXPECT_STREQ(box->GetTitle().GetData(), "Start & play");
  const int after = fixture.host->boundsChanged;
  EXPECT_GT(after, before);
  box->SetTitle("Start & play");
  EXPECT_EQ(fixture.host->boundsChanged, after);
}

TEST(UICheckbox, LabelColoursComeFromTheStyleAndTheBackground) {
  ControlHost fixture;
  UICheckbox* box = fixture.Add(new UICheckbox(), 10, 10, 150, 28);
  CXTextStyle style;
  // Red 1.0, green 0.0, blue 0.5 is expected to reach the DC as RGB(255, 0, 127).
  style.SetColor(CXColor(1.0f, 0.0f, 0.5f, 1.0f));
  box->SetTextStyle(style);
  const HDC dc = ::CreateCompatibleDC(nullptr);
  // Sent to the host the way Windows asks a check box's parent for label colours: the DC in
  // wParam, the box's window in lParam. The answer is the brush to paint with.
  const auto brush = reinterpret_cast<HBRUSH>(
      ::SendMessageW(fixture.host->GetHWND(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(box->GetHWND())));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(::GetTextColor(dc), RGB(255, 0, 127));
  // Outside a panorama the label sits on the appearance's background colour.
  const CXColor background = box->GetAppearanceColors()->GetColor(0);
  EXPECT_EQ(::GetBkColor(dc), CXColor::ToCOLORREF(background));
  // The returned brush must be a solid brush of the same background colour that was set on the DC.
  LOGBRUSH brushInfo = {};
  ASSERT_NE(::GetObjectW(brush, sizeof(brushInfo), &brushInfo), 0);
  EXPECT_EQ(brushInfo.lbColor, CXColor::ToCOLORREF(background));
  // One brush per window, reused by every later message.
  const auto again = reinterpret_cast<HBRUSH>(
      ::SendMessageW(fixture.host->GetHWND(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(box->GetHWND())));
  EXPECT_EQ(again, brush);
  ::DeleteDC(dc);
}

// A panorama's background replaces the appearance colour only when it is opaque. With alpha 0 the
// label falls back to colour 0 of the appearance, as outside a panorama.
TEST(UICheckbox, LabelBackgroundIsAnOpaquePanoramasColour) {
  struct Case {
    const char* name;
    float alpha;
    bool panoramaColour;
  };
  const Case cases[] = {{"Opaque", 1.0f, true}, {"Transparent", 0.0f, false}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    UIPanorama* panorama = fixture.Add(new UIPanorama(), 0, 0, 300, 200);
    const CXColor colour(0.0f, 0.5f, 1.0f, row.alpha);
    panorama->SetBackgroundColor(colour);
    auto* box = new UICheckbox();
    // Created and added by hand so that the panorama, not the fixture's host, is its parent and
    // receives the colour message.
    box->Create();
    panorama->AddChild(box, nullptr);
    box->SetFrame(10, 10, 150, 28, kAnchorNear, kAnchorNear);
    ASSERT_NE(box->GetHWND(), nullptr);
    const HDC dc = ::CreateCompatibleDC(nullptr);
    ::SendMessageW(panorama->GetHWND(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(box->GetHWND()));
    const CXColor expected = row.panoramaColour ? colour : box->GetAppearanceColors()->GetColor(0);
    EXPECT_EQ(::GetBkColor(dc), CXColor::ToCOLORREF(expected));
    ::DeleteDC(dc);
  }
}

// The first table holds for the box as added, with no title.
TEST(UICheckbox, MetricsTable) {
  ControlHost fixture;
  UICheckbox* box = fixture.Add(new UICheckbox(), 10, 10, 150, 28);
  struct Case {
    UIElementMetric code;
    int32_t value;
  };
  const Case cases[] = {
      {UIElementMetric::PaddingLeft, 8},     {UIElementMetric::PaddingRight, 8},
      {UIElementMetric::PaddingTop, 6},      {UIElementMetric::PaddingBottom, 6},
      {UIElementMetric::Baseline, 22},       {UIElementMetric::MinimumWidth, 32},
      {UIElementMetric::PreferredWidth, 80}, {UIElementMetric::MinimumHeight, 18},
      {UIElementMetric::MaximumHeight, 18},  {UIElementMetric::PreferredHeight, 18},
      {UIElementMetric::InsetLeft, 4},       {UIElementMetric::InsetRight, 4},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.code));
    EXPECT_EQ(box->GetMetric(row.code, nullptr), row.value);
  }
  // A long title must widen the minimum past its untitled 32. The preferred width is then the
  // larger of that minimum and 80.
  box->SetTitle("Start the game when patching ends");
  const int32_t minimum = box->GetMetric(UIElementMetric::MinimumWidth, nullptr);
  EXPECT_GT(minimum, 32);
  EXPECT_EQ(box->GetMetric(UIElementMetric::PreferredWidth, nullptr), std::max(minimum, 80));
}

}  // namespace
