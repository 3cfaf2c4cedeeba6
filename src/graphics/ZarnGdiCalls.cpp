// ZarnGdiCalls.cpp - the table of GDI calls in force.
#include "graphics/ZarnGdiCalls.h"

namespace {

ZarnGdiCalls& CallsInForce() {
  static ZarnGdiCalls calls;
  return calls;
}

}  // namespace

const ZarnGdiCalls& GetZarnGdiCalls() {
  return CallsInForce();
}

ZarnGdiCalls ExchangeZarnGdiCalls(const ZarnGdiCalls& calls) {
  const ZarnGdiCalls previous = CallsInForce();
  CallsInForce() = calls;
  return previous;
}
