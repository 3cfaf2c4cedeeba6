// CXUIWindowTest.cpp - the top-level window: the list in activation order, the place of new
// windows, the minimum size, modality, the quit rule and the command-line hand-off.
#include "window/CXUIWindow.h"

#include "window/CXUIWindowable.h"

#include "window/support/WindowTestSupport.h"
#include "concurrency/CXMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CXUIWindowTest : public WindowTest {};

// Sends WM_ACTIVATE straight to the window procedure, so the window list and IsActive update
// without the system changing the foreground window.
void Activate(CXUIWindow* window) {
  SendMessageW(window->GetHWND(), WM_ACTIVATE, WA_ACTIVE, 0);
}

TEST_F(CXUIWindowTest, ListsWindowsMostRecentlyActivatedFirst) {
  CXUIWindow* a = MakeWindow(10, 10, 100, 100);
  CXUIWindow* b = MakeWindow(20, 20, 100, 100);
  CXUIWindow* c = MakeWindow(30, 30, 100, 100);
  // New windows go to the front of the list, so c, created last, comes first; activating a window
  // moves it to the front.
  EXPECT_EQ(CXUIWindow::GetWindowList(), (std::vector<CXUIWindow*>{c, b, a}));

  std::vector<std::string> notes;
  // The handler returns kMessageNotHandled, so it only records the names and the window's own
  // handling of activation and deactivation goes on.
  a->AddMessageHandler([&notes](CXMessage& message) {
    notes.push_back(message.GetName().GetData());
    return kMessageNotHandled;
  });
  Activate(a);
  EXPECT_EQ(CXUIWindow::GetWindowList(), (std::vector<CXUIWindow*>{a, c, b}));
  EXPECT_TRUE(a->IsActive());
  SendMessageW(a->GetHWND(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(notes, (std::vector<std::string>{"activate", "deactivate"}));

  // The holding window is skipped by the searches, whatever its place.
  CXUIWindow* holding = MakeWindow(0, 0, 10, 10);
  // The holding window is made last and so heads the list, yet neither search returns it. With
  // true, GetFrontWindow gives a, the most recently activated of the others, although none is
  // shown. With false, and in GetFirstVisibleWindow, the result is nothing until b is shown, and
  // then b.
  CXUIWindow::SetHoldingWindow(holding);
  EXPECT_EQ(CXUIWindow::GetWindowList().front(), holding);
  EXPECT_EQ(CXUIWindow::GetFrontWindow(true), a);
  EXPECT_EQ(CXUIWindow::GetFirstVisibleWindow(), nullptr);
  b->SetVisible(true);
  EXPECT_EQ(CXUIWindow::GetFirstVisibleWindow(), b);
  EXPECT_EQ(CXUIWindow::GetFrontWindow(false), b);

  // A close request on the holding window is refused.
  CXMessage close("Close", holding);
  // A Close message sent to the holding window is answered with -11 instead of closing it.
  EXPECT_EQ(holding->HandleMessage(close), -11);
  CXUIWindow::DestroyHoldingWindow();
  EXPECT_EQ(CXUIWindow::GetHoldingWindow(), nullptr);
  // Once the holding window is destroyed only a, b and c remain in the list.
  EXPECT_EQ(CXUIWindow::GetWindowList().size(), 3u);
}

TEST_F(CXUIWindowTest, PlacesFirstWindowAtFiftyAndNextOneTitleBarLower) {
  CXUIWindow* first = MakeWindow(0, 0, 300, 200);
  // With no visible window the first one goes to 50,50, keeping its 300 by 200 size. Once it is
  // shown, the next is placed one title bar height lower and further right.
  CXUIWindow::PlaceNewWindow(first);
  EXPECT_EQ(first->GetClientBox(), Box2i(50, 50, 350, 250));
  first->SetVisible(true);

  CXUIWindow* second = MakeWindow(0, 0, 300, 200);
  CXUIWindow::PlaceNewWindow(second);
  const int32_t step = CXUIWindow::GetTitleBarHeight(second);
  ASSERT_GT(step, 0);
  EXPECT_EQ(second->GetClientBox(), Box2i(50 + step, 50 + step, 350 + step, 250 + step));

  // The native window follows the element frame.
  RECT client = {};
  // The native client rectangle and its screen origin are read back to check that the native
  // window moved and kept its 300-pixel width.
  GetClientRect(second->GetHWND(), &client);
  POINT origin = {0, 0};
  ClientToScreen(second->GetHWND(), &origin);
  EXPECT_EQ(origin.x, 50 + step);
  EXPECT_EQ(origin.y, 50 + step);
  EXPECT_EQ(client.right, 300);
}

TEST_F(CXUIWindowTest, SizeLimitGrowsFrameOutwardAndAnswersMetrics) {
  struct Case {
    const char* name;
    Box2i frame;
    int32_t minimumWidth;
    int32_t minimumHeight;
    Box2i expected;
  };
  // The shortfall is split between the two sides with integer halving. Width 200 against 301 lacks
  // 101, so 50 is added on each side, giving (350,650), one pixel short of the minimum. Height 200
  // against 260 lacks 60, so 30 is added on each side, giving (270,530).
  const Case cases[] = {
      {"OddShortfallLeavesOnePixel", Box2i(400, 300, 600, 500), 301, 200,
       Box2i(350, 300, 650, 500)},
      {"EvenShortfall", Box2i(400, 300, 600, 500), 300, 260, Box2i(350, 270, 650, 530)},
      {"LargeEnoughUnchanged", Box2i(400, 300, 600, 500), 150, 100, Box2i(400, 300, 600, 500)},
      {"NoLimit", Box2i(400, 300, 600, 500), 0, 0, Box2i(400, 300, 600, 500)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CXUIWindow* window =
        MakeWindow(test.frame.m_x0, test.frame.m_y0, test.frame.m_x1 - test.frame.m_x0,
                   test.frame.m_y1 - test.frame.m_y0);
    window->SetSizeLimit(test.minimumWidth, test.minimumHeight);
    EXPECT_EQ(window->GetClientBox(), test.expected);
    // The metrics answer the limits exactly as given, 0 included for no limit.
    EXPECT_EQ(window->GetMetric(UIElementMetric::MinimumWidth, nullptr), test.minimumWidth);
    EXPECT_EQ(window->GetMetric(UIElementMetric::MinimumHeight, nullptr), test.minimumHeight);
    // Each case destroys its window, so later cases start from the same window count.
    window->Destroy();
  }
}

TEST_F(CXUIWindowTest, MinimumLargerThanDesktopDropsMaximiseBoxOnly) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  auto style = [window] {
    return static_cast<DWORD>(GetWindowLongW(window->GetHWND(), GWL_STYLE));
  };
  // A minimum no screen can hold only removes the maximise box; the window stays resizable with
  // its thick frame. A reachable minimum restores the box.
  EXPECT_NE(style() & WS_MAXIMIZEBOX, 0u);
  window->SetSizeLimit(5000, 5000);
  EXPECT_TRUE(window->IsResizable());
  EXPECT_EQ(style() & WS_MAXIMIZEBOX, 0u);
  EXPECT_NE(style() & WS_THICKFRAME, 0u);
  // A reachable minimum gives the box back.
  window->SetSizeLimit(200, 100);
  EXPECT_NE(style() & WS_MAXIMIZEBOX, 0u);

  // Hiding the close box clears WS_SYSMENU, and a window that is not resizable loses both the
  // thick frame and the maximise box.
  window->SetHasCloseBox(false);
  EXPECT_EQ(style() & WS_SYSMENU, 0u);
  window->SetResizable(false);
  EXPECT_EQ(style() & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
}

TEST_F(CXUIWindowTest, EndingModalityReleasesOnlyWhatItDisabled) {
  CXUIWindow* sheetOwner = MakeWindow(10, 10, 100, 100);
  CXUIWindow* other = MakeWindow(20, 20, 100, 100);
  CXUIWindow* modal = MakeWindow(30, 30, 100, 100);
  sheetOwner->AddDisableHold();  // As an open sheet holds its owner.
  EXPECT_FALSE(IsWindowEnabled(sheetOwner->GetHWND()));

  // Going modal disables every other window but not the modal one itself. Ending it re-enables
  // only the windows it disabled, so sheetOwner stays disabled under its hold.
  modal->SetModal(true);
  EXPECT_FALSE(IsWindowEnabled(other->GetHWND()));
  EXPECT_TRUE(IsWindowEnabled(modal->GetHWND()));
  modal->SetModal(false);
  EXPECT_TRUE(IsWindowEnabled(other->GetHWND()));
  EXPECT_FALSE(IsWindowEnabled(sheetOwner->GetHWND()));

  // Hiding a modal window ends its modality too.
  modal->SetModal(true);
  // Modality is not ended when the window is shown, only when it is hidden, and hiding re-enables
  // the others.
  modal->SetVisible(true);
  modal->SetVisible(false);
  EXPECT_FALSE(modal->IsModal());
  EXPECT_TRUE(IsWindowEnabled(other->GetHWND()));

  // A window disabled on purpose stays so when another modality ends.
  other->SetEnabled(false);
  modal->SetModal(true);
  modal->SetModal(false);
  EXPECT_FALSE(IsWindowEnabled(other->GetHWND()));

  // Releasing the last hold is what enables the sheet owner again.
  sheetOwner->ReleaseDisableHold();
  EXPECT_TRUE(IsWindowEnabled(sheetOwner->GetHWND()));
}

TEST_F(CXUIWindowTest, ShowThenHideBeforeNextTurnNeverShowsAndQuits) {
  CXUIWindow* window = MakeWindow(100, 100, 200, 100);
  // Showing is deferred to a later turn, so a hide in the same turn keeps the native window
  // hidden. Hiding the only window that was shown still requests a quit, and the queue yields a
  // quit with exit code 0.
  window->SetVisible(true);
  window->SetVisible(false);
  EXPECT_TRUE(CXUIWindow::IsQuitRequested());
  WPARAM exitCode = 99;
  EXPECT_TRUE(DrainQueueForQuit(&exitCode));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_FALSE(IsWindowVisible(window->GetHWND()));

  // Shown for real on a later turn.
  window->SetVisible(true);
  // Showing happens on a later turn, not at once: the window is still hidden here and becomes
  // visible only while the queue is pumped.
  EXPECT_FALSE(IsWindowVisible(window->GetHWND()));
  EXPECT_TRUE(PumpUntil([window] { return IsWindowVisible(window->GetHWND()) != FALSE; }));
}

TEST_F(CXUIWindowTest, NeverShownProgramDoesNotQuit) {
  CXUIWindow* window = MakeWindow(100, 100, 200, 100);
  // A quit is requested only after a window has been shown, so hiding and destroying a window that
  // never appeared leaves the program running.
  window->SetVisible(false);
  window->Destroy();
  EXPECT_FALSE(CXUIWindow::IsQuitRequested());
  EXPECT_FALSE(DrainQueueForQuit());
}

TEST_F(CXUIWindowTest, CloseRequestGoesThroughContentUnlessRefused) {
  auto* content = new CXUIWindowable();
  content->SetFrame(0, 0, 200, 100, 0, 0);
  content->Create();
  CXUIWindow* window = CXUIWindow::OpenForWindowable(content, nullptr);
  ASSERT_NE(window, nullptr);
  bool refuse = true;
  CXMessageTarget* sender = nullptr;
  content->AddMessageHandler([&refuse, &sender](CXMessage& message) {
    sender = message.GetSender();
    return refuse && message.GetName() == "Close" ? -1 : kMessageNotHandled;
  });
  // The content refuses: the window stays.
  SendMessageW(window->GetHWND(), WM_CLOSE, 0, 0);
  EXPECT_EQ(sender, content);
  EXPECT_EQ(CXUIWindow::RequestClose(window), -1);
  EXPECT_EQ(OpenWindows().size(), 1u);
  EXPECT_FALSE(CXUIWindow::IsQuitRequested());
  // Unhandled, it reaches the window, which hides and destroys itself: the last one quits.
  refuse = false;
  // With the handler passing the message on, the close reaches the window, which hides and
  // destroys itself; as the last open window it requests a quit.
  EXPECT_TRUE(CXUIWindow::CloseFrontWindow());
  EXPECT_TRUE(OpenWindows().empty());
  EXPECT_TRUE(CXUIWindow::IsQuitRequested());
}

TEST_F(CXUIWindowTest, AnswersNativeMessagesOfTheFrame) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  HWND hwnd = window->GetHWND();
  EXPECT_EQ(SendMessageW(hwnd, WM_MOUSEACTIVATE, 0, 0), MA_ACTIVATE);
  // A nonzero answer to WM_ERASEBKGND tells the system the background has been handled, so it does
  // not erase it.
  EXPECT_EQ(SendMessageW(hwnd, WM_ERASEBKGND, 0, 0), 1);

  // The minimum tracking size is the minimum client size grown by the frame.
  window->SetSizeLimit(200, 100);
  MINMAXINFO info = {};
  // The minimum client size of 200 by 100 is grown by AdjustWindowRect with the window's current
  // style, which is the size WM_GETMINMAXINFO reports as the smallest tracking size.
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT outer = {0, 0, 200, 100};
  AdjustWindowRect(&outer, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE);
  EXPECT_EQ(info.ptMinTrackSize.x, outer.right - outer.left);
  EXPECT_EQ(info.ptMinTrackSize.y, outer.bottom - outer.top);

  // Minimising leaves the element size alone.
  SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  EXPECT_EQ(window->GetWidth(), 300);
  EXPECT_EQ(window->GetHeight(), 200);

  // A frame kept active answers a deactivation without drawing it inactive.
  window->KeepFrameActive(+1);
  EXPECT_EQ(SendMessageW(hwnd, WM_NCACTIVATE, FALSE, 0), 1);
  window->KeepFrameActive(-1);

  // A move of the native window moves the element, keeping its size.
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(120, 130));
  EXPECT_EQ(window->GetClientBox(), Box2i(120, 130, 420, 330));
}

// Every result starts with an empty entry, even for blank input. Only spaces and tabs separate
// words; a quote groups up to the next quote or the end, two adjacent quotes give an empty
// argument, a quote inside a word stays literal, and backslashes have no special meaning.
TEST(SplitCommandLine, SplitsOnBlanksWithQuotesAndNoEscapes) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Empty", "", {""}},
      {"BlanksOnly", " \t  ", {""}},
      {"OptionAndQuotedPath", "--target \"C:\\My Games\\x\"", {"", "--target", "C:\\My Games\\x"}},
      {"QuoteDirectlyFollowed", "\"a\"b", {"", "a", "b"}},
      {"TwoQuotesEmptyArgument", "x \"\" y", {"", "x", "", "y"}},
      {"QuoteInsidePlain", "ab\"cd ef", {"", "ab\"cd", "ef"}},
      {"UnclosedQuoteRunsToEnd", "\"a b", {"", "a b"}},
      {"BackslashIsPlain", "a\\\" b", {"", "a\\\"", "b"}},
      {"Tabs", "a\tb", {"", "a", "b"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<CXString> entries;
    std::vector<const char*> pointers;
    // The pointers are read while entries is still alive, and each case checks that the two
    // vectors have the same length.
    EXPECT_TRUE(SplitCommandLine(test.text, entries, pointers));
    std::vector<std::string> got;
    for (const char* pointer : pointers) {
      got.emplace_back(pointer);
    }
    EXPECT_EQ(got, test.expected);
    EXPECT_EQ(entries.size(), pointers.size());
  }

  // A long argument is taken whole.
  const std::string longArgument(3000, 'x');
  std::vector<CXString> entries;
  std::vector<const char*> pointers;
  SplitCommandLine(("--a " + longArgument).c_str(), entries, pointers);
  ASSERT_EQ(pointers.size(), 3u);
  EXPECT_EQ(std::string(pointers[2]), longArgument);
}

TEST_F(CXUIWindowTest, HandOffAnswersOneOnlyForAcceptedLine) {
  CXUIWindow* window = MakeWindow(100, 100, 200, 100);
  std::vector<std::vector<std::string>> seen;
  // The hook stands in for the receiving program: returning the receiver accepts the line and
  // returning nullptr refuses it, which makes WM_COPYDATA answer 0.
  CXUIWindow::SetHandOffHook([&seen](CXUIWindow* receiver, int argc, const char* const* argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    seen.push_back(arguments);
    // The wizard's own refusal, for the test: any line naming --refused.
    for (const std::string& argument : arguments) {
      if (argument == "--refused") {
        return static_cast<CXUIWindow*>(nullptr);
      }
    }
    return receiver;
  });
  struct Case {
    const char* name;
    ULONG_PTR tag;
    std::string block;  // Sent as is, zero bytes included; empty: no data pointer.
    LRESULT expected;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"Accepted", kCommandLineHandOffTag, "--uninstall \"C:\\a b\"\0"s, 1},
      {"OtherTag", 0x1234, "--uninstall\0"s, 0},
      {"NoArgument", kCommandLineHandOffTag, "   \0"s, 0},
      {"NoNulWithinBlock", kCommandLineHandOffTag, "--uninstall"s, 0},
      {"NoData", kCommandLineHandOffTag, ""s, 0},
      {"RefusedByHook", kCommandLineHandOffTag, "--refused\0"s, 0},
      {"ReadOnlyUpToNul", kCommandLineHandOffTag, "--a\0--refused\0"s, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    COPYDATASTRUCT data = {};
    data.dwData = test.tag;
    data.cbData = static_cast<DWORD>(test.block.size());
    // An empty block is sent as a null pointer with a zero size.
    data.lpData = test.block.empty() ? nullptr : const_cast<char*>(test.block.data());
    EXPECT_EQ(SendMessageW(window->GetHWND(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)),
              test.expected);
  }
  // The hook is reached only for the Accepted, RefusedByHook and ReadOnlyUpToNul cases. The others
  // are rejected before it, for a wrong tag, no argument, no NUL or no data. In the last case the
  // text after the first NUL is never read, so --refused is not seen and the line is accepted.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"", "--uninstall", "C:\\a b"}));
  EXPECT_EQ(seen[2], (std::vector<std::string>{"", "--a"}));
}

}  // namespace
