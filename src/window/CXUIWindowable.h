// CXUIWindowable.h - a custom control meant to be the whole content of a top-level window:
// it carries the settings its window should have, passes them to the window that receives it,
// keeps the window's minimum size in step with its layout, forwards its title and size, binds
// its own menus to the window's menu bar, may override its appearance's style name, and
// answers "Close". Also the sheet: a window owned by another element's window, which it holds
// disabled while it exists.
//
// Ownership: the window and its windowable live and die together. Threads: the GUI thread.
#pragma once

#include "ui/UICustomControl.h"
#include "window/CXMenu.h"
#include "window/CXUIWindow.h"

#include <functional>
#include <vector>

class CXUIWindowable : public UICustomControl {
 public:
  CXUIWindowable();

  // ---- UIElement ----
  UIAppearance GetAppearance(UIElement* explicitParent) override;
  int32_t HandleMessage(CXMessage& message) override;
  void Destroy() override;
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void SetSize(int32_t width, int32_t height) override;
  void SetTitle(CXStringArgument title) override;
  void ParentSystemContextCreated() override;
  void ParentSystemContextDestroyed() override;
  void NotifyChildBoundsChanged() override;
  // ---- UICustomControlBase ----
  void SetWindowActive(bool active) override;

  // ---- Settings given to the window ----
  void SetKind(int32_t kind) { m_kind = kind; }
  int32_t GetKind() const { return m_kind; }
  // Kinds 6 and 7 open as 1.
  int32_t GetWindowKind() const { return m_kind == 6 || m_kind == 7 ? kWindowKindNormal : m_kind; }
  bool HasMenuBar() const { return m_hasMenuBar; }
  bool HasTaskbarEntry() const { return m_taskbarEntry; }
  void SetTaskbarEntry(bool taskbarEntry) { m_taskbarEntry = taskbarEntry; }
  bool IsResizable() const { return m_resizable; }
  bool IsModal() const { return m_modal; }
  bool HasCloseBox() const { return m_hasCloseBox; }
  void SetAutoSize(bool autoSize) { m_autoSize = autoSize; }
  // Kept for the window; the plain top-level window draws no border of its own to inset.
  void SetBorderInset(const Box2i& inset) { m_borderInset = inset; }
  const Box2i& GetBorderInset() const { return m_borderInset; }

  void SetResizable(bool resizable);
  void MakeModal();
  void RemoveCloseBox();
  void RemoveMenuBar();
  CXUIWindow* MakeToolWindow();
  // Fixed minimum sizes; 0 takes the content's own.
  void SetMinimumWindowSize(int32_t width, int32_t height);
  void ApplyMinimumWindowSize();

  // Where its window saves its placement; passed on to the window when there is one.
  void SetPlacementSettings(CXStringArgument label, CXApplicationSettings* settings);
  void SaveWindowPlacement();
  const CXString& GetPlacementLabel() const { return m_placementLabel; }
  CXApplicationSettings* GetPlacementSettings() const { return m_settings.Get(); }

  // The window this windowable fills, or null.
  CXUIWindow* GetWindow() const;
  // Through the window when there is one; -11 without parent.
  int32_t RequestClose();
  void CenterWindowOver(UIElement* element);
  static CXUIWindowable* FindEnclosingWindowable(UIElement* element);
  // The interface of the nearest ancestor that has one, climbing only through adapters.
  CXUIWindowInterface* FindWindowInterface() const;

  // The window's frame, read and set through the window appearance.
  Box2i GetWindowFrame();
  void SetWindowFrame(const Box2i& frame);
  // Opens the windowable as a sheet through the window appearance of the owner (of the
  // windowable when there is no owner); false when it was not shown.
  static bool ShowAsSheet(CXUIWindowable* windowable, UIElement* owner);

  // Null clears the override; otherwise the name replaces the resolved appearance's style.
  void SetAppearanceStyle(const CXString* name);

  // ---- Menus of its own, shown in its window's menu bar only ----
  void AddMenu(CXMenu* menu);
  // Moves the bindings of its menus to window (null: none) and rebuilds both menu bars.
  void BindMenusToWindow(CXUIWindow* window);
  CXUIWindow* GetBoundWindow() const { return m_boundWindow; }

 protected:
  ~CXUIWindowable() override;

 private:
  int32_t m_kind = kWindowKindNormal;
  bool m_hasMenuBar = true;
  bool m_taskbarEntry = true;
  bool m_resizable = true;
  bool m_modal = false;
  bool m_hasCloseBox = true;
  int32_t m_fixedMinimumWidth = 0;
  int32_t m_fixedMinimumHeight = 0;
  Box2i m_borderInset = Box2i(0, 0, 0, 0);
  bool m_autoSize = true;
  CXString m_placementLabel;
  CXRefPtr<CXApplicationSettings> m_settings;
  bool m_styleOverrideSet = false;
  CXString m_styleOverride;
  CXUIWindow* m_boundWindow = nullptr;  // Not owned.
  std::vector<CXRefPtr<CXMenu>> m_menus;
};

// A window owned by another element's top-level window; while its native window exists the
// owner window is held disabled, and it is centred over the owner when shown.
class CXUIWindowSheet : public CXUIWindow {
 public:
  explicit CXUIWindowSheet(UIElement* owner);

  CXMessageTarget* GetMessageParent() override;
  void SetVisible(bool visible) override;
  void CreateSystemContext() override;
  void DestroySystemContext() override;
  HWND GetOwnerWindow() override { return m_ownerWindow; }
  UIElement* GetOwner() const { return m_owner.Get(); }

  // Puts a parentless windowable into a new sheet of the owner's window and shows it; null
  // for a null windowable or one that already has a parent.
  static CXUIWindowSheet* OpenSheet(CXUIWindowable* windowable, UIElement* owner);

 private:
  void CenterOverOwner();

  CXSafePointer<UIElement> m_owner;
  HWND m_ownerWindow = nullptr;
  bool m_holdsOwner = false;
};
