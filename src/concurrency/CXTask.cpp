// CXTask.cpp - a named unit of recurring work.
#include "concurrency/CXTask.h"

#include "concurrency/CXTaskHost.h"
#include "foundation/CXMutex.h"

#include <algorithm>
#include <utility>

CXTask::CXTask(CXStringArgument name) : m_name(name) {}

CXTask::~CXTask() {
  if (m_parent != nullptr) {
    RemoveChild(m_parent, this);
  }
  if (CXTaskHost* host = GetHost()) {
    host->DetachTask(this);
  }
  // Children must not keep a pointer to a parent that is gone.
  for (CXTask* child : m_children) {
    child->m_parent = nullptr;
  }
}

void CXTask::AddChild(CXTask* parent, CXTask* child) {
  // A parent's children are guarded by its host's run-list lock, when it has a host.
  CXTaskHost* host = parent->GetHost();
  CXRecursiveMutexLocker locker(host != nullptr ? &host->m_runListLock : nullptr);
  parent->m_children.push_back(child);
  child->m_parent = parent;
}

void CXTask::RemoveChild(CXTask* parent, CXTask* child) {
  CXTaskHost* host = parent->GetHost();
  CXRecursiveMutexLocker locker(host != nullptr ? &host->m_runListLock : nullptr);
  auto found = std::find(parent->m_children.begin(), parent->m_children.end(), child);
  if (found != parent->m_children.end()) {
    parent->m_children.erase(found);
  }
  child->m_parent = nullptr;
  if (host != nullptr) {
    host->DetachTask(child);
  }
}

CXTaskLambda::CXTaskLambda(CXStringArgument name, std::function<void()> body)
    : CXTask(name), m_body(std::move(body)) {}

CXTaskLambda::~CXTaskLambda() {
  m_body = nullptr;
}

void CXTaskLambda::Run() {
  m_body();  // An empty body throws std::bad_function_call.
}
