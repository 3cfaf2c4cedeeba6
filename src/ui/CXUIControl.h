// CXUIControl.h - the base of every element that can own a native window: creates, places
// (clamped to what Windows accepts), shows, enables, re-parents, focuses and destroys the
// window as the element tree changes, and resolves its text style into a font.
//
// Windows without a parent window are parked under the hidden holding window, so that no
// control window is destroyed with a parent window. Threads: the GUI thread.
#pragma once

#include "graphics/CXTextStyle.h"
#include "ui/NativeUIElement.h"
#include "ui/UIElement.h"

#include <cstdint>

class CXUIEnableInterface {
 public:
  CXUIEnableInterface() = default;
  virtual ~CXUIEnableInterface() = default;
  // Stores the flag; whether it changed.
  virtual bool SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }

 protected:
  bool m_enabled = true;
};

// Native placements are clamped to these coordinates; an element wholly beyond them is
// placed 1 x 1 at (kNativeFarAway, kNativeFarAway).
inline constexpr int32_t kNativeMinimumCoordinate = -8192;
inline constexpr int32_t kNativeMaximumCoordinate = 16383;
inline constexpr int32_t kNativeFarAway = -32768;
// SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER.
inline constexpr UINT kNativePlacementFlags = 0x31C;

// The rectangle a native window is placed at for a wanted rectangle (see CXUIControl.cpp).
Box2i ClampNativePlacement(const Box2i& wanted);

class CXUIControl : public UIElement, public NativeUIElement, public CXUIEnableInterface {
 public:
  CXUIControl();

  // ---- UIElement ----
  UIElement* AddChild(UIElement* child, UIElement* before) override;
  void RemoveFromParent() override;
  void SetVisible(bool visible) override;
  void Invalidate() override;
  void SetFocus() override;
  void ResignFocus() override;
  bool HasFocus() override;
  Vector2i GetNativeContentOffset() override;
  void ParentSystemContextCreated() override;
  void ParentSystemContextDestroyed() override;
  void CreateSystemContext() override;
  void DestroySystemContext() override;
  void UpdateFrameFromAnchors() override;
  void ShownChanged(bool shown) override;
  void InvalidateMetrics() override;
  bool NeedsLayoutPass() override { return !HasHWND(); }
  UIAppearanceImplementationKey ChooseAppearanceImplementation(
      UIAppearanceImplementationKey candidate,
      UIElement* parent) override;

  // ---- NativeUIElement ----
  // WM_SETFOCUS and WM_KILLFOCUS call FocusGained and FocusLost; the rest as the base.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  UIElement* GetElement() override { return this; }

  // ---- CXUIEnableInterface ----
  bool SetEnabled(bool enabled) override;

  // ---- Own operations ----
  virtual void FocusGained() {}
  virtual void FocusLost() {}
  // Merges the style into the explicit style and applies the font.
  virtual void SetTextStyle(const CXTextStyle& style);
  // Appearance default, explicit style, style sheet, completed; cached until stale.
  virtual CXTextStyle GetTextStyle();
  // False for a control of the generic family: an ancestor draws it.
  virtual bool NeedsNativeWindow();
  // Creates the window and registers it with SetHWND.
  virtual void CreateNativeControl() = 0;
  virtual void DestroyNativeWindow();
  // Sends the resolved style's font to the window (WM_SETFONT).
  virtual void ApplyFont();
  // Re-parents the window into the parent's window, just below the nearest earlier sibling.
  virtual void AttachNativeWindowToParent();

  // The title with every "&" doubled, so that no mnemonic forms.
  CXString GetNativeTitle() const;
  Vector2i GetNativeShift() const { return m_nativeShift; }

 protected:
  ~CXUIControl() override;

  // The parent's window, else the hidden holding window.
  HWND GetParentWindowForCreation();
  // Re-parents and orders a freshly inserted child's window under this control's window.
  void AttachInsertedChildWindow(UIElement* inserted, UIElement* before);

  HBRUSH m_brush = nullptr;  // Deleted with the window.

 private:
  void PlaceWindow();
  // The window's rectangle in its parent window's client coordinates.
  Box2i ReadWindowRect() const;

  Vector2i m_nativeShift = Vector2i(0, 0);
  CXRefPtr<CXTextStyle::HFONTRef> m_font;
  bool m_hasExplicitStyle = false;
  CXTextStyle m_explicitStyle;
  bool m_resolvedValid = false;
  CXTextStyle m_resolvedStyle;
  Box2i m_lastPlacement = Box2i(0, 0, -1, -1);
};

// Clears the window-active state of every activation-following custom control in the subtree.
void ClearWindowActiveInSubtree(UIElement* element);
