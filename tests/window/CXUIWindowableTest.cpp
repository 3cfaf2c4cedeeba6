// CXUIWindowableTest.cpp - window content: opening it in a window and in a sheet, the sheet's
// hold on its owner, sheets closed with their owner, minimum sizes and forwarded titles.
#include "window/CXUIWindowable.h"

#include "window/support/WindowTestSupport.h"
#include "concurrency/CXMessage.h"

#include <gtest/gtest.h>

namespace {

class CXUIWindowableTest : public WindowTest {
 protected:
  static CXUIWindowable* MakeContent(int32_t width, int32_t height) {
    auto* content = new CXUIWindowable();
    content->SetFrame(0, 0, width, height, 0, 0);
    content->Create();
    return content;
  }
};

TEST_F(CXUIWindowableTest, OpensInNewWindowFillingItAndForwardsTitle) {
  CXUIWindowable* content = MakeContent(320, 240);
  CXUIWindow* created = nullptr;
  CXUIWindow* window = CXUIWindow::OpenForWindowable(
      content, [&created](CXUIWindow* newWindow) { created = newWindow; });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(created, window);
  EXPECT_EQ(content->GetParent(), window);
  EXPECT_EQ(window->GetClientBox(), Box2i(50, 50, 370, 290));
  EXPECT_EQ(content->GetFrameBox(), Box2i(0, 0, 320, 240));
  EXPECT_TRUE(window->IsVisible());

  content->SetTitle("Setup");
  wchar_t title[32] = {};
  GetWindowTextW(window->GetHWND(), title, 32);
  EXPECT_STREQ(title, L"Setup");

  // The content follows the window's size.
  content->SetSize(400, 300);
  EXPECT_EQ(window->GetClientBox(), Box2i(50, 50, 450, 350));
  EXPECT_EQ(content->GetFrameBox(), Box2i(0, 0, 400, 300));

  // A fixed minimum width keeps the window at least that wide.
  content->SetMinimumWindowSize(500, 0);
  EXPECT_EQ(window->GetMetric(UIElementMetric::MinimumWidth, nullptr), 500);
  EXPECT_GE(window->GetWidth(), 499);

  // A second opening of content that already has a window is refused.
  EXPECT_EQ(CXUIWindow::OpenForWindowable(content, nullptr), nullptr);
  EXPECT_EQ(CXUIWindow::OpenForWindowable(nullptr, nullptr), nullptr);
}

TEST_F(CXUIWindowableTest, ClosingWithoutParentDestroysAndRequestCloseRefuses) {
  CXUIWindowable* content = MakeContent(100, 100);
  EXPECT_EQ(content->RequestClose(), -11);
  CXMessage close("Close", nullptr);
  EXPECT_EQ(content->HandleMessage(close), 0);  // Destroyed.
}

TEST_F(CXUIWindowableTest, SheetHoldsOwnerDisabledUntilItGoes) {
  CXUIWindowable* ownerContent = MakeContent(400, 300);
  CXUIWindow* owner = CXUIWindow::OpenForWindowable(ownerContent, nullptr);
  CXUIWindow* other = MakeWindow(600, 100, 200, 100);

  CXUIWindowable* sheetContent = MakeContent(200, 100);
  CXUIWindowSheet* sheet = CXUIWindowSheet::OpenSheet(sheetContent, owner);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetOwnerWindow(), owner->GetHWND());
  EXPECT_EQ(GetWindow(sheet->GetHWND(), GW_OWNER), owner->GetHWND());
  EXPECT_FALSE(IsWindowEnabled(owner->GetHWND()));
  EXPECT_EQ(sheet->GetMessageParent(), owner);
  // Centred over the owner.
  const Box2i ownerBox = owner->GetClientBox();
  const Box2i sheetBox = sheet->GetClientBox();
  EXPECT_EQ(sheetBox.m_x0 - ownerBox.m_x0, ownerBox.m_x1 - sheetBox.m_x1);
  EXPECT_EQ(sheetBox.m_y0 - ownerBox.m_y0, ownerBox.m_y1 - sheetBox.m_y1);

  // A modality that comes and goes meanwhile leaves the owner disabled.
  other->SetModal(true);
  other->SetModal(false);
  EXPECT_FALSE(IsWindowEnabled(owner->GetHWND()));
  EXPECT_TRUE(IsWindowEnabled(other->GetHWND()));

  EXPECT_EQ(sheetContent->RequestClose(), 0);
  EXPECT_TRUE(IsWindowEnabled(owner->GetHWND()));
}

TEST_F(CXUIWindowableTest, OwnerClosesItsSheetsBeforeItsNativeWindowGoes) {
  CXUIWindowable* ownerContent = MakeContent(400, 300);
  CXUIWindow* owner = CXUIWindow::OpenForWindowable(ownerContent, nullptr);
  CXUIWindowable* sheetContent = MakeContent(200, 100);
  CXUIWindowSheet* sheet = CXUIWindowSheet::OpenSheet(sheetContent, owner);
  ASSERT_NE(sheet, nullptr);
  CXSafePointer<UIElement> sheetAlive(sheet);
  CXSafePointer<UIElement> contentAlive(sheetContent);
  const HWND sheetWindow = sheet->GetHWND();
  ASSERT_EQ(OpenWindows().size(), 2u);

  owner->Destroy();
  EXPECT_EQ(sheetAlive.Get(), nullptr);
  EXPECT_EQ(contentAlive.Get(), nullptr);
  EXPECT_FALSE(IsWindow(sheetWindow));
  EXPECT_TRUE(OpenWindows().empty());
}

TEST_F(CXUIWindowableTest, SheetOfElementInsideWindowCentresOverWorkArea) {
  CXUIWindowable* ownerContent = MakeContent(400, 300);
  CXUIWindow* owner = CXUIWindow::OpenForWindowable(ownerContent, nullptr);
  CXUIWindowable* sheetContent = MakeContent(200, 100);
  CXUIWindowSheet* sheet = CXUIWindowSheet::OpenSheet(sheetContent, ownerContent);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetOwnerWindow(), owner->GetHWND());
  RECT workArea = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0));
  const Box2i box = sheet->GetClientBox();
  EXPECT_EQ(box.m_x0 - workArea.left, workArea.right - box.m_x1);
  EXPECT_EQ(box.m_y0 - workArea.top, workArea.bottom - box.m_y1);
}

}  // namespace
