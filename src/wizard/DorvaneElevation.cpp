// DorvaneElevation.cpp - relaunching with administrator rights.
#include "wizard/DorvaneElevation.h"

bool RelaunchElevatedIfNeeded(UIElement* /*owner*/,
                              CXStringArgument /*target*/,
                              bool /*usesLocatedData*/) {
  return false;
}
