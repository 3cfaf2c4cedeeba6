// ZarnGdiCalls.h - the GDI calls that make brushes and fonts and lay out text, in one table.
//
// The drawing context and the text styles call these through the table, so that tests can
// count how many brushes and fonts are made and how often text is measured. The table is
// replaced only while nothing draws (a test's set-up); it is read on the GUI thread.
#pragma once

#include <windows.h>

struct ZarnGdiCalls {
  decltype(&::CreateFontW) createFont = &::CreateFontW;
  decltype(&::CreateSolidBrush) createSolidBrush = &::CreateSolidBrush;
  decltype(&::DrawTextW) drawText = &::DrawTextW;
};

// The table in force: the real calls unless replaced.
const ZarnGdiCalls& GetZarnGdiCalls();
// Puts calls in force and returns the table it replaces, for the caller to put back.
ZarnGdiCalls ExchangeZarnGdiCalls(const ZarnGdiCalls& calls);
