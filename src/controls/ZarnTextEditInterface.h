// ZarnTextEditInterface.h - how callers set and read the text, the selection and the
// password mode of a text-entry control, whatever kind of control it is.
//
// Threads: the GUI thread.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class ZarnTextEditInterface {
 public:
  ZarnTextEditInterface() = default;
  ZarnTextEditInterface(const ZarnTextEditInterface&) = delete;
  ZarnTextEditInterface& operator=(const ZarnTextEditInterface&) = delete;
  virtual ~ZarnTextEditInterface() = default;

  // UTF-8 text with LF line ends.
  virtual void SetText(CXStringArgument text) = 0;
  virtual CXString GetText() = 0;
  virtual void SetSelection(int64_t start, int64_t end) = 0;
  virtual void GetSelection(int64_t& start, int64_t& end) = 0;
  virtual void SetPasswordMode(bool on) = 0;
};
