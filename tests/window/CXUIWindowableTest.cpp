// CXUIWindowableTest.cpp - window content: opening it in a window and in a sheet, the sheet's
// hold on its owner, sheets closed with their owner, minimum sizes and forwarded titles, own
// menus, the window interface through adapters, the style override, the window frame, the
// "settings-label" key and the window keys of a description loaded inside the content.
#include "window/CXUIWindowable.h"

#include "window/CXMenu.h"
#include "window/support/WindowTestSupport.h"
#include "concurrency/CXMessage.h"
#include "datanodes/DNMemoryValue.h"
#include "io/CXApplicationSettings.h"
#include "ui/CXUIElementFactory.h"
#include "foundation/CXStringUTF16.h"
#include "ui/UICustomControl.h"
#include "io/TextConfig.h"
#include "datanodes/DNTranslator.h"
#include "ui/support/TestElements.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAlignmentContainer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An element that only hosts its child, as the adapter of a native control does.
class AdapterElement : public UICustomControl {
 public:
  // Returning true lets FindWindowInterface look through this element to the window above it; a
  // plain UICustomControl in the same place stops the search, as
  // WindowInterfaceFoundOnlyThroughAdapters checks.
  bool IsAdapter() override { return true; }
};

// Reads the title of the item at that position of the window's menu bar. The buffer starts zeroed,
// so with no bar, or when the read fails, an empty string comes back; longer titles are cut to 63
// characters.
std::wstring MenuBarTitle(HWND hwnd, int position) {
  wchar_t text[64] = {};
  HMENU bar = GetMenu(hwnd);
  if (bar != nullptr) {
    GetMenuStringW(bar, static_cast<UINT>(position), text, 64, MF_BYPOSITION);
  }
  return text;
}

class CXUIWindowableTest : public WindowTest {
 protected:
  // Content is made with no parent and sized before Create. Each test then opens it in a window or
  // a sheet, or destroys it itself.
  static CXUIWindowable* MakeContent(int32_t width, int32_t height) {
    auto* content = new CXUIWindowable();
    // With the origin at 0, 0 the far corner equals the size, so 320, 240 gives a frame box of
    // Box2i(0, 0, 320, 240).
    content->SetFrame(0, 0, width, height, 0, 0);
    content->Create();
    return content;
  }
};

// The window's client area is placed at 50, 50 and sized to the content, so 320 by 240 gives 50 +
// 320 = 370 and 50 + 240 = 290.
TEST_F(CXUIWindowableTest, OpensInNewWindowFillingItAndForwardsTitle) {
  CXUIWindowable* content = MakeContent(320, 240);
  CXUIWindow* created = nullptr;
  // The callback receives the new window before the call returns, and the test checks that it is
  // the same window that is returned.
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
  // The window is resized around the content and keeps its corner at 50, 50: 50 + 400 = 450 and 50
  // + 300 = 350.
  EXPECT_EQ(window->GetClientBox(), Box2i(50, 50, 450, 350));
  EXPECT_EQ(content->GetFrameBox(), Box2i(0, 0, 400, 300));

  // A fixed minimum width keeps the window at least that wide.
  content->SetMinimumWindowSize(500, 0);
  // A zero height leaves the minimum height unset, while the width minimum reaches the window's
  // own metric. The width check below allows one pixel of slack.
  EXPECT_EQ(window->GetMetric(UIElementMetric::MinimumWidth, nullptr), 500);
  EXPECT_GE(window->GetWidth(), 499);

  // A second opening of content that already has a window is refused.
  EXPECT_EQ(CXUIWindow::OpenForWindowable(content, nullptr), nullptr);
  EXPECT_EQ(CXUIWindow::OpenForWindowable(nullptr, nullptr), nullptr);
}

TEST_F(CXUIWindowableTest, ClosingWithoutParentDestroysAndRequestCloseRefuses) {
  CXUIWindowable* content = MakeContent(100, 100);
  // With no window around it, the content answers -11 and stays alive.
  EXPECT_EQ(content->RequestClose(), -11);
  CXMessage close("Close", nullptr);
  // A Close message destroys the content when it has no parent, so content must not be used after
  // this line.
  EXPECT_EQ(content->HandleMessage(close), 0);  // Destroyed.
}

