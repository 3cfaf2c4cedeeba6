// UITextViewTest.cpp - the rich-text view control in a real window: typing, clicks and
// drags, scrolling and linked rings, the clipboard in both formats, read-only and vetoed
// changes, the contextual menu's data, find, the shifts, notifications, single-line mode,
// the frame, the wheel, the scroll notification guard, and who takes Tab.
#include "richtext/UITextView.h"

#include "support/RichTextTestSupport.h"
#include "support/TextViewTestSupport.h"
#include "window/CXMenu.h"
#include "window/CXOSSoup.h"
#include "window/RunMessageLoop.h"
#include "window/support/NamedTestLock.h"
#include "window/support/WindowTestSupport.h"
#include "ui/UICustomControl.h"
#include "ui/support/TestControls.h"
#include "ui/UICustomControlDropTarget.h"
#include "ui/UIThreadState.h"
#include "controls/UIPushButton.h"
#include "graphics/support/TestDib.h"
#include "concurrency/CXTaskHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The view's parent, drawn natively: keeps the wheel input that reaches it.
class RecordingParent final : public TestHostWindow {
 public:
  // Drives UITextView in a shown window, through Win32 messages as well as the framework's own
  // messages, and checks the document and the view's state after each step. ViewFixture builds a
  // window, a RecordingParent and the view over a test document, and records the name of every
  // message the view sends itself. RecordingParent collects the wheel deltas the view passes up.
  // Clicks are timed with ScopedViewClock. Tests that use the clipboard or take the focus hold
  // named locks, because other test programs share both. SheetLikeWindow reproduces the message
  // loop's Tab handling for a dialog-like window.
  void ScrollWheel(const UIScrollInput& input) override { wheel.push_back(input.pixelDelta); }
  std::vector<Vector2i> wheel;
};

// A view of a fixed-width document in a shown window; every message the view sends to
// itself is recorded, and onMessage may answer it.
class ViewFixture {
 public:
  // The window is 40 pixels and the parent 20 pixels wider and taller than the view, and the view
  // sits at the parent's origin.
  explicit ViewFixture(const std::string& text = "", int32_t width = 300, int32_t height = 64)
      : t(text) {
    window = MakeWindow(100, 100, width + 40, height + 40);
    parent = new RecordingParent();
    parent->Create();
    window->AddChild(parent, nullptr);
    parent->SetFrame(0, 0, width + 20, height + 20, kAnchorNear, kAnchorNear);
    view = new UITextView();
    view->Initialise(&t.doc);
    parent->AddChild(view, nullptr);
    view->SetFrame(0, 0, width, height, kAnchorNear, kAnchorNear);
    // A message is recorded before onMessage can answer it, so Count also sees messages that were
    // vetoed or answered.
    view->AddMessageHandler([this](CXMessage& message) {
      seen.emplace_back(message.GetName().GetData());
      if (onMessage) {
        return onMessage(message);
      }
      return kMessageNotHandled;
    });
    ::ShowWindow(window->GetHWND(), SW_SHOW);
    ::SetForegroundWindow(window->GetHWND());
    ::SendMessageW(window->GetHWND(), WM_ACTIVATE, WA_ACTIVE, 0);
  }
  ViewFixture(const ViewFixture&) = delete;
  ViewFixture& operator=(const ViewFixture&) = delete;

  HWND Window() const { return view->GetHWND(); }
  void Focus() const { ::SetFocus(Window()); }
  // Each UTF-16 unit goes out as its own WM_CHAR, so a surrogate pair arrives in two messages.
  void Type(const std::wstring& units) const {
    for (const wchar_t unit : units) {
      ::SendMessageW(Window(), WM_CHAR, unit, 1);
    }
  }
  // Only WM_KEYDOWN is sent, with a repeat count of 1 in lParam.
  void Key(UINT virtualKey) const { ::SendMessageW(Window(), WM_KEYDOWN, virtualKey, 1); }
  // Position p of line 0 starts at x 5 + 10 p.
  void Mouse(UINT message, int32_t x, int32_t y, WPARAM keys = 0) const {
    ::SendMessageW(Window(), message, keys, MAKELPARAM(x, y));
  }
  // The command goes straight to HandleMessage. The tests expect 0 when the command acts, -10
  // where editing is refused, and -11 when it is unavailable.
  int32_t Command(const char* name) {
    CXMessage command(name, nullptr);
    return view->HandleMessage(command);
  }
  // Asks for a command's status through update-command-status. In these tests, 0 means enabled and
  // -11 disabled.
  int32_t Status(const char* name) {
    CXMessageStringParam status("update-command-status", nullptr, name);
    return view->HandleMessage(status);
  }
  // Sends a key press with only Ctrl held, as a framework user-action event, bypassing the Win32
  // keyboard messages.
  int32_t CtrlKey(int32_t key) {
    UIInputModifiers modifiers;
    modifiers.flags = UIInputModifiers::kCtrl;
    CXMessageUserActionEvent event(0.0, view, CXMessageUserActionEvent::kKeyPressed, key,
                                   modifiers);
    return view->HandleMessage(event);
  }
  int Count(const char* name) const {
    int count = 0;
    for (const std::string& message : seen) {
      count += message == name ? 1 : 0;
    }
    return count;
  }
  std::pair<int64_t, int64_t> Selection() const { return t.Selection(); }
  // Runs one turn of the current thread's task host, which is where the view's deferred
  // notifications are delivered.
  void RunTaskTurn() const { CXTaskHost::GetCurrent()->RunTasks(); }
  // Leaves the selection on [from, to), because the style is applied through it.
  void SetBold(int64_t from, int64_t to) {
    t.doc.SetSelection(from, to, false);
    GTextData::ntexi_style bold = t.doc.GetInsertionStyle();
    bold.m_flags = GTextDataStyleFlags::Bold;
    t.doc.SetSelectionStyle(bold, GTextDataStyleMask::Flags);
  }

