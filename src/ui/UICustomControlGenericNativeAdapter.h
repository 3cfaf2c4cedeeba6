// UICustomControlGenericNativeAdapter.h - hosts a native control under a parent the framework
// draws: a custom control with its own window that takes the native control's place in the
// tree, holds the control's window inside its own and stands exactly where the control would.
//
// Transparent to layout, naming and metrics; lives as long as it holds its control and
// destroys itself when the control leaves. Threads: the GUI thread.
#pragma once

#include "ui/UICustomControl.h"
#include "graphics/UIAppearance.h"

#include <cstdint>

class UICustomControlGenericNativeAdapter final : public UICustomControl,
                                                  public UIAppearanceImplementationAdapterEmbedded {
 public:
  // Takes a native control out of its parent and answers a live adapter holding it, for the
  // caller to attach in the control's stead; null for anything else and for an adapter.
  static UIElement* Wrap(UIElement* child);

  // ---- CXMessageTarget ----
  // The wrapped control's name; empty without one.
  CXString GetName() override;

  // ---- UIElement ----
  void Destroy() override;
  int32_t GetMetric(UIElementMetric code, void* context) override;
  // Renames the adapter and the wrapped control.
  void SetName(CXStringArgument name) override;
  // The parent's size, so that the wrapped control anchors to the real parent.
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void LayoutChildren() override;
  // The wrapped control's position: its window sits at the origin of the adapter's.
  Vector2i GetContentOffset() override;
  bool IsAdapter() override { return true; }
  // Follows the wrapped control's layout rectangle, modes and anchoring flag.
  void NotifyChildBoundsChanged() override;
  void UpdateFrameFromAnchors() override;
  // Moves the window under the host window when shown.
  void ShownChanged(bool shown) override;
  void ChildListChanged() override;
  void ChildVisibilityChanged() override;

  // ---- CXUIControl ----
  bool NeedsNativeWindow() override { return true; }

  // The nearest ancestor with a window of the native family, and the adapter's box in that
  // window's client coordinates; false (host null, box empty) without one.
  bool FindHostWindow(UIElement*& host, Box2i& boxInHost);
  CXUIControl* GetWrappedElement() const { return m_wrapped; }

 protected:
  ~UICustomControlGenericNativeAdapter() override;

 private:
  UICustomControlGenericNativeAdapter();

  // The frame as a box, or the box in the host window when there is a host.
  Box2i WindowBox();

  CXUIControl* m_wrapped = nullptr;  // Also the only child; null once it has left.
  int32_t m_lastWidth = 0;
  int32_t m_lastHeight = 0;
};
