// UIWindowServices.h - what native and custom controls ask of their top-level window.
//
// Controls live in the ui library, top-level windows in the window library above it. The window
// library registers an implementation at start-up; until then (and in headless tests) the
// default answers as if no element had a top-level window: no holding window, no enclosing
// window, nothing remembered, no menus. Elements reach the services through Get().
// Threads: registered at start-up on the main thread; called from the GUI thread.
#pragma once

#include <windows.h>

#include <cstdint>

class UIElement;

class UIWindowServices {
 public:
  virtual ~UIWindowServices() = default;

  // The hidden top-level window under which control windows without a parent window are
  // parked; made (never shown) on the first call. Null when no window layer is registered.
  virtual HWND GetHoldingWindow();

  // The nearest top-level window element among the element's ancestors (not the element
  // itself), or null.
  virtual UIElement* FindEnclosingWindow(UIElement* element);

  // The window's remembered focus: the element that last had the keyboard focus inside it.
  // Setting null forgets it. Without a window layer nothing is remembered.
  virtual void SetRememberedFocus(UIElement* window, UIElement* element);
  virtual UIElement* GetRememberedFocus(UIElement* window);

  // The element whose window has the Win32 focus, followed down the chain of focused windowless
  // custom-control children, when it lies inside element (element itself included); else null.
  // The default does exactly that without any window layer.
  virtual UIElement* GetFocusedElementWithin(UIElement* element);

  // Gives every custom control in the subtree that follows window activation the new state.
  // The default walks the subtree itself.
  virtual void PropagateActiveState(UIElement* element, bool active);

  // WM_MENUCOMMAND: performs item position + 1 of the calling thread's menu that built the
  // native menu; whether such a menu was found. The default finds none.
  virtual bool HandleMenuCommand(HMENU menu, int32_t position);
  // WM_ENTERMENULOOP: prepares the calling thread's menus that concern the foreground window.
  virtual void PrepareActiveMenus();

  // The registered services, or the windowless default. Never null.
  static UIWindowServices& Get();
  // Null puts the default back. The services must outlive their registration.
  static void Set(UIWindowServices* services);
};

// Tab order of a window: controls are visited in reading order, which for windows whose
// controls are each made in reading order and inserted in front of the first child is the
// reverse of the z-order. The next tab item after from (none: from the start) in that order,
// the previous one when backwards; null when the window has none.
HWND GetNextTabItemInReadingOrder(HWND dialog, HWND from, bool backwards);
// Tab in a window: moves the focus to that next tab item, with all its text selected when it
// takes a selection, and makes the window enclosing the item's element remember the focus, so
// that activation gives it back there. Whether there was an item to move to.
bool MoveFocusToNextTabItem(HWND dialog, HWND from, bool backwards);
