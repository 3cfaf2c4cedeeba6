// CXGenericEventKinds.cpp - the simple event kinds.
#include "concurrency/CXGenericEventKinds.h"

#include "foundation/CXSmallObjectAllocator.h"

// Every kind detaches its references before its own fields go, so a test
// through a reference never reaches a half-destroyed event.
CXGenericEventBool::~CXGenericEventBool() {
  DetachAllRefs();
}

CXGenericEventBool& CXGenericEventBool::AlwaysSet() {
  // Never destroyed: references held by other statics may outlive this file's.
  static CXGenericEventBool* event = new CXGenericEventBool(true);
  return *event;
}

CXGenericEventBool& CXGenericEventBool::NeverSet() {
  static CXGenericEventBool* event = new CXGenericEventBool(false);
  return *event;
}

void* CXGenericEventBool::operator new(size_t size) {
  return SmallObjectCache::Current()->Allocate(size);
}

void CXGenericEventBool::operator delete(void* block, size_t size) {
  SmallObjectCache::Current()->Free(block, size);
}

CXGenericEventBoolVariable::~CXGenericEventBoolVariable() {
  DetachAllRefs();
}

CXGenericEventTimestampVariable::~CXGenericEventTimestampVariable() {
  DetachAllRefs();
}

CXGenericEventPredicate::~CXGenericEventPredicate() {
  DetachAllRefs();
}
