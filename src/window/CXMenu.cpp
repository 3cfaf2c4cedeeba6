// CXMenu.cpp - menu items, status and hotkeys, native menus, the menu bar and contextual
// menus.
#include "window/CXMenu.h"

#include "datanodes/DNValue.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringUTF16.h"
#include "io/CXLocalisation.h"
#include "ui/UIElement.h"
#include "window/CXUIWindow.h"

#include <algorithm>

namespace {

// The only answer that counts as success: IsOK accepts 0 alone, so a not-handled answer also reads
// as false there.
constexpr int32_t kMessageOK = 0;
constexpr int32_t kMessageNotHandledAnswer = kMessageNotHandled;

// Per thread: the menus made on it (newest first) and the preparing flag. Kept as one plain
// pointer; the block lives as long as the thread's menus.
struct MenuThreadState {
  // Newest first, because the constructor inserts at the front and the destructor erases.
  // HandleHotkeyMessage and AttachMenuBarToWindow walk it reversed to get oldest first.
  std::vector<CXMenu*> menus;
  // True only while PrepareActiveMenus runs. While it is set, AddSubmenu refuses new submenus and
  // RemoveAllItems refuses to clear items that hold submenus.
  bool preparing = false;
};

thread_local MenuThreadState* t_menuState = nullptr;

// Creates the calling thread's block on first use, so a thread that never touches menus never
// allocates one.
MenuThreadState& MenuState() {
  if (t_menuState == nullptr) {
    t_menuState = new MenuThreadState();
  }
  return *t_menuState;
}

// The contextual menu being tracked.
CXMenu* g_trackedMenu = nullptr;

// Only kMessageOK is success. Example: a handler answering kMessageNotHandledAnswer makes IsOK
// false, so SelectItem reports failure.
bool IsOK(int32_t answer) {
  return answer == kMessageOK;
}

}  // namespace

// The menu is kept through a CXRefPtr, so the message refers to it for as long as the message
// lives.
CXMessageContextualMenuClick::CXMessageContextualMenuClick(CXStringArgument name,
                                                           CXMessageTarget* sender,
                                                           CXMenu* menu,
                                                           int32_t value)
    : CXMessage(name, sender), m_menu(menu), m_value(value) {}

CXMessageContextualMenuClick::~CXMessageContextualMenuClick() = default;

// ---- Life ----

CXMenu::CXMenu(CXMessageTarget* owner) : m_owner(owner) {
  // Inserted at the front so the list stays newest first.
  auto& menus = MenuState().menus;
  menus.insert(menus.begin(), this);
}

CXMenu::~CXMenu() {
  // Items go first, dropping their command messages and submenu references before the menu leaves
  // the thread list.
  m_items.clear();
  m_nativeMenus.clear();  // The handles are destroyed by whoever shows them.
  auto& menus = MenuState().menus;
  // Unlinked so that later walks over the thread list no longer reach this menu.
  menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
}

// Returns a copy, so a walk over it is not disturbed when menus are created or destroyed
// meanwhile; a pointer in the copy may still refer to a menu that has since gone.
std::vector<CXMenu*> CXMenu::GetThreadMenus() {
  return MenuState().menus;
}

void CXMenu::AddToMenuBar() {
  // Takes the menu-bar reference that RemoveFromMenuBar or ReleaseMenuBarMenus later drops.
  static_cast<void>(AddRefIfLive());
  m_state = CXMenuState::MenuBar;
}

void CXMenu::RemoveFromMenuBar() {
  if (m_state != CXMenuState::MenuBar) {
    return;
  }
  // The state changes before Release, since Release may destroy the menu and nothing may touch it
  // afterwards.
  m_state = CXMenuState::Unattached;
  Release();
}

// A window is listed once, but each call takes a reference; UnbindWindow releases one reference
// per call.
void CXMenu::BindWindow(CXUIWindow* window) {
  if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) {
    m_windows.push_back(window);
  }
  m_state = CXMenuState::MenuBar;
  static_cast<void>(AddRefIfLive());
}

void CXMenu::UnbindWindow(CXUIWindow* window) {
  m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
  // The menu leaves the menu bar only when its last window is unbound.
  if (m_windows.empty()) {
    m_state = CXMenuState::Unattached;
  }
  Release();
}

bool CXMenu::ShowsInWindow(CXUIWindow* window) const {
  // A menu bound to no window belongs in every window's menu bar.
  return m_windows.empty() ||
         std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}

