// CXUIWindowTray.h - the content of a small floating tool window holding tray panels torn off
// a tray. The heading that tore them off moves the window and reports the move with
// "CXUIWindow::BeginWindowMove", "CXUIWindow::WindowMove" and "CXUIWindow::EndWindowMove";
// during the move the window marks the docking tray under it, and at the end it gives its
// panels to that tray and closes, or stays floating where it was dropped.
//
// Ownership: the window and its windowable live and die together. Threads: the GUI thread.
#pragma once

#include "window/CXUIWindowable.h"
#include "foundation/CXSafePointer.h"

class UITray;

class CXUIWindowTray : public CXUIWindowable {
 public:
  CXUIWindowTray() = default;

  // ---- UIElement ----
  // Live, then window kind 4 on itself and tool-window kind on a window it already fills.
  void Create() override;
  int32_t HandleMessage(CXMessage& message) override;
  // Size wishes from the content's: widths at least 100, minimum height at most 300,
  // preferred and maximum heights at most 700.
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void ChildListChanged() override;

  // Ends the move; with a marked tray, moves the panels into it and closes the window.
  void DockIntoTarget();
  // The title of the first panel that tells one; unchanged when none does.
  void UpdateTitleFromPanels();

  bool IsMoving() const { return m_moving; }
  UITray* GetDockingTarget() const;
  // The tray that holds the panels: the content itself, or the tray of a tray scroll frame.
  UITray* GetContentTray() const;

 protected:
  ~CXUIWindowTray() override;

 private:
  bool m_moving = false;
  CXSafePointer<UITray> m_dockingTarget;
};