  TestDocument t;
  CXUIWindow* window = nullptr;
  RecordingParent* parent = nullptr;
  UITextView* view = nullptr;
  std::vector<std::string> seen;
  std::function<int32_t(CXMessage&)> onMessage;
  // Last: its windows, the view among them, go first, while the view's handler may still
  // record into seen and the document is still there.
  ScopedWindowLayer layer;
};

// Works byte by byte, so for ASCII text the result is exactly the bold characters, in order.
std::string BoldBytes(const GTextData& document) {
  std::string bold;
  const CXStringArgument text = document.GetText();
  for (int64_t p = 0; p < document.GetLength(); ++p) {
    if ((document.StyleAt(p).m_flags & GTextDataStyleFlags::Bold) != 0) {
      bold += text.GetData()[p];
    }
  }
  return bold;
}

TEST(UITextView, TypingBackspaceDeleteAndReturn) {
  ViewFixture f;
  ASSERT_NE(f.Window(), nullptr);
  f.Focus();
  f.Type(L"ab");
  f.Type(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)});  // One character in two units.
  // The two units are joined into one code point and stored in its four-byte UTF-8 form.
  EXPECT_EQ(f.t.Text(), "ab\xF0\x9F\x98\x80");
  // One backspace removes the whole four-byte character, not just its last byte.
  f.Type(L"\b");
  EXPECT_EQ(f.t.Text(), "ab");
  // Return inserts a bare LF.
  f.Type(L"\r");
  EXPECT_EQ(f.t.Text(), "ab\n");
  f.t.doc.SetSelection(0, 0, false);
  // Delete removes the character after the caret at 0.
  f.Key(VK_DELETE);
  EXPECT_EQ(f.t.Text(), "b\n");
  f.Type(std::wstring{wchar_t(0xDE00)});  // A lone low half is dropped.
  EXPECT_EQ(f.t.Text(), "b\n");
}

TEST(UITextView, VetoStopsTheRestOfAKeyEvent) {
  ViewFixture f;
  int asked = 0;
  f.onMessage = [&asked](CXMessage& message) {
    if (!message.GetName().EqualsArgument("UITextView::text-pre-change")) {
      return kMessageNotHandled;
    }
    // The first pre-change is allowed and the second is vetoed with -10. So only 'x' of "xyz" is
    // inserted, and no third pre-change is asked.
    return ++asked == 1 ? 0 : -10;
  };
  UIKeyInput input;
  input.text = "xyz";
  // KeyEvent still reports the input as handled after the veto.
  EXPECT_TRUE(f.view->KeyEvent(input));
  EXPECT_EQ(f.t.Text(), "x");
  EXPECT_EQ(asked, 2);
}

TEST(UITextView, CtrlChordCharactersAreNotTyped) {
  ViewFixture f("abc");
  f.Focus();
  // Ctrl+A acts on its key press and selects all 3 bytes.
  EXPECT_EQ(f.CtrlKey('A'), 0);
  f.Type(std::wstring{wchar_t(0x01)});  // What Ctrl+A types after its key press.
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 3}));
  // The control character that follows is not inserted.
  EXPECT_EQ(f.t.Text(), "abc");
}

TEST(UITextView, HomeAndEndKeys) {
  ViewFixture f("x\n  ab");
  f.Focus();
  f.t.doc.SetSelection(6, 6, true);
  f.Key(VK_HOME);
  EXPECT_EQ(f.t.doc.GetCaret(), 4);
  f.Key(VK_HOME);
  EXPECT_EQ(f.t.doc.GetCaret(), 2);
  f.Key(VK_END);
  EXPECT_EQ(f.t.doc.GetCaret(), 6);
  f.Key(VK_UP);
  EXPECT_EQ(f.t.doc.GetCaret(), 1);
}

TEST(UITextView, SelectionByClicksAndDrags) {
  // Time is under the test's control, so whether clicks count as double or triple depends only on
  // Advance.
  ScopedViewClock clock;
  ViewFixture f("hello world\nnext");
  f.Mouse(WM_LBUTTONDOWN, 88, 5);  // Position 8.
  f.Mouse(WM_LBUTTONUP, 88, 5);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{8, 8}));
  EXPECT_EQ(f.Count("UITextView::mouse-up"), 1);

  // A full second later, the next press starts a new single click rather than making a double.
  clock.Advance(1000);
  f.Mouse(WM_LBUTTONDOWN, 28, 5, MK_SHIFT);  // Shift+click at 2 extends.
  f.Mouse(WM_LBUTTONUP, 28, 5);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{2, 8}));

  clock.Advance(1000);
  f.Mouse(WM_LBUTTONDOWN, 18, 5);  // Press at 1, drag to 4.
  f.Mouse(WM_MOUSEMOVE, 48, 5, MK_LBUTTON);
  f.Mouse(WM_LBUTTONUP, 48, 5);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{1, 4}));

  clock.Advance(1000);
  f.Mouse(WM_LBUTTONDOWN, 88, 5);
  f.Mouse(WM_LBUTTONUP, 88, 5);
  clock.Advance(100);
  // The double-click 100 ms after a click selects the word around 8, "world", which spans 6 to 11.
  f.Mouse(WM_LBUTTONDBLCLK, 88, 5);
  f.Mouse(WM_LBUTTONUP, 88, 5);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{6, 11}));
  clock.Advance(100);
  f.Mouse(WM_LBUTTONDOWN, 88, 5);
  f.Mouse(WM_LBUTTONUP, 88, 5);
  // A third quick click selects the whole line, newline included, from 0 to 12.
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 12}));
  clock.Advance(100);
  f.Mouse(WM_LBUTTONDOWN, 88, 5);
  f.Mouse(WM_LBUTTONUP, 88, 5);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 12}));  // Still a triple click.
}

