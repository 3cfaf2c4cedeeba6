// CXUIWindow.cpp - the top-level window: native window, list, modality, visibility, the quit
// rule, styles and the minimum size.
#include "window/CXUIWindow.h"

#include "concurrency/CXMessage.h"
#include "concurrency/CXMessageTarget.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/CXTime.h"
#include "graphics/GeometryMath.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UICustomControl.h"
#include "ui/UICustomControlBase.h"
#include "ui/UIWindowServices.h"
#include "window/CXMenu.h"
#include "window/CXUIWindowable.h"

#include <algorithm>
#include <climits>

namespace {

// The class name registered once for every window made here; GetWindowClassName hands it out so
// other code can recognise these windows.
constexpr wchar_t kWindowClassName[] = L"zarn.CXUIWindow";
// Posted to show a window on a later turn of the loop: a window destroyed meanwhile takes it
// with its native window.
constexpr UINT kDeferredShowMessage = WM_APP + 0x2A1;
// Posted to restore the saved placement once the window has had its first layout.
constexpr UINT kDeferredRestoreMessage = WM_APP + 0x2A2;
// Results of the close path: kMessageOK when the window was hidden and destroyed, kMessageRefused
// when the holding window refuses or RequestClose gets no window; CloseFrontWindow compares
// against kMessageOK.
constexpr int32_t kMessageOK = 0;
constexpr int32_t kMessageRefused = -11;

// The constructor inserts each new window at the front, HandleActivate moves an activated window
// to the front, and the destructor erases it, so GetFrontWindow's walk from the start finds the
// most recently activated or created window first.
std::vector<CXUIWindow*>& WindowList() {
  static std::vector<CXUIWindow*> list;  // Most recently activated first.
  return list;
}

// The holding window is skipped by GetFrontWindow and refuses Close and ForceClose; it is cleared
// when it is destroyed or by DestroyHoldingWindow.
CXUIWindow* g_holdingWindow = nullptr;
bool g_quitRequested = false;
// Set by any show and by CheckQuit when it finds a visible window; the quit is posted only once
// this is true, so hiding windows before anything was ever shown does not end the loop.
bool g_shownOnce = false;
bool g_classRegistered = false;

// Registers the class with NativeUIElementWindowProc as its procedure, so every window of the
// class reaches its element's HandleWindowMessage.
void RegisterWindowClass() {
  if (g_classRegistered) {
    return;
  }
  g_classRegistered = true;  // Whatever the outcome: a failure is not retried.
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = NativeUIElementWindowProc;
  windowClass.cbWndExtra = 8;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  // The icon is loaded at the small-icon size with LR_SHARED, so the system owns it and it is
  // never destroyed here; if the resource is absent the class simply has no icon.
  windowClass.hIcon = static_cast<HICON>(LoadImageW(windowClass.hInstance, MAKEINTRESOURCEW(101),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                    GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClassName;
  // The result is not checked; a failed registration shows up later as a failed CreateWindowExW,
  // which CreateSystemContext logs.
  RegisterClassExW(&windowClass);
}

// Keeps coordinates in the signed 16-bit range before they go into a RECT: 40000 becomes 32767 and
// -50000 becomes -32768, while ordinary values pass unchanged.
int32_t ClampGdi(int32_t value) {
  return std::clamp<int32_t>(value, -32768, 32767);
}

}  // namespace

// ---- Life ----

CXUIWindow::CXUIWindow() {
  // Every window starts with the Win32 appearance, the same one ChooseAppearanceImplementation
  // always returns.
  RefreshAppearance(this, &UIAppearanceWin32_Implementation, nullptr);
  // The base call only clears the flag: no native window exists yet, and the override's hide and
  // quit check are not run for a window that was never shown.
  UIElement::SetVisible(false);
  // A new window is front-most in the list until another is activated or created.
  WindowList().insert(WindowList().begin(), this);
}

CXUIWindow::~CXUIWindow() {
  // Releases the disable holds this window put on the other windows, so they are usable again
  // before it disappears.
  if (m_modal) {
    SetModal(false);
  }
  auto& list = WindowList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (g_holdingWindow == this) {
    g_holdingWindow = nullptr;
  }
  // If the window just removed was the last visible one and something had been shown, this posts
  // the quit.
  CheckQuit();
}

// Every kind other than normal gets a bordered popup; a normal window gets the full overlapped
// frame when resizable, otherwise a caption, system menu and minimise box, and removing WS_SYSMENU
// also removes the close button.
DWORD CXUIWindow::ComputeStyle() const {
  if (m_kind != kWindowKindNormal) {
    return WS_POPUP | WS_BORDER;
  }
  DWORD style = m_resizable ? WS_OVERLAPPEDWINDOW : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  if (!m_hasCloseBox) {
    style &= ~static_cast<DWORD>(WS_SYSMENU);
  }
  return style;
}

// Each style set includes WS_EX_COMPOSITED; WS_EX_TOOLWINDOW, which keeps the window off the
// taskbar, is added for tool windows and for other windows without a taskbar entry.
DWORD CXUIWindow::ComputeExtendedStyle() const {
  if (m_kind == kWindowKindTool) {
    return WS_EX_COMPOSITED | WS_EX_TOOLWINDOW;
  }
  return m_taskbarEntry ? WS_EX_COMPOSITED : (WS_EX_COMPOSITED | WS_EX_TOOLWINDOW);
}

void CXUIWindow::CreateSystemContext() {
  // Calling it again while a native window exists does nothing.
  if (HasHWND()) {
    return;
  }
  RegisterWindowClass();
  // The outer rectangle of the frame, so that the client area is the element frame from the
  // start rather than only after the first show resizes the element.
  const Box2i frame = GetFrameRect();
  CXStringUTF16 title(GetTitle().AsArgument());
  // The element pointer goes in as the creation parameter so the shared window procedure can tie
  // the handle to this element before CreateWindowExW returns; the owner from GetOwnerWindow makes
  // owned windows stay above their owner.
  HWND hwnd = CreateWindowExW(ComputeExtendedStyle(), kWindowClassName, title.c_str(),
                              ComputeStyle(), frame.m_x0, frame.m_y0, frame.m_x1 - frame.m_x0,
                              frame.m_y1 - frame.m_y0, GetOwnerWindow(), nullptr,
                              GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  // A failure is only logged: the code carries on with a null handle and the later native steps
  // check for it.
  if (hwnd == nullptr) {
    WriteLogLine(FormatString("CXUIWindow::CreateSystemContext> window creation failed 0x%x",
                              static_cast<unsigned>(GetLastError())));
  }
  SetHWND(hwnd);  // Registered already on WM_CREATE when creation succeeded.
  // Raised so that WM_MOVE and WM_SIZE caused by attaching the menu bar or changing the enabled
  // state do not write native sizes back into the element frame.
  ++m_nativeUpdateCount;
  if (GetHWND() != nullptr && m_hasMenuBar) {
    AttachMenuBarToWindow(this, GetHWND());
  }
  UpdateNativeEnabled();
  --m_nativeUpdateCount;
  // The base step runs only once the native window and its menu exist.
  UIElement::CreateSystemContext();
  if (m_kind == kWindowKindTool) {
    // A tool window takes one keep-active hold for its lifetime, so its frame goes on looking
    // active when focus moves to another window.
    KeepFrameActive(+1);
  }
  // A window marked visible before its native window existed is re-shown: the flag is cleared
  // through the base class and set again through the override, which posts the deferred show now
  // that there is a handle.
  if (IsVisible()) {
    UIElement::SetVisible(false);
    SetVisible(true);
  }
}

void CXUIWindow::DestroySystemContext() {
  // Sheets go first: Windows would destroy their native windows with this one and leave their
  // elements holding dead handles.
  for (bool closing = HasHWND(); closing;) {
    closing = false;
    for (CXUIWindow* window : WindowList()) {
      if (window != this && window->GetOwnerWindow() == GetHWND()) {
        CXMessage forceClose("ForceClose", window);
        // ForceClose takes the same hide-and-destroy path as Close in HandleMessage.
        static_cast<void>(window->HandleMessage(forceClose));
        closing = true;
        break;
      }
    }
  }
  // Saved before anything is torn down, since SaveWindowPlacement reads the live native window.
  SaveWindowPlacement();
  // The memory DC kept across paints by the buffered paint helper is released with the native
  // window.
  if (m_paintDC != nullptr) {
    DeleteDC(m_paintDC);
    m_paintDC = nullptr;
  }
  m_leaveArmed = false;  // The tracking ends with the native window.
  UIElement::DestroySystemContext();
  HWND hwnd = GetHWND();
  if (hwnd == nullptr) {
    return;
  }
  // Guards the element frame against move and size messages sent while the menu bar is detached
  // and the window destroyed.
  ++m_nativeUpdateCount;
  if (m_hasMenuBar) {
    DetachMenuBarFromWindow(hwnd);
  }
  // The handle is cleared first, so methods called back during DestroyWindow see no native window
  // and skip their native work.
  SetHWND(nullptr);
  DestroyWindow(hwnd);
  --m_nativeUpdateCount;
}

// ---- Messages ----

int32_t CXUIWindow::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  if (name == "Close" || name == "ForceClose") {
    // The holding window cannot be closed this way; the caller gets the refusal.
    if (this == g_holdingWindow) {
      return kMessageRefused;
    }
    // Hiding and destroying are batched so layout runs once, at the end; hiding first drops
    // modality and runs the quit check.
    BeginAutolayoutBatch();
    SetVisible(false);
    Destroy();
    EndAutolayoutBatch();
    return kMessageOK;
  }
  return UIElement::HandleMessage(message);
}

// If the window's only child is a CXUIWindowable, the close goes to that content so it can accept
// or refuse; otherwise to the window itself. The handler's result is returned unchanged.
int32_t CXUIWindow::RequestClose(CXUIWindow* window) {
  if (window == nullptr) {
    return kMessageRefused;
  }
  UIElement* target = window;
  UIElement* child = window->GetFirstChild();
  if (child != nullptr && child->GetNextSibling() == nullptr &&
      dynamic_cast<CXUIWindowable*>(child) != nullptr) {
    target = child;
  }
  CXMessage close("Close", target);
  return target->HandleMessage(close);
}

// Closes the front-most visible window other than the holding window; false when there is none, it
// has no close box, or the close was refused.
bool CXUIWindow::CloseFrontWindow() {
  CXUIWindow* window = GetFirstVisibleWindow();
  if (window == nullptr || !window->m_hasCloseBox) {
    return false;
  }
  return RequestClose(window) == kMessageOK;
}

LRESULT CXUIWindow::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // Returning 0 lets creation continue.
      return 0;
    case WM_MOVE:
      // Only a move made from outside this code is copied into the element; the coordinates are
      // signed 16-bit, so a client area left of or above the primary screen gives negative
      // positions, and the element keeps its size.
      if (m_nativeUpdateCount == 0) {
        const int32_t x = static_cast<int16_t>(LOWORD(lParam));
        const int32_t y = static_cast<int16_t>(HIWORD(lParam));
        const Box2i frame = GetFrameBox();
        // Raised so that SetFrame's anchor update does not call FitNativeWindowToFrame and move
        // the native window back.
        ++m_nativeUpdateCount;
        SetFrame(x, y, x + (frame.m_x1 - frame.m_x0), y + (frame.m_y1 - frame.m_y0), 0, 0);
        --m_nativeUpdateCount;
      }
      return 0;
    case WM_SIZE:
      // A minimised window reports a zero client size, which is ignored so the element keeps its
      // last real size.
      if (wParam != SIZE_MINIMIZED && m_nativeUpdateCount == 0) {
        ++m_nativeUpdateCount;
        SetSize(LOWORD(lParam), HIWORD(lParam));
        --m_nativeUpdateCount;
        // RDW_UPDATENOW repaints the window and its children at once, so content follows a live
        // resize.
        RedrawWindow(GetHWND(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      }
      return 0;
    case WM_ACTIVATE:
      HandleActivate(LOWORD(wParam) != WA_INACTIVE);
      return 0;
    case WM_PAINT:
      // Painting goes through the buffered helper, reusing m_paintDC between paints, and draws
      // with this window's Paint.
      UICustomControl::HandlePaint(GetHWND(), this, kWindowKindBuffered, &m_paintDC,
                                   [this](ZarnGraf& graf) { Paint(graf); });
      return 0;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
      HandleMouseMessage(message, wParam, lParam);
      return 0;
    case WM_CLOSE:
      // The close box and Alt+F4 go through RequestClose; since DefWindowProc is not called, the
      // native window is destroyed only when the handler accepts the close.
      RequestClose(this);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_ERASEBKGND:
      // Returning 1 suppresses the background erase; Paint fills the whole client area itself, so
      // nothing flickers.
      return 1;
    case WM_GETMINMAXINFO: {
      // The minimum tracking size is the minimum client size grown by the current frame, plus the
      // menu bar: with 8-pixel borders and a 31-pixel caption, 300 by 200 becomes 316 by 239, plus
      // the bar's height.
      RECT rect = {0, 0, m_minimumWidth, m_minimumHeight};
      AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongW(GetHWND(), GWL_STYLE)), FALSE);
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = rect.right - rect.left;
      info->ptMinTrackSize.y = rect.bottom - rect.top + GetMenuBarHeight();
      return 0;
    }
    case WM_COPYDATA:
      // The copy-data handler's result is returned to the sender as it stands.
      return HandleCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // Wheel messages are swallowed here and not passed to the default handling.
      return 0;
    case WM_NCACTIVATE:
      // While any keep-active hold exists, a request to draw the frame inactive is answered
      // without default handling, so the frame stays drawn active.
      if (wParam == FALSE && m_keepActiveCount != 0) {
        return 1;
      }
      break;
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE: {
      // Announces the start and end of the system move or size loop to this window's own message
      // handling.
      CXMessage note(
          message == WM_ENTERSIZEMOVE ? "CXUIWindow::BeginResizeMove" : "CXUIWindow::EndResizeMove",
          this);
      HandleMessage(note);
      return 0;
    }
    case kDeferredRestoreMessage:
      // Delivered after SetPlacementSettings on a window that already has a native window.
      RestoreWindowPlacement();
      return 0;
    case kDeferredShowMessage:
      // A window hidden after the show was posted stays hidden.
      if (IsVisible()) {
        ShowWindow(GetHWND(), SW_SHOW);
      }
      return 0;
    default:
      break;
  }
  return NativeUIElement::HandleWindowMessage(message, wParam, lParam);
}

