// DorvaneAppTest.cpp - the application object: its menus, and its answers to commands with
// and without a visible window.
#include "wizard/DorvaneApp.h"

#include "window/CXMenu.h"
#include "window/support/WindowTestSupport.h"
#include "io/CXLocalisation.h"
#include "io/TextConfig.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXMessage.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the application object asked of its actions.
struct RecordedActions {
  // Counts and records each call the application object makes through its actions.
  int windowsOpened = 0;
  std::vector<std::pair<CXUIWindow*, std::string>> messages;
  std::vector<std::string> addresses;

  // The lambdas capture this, so the record must outlive the application object; each test
  // declares it before its AppScope.
  DorvaneAppActions Make() {
    DorvaneAppActions actions;
    actions.openWizardWindow = [this] { ++windowsOpened; };
    actions.showMessage = [this](CXUIWindow* owner, const CXString& text) {
      messages.emplace_back(owner, Text(text));
    };
    actions.openAddress = [this](const CXString& address) { addresses.push_back(Text(address)); };
    return actions;
  }
};

// The application object and its menu-bar menus, released at the end as at shut-down.
struct AppScope {
  explicit AppScope(RecordedActions& actions) : app(std::make_unique<DorvaneApp>(actions.Make())) {}
  // The application object is released before the menu-bar menus, in the order of shut-down.
  ~AppScope() {
    app.reset();
    CXMenu::ReleaseMenuBarMenus();
  }
  std::unique_ptr<DorvaneApp> app;
};

std::vector<std::string> Items(const CXMenu* menu) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < menu->GetItemCount(); ++i) {
    // Each item appears as "title=command"; a separator shows as "-=".
    items.push_back(Text(menu->GetItemTitle(i)) + "=" + Text(menu->GetItemCommand(i)));
  }
  return items;
}

int32_t Send(DorvaneApp& app, const char* name) {
  // A plain message with no sender.
  CXMessage message(name, nullptr);
  return app.HandleMessage(message);
}

int32_t CommandStatus(DorvaneApp& app, const char* command) {
  // Asks whether the command is available. In these tests an available command answers 0 and any
  // other -11.
  CXMessageStringParam query("update-command-status", nullptr, command);
  return app.HandleMessage(query);
}

void SetHelpAddress(const char* address) {
  // Replaces the localisation with one key holding the address, written between quotes as given.
  LoadLocalisationTable(TextConfig::ReadFromString(
      CXString(("\"$dorvane_help_url\" \"" + std::string(address) + "\"\r").c_str())));
}

TEST(DorvaneApp, BuildsFileEditHelpMenusThenOpensWizard) {
  RecordedActions actions;
  AppScope scope(actions);
  // Making the application object already opens the wizard window once.
  EXPECT_EQ(actions.windowsOpened, 1);
  // The File menu has a plain title, while the other menus take localisation keys.
  EXPECT_EQ(Text(scope.app->GetFileMenu()->GetTitle()), "File");
  EXPECT_EQ(Items(scope.app->GetFileMenu()),
            (std::vector<std::string>{"$dorvane_menu_close=close-front-window"}));
  EXPECT_EQ(Text(scope.app->GetEditMenu()->GetTitle()), "$dorvane_menu_edit");
  EXPECT_EQ(
      Items(scope.app->GetEditMenu()),
      (std::vector<std::string>{"$dorvane_menu_undo=edit-undo", "$dorvane_menu_redo=edit-redo",
                                "-=", "$dorvane_menu_cut=edit-cut", "$dorvane_menu_copy=edit-copy",
                                "$dorvane_menu_paste=edit-paste", "$dorvane_menu_clear=edit-clear",
                                "$dorvane_menu_select_all=edit-select-all"}));
  EXPECT_EQ(Text(scope.app->GetHelpMenu()->GetTitle()), "$dorvane_menu_help");
  EXPECT_EQ(Items(scope.app->GetHelpMenu()),
            (std::vector<std::string>{"$dorvane_menu_patch_help=show-help",
                                      "$dorvane_menu_about=about-app"}));
  EXPECT_EQ(scope.app->GetFileMenu()->GetState(), CXMenuState::MenuBar);
}

