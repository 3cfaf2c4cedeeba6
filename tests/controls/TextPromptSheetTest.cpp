// TextPromptSheetTest.cpp - the prompt sheet: its size and button row for short, long and tall
// messages and long titles, the three ready-made forms as modal sheets, the messages and the
// callback an answer gives, Enter in an entry, the longer-text slot, and closing while the
// owner's handler closes the owner window. Text is measured at a fixed 7 pixels per UTF-16
// unit through the GDI call table; heights come from the real font.
#include "controls/TextPromptSheet.h"

#include "controls/TextPromptTextView.h"
#include "controls/UIEditTextControl.h"
#include "controls/UIPopupMenuButton.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "controls/support/ControlTestSupport.h"
#include "window/CXMenu.h"
#include "window/CXUIWindowable.h"
#include "window/RunMessageLoop.h"
#include "window/support/WindowTestSupport.h"
#include "graphics/ZarnGdiCalls.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXSafePointer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

class TextPromptSheetTestApi {
 public:
  // Holds only the pointer and reaches the sheet's member controls so tests can check their
  // visibility and frames. It must not be used after Finish or a press, which destroy the sheet.
  explicit TextPromptSheetTestApi(TextPromptSheet* sheet) : m_sheet(sheet) {}
  UIZarnStaticText* Message() const { return m_sheet->m_messageText; }
  UIEditTextControl* Entry() const { return m_sheet->m_textbox; }
  UIEditTextControl* SecondEntry() const { return m_sheet->m_textboxB; }
  UIPopupMenuButton* ChoiceList() const { return m_sheet->m_choicesPopupMenuButton; }
  TextPromptTextView* TextView() const { return m_sheet->m_textView; }
  UIPushButton* Ok() const { return m_sheet->m_okayButton; }
  UIPushButton* Cancel() const { return m_sheet->m_cancelButton; }
  UIPushButton* Third() const { return m_sheet->m_thirdButton; }

 private:
  TextPromptSheet* m_sheet;
};

namespace {

// Every UTF-16 unit measures 7 x 16 while it lives.
class FixedAdvanceMeasure {
 public:
  // Copies the current call table, replaces only its drawText entry and keeps the table it
  // replaced, so the destructor can put that one back.
  FixedAdvanceMeasure() {
    ZarnGdiCalls calls = GetZarnGdiCalls();
    calls.drawText = &Measure;
    m_previous = ExchangeZarnGdiCalls(calls);
  }
  ~FixedAdvanceMeasure() { static_cast<void>(ExchangeZarnGdiCalls(m_previous)); }
  FixedAdvanceMeasure(const FixedAdvanceMeasure&) = delete;
  FixedAdvanceMeasure& operator=(const FixedAdvanceMeasure&) = delete;

 private:
  static int WINAPI Measure(HDC dc, LPCWSTR text, int count, LPRECT box, UINT format) {
    if ((format & DT_CALCRECT) == 0) {
      return ::DrawTextW(dc, text, count, box, format);
    }
    box->right = box->left + 7 * count;
    box->bottom = box->top + 16;
    return 16;
  }

