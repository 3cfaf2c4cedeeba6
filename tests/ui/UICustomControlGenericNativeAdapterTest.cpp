// UICustomControlGenericNativeAdapterTest.cpp - a native control added under a drawn parent
// is hosted by an adapter: its place, its window inside the host window, naming and
// visibility passed through, and the adapter going with the control.
#include "ui/UICustomControlGenericNativeAdapter.h"

#include "ui/UIAppearanceFamilies.h"
#include "ui/support/TestControls.h"
#include "ui/support/TestElements.h"

#include <gtest/gtest.h>

namespace {

// The window's rectangle in another window's client coordinates.
Box2i WindowRectIn(HWND window, HWND reference) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  ::MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&rect), 2);
  return Box2i(rect.left, rect.top, rect.right, rect.bottom);
}

// A host window (300 x 200 at the origin) holding the windowless, framework-drawn "panel" at
// (20, 30, 220, 150); a push button added to the panel is wrapped.
class UICustomControlGenericNativeAdapterTree : public ::testing::Test {
 protected:
  UICustomControlGenericNativeAdapterTree() {
    host = MakeTestHost();
    panel = new TestCustomControl("panel", kWindowKindWindowless);
    panel->Create();
    host->AddChild(panel, nullptr);
    panel->SetFrame(20, 30, 220, 150, kAnchorNear, kAnchorNear);
    button = new TestNativeControl(L"BUTTON", "button");
    button->Create();
    attached = panel->AddChild(button, nullptr);
    adapter = dynamic_cast<UICustomControlGenericNativeAdapter*>(attached);
  }
  ~UICustomControlGenericNativeAdapterTree() override { host->Destroy(); }

  TestWindowServices services;
  TestHostWindow* host = nullptr;
  TestCustomControl* panel = nullptr;
  TestNativeControl* button = nullptr;
  UIElement* attached = nullptr;
  UICustomControlGenericNativeAdapter* adapter = nullptr;
};

TEST_F(UICustomControlGenericNativeAdapterTree, NativeControlUnderADrawnParentIsWrapped) {
  ASSERT_EQ(panel->GetAppearanceImplementation(nullptr), &UIAppearanceGeneric_Implementation);
  ASSERT_NE(adapter, nullptr);
  EXPECT_TRUE(adapter->IsAdapter());
  EXPECT_EQ(panel->GetFirstChild(), adapter);
  EXPECT_EQ(button->GetParent(), adapter);
  EXPECT_EQ(adapter->GetWrappedElement(), button);
  ASSERT_NE(adapter->GetHWND(), nullptr);
  EXPECT_EQ(::GetParent(adapter->GetHWND()), host->GetHWND());
  EXPECT_EQ(::GetParent(button->GetHWND()), adapter->GetHWND());
  EXPECT_EQ(adapter->GetWidth(), 200);  // The panel's: the button anchors to the panel.
  EXPECT_EQ(adapter->GetHeight(), 120);
}

TEST_F(UICustomControlGenericNativeAdapterTree, AdapterStandsWhereTheControlWouldStand) {
  struct Case {
    const char* name;
    Box2i layout;
    int32_t horizontalMode;
    int32_t verticalMode;
    Box2i inPanel;  // The control's frame and the adapter's.
    Box2i inHost;   // Where the button's window shows in the host window.
  };
  const Case cases[] = {
      {"Near", {10, 5, 90, 30}, kAnchorNear, kAnchorNear, {10, 5, 90, 30}, {30, 35, 110, 60}},
      {"StretchAcrossThePanel",
       {10, 5, -10, 30},
       kAnchorStretch,
       kAnchorNear,
       {10, 5, 190, 30},
       {30, 35, 210, 60}},
      {"FarCorner",
       {-60, -30, -10, -5},
       kAnchorFar,
       kAnchorFar,
       {140, 90, 190, 115},
       {160, 120, 210, 145}},
  };
  ASSERT_NE(adapter, nullptr);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    button->SetFrame(row.layout.m_x0, row.layout.m_y0, row.layout.m_x1, row.layout.m_y1,
                     row.horizontalMode, row.verticalMode);
    EXPECT_EQ(button->GetFrameBox(), row.inPanel);
    EXPECT_EQ(adapter->GetFrameBox(), row.inPanel);
    EXPECT_EQ(adapter->GetLayoutRect(), row.layout);
    UIElement* found = nullptr;
    Box2i boxInHost;
    EXPECT_TRUE(adapter->FindHostWindow(found, boxInHost));
    EXPECT_EQ(found, host);
    EXPECT_EQ(boxInHost, row.inHost);
    EXPECT_EQ(WindowRectIn(adapter->GetHWND(), host->GetHWND()), row.inHost);
    EXPECT_EQ(WindowRectIn(button->GetHWND(), host->GetHWND()), row.inHost);
  }
}

TEST_F(UICustomControlGenericNativeAdapterTree, NamingAndVisibilityPassThrough) {
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(panel->FindElementByPath("button/.", false), button);  // Named after the control.

  adapter->SetName("ok");
  EXPECT_EQ(button->GetNameText(), "ok");
  EXPECT_EQ(adapter->GetName(), "ok");
  EXPECT_EQ(panel->FindChildByName("ok"), adapter);
  EXPECT_EQ(panel->FindElementByPath("ok/.", false), button);

  button->SetVisible(false);
  EXPECT_FALSE(adapter->IsVisible());
  button->SetVisible(true);
  EXPECT_TRUE(adapter->IsVisible());
}

TEST_F(UICustomControlGenericNativeAdapterTree, RemovingTheControlDestroysTheAdapter) {
  ASSERT_NE(adapter, nullptr);
  CXSafePointer<UIElement> watch(adapter);
  button->RemoveFromParent();
  EXPECT_EQ(watch.Get(), nullptr);
  EXPECT_EQ(panel->GetFirstChild(), nullptr);
  EXPECT_EQ(button->GetParent(), nullptr);
  EXPECT_NE(button->GetHWND(), nullptr);  // The control lives on, its window parked.
  button->Destroy();
}

TEST_F(UICustomControlGenericNativeAdapterTree, OnlyNativeControlsAreWrapped) {
  auto* plain = new TestElement("plain");
  ScopedTree plainTree(plain);
  EXPECT_EQ(UICustomControlGenericNativeAdapter::Wrap(plain), nullptr);
  EXPECT_EQ(UICustomControlGenericNativeAdapter::Wrap(adapter), nullptr);
  EXPECT_EQ(adapter->GetParent(), panel);  // A refusal takes nothing out of its parent.
}

}  // namespace

namespace {

TEST_F(UICustomControlGenericNativeAdapterTree, RefreshingTheParentDismantlesTheAdapterOnce) {
  ASSERT_NE(adapter, nullptr);
  CXSafePointer<UIElement> watch(adapter);
  // The panel changes family: its wrappers are taken apart. The adapter goes by itself as
  // its control leaves, and must not be destroyed a second time.
  panel->SetWindowKind(kWindowKindBuffered);
  UIElement::RefreshAppearance(panel, &UIAppearanceWin32_Implementation, nullptr);
  ASSERT_EQ(panel->GetAppearanceImplementation(nullptr), &UIAppearanceWin32_Implementation);
  EXPECT_EQ(watch.Get(), nullptr);
  EXPECT_EQ(panel->FindElementByPath("button/.", false), button);  // Still in the panel.
}

}  // namespace
