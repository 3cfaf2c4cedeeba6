// UIDisclosureButton.h - the drawn open/closed triangle that shows or hides a section: a
// release inside flips it, announced by "UIDisclosureButton::changed" and an optional
// callback; and its UX factory "CXDisclosureButton".
//
// Threads: the GUI thread.
#pragma once

#include "ui/CXUIElementFactory.h"
#include "ui/UICustomControl.h"
#include "graphics/UIBitmap.h"
#include "foundation/CXRefPtr.h"

#include <cstdint>
#include <functional>

class UIDisclosureButton : public UICustomControl {
 public:
  using ChangeCallback = std::function<void()>;

  // Closed, with the two pictures of the "data" folder beside the program (null when
  // missing: nothing is drawn for them).
  UIDisclosureButton();

  // A change is stored, drawn, sent to the button's own handlers as
  // "UIDisclosureButton::changed", and then given to the callback unless a handler destroyed
  // the button. The same state again does nothing.
  void SetOpen(bool open);
  bool IsOpen() const { return m_open; }
  void SetChangeCallback(ChangeCallback callback) { m_changeCallback = std::move(callback); }
  void SetPictures(const CXRefPtr<UIBitmap>& closed, const CXRefPtr<UIBitmap>& open);

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;
  UIHitShape GetHitShape() override;

  // ---- UICustomControlBase ----
  ZarnRegion GetRegion(int32_t kind) override;
  // The picture of the state, at half opacity while disabled.
  void Paint(ZarnGraf& graf) override;
  // A release inside an enabled button flips it.
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;

 protected:
  ~UIDisclosureButton() override = default;

 private:
  bool m_open = false;
  CXRefPtr<UIBitmap> m_closedPicture;
  CXRefPtr<UIBitmap> m_openPicture;
  ChangeCallback m_changeCallback;
};

class CXUIElementFactory_Native_CXDisclosureButton final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXDisclosureButton();
  // A live UIDisclosureButton: "open" (false), then "enabled" (true).
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
