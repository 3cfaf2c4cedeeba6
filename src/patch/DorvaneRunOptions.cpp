// DorvaneRunOptions.cpp - the process-wide record.
#include "patch/DorvaneRunOptions.h"

DorvaneRunOptions& GetRunOptions() {
  static DorvaneRunOptions options;
  return options;
}