  ZarnGdiCalls m_previous;
};

// What the owner received: the message name, the sheet's pressed button then, its strings.
struct OwnerNote {
  std::string name;
  // Holds GetPressedButton at the time of the message, or -99 when the sender is not a sheet.
  int32_t pressed;
  std::vector<std::string> strings;
};

// Converts each text to std::string so results compare directly against vectors of string
// literals.
std::vector<std::string> Strings(const std::vector<CXString>& texts) {
  std::vector<std::string> out;
  for (const CXString& text : texts) {
    out.emplace_back(text.GetData());
  }
  return out;
}

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

// A press of the button through its parent window, as the native button reports it.
void Press(UIPushButton* button) {
  // The command goes to the button's native parent with the button's window as lParam, as a real
  // click reports it. The control id in wParam is 0.
  const HWND window = button->GetHWND();
  ASSERT_NE(window, nullptr);
  ::SendMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
}

// Notes its own end, so that a call through a destroyed copy of a callable shows.
struct Liveness {
  // Copyable so that a lambda capturing it can be stored in a std::function. Each copy has its own
  // flag, so only a destroyed copy reads false.
  Liveness() = default;
  Liveness(const Liveness&) = default;
  Liveness& operator=(const Liveness&) = delete;
  ~Liveness() { live = false; }
  volatile bool live = true;  // Volatile: the store in the destructor must happen.
};

class TextPromptSheetTest : public WindowTest {
 protected:
  // Builds the owner: a 600 x 400 windowable opened in its own window. Its handler records confirm
  // and cancelled messages into notes, then runs ownerHandler, so a test can act from inside the
  // owner's answer.
  void SetUp() override {
    WindowTest::SetUp();
    ownerContent = new CXUIWindowable();
    ownerContent->SetFrame(0, 0, 600, 400, 0, 0);
    ownerContent->Create();
    ownerWindow = CXUIWindow::OpenForWindowable(ownerContent, nullptr);
    ASSERT_NE(ownerWindow, nullptr);
    ownerContent->AddMessageHandler([this](CXMessage& message) {
      const std::string name = message.GetName().GetData();
      if (name == "confirm" || name == "cancelled") {
        // The sender tells which sheet answered. The strings stay empty unless the message is a
        // CXMessageStringParam.
        auto* sheet = dynamic_cast<TextPromptSheet*>(message.GetSender());
        const auto* strings = dynamic_cast<CXMessageStringParam*>(&message);
        notes.push_back(
            {name, sheet != nullptr ? sheet->GetPressedButton() : -99,
             strings != nullptr ? Strings(strings->GetStrings()) : std::vector<std::string>()});
        if (ownerHandler) {
          ownerHandler();
        }
        return 0;
      }
      return kMessageNotHandled;
    });
  }
  // Keeps the callback's calls.
  void Watch(TextPromptSheet* sheet) {
    // Records into calls, kept apart from notes, so a test can see the callback run even when no
    // message reaches the owner.
    sheet->SetCompletionCallback([this](int32_t button, const std::vector<CXString>& texts) {
      calls.push_back({"callback", button, Strings(texts)});
    });
  }

  FactoriesStarted factories;
  // Built with the fixture, so measuring in SetUp and in the test uses 7 pixels per unit. The
  // previous table returns when the fixture is destroyed.
  FixedAdvanceMeasure measure;
  CXUIWindowable* ownerContent = nullptr;
  CXUIWindow* ownerWindow = nullptr;
  std::vector<OwnerNote> notes;
  std::vector<OwnerNote> calls;
  // Empty unless a test sets it. When set, it runs inside the owner's handler after the note is
  // taken.
  std::function<void()> ownerHandler;
};

// A modal sheet disables every other top-level window, even one with no tie to its owner, and the
// answer enables them all again.
TEST_F(TextPromptSheetTest, ShowMessageIsModalSheetWithOnlyOk) {
  CXUIWindow* other = MakeWindow(700, 100, 200, 100);
  other->SetVisible(true);
  TextPromptSheet* sheet = TextPromptSheet::ShowMessage(ownerContent, "Done.");
  ASSERT_NE(sheet, nullptr);
  CXSafePointer<UIElement> alive(sheet);
  auto* window = dynamic_cast<CXUIWindowSheet*>(sheet->GetParent());
  ASSERT_NE(window, nullptr);
  const HWND sheetWindow = window->GetHWND();
  EXPECT_TRUE(window->IsVisible());
  EXPECT_FALSE(::IsWindowEnabled(ownerWindow->GetHWND()));
  EXPECT_FALSE(::IsWindowEnabled(other->GetHWND()));
  EXPECT_TRUE(::IsWindowEnabled(sheetWindow));

  TextPromptSheetTestApi api(sheet);
  // The short message keeps the narrow width of 450. The sheet's width and the window's client
  // width agree, and Ok sits 24 from the right edge and 20 above the bottom.
  EXPECT_EQ(sheet->GetWidth(), 450);
  EXPECT_EQ((window->GetClientBox().m_x1 - window->GetClientBox().m_x0), 450);
  EXPECT_TRUE(api.Ok()->IsVisible());
  EXPECT_FALSE(api.Cancel()->IsVisible());
  EXPECT_FALSE(api.Third()->IsVisible());
  EXPECT_FALSE(api.Entry()->IsVisible());
  EXPECT_FALSE(api.ChoiceList()->IsVisible());
  EXPECT_FALSE(api.TextView()->GetElement()->IsVisible());
  EXPECT_EQ(api.Ok()->GetFrameBox().m_x1, 450 - 24);
  EXPECT_EQ(api.Ok()->GetFrameBox().m_y1, sheet->GetHeight() - 20);
  EXPECT_EQ(sheet->GetMetric(UIElementMetric::MinimumWidth, nullptr), 450);
  EXPECT_EQ(sheet->GetMetric(UIElementMetric::PreferredHeight, nullptr), sheet->GetHeight());

  Watch(sheet);
  Press(api.Ok());
  // The press destroys the sheet and its window during SendMessageW, so the safe pointer is
  // already null when it returns.
  EXPECT_EQ(alive.Get(), nullptr);
  EXPECT_FALSE(::IsWindow(sheetWindow));
  EXPECT_TRUE(::IsWindowEnabled(ownerWindow->GetHWND()));
  EXPECT_TRUE(::IsWindowEnabled(other->GetHWND()));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pressed, 0);
  EXPECT_TRUE(notes.empty());  // No confirm message was named.
  // What remains is the owner window and the other window.
  EXPECT_EQ(OpenWindows().size(), 2u);
}

