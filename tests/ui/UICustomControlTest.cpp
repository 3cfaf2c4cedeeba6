// UICustomControlTest.cpp - routing of window messages to windowless children, capture,
// hover, a control destroyed by its own handler, dialog keys, the buffered paint, scrolling
// the content and the relative mouse mode.
#include "ui/UICustomControl.h"

#include "graphics/support/TestDib.h"
#include "ui/support/TestControls.h"
#include "ui/support/TestElements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <functional>
#include <vector>

namespace {

// Packs the point as signed 16-bit halves, as mouse messages carry them, so a negative coordinate
// such as -5 survives the cast.
LPARAM Point(int x, int y) {
  return MAKELPARAM(static_cast<uint16_t>(static_cast<int16_t>(x)),
                    static_cast<uint16_t>(static_cast<int16_t>(y)));
}

// A linear search for an exact line.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& candidate : lines) {
    if (candidate == line) {
      return true;
    }
  }
  return false;
}

// A host window with one windowed control P (at 10, 10, 100 x 60) holding two windowless
// children: A at (0, 0, 40, 30) and B at (50, 10, 90, 50).
class CustomControlTree : public ::testing::Test {
 protected:
  // A host of 300 by 200 at the origin. P gets no mouse record list, so each mouse record comes
  // from A or B. A and B write to journal and P writes to parentJournal.
  void SetUp() override {
    host = new TestHostWindow();
    host->Create();
    host->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);
    // P's box (10, 10, 110, 70) is 100 by 60 in the host.
    parent = Add(host, "P", kWindowKindBuffered, Box2i(10, 10, 110, 70), &parentJournal);
    parent->RecordMouseInto(nullptr);
    a = Add(parent, "A", kWindowKindWindowless, Box2i(0, 0, 40, 30), &journal);
    b = Add(parent, "B", kWindowKindWindowless, Box2i(50, 10, 90, 50), &journal);
  }
  void TearDown() override {
    if (host != nullptr) {
      host->Destroy();
    }
  }

  // Creates a control that writes mouse records into mouse and text lines into lines, then
  // attaches and places it.
  TestCustomControl* Add(UIElement* to,
                         const char* name,
                         int32_t kind,
                         const Box2i& frame,
                         std::vector<std::string>* lines) {
    auto* control = new TestCustomControl(name, kind, &mouse, lines);
    control->Create();
    to->AddChild(control, nullptr);
    control->SetFrame(frame.m_x0, frame.m_y0, frame.m_x1, frame.m_y1, kAnchorNear, kAnchorNear);
    return control;
  }

  // Sent synchronously to P's window, so points are in P's client coordinates.
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(parent->GetHWND(), message, wParam, lParam);
  }

  TestWindowServices services;
  std::vector<TestMouseRecord> mouse;
  std::vector<std::string> journal;
  std::vector<std::string> parentJournal;
  TestHostWindow* host = nullptr;
  TestCustomControl* parent = nullptr;
  TestCustomControl* a = nullptr;
  TestCustomControl* b = nullptr;
};

TEST_F(CustomControlTree, OnlyTheWindowedControlHasAWindow) {
  ASSERT_NE(parent->GetHWND(), nullptr);
  EXPECT_EQ(::GetParent(parent->GetHWND()), host->GetHWND());
  EXPECT_EQ(a->GetHWND(), nullptr);
  EXPECT_EQ(b->GetHWND(), nullptr);
  EXPECT_TRUE(UICustomControlBase::IsWindowless(a, false));
  EXPECT_FALSE(UICustomControlBase::IsWindowless(parent, false));
  EXPECT_EQ(NativeUIElement::FromHWND(parent->GetHWND()), parent);
}

TEST_F(CustomControlTree, MouseGoesToTheChildUnderThePressInItsOwnCoordinates) {
  struct Step {
    UINT message;
    WPARAM keys;
    int x;
    int y;
    TestMouseRecord expected;
  };
  // The press at (60, 20) falls in B at (50, 10), giving (10, 10). The drag to (5, 5) stays with B
  // and gives (5 - 50, 5 - 10) = (-45, -5). The double click at (70, 30) gives B (20, 20).
  const Step steps[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, 60, 20, {"B", 10, 10, kMousePress}},
      // A drag stays with the child of the press, even over another child.
      {WM_MOUSEMOVE, MK_LBUTTON, 5, 5, {"B", -45, -5, kMouseDrag}},
      // A release left of and above the child gives negative coordinates.
      {WM_LBUTTONUP, 0, 2, 3, {"B", -48, -7, kMouseRelease}},
      {WM_LBUTTONDOWN, MK_LBUTTON, 5, 6, {"A", 5, 6, kMousePress}},
      {WM_LBUTTONUP, 0, 5, 6, {"A", 5, 6, kMouseRelease}},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, 70, 30, {"B", 20, 20, kMouseDoubleClick}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.expected);
    mouse.clear();
    Send(step.message, step.keys, Point(step.x, step.y));
    ASSERT_EQ(mouse.size(), 1u);
    EXPECT_EQ(mouse[0], step.expected);
  }
  // While the children receive the mouse, P still journals its own action lines.
  EXPECT_TRUE(Contains(parentJournal, "action 2 code 0"));
  EXPECT_TRUE(Contains(parentJournal, "action 3 code 0"));
}

