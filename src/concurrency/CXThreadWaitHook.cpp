// CXThreadWaitHook.cpp - hooks a thread runs before each step of a wait.
#include "concurrency/CXThreadWaitHook.h"

#include "foundation/CXThreadLocal.h"

void AddThreadWaitHook(CXThreadWaitHook* hook) {
  hook->m_next = nullptr;
  CXThreadWaitHook** link = &CXThreadLocalData::Current()->m_waitHooks;
  while (*link != nullptr) {
    link = &(*link)->m_next;
  }
  *link = hook;
}

void RemoveThreadWaitHook(CXThreadWaitHook* hook) {
  for (CXThreadWaitHook** link = &CXThreadLocalData::Current()->m_waitHooks; *link != nullptr;
       link = &(*link)->m_next) {
    if (*link == hook) {
      *link = hook->m_next;
      hook->m_next = nullptr;
      return;
    }
  }
}

void RunThreadWaitHooks() {
  CXThreadWaitHook* hook = CXThreadLocalData::Current()->m_waitHooks;
  while (hook != nullptr) {
    CXThreadWaitHook* next = hook->m_next;  // Read first: the hook may remove itself.
    hook->OnWait(0);
    hook = next;
  }
}
