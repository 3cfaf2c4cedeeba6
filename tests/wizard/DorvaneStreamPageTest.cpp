// DorvaneStreamPageTest.cpp - the stream page in a live wizard window: the chosen stream's
// name, the set-stream title of its next button, the choice sheet and its answer, and the
// page flow from it.
#include "wizard/DorvaneWindowStreamPage.h"

#include "FakeStreamService.h"
#include "WizardProgramRig.h"
#include "driver/UIDriver.h"

#include "wizard/DorvaneWindow.h"
#include "controls/TextPromptSheet.h"
#include "controls/UIPushButton.h"
#include "controls/UIZarnStaticText.h"
#include "window/support/WindowTestSupport.h"
#include "patch/DorvanePatchSettings.h"
#include "patch/DorvaneRunOptions.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/TextConfig.h"
#include "concurrency/CXFramework.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/support/TestFolder.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Test-side accessor to the stream page's private controls. It casts whatever page it is given to
// the stream page, so it must only be built from the page the wizard reports after
// ShowPage(kStreamPage).
class DorvaneWindowStreamPageTestApi {
 public:
  explicit DorvaneWindowStreamPageTestApi(DorvaneWindowPage* page)
      : m_page(static_cast<DorvaneWindowStreamPage*>(page)) {}
  // Each getter returns the page's own control pointer as it is, so tests press the real native
  // buttons and read the real shown text.
  UIZarnStaticText* StreamName() const { return m_page->m_streamName; }
  UIPushButton* Next() const { return m_page->m_next; }
  UIPushButton* Back() const { return m_page->m_back; }
  UIPushButton* ChangeStream() const { return m_page->m_changeStream; }

 private:
  DorvaneWindowStreamPage* m_page;
};