TEST_F(CustomControlTree, PressOutsideEveryChildReachesNoChild) {
  // (45, 55) lies in neither A (0, 0, 40, 30) nor B (50, 10, 90, 50).
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(45, 55));
  EXPECT_TRUE(mouse.empty());
  EXPECT_TRUE(Contains(parentJournal, "action 2 code 0"));
  // A release whose press happened elsewhere reaches no child but is still reported.
  Send(WM_LBUTTONUP, 0, Point(45, 55));
  mouse.clear();
  parentJournal.clear();
  // A release over B with no press before it reaches no child.
  Send(WM_LBUTTONUP, 0, Point(60, 20));
  EXPECT_TRUE(mouse.empty());
  EXPECT_TRUE(Contains(parentJournal, "action 3 code 0"));
}

TEST_F(CustomControlTree, CaptureLastsUntilTheLastButtonIsUp) {
  const HWND window = parent->GetHWND();
  // The buttons held are kept as a mask: left is 0x1 and right is 0x2. The window keeps the
  // capture until the mask is 0.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 20));
  EXPECT_EQ(::GetCapture(), window);
  EXPECT_EQ(parent->GetButtonsHeld(), 0x1u);
  Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, Point(60, 20));
  EXPECT_EQ(parent->GetButtonsHeld(), 0x3u);
  Send(WM_LBUTTONUP, MK_RBUTTON, Point(60, 20));
  EXPECT_EQ(::GetCapture(), window);
  EXPECT_EQ(parent->GetButtonsHeld(), 0x2u);
  Send(WM_RBUTTONUP, 0, Point(60, 20));
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(parent->GetButtonsHeld(), 0u);
  EXPECT_TRUE(Contains(parentJournal, "action 2 code 1"));
  EXPECT_TRUE(Contains(parentJournal, "action 3 code 1"));
}

TEST_F(CustomControlTree, HoverEntersAndExitsTrackingChildren) {
  b->EnableMouseTracking();
  EXPECT_TRUE(parent->WantsHoverEvents());  // Counted up from the windowless child.
  // The first move over B enters it at (10, 10) and also gives a hover record. The second gives a
  // hover at (15, 12). The move over A exits B, and A records nothing.
  Send(WM_MOUSEMOVE, 0, Point(60, 20));
  Send(WM_MOUSEMOVE, 0, Point(65, 22));
  Send(WM_MOUSEMOVE, 0, Point(5, 5));  // Over A, which wants no hover events.
  const std::vector<std::string> expected = {"entered B 10,10", "exited B"};
  EXPECT_EQ(journal, expected);
  const std::vector<TestMouseRecord> moves = {{"B", 10, 10, kMouseHover},
                                              {"B", 15, 12, kMouseHover}};
  EXPECT_EQ(mouse, moves);

  journal.clear();
  Send(WM_MOUSEMOVE, 0, Point(60, 20));
  // WM_MOUSELEAVE exits the child the pointer was over and clears P's pointer-inside state.
  Send(WM_MOUSELEAVE, 0, 0);
  const std::vector<std::string> leave = {"entered B 10,10", "exited B"};
  EXPECT_EQ(journal, leave);
  EXPECT_FALSE(parent->IsPointerInside());
}

