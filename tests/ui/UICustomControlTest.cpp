// UICustomControlTest.cpp - routing of window messages to windowless children, capture,
// hover, a control destroyed by its own handler, dialog keys and the buffered paint.
#include "ui/UICustomControl.h"

#include "graphics/support/TestDib.h"
#include "ui/support/TestControls.h"
#include "ui/support/TestElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LPARAM Point(int x, int y) {
  return MAKELPARAM(static_cast<uint16_t>(static_cast<int16_t>(x)),
                    static_cast<uint16_t>(static_cast<int16_t>(y)));
}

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
  void SetUp() override {
    host = new TestHostWindow();
    host->Create();
    host->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);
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
  EXPECT_TRUE(Contains(parentJournal, "action 2 code 0"));
  EXPECT_TRUE(Contains(parentJournal, "action 3 code 0"));
}

TEST_F(CustomControlTree, PressOutsideEveryChildReachesNoChild) {
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(45, 55));
  EXPECT_TRUE(mouse.empty());
  EXPECT_TRUE(Contains(parentJournal, "action 2 code 0"));
  // A release whose press happened elsewhere reaches no child but is still reported.
  Send(WM_LBUTTONUP, 0, Point(45, 55));
  mouse.clear();
  parentJournal.clear();
  Send(WM_LBUTTONUP, 0, Point(60, 20));
  EXPECT_TRUE(mouse.empty());
  EXPECT_TRUE(Contains(parentJournal, "action 3 code 0"));
}

TEST_F(CustomControlTree, CaptureLastsUntilTheLastButtonIsUp) {
  const HWND window = parent->GetHWND();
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
  Send(WM_MOUSELEAVE, 0, 0);
  const std::vector<std::string> leave = {"entered B 10,10", "exited B"};
  EXPECT_EQ(journal, leave);
  EXPECT_FALSE(parent->IsPointerInside());
}

TEST_F(CustomControlTree, HandlerDestroyingTheControlMidPressIsSafe) {
  const HWND window = parent->GetHWND();
  TestHostWindow* hostToKeep = host;
  TestCustomControl* doomed = parent;
  b->onMouse = [doomed](int32_t) { doomed->Destroy(); };
  parentJournal.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 20));
  EXPECT_FALSE(::IsWindow(window));
  for (const std::string& line : parentJournal) {
    EXPECT_EQ(line.rfind("action", 0), std::string::npos) << line;  // None after it went.
  }
  EXPECT_EQ(hostToKeep->GetFirstChild(), nullptr);
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(CustomControlTree, DialogKeysRouteHotkeysFromTheEnclosingWindow) {
  struct Case {
    wchar_t character;
    const char* command;
  };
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
  Send(WM_RBUTTONDOWN, MK_RBUTTON, Point(12, 45));
  Send(WM_RBUTTONUP, 0, Point(12, 45));
  EXPECT_EQ(probe->seen, Vector2i(12, 5));
}

TEST_F(CustomControlTree, ClickGivesTheFocusToTheWindowlessChild) {
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 20));
  Send(WM_LBUTTONUP, 0, Point(60, 20));
  EXPECT_EQ(::GetFocus(), parent->GetHWND());
  EXPECT_EQ(parent->GetFocusedChild(), b);
  EXPECT_TRUE(b->HasFocus());
  EXPECT_FALSE(a->HasFocus());
  EXPECT_FALSE(parent->HasFocus());  // The focus lies further down.

  journal.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(5, 5));
  const std::vector<std::string> moved = {"focus lost B", "focus gained A"};
  EXPECT_EQ(journal, moved);
  EXPECT_TRUE(a->HasFocus());

  // Losing the window focus clears the chain.
  journal.clear();
  Send(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(parent->GetFocusedChild(), nullptr);
  EXPECT_EQ(journal, std::vector<std::string>{"focus lost A"});
}

TEST_F(CustomControlTree, KeysReachTheFocusedChildWithNavigationCodes) {
  b->takesKeys = true;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 20));
  Send(WM_LBUTTONUP, 0, Point(60, 20));
  struct Case {
    UINT message;
    WPARAM key;
    LPARAM flags;
    std::string line;
  };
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
  Send(WM_KEYDOWN, 'Q', 0);
  Send(WM_KEYUP, 'Q', 0);
  const std::vector<std::string> actions = {"action 4 code 81", "action 5 code 81"};
  EXPECT_EQ(parentJournal, actions);
}

TEST_F(CustomControlTree, WindowActivationReachesTrackingChildrenOnly) {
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
  red->SetFrame(-10, -10, 10, 10, kAnchorNear, kAnchorNear);
  red->fill = CXColor(1, 0, 0, 1);
  auto* blue = new TestCustomControl("blue", kWindowKindWindowless);
  blue->Create();
  control->AddChild(blue, nullptr);
  blue->SetFrame(30, 20, 50, 40, kAnchorNear, kAnchorNear);
  blue->fill = CXColor(0, 0, 1, 1);

  TestDib dib(60, 40, kTestBlack);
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
  const Step steps[] = {{0.6f, 0}, {0.6f, 1}, {-2.5f, -2}, {16.0f, 15}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.y);
    EXPECT_EQ(AccumulateWheelDelta(key, 0, Vector2(0, step.y)).m_y, step.whole);
  }
  DiscardWheelDeltas(key);
  EXPECT_EQ(AccumulateWheelDelta(key, 0, Vector2(0, 0.6f)).m_y, 0);
  DiscardWheelDeltas(key);

  UIScrollInput input;
  input.SetDelta(Vector2(2.5f, -33.0f));
  EXPECT_EQ(input.kind, UIScrollInput::kExactScroll);
  EXPECT_EQ(input.pixelDelta, Vector2i(3, -33));
  EXPECT_EQ(input.lineDelta, Vector2i(0, -2));
}

}  // namespace
