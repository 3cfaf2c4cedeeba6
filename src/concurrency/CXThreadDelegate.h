// CXThreadDelegate.h - a thread whose body is a callable.
//
// Ownership: the creator; destruction requests a stop and waits for the body.
// The body is released on the thread as soon as it returns.
#pragma once

#include "concurrency/CXThread.h"
#include "foundation/CXStringArgument.h"

#include <functional>

class CXThreadDelegate : public CXThread {
 public:
  // Not started. A body that loops should return once
  // CXThread::GetCurrent()->IsStopRequested() is true.
  CXThreadDelegate(std::function<void()> body, CXStringArgument name);
  // Blocks: requests a stop and waits until the body has returned.
  ~CXThreadDelegate() override;

  // Runs the body once, then empties it, releasing what it captured.
  void Proc() override;

  bool HasBody() const { return static_cast<bool>(m_body); }

 private:
  std::function<void()> m_body;  // Touched by Proc only while the thread runs.
};