TEST_F(CustomControlTree, HandlerDestroyingTheControlMidPressIsSafe) {
  const HWND window = parent->GetHWND();
  TestHostWindow* hostToKeep = host;
  TestCustomControl* doomed = parent;
  // B's mouse handler destroys P while P is still dispatching the press.
  b->onMouse = [doomed](int32_t) { doomed->Destroy(); };
  parentJournal.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 20));
  EXPECT_FALSE(::IsWindow(window));
  for (const std::string& line : parentJournal) {
    EXPECT_EQ(line.rfind("action", 0), std::string::npos) << line;  // None after it went.
  }
  // P's destruction removes it from the host, and the capture taken for the press is not left on
  // the dead window.
  EXPECT_EQ(hostToKeep->GetFirstChild(), nullptr);
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(CustomControlTree, DialogKeysRouteHotkeysFromTheEnclosingWindow) {
  struct Case {
    wchar_t character;
    const char* command;
  };
  // Each of the two characters sent to P is routed up to the host as the named command. Any other
  // character routes nothing, as the end of the test checks.
  const Case cases[] = {{L'\r', "win32-enter-hotkey"}, {0x1B, "win32-escape-hotkey"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    host->routedCommands.clear();
    Send(WM_CHAR, c.character, 0);
    const std::vector<std::string> expected = {c.command};
    EXPECT_EQ(host->routedCommands, expected);
  }
  host->routedCommands.clear();
  Send(WM_CHAR, L'x', 0);
  EXPECT_TRUE(host->routedCommands.empty());
}

TEST_F(CustomControlTree, ContextMenuEventsReachTheChildUnderThePoint) {
  // Records the point it is given, to show that the context menu point arrives in C's own
  // coordinates.
  struct Probe : TestCustomControl {
    using TestCustomControl::TestCustomControl;
    bool ContextMenuEvent(Vector2i point, Vector2i) override {
      seen = point;
      return true;
    }
    Vector2i seen = Vector2i(-1, -1);
  };
  auto* probe = new Probe("C", kWindowKindWindowless);
  probe->Create();
  parent->AddChild(probe, nullptr);
  probe->SetFrame(0, 40, 30, 60, kAnchorNear, kAnchorNear);
  // C at (0, 40) turns P's (12, 45) into (12, 5).
  Send(WM_RBUTTONDOWN, MK_RBUTTON, Point(12, 45));
  Send(WM_RBUTTONUP, 0, Point(12, 45));
  EXPECT_EQ(probe->seen, Vector2i(12, 5));
}

TEST_F(CustomControlTree, ClickGivesTheFocusToTheWindowlessChild) {
  // The click focuses P's window and makes B its focused child. P itself then reports no focus.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 20));
  Send(WM_LBUTTONUP, 0, Point(60, 20));
  EXPECT_EQ(::GetFocus(), parent->GetHWND());
  EXPECT_EQ(parent->GetFocusedChild(), b);
  EXPECT_TRUE(b->HasFocus());
  EXPECT_FALSE(a->HasFocus());
  EXPECT_FALSE(parent->HasFocus());  // The focus lies further down.

  journal.clear();
  // Moving the focus tells the old child before the new one.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(5, 5));
  const std::vector<std::string> moved = {"focus lost B", "focus gained A"};
  EXPECT_EQ(journal, moved);
  EXPECT_TRUE(a->HasFocus());

  // Losing the window focus clears the chain.
  journal.clear();
  // WM_KILLFOCUS clears the focused child and tells the child that had the focus.
  Send(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(parent->GetFocusedChild(), nullptr);
  EXPECT_EQ(journal, std::vector<std::string>{"focus lost A"});
}

TEST_F(CustomControlTree, KeysReachTheFocusedChildWithNavigationCodes) {
  // B takes keys, and the click below gives it the focus.
  b->takesKeys = true;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 20));
  Send(WM_LBUTTONUP, 0, Point(60, 20));
  struct Case {
    UINT message;
    WPARAM key;
    LPARAM flags;
    std::string line;
  };
  // WM_KEYDOWN for a navigation key reaches B as a character with flag value 4096. A WM_CHAR
  // reaches B with that flag only when bit 24 of lParam, the extended-key bit, is set.
  const Case cases[] = {
      {WM_KEYDOWN, VK_LEFT, 0, "key \x1C flags 4096"},
      {WM_KEYDOWN, VK_DELETE, 0, "key \x7F flags 4096"},
      {WM_CHAR, L'a', 0, "key a flags 0"},
      {WM_CHAR, L'a', 1 << 24, "key a flags 4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    journal.clear();
    parentJournal.clear();
    Send(c.message, c.key, c.flags);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], c.line);
  }
  parentJournal.clear();
  // A key that reaches no child ends up in P's action lines, with the virtual key as the code ('Q'
  // is 81).
  Send(WM_KEYDOWN, 'Q', 0);
  Send(WM_KEYUP, 'Q', 0);
  const std::vector<std::string> actions = {"action 4 code 81", "action 5 code 81"};
  EXPECT_EQ(parentJournal, actions);
}

TEST_F(CustomControlTree, WindowActivationReachesTrackingChildrenOnly) {
  // Only B and P track activation, so A stays inactive and only B journals a line.
  b->SetTracksWindowActivation(true);
  parent->SetTracksWindowActivation(true);
  journal.clear();
  UIWindowServices::Get().PropagateActiveState(host, true);
  EXPECT_TRUE(parent->IsActive());
  EXPECT_TRUE(b->IsActive());
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(journal, std::vector<std::string>{"B active"});

  // Leaving the tree clears the state of the subtree.
  journal.clear();
  // Removing P clears the active state of P and B. P is added back afterwards so that the host's
  // teardown destroys it.
  parent->RemoveFromParent();
  EXPECT_FALSE(parent->IsActive());
  EXPECT_FALSE(b->IsActive());
  EXPECT_EQ(journal, std::vector<std::string>{"B inactive"});
  host->AddChild(parent, nullptr);
}

TEST(UICustomControl, BufferedPaintDrawsBackgroundAndClipsChildrenToTheirFrames) {
  TestWindowServices services;
  auto* control = new TestCustomControl("P", kWindowKindBuffered);
  control->Create();
  ScopedTree tree(control);
  control->SetFrame(0, 0, 40, 30, kAnchorNear, kAnchorNear);
  auto* red = new TestCustomControl("red", kWindowKindWindowless);
  red->Create();
  control->AddChild(red, nullptr);
  // Red's frame starts at (-10, -10), so only its part from (0, 0) to (10, 10) lies inside P. Blue
  // at (30, 20, 50, 40) is cut at P's edge, (40, 30).
  red->SetFrame(-10, -10, 10, 10, kAnchorNear, kAnchorNear);
  red->fill = CXColor(1, 0, 0, 1);
  auto* blue = new TestCustomControl("blue", kWindowKindWindowless);
  blue->Create();
  control->AddChild(blue, nullptr);
  blue->SetFrame(30, 20, 50, 40, kAnchorNear, kAnchorNear);
  blue->fill = CXColor(0, 0, 1, 1);

  // The DIB is larger than P, so pixels at x >= 40 or y >= 30 must stay black, showing that
  // nothing is drawn outside P.
  TestDib dib(60, 40, kTestBlack);
  // Receives the memory DC that PaintRegionBuffered makes; the caller deletes it. The next test
  // passes it back so that later paints reuse it.
  HDC memory = nullptr;
  UICustomControl::PaintRegionBuffered(dib.Dc(), control, &memory,
                                       ZarnRegion::FromBox(Box2i(0, 0, 40, 30)),
                                       [control](ZarnGraf& graf) { control->Paint(graf); });
  ::DeleteDC(memory);

  struct Probe {
    int x;
    int y;
    TestRgb expected;
  };
  const TestRgb background{239, 239, 239};
  // Pixels on the last row and column inside each child are its colour, and the first pixel past
  // its frame is the background or black.
  const Probe probes[] = {
      {0, 0, kTestRed},     {9, 9, kTestRed},     {10, 10, background}, {20, 15, background},
      {29, 19, background}, {30, 20, kTestBlue},  {39, 29, kTestBlue},  {40, 29, kTestBlack},
      {45, 25, kTestBlack}, {35, 30, kTestBlack}, {59, 39, kTestBlack},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(::testing::Message() << "(" << probe.x << ", " << probe.y << ")");
    EXPECT_TRUE(NearRgb(dib.Pixel(probe.x, probe.y), probe.expected));
  }
}