// Follows a ring and remembers where it was told to go.
class FollowingScrollable final : public Scrollable {
 public:
  FollowingScrollable() : link(this) {}
  // Detaching before destruction stops the linked view from calling into a dead object.
  ~FollowingScrollable() override { link.Detach(); }
  // Stores the position the ring was told to move to.
  void ScrollPositionChanged(ScrollableLink& changed) override { position = changed.GetPosition(); }
  // Calls onRange first, so a test can act from inside the range query. Returns false without
  // filling in the outputs.
  bool GetScrollRange(ScrollableLink&, double&, double&, double&) override {
    if (onRange) {
      onRange();
    }
    return false;
  }
  ScrollableLink link;
  double position = -1.0;
  std::function<void()> onRange;
};

TEST(UITextView, TypingPastTheBottomScrollsAndTheLinkedBarFollows) {
  ViewFixture f("", 300, 32);
  FollowingScrollable bar;
  ScrollableLink::Link(f.view->GetVerticalLink(), bar.link);
  f.Focus();
  // Four lines are 64 pixels high in a 32-pixel view. Typing the last one scrolls to offset 32,
  // and the linked bar receives the same position.
  f.Type(L"a\rb\rc\rd");
  int32_t x = -1;
  int32_t y = -1;
  f.view->GetView()->GetScrollOffset(x, y);
  EXPECT_EQ(y, 32);
  EXPECT_EQ(bar.position, 32.0);
  EXPECT_EQ(f.view->GetVerticalLink().GetUpper(), 32.0);
}

TEST(UITextView, ScrollNotificationsNestOnlySoDeep) {
  ViewFixture f("a\nb\nc\nd", 300, 32);
  FollowingScrollable bar;
  ScrollableLink::Link(f.view->GetVerticalLink(), bar.link);
  std::vector<bool> suppressed;
  // Each range query sends another ntex-scroll-changed from inside the handler, which would nest
  // up to 12 levels deep unless the view stops it.
  bar.onRange = [&] {
    suppressed.push_back((f.view->GetView()->GetFlags() & ntexFlags::NoScrollNotification) != 0);
    if (suppressed.size() < 12) {
      CXMessage again("ntex-scroll-changed", f.view);
      EXPECT_EQ(f.view->HandleMessage(again), 0);
    }
  };
  CXMessage first("ntex-scroll-changed", f.view);
  EXPECT_EQ(f.view->HandleMessage(first), 0);
  bar.onRange = nullptr;
  ASSERT_GE(suppressed.size(), 6u);
  EXPECT_FALSE(suppressed[3]);  // Four levels deep: still sent.
  EXPECT_TRUE(suppressed[4]);   // The fifth turns them off.
  // The flag is cleared again once the outermost notification returns.
  EXPECT_EQ(f.view->GetView()->GetFlags() & ntexFlags::NoScrollNotification, 0u);
}

TEST(UITextView, CopyPutsTextAndRtfOnTheClipboard) {
  // The clipboard is shared with other programs, so the lock keeps other tests from changing it
  // during this one.
  ClipboardTestLock lock;
  ASSERT_TRUE(lock.IsHeld());
  ViewFixture f("abcd{\\}\r\ne");
  f.SetBold(2, 4);
  // Selects all, then copies, both through Ctrl chords.
  EXPECT_EQ(f.CtrlKey('A'), 0);
  EXPECT_EQ(f.CtrlKey('C'), 0);

  ASSERT_TRUE(::OpenClipboard(nullptr));
  const HANDLE unicode = ::GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  const std::wstring text(static_cast<const wchar_t*>(::GlobalLock(unicode)));
  ::GlobalUnlock(unicode);
  const HANDLE rtfBlock = ::GetClipboardData(::RegisterClipboardFormatW(L"RTF"));
  ASSERT_NE(rtfBlock, nullptr);
  const auto* bytes = static_cast<const char*>(::GlobalLock(rtfBlock));
  uint32_t length = 0;
  // The RTF block starts with a 4-byte length, followed by that many bytes.
  std::memcpy(&length, bytes, sizeof(length));
  const std::string rtf(bytes + 4, length);
  ::GlobalUnlock(rtfBlock);
  ::CloseClipboard();

  EXPECT_EQ(text, L"abcd{\\}\r\ne");
  // Bold surrounds only "cd". Braces and backslashes are escaped with a backslash, and the CR and
  // LF bytes are each preceded by one.
  EXPECT_EQ(rtf,
            "{\\rtf1\\ansi\\ansicpg1252\\cocoartf1561\\cocoasubrtf400 ab\\b cd\\b0 "
            "\\{\\\\\\}\\\r\\\ne}");

  // Pasting it into an empty view gives the same text, bold on "cd" only.
  ViewFixture empty;
  // Only "cd" comes out bold, which shows the paste reads the RTF back, not just the text.
  EXPECT_EQ(empty.Command("edit-paste"), 0);
  EXPECT_EQ(empty.t.Text(), "abcd{\\}\r\ne");
  EXPECT_EQ(BoldBytes(empty.t.doc), "cd");
}

