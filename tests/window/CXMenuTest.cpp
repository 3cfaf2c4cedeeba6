// CXMenuTest.cpp - menu items, status, hotkeys, native menus, the menu bar and the draining
// of a contextual menu's choice.
#include "window/CXMenu.h"

#include "window/CXUIWindow.h"
#include "window/support/WindowTestSupport.h"
#include "concurrency/CXMessage.h"
#include "datanodes/DNMemoryValue.h"
#include "io/CXLocalisation.h"
#include "foundation/CXStringUTF16.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records what reaches it and answers from a table (not handled by default).
class RecordingOwner : public CXMessageTarget {
 public:
  // Builds one key per message and records it in arrival order. A menu message adds "#" and its
  // item index, so "open" from item 0 becomes "open#0". A string parameter adds ":" and the
  // string. The reply comes from answers under the same key; a key with no entry gets
  // kMessageNotHandled.
  int32_t HandleMessage(CXMessage& message) override {
    std::string name = message.GetName().GetData();
    if (auto* item = dynamic_cast<CXMenuMessage*>(&message)) {
      name += "#" + std::to_string(item->GetItemIndex());
    }
    if (auto* status = dynamic_cast<CXMessageStringParam*>(&message)) {
      name += ":" + std::string(status->GetString().GetData());
    }
    received.push_back(name);
    const auto answer = answers.find(name);
    return answer != answers.end() ? answer->second : kMessageNotHandled;
  }
  std::vector<std::string> received;
  std::map<std::string, int32_t> answers;

  // Counts only entries that match the whole key, so "redo#0" is not counted under "redo".
  size_t Count(const std::string& name) const {
    size_t count = 0;
    for (const std::string& entry : received) {
      count += entry == name ? 1 : 0;
    }
    return count;
  }
};

// A menu that releases its creator's reference at the end of the scope.
struct MenuHolder {
  // The menu starts with the one reference its creator holds, and the destructor gives that
  // reference back.
  explicit MenuHolder(CXMessageTarget* owner) : menu(new CXMenu(owner)) {}
  ~MenuHolder() { menu->Release(); }
  CXMenu* menu;
};

// The buffer is zero-filled, so an item without text, or a failed read, yields an empty string.
// Text longer than 127 characters is cut.
std::wstring NativeItemText(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

// Only the message and key fields are set. The modifiers come from the thread's key state, which
// HeldKeys sets.
MSG KeyDown(WPARAM key) {
  MSG message = {};
  message.message = WM_KEYDOWN;
  message.wParam = key;
  return message;
}

// Presses keys for GetKeyState of the calling thread, and lets them go at the end.
class HeldKeys {
 public:
  // 0x80 is the high bit, which GetKeyState reports as "down". The destructor clears it again, so
  // later tests start with no keys held.
  explicit HeldKeys(std::vector<BYTE> keys) : m_keys(std::move(keys)) { Set(0x80); }
  ~HeldKeys() { Set(0); }

 private:
  // Reads the thread's whole keyboard state first, so keys that are not listed keep their current
  // state. Only the listed entries are overwritten.
  void Set(BYTE value) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    for (BYTE key : m_keys) {
      state[key] = value;
    }
    SetKeyboardState(state);
  }
  std::vector<BYTE> m_keys;
};

