// UILockButton.cpp - the lock button.
#include "controls/UILockButton.h"

#include "controls/ControlBox.h"
#include "controls/NativeControlSupport.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "concurrency/CXMessage.h"

#include <memory>

UILockButton::UILockButton() {
  // Windowless like the other drawn controls in this set.
  SetWindowKind(kWindowKindWindowless);
}

UILockButton::~UILockButton() {
  m_lockedPicture = CXRefPtr<UIBitmap>();
  m_unlockedPicture = CXRefPtr<UIBitmap>();
}

void UILockButton::SetLocked(bool locked) {
  if (locked == m_locked) {
    return;
  }
  m_locked = locked;
  Invalidate();
}

void UILockButton::SetPictures(const CXRefPtr<UIBitmap>& locked,
                               const CXRefPtr<UIBitmap>& unlocked) {
  m_lockedPicture = locked;
  m_unlockedPicture = unlocked;
  Invalidate();
}

ZarnRegion UILockButton::GetRegion(int32_t kind) {
  // Only the shape kind is replaced: it is the control box region. Paint and MouseEvent use the
  // same control-box helpers.
  if (kind != kRegionShape) {
    return UICustomControl::GetRegion(kind);
  }
  return ControlBoxRegion(this);
}

void UILockButton::Paint(ZarnGraf& graf) {
  UICustomControl::Paint(graf);
  const CXRefPtr<UIBitmap>& picture = m_locked ? m_lockedPicture : m_unlockedPicture;
  if (picture != nullptr) {
    // A null picture for the current state leaves only the base paint.
    graf.DrawBitmap(picture.Get(), ControlBox(this), 1.0f);
  }
}

void UILockButton::MouseEvent(Vector2i point, const UIInputModifiers& /*modifiers*/, int32_t kind) {
  // Presses and drags are ignored, so a press that is released outside the box does nothing.
  if (kind != kMouseRelease) {
    return;
  }
  if (IsPointInControlBox(this, point)) {
    // The lock state is not flipped here; the owner answers the message and calls SetLocked.
    PostMessageToSelf(this, std::make_unique<CXMessage>("UILockButton::toggle", this));
  }
}