TEST(UITextView, PastedRtfKeepsOnlyWhatTheDialectReads) {
  ClipboardTestLock lock;
  ASSERT_TRUE(lock.IsHeld());
  struct Case {
    const char* name;
    const char* rtf;
    const char* text;
    const char* bold;
  };
  // The font table group is skipped. A hex escape ends the text read at that point. \b1 does not
  // turn bold on, while a bare \b does.
  const Case cases[] = {
      {"FontTableLeftOut", "{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;}\\f0 body}", "body", ""},
      {"HexEscapeStopsThere", "{\\rtf1 caf\\'e9 au lait}", "caf", ""},
      {"BoldOneIsNotBold", "{\\rtf1 a\\b1 b\\b c}", "abc", "c"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    {
      // The scoped clipboard is closed, with both formats offered, before the view pastes.
      CXOSSoupClipboard clipboard(true);
      // "plain" is offered as text too, and each expected text shows that the RTF was read
      // instead.
      clipboard.SetData(0, "TEXT", "plain", 5);
      clipboard.SetData(0, "RTF", row.rtf, static_cast<uint32_t>(std::strlen(row.rtf)));
    }
    ViewFixture f;
    EXPECT_EQ(f.Command("edit-paste"), 0);
    EXPECT_EQ(f.t.Text(), row.text);
    EXPECT_EQ(BoldBytes(f.t.doc), row.bold);
  }
}

TEST(UITextView, ReadOnlyAndVetoedViewsRefuseChanges) {
  struct Case {
    const char* name;
    bool readOnly;
  };
  for (const Case& row : {Case{"ReadOnly", true}, Case{"Vetoed", false}}) {
    SCOPED_TRACE(row.name);
    ClipboardTestLock lock;
    ViewFixture f("abc\ndef");
    if (row.readOnly) {
      f.view->SetEditable(false);
    } else {
      f.onMessage = [](CXMessage& message) {
        return message.GetName().EqualsArgument("UITextView::text-pre-change") ? -10
                                                                               : kMessageNotHandled;
      };
    }
    f.Focus();
    f.t.doc.SetSelection(1, 2, false);
    // Typing, Return and Backspace over the selection change nothing.
    f.Type(L"xy\r\b");
    EXPECT_EQ(f.t.Text(), "abc\ndef");
    for (const char* command : {"edit-undo", "edit-redo", "edit-cut", "edit-paste", "edit-clear",
                                "edit-shift-left", "edit-shift-right"}) {
      SCOPED_TRACE(command);
      // Every editing command answers -10 when its change is refused.
      EXPECT_EQ(f.Command(command), -10);
    }
    EXPECT_EQ(f.CtrlKey('X'), -10);
    // A drop is refused as well, even with an empty drag.
    CXOSSoupDrag drag;
    CXMessageDrag receive("Drag-Receive", f.view, &drag, Vector2i(5, 5));
    EXPECT_EQ(f.view->HandleMessage(receive), -10);
    EXPECT_EQ(f.t.Text(), "abc\ndef");

    // Commands that leave the text alone still act: copy, select-all and find-next.
    EXPECT_EQ(f.Command("edit-copy"), 0);
    EXPECT_EQ(f.Command("edit-select-all"), 0);
    EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 7}));
    f.view->SetFindText("def");
    EXPECT_EQ(f.Command("find-next"), 0);
    EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{4, 7}));

    // A read-only view reports editing commands as unavailable (-11). A view whose changes are
    // vetoed reports them as available (0).
    const int32_t refused = row.readOnly ? -11 : 0;
    for (const char* command : {"edit-cut", "edit-clear", "edit-shift-left", "edit-shift-right"}) {
      SCOPED_TRACE(command);
      EXPECT_EQ(f.Status(command), refused);
    }
    if (row.readOnly) {
      EXPECT_EQ(f.Status("edit-paste"), -11);
    }
    EXPECT_EQ(f.Status("edit-copy"), 0);
    EXPECT_EQ(f.Status("edit-select-all"), 0);
    // Undo is unavailable in both cases, since no change was ever made.
    EXPECT_EQ(f.Status("edit-undo"), -11);
  }
}

// An agreement-like window: a text view above two buttons, made in reading order, shown and
// active, the focus in the view.
class SheetLikeWindow {
 public:
  explicit SheetLikeWindow(bool editable) {
    window = MakeWindow(100, 100, 300, 200);
    view = new UITextView();
    view->Create();
    view->SetText("Terms.");
    view->SetEditable(editable);
    window->AddChild(view, window->GetFirstChild());
    view->SetFrame(0, 0, 300, 150, kAnchorNear, kAnchorNear);
    decline = AddButton(10);
    agree = AddButton(90);
    ::ShowWindow(window->GetHWND(), SW_SHOW);
    ::SetForegroundWindow(window->GetHWND());
    ::SetActiveWindow(window->GetHWND());
    ::SendMessageW(window->GetHWND(), WM_ACTIVATE, WA_ACTIVE, 0);
    // The caret goes to 6, the end of "Terms.", so an inserted Tab lands at the end.
    view->GetDocument()->SetSelection(6, 6, false);
    ::SetFocus(view->GetHWND());
  }
  SheetLikeWindow(const SheetLikeWindow&) = delete;
  SheetLikeWindow& operator=(const SheetLikeWindow&) = delete;