TEST(UICustomControl, BufferedPaintOnlyTouchesTheGivenRegion) {
  TestWindowServices services;
  auto* control = new TestCustomControl("P", kWindowKindBuffered);
  control->Create();
  ScopedTree tree(control);
  control->SetFrame(0, 0, 40, 30, kAnchorNear, kAnchorNear);
  control->fill = CXColor(0, 0, 1, 1);

  // P fills itself blue, so blue marks where the buffer was copied.
  TestDib dib(40, 30, kTestBlack);
  HDC memory = nullptr;
  // The first paint fills the whole new box white before the buffer is copied.
  UICustomControl::PaintRegionBuffered(dib.Dc(), control, &memory,
                                       ZarnRegion::FromBox(Box2i(10, 5, 20, 15)),
                                       [control](ZarnGraf& graf) { control->Paint(graf); });
  EXPECT_TRUE(NearRgb(dib.Pixel(10, 5), kTestBlue));
  EXPECT_TRUE(NearRgb(dib.Pixel(19, 14), kTestBlue));
  EXPECT_TRUE(NearRgb(dib.Pixel(20, 15), kTestWhite));
  EXPECT_TRUE(NearRgb(dib.Pixel(0, 0), kTestWhite));

  // Later paints leave everything outside the region alone.
  dib.Fill(kTestBlack);
  UICustomControl::PaintRegionBuffered(dib.Dc(), control, &memory,
                                       ZarnRegion::FromBox(Box2i(0, 0, 5, 5)),
                                       [control](ZarnGraf& graf) { control->Paint(graf); });
  EXPECT_TRUE(NearRgb(dib.Pixel(4, 4), kTestBlue));
  EXPECT_TRUE(NearRgb(dib.Pixel(5, 5), kTestBlack));
  EXPECT_TRUE(NearRgb(dib.Pixel(39, 29), kTestBlack));

  // Growing the control fills only the newly exposed strip white before the buffer lands.
  control->SetFrame(0, 0, 40, 40, kAnchorNear, kAnchorNear);
  TestDib taller(40, 40, kTestBlack);
  UICustomControl::PaintRegionBuffered(taller.Dc(), control, &memory,
                                       ZarnRegion::FromBox(Box2i(0, 0, 5, 5)),
                                       [control](ZarnGraf& graf) { control->Paint(graf); });
  EXPECT_TRUE(NearRgb(taller.Pixel(20, 35), kTestWhite));
  EXPECT_TRUE(NearRgb(taller.Pixel(20, 25), kTestBlack));
  EXPECT_TRUE(NearRgb(taller.Pixel(2, 2), kTestBlue));
  ::DeleteDC(memory);
}

TEST(UICustomControl, WheelDeltasCarryFractionsOver) {
  UICustomControlBase* key = reinterpret_cast<UICustomControlBase*>(0x1000);
  struct Step {
    float y;
    int32_t whole;
  };
  // Fractions carry over. 0.6 gives 0 and keeps 0.6. The next 0.6 makes 1.2, giving 1 and keeping
  // 0.2. Then -2.5 makes -2.3, giving -2 and keeping -0.3. Then 16 makes 15.7, giving 15.
  const Step steps[] = {{0.6f, 0}, {0.6f, 1}, {-2.5f, -2}, {16.0f, 15}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.y);
    EXPECT_EQ(AccumulateWheelDelta(key, 0, Vector2(0, step.y)).m_y, step.whole);
  }
  // Discarding drops the kept fraction, so 0.6 gives 0 again.
  DiscardWheelDeltas(key);
  EXPECT_EQ(AccumulateWheelDelta(key, 0, Vector2(0, 0.6f)).m_y, 0);
  DiscardWheelDeltas(key);

  UIScrollInput input;
  input.SetDelta(Vector2(2.5f, -33.0f));
  EXPECT_EQ(input.kind, UIScrollInput::kExactScroll);
  // The pixel delta is rounded, so 2.5 becomes 3.
  EXPECT_EQ(input.pixelDelta, Vector2i(3, -33));
  EXPECT_EQ(input.lineDelta, Vector2i(0, -2));
}