TEST_F(CXUIWindowableTest, SheetHoldsOwnerDisabledUntilItGoes) {
  CXUIWindowable* ownerContent = MakeContent(400, 300);
  CXUIWindow* owner = CXUIWindow::OpenForWindowable(ownerContent, nullptr);
  // A second, unrelated window, used below to make another window modal and then not.
  CXUIWindow* other = MakeWindow(600, 100, 200, 100);

  CXUIWindowable* sheetContent = MakeContent(200, 100);
  // The sheet is owned natively by the owner's HWND and disables the owner while it is open.
  CXUIWindowSheet* sheet = CXUIWindowSheet::OpenSheet(sheetContent, owner);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetOwnerWindow(), owner->GetHWND());
  EXPECT_EQ(GetWindow(sheet->GetHWND(), GW_OWNER), owner->GetHWND());
  EXPECT_FALSE(IsWindowEnabled(owner->GetHWND()));
  EXPECT_EQ(sheet->GetMessageParent(), owner);
  // Centred over the owner.
  const Box2i ownerBox = owner->GetClientBox();
  const Box2i sheetBox = sheet->GetClientBox();
  // Centring is checked as equal margins on opposite sides, not as exact coordinates.
  EXPECT_EQ(sheetBox.m_x0 - ownerBox.m_x0, ownerBox.m_x1 - sheetBox.m_x1);
  EXPECT_EQ(sheetBox.m_y0 - ownerBox.m_y0, ownerBox.m_y1 - sheetBox.m_y1);

  // A modality that comes and goes meanwhile leaves the owner disabled.
  other->SetModal(true);
  other->SetModal(false);
  EXPECT_FALSE(IsWindowEnabled(owner->GetHWND()));
  EXPECT_TRUE(IsWindowEnabled(other->GetHWND()));

  // Closing through the content returns 0 and releases the sheet's hold, so the owner is enabled
  // again.
  EXPECT_EQ(sheetContent->RequestClose(), 0);
  EXPECT_TRUE(IsWindowEnabled(owner->GetHWND()));
}

TEST_F(CXUIWindowableTest, OwnerClosesItsSheetsBeforeItsNativeWindowGoes) {
  CXUIWindowable* ownerContent = MakeContent(400, 300);
  CXUIWindow* owner = CXUIWindow::OpenForWindowable(ownerContent, nullptr);
  CXUIWindowable* sheetContent = MakeContent(200, 100);
  CXUIWindowSheet* sheet = CXUIWindowSheet::OpenSheet(sheetContent, owner);
  ASSERT_NE(sheet, nullptr);
  // These safe pointers read null once their element is destroyed, which is how the test sees the
  // sheet and its content go.
  CXSafePointer<UIElement> sheetAlive(sheet);
  CXSafePointer<UIElement> contentAlive(sheetContent);
  // The handle is kept so that IsWindow can show the native sheet window is gone after its owner
  // is destroyed.
  const HWND sheetWindow = sheet->GetHWND();
  ASSERT_EQ(OpenWindows().size(), 2u);

  // Destroying the owner takes its sheet and the sheet's content with it, leaving no open windows.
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
  // The owner given here is the content inside the window, not the window itself. The native owner
  // still resolves to the window's HWND, but the sheet centres over the work area instead of the
  // owner.
  CXUIWindowSheet* sheet = CXUIWindowSheet::OpenSheet(sheetContent, ownerContent);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetOwnerWindow(), owner->GetHWND());
  RECT workArea = {};
  // The work area is the desktop area the taskbar leaves free, in screen coordinates.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0));
  const Box2i box = sheet->GetClientBox();
  EXPECT_EQ(box.m_x0 - workArea.left, workArea.right - box.m_x1);
  EXPECT_EQ(box.m_y0 - workArea.top, workArea.bottom - box.m_y1);
}

