// CXMouseCursorTest.cpp - the system cursor factories.
#include "graphics/CXMouseCursor.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Each factory call returns a new wrapper, yet each wrapper holds the same shared system handle
// that LoadCursorW gives. Grab and Grabbing both map to the size-all cursor.
TEST(CXMouseCursor, FactoriesShareTheSystemCursor) {
  const struct {
    const char* name;
    CXRefPtr<CXMouseCursor> (*make)();
    LPCWSTR id;
  } kCases[] = {
      {"Grab", &CXMouseCursor::GrabCursor, IDC_SIZEALL},
      {"Grabbing", &CXMouseCursor::GrabbingCursor, IDC_SIZEALL},
      {"Text", &CXMouseCursor::TextCursor, IDC_IBEAM},
      {"ResizeHorizontal", &CXMouseCursor::ResizeHorizontalCursor, IDC_SIZEWE},
      {"ResizeVertical", &CXMouseCursor::ResizeVerticalCursor, IDC_SIZENS},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const HCURSOR system = ::LoadCursorW(nullptr, row.id);
    ASSERT_NE(system, nullptr);
    {
      CXRefPtr<CXMouseCursor> first = row.make();
      CXRefPtr<CXMouseCursor> second = row.make();
      EXPECT_NE(first.Get(), second.Get());
      EXPECT_EQ(first->GetHandle(), system);
      EXPECT_EQ(second->GetHandle(), system);
    }
    // Releasing both leaves the shared cursor usable.
    ICONINFO info = {};
    // GetIconInfo succeeds only for a handle that still works. It hands back bitmap copies that
    // the caller must delete, hence the DeleteObject calls.
    ASSERT_TRUE(::GetIconInfo(system, &info));
    if (info.hbmMask != nullptr) {
      ::DeleteObject(info.hbmMask);
    }
    if (info.hbmColor != nullptr) {
      ::DeleteObject(info.hbmColor);
    }
    EXPECT_EQ(::LoadCursorW(nullptr, row.id), system);
  }
}

}  // namespace