TEST_F(TextPromptSheetTest, SizeFollowsTheMessage) {
  struct Case {
    const char* name;
    std::string message;
    int32_t width;
    bool cut;  // The message is taller than 700 and cut there.
  };
  const Case cases[] = {
      {"ShortStaysNarrow", "Done.", 450, false},
      // About 11 lines at 402 pixels, 5 at 952: a third of the narrow height and less.
      {"ManyWrappedLinesGoWide", Repeat("word ", 120), 1000, false},
      // Line breaks keep the height at any width: not below two thirds, so narrow.
      {"ShortLinesStayNarrow", Repeat("line\n", 12) + "end", 450, false},
      {"TallIsCut", Repeat("line\n", 80) + "end", 450, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPromptSheet* sheet = TextPromptSheet::ShowMessage(ownerContent, c.message.c_str());
    TextPromptSheetTestApi api(sheet);
    EXPECT_EQ(sheet->GetWidth(), c.width);
    const Box2i message = api.Message()->GetFrameBox();
    EXPECT_EQ(message.m_x0, 24);
    EXPECT_EQ(message.m_y0, 15);
    EXPECT_EQ(message.m_x1, c.width - 24);
    // The text width is the sheet width less 24 on each side, 402 at 450. The message box is the
    // measured height plus 6, cut at 700 when taller.
    const int32_t measured = api.Message()->MeasureText(c.width - 48) + 6;
    EXPECT_EQ(measured > 700, c.cut);
    EXPECT_EQ((message.m_y1 - message.m_y0), c.cut ? 700 : measured);
    // Below the message: 13, then the button row and 20 below it.
    EXPECT_EQ(sheet->GetHeight(), message.m_y1 + 13 + api.Ok()->GetHeight() + 20);
    EXPECT_EQ(api.Ok()->GetFrameBox().m_x1, c.width - 24);
    // Finishing each sheet before the next row keeps one sheet at a time on the same owner.
    sheet->Finish(TextPromptSheet::kOkButton);
  }
}

TEST_F(TextPromptSheetTest, ButtonRowRightToLeftAndLongTitlesWiden) {
  TextPromptSheet* sheet =
      TextPromptSheet::ShowQuestion(ownerContent, "Go on?", "confirm", "Yes", "No");
  TextPromptSheetTestApi api(sheet);
  EXPECT_EQ(sheet->GetWidth(), 450);
  EXPECT_TRUE(api.Cancel()->IsVisible());
  EXPECT_EQ(api.Cancel()->GetFrameBox().m_x1, 450 - 24);
  // The buttons are placed right to left, 12 apart: Cancel at the right margin, then the third
  // button, then Ok.
  EXPECT_EQ(api.Ok()->GetFrameBox().m_x1, api.Cancel()->GetFrameBox().m_x0 - 12);
  sheet->SetThirdButtonTitle("Later");
  EXPECT_TRUE(api.Third()->IsVisible());
  EXPECT_EQ(api.Third()->GetFrameBox().m_x1, api.Cancel()->GetFrameBox().m_x0 - 12);
  EXPECT_EQ(api.Ok()->GetFrameBox().m_x1, api.Third()->GetFrameBox().m_x0 - 12);
  EXPECT_EQ(api.Ok()->GetFrameBox().m_y1, sheet->GetHeight() - 20);
  sheet->Finish(TextPromptSheet::kCancelButton);

  // Each title is 84 units, 588 pixels at the fixed advance. Two of them cannot fit in 450 less
  // the margins, so the sheet widens and the row spans it from 24 to its width less 24.
  const std::string longTitle = Repeat("Really ", 12);
  sheet = TextPromptSheet::ShowQuestion(ownerContent, "Go on?", "confirm", longTitle.c_str(),
                                        longTitle.c_str());
  TextPromptSheetTestApi wide(sheet);
  EXPECT_GT(sheet->GetWidth(), 450);
  EXPECT_EQ(wide.Ok()->GetFrameBox().m_x0, 24);
  EXPECT_EQ(wide.Cancel()->GetFrameBox().m_x1, sheet->GetWidth() - 24);
  EXPECT_EQ(wide.Ok()->GetFrameBox().m_x1, wide.Cancel()->GetFrameBox().m_x0 - 12);
  EXPECT_EQ(wide.Message()->GetFrameBox().m_x1, sheet->GetWidth() - 24);
  sheet->Finish(TextPromptSheet::kCancelButton);
}

TEST_F(TextPromptSheetTest, EmptySecondTitleLeavesOkOnlyAndEscapeDoesNothing) {
  TextPromptSheet* sheet =
      TextPromptSheet::ShowQuestion(ownerContent, "Go on?", "confirm", "Yes", "");
  CXSafePointer<UIElement> alive(sheet);
  TextPromptSheetTestApi api(sheet);
  EXPECT_TRUE(api.Ok()->IsVisible());
  EXPECT_FALSE(api.Cancel()->IsVisible());
  EXPECT_EQ(api.Ok()->GetFrameBox().m_x1, 450 - 24);
  const HWND top = GetTopLevelAncestor(api.Ok()->GetHWND());

  // The key goes straight to the key handler of the sheet's top-level window. DeliverPosted then
  // runs whatever the sheet posted, so an answer that was posted rather than sent would still
  // show.
  MSG escape = {top, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  static_cast<void>(HandleEscapeKey(top, escape));
  DeliverPosted(sheet);
  ASSERT_NE(alive.Get(), nullptr);
  EXPECT_FALSE(::IsWindowEnabled(ownerWindow->GetHWND()));
  EXPECT_TRUE(notes.empty());

  MSG enter = {top, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(HandleEnterKey(top, enter));
  DeliverPosted(sheet);
  EXPECT_EQ(alive.Get(), nullptr);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].name, "confirm");
  EXPECT_EQ(notes[0].pressed, 0);
  EXPECT_TRUE(::IsWindowEnabled(ownerWindow->GetHWND()));
}

// Ok and the third button both send the confirm message, while Cancel sends only when a cancel
// message is named. Every press runs the callback once with the pressed index and leaves the owner
// enabled.
TEST_F(TextPromptSheetTest, EachButtonSendsItsMessageAndRunsTheCallback) {
  struct Case {
    const char* name;
    int32_t button;
    const char* cancelMessage;
    std::vector<std::string> expectedNotes;
  };
  const Case cases[] = {
      {"OkConfirms", 0, "", {"confirm"}},
      {"CancelWithoutNameSendsNothing", 1, "", {}},
      {"CancelSendsCancelMessage", 1, "cancelled", {"cancelled"}},
      {"ThirdConfirms", 2, "cancelled", {"confirm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notes.clear();
    calls.clear();
    TextPromptSheet* sheet =
        TextPromptSheet::ShowQuestion(ownerContent, "Go on?", "confirm", "Yes", "No");
    CXSafePointer<UIElement> alive(sheet);
    sheet->SetThirdButtonTitle("Later");
    sheet->SetCancelMessage(c.cancelMessage);
    Watch(sheet);
    TextPromptSheetTestApi api(sheet);
    // The array index equals the pressed value the sheet reports: 0 for Ok, 1 for Cancel, 2 for
    // the third button.
    UIPushButton* buttons[] = {api.Ok(), api.Cancel(), api.Third()};
    Press(buttons[c.button]);
    EXPECT_EQ(alive.Get(), nullptr);
    std::vector<std::string> names;
    for (const OwnerNote& note : notes) {
      names.push_back(note.name);
      EXPECT_EQ(note.pressed, c.button);
      EXPECT_TRUE(note.strings.empty());
    }
    EXPECT_EQ(names, c.expectedNotes);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pressed, c.button);
    EXPECT_TRUE(::IsWindowEnabled(ownerWindow->GetHWND()));
  }
}

TEST_F(TextPromptSheetTest, ChoiceSheetSendsTheChosenKey) {
  const TextPromptSheet::Choices choices = {{"b", "Bee"}, {"a", "Ay"}, {"c", "Sea"}};
  struct Case {
    const char* name;
    const char* current;
    int32_t choose;  // -1: leave the selection as the sheet set it.
    int32_t expectedIndex;
    const char* expectedKey;
  };
  const Case cases[] = {
      {"CurrentKeySelected", "b", -1, 1, "b"},
      {"OtherEntryChosen", "b", 2, 1, "c"},
      {"UnknownKeySelectsNothing", "z", -1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notes.clear();
    TextPromptSheet* sheet =
        TextPromptSheet::ShowChoicePrompt(ownerContent, "Pick one", choices, c.current, "confirm");
    TextPromptSheetTestApi api(sheet);
    ASSERT_TRUE(api.ChoiceList()->IsVisible());
    // The menu does not keep the given order: Ay comes first and Sea last, so the current key b
    // stands at index 1.
    CXRefPtr<CXMenu> menu = api.ChoiceList()->GetMenu();
    ASSERT_EQ(menu->GetItemCount(), 3);
    EXPECT_STREQ(menu->GetItemTitle(0).GetData(), "Ay");
    EXPECT_STREQ(menu->GetItemTitle(2).GetData(), "Sea");
    EXPECT_EQ(api.ChoiceList()->GetSelectedIndex(), c.expectedIndex);
    // The list stands below the message, across the sheet.
    EXPECT_EQ(api.ChoiceList()->GetFrameBox().m_y0, api.Message()->GetFrameBox().m_y1 + 13);
    EXPECT_EQ(api.ChoiceList()->GetFrameBox().m_x1, sheet->GetWidth() - 24);
    // Choosing index 2 picks Sea, whose key c is sent. An unknown current key leaves nothing
    // selected and sends an empty key.
    if (c.choose >= 0) {
      api.ChoiceList()->SetSelectedIndex(c.choose);
    }
    Press(api.Ok());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].strings, std::vector<std::string>{c.expectedKey});
  }
}

TEST_F(TextPromptSheetTest, EnterInEntryFinishesAsOkEvenWithOkDisabled) {
  TextPromptSheet* sheet =
      TextPromptSheet::ShowQuestion(ownerContent, "Name?", "confirm", "OK", "Cancel");
  CXSafePointer<UIElement> alive(sheet);
  TextPromptSheetTestApi api(sheet);
  // An empty starting text leaves Ok disabled until the entry holds text.
  sheet->ShowTextEntry("");
  ASSERT_TRUE(api.Entry()->IsVisible());
  EXPECT_FALSE(api.Ok()->IsEnabled());
  EXPECT_EQ(api.Entry()->GetFrameBox().m_y0, api.Message()->GetFrameBox().m_y1 + 13);

  // A typed text enables OK; an empty one disables it again.
  api.Entry()->SetText("Ann");
  // The change message is handed to the entry after each SetText, and Ok's state follows the text
  // as of that message.
  CXMessage changed("UIEditTextControl::text-changed", api.Entry());
  static_cast<void>(api.Entry()->HandleMessage(changed));
  EXPECT_TRUE(api.Ok()->IsEnabled());
  api.Entry()->SetText("");
  static_cast<void>(api.Entry()->HandleMessage(changed));
  EXPECT_FALSE(api.Ok()->IsEnabled());

  // No change message follows "Bo", so Ok stays disabled. A Return character in the entry still
  // finishes as button 0 and sends the entry's text.
  api.Entry()->SetText("Bo");
  ::SendMessageW(api.Entry()->GetHWND(), WM_CHAR, VK_RETURN, 0);
  EXPECT_EQ(alive.Get(), nullptr);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].pressed, 0);
  EXPECT_EQ(notes[0].strings, std::vector<std::string>{"Bo"});
}

