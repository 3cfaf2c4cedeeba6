// UINativeStaticTextTest.cpp - the native label's window: CR LF line ends, the alignment
// bits, the text colour and the background taken from the surface it lies on.
#include "controls/UINativeStaticText.h"

#include "controls/UIDivider.h"
#include "controls/support/ControlTestSupport.h"
#include "ui/UIPanorama.h"
#include "graphics/UIAppearanceColors.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// The window is created before the label joins its parent; the frame is then set in the parent's
// coordinates.
UINativeStaticText* AddLabel(UIElement* parent, const char* text) {
  auto* label = new UINativeStaticText();
  label->SetText(text);
  label->Create();
  parent->AddChild(label, nullptr);
  label->SetFrame(10, 10, 150, 60, kAnchorNear, kAnchorNear);
  return label;
}

// The buffer is zero-filled, so a failed read yields an empty string; at most 63 characters come
// back.
std::wstring WindowText(HWND window) {
  wchar_t text[64] = {};
  ::GetWindowTextW(window, text, 64);
  return text;
}

// Every break form becomes exactly one CR LF. "LfCr" shows that LF followed by CR counts as a
// single break, not two.
TEST(UINativeStaticText, LineEndsBecomeCrLf) {
  const struct {
    const char* name;
    const char* text;
    const wchar_t* shown;
  } cases[] = {
      {"Lf", "one\ntwo", L"one\r\ntwo"},     {"Cr", "one\rtwo", L"one\r\ntwo"},
      {"CrLf", "one\r\ntwo", L"one\r\ntwo"}, {"LfCr", "one\n\rtwo", L"one\r\ntwo"},
      {"OneLine", "a & b", L"a & b"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    UINativeStaticText* label = AddLabel(fixture.host, row.text);
    ASSERT_NE(label->GetHWND(), nullptr);
    EXPECT_EQ(WindowText(label->GetHWND()), row.shown);
    // Text set after the window exists reaches the window with the same conversion.
    label->SetText("later\nagain");
    EXPECT_EQ(WindowText(label->GetHWND()), L"later\r\nagain");
  }
}

// Align 0, 1 and 2 give SS_LEFT, SS_CENTER and SS_RIGHT, and 3 falls back to SS_LEFT. Only the low
// two style bits may differ from before.
TEST(UINativeStaticText, AlignmentSetsTheLowStyleBits) {
  const struct {
    int32_t align;
    DWORD bits;
  } cases[] = {{0, SS_LEFT}, {1, SS_CENTER}, {2, SS_RIGHT}, {3, SS_LEFT}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.align);
    ControlHost fixture;
    UINativeStaticText* label = AddLabel(fixture.host, "text");
    const auto before = static_cast<DWORD>(::GetWindowLongPtrW(label->GetHWND(), GWL_STYLE));
    // SS_NOPREFIX is set from creation, so an ampersand in the text is shown as written.
    EXPECT_EQ(before & SS_NOPREFIX, static_cast<DWORD>(SS_NOPREFIX));
    CXTextStyle style;
    style.SetAlign(row.align);
    label->SetTextStyle(style);
    // Setting the style alone does not update the window; ApplyAlignment writes the bits.
    label->ApplyAlignment();
    const auto after = static_cast<DWORD>(::GetWindowLongPtrW(label->GetHWND(), GWL_STYLE));
    EXPECT_EQ(after & 3u, row.bits);
    EXPECT_EQ(after & ~3u, before & ~3u);  // The other bits stay.
  }
}

// The label's surfaces are searched from the divider outward to the panorama; the first colour
// with any alpha above zero wins. "HalfDivider" shows that 0.5 alpha counts. With none, the
// appearance colour 0 is used.
TEST(UINativeStaticText, BackgroundComesFromTheFirstOpaqueSurface) {
  struct Case {
    const char* name;
    float panoramaAlpha;
    float dividerAlpha;
    int source;  // 0 appearance, 1 panorama, 2 divider.
  };
  const Case cases[] = {
      {"TransparentDividerInOpaquePanorama", 1.0f, 0.0f, 1},
      {"OpaqueDivider", 1.0f, 1.0f, 2},
      {"HalfDivider", 0.0f, 0.5f, 2},
      {"NothingOpaque", 0.0f, 0.0f, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ControlHost fixture;
    UIPanorama* panorama = fixture.Add(new UIPanorama(), 0, 0, 300, 200);
    const CXColor panoramaColour(0.0f, 0.5f, 1.0f, row.panoramaAlpha);
    panorama->SetBackgroundColor(panoramaColour);
    auto* divider = new UIDivider();
    divider->Create();
    panorama->AddChild(divider, nullptr);
    divider->SetFrame(5, 5, 250, 150, kAnchorNear, kAnchorNear);
    const CXColor dividerColour(1.0f, 0.25f, 0.0f, row.dividerAlpha);
    divider->SetDividerColor(dividerColour);
    UINativeStaticText* label = AddLabel(divider, "text");
    ASSERT_NE(label->GetHWND(), nullptr);
    CXTextStyle style;
    style.SetColor(CXColor(1.0f, 0.0f, 0.5f, 1.0f));
    label->SetTextStyle(style);

    // The colour request goes to the label's parent window, as Windows does for static controls.
    // It must set the DC's background and text colours and return a brush.
    const HWND parentWindow = ::GetParent(label->GetHWND());
    const HDC dc = ::CreateCompatibleDC(nullptr);
    const auto brush = reinterpret_cast<HBRUSH>(
        ::SendMessageW(parentWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(label->GetHWND())));
    ASSERT_NE(brush, nullptr);
    const CXColor expected = row.source == 1   ? panoramaColour
                             : row.source == 2 ? dividerColour
                                               : label->GetAppearanceColors()->GetColor(0);
    EXPECT_EQ(::GetBkColor(dc), CXColor::ToCOLORREF(expected));
    // The style's colour (1, 0, 0.5) becomes RGB(255, 0, 127): 0.5 maps to 127.
    EXPECT_EQ(::GetTextColor(dc), RGB(255, 0, 127));
    LOGBRUSH brushInfo = {};
    ASSERT_NE(::GetObjectW(brush, sizeof(brushInfo), &brushInfo), 0);
    // The brush is painted in the same colour the DC background gets.
    EXPECT_EQ(brushInfo.lbColor, CXColor::ToCOLORREF(expected));
    // The brush is kept with the window: a later colour change does not reach it.
    panorama->SetBackgroundColor(CXColor(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(::SendMessageW(parentWindow, WM_CTLCOLORSTATIC,
                                                      reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(label->GetHWND()))),
              brush);
    ::DeleteDC(dc);
  }
}

}  // namespace
