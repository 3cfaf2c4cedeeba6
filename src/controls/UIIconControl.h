// UIIconControl.h - a drawn, windowless picture: scaled by a render mode, reporting a press,
// a drag of more than 8 pixels and a click by posting messages to itself, and handing right
// clicks to its parent custom control.
//
// Threads: the GUI thread (the right-click guard counts per thread under its own lock).
#pragma once

#include "ui/UICustomControl.h"
#include "graphics/UIBitmap.h"
#include "concurrency/CXThreadCountMap.h"
#include "foundation/CXMutex.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"

#include <cstdint>

enum UIIconControlRenderMode : int32_t {
  kIconRenderStretch = 0,  // The whole control.
  kIconRenderTile = 1,     // Nothing is drawn.
  kIconRenderFit = 2,      // Shrunk to fit, aspect kept, centred.
  kIconRenderCover = 3,    // Grown to cover, aspect kept, at the top left.
  kIconRenderExact = 4,    // The whole control; the picture's size is the minimum size.
};

// Where a picture of iw x ih lands inside a control of w x h in a render mode.
Box2i IconPictureBox(int32_t mode, int32_t iw, int32_t ih, int32_t w, int32_t h);
// The render mode a UX "render-mode" text names: "tile" 1, "fit" and "fill" 2, "exact" 4,
// anything else 0 (exact, case-sensitive).
int32_t IconRenderModeFromName(CXStringArgument name);

class UIIconControl : public UICustomControl {
 public:
  UIIconControl();

  // The shared cached picture of the path; invalidates and tells the parent.
  void SetIconBitmap(const CXString& path);
  void SetBitmap(const CXRefPtr<UIBitmap>& bitmap);
  const CXRefPtr<UIBitmap>& GetBitmap() const { return m_bitmap; }
  // Stores a changed mode and invalidates.
  void SetRenderMode(int32_t mode);
  int32_t GetRenderMode() const { return m_renderMode; }
  // The picture's size; 0 x 0 without picture or pixels.
  void GetImageSize(int32_t& width, int32_t& height) const;
  void SetClickThrough(bool clickThrough) { m_clickThrough = clickThrough; }
  bool IsClickThrough() const { return m_clickThrough; }
  // The name of the message a click posts ("click" at first).
  void SetCommandMessage(CXStringArgument name) { m_commandMessage = CXString(name); }
  const CXString& GetCommandMessage() const { return m_commandMessage; }

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void LayoutChildren() override;

  // ---- UICustomControlBase ----
  // Kind 0 is empty when click-through, else the control's box.
  ZarnRegion GetRegion(int32_t kind) override;
  void Paint(ZarnGraf& graf) override;
  // Press posts "UIIconControl::mousedown"; a move of distance 9 or more from the press
  // posts "UIIconControl::drag"; a release inside posts the command message.
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;
  // Handed to the parent custom control once per thread (a nested call answers false).
  bool ContextMenuEvent(Vector2i point, Vector2i screenPoint) override;

 protected:
  ~UIIconControl() override = default;

 private:
  void Post(const char* name, Vector2i point, const UIInputModifiers& modifiers);

  CXRefPtr<UIBitmap> m_bitmap;
  CXString m_commandMessage = "click";
  int32_t m_renderMode = kIconRenderStretch;
  bool m_clickThrough = false;
  Vector2i m_pressPoint = Vector2i(0, 0);  // Control coordinates.
  CXMutex m_rightClickLock;
  CXThreadCountMap m_rightClickGuard;  // Guarded by m_rightClickLock.
};

// One icon of an icon bar.
struct UIIconBarItem {
  CXRefPtr<UIBitmap> normal;
  CXRefPtr<UIBitmap> spare;  // Kept; the bar never draws it.
  CXRefPtr<UIBitmap> pressed;
  CXRefPtr<UIBitmap> selected;
  CXRefPtr<UIBitmap> disabled;
  CXString message;  // Posted to the bar when the item is clicked.
  bool isSelected = false;
  bool isEnabled = true;
};

// A horizontal row of picture buttons drawn in one control, each posting its message when
// clicked.
class UIIconBar : public UICustomControl {
 public:
  UIIconBar();

  void ClearItems();
  void AddItem(UIIconBarItem item);
  const std::vector<UIIconBarItem>& GetItems() const { return m_items; }
  // Refused (false, nothing changes) for a pitch below 1 while the bar is interactive.
  bool SetPitch(int32_t pitch);
  // Refused (false, nothing changes) while the pitch is below 1.
  bool SetInteractive(bool interactive);
  void SetMargin(int32_t margin);
  void SetIconSize(int32_t size);
  int32_t GetPitch() const { return m_pitch; }
  int32_t GetMargin() const { return m_margin; }
  int32_t GetIconSize() const { return m_iconSize; }
  bool IsInteractive() const { return m_interactive; }
  int32_t GetPressedItem() const { return m_pressedItem; }
  int32_t GetTrackedItem() const { return m_trackedItem; }
  // The item under x (content coordinates), -1 outside the row.
  int32_t ItemAt(int32_t x) const;

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;

  // ---- UICustomControlBase ----
  ZarnRegion GetRegion(int32_t kind) override;
  void Paint(ZarnGraf& graf) override;
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;

 protected:
  ~UIIconBar() override = default;

 private:
  std::vector<UIIconBarItem> m_items;
  bool m_interactive = false;
  int32_t m_pressedItem = -1;
  int32_t m_trackedItem = -1;
  int32_t m_margin = 0;
  int32_t m_pitch = 0;
  int32_t m_iconSize = 0;
};