TEST_F(CXUIWindowableTest, OwnMenusShowInItsWindowOnlyAndLeaveWithIt) {
  CXUIWindow* other = MakeWindow(600, 100, 200, 100);
  CXUIWindowable* content = MakeContent(320, 240);
  // The creator's reference stays with the test until the Release at the end.
  CXMenu* menu = new CXMenu(content);
  menu->SetTitle("Tools");
  menu->AddItem("Run", "run", 0);
  content->AddMenu(menu);
  CXUIWindow* window = CXUIWindow::OpenForWindowable(content, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(content->GetBoundWindow(), window);
  EXPECT_EQ(menu->GetState(), CXMenuState::MenuBar);
  EXPECT_EQ(MenuBarTitle(window->GetHWND(), 0), L"Tools");

  // Another window's bar, built after the binding, leaves it out.
  other->SetHasMenuBar(false);
  other->SetHasMenuBar(true);
  EXPECT_EQ(GetMenu(other->GetHWND()), nullptr);

  // Binding elsewhere moves the menu and rebuilds both bars.
  content->BindMenusToWindow(other);
  EXPECT_EQ(GetMenu(window->GetHWND()), nullptr);
  EXPECT_EQ(MenuBarTitle(other->GetHWND(), 0), L"Tools");
  content->BindMenusToWindow(window);
  EXPECT_EQ(GetMenu(other->GetHWND()), nullptr);
  EXPECT_EQ(MenuBarTitle(window->GetHWND(), 0), L"Tools");

  // Destroying the content unbinds its menus before the window goes.
  content->Destroy();
  EXPECT_EQ(menu->GetState(), CXMenuState::Unattached);
  EXPECT_EQ(menu->GetReferenceCount(), 1);  // Only the creator's is left.
  menu->Release();
}

TEST_F(CXUIWindowableTest, WindowInterfaceFoundOnlyThroughAdapters) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  struct Case {
    const char* name;
    bool throughAdapter;
  };
  for (const Case& c : {Case{"adapter", true}, Case{"plain control", false}}) {
    SCOPED_TRACE(c.name);
    // The only difference between the two cases is the element placed between the window and the
    // content.
    UICustomControl* middle = c.throughAdapter ? new AdapterElement() : new UICustomControl();
    middle->Create();
    window->AddChild(middle, nullptr);
    CXUIWindowable* content = MakeContent(100, 50);
    middle->AddChild(content, nullptr);
    if (c.throughAdapter) {
      // The window itself serves as the window interface; the content sits two levels below it,
      // under the middle element.
      EXPECT_EQ(content->FindWindowInterface(), static_cast<CXUIWindowInterface*>(window));
      // The title reaches the native window only because an interface was found through the
      // adapter.
      content->SetTitle("Through");
      wchar_t title[32] = {};
      GetWindowTextW(window->GetHWND(), title, 32);
      EXPECT_STREQ(title, L"Through");
    } else {
      EXPECT_EQ(content->FindWindowInterface(), nullptr);
    }
    // The middle element is taken out of the window before it is destroyed, so each case starts
    // with the window as it was.
    middle->RemoveFromParent();
    middle->Destroy();
  }
  // Content with no parent at all finds no interface.
  CXUIWindowable* loose = MakeContent(10, 10);
  EXPECT_EQ(loose->FindWindowInterface(), nullptr);
  loose->Destroy();
}

TEST_F(CXUIWindowableTest, StyleOverrideReplacesResolvedStyleName) {
  CXUIWindowable* content = MakeContent(100, 50);
  // The style name resolved without an override is kept, to check that clearing the override
  // restores it.
  const CXString resolved = content->GetAppearance(nullptr).GetStyleName();
  const CXString dark("dark-sheet");
  // A pointer to a name sets the override; null clears it, as done further down.
  content->SetAppearanceStyle(&dark);
  EXPECT_EQ(content->GetAppearance(nullptr).GetStyleName(), dark);

  // Content made while this one makes its elements takes its style.
  UXLoadScopeRecord scope;
  // While this scope is pushed, content is the current element scope, so the content created
  // inside inherits its override. Each push is paired with a pop on the same record.
  UXLoadContext::PushElementScope(scope, content);
  CXUIWindowable* inner = MakeContent(50, 20);
  UXLoadContext::PopScope(scope);
  EXPECT_EQ(inner->GetAppearance(nullptr).GetStyleName(), dark);
  inner->Destroy();

  content->SetAppearanceStyle(nullptr);
  EXPECT_EQ(content->GetAppearance(nullptr).GetStyleName(), resolved);
  // Content made after the scope is popped and the override is cleared gets the ordinary resolved
  // name.
  CXUIWindowable* outside = MakeContent(50, 20);
  EXPECT_EQ(outside->GetAppearance(nullptr).GetStyleName(), resolved);
  outside->Destroy();
  content->Destroy();
}

