// UIEditTextComboControlTest.cpp - the combo-box text entry: its edit child, the keys that
// become messages (and reach the combo box only when declined), focus messages, and the text
// limit on typed changes.
#include "controls/UIEditTextComboControl.h"

#include "controls/support/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Keys that reach the edit child's own procedure.
std::vector<WPARAM>* g_keysReachingEdit = nullptr;
WNDPROC g_editProcedure = nullptr;

LRESULT CALLBACK WatchingEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && g_keysReachingEdit != nullptr) {
    g_keysReachingEdit->push_back(wParam);
  }
  return ::CallWindowProcW(g_editProcedure, window, message, wParam, lParam);
}

// Watches what the control lets through to the edit child.
class WatchedCombo : public UIEditTextComboControl {
 public:
  void Watch() { g_editProcedure = SwapSavedEditProcedure(&WatchingEditProc); }
  void Unwatch() { static_cast<void>(SwapSavedEditProcedure(g_editProcedure)); }
};

// A combo control at (10, 10, 210, 34) in a live host, recording its messages.
class ComboFixture {
 public:
  ComboFixture() {
    combo = new WatchedCombo();
    // Attached before it is made, so that the combo box reports to the host's window.
    host.host->AddChild(combo, nullptr);
    combo->SetFrame(10, 10, 210, 34, kAnchorNear, kAnchorNear);
    combo->Create();
    combo->AddMessageHandler([this](CXMessage& message) {
      seen.emplace_back(message.GetName().GetData());
      return answer ? answer(message) : kMessageNotHandled;
    });
    g_keysReachingEdit = &keys;
  }
  ~ComboFixture() {
    g_keysReachingEdit = nullptr;
    if (combo->GetEditWindow() != nullptr) {
      combo->Unwatch();
    }
  }
  ComboFixture(const ComboFixture&) = delete;
  ComboFixture& operator=(const ComboFixture&) = delete;

  void Notify(WORD code) {
    ::SendMessageW(host.host->GetHWND(), WM_COMMAND, MAKEWPARAM(0, code),
                   reinterpret_cast<LPARAM>(combo->GetHWND()));
  }
  void SetShift(bool down) {
    BYTE state[256] = {};
    ::GetKeyboardState(state);
    state[VK_SHIFT] = down ? 0x80 : 0;
    ::SetKeyboardState(state);
  }

  ControlHost host;
  WatchedCombo* combo = nullptr;
  std::vector<std::string> seen;
  std::vector<WPARAM> keys;
  std::function<int32_t(CXMessage&)> answer;
};

TEST(UIEditTextComboControl, ComboBoxWithSubclassedEditChild) {
  ComboFixture fixture;
  const HWND window = fixture.combo->GetHWND();
  ASSERT_NE(window, nullptr);
  wchar_t className[32] = {};
  ::GetClassNameW(window, className, 32);
  EXPECT_EQ(_wcsicmp(className, L"ComboBox"), 0);
  // The combo box draws its own border; the rest of the style stays.
  const LONG_PTR wanted = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP;
  EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & wanted, wanted);
  const HWND edit = fixture.combo->GetEditWindow();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(::GetParent(edit), window);
  EXPECT_EQ(::SendMessageW(edit, WM_GETDLGCODE, 0, 0), 0x87);

  // The edit child has its own procedure back before the window goes.
  fixture.combo->Unwatch();
  fixture.combo->DestroySystemContext();
  EXPECT_EQ(fixture.combo->GetEditWindow(), nullptr);
  fixture.combo->Watch();  // Nothing to watch; the fixture's end puts nothing back.
}