void CXMenu::ReleaseMenuBarMenus() {
  // The list is copied and emptied before any Release. A released menu may be destroyed, and its
  // destructor erases itself from the list being walked.
  std::vector<CXMenu*> menus = MenuState().menus;
  MenuState().menus.clear();
  for (CXMenu* menu : menus) {
    if (menu->m_state == CXMenuState::MenuBar) {
      menu->m_state = CXMenuState::Unattached;
      menu->Release();
    }
  }
}

// ---- Items ----

int32_t CXMenu::AddItem(CXStringArgument title, CXStringArgument command, int32_t flags) {
  // Without a command the item gets no message, and SelectItem then falls back to "menu-select".
  // GetItemCount() here is the index the new item will have.
  CXMenuMessage* message = nullptr;
  if (command.GetLength() > 0) {
    message = new CXMenuMessage(command, this, GetItemCount());
  }
  return AppendItem(title, message, flags);
}

void CXMenu::LoadItems(const DNValueRef& list, const CXMenuLocaliser& localise) {
  if (list.Get() == nullptr) {
    return;
  }
  for (DNIteratorRef child = list->Begin(); !child->IsAtEnd(); child->Next()) {
    // The child's key becomes the command; an empty key yields an item without a message.
    const CXString command = child->GetKey()->GetString(CXString());
    const CXString key = FindChildValue(child->GetValue(), "title")->GetString(CXString());
    // The caller's localiser wins; otherwise the key is looked up in the global string table.
    const CXString title = localise ? localise(key) : LookupLocalisedString(key);
    AddItem(title.AsArgument(), command.AsArgument(), 0);
  }
}

// Takes ownership of command, which may be null; the return value is the new item's 0-based index.
int32_t CXMenu::AppendItem(CXStringArgument title, CXMenuMessage* command, int32_t flags) {
  CXMenuItem item;
  item.title = CXString(title);
  item.command.reset(command);
  item.flags = flags;
  m_items.push_back(std::move(item));
  return GetItemCount() - 1;
}

int32_t CXMenu::AddSubmenu(CXStringArgument title, CXMenu* submenu) {
  if (MenuState().preparing) {
    // The item is not added, and the caller gets -1 instead of an index.
    return -1;  // Native submenus in use must not be freed while they are prepared.
  }
  CXMenuItem item;
  item.title = CXString(title);
  item.submenu = CXRefPtr<CXMenu>(submenu);
  m_items.push_back(std::move(item));
  return GetItemCount() - 1;
}

void CXMenu::RemoveAllItems() {
  // During preparation the clear is refused only when some item holds a submenu; a menu without
  // submenus is cleared even then.
  if (MenuState().preparing &&
      std::any_of(m_items.begin(), m_items.end(),
                  [](const CXMenuItem& item) { return static_cast<bool>(item.submenu); })) {
    return;
  }
  m_items.clear();
}

CXString CXMenu::GetItemTitle(int32_t index) const {
  // Out-of-range indices give an empty title rather than failing.
  return index >= 0 && index < GetItemCount() ? m_items[index].title : CXString();
}

CXString CXMenu::GetItemCommand(int32_t index) const {
  const CXMenuMessage* message = GetItemMessage(index);
  return message != nullptr ? message->GetName() : CXString();
}

CXMenuMessage* CXMenu::GetItemMessage(int32_t index) const {
  return index >= 0 && index < GetItemCount() ? m_items[index].command.get() : nullptr;
}

void CXMenu::SetItemEnabled(int32_t index, bool enabled) {
  if (index >= 0 && index < GetItemCount()) {
    m_items[index].enabled = enabled;
  }
}

bool CXMenu::IsItemEnabled(int32_t index) const {
  return index >= 0 && index < GetItemCount() && m_items[index].enabled;
}

void CXMenu::SetItemCheck(int32_t index, int32_t check) {
  if (index >= 0 && index < GetItemCount()) {
    m_items[index].check = check;
  }
}

// Returns the first exact title match, or -1 when none matches.
int32_t CXMenu::FindItemByTitle(CXStringArgument text) const {
  for (int32_t index = 0; index < GetItemCount(); ++index) {
    if (m_items[index].title.EqualsArgument(text)) {
      return index;
    }
  }
  return -1;
}

// ---- Performing and status ----