void CXUIWindow::HandleActivate(bool active) {
  // When a window disabled by a modal window is activated, the front window is raised after the
  // notification if it is enabled, holds no disable holds and is modal; the front window is read
  // before this one is moved to the front.
  CXUIWindow* modalToRaise = nullptr;
  if (active && GetHWND() != nullptr && !IsWindowEnabled(GetHWND())) {
    CXUIWindow* front = GetFirstVisibleWindow();
    if (front != nullptr && front->m_enabled && front->m_disableHolds == 0 && front->m_modal) {
      modalToRaise = front;
    }
  }
  // Only activation reorders the list; deactivation leaves the order unchanged.
  if (active) {
    auto& list = WindowList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
  }
  m_active = active;
  // The activate or deactivate handler may destroy this window; the check after it stops here in
  // that case.
  CXSafePointer<CXUIWindow> self(this);
  CXMessage note(active ? "activate" : "deactivate", this);
  HandleMessage(note);
  if (self.Get() == nullptr) {
    return;
  }
  UIWindowServices::Get().PropagateActiveState(this, active);
  UIElement* focus = m_rememberedFocus.Get();
  // The remembered focus is given back only if it is still shown and still inside this window; the
  // loop descends the chain of focused children to the innermost control.
  if (active && focus != nullptr && focus->IsShown() && FindEnclosingWindow(focus) == this) {
    for (UICustomControlBase* control = UICustomControlBase::FromElement(focus);
         control != nullptr && control->GetFocusedChild() != nullptr;
         control = control->GetFocusedChild()) {
      focus = control->GetFocusedChild()->GetControlElement();
    }
    focus->SetFocus();
  }
  if (modalToRaise != nullptr) {
    // Raised last, so the modal window ends up above the one just activated.
    BringToFront(modalToRaise);
  }
}

