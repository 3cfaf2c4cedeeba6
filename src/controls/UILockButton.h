// UILockButton.h - a drawn locked/unlocked picture that posts "UILockButton::toggle" when
// clicked; its owner answers the message and sets the state.
//
// Threads: the GUI thread.
#pragma once

#include "ui/UICustomControl.h"
#include "graphics/UIBitmap.h"
#include "foundation/CXRefPtr.h"

#include <cstdint>

class UILockButton : public UICustomControl {
 public:
  UILockButton();

  // Stores a change and repaints.
  void SetLocked(bool locked);
  bool IsLocked() const { return m_locked; }
  // Either may be null: nothing is drawn for that state.
  void SetPictures(const CXRefPtr<UIBitmap>& locked, const CXRefPtr<UIBitmap>& unlocked);

  // ---- UICustomControlBase ----
  ZarnRegion GetRegion(int32_t kind) override;
  void Paint(ZarnGraf& graf) override;
  // A release inside posts "UILockButton::toggle" to the button; the state stays.
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;

 protected:
  ~UILockButton() override;

 private:
  bool m_locked = false;
  CXRefPtr<UIBitmap> m_lockedPicture;
  CXRefPtr<UIBitmap> m_unlockedPicture;
};
