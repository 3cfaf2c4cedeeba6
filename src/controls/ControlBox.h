// ControlBox.h - the box from (0, 0) to a control's width and height, as the drawn buttons
// use it for hits and for their region.
//
// Threads: the GUI thread.
#pragma once

#include "ui/UIElement.h"
#include "graphics/Box2i.h"
#include "graphics/ZarnRegion.h"
#include "datanodes/Vector2i.h"

// 0 <= x < width and 0 <= y < height, in the control's own coordinates.
inline bool IsPointInControlBox(UIElement* control, Vector2i point) {
  return point.m_x >= 0 && point.m_x < control->GetWidth() && point.m_y >= 0 &&
         point.m_y < control->GetHeight();
}

inline Box2i ControlBox(UIElement* control) {
  return Box2i(0, 0, control->GetWidth(), control->GetHeight());
}

inline ZarnRegion ControlBoxRegion(UIElement* control) {
  return ZarnRegion::FromBox(ControlBox(control));
}