  // Tab on the focused window as the message loop takes it: its dialog keys first; a key they
  // leave is translated and dispatched, and the character that makes is handled. Whether the
  // dialog keys took it.
  static bool PressTab(bool shift) {
    SetShift(shift);
    MSG down = {};
    down.hwnd = ::GetFocus();
    down.message = WM_KEYDOWN;
    down.wParam = VK_TAB;
    // Like a real key press, lParam carries a repeat count of 1 and the Tab key's scan code from
    // bit 16 up.
    down.lParam = 1 | static_cast<LPARAM>(::MapVirtualKeyW(VK_TAB, MAPVK_VK_TO_VSC) << 16);
    const bool taken = PreprocessLoopMessage(down);
    if (!taken) {
      ::TranslateMessage(&down);
      ::DispatchMessageW(&down);
      // Draining the queue makes sure the WM_CHAR posted by TranslateMessage is handled before
      // returning.
      DrainQueueForQuit();
    }
    SetShift(false);
    return taken;
  }
  // Only the typed character, as a Tab that reaches the view by other means.
  void TypeTab(bool shift) const {
    SetShift(shift);
    ::SendMessageW(view->GetHWND(), WM_CHAR, L'\t', 1);
    SetShift(false);
  }

  ScopedWindowLayer layer;
  CXUIWindow* window = nullptr;
  UITextView* view = nullptr;
  UIPushButton* decline = nullptr;
  UIPushButton* agree = nullptr;

 private:
  UIPushButton* AddButton(int32_t left) {
    auto* button = new UIPushButton();
    button->Create();
    window->AddChild(button, window->GetFirstChild());
    button->SetFrame(left, 160, left + 70, 184, kAnchorNear, kAnchorNear);
    return button;
  }
  static void SetShift(bool down) {
    // Reads the whole keyboard state and changes only Shift. Bit 0x80 marks the key as down while
    // the Tab is handled.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
  }
};

// A view that cannot be edited has nothing to insert: Tab goes on to the window's buttons,
// forwards to the first and backwards to the last, whichever way it reaches the view. An
// editable view keeps it and inserts it.
TEST(UITextView, ReadOnlyViewPassesTabToTheWindowEditableViewKeepsIt) {
  enum Target { kView, kDecline, kAgree };
  struct Case {
    const char* name;
    bool editable;
    bool shift;
    bool characterOnly;
    Target focus;
    const char* text;
  };
  const Case kCases[] = {
      {"ReadOnlyTab", false, false, false, kDecline, "Terms."},
      {"ReadOnlyShiftTab", false, true, false, kAgree, "Terms."},
      {"ReadOnlyTabCharacter", false, false, true, kDecline, "Terms."},
      {"ReadOnlyShiftTabCharacter", false, true, true, kAgree, "Terms."},
      {"EditableTab", true, false, false, kView, "Terms.\t"},
      {"EditableTabCharacter", true, false, true, kView, "Terms.\t"},
  };
  // Another test's program taking the activation meanwhile would take the focus with it.
  DesktopTestLock desktop;
  ASSERT_TRUE(desktop.IsHeld());
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    SheetLikeWindow sheet(row.editable);
    // Every case starts with the focus in the view.
    ASSERT_EQ(::GetFocus(), sheet.view->GetHWND());
    if (row.characterOnly) {
      sheet.TypeTab(row.shift);
    } else {
      // A view that keeps Tab says so to the loop; else the loop moves the focus itself.
      EXPECT_EQ(SheetLikeWindow::PressTab(row.shift), row.focus != kView);
    }
    const HWND expected = row.focus == kView      ? sheet.view->GetHWND()
                          : row.focus == kDecline ? sheet.decline->GetHWND()
                                                  : sheet.agree->GetHWND();
    EXPECT_EQ(::GetFocus(), expected);
    // Only an editable view inserts the Tab, at the caret after "Terms.".
    EXPECT_EQ(sheet.view->GetText(), CXString(row.text));
  }
}

// A drag offering "TEXT" per item, as the drop target hands it on.
class TestDragData final : public CXOSSoupDrag {
 public:
  std::vector<std::string> items;  // Bytes under "TEXT", terminator and padding included.
  int32_t GetItemCount() override { return static_cast<int32_t>(items.size()); }
  bool HasFormat(int32_t item, CXStringArgument name) override {
    // An empty item, or one past the count, does not offer "TEXT".
    return item < GetItemCount() && name.AsStringView() == "TEXT" && !items[item].empty();
  }
  uint32_t GetDataSize(int32_t item, CXStringArgument name) override {
    return HasFormat(item, name) ? static_cast<uint32_t>(items[item].size()) : 0;
  }
  int32_t GetData(int32_t item, CXStringArgument name, void* buffer, uint32_t size) override {
    if (!HasFormat(item, name)) {
      return kSoupMissingFormat;
    }
    // Copies at most size bytes and leaves the rest of the buffer untouched.
    std::memcpy(buffer, items[item].data(), std::min<size_t>(size, items[item].size()));
    return 0;
  }
};

