// CXGenericEventRefWait.h - tests and waits through a weak event reference.
//
// An empty reference counts as fired: its event was destroyed, or it never had
// one. Threads: any thread; each test runs under the EventLock, so it never
// races with the event's destruction.
#pragma once

#include "foundation/CXGenericEventRef.h"

#include <cstdint>

// Whether the referenced event is set; true when the reference is empty.
bool IsEventRefSet(const CXGenericEventRef& ref);

// Whether the referenced event was set at or after `serial`
// (CXGenericEvent::NextSerial); true when the reference is empty.
bool IsEventRefSetSince(const CXGenericEventRef& ref, int64_t serial);

// Polls every 10 ms until the event is set at or after the moment of the call
// (kinds without a notion of time: set at all), the reference becomes empty,
// or the absolute `deadline` (FILETIME units, foundation/CXDeadline.h) passes.
// A past deadline tests once. False only on time-out.
// Blocks: until one of those happens.
bool WaitUntilEventRef(const CXGenericEventRef& ref, int64_t deadline);

// Two references are equal when they point at the same event (or both at none).
bool operator==(const CXGenericEventRef& first, const CXGenericEventRef& second);
