// NativeUIElement.h - ties an element to its Win32 window: the process-wide window map, the
// window and subclass procedures that route messages to elements, and the default handling
// that reflects child-control notifications to the child's own element.
//
// An element is in the map exactly while its window field is set. Threads: the map is locked
// for each lookup and update only; everything else runs on the GUI thread.
#pragma once

#include <windows.h>

#include <cstdint>

class UIElement;

class NativeUIElement {
 public:
  NativeUIElement() = default;
  NativeUIElement(const NativeUIElement&) = delete;
  NativeUIElement& operator=(const NativeUIElement&) = delete;
  virtual ~NativeUIElement() = default;

  // The element's window procedure. The base reflects WM_NOTIFY, WM_COMMAND, the scroll and
  // WM_CTLCOLOR* messages to the sending child's element and answers the menu messages;
  // everything else gets DefWindowProcW (0 without a window).
  virtual LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Messages of a subclassed native control; the base calls DefSubclassProc.
  virtual LRESULT CallDefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam);
  virtual bool PassesToNative(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return false;
  }

  // The element registered for a window; null for a null or unknown handle.
  static UIElement* FromHWND(HWND window);

  HWND GetHWND() const { return m_window; }
  bool HasHWND() const { return m_window != nullptr; }
  // Re-registers the element under the new handle; nothing when unchanged.
  void SetHWND(HWND window);
  // Moves the keyboard focus out of the window (to its parent window) and re-parents the
  // window under the hidden holding window.
  void ParkWindow();
  // The top-level window above the element's window.
  HWND GetRootWindow() const;

  // The UIElement this mix-in belongs to.
  virtual UIElement* GetElement() = 0;

 private:
  HWND m_window = nullptr;
};

// The window of an element; null when it is no NativeUIElement or has none.
HWND GetElementHWND(UIElement* element);
// The NativeUIElement part of an element, or null.
NativeUIElement* AsNativeUIElement(UIElement* element);
// UpdateWindow on the element's window, then on every visible child's, depth first.
void UpdateNativeWindows(UIElement* element);

// The window procedure of every framework window class: registers the creating element on
// WM_CREATE (lpCreateParams), keeps WM_DESTROY and WM_NCDESTROY from the element.
LRESULT CALLBACK NativeUIElementWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The comctl32 subclass procedure for native controls.
LRESULT CALLBACK NativeUIElementSubclassProc(HWND window,
                                             UINT message,
                                             WPARAM wParam,
                                             LPARAM lParam,
                                             UINT_PTR subclassId,
                                             DWORD_PTR referenceData);