namespace {

using PageApi = DorvaneWindowStreamPageTestApi;

// Brackets a test with the framework's set-up and shutdown. Each test declares it first, so it is
// destroyed last, after the window layer and any rig.
struct FrameworkScope {
  FrameworkScope() { InitialiseFramework(); }
  ~FrameworkScope() { ShutDownFramework(); }
};
// Uses the window test fixture outside gtest's fixture handling: SetUp runs on construction and
// TearDown on destruction. TestBody stays empty because no test body runs through this object.
struct WindowLayerScope : WindowTest {
  WindowLayerScope() { SetUp(); }
  ~WindowLayerScope() override { TearDown(); }
  void TestBody() override {}
};

// "$dorvane_stream_name" with its argument, so the shown name can be read back.
void LoadStreamNameText() {
  // Only the stream-name key is registered, so the page's other keys show as their raw $ names;
  // the tests compare the next button's title against those raw keys.
  LoadLocalisationTable(
      TextConfig::ReadFromString(CXString("\"$dorvane_stream_name\" \"Stream: $1\"\r")));
}

// On each turn of the native message loop it also runs the current task host's queued tasks, so
// posted page messages and the sheet's opening get processed. The result is PumpUntil's.
bool RunLoopUntil(const std::function<bool()>& condition) {
  return PumpUntil([&condition] {
    CXTaskHost::GetCurrent()->RunTasks();
    return condition();
  });
}

// Reads at most 255 wide characters of the native title, then converts UTF-16 to UTF-8 so it can
// be compared with plain string expectations.
std::string WindowText(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return Text(CXStringUTF16::FromWideText(text).ToUTF8());
}

// The open choice sheet and its native window; null when none is open.
std::pair<TextPromptSheet*, CXUIWindow*> OpenSheet() {
  // Checks every open window for one whose first child is a TextPromptSheet. The first match wins,
  // so when several sheets are open only one is returned.
  for (CXUIWindow* window : OpenWindows()) {
    if (auto* sheet = dynamic_cast<TextPromptSheet*>(window->GetFirstChild())) {
      return {sheet, window};
    }
  }
  return {nullptr, nullptr};
}

// EnumChildWindows visits all descendants of parent. The callback stores into found the first
// child whose class name is ComboBox, ignoring case, and returns FALSE to stop the walk. Class
// names are read into a 32-character buffer.
HWND FindComboBox(HWND parent) {
  HWND found = nullptr;
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM result) -> BOOL {
        wchar_t name[32] = {};
        ::GetClassNameW(child, name, 32);
        if (::lstrcmpiW(name, L"ComboBox") != 0) {
          return TRUE;
        }
        *reinterpret_cast<HWND*>(result) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Asks the combo box for its entry count, then copies each entry's text in list order. Each entry
// is read into a 256-character buffer, so entries are expected to be shorter than that.
std::vector<std::string> ComboEntries(HWND combo) {
  std::vector<std::string> entries;
  const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t entry[256] = {};
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
    entries.push_back(Text(CXStringUTF16::FromWideText(entry).ToUTF8()));
  }
  return entries;
}

// A live wizard window whose settings hold the streams a sign-in gave, a (0) and b (1).
class StreamPageRig {
 public:
  // The run options are global, so they are reset and given the set-stream flag before the window
  // is created.
  explicit StreamPageRig(bool setStream = false) {
    GetRunOptions() = DorvaneRunOptions();
    GetRunOptions().streamSetupOnly = setStream;
    m_wizard = new DorvaneWindow();
    m_wizard->Create();
    m_window = CXUIWindow::OpenForWindowable(m_wizard, nullptr);
    m_window->SetVisible(true);
    DorvanePatchSettings& settings = m_wizard->GetSettings();
    // Listed as b then a, so the choice sheet's order can be seen to follow the ids rather than
    // this list. The current stream is a, named Zed.
    settings.streams = {{"b", "Alpha"}, {"a", "Zed"}};
    settings.streamId = "a";
    settings.streamName = "Zed";
  }
  // Cancels each open sheet first; OpenSheet is asked again after every cancel, so sheets are
  // closed one at a time. The window is destroyed only if it is still open, since a page step may
  // already have closed it. Then pending messages are drained and the global options are reset, so
  // the next rig starts clean.
  ~StreamPageRig() {
    while (TextPromptSheet* sheet = OpenSheet().first) {
      sheet->Finish(TextPromptSheet::kCancelButton);
    }
    const std::vector<CXUIWindow*> open = OpenWindows();
    if (std::find(open.begin(), open.end(), m_window) != open.end()) {
      m_window->Destroy();
    }
    DrainQueueForQuit();
    GetRunOptions() = DorvaneRunOptions();
  }
  DorvaneWindow* Wizard() const { return m_wizard; }
  DorvanePatchSettings& Settings() const { return m_wizard->GetSettings(); }
  // Shows the stream page and wraps the page the wizard then reports. The cast inside PageApi
  // relies on ShowPage having switched to the stream page.
  PageApi Show() {
    m_wizard->ShowPage(DorvaneWindowPage::kStreamPage);
    return PageApi(m_wizard->GetPage());
  }
  // Hands the page a selection answer carrying id as its text, without going through the sheet,
  // and returns the page's handler result.
  int32_t Select(const char* id) {
    CXMessageStringParam answer(kUserSelectedPatchStream, nullptr, id);
    return m_wizard->GetPage()->HandleMessage(answer);
  }