bool CXMenu::SelectItem(CXMenu* menu, int32_t position) {
  // Positions are 1-based: position 1 is item index 0, and 0 or a position past the end gives no
  // item.
  const int32_t index = position - 1;
  if (CXMenuMessage* command = menu->GetItemMessage(index)) {
    const int32_t answer = menu->HandleMessage(*command);
    // A not-handled command, or an item without one, falls through to a generic "menu-select"
    // carrying the item index.
    if (answer != kMessageNotHandledAnswer) {
      return IsOK(answer);
    }
  }
  CXMenuMessage select("menu-select", menu, index);
  return IsOK(menu->HandleMessage(select));
}

void CXMenu::UpdateItemStatus(CXMenu* menu, int32_t position) {
  const int32_t index = position - 1;
  if (index < 0 || index >= menu->GetItemCount()) {
    return;
  }
  int32_t answer = kMessageNotHandledAnswer;
  const CXMenuMessage* command = menu->GetItemMessage(index);
  // Named commands ask by name through "update-command-status"; other items ask by index through
  // "update-menu-status".
  if (command != nullptr && !command->GetName().IsEmpty()) {
    CXMessageStringParam status("update-command-status", menu, command->GetName().AsArgument());
    answer = menu->HandleMessage(status);
  } else {
    CXMenuMessage status("update-menu-status", menu, index);
    answer = menu->HandleMessage(status);
  }
  // Not handled leaves the enabled flag as it was. OK enables the item, and any other handled
  // answer disables it.
  if (answer != kMessageNotHandledAnswer) {
    menu->SetItemEnabled(index, IsOK(answer));
  }
}

void CXMenu::UpdateAllItemStatus() {
  for (int32_t position = 1; position <= GetItemCount(); ++position) {
    UpdateItemStatus(this, position);
  }
  // Rebuilt after the loop so that the native menus show the new enabled flags.
  RebuildAllNativeMenus();
}

void CXMenu::SendPrepareClick() {
  CXMessage prepare("prepareclick", this);
  static_cast<void>(HandleMessage(prepare));
  RebuildAllNativeMenus();
}

bool CXMenu::SendPrepareHotkey() {
  CXMessage prepare("prepare-hotkey", this);
  const int32_t answer = HandleMessage(prepare);
  // Not handled counts as consent; only a handled answer other than OK vetoes.
  return IsOK(answer) || answer == kMessageNotHandledAnswer;
}

void CXMenu::PrepareActiveMenus() {
  MenuThreadState& state = MenuState();
  // Blocks submenu changes that would free native submenus while handlers run.
  state.preparing = true;
  HWND foreground = GetForegroundWindow();
  // A handler may destroy any menu, so the walk watches each one and skips those gone.
  const std::vector<CXSafePointer<CXMenu>> menus(state.menus.begin(), state.menus.end());
  for (const CXSafePointer<CXMenu>& watched : menus) {
    CXMenu* menu = watched.Get();
    if (menu == nullptr) {
      continue;
    }
    bool prepare = false;
    // While a contextual menu is tracked, only that menu is prepared. Otherwise the menus prepared
    // are those bound to no window or to the foreground window.
    if (g_trackedMenu != nullptr) {
      prepare = menu == g_trackedMenu;
    } else {
      prepare =
          menu->m_windows.empty() ||
          std::any_of(menu->m_windows.begin(), menu->m_windows.end(),
                      [foreground](CXUIWindow* window) {
                        // The null check keeps a window without a handle from matching a null
                        // foreground.
                        return window->GetHWND() != nullptr && window->GetHWND() == foreground;
                      });
    }
    if (!prepare) {
      continue;
    }
    // Keeps the menu alive through its own handlers.
    CXRefPtr<CXMenu> hold(menu);
    CXMessage prepareClick("prepareclick", menu);
    static_cast<void>(menu->HandleMessage(prepareClick));
    // Rebuilt once after "prepareclick", which may change the items, and again after the status
    // pass, which may change enabled flags.
    menu->RebuildAllNativeMenus();
    for (int32_t position = 1; position <= menu->GetItemCount(); ++position) {
      UpdateItemStatus(menu, position);
    }
    menu->RebuildAllNativeMenus();
  }
  state.preparing = false;
}

bool CXMenu::HandleMenuCommand(HMENU nativeMenu, int32_t position) {
  // The loop returns right after selecting, so it never continues over a list the handlers may
  // have changed.
  for (CXMenu* menu : MenuState().menus) {
    if (menu->OwnsNativeMenu(nativeMenu)) {
      CXRefPtr<CXMenu> hold(menu);
      // The native position is 0-based, and SelectItem takes 1-based positions. The result is true
      // once an owner is found, whatever the selection answers.
      static_cast<void>(SelectItem(menu, position + 1));
      return true;
    }
  }
  return false;
}