// ScrollWindowEx calls made while a test records them.
struct ScrollCall {
  HWND window;
  int dx;
  int dy;
  bool bare;  // No scroll or clip box, region or update box.
  UINT flags;
  bool operator==(const ScrollCall&) const = default;
};
std::vector<ScrollCall> g_scrollCalls;

// Stands in for ScrollWindowEx: it records the call and answers SIMPLEREGION as a success.
int RecordScroll(HWND window,
                 int dx,
                 int dy,
                 const RECT* scroll,
                 const RECT* clip,
                 HRGN update,
                 RECT* updateBox,
                 UINT flags) {
  g_scrollCalls.push_back(
      {window, dx, dy,
       scroll == nullptr && clip == nullptr && update == nullptr && updateBox == nullptr, flags});
  return SIMPLEREGION;
}

class ScrollingTree : public CustomControlTree {
 protected:
  // The recorder is installed after the base tree exists, and the real calls are put back before
  // the base teardown.
  void SetUp() override {
    CustomControlTree::SetUp();
    g_scrollCalls.clear();
    UICustomControlScrollCalls calls;
    calls.scrollWindowEx = &RecordScroll;
    previous = ExchangeUICustomControlScrollCalls(calls);
  }
  void TearDown() override {
    ExchangeUICustomControlScrollCalls(previous);
    CustomControlTree::TearDown();
  }
  UICustomControlScrollCalls previous;
};

TEST_F(ScrollingTree, ContentOffsetMovesPixelsOnlyWhenItCan) {
  struct Case {
    const char* name;
    Vector2i from;
    Vector2i to;
    bool noBlit;
    bool moved;
  };
  // Pixels are moved only when both offsets lie within -8191..8191 on each axis. The shift is the
  // old offset minus the new one: (0, 0) to (0, 20) scrolls by (0, -20). Setting no-blit makes the
  // change repaint instead.
  const Case cases[] = {
      {"down by 20", Vector2i(0, 0), Vector2i(0, 20), false, true},
      {"back up and right", Vector2i(0, 20), Vector2i(7, 5), false, true},
      {"largest moved offset", Vector2i(0, 0), Vector2i(-8191, 8191), false, true},
      {"new offset too far", Vector2i(0, 0), Vector2i(0, 8192), false, false},
      {"old offset too far", Vector2i(-8192, 0), Vector2i(0, 0), false, false},
      {"no-blit flag repaints", Vector2i(0, 0), Vector2i(3, 4), true, false},
  };
  const HWND window = parent->GetHWND();
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No-blit is off while the starting offset is set, so only the measured change is affected by
    // the row's flag.
    parent->SetNoBlit(false);
    parent->SetContentOffset(c.from);
    parent->SetNoBlit(c.noBlit);
    g_scrollCalls.clear();
    parent->SetContentOffset(c.to);
    EXPECT_EQ(parent->GetControlContentOffset(), c.to);
    std::vector<ScrollCall> expected;
    if (c.moved) {
      expected.push_back({window, c.from.m_x - c.to.m_x, c.from.m_y - c.to.m_y, true,
                          static_cast<UINT>(SW_INVALIDATE | SW_SCROLLCHILDREN)});
    }
    EXPECT_EQ(g_scrollCalls, expected);
  }
  // The same offset again changes nothing.
  g_scrollCalls.clear();
  // Setting the offset it already has makes no scroll call.
  parent->SetContentOffset(parent->GetControlContentOffset());
  EXPECT_TRUE(g_scrollCalls.empty());
}

TEST_F(ScrollingTree, WindowlessOrGenericControlsRepaintInstead) {
  // A windowless child has no pixels of its own to move.
  a->SetContentOffset(Vector2i(0, 10));
  EXPECT_EQ(a->GetControlContentOffset(), Vector2i(0, 10));
  // The generic appearance draws nothing natively.
  UIElement::RefreshAppearance(parent, &UIAppearanceGeneric_Implementation, nullptr);
  parent->SetContentOffset(Vector2i(0, 10));
  EXPECT_TRUE(g_scrollCalls.empty());
}

TEST_F(CustomControlTree, PixelsMoveOnlyOnADrawableWindow) {
  // The real call: a hidden window has nothing drawn to move, a shown one moves its pixels.
  ASSERT_NE(parent->GetHWND(), nullptr);
  EXPECT_FALSE(::IsWindowVisible(parent->GetHWND()));
  // With the real call, a hidden window moves nothing and answers false.
  EXPECT_FALSE(parent->MoveDrawnPixels(Vector2i(0, -5)));
  // The test's own holding window included, so the whole chain is drawable.
  for (HWND window = parent->GetHWND(); window != nullptr; window = ::GetParent(window)) {
    ::ShowWindow(window, SW_SHOWNA);
  }
  ASSERT_TRUE(::IsWindowVisible(parent->GetHWND()));
  EXPECT_TRUE(parent->MoveDrawnPixels(Vector2i(0, -5)));
  // A windowless child has no window of its own.
  EXPECT_FALSE(a->MoveDrawnPixels(Vector2i(0, -5)));
}

