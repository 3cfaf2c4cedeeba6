// CXMenu.h - the menu model: reference-counted items with commands, enabled flags, submenus,
// hotkeys and check marks; native Win32 menus built from it on demand; the menu bar; Ctrl key
// chords matched against the menu-bar menus; contextual menus.
//
// Everything a menu sends goes to its owner through the message parent. Ownership: counted;
// the creator holds the first reference, menu-bar state and window bindings one more each.
// Threads: the thread that made the menu (the GUI thread); counting is atomic.
#pragma once

#include "concurrency/CXMessage.h"
#include "concurrency/CXMessageTarget.h"
#include "datanodes/DNRef.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"
#include "foundation/DynamicReferenceCount.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CXUIWindow;
class CXMenu;
class UIElement;

// Hotkey flags: the low 16 bits hold the key with Ctrl implied.
inline constexpr int32_t kHotkeyShift = 0x10000;
inline constexpr int32_t kHotkeyAlt = 0x20000;
inline constexpr int32_t kHotkeyHidden = 0x40000;  // No accelerator text, no hotkey.

enum class CXMenuState : int32_t { Unattached = 0, MenuBar = 1, Popup = 2 };

// A command or status message of a menu item, with the item's 0-based index.
class CXMenuMessage : public CXMessage {
 public:
  CXMenuMessage(CXStringArgument name, CXMessageTarget* sender, int32_t index)
      : CXMessage(name, sender), m_index(index) {}
  int32_t GetItemIndex() const { return m_index; }

 private:
  int32_t m_index;
};

// Sent as "prepare-contextual-menu" so that an owner fills a contextual menu before it shows.
class CXMessageContextualMenuClick : public CXMessage {
 public:
  CXMessageContextualMenuClick(CXStringArgument name,
                               CXMessageTarget* sender,
                               CXMenu* menu,
                               int32_t value);
  ~CXMessageContextualMenuClick() override;
  CXMenu* GetMenu() const { return m_menu.Get(); }
  int32_t GetValue() const { return m_value; }

 private:
  CXRefPtr<CXMenu> m_menu;
  int32_t m_value;
};

struct CXMenuItem {
  CXString title;  // "-" makes a separator.
  std::unique_ptr<CXMenuMessage> command;
  bool enabled = true;
  CXRefPtr<CXMenu> submenu;
  int32_t flags = 0;
  int32_t check = 0;  // 0 none, 1 check mark, 2 radio mark.
};

// Gives the text a UX "title" key shows.
using CXMenuLocaliser = std::function<CXString(const CXString& key)>;

class CXMenu : public DynamicReferenceCount, public CXMessageTarget {
 public:
  // Count 1, no items, linked at the front of the calling thread's menu list.
  explicit CXMenu(CXMessageTarget* owner);

  // ---- CXMessageTarget ----
  CXMessageTarget* GetMessageParent() override { return m_owner.Get(); }
  CXString GetName() override { return m_title; }

  // ---- Menu-bar state ----
  void AddToMenuBar();
  void RemoveFromMenuBar();
  void SetPopupState() { m_state = CXMenuState::Popup; }
  CXMenuState GetState() const { return m_state; }
  void BindWindow(CXUIWindow* window);
  void UnbindWindow(CXUIWindow* window);
  // Whether the menu belongs in that window's menu bar.
  bool ShowsInWindow(CXUIWindow* window) const;
  // At exit: every menu-bar menu of the thread drops its state reference; the list empties.
  static void ReleaseMenuBarMenus();

  // ---- Items ----
  int32_t AddItem(CXStringArgument title, CXStringArgument command, int32_t flags);
  int32_t AppendItem(CXStringArgument title, CXMenuMessage* command, int32_t flags);
  // -1 while the menus are being prepared.
  int32_t AddSubmenu(CXStringArgument title, CXMenu* submenu);
  void RemoveAllItems();
  // Appends one item per child of a UX list, in order: the child's key is the command (none
  // when empty), its "title" the localised title; flags 0. Without a localiser the titles go
  // through the global string table. A null list adds nothing.
  void LoadItems(const DNValueRef& list, const CXMenuLocaliser& localise = nullptr);
  void SetTitle(CXStringArgument title) { m_title = CXString(title); }
  const CXString& GetTitle() const { return m_title; }
  int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
  CXString GetItemTitle(int32_t index) const;
  CXString GetItemCommand(int32_t index) const;
  CXMenuMessage* GetItemMessage(int32_t index) const;
  void SetItemEnabled(int32_t index, bool enabled);
  bool IsItemEnabled(int32_t index) const;
  void SetItemCheck(int32_t index, int32_t check);
  int32_t FindItemByTitle(CXStringArgument text) const;

  // ---- Performing and status (positions are 1-based) ----
  static bool SelectItem(CXMenu* menu, int32_t position);
  static void UpdateItemStatus(CXMenu* menu, int32_t position);
  void UpdateAllItemStatus();
  void SendPrepareClick();
  bool SendPrepareHotkey();
  static void PrepareActiveMenus();
  static bool HandleMenuCommand(HMENU nativeMenu, int32_t position);
  static bool MatchHotkey(CXMenu* menu, int32_t keyCode);
  // The message loop's hotkey step: Ctrl chords against the menu-bar menus, oldest first.
  static bool HandleHotkeyMessage(const MSG& message);

  // ---- Native menus ----
  // The text a native item shows for a title and hotkey flags.
  static CXString BuildItemText(CXStringArgument title, int32_t flags);
  static void RebuildNativeMenu(CXMenu* menu, HMENU nativeMenu);
  void RebuildAllNativeMenus();
  static HMENU CreateNativePopup(CXMenu* menu, CXStringArgument name);
  static void DestroyNativeMenu(CXMenu* menu, HMENU nativeMenu);
  bool OwnsNativeMenu(HMENU nativeMenu) const { return m_nativeMenus.count(nativeMenu) != 0; }
  size_t GetNativeMenuCount() const { return m_nativeMenus.size(); }

  // Shows the menu at a screen point and performs the choice before it returns. Always -1.
  static int32_t TrackAsContextualMenu(CXMenu* menu, UIElement* element, Vector2i screenPoint);
  // The owner of the popup: the foreground window when it is one of ours, else the element's
  // top-level window.
  static HWND ChooseContextualMenuOwner(UIElement* element);
  // Takes every WM_MENUCOMMAND waiting in the thread's queue and handles it now.
  static void DrainMenuCommands();

  // The calling thread's menus, newest first.
  static std::vector<CXMenu*> GetThreadMenus();

 protected:
  ~CXMenu() override;

 private:
  CXSafePointer<CXMessageTarget> m_owner;
  CXString m_title;
  CXMenuState m_state = CXMenuState::Unattached;
  std::vector<CXUIWindow*> m_windows;
  std::vector<CXMenuItem> m_items;
  std::map<HMENU, CXString> m_nativeMenus;
};

void ReleaseNativeSubmenus(HMENU nativeMenu);
// Builds the window's menu bar from the menu-bar menus; a bar without items becomes none.
void AttachMenuBarToWindow(CXUIWindow* window, HWND hwnd);
void DetachMenuBarFromWindow(HWND hwnd);