// Depth first over the items, asking "prepare-hotkey" once per item; a veto skips both the item
// and its submenu. Example: Ctrl+Shift+S gives keyCode 'S' | kHotkeyShift = 0x10053, matching an
// enabled item whose flags are exactly 0x10053. A kHotkeyHidden bit makes the flags differ, so
// that item never matches.
bool CXMenu::MatchHotkey(CXMenu* menu, int32_t keyCode) {
  CXRefPtr<CXMenu> hold(menu);
  for (int32_t index = 0; index < menu->GetItemCount(); ++index) {
    if (!menu->SendPrepareHotkey()) {
      continue;  // The owner vetoes this item's hotkey.
    }
    const CXMenuItem& item = menu->m_items[index];
    if (item.flags == keyCode && item.enabled) {
      static_cast<void>(SelectItem(menu, index + 1));
      return true;
    }
    if (item.submenu) {
      // The submenu is held by a local reference during the recursion.
      CXRefPtr<CXMenu> submenu = item.submenu;
      if (MatchHotkey(submenu.Get(), keyCode)) {
        return true;
      }
    }
  }
  return false;
}

bool CXMenu::HandleHotkeyMessage(const MSG& message) {
  // Only key presses made with Ctrl held count, and pressing Ctrl itself does not; the 0x8000 bit
  // of GetKeyState means the key is down.
  if (message.message != WM_KEYDOWN || (GetKeyState(VK_CONTROL) & 0x8000) == 0 ||
      message.wParam == VK_CONTROL) {
    return false;
  }
  CXUIWindow* front = CXUIWindow::GetFirstVisibleWindow();
  // A front window without a menu bar takes no hotkeys; with no visible window, matching still
  // goes ahead.
  if (front != nullptr && !front->HasMenuBar()) {
    return false;
  }
  int32_t keyCode = static_cast<int32_t>(message.wParam & 0xFFFF);
  if ((GetKeyState(VK_SHIFT) & 0x8000) != 0) {
    keyCode |= kHotkeyShift;
  }
  if ((GetKeyState(VK_MENU) & 0x8000) != 0) {
    keyCode |= kHotkeyAlt;
  }
  // Preparing first makes the enabled flags current before matching.
  PrepareActiveMenus();
  // Oldest first, the menu bar's order; watched, as "prepare-hotkey" handlers may destroy menus.
  const std::vector<CXSafePointer<CXMenu>> menus(MenuState().menus.rbegin(),
                                                 MenuState().menus.rend());
  for (const CXSafePointer<CXMenu>& watched : menus) {
    CXMenu* menu = watched.Get();
    if (menu != nullptr && menu->m_state == CXMenuState::MenuBar && MatchHotkey(menu, keyCode)) {
      return true;
    }
  }
  return false;
}

// ---- Native menus ----

CXString CXMenu::BuildItemText(CXStringArgument title, int32_t flags) {
  CXStringEdit text;
  for (int64_t i = 0; i < title.GetLength(); ++i) {
    const char c = title.GetData()[i];
    // Each '&' becomes three. Example: "A&B" turns into "A&&&B".
    if (c == '&') {
      text.AppendArgument("&&&");
    } else if (static_cast<unsigned char>(c) < 32) {
      text.AppendArgument(" ");
    } else {
      text.AppendByte(c);
    }
  }
  // Example: "Save" with flags 0x10053 gives "Save\tCtrl+Shift+S". Flags of 0, or any flags with
  // kHotkeyHidden set, give the title alone.
  if (flags != 0 && (flags & kHotkeyHidden) == 0) {
    text.AppendArgument("\tCtrl+");
    if ((flags & kHotkeyShift) != 0) {
      text.AppendArgument("Shift+");
    }
    if ((flags & kHotkeyAlt) != 0) {
      text.AppendArgument("Alt+");
    }
    const int32_t key = flags & 0xFFFF;
    if (key == VK_DELETE) {
      text.AppendArgument("Delete");
    } else {
      // Any key other than Delete is written as the single byte of its key code.
      text.AppendByte(static_cast<char>(key));
    }
  }
  return FromEdit(text);
}