// Each row runs the title and flags through BuildItemText. A lone ampersand before a blank comes
// out as three ampersands. Tab and newline bytes become spaces. Accelerator text follows a tab,
// with the modifiers in Ctrl, Shift, Alt order. 46 is the key code that the text names Delete.
// kHotkeyHidden leaves the accelerator text out.
TEST(CXMenu, BuildsItemTextWithMnemonicsAndAccelerators) {
  struct Case {
    const char* name;
    const char* title;
    int32_t flags;
    const char* expected;
  };
  const Case cases[] = {
      {"Plain", "Open", 0, "Open"},
      {"AmpersandBeforeBlank", "Save & Quit", 0, "Save &&& Quit"},
      {"ControlBytesBlank", "a\tb\nc", 0, "a b c"},
      {"CtrlShiftZ", "Redo", 'Z' | kHotkeyShift, "Redo\tCtrl+Shift+Z"},
      {"CtrlAltShift", "X", 'K' | kHotkeyShift | kHotkeyAlt, "X\tCtrl+Shift+Alt+K"},
      {"CtrlDelete", "Remove", 46, "Remove\tCtrl+Delete"},
      {"HiddenAccelerator", "Copy", 'C' | kHotkeyHidden, "Copy"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(std::string(CXMenu::BuildItemText(test.title, test.flags).GetData()), test.expected);
  }
}

// SelectItem counts items from 1, so SelectItem(menu, 1) reaches item 0. The first call sends
// "open#0", which is answered 0, so the result is true. Item 1 has no command, so only
// "menu-select#1" is sent. Once "open#0" has no answer, the call goes on to "menu-select#0", whose
// -7 makes it return false.
TEST(CXMenu, SelectItemSendsCommandThenMenuSelect) {
  RecordingOwner owner;
  MenuHolder holder(&owner);
  CXMenu* menu = holder.menu;
  EXPECT_EQ(menu->AddItem("Open", "open", 0), 0);
  EXPECT_EQ(menu->AddItem("About", "", 0), 1);
  EXPECT_EQ(menu->GetItemCommand(0), CXString("open"));
  EXPECT_TRUE(menu->GetItemCommand(1).IsEmpty());
  EXPECT_EQ(menu->GetItemMessage(0)->GetItemIndex(), 0);
  // An index past the last item gives an empty title, not a failure.
  EXPECT_TRUE(menu->GetItemTitle(7).IsEmpty());
  EXPECT_EQ(menu->FindItemByTitle("About"), 1);
  // The title search is case-sensitive, and -1 means no match.
  EXPECT_EQ(menu->FindItemByTitle("about"), -1);

  owner.answers["open#0"] = 0;
  EXPECT_TRUE(CXMenu::SelectItem(menu, 1));
  owner.answers["menu-select#1"] = 0;
  EXPECT_TRUE(CXMenu::SelectItem(menu, 2));
  // An unhandled command falls back to "menu-select".
  owner.answers.erase("open#0");
  owner.answers["menu-select#0"] = -7;
  EXPECT_FALSE(CXMenu::SelectItem(menu, 1));
  EXPECT_EQ(owner.received,
            (std::vector<std::string>{"open#0", "menu-select#1", "open#0", "menu-select#0"}));
}

// An answer of -7 to an item's command status disables it. An answer of 0 enables it, even after
// SetItemEnabled(false). An item without a command is asked with "update-menu-status" and its
// index instead; when that goes unhandled, its state is left alone.
TEST(CXMenu, StatusAnswersEnableDisableOrLeaveItems) {
  RecordingOwner owner;
  MenuHolder holder(&owner);
  CXMenu* menu = holder.menu;
  menu->AddItem("Cut", "cut", 0);
  menu->AddItem("Copy", "copy", 0);
  menu->AddItem("Other", "", 0);
  menu->SetItemEnabled(1, false);
  owner.answers["update-command-status:cut"] = -7;
  owner.answers["update-command-status:copy"] = 0;
  menu->UpdateAllItemStatus();
  EXPECT_FALSE(menu->IsItemEnabled(0));
  EXPECT_TRUE(menu->IsItemEnabled(1));
  EXPECT_TRUE(menu->IsItemEnabled(2));  // Unhandled: unchanged.
  EXPECT_EQ(owner.Count("update-menu-status#2"), 1u);
}

// A hotkey fires only when the modifiers match exactly. A missing Shift fails, and an extra Alt
// fails. A match sends the item's command message, so each successful call adds one record.
TEST(CXMenu, HotkeyFiresOnExactChordOnly) {
  RecordingOwner owner;
  MenuHolder holder(&owner);
  CXMenu* menu = holder.menu;
  menu->AddItem("Redo", "redo", 'Z' | kHotkeyShift);
  menu->AddItem("Erase", "erase", 46);
  owner.answers["redo#0"] = 0;
  owner.answers["erase#1"] = 0;
  EXPECT_FALSE(CXMenu::MatchHotkey(menu, 'Z'));
  EXPECT_FALSE(CXMenu::MatchHotkey(menu, 'Z' | kHotkeyAlt | kHotkeyShift));
  EXPECT_TRUE(CXMenu::MatchHotkey(menu, 'Z' | kHotkeyShift));
  EXPECT_TRUE(CXMenu::MatchHotkey(menu, 46));
  EXPECT_EQ(owner.Count("redo#0"), 1u);
  EXPECT_EQ(owner.Count("erase#1"), 1u);

  // A disabled item lets the key through; so does a vetoed one.
  menu->SetItemEnabled(0, false);
  EXPECT_FALSE(CXMenu::MatchHotkey(menu, 'Z' | kHotkeyShift));
  menu->SetItemEnabled(0, true);
  // The owner's answer of -7 to "prepare-hotkey" stops the search before any command is sent, so
  // the count of "redo#0" stays at 1.
  owner.answers["prepare-hotkey"] = -7;
  EXPECT_FALSE(CXMenu::MatchHotkey(menu, 'Z' | kHotkeyShift));
  EXPECT_EQ(owner.Count("redo#0"), 1u);
  // The vetoed item stays usable from the menu.
  EXPECT_TRUE(CXMenu::SelectItem(menu, 1));

  // A hidden accelerator is no hotkey; a submenu is searched.
  owner.answers.erase("prepare-hotkey");
  // The submenu's items report to their own owner, so "deep#0" is answered by subOwner. The hidden
  // 'H' item is not matched.
  RecordingOwner subOwner;
  MenuHolder sub(&subOwner);
  sub.menu->AddItem("Deep", "deep", 'D');
  sub.menu->AddItem("Hidden", "hidden", 'H' | kHotkeyHidden);
  subOwner.answers["deep#0"] = 0;
  menu->AddSubmenu("More", sub.menu);
  EXPECT_TRUE(CXMenu::MatchHotkey(menu, 'D'));
  EXPECT_FALSE(CXMenu::MatchHotkey(menu, 'H'));
}

// HandleHotkeyMessage searches only the menus added to the menu bar. It takes Ctrl and Shift from
// the thread's key state, which is why each call sits inside HeldKeys. The unattached menu has the
// same chord but is never reached.
TEST(CXMenu, HotkeyMessageSearchesMenuBarMenusWithCtrlHeld) {
  RecordingOwner owner;
  MenuHolder holder(&owner);
  CXMenu* menu = holder.menu;
  menu->AddItem("Redo", "redo", 'Z' | kHotkeyShift);
  owner.answers["redo#0"] = 0;
  MenuHolder unattached(&owner);
  unattached.menu->AddItem("Other", "other", 'Z' | kHotkeyShift);

  // Not a menu-bar menu yet: nothing.
  {
    HeldKeys keys({VK_CONTROL, VK_SHIFT});
    EXPECT_FALSE(CXMenu::HandleHotkeyMessage(KeyDown('Z')));
  }
  menu->AddToMenuBar();
  {
    HeldKeys keys({VK_CONTROL});
    EXPECT_FALSE(CXMenu::HandleHotkeyMessage(KeyDown('Z')));  // Ctrl+Z is not Ctrl+Shift+Z.
  }
  {
    HeldKeys keys({VK_CONTROL, VK_SHIFT});
    EXPECT_TRUE(CXMenu::HandleHotkeyMessage(KeyDown('Z')));
    // A key-down of the Ctrl key itself is not treated as a hotkey.
    EXPECT_FALSE(CXMenu::HandleHotkeyMessage(KeyDown(VK_CONTROL)));
  }
  EXPECT_FALSE(CXMenu::HandleHotkeyMessage(KeyDown('Z')));  // Without Ctrl.
  EXPECT_EQ(owner.Count("redo#0"), 1u);
  EXPECT_EQ(owner.Count("other#0"), 0u);
  // AddToMenuBar took a reference that RemoveFromMenuBar gives back, leaving only the holder's
  // reference.
  menu->RemoveFromMenuBar();
  EXPECT_EQ(menu->GetReferenceCount(), 1);
}

// Runs a step when a message of the given name arrives.
class ActingOwner : public CXMessageTarget {
 public:
  ActingOwner(std::string name, std::function<void()> step)
      : m_name(std::move(name)), m_step(std::move(step)) {}
  // The step is swapped out for null before it is called, so it runs at most once, even if it
  // causes this message to arrive again. Every message is reported as unhandled.
  int32_t HandleMessage(CXMessage& message) override {
    if (m_step && m_name == message.GetName().GetData()) {
      std::exchange(m_step, nullptr)();
    }
    return kMessageNotHandled;
  }

 private:
  std::string m_name;
  std::function<void()> m_step;
};

// A menu whose memory its deletion keeps, so that a test can make a new menu at the address
// of one destroyed, as the allocator is free to do: a walk that took the stale address for
// the old menu would reach the new one.
class KeptMemoryMenu : public CXMenu {
 public:
  using CXMenu::CXMenu;

  // Allocation is the ordinary global one. Deletion only stores the address in s_kept, so the
  // memory stays reserved for MakeWhereTheLastOneWas.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* memory) { s_kept = memory; }

  // A new menu of owner where the last one deleted was.
  static KeptMemoryMenu* MakeWhereTheLastOneWas(CXMessageTarget* owner) {
    // Placement new builds the menu in the kept memory. Clearing s_kept hands that memory to the
    // new menu, so it is not placed twice.
    return ::new (std::exchange(s_kept, nullptr)) KeptMemoryMenu(owner);
  }
  // Frees the memory of the last deleted menu. Tests call it after releasing the successor, whose
  // deletion put its memory back into s_kept.
  static void FreeKept() { ::operator delete(std::exchange(s_kept, nullptr)); }

 private:
  static inline void* s_kept = nullptr;
};

// The newer menu's owner answers "prepareclick" by releasing the victim and building the successor
// at the same address. The walk must not send the message to the victim or to the successor, even
// though the address matches. Afterwards the thread's list holds the successor and then the newer
// menu.
TEST(CXMenu, PreparationSkipsAMenuDestroyedByAnotherMenusHandler) {
  RecordingOwner victimOwner;
  RecordingOwner successorOwner;
  CXMenu* victim = new KeptMemoryMenu(&victimOwner);  // Older: prepared after the newer one.
  const CXMenu* const victimAddress = victim;
  victim->AddItem("Paste", "paste", 0);
  CXMenu* successor = nullptr;
  ActingOwner killer("prepareclick", [&] {
    std::exchange(victim, nullptr)->Release();
    successor = KeptMemoryMenu::MakeWhereTheLastOneWas(&successorOwner);
  });
  MenuHolder newer(&killer);
  newer.menu->AddItem("Copy", "copy", 0);
  CXMenu::PrepareActiveMenus();
  EXPECT_EQ(victim, nullptr);
  ASSERT_EQ(successor, victimAddress);
  EXPECT_EQ(victimOwner.Count("prepareclick"), 0u);
  EXPECT_EQ(successorOwner.Count("prepareclick"), 0u);  // Made after the walk began.
  const std::vector<CXMenu*> left = CXMenu::GetThreadMenus();
  EXPECT_EQ(left, (std::vector<CXMenu*>{successor, newer.menu}));
  // The release deletes the successor, which only stores its memory in s_kept, so FreeKept is what
  // actually frees it.
  successor->Release();
  KeptMemoryMenu::FreeKept();
}

// The older menu is searched first. Its owner's "prepare-hotkey" handler destroys the victim and
// puts a successor with the same Ctrl+Q item on the menu bar. The search finds no match: the older
// menu's key is 'X', the victim is gone, and the successor came after the search began.
TEST(CXMenu, HotkeySearchSkipsAMenuDestroyedByAnotherMenusHandler) {
  RecordingOwner victimOwner;
  RecordingOwner successorOwner;
  successorOwner.answers["quit#0"] = 0;
  CXMenu* victim = nullptr;
  CXMenu* successor = nullptr;
  ActingOwner killer("prepare-hotkey", [&] {
    std::exchange(victim, nullptr)->Release();
    successor = KeptMemoryMenu::MakeWhereTheLastOneWas(&successorOwner);
    successor->AddItem("Quit", "quit", 'Q');
    successor->AddToMenuBar();
    successor->Release();  // The menu bar's reference is the last one.
  });
  MenuHolder older(&killer);  // Searched first.
  older.menu->AddItem("Copy", "copy", 'X');
  older.menu->AddToMenuBar();
  victim = new KeptMemoryMenu(&victimOwner);
  const CXMenu* const victimAddress = victim;
  victim->AddItem("Quit", "quit", 'Q');
  victim->AddToMenuBar();
  victim->Release();  // The menu bar's reference is the last one.
  {
    HeldKeys keys({VK_CONTROL});
    EXPECT_FALSE(CXMenu::HandleHotkeyMessage(KeyDown('Q')));
  }
  EXPECT_EQ(victim, nullptr);
  ASSERT_EQ(successor, victimAddress);
  EXPECT_EQ(victimOwner.Count("quit#0"), 0u);
  EXPECT_EQ(successorOwner.Count("quit#0"), 0u);  // Made after the search began.
  older.menu->RemoveFromMenuBar();
  // Removing the successor from the menu bar drops its last reference. Its memory goes to s_kept,
  // and FreeKept then frees it.
  successor->RemoveFromMenuBar();
  KeptMemoryMenu::FreeKept();
}

class CXMenuWindowTest : public WindowTest {};

// When the visible front window has no menu bar, the hotkey is not handled. After
// SetHasMenuBar(true), the same chord fires.
TEST_F(CXMenuWindowTest, HotkeysSkippedWhenFrontWindowHasNoMenuBar) {
  RecordingOwner owner;
  MenuHolder holder(&owner);
  holder.menu->AddItem("Redo", "redo", 'Z');
  owner.answers["redo#0"] = 0;
  holder.menu->AddToMenuBar();
  CXUIWindow* window = MakeWindow(100, 100, 200, 100);
  window->SetHasMenuBar(false);
  window->SetVisible(true);
  {
    HeldKeys keys({VK_CONTROL});
    EXPECT_FALSE(CXMenu::HandleHotkeyMessage(KeyDown('Z')));
    window->SetHasMenuBar(true);
    EXPECT_TRUE(CXMenu::HandleHotkeyMessage(KeyDown('Z')));
  }
  holder.menu->RemoveFromMenuBar();
}

// The window's native bar lists the menu-bar menus in the order they were added, with each menu's
// title. The "-" item becomes a disabled separator. SetItemCheck with 2 gives a radio check.
// Accelerator text follows a tab.
TEST_F(CXMenuWindowTest, MenuBarShowsMenuBarMenusInOrderWithNativeItems) {
  RecordingOwner owner;
  MenuHolder file(&owner);
  file.menu->SetTitle("File");
  file.menu->AddItem("Open", "open", 'O');
  file.menu->AddItem("-", "", 0);
  file.menu->AddItem("Radio", "radio", 0);
  file.menu->SetItemCheck(2, 2);
  file.menu->AddToMenuBar();
  MenuHolder edit(&owner);
  edit.menu->SetTitle("Edit");
  edit.menu->AddItem("Undo", "undo", 'Z');
  edit.menu->AddToMenuBar();

  CXUIWindow* window = MakeWindow(100, 100, 300, 200);
  HMENU bar = GetMenu(window->GetHWND());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(NativeItemText(bar, 0), L"File");
  EXPECT_EQ(NativeItemText(bar, 1), L"Edit");
  HMENU filePopup = GetSubMenu(bar, 0);
  ASSERT_NE(filePopup, nullptr);
  EXPECT_TRUE(file.menu->OwnsNativeMenu(filePopup));
  EXPECT_EQ(NativeItemText(filePopup, 0), L"Open\tCtrl+O");
  MENUITEMINFOW info = {};
  info.cbSize = sizeof(info);
  // Asks only for the type and state fields, which are the only ones the checks below read.
  info.fMask = MIIM_FTYPE | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoW(filePopup, 1, TRUE, &info));
  EXPECT_NE(info.fType & MFT_SEPARATOR, 0u);
  EXPECT_NE(info.fState & MFS_DISABLED, 0u);
  ASSERT_TRUE(GetMenuItemInfoW(filePopup, 2, TRUE, &info));
  EXPECT_NE(info.fType & MFT_RADIOCHECK, 0u);
  EXPECT_NE(info.fState & MFS_CHECKED, 0u);

  // A menu command by position reaches the owner through the menu that built the popup.
  owner.answers["open#0"] = 0;
  // wParam carries the item position and lParam the popup handle. Position 0 of the File popup is
  // "Open".
  SendMessageW(window->GetHWND(), WM_MENUCOMMAND, 0, reinterpret_cast<LPARAM>(filePopup));
  EXPECT_EQ(owner.Count("open#0"), 1u);

  // Turning the bar off releases the native menus.
  window->SetHasMenuBar(false);
  EXPECT_EQ(GetMenu(window->GetHWND()), nullptr);
  EXPECT_EQ(file.menu->GetNativeMenuCount(), 0u);
  EXPECT_EQ(edit.menu->GetNativeMenuCount(), 0u);
  file.menu->RemoveFromMenuBar();
  edit.menu->RemoveFromMenuBar();
}

