// CXUIWindow.h - the element at the root of a tree that owns a native top-level window: the
// process-wide list of windows in activation order, modality, the quit rule, frame styles,
// the minimum size, geometry on the screen and the command line a second start hands over.
//
// Ownership: a window is made with new and ends through Destroy like every element. Threads:
// the GUI thread only; the list, the quit flag and the shown flag are unguarded.
#pragma once

#include "foundation/CXRefPtr.h"
#include "foundation/CXSafePointer.h"
#include "io/CXApplicationSettings.h"
#include "ui/NativeUIElement.h"
#include "ui/UICustomControlBase.h"
#include "ui/UIElement.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

class CXUIWindowable;

// Frame kinds: 1 overlapped, 4 tool window (always drawn active), others bordered popups.
inline constexpr int32_t kWindowKindNormal = 1;
inline constexpr int32_t kWindowKindTool = 4;

// dwData of the WM_COPYDATA a second start sends with its command line.
inline constexpr ULONG_PTR kCommandLineHandOffTag = 0x41726773;

// What a content element asks of the window it sits in.
class CXUIWindowInterface {
 public:
  virtual void SetWindowSize(int32_t width, int32_t height) = 0;
  virtual void SetWindowTitle(CXStringArgument title) = 0;
  virtual void SetWindowHasCloseBox(bool hasCloseBox) = 0;

 protected:
  virtual ~CXUIWindowInterface() = default;
};

class CXUIWindow : public UIElement, public NativeUIElement, public CXUIWindowInterface {
 public:
  // Decides on a handed-over command line (UTF-8 arguments, the empty program name first):
  // the window to raise when it was accepted, null when refused.
  using HandOffHook =
      std::function<CXUIWindow*(CXUIWindow* receiver, int argc, const char* const* argv)>;

  // Invisible, without native window, linked at the front of the window list.
  CXUIWindow();

  // ---- NativeUIElement ----
  UIElement* GetElement() override { return this; }
  // The native message handler; answers what the window procedure returns.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- CXUIWindowInterface ----
  void SetWindowSize(int32_t width, int32_t height) override { SetSize(width, height); }
  void SetWindowTitle(CXStringArgument title) override { SetTitle(title); }
  void SetWindowHasCloseBox(bool hasCloseBox) override { SetHasCloseBox(hasCloseBox); }

  // ---- UIElement ----
  int32_t HandleMessage(CXMessage& message) override;
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void SetVisible(bool visible) override;
  bool IsShown() override { return IsVisible(); }
  bool IsActive() override { return m_active; }
  void SetTitle(CXStringArgument title) override;
  void Invalidate() override;
  void InvalidateRect(const Box2i& rectangle) override;
  void InvalidateRegion(const ZarnRegion& region) override;
  void SetFocus() override;
  void CreateSystemContext() override;
  void DestroySystemContext() override;
  void UpdateFrameFromAnchors() override;
  UIElement* AddChild(UIElement* child, UIElement* before) override;
  // A query of kind kRouteToSelfAlso goes first to the element holding the keyboard focus
  // inside the window.
  int32_t RouteCommand(int32_t kind, CXMessage* query) override;
  // Always the native family.
  UIAppearanceImplementationKey ChooseAppearanceImplementation(
      UIAppearanceImplementationKey candidate,
      UIElement* parent) override;
  void WillRemoveChild(UIElement* child) override;

  // ---- Own operations ----
  virtual void MoveNativeWindow(int32_t x, int32_t y, int32_t width, int32_t height);
  // The outer rectangle of the frame (clamped to the GDI range) for the window's style.
  virtual Box2i GetFrameRect();
  virtual void SetHasCloseBox(bool hasCloseBox);
  virtual void SetResizable(bool resizable);
  // Stores the minimum client size and grows the frame to it, then re-applies the style.
  virtual void SetSizeLimit(int32_t width, int32_t height);
  // Fills the client area with the background colour, then paints the windowless children.
  virtual void Paint(ZarnGraf& graf);
  // The native owner of the window; null for a top-level window.
  virtual HWND GetOwnerWindow() { return nullptr; }

  void SetHasMenuBar(bool hasMenuBar);
  bool HasMenuBar() const { return m_hasMenuBar; }
  // While modal, every other top-level window is disabled.
  void SetModal(bool modal);
  bool IsModal() const { return m_modal; }
  // Stores the flag; the native window is enabled only while nothing holds it disabled.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }
  // Holds the window disabled until the matching release (modality, an open sheet).
  void AddDisableHold();
  void ReleaseDisableHold();
  void SetKind(int32_t kind) { m_kind = kind; }
  int32_t GetKind() const { return m_kind; }
  void SetTaskbarEntry(bool taskbarEntry) { m_taskbarEntry = taskbarEntry; }
  bool HasCloseBox() const { return m_hasCloseBox; }
  bool IsResizable() const { return m_resizable; }
  // Paints the visible windowless children that meet the clip, last first, each clipped to
  // its frame with the origin at its content.
  void PaintChildren(ZarnGraf& graf);
  // Routes a mouse event (client coordinates) to the windowless child under it, or to the
  // child that holds the capture.
  void DispatchMouseToChildren(Vector2i point, const UIInputModifiers& modifiers, int32_t kind);
  // Offers a right click to the windowless child under it; its answer, false when none.
  bool DispatchContextClickToChildren(Vector2i point, Vector2i screenPoint);
  UICustomControlBase* GetCapturedChild() const { return m_capturedChild; }
  UICustomControlBase* GetHoveredChild() const { return m_hoveredChild; }
  // Adds delta to the keep-active counter and redraws the frame.
  void KeepFrameActive(int32_t delta);
  // The element that last took the keyboard focus inside the window; activation gives the
  // focus back to it.
  void SetRememberedFocus(UIElement* element) { m_rememberedFocus = element; }
  UIElement* GetRememberedFocus() const { return m_rememberedFocus.Get(); }
  // The client rectangle in screen coordinates: the element frame.
  Box2i GetClientBox() const { return GetFrameBox(); }
  // The height of the menu bar; 0 without native window or menu.
  int32_t GetMenuBarHeight();
  // The native style and extended style the window gets from its kind and flags.
  DWORD ComputeStyle() const;
  DWORD ComputeExtendedStyle() const;

