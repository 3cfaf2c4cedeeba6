// CXUIControlTest.cpp - native placement with its clamp and shift, titles, the window map
// and the reflection of child notifications, and Tab in reading order.
#include "ui/CXUIControl.h"

#include "ui/NativeUIElement.h"
#include "ui/support/TestControls.h"
#include "ui/support/TestElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Reads the window's screen rectangle and maps its two corners into the parent's client
// coordinates, so the result can be compared with frames given in parent space.
Box2i WindowRectInParent(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return Box2i(rect.left, rect.top, rect.right, rect.bottom);
}

// Creates the control, attaches it in front of `before` (nullptr passes the choice to AddChild),
// then frames it with near anchors on both axes, so the frame is applied to a window that already
// has its parent.
template <class T>
T* AddControl(UIElement* parent, T* control, const Box2i& frame, UIElement* before = nullptr) {
  control->Create();
  parent->AddChild(control, before);
  control->SetFrame(frame.m_x0, frame.m_y0, frame.m_x1, frame.m_y1, kAnchorNear, kAnchorNear);
  return control;
}

// Counts how many times one message appears in a control's recorded message list.
size_t CountOf(const std::vector<UINT>& messages, UINT message) {
  return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

// Each row gives the wanted box and the box the table expects. Edges below -8192 are raised to it
// and edges past 16383 are lowered to it. A box lying wholly outside becomes the one-pixel box at
// (-32768, -32768). A box of width 0 is returned unchanged, even at x = -9000.
TEST(CXUIControl, ClampNativePlacementTable) {
  struct Case {
    const char* name;
    Box2i wanted;
    Box2i placed;
  };
  const Case cases[] = {
      {"inside", Box2i(10, 20, 110, 70), Box2i(10, 20, 110, 70)},
      {"left of the limit", Box2i(-10000, 0, 10000, 20), Box2i(-8192, 0, 10000, 20)},
      {"beyond the far edge", Box2i(0, 16000, 50, 20000), Box2i(0, 16000, 50, 16383)},
      {"wholly right", Box2i(20000, 0, 20100, 10), Box2i(-32768, -32768, -32767, -32767)},
      {"wholly above", Box2i(0, -9000, 10, -8500), Box2i(-32768, -32768, -32767, -32767)},
      {"width 0 unclamped", Box2i(-9000, 5, -9000, 25), Box2i(-9000, 5, -9000, 25)},
  };
  for (const Case& c : cases) {
    // Names the row in any failure message, since all rows share one EXPECT.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClampNativePlacement(c.wanted), c.placed);
  }
}

// The wanted left edge is -10000 but the window is placed at -8192, so the window sits 10000 -
// 8192 = 1808 pixels right of its frame. Children must then be moved 1808 pixels left to land
// where their frames say.
TEST(CXUIControl, ClampedPlacementShiftsTheWindowAndItsChildren) {
  TestWindowServices services;
  auto* host = MakeTestHost();
  ScopedTree tree(host);
  auto* wide = AddControl(host, new TestCustomControl("wide", kWindowKindBuffered),
                          Box2i(-10000, 0, 10000, 20));
  auto* inner = AddControl(wide, new TestCustomControl("inner", kWindowKindBuffered),
                           Box2i(9000, 2, 9050, 12));

  // Only the left edge is clamped; the other three edges keep their wanted values.
  EXPECT_EQ(WindowRectInParent(wide->GetHWND()), Box2i(-8192, 0, 10000, 20));
  // The shift is the clamped edge minus the wanted edge: -8192 - (-10000) = 1808 on x and 0 on y.
  EXPECT_EQ(wide->GetNativeShift(), Vector2i(1808, 0));
  EXPECT_EQ(wide->GetNativeContentOffset(), Vector2i(1808, 0));
  // The child lies where its frame says relative to where the window really is.
  EXPECT_EQ(WindowRectInParent(inner->GetHWND()), Box2i(9000 - 1808, 2, 9050 - 1808, 12));

  // Moving back inside the limits drops the shift and moves the child window with it.
  wide->SetFrame(0, 0, 100, 20, kAnchorNear, kAnchorNear);
  EXPECT_EQ(wide->GetNativeShift(), Vector2i(0, 0));
  EXPECT_EQ(WindowRectInParent(inner->GetHWND()), Box2i(9000, 2, 9050, 12));

  // A frame wholly right of the limits collapses the window to the same one-pixel box the table
  // uses.
  wide->SetFrame(20000, 0, 20100, 10, kAnchorNear, kAnchorNear);
  EXPECT_EQ(WindowRectInParent(wide->GetHWND()), Box2i(-32768, -32768, -32767, -32767));
}

// Two calls to UpdateFrameFromAnchors with an unchanged frame must add no WM_WINDOWPOSCHANGING. A
// one-pixel move must add at least one.
TEST(CXUIControl, UnchangedPlacementSendsNothing) {
  TestWindowServices services;
  auto* host = MakeTestHost();
  ScopedTree tree(host);
  auto* control =
      AddControl(host, new TestCustomControl("c", kWindowKindBuffered), Box2i(10, 10, 60, 40));
  const size_t before = CountOf(control->messages, WM_WINDOWPOSCHANGING);
  control->UpdateFrameFromAnchors();
  control->UpdateFrameFromAnchors();
  EXPECT_EQ(CountOf(control->messages, WM_WINDOWPOSCHANGING), before);
  control->SetFrame(11, 10, 61, 40, kAnchorNear, kAnchorNear);
  EXPECT_GT(CountOf(control->messages, WM_WINDOWPOSCHANGING), before);
  EXPECT_EQ(WindowRectInParent(control->GetHWND()), Box2i(11, 10, 61, 40));
}

// Win32 treats a single & in control text as a mnemonic marker, so each & in the title is doubled.
// A trailing & becomes && and an empty title stays empty.
TEST(CXUIControl, NativeTitleDoublesEveryAmpersand) {
  struct Case {
    const char* title;
    const char* native;
  };
  const Case cases[] = {{"Save & Exit", "Save && Exit"}, {"&&", "&&&&"}, {"", ""}, {"A&", "A&&"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The control is never created or attached, and each row destroys its own control.
    auto* control = new TestNativeControl(L"BUTTON");
    control->SetTitle(c.title);
    EXPECT_STREQ(control->GetNativeTitle().GetData(), c.native);
    control->Destroy();
  }
}

// SetEnabled returns whether the state changed. A new button is already enabled, so the first call
// returns false, and asking for the current state a second time also returns false.
TEST(CXUIControl, EnablingTwiceChangesNothing) {
  TestWindowServices services;
  auto* host = MakeTestHost();
  ScopedTree tree(host);
  auto* button = AddControl(host, new TestNativeControl(L"BUTTON"), Box2i(0, 0, 80, 24));
  EXPECT_FALSE(button->SetEnabled(true));
  EXPECT_TRUE(button->SetEnabled(false));
  EXPECT_FALSE(::IsWindowEnabled(button->GetHWND()));
  EXPECT_FALSE(button->SetEnabled(false));
  EXPECT_TRUE(button->SetEnabled(true));
  EXPECT_TRUE(::IsWindowEnabled(button->GetHWND()));
}

// The element for a window can be looked up from its HWND and back. A null HWND, or a window with
// no element such as the holding window, answers null. After Destroy the window is gone and the
// lookup answers null.
TEST(NativeUIElement, WindowMapFollowsTheWindow) {
  TestWindowServices services;
  auto* host = MakeTestHost();
  ScopedTree tree(host);
  auto* button = AddControl(host, new TestNativeControl(L"BUTTON"), Box2i(0, 0, 80, 24));
  const HWND window = button->GetHWND();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(NativeUIElement::FromHWND(window), button);
  EXPECT_EQ(GetElementHWND(button), window);
  EXPECT_EQ(NativeUIElement::FromHWND(nullptr), nullptr);
  EXPECT_EQ(NativeUIElement::FromHWND(services.GetHoldingWindow()), nullptr);
  EXPECT_EQ(::GetParent(window), host->GetHWND());

  button->Destroy();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(NativeUIElement::FromHWND(window), nullptr);
}

// A WM_COMMAND sent to the host with a child's HWND in lParam is passed on to that child's element
// only. The other child records nothing.
TEST(NativeUIElement, ChildNotificationsReachTheChildsElement) {
  TestWindowServices services;
  auto* host = MakeTestHost();
  ScopedTree tree(host);
  auto* button = AddControl(host, new TestNativeControl(L"BUTTON"), Box2i(0, 0, 80, 24));
  auto* edit = AddControl(host, new TestNativeControl(L"EDIT"), Box2i(0, 30, 80, 54));
  const HWND hostWindow = host->GetHWND();

  ::SendMessageW(hostWindow, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button->GetHWND()));
  EXPECT_EQ(CountOf(button->messages, WM_COMMAND), 1u);
  EXPECT_EQ(CountOf(edit->messages, WM_COMMAND), 0u);

  // Enter in a dialog-style window (IDOK without a sender, or naming the window itself) goes
  // to the focused control, once: the control does not hand it back to its parent.
  ::SetFocus(edit->GetHWND());
  ASSERT_EQ(::GetFocus(), edit->GetHWND());
  ::SendMessageW(hostWindow, WM_COMMAND, IDOK, 0);
  ::SendMessageW(hostWindow, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(hostWindow));
  // The edit got both IDOK messages and the button got no extra one, so each IDOK reached the
  // focused control exactly once.
  EXPECT_EQ(CountOf(edit->messages, WM_COMMAND), 2u);
  EXPECT_EQ(CountOf(button->messages, WM_COMMAND), 1u);
}

// A WM_DESTROY sent straight to the window is kept from the element's message log. Destroy still
// destroys the window afterwards.
TEST(NativeUIElement, DestroyMessagesNeverReachTheElement) {
  TestWindowServices services;
  auto* control = new TestCustomControl("c", kWindowKindBuffered);
  control->Create();
  const HWND window = control->GetHWND();
  ASSERT_NE(window, nullptr);
  ::SendMessageW(window, WM_DESTROY, 0, 0);
  EXPECT_EQ(CountOf(control->messages, WM_DESTROY), 0u);
  control->Destroy();
  EXPECT_FALSE(::IsWindow(window));
}

// Removing a control reparents its window under the holding window and moves focus off it. Adding
// the control back reparents the window to the host.
TEST(CXUIControl, RemovingFromTheParentParksTheWindow) {
  TestWindowServices services;
  auto* host = MakeTestHost();
  ScopedTree tree(host);
  auto* edit = AddControl(host, new TestNativeControl(L"EDIT"), Box2i(0, 0, 80, 24));
  ::SetFocus(edit->GetHWND());
  edit->RemoveFromParent();
  EXPECT_EQ(::GetParent(edit->GetHWND()), services.GetHoldingWindow());
  EXPECT_NE(::GetFocus(), edit->GetHWND());
  host->AddChild(edit, nullptr);
  EXPECT_EQ(::GetParent(edit->GetHWND()), host->GetHWND());
}

// Pages make their controls in reading order, each inserted in front of the first child.
TEST(UICustomControl, TabMovesInReadingOrderAndSelectsAnEditsText) {
  TestWindowServices services;
  auto* host = MakeTestHost();
  ScopedTree tree(host);
  // Each control is inserted in front of the first child, so the child list ends as second, first,
  // custom. In reading order custom comes first.
  auto* custom = AddControl(host, new TestCustomControl("custom", kWindowKindBuffered),
                            Box2i(0, 0, 200, 30), host->GetFirstChild());
  auto* first = AddControl(host, new TestNativeControl(L"EDIT", "first"), Box2i(0, 40, 200, 64),
                           host->GetFirstChild());
  auto* second = AddControl(host, new TestNativeControl(L"EDIT", "second"), Box2i(0, 70, 200, 94),
                            host->GetFirstChild());
  ::SetWindowTextW(first->GetHWND(), L"hello");
  ::SetWindowTextW(second->GetHWND(), L"world!");

  struct Case {
    bool shift;
    TestNativeControl* expected;
    int length;
  };
  // Tab from custom reaches first, whose text "hello" is 5 characters. Shift+Tab reaches second,
  // the last in reading order, whose text "world!" is 6 characters. Each focused edit must have
  // all its text selected.
  const Case cases[] = {{false, first, 5}, {true, second, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift ? "Shift+Tab" : "Tab");
    ::SendMessageW(first->GetHWND(), EM_SETSEL, 0, 0);
    ::SendMessageW(second->GetHWND(), EM_SETSEL, 0, 0);
    ::SetFocus(custom->GetHWND());
    ASSERT_EQ(::GetFocus(), custom->GetHWND());
    // The high bit (0x80) of a key's state byte marks it as down. Shift is set that way so the
    // control reads Shift as held while handling the Tab character.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    const BYTE savedShift = keys[VK_SHIFT];
    keys[VK_SHIFT] = c.shift ? 0x80 : 0;
    ::SetKeyboardState(keys);
    ::SendMessageW(custom->GetHWND(), WM_CHAR, L'\t', 0);
    // Restores Shift so later rows and tests see the keyboard state they started with.
    keys[VK_SHIFT] = savedShift;
    ::SetKeyboardState(keys);

    EXPECT_EQ(::GetFocus(), c.expected->GetHWND());
    // The values start at start 1 and end 0, so a reply that writes neither value fails both
    // checks below.
    DWORD start = 1;
    DWORD end = 0;
    ::SendMessageW(c.expected->GetHWND(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(c.length));
    // The window services must have remembered the control that Tab moved focus to.
    EXPECT_EQ(services.remembered, c.expected);
  }
}

}  // namespace