TEST_F(CXUIWindowableTest, WindowFrameReadAndSetThroughItsWindow) {
  CXUIWindowable* content = MakeContent(320, 240);
  CXUIWindow* window = CXUIWindow::OpenForWindowable(content, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(content->GetWindowFrame(), window->GetFrameBox());
  // The window's frame becomes 400 by 300 (520 - 120 by 430 - 130), and the content follows it to
  // Box2i(0, 0, 400, 300).
  content->SetWindowFrame(Box2i(120, 130, 520, 430));
  EXPECT_EQ(window->GetFrameBox(), Box2i(120, 130, 520, 430));
  EXPECT_EQ(content->GetWindowFrame(), Box2i(120, 130, 520, 430));
  EXPECT_EQ(content->GetFrameBox(), Box2i(0, 0, 400, 300));
}

TEST_F(CXUIWindowableTest, ShowAsSheetOpensSheetOfOwner) {
  CXUIWindowable* ownerContent = MakeContent(400, 300);
  CXUIWindow* owner = CXUIWindow::OpenForWindowable(ownerContent, nullptr);
  CXUIWindowable* sheetContent = MakeContent(200, 100);
  // On success a new sheet becomes the content's parent, and the owner is disabled as with
  // OpenSheet.
  ASSERT_TRUE(CXUIWindowable::ShowAsSheet(sheetContent, owner));
  auto* sheet = dynamic_cast<CXUIWindowSheet*>(sheetContent->GetParent());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetOwner(), owner);
  EXPECT_FALSE(IsWindowEnabled(owner->GetHWND()));
  // Without an owner the sheet stands alone; a windowable already shown is refused.
  CXUIWindowable* lone = MakeContent(200, 100);
  ASSERT_TRUE(CXUIWindowable::ShowAsSheet(lone, nullptr));
  EXPECT_NE(dynamic_cast<CXUIWindowSheet*>(lone->GetParent()), nullptr);
  // The content already sits in a sheet, so a second call fails, as does a call with null content.
  EXPECT_FALSE(CXUIWindowable::ShowAsSheet(lone, nullptr));
  EXPECT_FALSE(CXUIWindowable::ShowAsSheet(nullptr, owner));
}

