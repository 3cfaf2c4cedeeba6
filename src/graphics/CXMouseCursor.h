// CXMouseCursor.h - a counted handle to a mouse cursor a control shows while the pointer is
// over it, and the factories of the shared system cursors.
//
// Made and used on the GUI thread.
#pragma once

#include "foundation/CXRefPtr.h"
#include "foundation/DynamicReferenceCount.h"

#include <windows.h>

class CXMouseCursor final : public DynamicReferenceCount {
 public:
  // owned: the cursor is destroyed with this object; shared system cursors are not owned.
  CXMouseCursor(HCURSOR cursor, bool owned) : m_cursor(cursor), m_owned(owned) {}

  // What a control passes to SetCursor.
  HCURSOR GetHandle() const { return m_cursor; }

  // Each call makes a new object holding the shared system cursor.
  static CXRefPtr<CXMouseCursor> GrabbingCursor();  // While a panel heading is dragged.
  static CXRefPtr<CXMouseCursor> GrabCursor();      // Over a draggable panel heading.
  static CXRefPtr<CXMouseCursor> TextCursor();
  static CXRefPtr<CXMouseCursor> ResizeHorizontalCursor();
  static CXRefPtr<CXMouseCursor> ResizeVerticalCursor();

 private:
  ~CXMouseCursor() override;

  HCURSOR m_cursor;
  bool m_owned;
};