// ---- Visibility and the quit rule ----

void CXUIWindow::SetVisible(bool visible) {
  // The flag is set first, so CheckQuit already sees this window as hidden.
  UIElement::SetVisible(visible);
  if (GetHWND() == nullptr) {
    return;
  }
  if (!visible) {
    if (m_modal) {
      SetModal(false);
    }
    // Hiding is immediate, while showing is deferred through a posted message.
    ShowWindow(GetHWND(), SW_HIDE);
    CheckQuit();
    return;
  }
  // The native window appears on a later turn of the loop, after layout has had its chance.
  PostMessageW(GetHWND(), kDeferredShowMessage, 0, 0);
  g_shownOnce = true;
}

// Any visible listed window, the holding window included, marks that something has been shown and
// stops the check; when none is visible and something was shown before, the quit is posted.
void CXUIWindow::CheckQuit() {
  for (CXUIWindow* window : WindowList()) {
    if (window->IsVisible()) {
      g_shownOnce = true;
      return;
    }
  }
  if (g_shownOnce) {
    PostQuit();
  }
}

// Both the flag read by IsQuitRequested and WM_QUIT for the message loop are set.
void CXUIWindow::PostQuit() {
  g_quitRequested = true;
  PostQuitMessage(0);
}

bool CXUIWindow::IsQuitRequested() {
  return g_quitRequested;
}

// Clears both flags, so a later loop starts with nothing shown and can quit again.
void CXUIWindow::ResetQuitState() {
  g_quitRequested = false;
  g_shownOnce = false;
}

// ---- Enabled state and modality ----

void CXUIWindow::UpdateNativeEnabled() {
  if (GetHWND() != nullptr) {
    // The native window is enabled only with the flag set and no holds: after two modal windows
    // each took a hold the count is 2, and releasing one leaves the window disabled.
    EnableWindow(GetHWND(), m_enabled && m_disableHolds == 0);
  }
}

void CXUIWindow::SetEnabled(bool enabled) {
  m_enabled = enabled;
  UpdateNativeEnabled();
}

void CXUIWindow::AddDisableHold() {
  ++m_disableHolds;
  UpdateNativeEnabled();
}

