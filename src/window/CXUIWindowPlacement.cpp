// CXUIWindowPlacement.cpp - where a top-level window goes on the screen: kept reachable,
// cascaded away from a window at the same place, centred, and placed when it opens.
#include "window/CXUIWindow.h"

namespace {

Vector2i Offset(int32_t x, int32_t y) {
  return Vector2i(x, y);
}

bool SameBox(const Box2i& a, const Box2i& b) {
  return a == b;
}

}  // namespace

// Grows the client box to the outer frame and clamps that frame against the virtual screen, then
// shrinks it back by the same margins. The style comes from the live native window, from
// ComputeStyle and ComputeExtendedStyle without one, or is overlapped without a window. The menu
// counts only when the native window has one.
void CXUIWindow::ClampToScreen(CXUIWindow* window, Box2i& box, bool wholeWindow) {
  RECT outer = {box.m_x0, box.m_y0, box.m_x1, box.m_y1};
  HWND hwnd = window != nullptr ? window->GetHWND() : nullptr;
  const DWORD style = hwnd != nullptr
                          ? static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE))
                          : (window != nullptr ? window->ComputeStyle() : WS_OVERLAPPEDWINDOW);
  const DWORD extendedStyle = hwnd != nullptr
                                  ? static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE))
                                  : (window != nullptr ? window->ComputeExtendedStyle() : 0);
  const bool hasMenu = hwnd != nullptr && GetMenu(hwnd) != nullptr;
  AdjustWindowRectEx(&outer, style, hasMenu, extendedStyle);
  const int32_t marginLeft = box.m_x0 - outer.left;
  const int32_t marginTop = box.m_y0 - outer.top;
  const int32_t marginRight = outer.right - box.m_x1;
  const int32_t marginBottom = outer.bottom - box.m_y1;
  // The moved frame keeps the input box's emptiness flag, as does the result.
  Box2i moved(outer.left, outer.top, outer.right, outer.bottom, box.m_isEmpty);

  const int32_t screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int32_t screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int32_t screenRight = screenLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int32_t screenBottom = screenTop + GetSystemMetrics(SM_CYVIRTUALSCREEN);

  // Pushes the whole frame inside, bottom and right before top and left, so that a frame larger
  // than the screen ends with its top-left corner on screen.
  if (wholeWindow) {
    if (moved.m_y1 > screenBottom) {
      Box2i::Translate(moved, Offset(0, screenBottom - moved.m_y1));
    }
    if (moved.m_y0 < screenTop) {
      Box2i::Translate(moved, Offset(0, screenTop - moved.m_y0));
    }
    if (moved.m_x1 > screenRight) {
      Box2i::Translate(moved, Offset(screenRight - moved.m_x1, 0));
    }
    if (moved.m_x0 < screenLeft) {
      Box2i::Translate(moved, Offset(screenLeft - moved.m_x0, 0));
    }
  }
  // These checks always run. The top is never above the screen, and about 10 pixels of the frame
  // stay on each side. Example: screen 0..1920, frame x 1915..2315; 1915 > 1910 moves it by 1910 -
  // 2315 = -405 to 1510..1910.
  if (moved.m_y0 > screenBottom - 10) {
    Box2i::Translate(moved, Offset(0, screenBottom - 10 - moved.m_y1));
  }
  if (moved.m_y0 < screenTop) {
    Box2i::Translate(moved, Offset(0, screenTop - moved.m_y0));
  }
  if (moved.m_x0 > screenRight - 10) {
    Box2i::Translate(moved, Offset(screenRight - 10 - moved.m_x1, 0));
  }
  if (moved.m_x1 < screenLeft + 10) {
    Box2i::Translate(moved, Offset(screenLeft + 10 - moved.m_x0, 0));
  }
  // Re-applies the margins so the caller gets a client box again.
  box = Box2i(moved.m_x0 + marginLeft, moved.m_y0 + marginTop, moved.m_x1 - marginRight,
              moved.m_y1 - marginBottom, box.m_isEmpty);
}

void CXUIWindow::KeepOnScreen(CXUIWindow* window) {
  Box2i box = window->GetClientBox();
  ClampToScreen(window, box, false);
  // Only the partial clamp, so a window may still hang off the screen edges.
  window->SetFrame(box.m_x0, box.m_y0, box.m_x1, box.m_y1, 0, 0);
}

// Exact client-box match against the visible windows other than window, in list order, so the most
// recently activated match wins. An empty box matches none.
CXUIWindow* CXUIWindow::FindWindowWithFrame(const Box2i& box, CXUIWindow* window) {
  if (box.m_isEmpty) {
    return nullptr;
  }
  for (CXUIWindow* other : GetWindowList()) {
    if (other != window && other->IsVisible() && SameBox(other->GetClientBox(), box)) {
      return other;
    }
  }
  return nullptr;
}