TEST(UITextView, DropsInsertTextUpToItsTerminator) {
  ViewFixture f("ab");
  TestDragData drag;
  CXMessageDrag enterNothing("Drag-Enter", f.view, &drag, Vector2i(5, 5));
  // With no items, Drag-Enter goes unhandled.
  EXPECT_EQ(f.view->HandleMessage(enterNothing), kMessageNotHandled);

  // The first item holds a two-byte character followed by four NULs, the second is empty, and the
  // third ends in one NUL.
  drag.items = {std::string("x\xC3\xA9\0\0\0\0", 7), std::string(), std::string("yz\0", 3)};
  CXMessageDrag enter("Drag-Enter", f.view, &drag, Vector2i(5, 5));
  EXPECT_EQ(f.view->HandleMessage(enter), 0);
  CXMessageDrag within("Drag-Within", f.view, &drag, Vector2i(16, 5));  // Position 1.
  EXPECT_EQ(f.view->HandleMessage(within), 0);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{1, 1}));
  CXMessageDrag receive("Drag-Receive", f.view, &drag, Vector2i(16, 5));
  EXPECT_EQ(f.view->HandleMessage(receive), 0);
  // At position 1, each item is inserted up to its first NUL and the empty item is skipped. So
  // "ab" becomes 'a', 'x', the two-byte character, "yz" and 'b'.
  EXPECT_EQ(f.t.Text(), "ax\xC3\xA9yzb");

  f.view->SetEditable(false);
  CXMessageDrag refused("Drag-Enter", f.view, &drag, Vector2i(5, 5));
  // A read-only view refuses the drag as early as Drag-Enter.
  EXPECT_EQ(f.view->HandleMessage(refused), -10);
}

TEST(UITextView, ContextMenuOffersTheEditCommands) {
  ViewFixture f("hello world");
  std::vector<std::string> commands;
  std::vector<int32_t> statuses;
  f.onMessage = [&](CXMessage& message) {
    if (!message.GetName().EqualsArgument("prepare-contextual-menu")) {
      return kMessageNotHandled;
    }
    CXMenu* menu = static_cast<CXMessageContextualMenuClick&>(message).GetMenu();
    commands.clear();
    statuses.clear();
    for (int32_t i = 0; i < menu->GetItemCount(); ++i) {
      commands.emplace_back(menu->GetItemCommand(i).GetData());
      CXMessageStringParam status("update-command-status", nullptr, menu->GetItemCommand(i));
      statuses.push_back(f.view->HandleMessage(status));
    }
    menu->RemoveAllItems();  // An empty menu is not shown.
    return 0;
  };
  f.t.doc.SetSelection(0, 5, false);
  // The click at x 25 falls inside the 0 to 5 selection, so the selection is kept and cut and copy
  // stay enabled.
  EXPECT_TRUE(f.view->ContextMenuEvent(Vector2i(25, 5), Vector2i(0, 0)));  // Inside.
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 5}));
  EXPECT_EQ(commands, (std::vector<std::string>{"edit-cut", "edit-copy", "edit-paste", "edit-clear",
                                                "edit-select-all"}));
  EXPECT_EQ(statuses[0], 0);  // Cut acts on the kept selection.
  EXPECT_EQ(statuses[1], 0);

  // The click at x 88 is position 8, outside the selection, so the caret moves there. With nothing
  // selected, cut and copy become disabled while select-all stays enabled.
  EXPECT_TRUE(f.view->ContextMenuEvent(Vector2i(88, 5), Vector2i(0, 0)));  // Outside.
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{8, 8}));
  EXPECT_EQ(statuses[0], -11);
  EXPECT_EQ(statuses[1], -11);
  EXPECT_EQ(statuses[4], 0);
}

TEST(UITextView, FindNextStartsAfterTheSelectionAndWraps) {
  ViewFixture f("abcabc");
  // With no find text set, find-next is unavailable.
  EXPECT_EQ(f.Command("find-next"), -11);
  f.view->SetFindText("abc");
  f.t.doc.SetSelection(0, 0, false);
  // Even an empty selection at 0 is stepped past, so the first match found in "abcabc" is at 3.
  EXPECT_EQ(f.Command("find-next"), 0);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{3, 6}));
  // From the match at 3 to 6, the search wraps round to 0.
  EXPECT_EQ(f.Command("find-next"), 0);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 3}));
  f.view->SetFindText("abcabcabc");
  // A needle longer than the text finds nothing and leaves the selection at 0 to 3, yet the
  // command still answers 0.
  EXPECT_EQ(f.Command("find-next"), 0);
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 3}));

  f.t.doc.SetSelection(1, 3, false);
  // find-from-selection takes the selected bytes as the new find text.
  EXPECT_EQ(f.Command("find-from-selection"), 0);
  EXPECT_EQ(std::string(f.view->GetFindText().GetData()), "bc");
  f.t.doc.SetSelection(2, 2, false);
  // With an empty selection, there is nothing to take and the command answers -11.
  EXPECT_EQ(f.Command("find-from-selection"), -11);
}

TEST(UITextView, ShiftsIndentAndUndoInOneStep) {
  ViewFixture f("   a\n\tb\nc\nd");
  f.t.doc.SetSelection(0, 9, false);  // Ends at the start of "d".
  // Shift-left removes two of the three spaces before "a" and the tab before "b". "c" has no
  // indent to remove.
  EXPECT_EQ(f.Command("edit-shift-left"), 0);
  EXPECT_EQ(f.t.Text(), " a\nb\nc\nd");
  // One undo restores all the shifted lines together.
  EXPECT_EQ(f.Command("edit-undo"), 0);
  EXPECT_EQ(f.t.Text(), "   a\n\tb\nc\nd");

  f.t.doc.SetSelection(5, 10, false);  // "\tb\nc\n": ends at the start of "d".
  EXPECT_EQ(f.Command("edit-shift-right"), 0);
  EXPECT_EQ(f.t.Text(), "   a\n  \tb\n  c\n  d");
  EXPECT_EQ(f.Command("edit-undo"), 0);
  EXPECT_EQ(f.t.Text(), "   a\n\tb\nc\nd");
}

