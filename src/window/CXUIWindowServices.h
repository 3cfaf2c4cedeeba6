// CXUIWindowServices.h - the window layer's answers to what elements and controls ask of
// their top-level windows, registered with the element layer at start-up.
//
// Threads: registered on the main thread before any window exists; used on the GUI thread.
#pragma once

#include "ui/UIWindowLayer.h"
#include "ui/UIWindowServices.h"

class CXUIWindowServices final : public UIWindowServices, public UIWindowLayer {
 public:
  // ---- UIWindowServices ----
  HWND GetHoldingWindow() override;
  UIElement* FindEnclosingWindow(UIElement* element) override;
  void SetRememberedFocus(UIElement* window, UIElement* element) override;
  UIElement* GetRememberedFocus(UIElement* window) override;
  bool HandleMenuCommand(HMENU menu, int32_t position) override;
  void PrepareActiveMenus() override;

  // ---- UIWindowLayer ----
  bool IsWindow(UIElement* element) override;
  bool OpenSheet(CXUIWindowable* windowable, UIElement* owner) override;
  void ApplyWindowAttributes(CXUIWindowable* windowable,
                             const UIWindowAttributes& attributes) override;
  void ApplyContentMinimumSize(CXUIWindowable* windowable, int32_t width, int32_t height) override;
  bool OpenForWindowable(CXUIWindowable* windowable,
                         const std::function<void(CXUIWindowable*)>& windowCreated) override;
  void BringToFront(UIElement* window) override;
  void MoveNativeWindow(UIElement* window, const Box2i& frame) override;
  Box2i GetFrameRect(UIElement* window) override;

  // Registers the one instance with both element-layer interfaces and puts the drag data
  // (CXOSSoupDrag) in force for the drop targets; Unregister puts the windowless defaults
  // back.
  static void Register();
  static void Unregister();
};