TEST_F(TextPromptSheetTest, CallbackRunsWhenOwnerIsGone) {
  auto* owner = new UICustomControl();
  owner->Create();
  ownerContent->AddChild(owner, nullptr);
  // The owner control is destroyed while its sheet is up. The press then sends no message but
  // still runs the callback and enables the owner's window again.
  TextPromptSheet* sheet = TextPromptSheet::ShowQuestion(owner, "Go on?", "confirm", "Yes", "No");
  CXSafePointer<UIElement> alive(sheet);
  Watch(sheet);
  owner->Destroy();
  TextPromptSheetTestApi api(sheet);
  Press(api.Ok());
  EXPECT_EQ(alive.Get(), nullptr);
  EXPECT_TRUE(notes.empty());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pressed, 0);
  EXPECT_TRUE(::IsWindowEnabled(ownerWindow->GetHWND()));
}

TEST_F(TextPromptSheetTest, OwnerForceClosingItsWindowDuringTheAnswerLeavesNothing) {
  TextPromptSheet* sheet =
      TextPromptSheet::ShowQuestion(ownerContent, "Quit?", "confirm", "Quit", "Stay");
  CXSafePointer<UIElement> alive(sheet);
  CXSafePointer<UIElement> ownerAlive(ownerWindow);
  // The sheet's own callback dies with it; only a copy taken before the owner message may run.
  sheet->SetCompletionCallback(
      [this, check = Liveness()](int32_t button, const std::vector<CXString>& texts) {
        // check is copied along with the lambda. If the copy that runs has already been destroyed,
        // the recorded name shows it.
        calls.push_back({check.live ? "callback" : "destroyed callback", button, Strings(texts)});
      });
  const HWND sheetWindow = sheet->GetWindow()->GetHWND();
  // Force-closes the owner window from inside the owner's confirm handler, so the sheet and its
  // owner are torn down while the sheet is still answering.
  ownerHandler = [this] {
    CXMessage forceClose("ForceClose", nullptr);
    static_cast<void>(ownerWindow->HandleMessage(forceClose));
  };
  TextPromptSheetTestApi api(sheet);
  Press(api.Ok());
  EXPECT_EQ(alive.Get(), nullptr);
  EXPECT_EQ(ownerAlive.Get(), nullptr);
  EXPECT_FALSE(::IsWindow(sheetWindow));
  ASSERT_EQ(notes.size(), 1u);
  ASSERT_EQ(calls.size(), 1u);  // The callback still runs, once.
  EXPECT_EQ(calls[0].name, "callback");
  EXPECT_EQ(calls[0].pressed, 0);
  // Neither the sheet's window nor the owner's is left open.
  EXPECT_TRUE(OpenWindows().empty());
}