TEST(UITextView, NotificationsAreCoalescedPerTaskTurn) {
  ViewFixture f("abc");
  f.RunTaskTurn();
  f.RunTaskTurn();  // What making the view raised is delivered.
  f.seen.clear();
  f.Focus();
  f.Type(L"xyz");
  f.RunTaskTurn();  // The event context and the view's task each take a turn.
  f.RunTaskTurn();
  // Three typed characters give three pre-changes, one per change, yet only one text-changed and
  // one selection-changed once the turns have run.
  EXPECT_EQ(f.Count("UIEditTextControl::text-changed"), 1);
  EXPECT_EQ(f.Count("UITextView::selection-changed"), 1);
  EXPECT_EQ(f.Count("UITextView::text-pre-change"), 3);
}

TEST(UITextView, SingleLineMode) {
  ViewFixture f;
  f.view->SetMultiline(false);
  EXPECT_FALSE(f.view->IsMultiline());
  // Each line break, CR LF counting as one, becomes ';', and a run of breaks gives only one. So
  // three breaks produce "a;b;c".
  f.view->SetText("a\r\n\r\nb\nc");
  EXPECT_EQ(f.t.Text(), "a;b;c");
  // The new text ends up selected in full.
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 5}));
  f.Focus();
  f.t.doc.SetSelection(5, 5, false);
  // Return sends enter instead of inserting, and Tab is not inserted either.
  f.Type(L"\r\t");
  EXPECT_EQ(f.t.Text(), "a;b;c");
  EXPECT_EQ(f.Count("UIEditTextControl::enter"), 1);

  // Required Shift: Return alone is the enter key.
  f.view->SetMultiline(true);
  f.view->SetRequiresShiftForNewLine(true);
  f.Type(L"\r");
  // With Shift required, a plain Return also sends enter and inserts nothing.
  EXPECT_EQ(f.Count("UIEditTextControl::enter"), 2);
  EXPECT_EQ(f.t.Text(), "a;b;c");
}

TEST(UITextView, FrameMetricsAndPaint) {
  ViewFixture f("a\nb\nc\nd", 100, 32);
  EXPECT_EQ(f.view->GetMetric(UIElementMetric::PaddingLeft, nullptr), 0);
  f.view->SetFrameShown(true);
  // Showing the frame adds 8 pixels of left padding and 10 of top padding. The preferred height,
  // 64, is that of the four lines.
  EXPECT_EQ(f.view->GetMetric(UIElementMetric::PaddingLeft, nullptr), 8);
  EXPECT_EQ(f.view->GetMetric(UIElementMetric::PaddingTop, nullptr), 10);
  EXPECT_EQ(f.view->GetMetric(UIElementMetric::MinimumWidth, nullptr), 32);
  EXPECT_EQ(f.view->GetMetric(UIElementMetric::PreferredHeight, nullptr), 64);
  // The frame shrinks the content box to 5..95 across and 1..31 down, which is 30 pixels high.
  EXPECT_EQ(f.view->GetView()->GetContentBox(), Box2i(5, 1, 95, 31));
  double lower = 0;
  double upper = 0;
  double page = 0;
  ASSERT_TRUE(f.view->GetScrollRange(f.view->GetVerticalLink(), lower, upper, page));
  // The range starts at -1, and the page equals the view's 32-pixel height, not the 30-pixel
  // content box.
  EXPECT_EQ(lower, -1.0);
  EXPECT_EQ(upper, 35.0);  // 64 - 30, one more.
  EXPECT_EQ(page, 32.0);

  TestDib dib(100, 32);
  ZarnGraf graf(dib.Dc());
  f.view->Paint(graf);
  // The frame is grey at the left and bottom-right edges, while 2 pixels in is white.
  EXPECT_TRUE(NearRgb(dib.Pixel(0, 10), TestRgb{128, 128, 128}));
  EXPECT_TRUE(NearRgb(dib.Pixel(99, 31), TestRgb{128, 128, 128}));
  EXPECT_TRUE(NearRgb(dib.Pixel(2, 10), kTestWhite));
}

TEST(UITextView, WheelRemainderGoesToTheParent) {
  ViewFixture f("a\nb\nc\nd", 300, 32);  // Vertical range 0 to 32.
  UIScrollInput input;
  input.pixelDelta = Vector2i(0, -20);  // Down by 20.
  f.view->ScrollWheel(input);
  EXPECT_EQ(f.view->GetVerticalLink().GetPosition(), 20.0);
  EXPECT_TRUE(f.parent->wheel.empty());
  f.view->ScrollWheel(input);  // Only 12 more fit.
  EXPECT_EQ(f.view->GetVerticalLink().GetPosition(), 32.0);
  ASSERT_EQ(f.parent->wheel.size(), 1u);
  // Of the 20 pixels, the view could use only 12, and the remaining 8 go to the parent.
  EXPECT_EQ(f.parent->wheel[0], Vector2i(0, -8));

  f.view->SetMultiline(false);  // Vertical movement passes on whole.
  f.view->ScrollWheel(input);
  ASSERT_EQ(f.parent->wheel.size(), 2u);
  // A single-line view passes all 20 pixels to the parent.
  EXPECT_EQ(f.parent->wheel[1], Vector2i(0, -20));
}

TEST(UITextView, WheelLeftToTheParentGoesThereWhole) {
  ViewFixture f("a\nb\nc\nd", 300, 32);  // Room to scroll, yet the view takes nothing.
  // With wheel scrolling off, the view does not move even with room to scroll, and the parent gets
  // the whole delta.
  f.view->SetScrollsOnWheel(false);
  UIScrollInput input;
  input.pixelDelta = Vector2i(0, -20);
  f.view->ScrollWheel(input);
  EXPECT_EQ(f.view->GetVerticalLink().GetPosition(), 0.0);
  ASSERT_EQ(f.parent->wheel.size(), 1u);
  EXPECT_EQ(f.parent->wheel[0], Vector2i(0, -20));
}