TEST_F(CXUIWindowableTest, SettingsLabelKeyStoresPlacementInProcessSettings) {
  struct Case {
    const char* name;
    const char* label;  // Null: the key is absent.
    const char* expectedLabel;
    bool expectSettings;
  };
  const Case cases[] = {
      {"label given", "main-window", "main-window", true},
      {"empty label", "", "", false},
      {"no key", nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DNValueRef window = DNMemoryValue::Create();
    if (c.label != nullptr) {
      // The key is written only when the case has a label, so "no key" checks its absence rather
      // than an empty value.
      window->SetChildData(DNData::FromString("settings-label"), DNData::FromString(c.label));
    }
    CXUIWindowable* content = MakeContent(100, 50);
    // The legacy alignment parent of the current thread copies the window keys from the data node
    // onto the content.
    UIAlignmentParent_LegacySupportDummy::GetForThread()->ApplyWindowAttributes(content, window);
    EXPECT_EQ(content->GetPlacementLabel(), CXString(c.expectedLabel));
    EXPECT_EQ(content->GetPlacementSettings(),
              c.expectSettings ? CXApplicationSettings::GetSingleton().Get() : nullptr);
    content->Destroy();
  }
}

// An alignment parent that fills window content and may set its window's keys.
class WindowedAlignmentParent final : public UIAlignmentParentCustomControl {
 public:
  // The content is held but not owned; it is the content that owns this parent, once this parent
  // is added as its child.
  explicit WindowedAlignmentParent(CXUIWindowable* windowable) : m_windowable(windowable) {}
  // Through this override the description's "window" block reaches the content and its window.
  CXUIWindowable* GetWindowable() override { return m_windowable; }

 private:
  CXUIWindowable* m_windowable;
};

// "FixedThing": an element that needs at least 150 x 90.
class FixedThingFactory final : public CXUIElementFactory {
 public:
  FixedThingFactory() : CXUIElementFactory(nullptr, "FixedThing", "") {}
  UIElement* Create(UIElement*, DNValueRef, UIAlignmentParent*) override {
    auto* thing = new TestElement("thing");
    // These fixed minimums are what the root container's own minimum is built from.
    thing->fixedMetrics[UIElementMetric::MinimumWidth] = 150;
    thing->fixedMetrics[UIElementMetric::MinimumHeight] = 90;
    thing->Create();
    thing->SetFrame(0, 0, 150, 90, kAnchorNear, kAnchorNear);
    return thing;
  }
};

TEST_F(CXUIWindowableTest, LoadedDescriptionGivesItsWindowKeysAndMinimumSize) {
  const struct {
    const char* name;
    bool resizable;
  } cases[] = {{"Resizable", true}, {"FixedSize", false}};
  // The factory lives on the stack for the whole loop, so the class FixedThing can be made in both
  // cases.
  FixedThingFactory factory;
  InitialiseDNTranslators();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXUIWindowable* content = MakeContent(320, 240);
    content->SetResizable(!row.resizable);  // So that the key, not the default, decides.
    CXUIWindow* window = CXUIWindow::OpenForWindowable(content, nullptr);
    ASSERT_NE(window, nullptr);
    auto* parent = new WindowedAlignmentParent(content);
    parent->Create();
    content->AddChild(parent, nullptr);
    // The parent is added first and only then anchored to stretch on both axes.
    parent->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorStretch);
    // The description has a "window" block with four keys and a "children" block with one
    // FixedThing element. Only the resizable value differs between the cases.
    std::string text = "window\n{\n  resizable ";
    text += row.resizable ? "true" : "false";
    text +=
        "\n  title \"Setup\"\n  border-inset \"1, 2, 3, 4\"\n  settings-label \"main\"\n}\n"
        "children\n{\n  thing\n  {\n    class FixedThing\n  }\n}\n";
    parent->LoadUXDescription("", TextConfig::ReadFromString(CXString(text.c_str())), nullptr,
                              "WindowKeysTest");

    EXPECT_EQ(content->IsResizable(), row.resizable);
    EXPECT_EQ(window->IsResizable(), row.resizable);
    wchar_t title[32] = {};
    GetWindowTextW(window->GetHWND(), title, 32);
    EXPECT_STREQ(title, L"Setup");
    // The four numbers of "border-inset" land in Box2i in the order they are written.
    EXPECT_EQ(content->GetBorderInset(), Box2i(1, 2, 3, 4));
    EXPECT_EQ(content->GetPlacementLabel(), CXString("main"));
    EXPECT_EQ(content->GetPlacementSettings(), CXApplicationSettings::GetSingleton().Get());

    UIAlignmentContainer* root = parent->GetRootContainer();
    ASSERT_NE(root, nullptr);
    // The root container's minimum, which comes from the 150 by 90 element, must reach the window
    // unchanged.
    const int32_t minimumWidth = root->GetMetric(UIElementMetric::MinimumWidth, nullptr);
    const int32_t minimumHeight = root->GetMetric(UIElementMetric::MinimumHeight, nullptr);
    ASSERT_GT(minimumWidth, 0);
    ASSERT_GT(minimumHeight, 0);
    EXPECT_EQ(window->GetMetric(UIElementMetric::MinimumWidth, nullptr), minimumWidth);
    EXPECT_EQ(window->GetMetric(UIElementMetric::MinimumHeight, nullptr), minimumHeight);
    // Content that cannot be resized is set to exactly that minimum size.
    if (!row.resizable) {
      EXPECT_EQ(content->GetFrameBox(), Box2i(0, 0, minimumWidth, minimumHeight));
    }
    window->Destroy();
  }
}

}  // namespace