void CXUIWindow::SlideOnScreen(CXUIWindow* window, Box2i& box, Vector2i step) {
  // A zero step would never leave the screen and would loop forever.
  if (step.m_x == 0 && step.m_y == 0) {
    return;
  }
  // Moves box step by step while the whole moved frame still fits. It stops at the last fitting
  // place, and the box is never clamped itself.
  for (;;) {
    Box2i next = Box2i::Translated(box, step);
    Box2i clamped = next;
    ClampToScreen(window, clamped, true);
    if (!SameBox(clamped, next)) {
      return;
    }
    box = next;
  }
}

// Leaves the box only partly clamped when no other window sits at the same place. Otherwise it
// moves it diagonally by one title bar height until the place is free.
void CXUIWindow::CascadeBox(CXUIWindow* window, Box2i& box) {
  ClampToScreen(window, box, false);
  if (FindWindowWithFrame(box, window) == nullptr) {
    return;
  }
  const Box2i saved = box;
  // Zero without a native window. Each try then moves nothing and the loop ends at 200 tries with
  // the saved box.
  const int32_t step = GetTitleBarHeight(window);
  ClampToScreen(window, box, true);
  for (int32_t tries = 0; FindWindowWithFrame(box, window) != nullptr; ++tries) {
    if (tries == 200) {
      box = saved;
      return;
    }
    const Box2i movedBox = Box2i::Translated(box, Offset(step, step));
    box = movedBox;
    ClampToScreen(window, box, true);
    // Still wholly on screen after the step: test the new place.
    if (SameBox(box, movedBox)) {
      continue;
    }
    // The edge of the screen: back to the place before this try, up and left as far as it
    // fits, then one step down; where that does not fit, up and then left instead.
    box = Box2i::Translated(movedBox, Offset(-step, -step));
    SlideOnScreen(window, box, Offset(-step, -step));
    Box2i::Translate(box, Offset(0, step));
    Box2i check = box;
    ClampToScreen(window, check, true);
    // Whether one step down from the slid place still fits whole.
    if (!SameBox(check, box)) {
      SlideOnScreen(window, box, Offset(0, -step));
      SlideOnScreen(window, box, Offset(-step, 0));
    }
  }
}

void CXUIWindow::CascadeFromOthers(CXUIWindow* window) {
  Box2i box = window->GetClientBox();
  // Cleared so FindWindowWithFrame does not skip the box as empty.
  box.m_isEmpty = false;
  const Box2i before = box;
  CascadeBox(window, box);
  // SetFrame only when the cascade moved the box.
  if (!SameBox(box, before)) {
    window->SetFrame(box.m_x0, box.m_y0, box.m_x1, box.m_y1, 0, 0);
  }
}

void CXUIWindow::CenterOver(CXUIWindow* window, CXUIWindow* target) {
  // Flushes layout first so GetWidth and GetHeight are final.
  FlushAutolayoutForSubtree(window, true);
  Box2i area(0, 0, 0, 0);
  if (target != nullptr) {
    area = target->GetClientBox();
  } else {
    RECT workArea = {};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0)) {
      area = Box2i(workArea.left, workArea.top, workArea.right, workArea.bottom);
    }
  }
  // Equal margins on both sides. Example: area 0..1001, width 400 gives dx 300 and box 300..701,
  // one pixel wider by rounding. A failed work-area query leaves a zero area, centring the box on
  // (0, 0) before the clamp.
  const int32_t dx = ((area.m_x1 - area.m_x0) - window->GetWidth()) / 2;
  const int32_t dy = ((area.m_y1 - area.m_y0) - window->GetHeight()) / 2;
  Box2i box(area.m_x0 + dx, area.m_y0 + dy, area.m_x1 - dx, area.m_y1 - dy);
  ClampToScreen(window, box, false);
  window->SetFrame(box.m_x0, box.m_y0, box.m_x1, box.m_y1, 0, 0);
}

int32_t CXUIWindow::GetTitleBarHeight(CXUIWindow* window) {
  TITLEBARINFO info = {};
  info.cbSize = sizeof(info);
  // Zero without window, native window or a successful query.
  if (window == nullptr || window->GetHWND() == nullptr ||
      !GetTitleBarInfo(window->GetHWND(), &info)) {
    return 0;
  }
  return info.rcTitleBar.bottom - info.rcTitleBar.top;
}

void CXUIWindow::PlaceNewWindow(CXUIWindow* window) {
  int32_t x = 50;
  int32_t y = 50;
  // Uses the new window's own title bar height as the step, and skips the new window itself when
  // it is already the first visible one.
  CXUIWindow* front = GetFirstVisibleWindow();
  if (front != nullptr && front != window) {
    const int32_t step = GetTitleBarHeight(window);
    const Box2i frontBox = front->GetClientBox();
    x = frontBox.m_x0 + step;
    y = frontBox.m_y0 + step;
  }
  window->SetFrame(x, y, x + window->GetWidth(), y + window->GetHeight(), 0, 0);
  KeepOnScreen(window);
  CascadeFromOthers(window);
}
