// CXUIWindowPlacementSavingTest.cpp - a window's placement saved under a label in the
// application settings and restored on a later turn.
#include "window/CXUIWindow.h"

#include "window/CXUIWindowable.h"

#include "window/support/WindowTestSupport.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "io/CXApplicationSettings.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh settings store from SetUp, so records saved under the "wizard" label in
// one test never show up in another.
class CXUIWindowPlacementSavingTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    settings = CXRefPtr<CXApplicationSettings>::Adopt(new CXApplicationSettings());
    settings->Open(CXString());  // In memory only.
  }

  // Reads one child of the record stored under "wizard". The last test expects GetInt to fall back
  // to its default when nothing was saved, so a missing key still yields a value to query.
  DNValueRef Saved(const char* key) {
    return settings->GetSettingsByLabel(CXString("wizard"))
        ->FindChild(DNData::FromString(key))
        ->GetValue();
  }

  CXRefPtr<CXApplicationSettings> settings;
};

TEST_F(CXUIWindowPlacementSavingTest, SavesUnderLabelAndRestoresVersionZero) {
  CXUIWindow* first = MakeWindow(200, 150, 300, 200);
  first->SetPlacementSettings("wizard", settings.Get());
  first->SaveWindowPlacement();
  // MakeWindow takes x, y, width and height, while the saved bounds are the client box as corners:
  // 200,150 plus 300 by 200 gives (200,150,500,350).
  EXPECT_EQ(Saved("version")->GetInt(-1), 0);
  Box2i bounds;
  ASSERT_TRUE(Saved("bounds")->GetData().GetBox2i(bounds));
  EXPECT_EQ(bounds, Box2i(200, 150, 500, 350));
  EXPECT_FALSE(Saved("is-maximised")->GetBool(false));
  first->Destroy();

  CXUIWindow* second = MakeWindow(0, 0, 100, 100);
  second->SetPlacementSettings("wizard", settings.Get());
  // The placement is applied after the call returns, not during it, so the 100 by 100 window is
  // only checked once the queue has been pumped.
  EXPECT_TRUE(PumpUntil([second] { return second->GetClientBox() == Box2i(200, 150, 500, 350); }));

  // A window that cannot be resized keeps its size, centred on the saved rectangle.
  CXUIWindow* fixed = MakeWindow(0, 0, 100, 60);
  fixed->SetResizable(false);
  fixed->SetPlacementSettings("wizard", settings.Get());
  // The 100 by 60 box is centred on the saved one, whose centre is (350,250): 350-50=300 and
  // 250-30=220. The pump's result is not checked; the expectation below reports the final box.
  PumpUntil([fixed] { return fixed->GetClientBox() == Box2i(300, 220, 400, 280); });
  EXPECT_EQ(fixed->GetClientBox(), Box2i(300, 220, 400, 280));
}

// A record whose version is not 0 is not used; the new window is then stepped one title bar height
// away from the visible window at the same place.
TEST_F(CXUIWindowPlacementSavingTest, OtherVersionIsIgnoredAndWindowCascades) {
  DNValueRef record = DNMemoryValue::Create();
  record->SetChildData(DNData::FromString("version"), DNData::FromInt(1));
  DNData bounds;
  bounds.SetBox2i(Box2i(10, 10, 110, 110));
  record->SetChildData(DNData::FromString("bounds"), bounds);
  settings->SetSettingsByLabel(CXString("wizard"), record);

  CXUIWindow* visible = MakeWindow(300, 200, 300, 200);
  visible->SetVisible(true);
  CXUIWindow* window = MakeWindow(300, 200, 300, 200);
  window->SetPlacementSettings("wizard", settings.Get());
  const int32_t step = CXUIWindow::GetTitleBarHeight(window);
  EXPECT_TRUE(PumpUntil([window, step] {
    return window->GetClientBox() == Box2i(300 + step, 200 + step, 600 + step, 400 + step);
  }));
}

TEST_F(CXUIWindowPlacementSavingTest, ContentReopensWhereItsWindowWasClosed) {
  auto open = [this] {
    auto* content = new CXUIWindowable();
    content->SetFrame(0, 0, 300, 200, 0, 0);
    content->Create();
    content->SetPlacementSettings("wizard", settings.Get());
    return content;
  };
  CXUIWindowable* first = open();
  CXUIWindow* window = CXUIWindow::OpenForWindowable(first, nullptr);
  ASSERT_NE(window, nullptr);
  window->SetFrame(250, 200, 550, 400, 0, 0);
  // A close that nobody refuses returns 0 and saves the window's bounds under the content's label
  // before the window goes.
  EXPECT_EQ(first->RequestClose(), 0);
  Box2i bounds;
  ASSERT_TRUE(Saved("bounds")->GetData().GetBox2i(bounds));
  EXPECT_EQ(bounds, Box2i(250, 200, 550, 400));

  CXUIWindowable* second = open();
  CXUIWindow* reopened = CXUIWindow::OpenForWindowable(second, nullptr);
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(
      PumpUntil([reopened] { return reopened->GetClientBox() == Box2i(250, 200, 550, 400); }));
}

// Neither the call without settings nor the one with an empty label writes a record, so "version"
// still reads the default -1.
TEST_F(CXUIWindowPlacementSavingTest, WithoutLabelOrSettingsNothingIsSaved) {
  CXUIWindow* window = MakeWindow(200, 150, 300, 200);
  window->SaveWindowPlacement();
  window->SetPlacementSettings("", settings.Get());
  window->SaveWindowPlacement();
  EXPECT_EQ(Saved("version")->GetInt(-1), -1);
}

}  // namespace
