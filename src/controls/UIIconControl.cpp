// UIIconControl.cpp - the drawn picture and the icon bar.
#include "controls/UIIconControl.h"

#include "controls/NativeControlSupport.h"
#include "controls/UIControlFactories.h"
#include "ui/CXGestureRecognizer.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"

#include <memory>
#include <utility>

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXImage> g_imageFactory;

// The region kind that covers the row of icons whether or not the bar is interactive.
constexpr int32_t kRegionRow = 2;

const CXColor kMissingPictureColor(0.8f, 0.4f, 0.4f, 1.0f);
const CXColor kMissingIconColor(1.0f, 0.5f, 0.5f, 1.0f);
const CXColor kPressedShade(0.25f, 0.25f, 0.25f, 0.5f);

// A non-null bitmap can still be 0 wide or 0 high, and Paint skips drawing such a picture.
bool HasPixels(const CXRefPtr<UIBitmap>& bitmap) {
  if (bitmap == nullptr) {
    return false;
  }
  int32_t width = 0;
  int32_t height = 0;
  bitmap->GetSize(width, height);
  return width > 0 && height > 0;
}

}  // namespace

// In every mode the box is in control coordinates.
Box2i IconPictureBox(int32_t mode, int32_t iw, int32_t ih, int32_t w, int32_t h) {
  switch (mode) {
    // Example: a 200 x 100 picture in a 100 x 100 control shrinks to 100 x 50 (100 * 100 / 200),
    // then centres at y = 25, giving (0, 25, 100, 75). A zero dimension yields 0 instead of
    // dividing by zero.
    case kIconRenderFit: {
      // 64-bit arithmetic keeps products such as height * w from overflowing before the division.
      int64_t width = iw;
      int64_t height = ih;
      if (width > w) {
        height = width != 0 ? height * w / width : 0;
        width = w;
      }
      if (height > h) {
        width = height != 0 ? width * h / height : 0;
        height = h;
      }
      const int32_t x = static_cast<int32_t>((w - width) / 2);
      const int32_t y = static_cast<int32_t>((h - height) / 2);
      return Box2i(x, y, x + static_cast<int32_t>(width), y + static_cast<int32_t>(height));
    }
    case kIconRenderCover: {
      // A zero dimension would divide by zero below, so it yields an empty box.
      if (iw == 0 || ih == 0) {
        return Box2i(0, 0, 0, 0);
      }
      if (iw > w && ih > h) {
        return Box2i(0, 0, w, ih);
      }
      int64_t width = iw;
      int64_t height = ih;
      // Example: a 50 x 100 picture in a 100 x 100 control grows to 100 x 200 (100 * 100 / 50).
      // Its height already covers the control, so the box is (0, 0, 100, 200) and the overflow
      // runs past the bottom.
      if (width < w) {
        height = height * w / width;
        width = w;
      }
      if (height < h) {
        width = width * h / height;
        height = h;
      }
      return Box2i(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
    default:
      // Stretch, tile, exact and any unknown mode get the whole control; tile is then skipped by
      // Paint.
      return Box2i(0, 0, w, h);
  }
}

int32_t IconRenderModeFromName(CXStringArgument name) {
  const CXString text(name);
  if (text == "tile") {
    return kIconRenderTile;
  }
  if (text == "fit" || text == "fill") {
    return kIconRenderFit;
  }
  if (text == "exact") {
    return kIconRenderExact;
  }
  return kIconRenderStretch;
}

// ---- UIIconControl ----

UIIconControl::UIIconControl() {
  SetWindowKind(kWindowKindWindowless);
  SetTracksWindowActivation(false);
}

void UIIconControl::SetIconBitmap(const CXString& path) {
  SetBitmap(UIBitmap::GetForPath(path));
}

void UIIconControl::SetBitmap(const CXRefPtr<UIBitmap>& bitmap) {
  // The parent is told because the preferred size reported by GetMetric is the picture's size.
  m_bitmap = bitmap;
  Invalidate();
  if (GetParent() != nullptr) {
    GetParent()->NotifyChildBoundsChanged();
  }
}

void UIIconControl::SetRenderMode(int32_t mode) {
  // An unchanged mode returns without a repaint.
  if (mode == m_renderMode) {
    return;
  }
  m_renderMode = mode;
  Invalidate();
}

void UIIconControl::GetImageSize(int32_t& width, int32_t& height) const {
  // The outputs are zeroed first, so callers get 0 x 0 when there is no bitmap.
  width = 0;
  height = 0;
  if (m_bitmap != nullptr) {
    m_bitmap->GetSize(width, height);
  }
}

int32_t UIIconControl::GetMetric(UIElementMetric code, void* context) {
  int32_t width = 0;
  int32_t height = 0;
  GetImageSize(width, height);
  switch (code) {
    case UIElementMetric::MinimumWidth:
      // Only exact mode forbids shrinking below the picture; every mode prefers the picture's
      // size.
      return m_renderMode == kIconRenderExact ? width : 0;
    case UIElementMetric::MinimumHeight:
      return m_renderMode == kIconRenderExact ? height : 0;
    case UIElementMetric::PreferredWidth:
      return width;
    case UIElementMetric::PreferredHeight:
      return height;
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

void UIIconControl::LayoutChildren() {
  UICustomControl::LayoutChildren();
  // IconPictureBox depends on the control's size, so a new size needs a repaint.
  Invalidate();  // The picture box follows the size.
}

ZarnRegion UIIconControl::GetRegion(int32_t kind) {
  if (kind != kRegionShape) {
    return UICustomControl::GetRegion(kind);
  }
  // A click-through icon has an empty shape; otherwise the shape is the whole control box.
  return m_clickThrough ? ZarnRegion::FromBox(Box2i::Empty())
                        : ZarnRegion::FromBox(Box2i(0, 0, GetWidth(), GetHeight()));
}

void UIIconControl::Paint(ZarnGraf& graf) {
  // With no bitmap the control is filled with a reddish colour and the base paint is skipped.
  if (m_bitmap == nullptr) {
    graf.FillRect(Box2i(0, 0, GetWidth(), GetHeight()), kMissingPictureColor);
    return;
  }
  UICustomControl::Paint(graf);
  // Tile mode and a picture with no pixels draw only what the base paints.
  if (m_renderMode == kIconRenderTile || !HasPixels(m_bitmap)) {
    return;
  }
  int32_t width = 0;
  int32_t height = 0;
  GetImageSize(width, height);
  graf.DrawBitmap(m_bitmap.Get(),
                  IconPictureBox(m_renderMode, width, height, GetWidth(), GetHeight()), 1.0f);
}

void UIIconControl::Post(const char* name, Vector2i point, const UIInputModifiers& modifiers) {
  // The press point travels in one 64-bit value: x in the low 32 bits, y in the high ones. Each
  // goes through uint32_t so a negative x does not sign-extend over y; a press at (3, -1) packs as
  // low 0x00000003, high 0xFFFFFFFF.
  const int64_t pressPoint = static_cast<int64_t>(static_cast<uint32_t>(m_pressPoint.m_x)) |
                             (static_cast<int64_t>(static_cast<uint32_t>(m_pressPoint.m_y)) << 32);
  PostMessageToSelf(this, std::make_unique<CXMessageNativeEvent>(
                              name, this, pressPoint, static_cast<int64_t>(modifiers.flags),
                              CXMessageNativeEvent::Position{point.m_x, point.m_y}));
}

void UIIconControl::MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) {
  switch (kind) {
    case kMousePress:
    case kMouseDoubleClick:
      // A double click is handled as a fresh press, so it also resets the drag origin.
      m_pressPoint = point;
      Post("UIIconControl::mousedown", point, modifiers);
      return;
    case kMouseDrag:
      // Distance is measured from the press, not from the last drag event, so every drag event
      // beyond 9 pixels posts again.
      if (GesturePointerDistance(point, m_pressPoint) >= 9) {
        Post("UIIconControl::drag", point, modifiers);
      }
      return;
    case kMouseRelease:
      // A release outside the control posts nothing, which lets a press be abandoned by dragging
      // off.
      if (point.m_x >= 0 && point.m_x < GetWidth() && point.m_y >= 0 && point.m_y < GetHeight()) {
        Post(m_commandMessage.GetData(), point, modifiers);
      }
      return;
    default:
      return;
  }
}

bool UIIconControl::ContextMenuEvent(Vector2i point, Vector2i screenPoint) {
  // Only a custom control parent can take the click; any other parent leaves it unhandled.
  auto* parent = dynamic_cast<UICustomControl*>(GetParent());
  if (parent == nullptr) {
    return false;
  }
  const int64_t thread = static_cast<int64_t>(::GetCurrentThreadId());
  int32_t before = 0;
  {
    CXMutexLocker locker(&m_rightClickLock);
    // Post-increment: the first entry on a thread reads 0 and forwards. A call nested inside the
    // parent's handling reads 1 and returns false, so a parent that hands the click back down
    // cannot recurse forever.
    before = m_rightClickGuard.FindOrInsert(thread)++;
  }
  bool handled = false;
  if (before == 0) {
    // A parent that hands the click back down ends here, on this thread.
    handled = parent->ContextMenuEvent(ConvertPointToAncestor(point, parent), screenPoint);
  }
  // The count is taken back under the lock, and the entry is erased at zero so the map holds only
  // threads that are inside a call.
  CXMutexLocker locker(&m_rightClickLock);
  int32_t& count = m_rightClickGuard.FindOrInsert(thread);
  if (--count <= 0) {
    m_rightClickGuard.Erase(thread);
  }
  return handled;
}

// ---- UIIconBar ----

UIIconBar::UIIconBar() = default;

void UIIconBar::ClearItems() {
  // Pressed and tracked indices are reset so they cannot point past the new, shorter list.
  m_items.clear();
  m_pressedItem = -1;
  m_trackedItem = -1;
  Invalidate();
}

void UIIconBar::AddItem(UIIconBarItem item) {
  m_items.push_back(std::move(item));
  Invalidate();
  // The parent is told because the preferred width grows with the item count.
  if (GetParent() != nullptr) {
    GetParent()->NotifyChildBoundsChanged();
  }
}

bool UIIconBar::SetPitch(int32_t pitch) {
  // Rejecting the pitch here, and rejecting SetInteractive while the pitch is below 1, keep the
  // rule that an interactive bar always has a pitch of at least 1.
  if (m_interactive && pitch < 1) {
    return false;  // The item under the pointer is found by dividing by the pitch.
  }
  m_pitch = pitch;
  Invalidate();
  return true;
}

bool UIIconBar::SetInteractive(bool interactive) {
  if (interactive && m_pitch < 1) {
    return false;
  }
  m_interactive = interactive;
  return true;
}

void UIIconBar::SetMargin(int32_t margin) {
  m_margin = margin;
  Invalidate();
}

void UIIconBar::SetIconSize(int32_t size) {
  m_iconSize = size;
  Invalidate();
}

int32_t UIIconBar::ItemAt(int32_t x) const {
  // With no usable pitch there is nothing to divide by, so no item is found.
  if (m_pitch < 1) {
    return -1;
  }
  const int32_t offset = x - m_margin;
  if (offset < 0) {
    return -1;  // Truncation would put the first pixels left of the row on item 0.
  }
  // Example: margin 4 and pitch 20 put x = 45 at offset 41, which is item 2. With only two items
  // the answer is -1.
  const int32_t index = offset / m_pitch;
  return index < static_cast<int32_t>(m_items.size()) ? index : -1;
}

int32_t UIIconBar::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PreferredWidth:
      // Example: three items at pitch 20 with margin 4 prefer 68 pixels wide; an icon size of 16
      // prefers 24 high.
      return static_cast<int32_t>(m_items.size()) * m_pitch + 2 * m_margin;
    case UIElementMetric::PreferredHeight:
      return 2 * m_margin + m_iconSize;
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

ZarnRegion UIIconBar::GetRegion(int32_t kind) {
  // The row spans the items only, from the left margin for item count times pitch, over the full
  // height.
  const Box2i row(m_margin, 0, m_margin + static_cast<int32_t>(m_items.size()) * m_pitch,
                  GetHeight());
  switch (kind) {
    case kRegionShape:
      // The shape covers the row only while interactive. The row kind gives the row either way,
      // and the hit area is always empty.
      return m_interactive ? ZarnRegion::FromBox(row) : ZarnRegion::FromBox(Box2i::Empty());
    case kRegionRow:
      return ZarnRegion::FromBox(row);
    case kRegionHitArea:
      return ZarnRegion::FromBox(Box2i::Empty());
    default:
      return UICustomControl::GetRegion(kind);
  }
}

void UIIconBar::Paint(ZarnGraf& graf) {
  UICustomControl::Paint(graf);
  // The inset centres an icon in its pitch cell and doubles as the top offset. Example: pitch 24
  // and icon 16 give 4, so item 1 sits at x = margin + 28.
  const int32_t cell = (m_pitch - m_iconSize) / 2;
  for (size_t i = 0; i < m_items.size(); ++i) {
    const UIIconBarItem& item = m_items[i];
    const int32_t x = m_margin + m_pitch * static_cast<int32_t>(i) + cell;
    const Box2i box(x, cell, x + m_iconSize, cell + m_iconSize);
    if (!item.isEnabled) {
      // A disabled item with no disabled picture leaves its cell blank.
      if (item.disabled != nullptr) {
        graf.DrawBitmap(item.disabled.Get(), box, 1.0f);
      }
      continue;
    }
    // An item shows as held only while the pointer is still over the item it pressed.
    const bool held = static_cast<int32_t>(i) == m_pressedItem && m_pressedItem == m_trackedItem;
    bool pressedDrawn = false;
    if (held && item.pressed != nullptr) {
      graf.DrawBitmap(item.pressed.Get(), box, 1.0f);
      pressedDrawn = true;
    } else if (item.isSelected && item.selected != nullptr) {
      graf.DrawBitmap(item.selected.Get(), box, 1.0f);
    } else if (item.normal != nullptr) {
      graf.DrawBitmap(item.normal.Get(), box, 1.0f);
    } else {
      graf.FillRect(box, kMissingIconColor);
    }
    // Without a pressed picture, a held item is drawn normally and then darkened by a translucent
    // shade.
    if (held && !pressedDrawn) {
      graf.FillRect(box, kPressedShade);
    }
  }
}

void UIIconBar::MouseEvent(Vector2i point, const UIInputModifiers& /*modifiers*/, int32_t kind) {
  // A bar that is not interactive ignores the pointer entirely.
  if (!m_interactive) {
    return;
  }
  // The index is -1 off the row. A press there records -1, so no release can click.
  const int32_t index = ItemAt(point.m_x);
  switch (kind) {
    case kMousePress:
    case kMouseDoubleClick:
      if (GetParent() != nullptr) {
        // The parent takes the focus on a press.
        GetParent()->SetFocus();
      }
      m_pressedItem = index;
      m_trackedItem = index;
      break;
    case kMouseDrag:
      if (index == m_trackedItem) {
        // Moving within the same item changes nothing and skips the repaint.
        return;
      }
      m_trackedItem = index;
      break;
    case kMouseRelease:
      // Clicking needs a release on the same item that was pressed. The item's message is posted
      // to the bar, not handled at once.
      if (index == m_pressedItem && index >= 0) {
        PostMessageToSelf(this, std::make_unique<CXMessage>(
                                    m_items[static_cast<size_t>(index)].message.GetData(), this));
      }
      m_pressedItem = -1;
      break;
    case kMouseCancel:
      m_pressedItem = -1;
      break;
    default:
      return;
  }
  Invalidate();
}