TEST(UIEditTextComboControl, KeysBecomeMessagesTakenUnlessDeclined) {
  struct Case {
    const char* name;
    WPARAM key;
    bool shift;
    const char* message;
    int32_t answer;
    bool reachesEdit;
  };
  const Case cases[] = {
      {"tab taken", VK_TAB, false, "UIEditTextComboControl::tab", 0, false},
      {"shift tab taken", VK_TAB, true, "UIEditTextComboControl::backtab", 1, false},
      {"return taken", VK_RETURN, false, "UIEditTextComboControl::enter", 0, false},
      {"escape taken", VK_ESCAPE, false, "UIEditTextComboControl::escape-key", 0, false},
      {"tab declined", VK_TAB, false, "UIEditTextComboControl::tab", kMessageNotHandled, true},
      {"escape declined", VK_ESCAPE, false, "UIEditTextComboControl::escape-key",
       kMessageNotHandled, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ComboFixture fixture;
    ASSERT_NE(fixture.combo->GetEditWindow(), nullptr);
    fixture.combo->Watch();
    fixture.answer = [&row](CXMessage&) { return row.answer; };
    fixture.SetShift(row.shift);
    ::SendMessageW(fixture.combo->GetEditWindow(), WM_KEYDOWN, row.key, 1);
    fixture.SetShift(false);
    EXPECT_EQ(fixture.seen, std::vector<std::string>{row.message});
    EXPECT_EQ(fixture.keys.size(), row.reachesEdit ? 1u : 0u);
  }
  // Other keys pass straight on, with no message.
  ComboFixture fixture;
  fixture.combo->Watch();
  ::SendMessageW(fixture.combo->GetEditWindow(), WM_KEYDOWN, 'A', 1);
  EXPECT_TRUE(fixture.seen.empty());
  EXPECT_EQ(fixture.keys, std::vector<WPARAM>{'A'});
}

TEST(UIEditTextComboControl, HandlerDestroyingTheControlOnEnter) {
  ComboFixture fixture;
  fixture.combo->Watch();
  fixture.answer = [&fixture](CXMessage&) {
    fixture.combo->Unwatch();
    fixture.combo->Destroy();
    return 0;
  };
  // The window procedure must not touch the gone control.
  const HWND edit = fixture.combo->GetEditWindow();
  fixture.combo = new WatchedCombo();  // Windowless: the fixture's end puts nothing back.
  fixture.host.host->AddChild(fixture.combo, nullptr);
  ::SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(fixture.seen, std::vector<std::string>{"UIEditTextComboControl::enter"});
}

TEST(UIEditTextComboControl, FocusMessages) {
  ComboFixture fixture;
  fixture.Notify(CBN_SETFOCUS);
  fixture.Notify(CBN_KILLFOCUS);
  EXPECT_EQ(fixture.seen, (std::vector<std::string>{"UIEditTextComboControl::text-opened",
                                                    "UIEditTextComboControl::text-closed"}));
}

TEST(UIEditTextComboControl, TypedTextWithinTheLimitOrPutBack) {
  struct Case {
    const char* name;
    const wchar_t* typed;
    const char* kept;
    int changes;
  };
  const Case cases[] = {
      {"at the limit", L"abcde", "abcde", 1},
      {"past the limit", L"abcdef", "abc", 0},
      {"unchanged", L"abc", "abc", 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ComboFixture fixture;
    fixture.combo->SetTextLimit(5);
    fixture.combo->SetText("abc");
    fixture.combo->SetText("abcdef");  // Over the limit from code: ignored.
    EXPECT_STREQ(fixture.combo->GetText().GetData(), "abc");
    EXPECT_TRUE(fixture.seen.empty());
    ::SetWindowTextW(fixture.combo->GetEditWindow(), row.typed);
    fixture.Notify(CBN_EDITCHANGE);
    EXPECT_STREQ(fixture.combo->GetText().GetData(), row.kept);
    int changes = 0;
    for (const std::string& name : fixture.seen) {
      changes += name == "UIEditTextComboControl::text-changed" ? 1 : 0;
    }
    EXPECT_EQ(changes, row.changes);
  }
}

TEST(UIEditTextComboControl, LimitStartsAtTheEditFieldsLimit) {
  ControlHost host;
  auto* combo = new UIEditTextComboControl();
  EXPECT_EQ(combo->GetTextLimit(), 32767);
  const std::string atLimit(32767, 'x');
  combo->SetText(CXStringArgument(atLimit.data(), static_cast<int64_t>(atLimit.size())));
  EXPECT_EQ(combo->GetText().GetLength(), 32767);
  const std::string pastLimit(32768, 'y');
  combo->SetText(CXStringArgument(pastLimit.data(), static_cast<int64_t>(pastLimit.size())));
  EXPECT_EQ(combo->GetText().GetLength(), 32767);
  EXPECT_EQ(combo->GetText().GetData()[0], 'x');
  combo->Destroy();
}

}  // namespace