 private:
  DorvaneWindow* m_wizard = nullptr;  // The window's content; the window destroys it.
  CXUIWindow* m_window = nullptr;
};

// Rows cover both modes and the name text. EmptyName shows the prefix alone. In NameIsNotSearched,
// the $ sequences in the name must appear literally and not be replaced as further placeholders.
TEST(DorvaneWindowStreamPage, ShowsChosenNameAndNextTitle) {
  FrameworkScope framework;
  WindowLayerScope windows;
  LoadStreamNameText();
  const struct {
    const char* name;
    bool setStream;
    const char* streamName;
    const char* shown;
    const char* nextTitle;
  } cases[] = {
      {"Patch", false, "Zed", "Stream: Zed", "$dorvane_stream_next"},
      {"SetStream", true, "Zed", "Stream: Zed", "$dorvane_stream_done"},
      {"EmptyName", false, "", "Stream: ", "$dorvane_stream_next"},
      {"NameIsNotSearched", false, "$1 $(x)", "Stream: $1 $(x)", "$dorvane_stream_next"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh rig for each row, because the set-stream flag must be set before the window is
    // built.
    StreamPageRig rig(row.setStream);
    // Changed after the rig filled the settings but before Show, so the page picks up this name
    // when it is shown.
    rig.Settings().streamName = row.streamName;
    PageApi page = rig.Show();
    EXPECT_EQ(Text(page.StreamName()->GetText()), row.shown);
    // Only the mode decides the title: a set-stream run finishes on this page, while a patch run
    // goes on to later pages.
    EXPECT_EQ(WindowText(page.Next()->GetHWND()), row.nextTitle);
    EXPECT_TRUE(page.Next()->IsEnabled());
    EXPECT_TRUE(page.ChangeStream()->IsVisible());
  }
}

// Rows run in order against one page, so each depends on the one before. b is picked first. Then
// an unlisted id, an empty id and a wrong-case id each leave b/Alpha in place, and a finally
// switches back. The handler returns 0 whether or not the id was taken, and the list keeps its two
// streams.
TEST(DorvaneWindowStreamPage, SelectionTakesListedStreamsOnly) {
  FrameworkScope framework;
  WindowLayerScope windows;
  LoadStreamNameText();
  StreamPageRig rig;
  PageApi page = rig.Show();
  const struct {
    const char* name;
    const char* id;
    const char* streamId;
    const char* streamName;
  } cases[] = {
      {"Listed", "b", "b", "Alpha"},    {"SameAgain", "b", "b", "Alpha"},
      {"Unlisted", "c", "b", "Alpha"},  {"Empty", "", "b", "Alpha"},
      {"OtherCase", "A", "b", "Alpha"}, {"Back", "a", "a", "Zed"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(rig.Select(row.id), 0);
    EXPECT_EQ(Text(rig.Settings().streamId), row.streamId);
    EXPECT_EQ(Text(rig.Settings().streamName), row.streamName);
    // Containment only, because the shown text also carries the localised prefix.
    EXPECT_NE(Text(page.StreamName()->GetText()).find(row.streamName), std::string::npos);
    EXPECT_EQ(rig.Settings().streams.size(), 2u);
  }
}

// The click only starts the opening of the sheet, so the test pumps the loop until the sheet
// exists. The sheet must be modal and hold one combo box.
TEST(DorvaneWindowStreamPage, ChoiceSheetListsNamesInIdOrder) {
  FrameworkScope framework;
  WindowLayerScope windows;
  LoadStreamNameText();
  StreamPageRig rig;
  PageApi page = rig.Show();
  ::SendMessageW(page.ChangeStream()->GetHWND(), BM_CLICK, 0, 0);
  ASSERT_TRUE(RunLoopUntil([] { return OpenSheet().first != nullptr; }));
  const auto [sheet, window] = OpenSheet();
  EXPECT_TRUE(window->IsModal());
  const HWND combo = FindComboBox(window->GetHWND());
  ASSERT_NE(combo, nullptr);
  // a before b, whatever their names say; the current stream is selected.
  EXPECT_EQ(ComboEntries(combo), (std::vector<std::string>{"Zed", "Alpha"}));
  EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);

  ::SendMessageW(combo, CB_SETCURSEL, 1, 0);
  // No pumping before the checks: the answer, index 1, which is b/Alpha, is applied before Finish
  // returns.
  sheet->Finish(TextPromptSheet::kOkButton);
  EXPECT_EQ(Text(rig.Settings().streamId), "b");
  EXPECT_EQ(Text(rig.Settings().streamName), "Alpha");
  EXPECT_NE(Text(page.StreamName()->GetText()).find("Alpha"), std::string::npos);
}

// Buttons post their page steps rather than switching at once, so the loop runs until the wizard
// reports the target index. In patch mode, next leads to the check-patch page and back leads to
// the account page.
TEST(DorvaneWindowStreamPage, ButtonsPostPageSteps) {
  FrameworkScope framework;
  WindowLayerScope windows;
  const struct {
    const char* name;
    bool next;
    int32_t page;
  } cases[] = {
      {"Next", true, DorvaneWindowPage::kCheckPatchPage},
      {"Back", false, DorvaneWindowPage::kAccountPage},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    StreamPageRig rig;
    PageApi page = rig.Show();
    ::SendMessageW((row.next ? page.Next() : page.Back())->GetHWND(), BM_CLICK, 0, 0);
    EXPECT_TRUE(RunLoopUntil([&] { return rig.Wizard()->GetPageIndex() == row.page; }));
  }
}

// ---- The whole program: a set-stream run against the fake stream service ----

bool WaitForLogLine(const RunningProgram& program,
                    const WizardProgramRig& rig,
                    const std::string& logName,
                    const std::string& line) {
  // Polls the named log through WaitWhileRunning until some line matches the text exactly. A line
  // that only contains the text does not count.
  return WaitWhileRunning(program, [&] {
    const std::vector<std::string> lines = rig.LogLines(logName);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  });
}

// The program's visible, enabled native windows of the class (ASCII case ignored), and of the
// text when one is given, top to bottom.
std::vector<HWND> FindControls(const RunningProgram& program,
                               const char* className,
                               const char* text = nullptr) {
  // Filters the process's windows on visibility, enablement, class name and exact text. The result
  // is ordered by top edge, so index 0 is the topmost. std::sort is not stable, so windows sharing
  // a top edge come in no set order.
  std::vector<UIDriverWindow> found;
  for (const UIDriverWindow& window : ListProcessWindows(program.ProcessId())) {
    if (window.visible && window.enabled && _stricmp(window.className.c_str(), className) == 0 &&
        (text == nullptr || window.text == text)) {
      found.push_back(window);
    }
  }
  std::sort(found.begin(), found.end(), [](const UIDriverWindow& a, const UIDriverWindow& b) {
    return a.rect.top < b.rect.top;
  });
  std::vector<HWND> windows;
  for (const UIDriverWindow& window : found) {
    windows.push_back(window.hwnd);
  }
  return windows;
}

// Waits until the button shows and can be pressed, then presses it.
void PressButton(const RunningProgram& program, const char* title) {
  // An ASSERT inside a void helper only returns from the helper. On failure the message lists
  // every window of the process. When several buttons match, the topmost is pressed.
  std::vector<HWND> buttons;
  ASSERT_TRUE(WaitWhileRunning(program,
                               [&] {
                                 buttons = FindControls(program, "Button", title);
                                 return !buttons.empty();
                               }))
      << title << "\n"
      << DescribeWindows(ListProcessWindows(program.ProcessId()));
  ClickButton(buttons.front());
}

TEST(DorvaneWindowStreamPage, SetStreamRunKeepsPickedStream) {
  FakeStreamService service;
  ASSERT_TRUE(service.IsReady()) << service.Log();
  // The first answer lists streams b and a and names x as the default. The second is a 500 with an
  // empty body.
  service.SetAnswers({200, "good 1\rstream \"b B\"\rstream \"a A\"\rdefault-stream \"x\"\r"},
                     {500, ""});
  // The stream-check request is held until "check" is released, so the test can act while the
  // sign-in is in flight.
  FakeStreamTrouble hold;
  hold.holdUntil = "check";
  service.SetTrouble("streamcheck", hold);
  // The installation id contains a space, and it must reach the service escaped as inst%2042.
  const WizardProgramRig rig("stream-service-address \"" + service.Address() +
                             "\"\rinstallation-id \"inst 42\"\r");
  ASSERT_TRUE(rig.IsReady());
  ASSERT_TRUE(rig.Program().CopyDataFile("openssl.crt", service.TrustedCaPath()));
  const TestFolder target;

  RunningProgram wizard = rig.Start({"--target", target.Path(), "--setstream"});
  PressButton(wizard, "$dorvane_target_next");
  ASSERT_TRUE(WaitForLogLine(wizard, rig, "log.txt", "page 2"));
  std::vector<HWND> fields;
  ASSERT_TRUE(WaitWhileRunning(wizard, [&] {
    // FindControls orders the two fields top to bottom: user name first, then password, as the
    // request below shows.
    fields = FindControls(wizard, "RichEdit20W");
    return fields.size() == 2;
  }));
  TypeText(fields[0], "a b");
  TypeText(fields[1], "x&y~");
  PressButton(wizard, "$dorvane_account_next");
  // After the press, no window in the process may show the typed password in its text.
  for (const UIDriverWindow& window : ListProcessWindows(wizard.ProcessId())) {
    EXPECT_EQ(window.text.find("x&y~"), std::string::npos) << DescribeWindows({window});
  }

  // While the service holds its answer the sign-in runs, and a second start is refused.
  ASSERT_TRUE(service.WaitForRequests(1));
  // The hand-off payload is "--start" with its terminating NUL, 8 bytes in all. It is sent while
  // the request is held, and its reply must be 0.
  EXPECT_EQ(
      SendCopyData(wizard.WaitForWindow(), kCommandLineHandOffTag, std::string("--start\0", 8)), 0);
  service.Release("check");
  ASSERT_TRUE(WaitForLogLine(wizard, rig, "log.txt", "page 3"));
  // Exactly one request was made. The space is sent as %20, the & in the password as %26, ~ is
  // left as it is, and the installation id is escaped.
  EXPECT_EQ(service.Requests(),
            std::vector<std::string>{"/streams/ulmarqstreamcheck.php?u=a%20b&p=x%26y~&loc=US&id=" +
                                     rig.BundleId() + "&i=0&iid=inst%2042"});
  // "x" is not listed: the smallest id is chosen.
  EXPECT_TRUE(WaitForLogLine(wizard, rig, "log.txt", "status $dorvane_stream_name | A"));

  PressButton(wizard, "$dorvane_stream_change_stream");
  // The sheet logs the names in id order, A then B, not in the order the answer listed them.
  ASSERT_TRUE(WaitForLogLine(wizard, rig, "log.txt", "sheet $dorvane_stream_select | A | B"));
  std::vector<HWND> choices;
  ASSERT_TRUE(WaitWhileRunning(wizard, [&] {
    choices = FindControls(wizard, "ComboBox");
    return choices.size() == 1;
  }));
  ::SendMessageW(choices[0], CB_SETCURSEL, 1, 0);
  PressButton(wizard, "OK");
  EXPECT_TRUE(WaitForLogLine(wizard, rig, "log.txt", "status $dorvane_stream_name | B"));
  PressButton(wizard, "$dorvane_stream_done");
  EXPECT_EQ(wizard.WaitForExit(), 0);

  // Loads the settings saved for this bundle and target: the picked stream and the account that
  // was typed.
  DorvanePatchSettings saved;
  saved.Load(CXString(rig.BundleId().c_str()),
             CXFileSystem::FromWindowsPath(CXString(target.Path().c_str())));
  EXPECT_EQ(Text(saved.streamId), "b");
  EXPECT_EQ(Text(saved.streamName), "B");
  EXPECT_EQ(Text(saved.userName), "a b");
  EXPECT_EQ(Text(saved.password), "x&y~");

  // Signing in again for the same target keeps the saved stream over the answer's choice.
  service.SetTrouble("streamcheck", FakeStreamTrouble());
  // A separate log file, so lines from the first run cannot satisfy this run's waits.
  RunningProgram again = rig.Start({"--target", target.Path(), "--setstream"}, "log2.txt");
  PressButton(again, "$dorvane_target_next");
  ASSERT_TRUE(WaitForLogLine(again, rig, "log2.txt", "page 2"));
  PressButton(again, "$dorvane_account_next");  // The saved account fills both fields.
  ASSERT_TRUE(WaitForLogLine(again, rig, "log2.txt", "page 3"));
  // B, even though the answer still names x as the default and the smallest-id rule would give A.
  EXPECT_TRUE(WaitForLogLine(again, rig, "log2.txt", "status $dorvane_stream_name | B"));
  EXPECT_EQ(again.CloseAndWaitForExit(again.WaitForWindow()), 0);

  // Neither the password nor the query that carries it shows in what the runs noted.
  for (const char* logName : {"log.txt", "log2.txt"}) {
    for (const std::string& line : rig.LogLines(logName)) {
      EXPECT_EQ(line.find("x&y~"), std::string::npos) << line;
      EXPECT_EQ(line.find("x%26y~"), std::string::npos) << line;
      EXPECT_EQ(line.find("ulmarqstreamcheck"), std::string::npos) << line;
    }
  }
}

}  // namespace