void CXUIWindow::ReleaseDisableHold() {
  // A release at zero is ignored, so the count never goes below zero.
  if (m_disableHolds > 0) {
    --m_disableHolds;
  }
  UpdateNativeEnabled();
}

void CXUIWindow::SetModal(bool modal) {
  // Setting the same state twice takes no second round of holds.
  if (m_modal == modal) {
    return;
  }
  m_modal = modal;
  if (modal) {
    for (CXUIWindow* window : WindowList()) {
      // Only top-level windows other than this one get a hold, and each is recorded so the release
      // matches exactly; windows created later are not held.
      if (window != this && window->GetParent() == nullptr) {
        window->AddDisableHold();
        m_modalHolds.emplace_back(window);
      }
    }
    return;
  }
  // Only the holds this modality took go: whatever else disabled a window keeps it so.
  std::vector<CXSafePointer<CXUIWindow>> holds;
  // The swap empties m_modalHolds before any release runs, so a SetModal(true) made during a
  // release starts from an empty list.
  holds.swap(m_modalHolds);
  for (const CXSafePointer<CXUIWindow>& hold : holds) {
    // Windows destroyed since the hold was taken are skipped.
    if (CXUIWindow* window = hold.Get()) {
      window->ReleaseDisableHold();
    }
  }
}

// ---- Frame, title, invalidation ----

void CXUIWindow::MoveNativeWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (GetHWND() != nullptr) {
    // The final argument repaints the window after the move.
    MoveWindow(GetHWND(), x, y, width, height, TRUE);
  }
}

// The element frame is taken as the client area and grown by the frame of the computed styles; the
// menu is counted only when the native window has one, so before creation it never is.
Box2i CXUIWindow::GetFrameRect() {
  const Box2i frame = GetFrameBox();
  RECT rect = {ClampGdi(frame.m_x0), ClampGdi(frame.m_y0), ClampGdi(frame.m_x1),
               ClampGdi(frame.m_y1)};
  const bool hasMenu = GetHWND() != nullptr && GetMenu(GetHWND()) != nullptr;
  AdjustWindowRectEx(&rect, ComputeStyle(), hasMenu, ComputeExtendedStyle());
  return Box2i(rect.left, rect.top, rect.right, rect.bottom);
}

// Zero without a native window or menu; otherwise the measured bar height, but at least SM_CYMENU,
// which is also used when the measurement fails.
int32_t CXUIWindow::GetMenuBarHeight() {
  if (GetHWND() == nullptr || GetMenu(GetHWND()) == nullptr) {
    return 0;
  }
  MENUBARINFO info = {};
  info.cbSize = sizeof(info);
  int32_t height = 0;
  if (GetMenuBarInfo(GetHWND(), OBJID_MENU, 0, &info)) {
    height = info.rcBar.bottom - info.rcBar.top;
  }
  return std::max<int32_t>(height, GetSystemMetrics(SM_CYMENU));
}

void CXUIWindow::UpdateFrameFromAnchors() {
  UIElement::UpdateFrameFromAnchors();
  // The native window follows the new frame, unless the change came from the native window itself.
  if (m_nativeUpdateCount == 0) {
    FitNativeWindowToFrame();
  }
}

