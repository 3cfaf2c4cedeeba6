// UIPushButtonTest.cpp - clicks and their veto, default and cancel keys, kinds, titles,
// metrics, alignment and the ownership of the button's bitmaps.
#include "controls/UIPushButton.h"

#include "concurrency/CXMessagePost.h"
#include "controls/support/ControlTestSupport.h"
#include "ui/support/TestControls.h"
#include "ui/support/TestElements.h"
#include "window/RunMessageLoop.h"
#include "window/support/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The override counts bounds-change notifications and does not call the base. The title test uses
// the count to see whether SetTitle caused one.
class CountingHost : public TestHostWindow {
 public:
  void NotifyChildBoundsChanged() override { ++boundsChanged; }
  int boundsChanged = 0;
};

class PushButtonTest : public ::testing::Test {
 protected:
  // The host is created and framed first. The button is created, added as its child and only then
  // framed. The handler records every message name, answers "preclick" with preclickAnswer and
  // answers 0 to everything else.
  void SetUp() override {
    host = new CountingHost();
    host->Create();
    host->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);
    button = new UIPushButton();
    button->Create();
    host->AddChild(button, nullptr);
    button->SetFrame(10, 10, 110, 34, kAnchorNear, kAnchorNear);
    button->AddMessageHandler([this](CXMessage& message) {
      seen.emplace_back(message.GetName().GetData());
      if (message.GetName().Equals("preclick")) {
        return preclickAnswer;
      }
      return 0;
    });
  }
  // The bitmap test destroys the host itself and leaves a fresh one here, so this call always has
  // a host to destroy.
  void TearDown() override { host->Destroy(); }

  LONG_PTR Style() { return ::GetWindowLongPtrW(button->GetHWND(), GWL_STYLE); }
  // The post is reached through the button's appearance instance. The one test that uses it
  // asserts that it is not null.
  CXMessagePost* Post() { return button->GetAppearance(nullptr).GetInstance()->GetMessagePost(); }

  // Declared as a member, so it exists for the whole test, before SetUp makes any window and after
  // TearDown destroys them.
  TestWindowServices services;
  CountingHost* host = nullptr;
  UIPushButton* button = nullptr;
  std::vector<std::string> seen;
  // 0 lets the click follow the preclick. Tests change it per case.
  int32_t preclickAnswer = 0;
};