// A view that records what the sheet asks of it.
class RecordingTextView : public TextPromptPlainTextView {
 public:
  // Make has the maker's shape, so ExchangeTextViewMaker takes it. The dynamic_cast below then
  // proves the sheet used this maker.
  static TextPromptTextView* Make() { return new RecordingTextView(); }
};

TEST_F(TextPromptSheetTest, TextViewSlotIsHiddenUntilShownAndThenCollected) {
  // The maker is swapped only around Create, where the sheet builds its text view. Restoring it
  // straight after keeps later sheets on the previous maker.
  const TextPromptSheet::TextViewMaker previous =
      TextPromptSheet::ExchangeTextViewMaker(&RecordingTextView::Make);
  // Built directly with no owner, so this sheet never gets a window.
  auto* sheet = new TextPromptSheet(nullptr);
  sheet->Create();
  TextPromptSheet::ExchangeTextViewMaker(previous);
  CXSafePointer<UIElement> alive(sheet);
  TextPromptSheetTestApi api(sheet);
  auto* view = dynamic_cast<RecordingTextView*>(api.TextView());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->UsesStyleSheetColors());
  EXPECT_FALSE(view->IsVisible());
  EXPECT_EQ(view->GetParent(), sheet);

  view->SetText("Terms");
  view->SetVisible(true);
  // With no entry shown, GetEnteredText reads the visible view.
  EXPECT_STREQ(sheet->GetEnteredText().GetData(), "Terms");
  sheet->Relayout();
  EXPECT_EQ(view->GetFrameBox().m_y0, api.Message()->GetFrameBox().m_y1 + 13);
  // The view ends 54 above the sheet's bottom, leaving that space for the button row.
  EXPECT_EQ(view->GetFrameBox().m_y1, sheet->GetHeight() - 54);
  // The entry, when shown, wins over the view.
  sheet->ShowTextEntry("Ann");
  EXPECT_STREQ(sheet->GetEnteredText().GetData(), "Ann");
  EXPECT_FALSE(view->IsVisible());

  // A sheet that never had a window still ends when answered.
  Watch(sheet);
  // Even without a window, Finish destroys the sheet and runs the callback once with the entry's
  // text.
  sheet->Finish(TextPromptSheet::kOkButton);
  EXPECT_EQ(alive.Get(), nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].strings, std::vector<std::string>{"Ann"});
}

}  // namespace
