// CXMouseCursor.cpp - counted cursors and the system cursor factories.
#include "graphics/CXMouseCursor.h"

namespace {

CXRefPtr<CXMouseCursor> SystemCursor(LPCWSTR id) {
  // Loaded with a null module, this is a shared system cursor; owned is false, so the destructor
  // never destroys it.
  return CXMakeRef<CXMouseCursor>(::LoadCursorW(nullptr, id), false);
}

}  // namespace

CXMouseCursor::~CXMouseCursor() {
  if (m_owned && m_cursor != nullptr) {
    ::DestroyCursor(m_cursor);
  }
}

// Gives the same system cursor as GrabCursor.
CXRefPtr<CXMouseCursor> CXMouseCursor::GrabbingCursor() {
  return SystemCursor(IDC_SIZEALL);
}

CXRefPtr<CXMouseCursor> CXMouseCursor::GrabCursor() {
  return SystemCursor(IDC_SIZEALL);
}

CXRefPtr<CXMouseCursor> CXMouseCursor::TextCursor() {
  return SystemCursor(IDC_IBEAM);
}

CXRefPtr<CXMouseCursor> CXMouseCursor::ResizeHorizontalCursor() {
  return SystemCursor(IDC_SIZEWE);
}

CXRefPtr<CXMouseCursor> CXMouseCursor::ResizeVerticalCursor() {
  return SystemCursor(IDC_SIZENS);
}