TEST_F(CustomControlTree, ParentPaintedControlsPassInvalidationToTheirParent) {
  // Q paints nothing in its own window: a change inside it must reach P's window.
  TestCustomControl* q = Add(parent, "Q", kWindowKindParentPainted, Box2i(20, 5, 80, 55), &journal);
  TestCustomControl* c = Add(q, "C", kWindowKindWindowless, Box2i(10, 10, 30, 20), &journal);
  for (HWND window = parent->GetHWND(); window != nullptr; window = ::GetParent(window)) {
    ::ShowWindow(window, SW_SHOWNA);
  }
  ASSERT_TRUE(::IsWindowVisible(parent->GetHWND()));
  ::ValidateRect(parent->GetHWND(), nullptr);
  // Q may have no window of its own, so it is validated only if it has one.
  if (q->GetHWND() != nullptr) {
    ::ValidateRect(q->GetHWND(), nullptr);
  }
  c->Invalidate();
  RECT update{};
  ASSERT_TRUE(::GetUpdateRect(parent->GetHWND(), &update, FALSE));
  // C's frame in P: Q's origin (20, 5) plus C's (10, 10).
  EXPECT_EQ(update.left, 30);
  EXPECT_EQ(update.top, 15);
  EXPECT_EQ(update.right, 50);
  EXPECT_EQ(update.bottom, 25);
}