  // ---- The window list ----
  // The windows, most recently activated first (the holding window included).
  static std::vector<CXUIWindow*> GetWindowList();
  // The first visible window other than the holding window, or with any the first whatever
  // its visibility; null when there is none.
  static CXUIWindow* GetFrontWindow(bool any);
  static CXUIWindow* GetFirstVisibleWindow();
  static CXUIWindow* FromHWND(HWND hwnd);
  // The nearest window among the element's ancestors (the element excluded).
  static CXUIWindow* FindEnclosingWindow(UIElement* element);
  // The hidden window that parks native child windows; skipped by the searches.
  static void SetHoldingWindow(CXUIWindow* window);
  static CXUIWindow* GetHoldingWindow();
  static void DestroyHoldingWindow();

  // Delivers "Close" to the window's single content windowable, or to the window itself.
  static int32_t RequestClose(CXUIWindow* window);
  // Asks the first visible window to close; true when it agreed.
  static bool CloseFrontWindow();
  static void BringToFront(CXUIWindow* window);

  // ---- The quit rule ----
  // With a visible window, notes that one was shown; else, once one was shown, quits.
  static void CheckQuit();
  static void PostQuit();
  static bool IsQuitRequested();
  // Forgets the quit and shown flags (a new run of the loop in tests).
  static void ResetQuitState();

  // ---- Placement ----
  static void ClampToScreen(CXUIWindow* window, Box2i& box, bool wholeWindow);
  static void KeepOnScreen(CXUIWindow* window);
  static CXUIWindow* FindWindowWithFrame(const Box2i& box, CXUIWindow* window);
  static void SlideOnScreen(CXUIWindow* window, Box2i& box, Vector2i step);
  static void CascadeBox(CXUIWindow* window, Box2i& box);
  static void CascadeFromOthers(CXUIWindow* window);
  // Centres over the target's client rectangle, or over the work area without target.
  static void CenterOver(CXUIWindow* window, CXUIWindow* target);
  static int32_t GetTitleBarHeight(CXUIWindow* window);
  // The place of a new top-level window: (50, 50), or one title bar below and right of the
  // first visible window; then kept on screen and cascaded.
  static void PlaceNewWindow(CXUIWindow* window);

  // Puts a parentless windowable into a new top-level window and shows it on a later turn;
  // null for a null windowable or one that already has a parent.
  static CXUIWindow* OpenForWindowable(CXUIWindowable* windowable,
                                       const std::function<void(CXUIWindow*)>& windowCreated);

  // ---- Saved placement ----
  // Stores where the placement is saved; a change restores it on a later turn of the loop.
  void SetPlacementSettings(CXStringArgument label, CXApplicationSettings* settings);
  // Saves the normal client rectangle (and whether maximised) under the label; nothing
  // without label, settings or native window.
  void SaveWindowPlacement();
  // Applies the saved placement of version 0; otherwise cascades from the other windows.
  void RestoreWindowPlacement();

  // ---- Command-line hand-off ----
  // The class of every native window of this kind, and so of every window that receives a
  // hand-off; a second start looks for no other.
  static const wchar_t* GetWindowClassName();
  // Null restores the default: ProcessHandedOverCommandLine decides, the receiver is raised.
  static void SetHandOffHook(HandOffHook hook);
  // The WM_COPYDATA answer: 1 when the hand-off was accepted, else 0.
  LRESULT HandleCopyData(const COPYDATASTRUCT* data);

 protected:
  ~CXUIWindow() override;

 private:
  void ApplyStyle(DWORD style);
  // Moves the native window so that its client area is the element frame.
  void FitNativeWindowToFrame();
  void HandleActivate(bool active);
  void UpdateNativeEnabled();
  UICustomControlBase* HitTestChild(Vector2i point);
  void HandleMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);

  CXSafePointer<UIElement> m_rememberedFocus;
  CXString m_placementLabel;
  CXRefPtr<CXApplicationSettings> m_settings;
  HDC m_paintDC = nullptr;  // Kept between paints; deleted with the native window.
  UICustomControlBase* m_capturedChild = nullptr;  // Not owned.
  UICustomControlBase* m_hoveredChild = nullptr;   // Not owned.
  bool m_buttonCaptured = false;
  bool m_leaveArmed = false;  // TrackMouseEvent asked for WM_MOUSELEAVE, not yet received.
  int32_t m_nativeUpdateCount = 0;
  int32_t m_keepActiveCount = 0;
  bool m_active = false;
  bool m_hasMenuBar = true;
  int32_t m_minimumWidth = 0;
  int32_t m_minimumHeight = 0;
  bool m_hasCloseBox = true;
  bool m_resizable = true;
  bool m_taskbarEntry = true;
  bool m_modal = false;
  int32_t m_kind = kWindowKindNormal;
  bool m_enabled = true;
  int32_t m_disableHolds = 0;
  // The windows this window's modality holds disabled.
  std::vector<CXSafePointer<CXUIWindow>> m_modalHolds;
};

// Splits a handed-over command line: an empty first entry, then the arguments, separated by
// blanks and tabs; a double quote runs to the next one; no escapes. Always true.
bool SplitCommandLine(CXStringArgument text,
                      std::vector<CXString>& entries,
                      std::vector<const char*>& pointers);