// Uses the live window style; the menu bar is added by moving the top edge up, so with a 20-pixel
// bar the outer top goes 20 pixels higher and the client area below the bar still starts at the
// element frame's top.
void CXUIWindow::FitNativeWindowToFrame() {
  if (!HasHWND()) {
    return;
  }
  const Box2i frame = GetFrameBox();
  RECT rect = {ClampGdi(frame.m_x0), ClampGdi(frame.m_y0), ClampGdi(frame.m_x1),
               ClampGdi(frame.m_y1)};
  AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongW(GetHWND(), GWL_STYLE)), FALSE);
  rect.top -= GetMenuBarHeight();
  // Raised so the move and size messages this produces are not copied back into the element.
  ++m_nativeUpdateCount;
  MoveWindow(GetHWND(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  --m_nativeUpdateCount;
}

void CXUIWindow::SetTitle(CXStringArgument title) {
  // An unchanged title touches neither the element nor the native window.
  if (GetTitle().EqualsArgument(title)) {
    return;
  }
  UIElement::SetTitle(title);
  if (GetHWND() != nullptr) {
    SetWindowTextW(GetHWND(), CXStringUTF16(title).c_str());
  }
}

void CXUIWindow::Invalidate() {
  if (GetHWND() != nullptr) {
    ::InvalidateRect(GetHWND(), nullptr, FALSE);
  }
}

void CXUIWindow::InvalidateRect(const Box2i& rectangle) {
  // Empty rectangles and windows without a handle are skipped.
  if (GetHWND() == nullptr || Box2i::IsEmpty(rectangle)) {
    return;
  }
  const RECT rect = Box2i::ToGdiRect(rectangle);
  ::InvalidateRect(GetHWND(), &rect, FALSE);
}

void CXUIWindow::InvalidateRegion(const ZarnRegion& region) {
  // Null and empty regions are skipped; the native handle is taken from a local copy of the
  // region.
  if (GetHWND() == nullptr || region.IsNull() || !ZarnRegion::IsNonEmpty(region)) {
    return;
  }
  ZarnRegion native = region;
  if (const HRGN handle = ZarnRegion::GetHRGN(native)) {
    ::InvalidateRgn(GetHWND(), handle, FALSE);
  }
}

void CXUIWindow::SetFocus() {
  if (GetHWND() != nullptr) {
    ::SetFocus(GetHWND());
  }
}

void CXUIWindow::KeepFrameActive(int32_t delta) {
  // Callers pass +1 to take a hold and -1 to release one; the frame is then redrawn active if any
  // hold remains or this window is in the foreground.
  m_keepActiveCount += delta;
  if (GetHWND() != nullptr) {
    const bool active = m_keepActiveCount > 0 || GetForegroundWindow() == GetHWND();
    // Sent straight to DefWindowProcW, so this class's own WM_NCACTIVATE handling does not
    // intercept the redraw.
    DefWindowProcW(GetHWND(), WM_NCACTIVATE, active, 0);
  }
}

// ---- Styles and the minimum size ----

void CXUIWindow::ApplyStyle(DWORD style) {
  // The element keeps its client frame; the native window is then fitted around it with the
  // new borders.
  ++m_nativeUpdateCount;
  // Without SWP_FRAMECHANGED the system would keep the old non-client area and the new borders
  // would not appear; the raised count keeps the resulting size message from shrinking the
  // element.
  SetWindowLongW(GetHWND(), GWL_STYLE, static_cast<LONG>(style));
  SetWindowPos(GetHWND(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
                   SWP_FRAMECHANGED);
  --m_nativeUpdateCount;
  // With the count back to zero, the native window is grown or shrunk around the unchanged client
  // frame.
  FitNativeWindowToFrame();
}

void CXUIWindow::SetHasCloseBox(bool hasCloseBox) {
  if (m_hasCloseBox == hasCloseBox) {
    return;
  }
  m_hasCloseBox = hasCloseBox;
  if (GetHWND() == nullptr) {
    return;
  }
  // The style is rebuilt from the live one using the same rules as ComputeStyle; a resizable
  // window gets WS_OVERLAPPEDWINDOW, which brings the system menu back before the close box rule
  // removes it again.
  DWORD style = static_cast<DWORD>(GetWindowLongW(GetHWND(), GWL_STYLE));
  if (m_kind == kWindowKindNormal) {
    if (m_resizable) {
      style |= WS_OVERLAPPEDWINDOW;
    } else {
      style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
      style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    }
    if (!m_hasCloseBox) {
      style &= ~static_cast<DWORD>(WS_SYSMENU);
    }
  } else {
    // Popup kinds only make sure the popup style is set.
    style |= WS_POPUP;
  }
  ApplyStyle(style);
}

void CXUIWindow::SetResizable(bool resizable) {
  // The style is re-applied even when the flag is unchanged: a new minimum size may take the
  // maximise box away (SetSizeLimit relies on this).
  m_resizable = resizable;
  if (GetHWND() == nullptr) {
    return;
  }
  DWORD style = static_cast<DWORD>(GetWindowLongW(GetHWND(), GWL_STYLE));
  if (m_kind == kWindowKindNormal) {
    // Starts from the full frame and then removes what this window should not have.
    style |= WS_OVERLAPPEDWINDOW;
    if (!m_resizable) {
      style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    } else if (m_minimumWidth > 0 && m_minimumHeight > 0) {
      RECT outer = {0, 0, m_minimumWidth, m_minimumHeight};
      AdjustWindowRect(&outer, style, FALSE);
      outer.top -= GetMenuBarHeight();
      RECT desktop = {};
      GetClientRect(GetDesktopWindow(), &desktop);
      if (outer.right - outer.left > desktop.right - desktop.left ||
          outer.bottom - outer.top > desktop.bottom - desktop.top) {
        style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
      }
    }
    if (!m_hasCloseBox) {
      style &= ~static_cast<DWORD>(WS_SYSMENU);
    }
  } else if (m_kind == 3) {
    // This kind gets a sizing border on top of the popup style.
    style |= WS_POPUP | WS_THICKFRAME;
  } else {
    style |= WS_POPUP;
  }
  ApplyStyle(style);
  // The frame is set again from the layout rectangle with the current modes, so element and native
  // window agree after the borders changed.
  const Box2i layout = GetLayoutRect();
  SetFrame(layout.m_x0, layout.m_y0, layout.m_x1, layout.m_y1, GetHorizontalMode(),
           GetVerticalMode());
}

namespace {

// Grows [near, far) to at least `minimum`: outward by half the shortfall, truncated.
bool GrowEdges(int32_t& nearEdge, int32_t& farEdge, int32_t minimum) {
  // For [100, 200) with a minimum of 151 the shortfall is 51, half is 25, and the result is [75,
  // 225), one short of the minimum because of the truncation.
  const int32_t size = farEdge - nearEdge;
  if (minimum <= 0 || size >= minimum) {
    return false;
  }
  // An empty or inverted range is rebuilt from its near edge.
  if (size <= 0) {
    farEdge = nearEdge + minimum;
  } else {
    const int32_t half = (minimum - size) / 2;
    nearEdge -= half;
    farEdge += half;
  }
  return true;
}

}  // namespace

// Stores the minimum, grows the frame around its centre when it is smaller, and keeps the window
// on screen; the style is then re-applied so the maximise rule sees the new minimum.
void CXUIWindow::SetSizeLimit(int32_t width, int32_t height) {
  m_minimumWidth = width;
  m_minimumHeight = height;
  Box2i frame = GetFrameBox();
  const bool grewWidth = GrowEdges(frame.m_x0, frame.m_x1, width);
  const bool grewHeight = GrowEdges(frame.m_y0, frame.m_y1, height);
  if (grewWidth || grewHeight) {
    SetFrame(frame.m_x0, frame.m_y0, frame.m_x1, frame.m_y1, 0, 0);
    KeepOnScreen(this);
  }
  SetResizable(m_resizable);
}

// The minimum width and height come from the limit set by SetSizeLimit, through the metric cache.
int32_t CXUIWindow::GetMetric(UIElementMetric code, void* context) {
  if (code == UIElementMetric::MinimumWidth) {
    return Cached(code, m_minimumWidth);
  }
  if (code == UIElementMetric::MinimumHeight) {
    return Cached(code, m_minimumHeight);
  }
  return UIElement::GetMetric(code, context);
}

// The client area changes with the bar, so the children are laid out again.
void CXUIWindow::SetHasMenuBar(bool hasMenuBar) {
  if (m_hasMenuBar == hasMenuBar) {
    return;
  }
  m_hasMenuBar = hasMenuBar;
  if (GetHWND() != nullptr) {
    if (hasMenuBar) {
      AttachMenuBarToWindow(this, GetHWND());
    } else {
      DetachMenuBarFromWindow(GetHWND());
    }
  }
  LayoutChildren();
}

// ---- The list ----

std::vector<CXUIWindow*> CXUIWindow::GetWindowList() {
  // Returns a copy, so callers can walk it while windows are created or destroyed.
  return WindowList();
}

// The front-most window other than the holding window; with any true, hidden windows count too.
CXUIWindow* CXUIWindow::GetFrontWindow(bool any) {
  for (CXUIWindow* window : WindowList()) {
    if (window != g_holdingWindow && (any || window->IsVisible())) {
      return window;
    }
  }
  return nullptr;
}

CXUIWindow* CXUIWindow::GetFirstVisibleWindow() {
  return GetFrontWindow(false);
}

CXUIWindow* CXUIWindow::FromHWND(HWND hwnd) {
  // Null when the handle's element is not a CXUIWindow.
  return dynamic_cast<CXUIWindow*>(NativeUIElement::FromHWND(hwnd));
}

CXUIWindow* CXUIWindow::FindEnclosingWindow(UIElement* element) {
  if (element == nullptr) {
    return nullptr;
  }
  // The walk starts at the parent, so a window passed in yields the window around it, not itself.
  for (UIElement* walk = element->GetParent(); walk != nullptr; walk = walk->GetParent()) {
    if (auto* window = dynamic_cast<CXUIWindow*>(walk)) {
      return window;
    }
  }
  return nullptr;
}

void CXUIWindow::SetHoldingWindow(CXUIWindow* window) {
  // Only the global changes; the list order is untouched.
  g_holdingWindow = window;
}

CXUIWindow* CXUIWindow::GetHoldingWindow() {
  return g_holdingWindow;
}

const wchar_t* CXUIWindow::GetWindowClassName() {
  return kWindowClassName;
}

void CXUIWindow::DestroyHoldingWindow() {
  // The global is cleared before Destroy runs, so nothing during the destruction still treats this
  // window as the holding one.
  CXUIWindow* holding = g_holdingWindow;
  g_holdingWindow = nullptr;
  if (holding != nullptr) {
    holding->Destroy();
  }
}

void CXUIWindow::BringToFront(CXUIWindow* window) {
  if (window == nullptr || window->GetHWND() == nullptr) {
    return;
  }
  // A minimised window is restored first so raising it makes it visible.
  if (IsIconic(window->GetHWND())) {
    ShowWindow(window->GetHWND(), SW_RESTORE);
  }
  BringWindowToTop(window->GetHWND());
}

// ---- Windowless children: mouse and painting ----

namespace {

Vector2i ClientPoint(LPARAM lParam) {
  // Signed 16-bit coordinates, so a captured pointer left of or above the client area gives
  // negative values.
  return Vector2i(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
}

UIInputModifiers ButtonModifiers(WPARAM wParam) {
  UIInputModifiers modifiers;
  if ((wParam & MK_SHIFT) != 0) {
    modifiers.flags |= UIInputModifiers::kShift;
  }
  // Alt is read from the keyboard state because mouse messages carry no Alt flag.
  if ((GetKeyState(VK_MENU) & 0x8000) != 0) {
    modifiers.flags |= UIInputModifiers::kAlt;
  }
  if ((wParam & MK_CONTROL) != 0) {
    modifiers.flags |= UIInputModifiers::kCtrl;
  }
  return modifiers;
}

int64_t NowMilliseconds() {
  return CXTime::Now().GetMilliseconds();
}

// A point in the window's content coordinates moved into a child's own.
Vector2i IntoChild(UIElement* child, Vector2i point) {
  const Box2i frame = child->GetFrameBox();
  const Vector2i offset = child->GetContentOffset();
  // A child with its frame at (40, 30) and content offset (0, 5) receives the point (50, 50) as
  // (10, 15).
  return Vector2i(point.m_x - frame.m_x0 - offset.m_x, point.m_y - frame.m_y0 - offset.m_y);
}

}  // namespace

void CXUIWindow::HandleMouseMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const Vector2i point = ClientPoint(lParam);
  UIInputModifiers modifiers;
  // Every event carries the time; the key modifiers are filled in only for presses and releases.
  modifiers.time = NowMilliseconds();
  switch (message) {
    case WM_MOUSEMOVE:
      // Tracking is armed once and armed again after each leave, since each leave ends it.
      if (!m_leaveArmed) {
        // Windowless children hear the pointer leave only through WM_MOUSELEAVE.
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetHWND();
        m_leaveArmed = ::TrackMouseEvent(&track) != FALSE;
      }
      // With a button down, drags reach children only when the press began in this window.
      if ((wParam & (MK_LBUTTON | MK_RBUTTON)) != 0) {
        if (m_buttonCaptured) {
          DispatchMouseToChildren(point, modifiers, kMouseDrag);
        }
      } else {
        DispatchMouseToChildren(point, modifiers, kMouseHover);
      }
      break;
    case WM_MOUSELEAVE:
      m_leaveArmed = false;
      // The point lies left of and above the client area, so the hit test normally finds no child
      // and the hovered child is told it was left.
      DispatchMouseToChildren(Vector2i(-1, -1), modifiers, kMouseHover);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Capturing the mouse lets the release arrive even when the button goes up outside the
      // window.
      m_buttonCaptured = true;
      SetCapture(GetHWND());
      UIInputModifiers pressed = ButtonModifiers(wParam);
      pressed.time = modifiers.time;
      DispatchMouseToChildren(point, pressed,
                              message == WM_LBUTTONDOWN ? kMousePress : kMouseDoubleClick);
      break;
    }
    case WM_LBUTTONUP:
      // A release without a press seen here is ignored.
      if (m_buttonCaptured) {
        m_buttonCaptured = false;
        ReleaseCapture();
        UIInputModifiers released = ButtonModifiers(wParam);
        released.time = modifiers.time;
        DispatchMouseToChildren(point, released, kMouseRelease);
      }
      break;
    case WM_RBUTTONDOWN: {
      // The screen position goes along so a child can place a context menu.
      POINT screen = {point.m_x, point.m_y};
      ClientToScreen(GetHWND(), &screen);
      DispatchContextClickToChildren(point, Vector2i(screen.x, screen.y));
      break;
    }
    default:
      break;
  }
}

UICustomControlBase* CXUIWindow::HitTestChild(Vector2i point) {
  const Vector2i offset = GetContentOffset();
  const Vector2i inContent(point.m_x - offset.m_x, point.m_y - offset.m_y);
  // Returns the first visible windowless child in sibling order that contains the point; painting
  // runs from the last child to the first, so the child drawn on top is the one hit.
  for (UIElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    UICustomControlBase* control = UICustomControlBase::AsWindowless(child, false);
    if (control != nullptr && child->IsVisible() &&
        Box2i::Contains(child->GetFrameBox(), inContent)) {
      return control;
    }
  }
  return nullptr;
}

void CXUIWindow::DispatchMouseToChildren(Vector2i point,
                                         const UIInputModifiers& modifiers,
                                         int32_t kind) {
  const Vector2i offset = GetContentOffset();
  const Vector2i inContent(point.m_x - offset.m_x, point.m_y - offset.m_y);
  UICustomControlBase* hit = HitTestChild(point);
  // No exit is sent while a child holds the capture; the hovered child then changes without
  // notice. The field is cleared before MouseExited so a re-entrant dispatch cannot send the exit
  // twice.
  if (m_capturedChild == nullptr && m_hoveredChild != nullptr &&
      m_hoveredChild->WantsHoverEvents() && m_hoveredChild != hit) {
    UICustomControlBase* left = m_hoveredChild;
    m_hoveredChild = nullptr;
    left->MouseExited();
  }
  const bool entered = hit != nullptr && hit != m_hoveredChild;
  m_hoveredChild = hit;
  if (entered && m_capturedChild == nullptr && hit->WantsHoverEvents()) {
    hit->MouseEntered(IntoChild(hit->GetControlElement(), inContent));
  }
  // A press or double click captures whichever child is under the pointer, or none.
  if (kind == kMousePress || kind == kMouseDoubleClick) {
    m_capturedChild = m_hoveredChild;
  }
  // The handler may remove the child: WillRemoveChild then forgets it.
  if (m_capturedChild != nullptr) {
    m_capturedChild->MouseEvent(IntoChild(m_capturedChild->GetControlElement(), inContent),
                                modifiers, kind);
  } else if (m_hoveredChild != nullptr && m_hoveredChild->WantsHoverEvents() &&
             kind == kMouseHover) {
    m_hoveredChild->MouseEvent(IntoChild(m_hoveredChild->GetControlElement(), inContent), modifiers,
                               kind);
  }
  // A release, and the kind numbered 6, end the capture.
  if (kind == kMouseRelease || kind == 6) {
    m_capturedChild = nullptr;
  }
}

bool CXUIWindow::DispatchContextClickToChildren(Vector2i point, Vector2i screenPoint) {
  // False when no windowless child is under the point; otherwise the child's own answer.
  UICustomControlBase* hit = HitTestChild(point);
  if (hit == nullptr) {
    return false;
  }
  const Vector2i offset = GetContentOffset();
  return hit->ContextMenuEvent(
      IntoChild(hit->GetControlElement(), Vector2i(point.m_x - offset.m_x, point.m_y - offset.m_y)),
      screenPoint);
}

void CXUIWindow::WillRemoveChild(UIElement* child) {
  // The child is forgotten before the base removes it, so no later event reaches it.
  if (m_capturedChild != nullptr && m_capturedChild->GetControlElement() == child) {
    m_capturedChild = nullptr;
  }
  if (m_hoveredChild != nullptr && m_hoveredChild->GetControlElement() == child) {
    m_hoveredChild = nullptr;
  }
  UIElement::WillRemoveChild(child);
}

UIElement* CXUIWindow::AddChild(UIElement* child, UIElement* before) {
  // Both facts are read before the base AddChild runs.
  const bool hadRememberedFocus = m_rememberedFocus.Get() != nullptr;
  UICustomControlBase* childControl = UICustomControlBase::FromElement(child);
  const bool childHadFocusedChild =
      childControl != nullptr && childControl->GetFocusedChild() != nullptr;
  UIElement* added = UIElement::AddChild(child, before);
  if (added == nullptr) {
    return nullptr;
  }
  // Windowless children are drawn by this window, so only their area is invalidated; children with
  // their own native window are reparented into this one.
  if (UICustomControlBase::AsWindowless(added, false) != nullptr) {
    added->Invalidate();
  } else if (HWND childWindow = GetElementHWND(added); childWindow != nullptr && HasHWND()) {
    SetParent(childWindow, GetHWND());
    // The last sibling goes to the bottom; any other goes just below its preceding sibling's
    // native window, or to the top when that sibling has none, so native z-order follows sibling
    // order.
    HWND after = HWND_BOTTOM;
    if (added->GetNextSibling() != nullptr) {
      UIElement* preceding = added->GetPreviousSibling();
      HWND precedingWindow = preceding != nullptr ? GetElementHWND(preceding) : nullptr;
      after = precedingWindow != nullptr ? precedingWindow : HWND_TOP;
    }
    SetWindowPos(childWindow, after, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  }
  // The new child takes this window's active or inactive state.
  UIWindowServices::Get().PropagateActiveState(added, m_active);
  // Content that brings a focused control along takes the focus it had.
  if (!hadRememberedFocus && childHadFocusedChild && GetElementHWND(added) != nullptr) {
    if (IsShown()) {
      ::SetFocus(GetElementHWND(added));
    }
    m_rememberedFocus = added;
  }
  return added;
}

void CXUIWindow::Paint(ZarnGraf& graf) {
  // Fills the whole client area, then draws the windowless children over it.
  graf.FillRect(Box2i(0, 0, GetWidth(), GetHeight()), graf.GetColor(0));
  PaintChildren(graf);
}

void CXUIWindow::PaintChildren(ZarnGraf& graf) {
  const Vector2i offset = GetContentOffset();
  // SaturatingAdd keeps the content rectangle from overflowing when the offset is very large.
  const Box2i content(offset.m_x, offset.m_y, SaturatingAdd(offset.m_x, GetWidth()),
                      SaturatingAdd(offset.m_y, GetHeight()));
  const Box2i clip = graf.GetClipBounds(content);
  // Nothing to draw when the clip leaves no area.
  if (Box2i::IsEmpty(clip) || clip.m_x1 == clip.m_x0 || clip.m_y1 == clip.m_y0) {
    return;
  }
  for (UIElement* child = GetLastChild(); child != nullptr; child = child->GetPreviousSibling()) {
    UICustomControlBase* control = UICustomControlBase::AsWindowless(child, true);
    if (control == nullptr || !child->IsVisible()) {
      continue;
    }
    // Only children whose frame meets the clip are drawn, each clipped to that overlap, with the
    // origin moved to its frame corner plus its content offset so it paints in its own
    // coordinates.
    const Box2i area = Box2i::Intersect(child->GetFrameBox(), clip);
    if (Box2i::IsEmpty(area)) {
      continue;
    }
    const Box2i frame = child->GetFrameBox();
    const Vector2i childOffset = child->GetContentOffset();
    graf.PushClip(ZarnRegion::FromBox(area), Vector2i(SaturatingAdd(frame.m_x0, childOffset.m_x),
                                                      SaturatingAdd(frame.m_y0, childOffset.m_y)));
    control->Paint(graf);
    graf.PopClip();
  }
}

UIAppearanceImplementationKey CXUIWindow::ChooseAppearanceImplementation(
    UIAppearanceImplementationKey /*candidate*/,
    UIElement* /*parent*/) {
  // The same implementation is returned whatever the candidate or parent.
  return &UIAppearanceWin32_Implementation;
}

// ---- Saved placement ----

void CXUIWindow::SetPlacementSettings(CXStringArgument label, CXApplicationSettings* settings) {
  // Unchanged settings schedule nothing; changed ones post a restore when a native window exists,
  // and otherwise nothing is scheduled here.
  if (m_placementLabel.EqualsArgument(label) && m_settings.Get() == settings) {
    return;
  }
  m_placementLabel = CXString(label);
  m_settings = CXRefPtr<CXApplicationSettings>(settings);
  if (HasHWND()) {
    PostMessageW(GetHWND(), kDeferredRestoreMessage, 0, 0);
  }
}

// Needs a label, settings and a native window; otherwise nothing is written.
void CXUIWindow::SaveWindowPlacement() {
  if (m_placementLabel.IsEmpty() || !m_settings || !HasHWND()) {
    return;
  }
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof(placement);
  if (!GetWindowPlacement(GetHWND(), &placement)) {
    return;
  }
  // A zero rectangle run through AdjustWindowRect yields the frame margins, negative on the left
  // and top; subtracting them turns the outer normal position into the client rectangle: margins
  // (-8, -31, 8, 8) take (100, 100, 516, 339) to (108, 131, 508, 331).
  RECT margins = {0, 0, 0, 0};
  AdjustWindowRect(&margins, static_cast<DWORD>(GetWindowLongW(GetHWND(), GWL_STYLE)), FALSE);
  if (GetMenu(GetHWND()) != nullptr) {
    margins.top -= GetSystemMetrics(SM_CYMENU);
  }
  // The normal position is used, so a maximised window saves the rectangle it returns to.
  const RECT& normal = placement.rcNormalPosition;
  Box2i bounds(normal.left - margins.left, normal.top - margins.top, normal.right - margins.right,
               normal.bottom - margins.bottom);
  bounds.m_isEmpty = bounds.m_x1 <= bounds.m_x0 || bounds.m_y1 <= bounds.m_y0;
  DNValueRef folder = DNMemoryValue::Create();
  // Restore accepts only records whose version is 0.
  folder->SetChildData(DNData::FromString("version"), DNData::FromInt(0));
  DNData boundsData;
  boundsData.SetBox2i(bounds);
  folder->SetChildData(DNData::FromString("bounds"), boundsData);
  // The maximised entry is written only when true; its absence means not maximised.
  if (IsZoomed(GetHWND())) {
    folder->SetChildData(DNData::FromString("is-maximised"), DNData::FromBool(true));
  }
  m_settings->SetSettingsByLabel(m_placementLabel, folder);
}

void CXUIWindow::RestoreWindowPlacement() {
  if (m_placementLabel.IsEmpty() || !m_settings) {
    return;
  }
  BeginAutolayoutBatch();
  const DNValueRef record = m_settings->GetSettingsByLabel(m_placementLabel);
  // A record with a version other than 0, or none read, makes the window cascade from the others
  // instead.
  if (FindChildValue(record, "version")->GetInt(-1) != 0) {
    CascadeFromOthers(this);
    EndAutolayoutBatch();
    return;
  }
  Box2i box;
  // The result is ignored; when no bounds are read, the box keeps its default.
  static_cast<void>(FindChildValue(record, "bounds")->GetData().GetBox2i(box));
  if (!m_resizable) {
    // The current size, centred on the saved rectangle.
    box.m_x0 -= (GetWidth() - (box.m_x1 - box.m_x0)) / 2;
    box.m_x1 = box.m_x0 + GetWidth();
    box.m_y0 -= (GetHeight() - (box.m_y1 - box.m_y0)) / 2;
    box.m_y1 = box.m_y0 + GetHeight();
  } else {
    // A resizable window is grown about its centre to its minimum, half the shortfall each side,
    // truncated.
    const int32_t minimumWidth = Metric(UIElementMetric::MinimumWidth);
    const int32_t minimumHeight = Metric(UIElementMetric::MinimumHeight);
    if (minimumWidth > 0 && minimumWidth > box.m_x1 - box.m_x0) {
      const int32_t grow = (minimumWidth - (box.m_x1 - box.m_x0)) / 2;
      box.m_x0 -= grow;
      box.m_x1 += grow;
    }
    if (minimumHeight > 0 && minimumHeight > box.m_y1 - box.m_y0) {
      const int32_t grow = (minimumHeight - (box.m_y1 - box.m_y0)) / 2;
      box.m_y0 -= grow;
      box.m_y1 += grow;
    }
  }
  // The box may be shifted by cascading before it becomes the frame.
  CascadeBox(this, box);
  SetFrame(box.m_x0, box.m_y0, box.m_x1, box.m_y1, 0, 0);
  // Maximising after setting the frame leaves the restored rectangle as the one to return to.
  if (FindChildValue(record, "is-maximised")->GetBool(false) && HasHWND()) {
    ShowWindow(GetHWND(), SW_SHOWMAXIMIZED);
  }
  EndAutolayoutBatch();
}

int32_t CXUIWindow::RouteCommand(int32_t kind, CXMessage* query) {
  // For kRouteToSelfAlso the command goes first to the focused element inside this window, which
  // may pass it back up; other kinds go straight to the base.
  if (kind == kRouteToSelfAlso) {
    UIElement* focused = UIWindowServices::Get().GetFocusedElementWithin(this);
    if (focused != nullptr && focused != this) {
      return focused->RouteCommand(kind, query);
    }
  }
  return UIElement::RouteCommand(kind, query);
}