TEST_F(CustomControlTree, ParentPaintedWindowHandsWhatItExposesToItsParent) {
  // Q's window paints nothing itself; a native child hidden or moved inside it exposes Q's
  // window, and Q's WM_PAINT must pass that area on to P, which paints Q.
  TestCustomControl* q = Add(parent, "Q", kWindowKindParentPainted, Box2i(20, 5, 80, 55), &journal);
  // The native child's box in Q is (10, 10, 40, 30), which is (30, 15, 60, 35) in P.
  auto* native = new TestNativeControl(L"STATIC");
  native->Create();
  q->AddChild(native, nullptr);
  native->SetFrame(10, 10, 40, 30, kAnchorNear, kAnchorNear);
  ASSERT_NE(q->GetHWND(), nullptr);
  ASSERT_EQ(::GetParent(native->GetHWND()), q->GetHWND());
  for (HWND window = parent->GetHWND(); window != nullptr; window = ::GetParent(window)) {
    ::ShowWindow(window, SW_SHOWNA);
  }
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"Hidden", [native] { ::ShowWindow(native->GetHWND(), SW_HIDE); }},
      {"MovedAway",
       [native] {
         ::ShowWindow(native->GetHWND(), SW_SHOWNA);
         ::ValidateRect(::GetParent(native->GetHWND()), nullptr);
         ::ValidateRect(::GetParent(::GetParent(native->GetHWND())), nullptr);
         ::SetWindowPos(native->GetHWND(), nullptr, 45, 35, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ::ValidateRect(parent->GetHWND(), nullptr);
    ::ValidateRect(q->GetHWND(), nullptr);
    // Each change exposes part of Q's window. Q's paint must then leave Q valid and mark in P at
    // least the child's old box, but nothing outside Q's box (20, 5, 80, 55).
    row.change();
    RECT update{};
    ASSERT_TRUE(::GetUpdateRect(q->GetHWND(), &update, FALSE));
    ::UpdateWindow(q->GetHWND());  // Q's WM_PAINT.
    EXPECT_FALSE(::GetUpdateRect(q->GetHWND(), &update, FALSE));
    ASSERT_TRUE(::GetUpdateRect(parent->GetHWND(), &update, FALSE));
    // The native child's old box in P: Q's origin (20, 5) plus (10, 10, 40, 30).
    EXPECT_LE(update.left, 30);
    EXPECT_LE(update.top, 15);
    EXPECT_GE(update.right, 60);
    EXPECT_GE(update.bottom, 35);
    // Nothing outside Q.
    EXPECT_GE(update.left, 20);
    EXPECT_GE(update.top, 5);
    EXPECT_LE(update.right, 80);
    EXPECT_LE(update.bottom, 55);
  }
}

// The relative mouse mode's system calls, recorded; the cursor count starts at 0 and the
// cursor at (300, 400).
struct RelativeMouseRecord {
  std::vector<std::string> calls;
  // Plays the part of the system's cursor display counter.
  int cursorCount = 0;
  // Copied out by FakeGetRawInputData as the raw input being read.
  RAWINPUT input = {};
  // Returned as the read's byte count. A test sets it to (UINT)-1 to make the read fail.
  UINT inputAnswer = sizeof(RAWINPUT);
};
RelativeMouseRecord g_relative;

// Like ShowCursor, it returns the counter after the change, so the code under test can show the
// cursor repeatedly until the counter reaches 0.
int FakeShowCursor(BOOL show) {
  g_relative.calls.push_back(show ? "show" : "hide");
  g_relative.cursorCount += show ? 1 : -1;
  return g_relative.cursorCount;
}
BOOL FakeGetCursorPos(POINT* point) {
  *point = {300, 400};
  return TRUE;
}
BOOL FakeSetCursorPos(int x, int y) {
  g_relative.calls.push_back("move to " + std::to_string(x) + "," + std::to_string(y));
  return TRUE;
}
// Logs the clip box's width and height, or "unclip" when the box is null.
BOOL FakeClipCursor(const RECT* box) {
  g_relative.calls.push_back(box != nullptr ? "clip " + std::to_string(box->right - box->left) +
                                                  "x" + std::to_string(box->bottom - box->top)
                                            : "unclip");
  return TRUE;
}
// Logs the usage page and usage, whether the device is added or removed, and whether a target
// window is given.
BOOL FakeRegisterRawInput(const RAWINPUTDEVICE* devices, UINT count, UINT size) {
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(size, sizeof(RAWINPUTDEVICE));
  const RAWINPUTDEVICE& device = devices[0];
  g_relative.calls.push_back("raw " + std::to_string(device.usUsagePage) + "/" +
                             std::to_string(device.usUsage) +
                             (device.dwFlags == RIDEV_REMOVE ? " remove"
                              : device.dwFlags == 0          ? " add"
                                                             : " other") +
                             (device.hwndTarget != nullptr ? " window" : " none"));
  return TRUE;
}
// Checks the request the code under test makes, then hands back the stored input and the chosen
// answer.
UINT FakeGetRawInputData(HRAWINPUT, UINT command, void* data, UINT* size, UINT header) {
  EXPECT_EQ(command, static_cast<UINT>(RID_INPUT));
  EXPECT_EQ(header, 24u);
  EXPECT_EQ(*size, 48u);
  std::memcpy(data, &g_relative.input, sizeof(RAWINPUT));
  return g_relative.inputAnswer;
}

struct Move {
  float dx, dy, x, y;
  bool operator==(const Move&) const = default;
};

// A windowed control noting the movements it is sent.
class MoveRecorder : public TestCustomControl {
 public:
  explicit MoveRecorder(std::vector<Move>* moves)
      : TestCustomControl("R", kWindowKindBuffered), m_moves(moves) {}
  // Notes every pointer-moved action with its delta and position, then lets the base class handle
  // the message as usual.
  int32_t HandleMessage(CXMessage& message) override {
    if (message.GetName().Equals("action-event")) {
      const auto& action = static_cast<const CXMessageUserActionEvent&>(message);
      if (action.kind == CXMessageUserActionEvent::kPointerMoved) {
        m_moves->push_back(
            {action.delta.m_x, action.delta.m_y, action.position.m_x, action.position.m_y});
      }
    }
    return TestCustomControl::HandleMessage(message);
  }

 private:
  std::vector<Move>* m_moves;
};

class RelativeMouseTree : public CustomControlTree {
 protected:
  void SetUp() override {
    CustomControlTree::SetUp();
    g_relative = RelativeMouseRecord();
    UIRelativeMouseCalls calls;
    calls.showCursor = &FakeShowCursor;
    calls.getCursorPos = &FakeGetCursorPos;
    calls.setCursorPos = &FakeSetCursorPos;
    calls.clipCursor = &FakeClipCursor;
    calls.registerRawInputDevices = &FakeRegisterRawInput;
    calls.getRawInputData = &FakeGetRawInputData;
    previous = ExchangeUIRelativeMouseCalls(calls);
    control = new MoveRecorder(&moves);
    control->Create();
    host->AddChild(control, nullptr);
    // R is 220 - 120 by 70 - 10, which is the 100x60 the cursor clip shows.
    control->SetFrame(120, 10, 220, 70, kAnchorNear, kAnchorNear);
  }
  void TearDown() override {
    CustomControlTree::TearDown();  // Destroying the window releases an engaged mode.
    // Put back only after the base teardown, so a mode released while the window is destroyed
    // still reaches the fakes.
    ExchangeUIRelativeMouseCalls(previous);
  }

  // Stores the input that the fake read will return, then sends WM_INPUT to R. The handle value is
  // not used by the fake.
  void Raw(DWORD type, LONG dx, LONG dy) {
    g_relative.input = {};
    g_relative.input.header.dwType = type;
    g_relative.input.data.mouse.lLastX = dx;
    g_relative.input.data.mouse.lLastY = dy;
    SendToControl(WM_INPUT, RIM_INPUT, 0x1234);
  }

  LRESULT SendToControl(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(control->GetHWND(), message, wParam, lParam);
  }

  UIRelativeMouseCalls previous;
  std::vector<Move> moves;
  MoveRecorder* control = nullptr;
};

TEST(UICustomControl, RawMovementScaling) {
  const struct {
    int32_t raw;
    double scaled;
  } cases[] = {{0, 0},       {1, 0.1}, {5, 2.5},   {-5, -2.5}, {19, 36.1},
               {-19, -36.1}, {20, 20}, {-20, -20}, {250, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_NEAR(ScaleRawMouseMovement(c.raw), c.scaled, 1e-9);
  }
}

TEST_F(RelativeMouseTree, EngagedOnlyWithTheFocusAndUndoneOnRelease) {
  // Asked for without the focus: nothing happens until the window gets it.
  control->SetRelativeMouseMode(1);
  EXPECT_TRUE(g_relative.calls.empty());
  EXPECT_FALSE(control->IsRelativeMouseActive());

  SendToControl(WM_SETFOCUS, 0, 0);
  EXPECT_TRUE(control->IsRelativeMouseActive());
  // Engaging hides the cursor, clips it to the client box, registers raw mouse input for the
  // window and takes the capture.
  EXPECT_EQ(g_relative.calls,
            (std::vector<std::string>{"hide", "clip 100x60", "raw 1/2 add window"}));
  EXPECT_EQ(::GetCapture(), control->GetHWND());

  // The cursor was hidden twice by someone else meanwhile: release shows it until it counts.
  g_relative.cursorCount -= 2;
  g_relative.calls.clear();
  SendToControl(WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(control->IsRelativeMouseActive());
  EXPECT_EQ(g_relative.calls, (std::vector<std::string>{"unclip", "move to 300,400", "show", "show",
                                                        "show", "raw 1/2 remove none"}));
  EXPECT_EQ(g_relative.cursorCount, 0);
  EXPECT_EQ(::GetCapture(), nullptr);

  // Mode 0 asked for: a later focus engages nothing.
  control->SetRelativeMouseMode(0);
  g_relative.calls.clear();
  SendToControl(WM_SETFOCUS, 0, 0);
  EXPECT_TRUE(g_relative.calls.empty());
}

TEST_F(RelativeMouseTree, ResizedWindowMovesTheCursorClipAlong) {
  // Not engaged: a resize touches neither cursor nor raw input.
  control->SetFrame(120, 10, 270, 90, kAnchorNear, kAnchorNear);
  EXPECT_TRUE(g_relative.calls.empty());

  control->SetRelativeMouseMode(1);
  SendToControl(WM_SETFOCUS, 0, 0);
  ASSERT_TRUE(control->IsRelativeMouseActive());
  EXPECT_EQ(g_relative.calls[1], "clip 150x80");
  g_relative.calls.clear();
  // Resizing while engaged engages again with the new 200x120 box. That hides the cursor a second
  // time, and release later shows it twice to reach 0.
  control->SetFrame(120, 10, 320, 130, kAnchorNear, kAnchorNear);
  EXPECT_EQ(g_relative.calls,
            (std::vector<std::string>{"hide", "clip 200x120", "raw 1/2 add window"}));
  EXPECT_TRUE(control->IsRelativeMouseActive());

  // Released afterwards, the cursor comes back at the place saved before the first engage.
  g_relative.calls.clear();
  SendToControl(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(g_relative.cursorCount, 0);
  EXPECT_EQ(g_relative.calls[1], "move to 300,400");
}

TEST_F(RelativeMouseTree, RawMouseMovesBecomeMovementEvents) {
  // Before the mode is engaged raw input is ignored.
  Raw(RIM_TYPEMOUSE, 5, 5);
  EXPECT_TRUE(moves.empty());

  control->SetRelativeMouseMode(1);
  SendToControl(WM_SETFOCUS, 0, 0);
  ASSERT_TRUE(control->IsRelativeMouseActive());
  const struct {
    const char* name;
    DWORD type;
    LONG dx, dy;
    bool sent;
    float expectedDx, expectedDy;
  } cases[] = {
      {"small moves slowed", RIM_TYPEMOUSE, 5, -19, true, 2.5f, -36.1f},
      {"large moves kept", RIM_TYPEMOUSE, 20, -40, true, 20.0f, -40.0f},
      {"no movement", RIM_TYPEMOUSE, 0, 0, false, 0, 0},
      {"keyboard input", RIM_TYPEKEYBOARD, 3, 3, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    moves.clear();
    Raw(c.type, c.dx, c.dy);
    std::vector<Move> expected;
    if (c.sent) {
      // The cursor's screen position plus the content offset.
      expected.push_back({c.expectedDx, c.expectedDy, 300.0f, 400.0f});
    }
    EXPECT_EQ(moves, expected);
  }
  // A failed read sends nothing.
  moves.clear();
  g_relative.inputAnswer = static_cast<UINT>(-1);
  Raw(RIM_TYPEMOUSE, 7, 7);
  EXPECT_TRUE(moves.empty());
}

TEST_F(RelativeMouseTree, DestroyingTheWindowGivesTheCursorBack) {
  control->SetRelativeMouseMode(1);
  SendToControl(WM_SETFOCUS, 0, 0);
  ASSERT_TRUE(control->IsRelativeMouseActive());
  g_relative.calls.clear();
  // Tearing down the window context releases the engaged mode: one hide was done, so one show
  // brings the counter back to 0.
  control->DestroySystemContext();
  EXPECT_EQ(g_relative.calls,
            (std::vector<std::string>{"unclip", "move to 300,400", "show", "raw 1/2 remove none"}));
  EXPECT_EQ(g_relative.cursorCount, 0);
}

TEST_F(RelativeMouseTree, AskedWhileFocusedEngagesAtOnce) {
  // Shows the window chain so that SetFocus can actually give R the focus.
  for (HWND window = control->GetHWND(); window != nullptr; window = ::GetParent(window)) {
    ::ShowWindow(window, SW_SHOWNA);
  }
  ::SetFocus(control->GetHWND());
  ASSERT_EQ(::GetFocus(), control->GetHWND());
  g_relative.calls.clear();
  // With the focus already held, asking for the mode engages at once.
  control->SetRelativeMouseMode(1);
  EXPECT_TRUE(control->IsRelativeMouseActive());
  EXPECT_EQ(g_relative.calls,
            (std::vector<std::string>{"hide", "clip 100x60", "raw 1/2 add window"}));
  control->SetRelativeMouseMode(1);  // Unchanged: nothing.
  EXPECT_EQ(g_relative.calls.size(), 3u);
  // Asking for mode 0 while engaged releases at once, giving back the cursor and removing the raw
  // input registration.
  control->SetRelativeMouseMode(0);
  EXPECT_FALSE(control->IsRelativeMouseActive());
  EXPECT_EQ(g_relative.cursorCount, 0);
  EXPECT_EQ(g_relative.calls.back(), "raw 1/2 remove none");
}

}  // namespace
