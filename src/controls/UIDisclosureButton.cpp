// UIDisclosureButton.cpp - the disclosure triangle and its UX factory.
#include "controls/UIDisclosureButton.h"

#include "controls/ControlBox.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "io/CXApplicationFolder.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXSafePointer.h"

#include <utility>

namespace {

// Lives beside the control so that every program linking it registers the factory.
CXGlobal<CXUIElementFactory_Native_CXDisclosureButton> g_disclosureButtonFactory;

// Resolves the bare file name to the program's data folder through GetDataFilePath, then asks
// UIBitmap for the picture at that path.
CXRefPtr<UIBitmap> LoadDataPicture(CXStringArgument name) {
  return UIBitmap::GetForPath(GetDataFilePath(name));
}

}  // namespace

// Each button loads both pictures itself. SetPictures replaces them later.
UIDisclosureButton::UIDisclosureButton()
    : m_closedPicture(LoadDataPicture("disclosure-closed.bmp")),
      m_openPicture(LoadDataPicture("disclosure-open.bmp")) {
  // Windowless: the button has no native window and is drawn entirely by Paint.
  SetWindowKind(kWindowKindWindowless);
  SetTracksWindowActivation(false);
}

void UIDisclosureButton::SetOpen(bool open) {
  // Returning early means repeating the same state sends neither the message nor the callback.
  if (open == m_open) {
    return;
  }
  m_open = open;
  Invalidate();
  // Taken before the message goes out, so that a handler destroying the button can be detected
  // afterwards.
  CXSafePointer<UIElement> self(this);
  CXMessage changed("UIDisclosureButton::changed", this);
  HandleMessage(changed);
  if (self.Get() == nullptr || !m_changeCallback) {
    return;  // A handler destroyed the button: nothing of it may be touched.
  }
  m_changeCallback();
}

void UIDisclosureButton::SetPictures(const CXRefPtr<UIBitmap>& closed,
                                     const CXRefPtr<UIBitmap>& open) {
  m_closedPicture = closed;
  m_openPicture = open;
  Invalidate();
}

// The button is fixed at 16 by 16 with 8 of side padding. The baseline sits 3 above the bottom:
// frame y0 20 with height 16 gives 33.
int32_t UIDisclosureButton::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingRight:
      return 8;
    case UIElementMetric::Baseline:
      return GetFrameBox().m_y0 + GetHeight() - 3;
    case UIElementMetric::MinimumWidth:
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MaximumWidth:
    case UIElementMetric::MaximumHeight:
    case UIElementMetric::PreferredWidth:
    case UIElementMetric::PreferredHeight:
      return 16;
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

UIHitShape UIDisclosureButton::GetHitShape() {
  UIHitShape shape;
  shape.wholeFrame = false;
  // Hits count only inside the control box, not across the whole frame.
  shape.rectangle = ControlBox(this);
  return shape;
}

ZarnRegion UIDisclosureButton::GetRegion(int32_t kind) {
  // Only the shape region is the control box. Every other kind is left to the base class.
  if (kind != kRegionShape) {
    return UICustomControl::GetRegion(kind);
  }
  return ControlBoxRegion(this);
}

void UIDisclosureButton::Paint(ZarnGraf& graf) {
  UICustomControl::Paint(graf);
  const CXRefPtr<UIBitmap>& picture = m_open ? m_openPicture : m_closedPicture;
  if (picture == nullptr) {
    return;
  }
  // Drawn into the control box at full opacity, or 0.5 while disabled.
  graf.DrawBitmap(picture.Get(), ControlBox(this), IsEnabled() ? 1.0f : 0.5f);
}

void UIDisclosureButton::MouseEvent(Vector2i point,
                                    const UIInputModifiers& /*modifiers*/,
                                    int32_t kind) {
  // Presses and other mouse kinds are ignored. Only a release on an enabled button can toggle it.
  if (kind != kMouseRelease || !IsEnabled()) {
    return;
  }
  if (IsPointInControlBox(this, point)) {
    SetOpen(!m_open);
  }
}

CXUIElementFactory_Native_CXDisclosureButton::CXUIElementFactory_Native_CXDisclosureButton()
    : CXUIElementFactory(nullptr, "CXDisclosureButton", "") {}

UIElement* CXUIElementFactory_Native_CXDisclosureButton::Create(
    UIElement* /*parent*/,
    DNValueRef description,
    UIAlignmentParent* /*alignmentParent*/) {
  auto* button = new UIDisclosureButton();
  button->Create();
  // A new button starts closed, so "open" false changes nothing. "open" true sends "changed", but
  // no callback has been set yet.
  button->SetOpen(FindChildValue(description, "open")->GetBool(false));
  button->SetEnabled(FindChildValue(description, "enabled")->GetBool(true));
  return button;
}