void CXMenu::RebuildNativeMenu(CXMenu* menu, HMENU nativeMenu) {
  // RemoveMenu does not destroy a submenu handle, so a submenu owned by one of the thread's menus
  // is destroyed first, with only its first owner found.
  while (GetMenuItemCount(nativeMenu) > 0) {
    if (HMENU submenu = GetSubMenu(nativeMenu, 0)) {
      for (CXMenu* owner : GetThreadMenus()) {
        if (owner->OwnsNativeMenu(submenu)) {
          DestroyNativeMenu(owner, submenu);
          break;
        }
      }
    }
    RemoveMenu(nativeMenu, 0, MF_BYPOSITION);
  }
  for (int32_t index = 0; index < menu->GetItemCount(); ++index) {
    const CXMenuItem& item = menu->m_items[index];
    const CXString text = BuildItemText(item.title.AsArgument(), item.flags);
    CXStringUTF16 wide(text.AsArgument());
    // A separator needs the built text to be exactly "-", so a "-" title carrying hotkey text is
    // an ordinary item.
    const bool separator = text == "-";
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
    info.fType = separator ? MFT_SEPARATOR : (item.check == 2 ? MFT_RADIOCHECK : MFT_STRING);
    // Separators are always disabled, as are items whose enabled flag is off.
    info.fState = (!item.enabled || separator) ? MFS_DISABLED : 0;
    if (item.check == 1 || item.check == 2) {
      info.fState |= MFS_CHECKED;
    }
    if (item.submenu) {
      // Every rebuild makes a fresh native popup for each submenu, registered with that submenu.
      // The removal loop above destroys the popups from the previous build.
      info.hSubMenu = CreateNativePopup(item.submenu.Get(), "RebuildNativeMenu.itemSubMenu");
    }
    info.dwTypeData = const_cast<wchar_t*>(wide.c_str());
    info.cch = static_cast<UINT>(wide.GetUnitCount());
    // The item's wID stays 0; with MNS_NOTIFYBYPOS the choice is identified by its position.
    InsertMenuItemW(nativeMenu, static_cast<UINT>(index), TRUE, &info);
  }
}

void CXMenu::RebuildAllNativeMenus() {
  // The handles are collected first because rebuilding can destroy native menus and change the
  // map. The ownership check then skips handles that have gone meanwhile.
  std::vector<HMENU> handles;
  for (const auto& entry : m_nativeMenus) {
    handles.push_back(entry.first);
  }
  for (HMENU handle : handles) {
    if (OwnsNativeMenu(handle)) {
      RebuildNativeMenu(this, handle);
    }
  }
}

namespace {

void SetNotifyByPosition(HMENU menu) {
  MENUINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIM_STYLE;
  // With MNS_NOTIFYBYPOS a choice arrives as WM_MENUCOMMAND with the menu handle and item
  // position, which is what HandleMenuCommand takes.
  info.dwStyle = MNS_NOTIFYBYPOS;
  SetMenuInfo(menu, &info);
}

}  // namespace

HMENU CXMenu::CreateNativePopup(CXMenu* menu, CXStringArgument name) {
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) {
    return nullptr;
  }
  SetNotifyByPosition(popup);
  RebuildNativeMenu(menu, popup);
  // Registered only after it is built; name is just the label stored beside the handle.
  menu->m_nativeMenus[popup] = CXString(name);
  return popup;
}

void CXMenu::DestroyNativeMenu(CXMenu* menu, HMENU nativeMenu) {
  // The menu's record goes first, then the submenus inside, then the handle itself.
  menu->m_nativeMenus.erase(nativeMenu);
  ReleaseNativeSubmenus(nativeMenu);
  DestroyMenu(nativeMenu);
}

void ReleaseNativeSubmenus(HMENU nativeMenu) {
  const int count = GetMenuItemCount(nativeMenu);
  for (int position = 0; position < count; ++position) {
    HMENU submenu = GetSubMenu(nativeMenu, position);
    if (submenu == nullptr) {
      continue;
    }
    for (CXMenu* menu : CXMenu::GetThreadMenus()) {
      // There is no break here, so every thread menu claiming the submenu destroys it through
      // DestroyNativeMenu, which also recurses into deeper submenus.
      if (menu->OwnsNativeMenu(submenu)) {
        CXMenu::DestroyNativeMenu(menu, submenu);
      }
    }
  }
}

