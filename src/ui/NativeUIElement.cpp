// NativeUIElement.cpp - the window map and the framework's window procedures.
#include "ui/NativeUIElement.h"

#include "foundation/CXCriticalSection.h"
#include "ui/UIElement.h"
#include "ui/UIWindowServices.h"

#include <commctrl.h>

#include <cstring>
#include <unordered_map>

namespace {

// 64-bit FNV-1a over the handle value's bytes, low byte first.
struct WindowHash {
  // Mixes all eight bytes of the handle value, so handles that differ only in their higher bytes
  // still spread across buckets. On a 32-bit build the upper four bytes are zero but are mixed in
  // all the same.
  size_t operator()(HWND window) const {
    uint64_t value = reinterpret_cast<uintptr_t>(window);
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < 8; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
  }
};

// The lock guards every read and write of entries, which maps each registered window handle to the
// element that last registered it through SetHWND.
struct WindowMap {
  WindowMap() { CXInitialiseCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::unordered_map<HWND, NativeUIElement*, WindowHash> entries;
};

WindowMap& GetWindowMap() {
  // Heap-allocated and never deleted, so a window procedure that runs during static destruction
  // still finds a live map and lock instead of a destroyed one.
  static WindowMap* map = new WindowMap();  // Lives to the end of the process.
  return *map;
}

// The pointer is returned after the lock is released, so callers use it unlocked. This relies on
// elements registering and unregistering only on the GUI thread.
NativeUIElement* FindNative(HWND window) {
  if (window == nullptr) {
    return nullptr;
  }
  WindowMap& map = GetWindowMap();
  CXScopedLock hold(&map.lock);
  const auto found = map.entries.find(window);
  return found != map.entries.end() ? found->second : nullptr;
}

// These are the messages whose lParam carries the handle of the sending child control. Scroll
// messages from a window's own scroll bars and WM_COMMAND from menus carry null there.
bool IsReflectedMessage(UINT message) {
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

UIElement* NativeUIElement::FromHWND(HWND window) {
  NativeUIElement* native = FindNative(window);
  return native != nullptr ? native->GetElement() : nullptr;
}

// Erasing the old handle and inserting the new one happen under one lock, so a concurrent lookup
// never sees the element under both handles. Passing null only unregisters. If another element
// already holds the handle, this element replaces it.
void NativeUIElement::SetHWND(HWND window) {
  if (window == m_window) {
    return;
  }
  WindowMap& map = GetWindowMap();
  CXScopedLock hold(&map.lock);
  if (m_window != nullptr) {
    map.entries.erase(m_window);
  }
  m_window = window;
  if (window != nullptr) {
    map.entries[window] = this;
  }
}

void NativeUIElement::ParkWindow() {
  if (m_window == nullptr) {
    return;
  }
  // Focus is handed to the parent before reparenting, so the keyboard focus never stays on a
  // window that now hangs under the hidden holder.
  const HWND focused = ::GetFocus();
  if (focused != nullptr && (focused == m_window || ::IsChild(m_window, focused))) {
    ::SetFocus(::GetParent(m_window));
  }
  const HWND holder = UIWindowServices::Get().GetHoldingWindow();
  // The SetParent call is skipped when there is no holding window or the window already sits under
  // it.
  if (holder != nullptr && ::GetParent(m_window) != holder) {
    ::SetParent(m_window, holder);
  }
}

// Climbs parents while the current window has WS_CHILD. For example, a button in a panel in a
// frame walks button, panel, frame and returns the frame. For a window without WS_CHILD, GetParent
// names the owner, so the climb stops there. A null window returns null.
HWND NativeUIElement::GetRootWindow() const {
  HWND window = m_window;
  while (window != nullptr) {
    const HWND parent = ::GetParent(window);
    if (parent == nullptr || (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0) {
      break;
    }
    window = parent;
  }
  return window;
}

LRESULT NativeUIElement::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // NMHDR names the sender. A notification the window sends to itself, or one from an
    // unregistered control, falls through to DefWindowProcW.
    if (header != nullptr && header->hwndFrom != nullptr && header->hwndFrom != m_window) {
      if (NativeUIElement* sender = FindNative(header->hwndFrom)) {
        return sender->HandleWindowMessage(message, wParam, lParam);
      }
    }
  } else if (IsReflectedMessage(message)) {
    // For the reflected messages, lParam is the sending control's handle. The else branch below
    // covers a null handle, as with menus, accelerators and IDOK from the dialog manager.
    const auto sendingWindow = reinterpret_cast<HWND>(lParam);
    if (sendingWindow != nullptr && sendingWindow != m_window) {
      // Only a window below this one is reflected: Enter handed to the focused control names
      // its parent, which must not be handed back up (it would go round for ever).
      if (NativeUIElement* sender = FindNative(sendingWindow);
          sender != nullptr && m_window != nullptr && ::IsChild(m_window, sendingWindow)) {
        return sender->HandleWindowMessage(message, wParam, lParam);
      }
    } else if (message == WM_COMMAND && wParam == IDOK) {
      // Enter in a dialog-style window: the focused control decides.
      const HWND focused = ::GetFocus();
      // Excluding this window stops IDOK from re-entering its own handler. The focused control
      // does not need to be a descendant here.
      if (focused != nullptr && focused != m_window) {
        if (NativeUIElement* target = FindNative(focused)) {
          return target->HandleWindowMessage(message, wParam, lParam);
        }
      }
    }
  } else if (message == WM_MENUCOMMAND) {
    // For WM_MENUCOMMAND, wParam is the zero-based item index and lParam the menu handle. A
    // command the services do not take goes on to DefWindowProcW.
    if (UIWindowServices::Get().HandleMenuCommand(reinterpret_cast<HMENU>(lParam),
                                                  static_cast<int32_t>(wParam))) {
      return 0;
    }
  } else if (message == WM_ENTERMENULOOP) {
    // This answers WM_ENTERMENULOOP without DefWindowProcW, after the services refresh the active
    // menus.
    UIWindowServices::Get().PrepareActiveMenus();
    return 0;
  }
  return m_window != nullptr ? ::DefWindowProcW(m_window, message, wParam, lParam) : 0;
}

LRESULT NativeUIElement::CallDefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_window != nullptr ? ::DefSubclassProc(m_window, message, wParam, lParam) : 0;
}

NativeUIElement* AsNativeUIElement(UIElement* element) {
  // Yields null for a null element and for an element without the NativeUIElement mix-in.
  return dynamic_cast<NativeUIElement*>(element);
}

HWND GetElementHWND(UIElement* element) {
  NativeUIElement* native = AsNativeUIElement(element);
  return native != nullptr ? native->GetHWND() : nullptr;
}

// The starting element is updated even when hidden. A hidden child is skipped together with its
// whole subtree. Each parent paints before its children.
void UpdateNativeWindows(UIElement* element) {
  if (element == nullptr) {
    return;
  }
  if (const HWND window = GetElementHWND(element)) {
    ::UpdateWindow(window);
  }
  for (UIElement* child = element->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    if (child->IsVisible()) {
      UpdateNativeWindows(child);
    }
  }
}

// Messages that arrive before WM_CREATE, such as WM_NCCREATE and WM_NCCALCSIZE, find no entry and
// get DefWindowProcW.
LRESULT CALLBACK NativeUIElementWindowProc(HWND window,
                                           UINT message,
                                           WPARAM wParam,
                                           LPARAM lParam) {
  NativeUIElement* native = FindNative(window);
  if (native == nullptr && message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // lpCreateParams must hold a UIElement pointer passed to CreateWindowExW; anything else is
    // cast to one without a check.
    auto* element = create != nullptr ? static_cast<UIElement*>(create->lpCreateParams) : nullptr;
    native = AsNativeUIElement(element);
    if (native != nullptr) {
      native->SetHWND(window);
    }
  } else if (native != nullptr && (message == WM_DESTROY || message == WM_NCDESTROY)) {
    // Destruction messages skip the element. Its map entry stays until SetHWND changes it.
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  if (native != nullptr) {
    return native->HandleWindowMessage(message, wParam, lParam);
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK NativeUIElementSubclassProc(HWND window,
                                             UINT message,
                                             WPARAM wParam,
                                             LPARAM lParam,
                                             UINT_PTR /*subclassId*/,
                                             DWORD_PTR /*referenceData*/) {
  // A registered control goes through the overridable CallDefaultProcedure; an unregistered one
  // goes straight to DefSubclassProc. The subclass id and reference data are not used.
  if (NativeUIElement* native = FindNative(window)) {
    return native->CallDefaultProcedure(message, wParam, lParam);
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}