TEST(DorvaneApp, CommandsWithoutVisibleWindow) {
  RecordedActions actions;
  AppScope scope(actions);
  const struct {
    const char* command;
    int32_t status;
  } statuses[] = {
      {"show-help", 0},
      {"about-app", 0},
      {"close-front-window", -11},
      {"bring-all-windows-to-front", -11},
      {"bring-window-to-front", -11},  // No sender.
      {"edit-copy", -11},              // No focused field to answer it.
      {"unknown-command", -11},
  };
  for (const auto& row : statuses) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(CommandStatus(*scope.app, row.command), row.status);
  }
  // Closing the front window answers 0 even with nothing to close, while bringing windows to the
  // front is not handled.
  EXPECT_EQ(Send(*scope.app, "close-front-window"), 0);
  EXPECT_EQ(Send(*scope.app, "bring-all-windows-to-front"), kMessageNotHandled);
  EXPECT_EQ(Send(*scope.app, "open-application"), kMessageNotHandled);

  EXPECT_EQ(Send(*scope.app, "about-app"), 0);
  ASSERT_EQ(actions.messages.size(), 1u);
  // With no visible window the about message has no owner.
  EXPECT_EQ(actions.messages[0].first, nullptr);
  EXPECT_EQ(actions.messages[0].second, "$dorvane_about");

  // An empty help address opens nothing.
  SetHelpAddress("");
  EXPECT_EQ(Send(*scope.app, "show-help"), 0);
  EXPECT_TRUE(actions.addresses.empty());
  SetHelpAddress("https%3a%2F%2Fh%2Fa+b%20c");
  EXPECT_EQ(Send(*scope.app, "show-help"), 0);
  EXPECT_EQ(actions.addresses, (std::vector<std::string>{"https://h/a b c"}));
  // Empties the address again, so later tests get no help address.
  SetHelpAddress("");
}

// The window layer for one test, every window destroyed at the end.
struct WindowLayerScope : WindowTest {
  // Lets a plain TEST hold WindowTest's setup and teardown as a local; TestBody only makes the
  // class concrete.
  WindowLayerScope() { SetUp(); }
  ~WindowLayerScope() override { TearDown(); }
  void TestBody() override {}
};

TEST(DorvaneApp, CommandsGoToFirstVisibleWindow) {
  WindowLayerScope windows;
  RecordedActions actions;
  AppScope scope(actions);
  CXUIWindow* hidden = MakeWindow(10, 10, 100, 100);
  CXUIWindow* front = MakeWindow(20, 20, 100, 100);
  front->SetVisible(true);
  // Showing the window takes effect through messages, so the test waits until it is visible.
  ASSERT_TRUE(PumpUntil([front] { return IsWindowVisible(front->GetHWND()) != FALSE; }));
  EXPECT_EQ(CommandStatus(*scope.app, "close-front-window"), 0);
  EXPECT_EQ(CommandStatus(*scope.app, "bring-all-windows-to-front"), 0);

  EXPECT_EQ(Send(*scope.app, "about-app"), 0);
  ASSERT_EQ(actions.messages.size(), 1u);
  // The about message is owned by the one visible window.
  EXPECT_EQ(actions.messages[0].first, front);

  EXPECT_EQ(Send(*scope.app, "close-front-window"), 0);
  EXPECT_EQ(CXUIWindow::GetFirstVisibleWindow(), nullptr);
  const std::vector<CXUIWindow*> left = OpenWindows();
  // Only the visible window is closed; the hidden one is still in the list.
  EXPECT_NE(std::find(left.begin(), left.end(), hidden), left.end());
}

}  // namespace
