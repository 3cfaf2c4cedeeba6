// CXConditionLocker.h - holds a CXCondition's lock for a scope.
//
// The lock may be given up and retaken inside the scope (Unlock, Lock) as
// long as it is held again when the scope ends.
#pragma once

#include "foundation/CXCondition.h"

class CXConditionLocker {
 public:
  explicit CXConditionLocker(CXCondition& condition) : m_condition(condition) {
    m_condition.Lock();
  }
  ~CXConditionLocker() { m_condition.Unlock(); }

  CXConditionLocker(const CXConditionLocker&) = delete;
  CXConditionLocker& operator=(const CXConditionLocker&) = delete;

 private:
  CXCondition& m_condition;
};