TEST_F(PushButtonTest, ClickFollowsPreclickUnlessVetoed) {
  struct Case {
    int32_t answer;
    std::vector<std::string> expected;
  };
  // Answers of 0 and kMessageNotHandled let "click" follow "preclick". Any other answer, such as 1
  // or -5, stops it there. WM_COMMAND returns 0 in every case.
  const Case cases[] = {{0, {"preclick", "click"}},
                        {kMessageNotHandled, {"preclick", "click"}},
                        {1, {"preclick"}},
                        {-5, {"preclick"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    seen.clear();
    preclickAnswer = c.answer;
    // The parent window reflects the child's notification to the button's element.
    const LRESULT result = ::SendMessageW(host->GetHWND(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                                          reinterpret_cast<LPARAM>(button->GetHWND()));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(PushButtonTest, EnterAndEscapePostAClickOnlyForTheirEnabledVisibleButton) {
  struct Case {
    const char* name;
    int32_t kind;
    const char* command;
    bool enabled;
    bool visible;
    int32_t result;
    int posted;
  };
  // Each row is a kind, a hotkey command, enabled and visible flags, the expected RouteCommand
  // result and the number of clicks posted. A key of the wrong kind is kMessageNotHandled. A
  // disabled or hidden button of the right kind still answers 0, so it takes the key, but it posts
  // nothing.
  const Case cases[] = {
      {"default takes Enter", kPushButtonDefault, "win32-enter-hotkey", true, true, 0, 1},
      {"default lets Escape go", kPushButtonDefault, "win32-escape-hotkey", true, true,
       kMessageNotHandled, 0},
      {"cancel takes Escape", kPushButtonCancel, "win32-escape-hotkey", true, true, 0, 1},
      {"plain takes nothing", kPushButtonPlain, "win32-enter-hotkey", true, true,
       kMessageNotHandled, 0},
      {"disabled default", kPushButtonDefault, "win32-enter-hotkey", false, true, 0, 0},
      {"hidden cancel", kPushButtonCancel, "win32-escape-hotkey", true, false, 0, 0},
  };
  CXMessagePost* post = Post();
  ASSERT_NE(post, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button->SetButtonKind(c.kind);
    button->SetEnabled(c.enabled);
    button->SetVisible(c.visible);
    // The difference in the pending count isolates what this one RouteCommand posted.
    const int32_t before = post->GetPendingCount();
    CXMessage query(c.command, host);
    EXPECT_EQ(button->RouteCommand(kRouteToChildren, &query), c.result);
    EXPECT_EQ(post->GetPendingCount() - before, c.posted);
    // Cleared first, so only messages delivered by the loop below are compared. The loop drains
    // every pending post before the next case.
    seen.clear();
    while (post->DeliverOne()) {
    }
    // A posted click arrives later without a "preclick".
    const std::vector<std::string> expected =
        c.posted == 1 ? std::vector<std::string>{"click"} : std::vector<std::string>{};
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(PushButtonTest, KindSwitchesTheDefaultStyleAtOnce) {
  struct Step {
    int32_t kind;
    bool defaultStyle;
  };
  // Only the default kind sets BS_DEFPUSHBUTTON. Cancel and plain both clear it, and each change
  // shows in the style at once.
  const Step steps[] = {{kPushButtonDefault, true},
                        {kPushButtonCancel, false},
                        {kPushButtonDefault, true},
                        {kPushButtonPlain, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.kind);
    button->SetButtonKind(step.kind);
    EXPECT_EQ(button->GetButtonKind(), step.kind);
    EXPECT_EQ((Style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON, step.defaultStyle);
  }
}

TEST_F(PushButtonTest, TitleShowsAmpersandsLiterallyAndRepeatsChangeNothing) {
  button->SetTitle("Save & Quit");
  wchar_t text[64] = {};
  ::GetWindowTextW(button->GetHWND(), text, 64);
  // The window text doubles the ampersand so Windows does not take it as a mnemonic prefix.
  // GetTitle still returns the single ampersand.
  EXPECT_STREQ(text, L"Save && Quit");
  EXPECT_STREQ(button->GetTitle().GetData(), "Save & Quit");
  // Setting the same title again must not tell the host that a child's bounds changed.
  const int notified = host->boundsChanged;
  button->SetTitle("Save & Quit");
  EXPECT_EQ(host->boundsChanged, notified);
}

TEST_F(PushButtonTest, MetricsTable) {
  // An empty title leaves only the fixed metrics, which are listed below.
  button->SetTitle("");
  struct Case {
    UIElementMetric code;
    int32_t value;
  };
  const Case cases[] = {
      {UIElementMetric::PaddingLeft, 12},    {UIElementMetric::PaddingRight, 12},
      {UIElementMetric::PaddingTop, 10},     {UIElementMetric::PaddingBottom, 10},
      {UIElementMetric::Baseline, 28},       {UIElementMetric::MinimumWidth, 32},
      {UIElementMetric::PreferredWidth, 80}, {UIElementMetric::MinimumHeight, 24},
      {UIElementMetric::MaximumHeight, 24},  {UIElementMetric::PreferredHeight, 24},
      {UIElementMetric::InsetLeft, 4},       {UIElementMetric::InsetRight, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(button->GetMetric(c.code, nullptr), c.value);
  }
  // A title widens the button by its measured width (never a fixed pixel count).
  button->SetTitle("A much longer title for the button");
  const int32_t minimum = button->GetMetric(UIElementMetric::MinimumWidth, nullptr);
  EXPECT_GT(minimum, 32);
  // The preferred width is the larger of the measured minimum and 80.
  EXPECT_EQ(button->GetMetric(UIElementMetric::PreferredWidth, nullptr),
            minimum > 80 ? minimum : 80);
}

TEST_F(PushButtonTest, TextStyleAlignmentSetsTheWindowAlignment) {
  struct Case {
    int32_t align;
    LONG_PTR bits;
  };
  // 0, 1 and 2 map to left, center and right. The out-of-range 7 also gives right. BS_CENTER
  // equals BS_LEFT | BS_RIGHT, so masking with it picks out both alignment bits.
  const Case cases[] = {{0, BS_LEFT}, {1, BS_CENTER}, {2, BS_RIGHT}, {7, BS_RIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    CXTextStyle style;
    style.SetAlign(c.align);
    button->SetTextStyle(style);
    EXPECT_EQ(Style() & BS_CENTER, c.bits);
  }
}

// Counts the bitmaps the button makes and frees.
struct BitmapCount {
  // A function-local static is shared by both hooks. The test resets it to 0 after installing
  // them.
  static int& Live() {
    static int live = 0;
    return live;
  }
  // scaled chooses CreateHBITMAP, otherwise CreateHBITMAPUnscaled. Only a non-null bitmap is
  // counted.
  static HBITMAP Create(CXImage& image, bool scaled) {
    const HBITMAP bitmap = scaled ? image.CreateHBITMAP() : image.CreateHBITMAPUnscaled();
    if (bitmap != nullptr) {
      ++Live();
    }
    return bitmap;
  }
  // Every Destroy call lowers the count before the handle is deleted.
  static BOOL Destroy(HGDIOBJ object) {
    --Live();
    return ::DeleteObject(object);
  }
};

TEST_F(PushButtonTest, OwnsItsBitmapsSoTheGdiCountStaysFlat) {
  UIPushButtonBitmapCalls counting;
  counting.create = &BitmapCount::Create;
  counting.destroy = &BitmapCount::Destroy;
  // The earlier hooks are kept and put back before the test ends, so later tests get the normal
  // calls.
  const UIPushButtonBitmapCalls previous = ExchangeUIPushButtonBitmapCalls(counting);
  BitmapCount::Live() = 0;

  // The two images are made with different bytes, so each alternate SetImage is a real change.
  const CXRefPtr<CXImage> images[] = {MakeTestBmpImage(0x20), MakeTestBmpImage(0xE0)};
  ASSERT_NE(images[0], nullptr);
  HBITMAP shown = nullptr;
  // Over 20 alternating changes, each replaced bitmap must already be deleted, because
  // GetObjectType returns 0 for a deleted handle. Exactly one bitmap may stay alive.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    button->SetImage(images[i % 2]);
    const auto now =
        reinterpret_cast<HBITMAP>(::SendMessageW(button->GetHWND(), BM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(now, nullptr);
    if (shown != nullptr) {
      EXPECT_EQ(::GetObjectType(shown), 0u);  // The replaced bitmap is gone.
    }
    shown = now;
    EXPECT_EQ(BitmapCount::Live(), 1);
    EXPECT_NE(Style() & BS_BITMAP, 0);
  }
  // The same image again changes nothing.
  button->SetImage(images[1]);
  EXPECT_EQ(::GetObjectType(shown), static_cast<DWORD>(OBJ_BITMAP));

  // Clearing the image frees the last bitmap and drops BS_BITMAP from the style.
  button->SetImage(nullptr);
  EXPECT_EQ(BitmapCount::Live(), 0);
  EXPECT_EQ(Style() & BS_BITMAP, 0);

  // A window made again shows the image unscaled; the last bitmap goes with the window.
  button->SetImage(images[0]);
  // Destroying the system context frees the bitmap, and creating it again makes a new one for the
  // same image.
  button->DestroySystemContext();
  EXPECT_EQ(BitmapCount::Live(), 0);
  button->CreateSystemContext();
  EXPECT_EQ(BitmapCount::Live(), 1);
  EXPECT_NE(Style() & BS_BITMAP, 0);
  // The host is set to null after being destroyed, so it is not destroyed twice. The replacement
  // made below exists only for TearDown.
  host->Destroy();
  host = nullptr;
  EXPECT_EQ(BitmapCount::Live(), 0);

  // The hooks are restored before the replacement host is made.
  ExchangeUIPushButtonBitmapCalls(previous);
  host = new CountingHost();  // For TearDown.
}

// Buttons on a real top-level window, reached by Enter and Escape through the loop's own
// handling of a key-down.
class PushButtonLoopTest : public WindowTest {
 protected:
  // Each button's handler appends that button to clicks when it receives "click". Tests can then
  // tell which button was clicked.
  UIPushButton* AddButton(UIElement* parent, int32_t kind, int32_t y) {
    auto* added = new UIPushButton();
    added->Create();
    parent->AddChild(added, nullptr);
    added->SetFrame(10, y, 110, y + 24, kAnchorNear, kAnchorNear);
    added->SetButtonKind(kind);
    added->SetVisible(true);
    added->AddMessageHandler([this, added](CXMessage& message) {
      if (message.GetName().Equals("click")) {
        clicks.push_back(added);
      }
      return 0;
    });
    return added;
  }

  // Delivers what PostClick posted, wherever it went.
  void DeliverPosted(UIPushButton* any) {
    UIAppearanceInstance* instance = any->GetAppearance(nullptr).GetInstance();
    // If the button has no appearance instance, the main-thread singleton post is drained instead.
    CXMessagePost* post = instance != nullptr ? instance->GetMessagePost() : nullptr;
    if (post == nullptr) {
      post = CXMessagePostTask::GetMainThreadSingleton();
    }
    ASSERT_NE(post, nullptr);
    while (post->DeliverOne()) {
    }
  }

  // Only hwnd, message and key are filled. Every other MSG field stays zero.
  static MSG KeyDown(HWND hwnd, WPARAM key) {
    MSG message = {};
    message.hwnd = hwnd;
    message.message = WM_KEYDOWN;
    message.wParam = key;
    return message;
  }

  std::vector<UIPushButton*> clicks;
};

TEST_F(PushButtonLoopTest, EnterAndEscapeClickTheDefaultAndCancelButtons) {
  struct Case {
    const char* name;
    WPARAM key;
    bool enabled;
    bool visible;
    bool clicked;
  };
  // A disabled or hidden button still takes its key, so PreprocessLoopMessage returns true, but no
  // click is delivered.
  const Case cases[] = {
      {"Enter clicks the default button", VK_RETURN, true, true, true},
      {"Escape clicks the cancel button", VK_ESCAPE, true, true, true},
      {"disabled default: Enter still consumed", VK_RETURN, false, true, false},
      {"hidden cancel: Escape still consumed", VK_ESCAPE, true, false, false},
  };
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  UIPushButton* plain = AddButton(window, kPushButtonPlain, 10);
  UIPushButton* okButton = AddButton(window, kPushButtonDefault, 40);
  UIPushButton* cancelButton = AddButton(window, kPushButtonCancel, 70);
  // Keys arrive at the focused child; the loop looks in its top-level window.
  const HWND focused = plain->GetHWND();
  ASSERT_NE(focused, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIPushButton* target = c.key == VK_RETURN ? okButton : cancelButton;
    target->SetEnabled(c.enabled);
    target->SetVisible(c.visible);
    clicks.clear();
    // true means the loop consumed the key. The click is only posted at this point, so clicks must
    // still be empty.
    EXPECT_TRUE(PreprocessLoopMessage(KeyDown(focused, c.key)));
    EXPECT_TRUE(clicks.empty());  // Posted, not sent.
    DeliverPosted(plain);
    const std::vector<UIPushButton*> expected =
        c.clicked ? std::vector<UIPushButton*>{target} : std::vector<UIPushButton*>{};
    EXPECT_EQ(clicks, expected);
    // Reset after each case, so the next case starts from an enabled, visible button.
    target->SetEnabled(true);
    target->SetVisible(true);
  }
}

TEST_F(PushButtonLoopTest, KeysGoOnWhenNoButtonHasTheirKind) {
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  UIPushButton* plain = AddButton(window, kPushButtonPlain, 10);
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    SCOPED_TRACE(static_cast<int>(key));
    // No default or cancel button exists, so the key is not taken and the loop passes it on.
    EXPECT_FALSE(PreprocessLoopMessage(KeyDown(plain->GetHWND(), key)));
  }
  // Once the kind is given, the same key is taken.
  plain->SetButtonKind(kPushButtonCancel);
  EXPECT_TRUE(PreprocessLoopMessage(KeyDown(plain->GetHWND(), VK_ESCAPE)));
  DeliverPosted(plain);
  EXPECT_EQ(clicks, std::vector<UIPushButton*>{plain});
}

}  // namespace