TEST(UITextView, FocusShowsTheCaretAtTheNextBlink) {
  ScopedViewClock clock;
  ViewFixture f("abc");
  f.Focus();
  EXPECT_EQ(f.view->GetView()->GetFlags() & ntexFlags::Unfocused, 0u);
  // Focus clears Unfocused at once, but the caret appears only after one blink interval and a task
  // turn.
  EXPECT_FALSE(f.view->GetView()->IsCaretShown());
  EXPECT_EQ(f.Count("UITextView::text-open"), 1);
  clock.Advance(ntex::kBlinkMilliseconds);
  f.RunTaskTurn();
  EXPECT_TRUE(f.view->GetView()->IsCaretShown());
  ::SetFocus(nullptr);
  EXPECT_FALSE(f.view->GetView()->IsCaretShown());
  EXPECT_EQ(f.Count("UITextView::text-closed"), 1);
  EXPECT_NE(f.view->GetView()->GetFlags() & ntexFlags::Unfocused, 0u);

  // An active window does not make an unfocused view look focused.
  f.view->SetWindowActive(true);
  EXPECT_NE(f.view->GetView()->GetFlags() & ntexFlags::Unfocused, 0u);
}

// Pins the element's appearance, less its style sheet, while it lives.
class ScopedAppearanceWithoutStyleSheet {
 public:
  explicit ScopedAppearanceWithoutStyleSheet(UIElement* element) : m_element(element) {
    // Keeps the instance and colours of the element's resolved appearance, replaces its style
    // sheet with an empty one, and registers the result as this element's override.
    const UIAppearance resolved = element->GetAppearance(nullptr);
    GetUIThreadState().appearanceOverrides[element] =
        UIAppearanceOverride{1, UIAppearance(resolved.GetInstance(), resolved.GetColors(), {})};
  }
  // Erasing the override when the scope ends gives the element back its normal appearance.
  ~ScopedAppearanceWithoutStyleSheet() { GetUIThreadState().appearanceOverrides.erase(m_element); }
  ScopedAppearanceWithoutStyleSheet(const ScopedAppearanceWithoutStyleSheet&) = delete;
  ScopedAppearanceWithoutStyleSheet& operator=(const ScopedAppearanceWithoutStyleSheet&) = delete;

 private:
  UIElement* m_element;
};

bool IsColor(const CXColor& color, float r, float g, float b, float a) {
  // Compares the floats exactly, which suits the values checked here: each is exactly 0 or 1.
  return color.m_r == r && color.m_g == g && color.m_b == b && color.m_a == a;
}

TEST(UITextView, StyleSheetColoursWithoutASheetAreBlackOnWhite) {
  ViewFixture f("abc", 100, 32);
  ScopedAppearanceWithoutStyleSheet noSheet(f.view);
  ASSERT_EQ(f.view->GetAppearance(nullptr).GetStyleSheet().Get(), nullptr);
  GTextData::ntexi_style red = f.t.doc.GetInsertionStyle();
  red.m_textColor = CXColor(1.0f, 0.0f, 0.0f, 1.0f);
  f.t.doc.SetSelection(0, 3, false);
  f.t.doc.SetSelectionStyle(red, GTextDataStyleMask::TextColor);
  f.t.doc.SetSelection(1, 2, false);
  // A red text colour and a grey background are set first, so the change to black on white can be
  // seen.
  f.view->GetView()->SetBackgroundColor(CXColor(0.5f, 0.5f, 0.5f, 1.0f));

  f.view->SetStyleSheetColors(true);
  // With no style sheet, applying style-sheet colours turns every character and the insertion
  // style black, and the background white.
  f.view->ApplyStyleSheetColors();
  for (int64_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(IsColor(f.t.doc.StyleAt(p).m_textColor, 0.0f, 0.0f, 0.0f, 1.0f));
  }
  EXPECT_TRUE(IsColor(f.t.doc.GetInsertionStyle().m_textColor, 0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(IsColor(f.view->GetView()->GetBackgroundColor(), 1.0f, 1.0f, 1.0f, 1.0f));
  // The selection set before the colours were applied is kept.
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{1, 2}));

  // Painted: white where no text is, not the grey it had.
  TestDib dib(100, 32, TestRgb{0, 0, 255});
  // The DIB starts blue, so any pixel left unpainted would show.
  ZarnGraf graf(dib.Dc());
  f.t.doc.SetSelection(0, 0, false);
  f.view->Paint(graf);
  ::GdiFlush();
  EXPECT_TRUE(NearRgb(dib.Pixel(90, 20), kTestWhite));
}

TEST(UITextView, SetTextSelectsANewTextAndIgnoresTheSameOne) {
  ViewFixture f("abc");
  f.t.doc.SetSelection(1, 1, false);
  // Setting the same text leaves the caret at 1 alone.
  f.view->SetText("abc");
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{1, 1}));
  f.view->SetText("hello");
  EXPECT_EQ(f.t.Text(), "hello");
  // A different text replaces the document and is selected in full.
  EXPECT_EQ(f.Selection(), (std::pair<int64_t, int64_t>{0, 5}));
  // GetTextPrefix returns the first n bytes, and a count of 0 gives an empty string.
  EXPECT_EQ(std::string(f.view->GetTextPrefix(2).GetData()), "he");
  EXPECT_EQ(f.view->GetTextPrefix(0).GetLength(), 0);
}

}  // namespace