void AttachMenuBarToWindow(CXUIWindow* window, HWND hwnd) {
  HMENU bar = CreateMenu();
  if (bar != nullptr) {
    SetNotifyByPosition(bar);
    std::vector<CXMenu*> menus = CXMenu::GetThreadMenus();
    // Reversed to oldest first, so the bar's entries follow creation order.
    std::reverse(menus.begin(), menus.end());
    for (CXMenu* menu : menus) {
      if (menu->GetState() != CXMenuState::MenuBar || !menu->ShowsInWindow(window)) {
        continue;
      }
      CXStringUTF16 title(menu->GetTitle().AsArgument());
      MENUITEMINFOW info = {};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_STRING | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
      info.fType = MFT_STRING;
      info.wID = 100;
      // Each eligible menu becomes one top-level entry with its own fresh popup. Every entry uses
      // the same wID, and choices are told apart by position.
      info.hSubMenu = CXMenu::CreateNativePopup(menu, "AttachMenuBarToWindow");
      info.dwTypeData = const_cast<wchar_t*>(title.c_str());
      info.cch = static_cast<UINT>(title.GetUnitCount());
      InsertMenuItemW(bar, static_cast<UINT>(GetMenuItemCount(bar)), TRUE, &info);
    }
    // A bar that received no entries is destroyed, and the window is left without one.
    if (GetMenuItemCount(bar) == 0) {
      DestroyMenu(bar);
      bar = nullptr;
    }
  }
  HMENU previous = GetMenu(hwnd);
  // The new bar is set before the previous one and its registered submenus are destroyed.
  SetMenu(hwnd, bar);
  if (previous != nullptr) {
    ReleaseNativeSubmenus(previous);
    DestroyMenu(previous);
  }
}

void DetachMenuBarFromWindow(HWND hwnd) {
  HMENU menu = GetMenu(hwnd);
  if (menu == nullptr) {
    return;
  }
  SetMenu(hwnd, nullptr);
  ReleaseNativeSubmenus(menu);
  DestroyMenu(menu);
}

// ---- Contextual menus ----

HWND CXMenu::ChooseContextualMenuOwner(UIElement* element) {
  HWND foreground = GetForegroundWindow();
  if (CXUIWindow::FromHWND(foreground) != nullptr) {
    return foreground;
  }
  // No window of ours in front: the element's own top-level window owns the popup, so that
  // its WM_MENUCOMMAND reaches a window of this program.
  UIElement* top = element;
  // Climbs to the root element, which is compared against the program's windows.
  while (top != nullptr && top->GetParent() != nullptr) {
    top = top->GetParent();
  }
  for (CXUIWindow* window : CXUIWindow::GetWindowList()) {
    if (window == top) {
      return window->GetHWND();
    }
  }
  // When the element belongs to no listed window, the foreground window is used anyway.
  return foreground;
}

void CXMenu::DrainMenuCommands() {
  MSG message;
  // Only WM_MENUCOMMAND is removed. Messages for dialogs go through IsDialogMessageW on their
  // top-level window; others are translated and dispatched.
  while (PeekMessageW(&message, nullptr, WM_MENUCOMMAND, WM_MENUCOMMAND, PM_REMOVE)) {
    HWND top = message.hwnd;
    while (top != nullptr && GetParent(top) != nullptr) {
      top = GetParent(top);
    }
    if (top == nullptr || !IsDialogMessageW(top, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

int32_t CXMenu::TrackAsContextualMenu(CXMenu* menu, UIElement* element, Vector2i screenPoint) {
  if (menu == nullptr || menu->GetItemCount() == 0) {
    return -1;
  }
  CXRefPtr<CXMenu> hold(menu);
  // Set so that any preparation while tracking touches only this menu.
  g_trackedMenu = menu;
  HWND owner = ChooseContextualMenuOwner(element);
  // Status is updated before the popup is built, so the popup shows current enabled flags.
  for (int32_t position = 1; position <= menu->GetItemCount(); ++position) {
    UpdateItemStatus(menu, position);
  }
  menu->RebuildAllNativeMenus();
  HMENU popup = CreateNativePopup(menu, "CXMenu::TrackAsContextualMenu");
  if (popup != nullptr) {
    // Without TPM_RETURNCMD the choice is posted to the owner as WM_MENUCOMMAND. DrainMenuCommands
    // then performs it before this function returns.
    TrackPopupMenu(popup, TPM_LEFTBUTTON, screenPoint.m_x, screenPoint.m_y, 0, owner, nullptr);
    DrainMenuCommands();
  }
  // Cleared before the popup is destroyed, ending the tracked-only preparation.
  g_trackedMenu = nullptr;
  if (popup != nullptr) {
    DestroyNativeMenu(menu, popup);
  }
  return -1;
}
