// CXEvent.h - a Windows manual-reset event, waitable as a generic event.
//
// Threads: any thread may set, reset, test or wait. It stays set until Reset.
#pragma once

#include "foundation/CXGenericEvent.h"
#include "foundation/CXScopedHandle.h"

#include <cstdint>

class CXEvent : public CXGenericEvent {
 public:
  CXEvent();  // Clear.
  ~CXEvent() override;

  bool IsSet() override;

  void Set();
  void Reset();

  // Blocks: until the event is set.
  void Wait();
  // Whether the event was set by `deadline`, absolute in FILETIME units
  // (foundation/CXDeadline.h). A past deadline tests once without waiting; one
  // 2^32 ms (about 49.7 days) or more ahead waits without a time limit.
  // Blocks: until set or the deadline passes.
  bool WaitUntil(int64_t deadline);

 private:
  // If the event could not be made, it reads as clear and waits return at once.
  CXScopedHandle m_handle;
};