// CreateNativePopup registers a popup with the menu. The posted WM_MENUCOMMAND picks position 1,
// "Second". DrainMenuCommands handles it at once, and DestroyNativeMenu leaves the menu with no
// native menus.
TEST_F(CXMenuWindowTest, ContextualMenuChoiceIsPerformedBeforeTrackingReturns) {
  RecordingOwner owner;
  MenuHolder holder(&owner);
  CXMenu* menu = holder.menu;
  menu->AddItem("First", "first", 0);
  menu->AddItem("Second", "second", 0);
  owner.answers["second#1"] = 0;
  CXUIWindow* window = MakeWindow(100, 100, 300, 200);

  // The choice waits in the queue as the popup leaves it; draining performs it at once.
  HMENU popup = CXMenu::CreateNativePopup(menu, "test");
  PostMessageW(window->GetHWND(), WM_MENUCOMMAND, 1, reinterpret_cast<LPARAM>(popup));
  CXMenu::DrainMenuCommands();
  EXPECT_EQ(owner.Count("second#1"), 1u);
  CXMenu::DestroyNativeMenu(menu, popup);
  EXPECT_EQ(menu->GetNativeMenuCount(), 0u);

  // Without a foreground window of ours the element's own window owns the popup.
  UIElement* child = new UIElement();
  window->AddChild(child, nullptr);
  // The owner is checked only when the foreground window is none of the program's windows.
  if (CXUIWindow::FromHWND(GetForegroundWindow()) == nullptr) {
    EXPECT_EQ(CXMenu::ChooseContextualMenuOwner(child), window->GetHWND());
  }

  // A smoke run of the real popup, ended by a posted Escape.
  PostMessageW(window->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(CXMenu::TrackAsContextualMenu(menu, child, Vector2i(150, 150)), -1);
  EXPECT_EQ(menu->GetNativeMenuCount(), 0u);
  // Status was asked for every item before it showed.
  EXPECT_GE(owner.Count("update-command-status:first"), 1u);
  // An empty menu shows nothing.
  MenuHolder empty(&owner);
  // With no items, tracking returns -1 straight away.
  EXPECT_EQ(CXMenu::TrackAsContextualMenu(empty.menu, child, Vector2i(0, 0)), -1);
  DrainQueueForQuit();
}

// LoadItems appends after "Existing", so the three list entries land at indices 1 to 3. A child's
// key becomes the command, and its "title" is localised. The appended child has no key, so it has
// no command message. "quit" has no title: the global table turns the empty key into an empty
// title, while the given localiser wraps it as "<>".
TEST(CXMenu, LoadItemsReadsUxListInOrderWithLocalisedTitles) {
  DNValueRef texts = DNMemoryValue::Create();
  // The global table maps "$menu_test_open" to "Open file". The "global table" case relies on that
  // mapping.
  texts->SetChildData(DNData::FromString("$menu_test_open"), DNData::FromString("Open file"));
  LoadLocalisationTable(texts);

  DNValueRef list = DNMemoryValue::Create();
  list->FindOrCreateChild(DNData::FromString("open"))
      ->GetValueOrCreateFolder()
      ->SetChildData(DNData::FromString("title"), DNData::FromString("$menu_test_open"));
  list->AppendChild()->GetValueOrCreateFolder()->SetChildData(DNData::FromString("title"),
                                                              DNData::FromString("No command"));
  list->FindOrCreateChild(DNData::FromString("quit"))
      ->GetValueOrCreateFolder()
      ->SetChildData(DNData::FromString("other"), DNData::FromString("ignored"));

  struct Case {
    const char* name;
    // A null localiser selects the global table.
    CXMenuLocaliser localise;
    const char* firstTitle;
  };
  const Case cases[] = {
      {"global table", nullptr, "Open file"},
      {"given localiser",
       [](const CXString& key) {
         return CXString(("<" + std::string(key.GetData()) + ">").c_str());
       },
       "<$menu_test_open>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOwner owner;
    MenuHolder holder(&owner);
    holder.menu->AddItem("Existing", "existing", 'E');
    holder.menu->LoadItems(list, c.localise);
    ASSERT_EQ(holder.menu->GetItemCount(), 4);
    EXPECT_EQ(holder.menu->GetItemTitle(1), CXString(c.firstTitle));
    EXPECT_EQ(holder.menu->GetItemCommand(1), CXString("open"));
    EXPECT_EQ(holder.menu->GetItemMessage(1)->GetItemIndex(), 1);
    EXPECT_EQ(holder.menu->GetItemMessage(2), nullptr);  // An empty key has no command.
    EXPECT_EQ(holder.menu->GetItemCommand(3), CXString("quit"));
    EXPECT_EQ(holder.menu->GetItemTitle(3), c.localise ? CXString("<>") : CXString());
    // A title with no ampersand or control bytes comes back unchanged.
    EXPECT_EQ(CXMenu::BuildItemText(holder.menu->GetItemTitle(1).AsArgument(), 0),
              CXString(c.firstTitle));  // Flags 0: no accelerator text.
  }
  RecordingOwner owner;
  MenuHolder holder(&owner);
  // A null list adds no items.
  holder.menu->LoadItems(DNValueRef(), nullptr);
  EXPECT_EQ(holder.menu->GetItemCount(), 0);
}

}  // namespace
