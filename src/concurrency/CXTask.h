// CXTask.h - a named unit of recurring work, run once per turn of its host thread's loop.
//
// Ownership: the creator; destruction detaches the task from its host and
// from its parent. Threads: Run is called on the host's thread; any thread may
// attach or detach.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <atomic>
#include <functional>
#include <vector>

class CXTaskHost;

class CXTask {
 public:
  explicit CXTask(CXStringArgument name);
  virtual ~CXTask();

  CXTask(const CXTask&) = delete;
  CXTask& operator=(const CXTask&) = delete;

  // One turn of work, on the host's thread. May attach or detach tasks,
  // itself included, and may delete other tasks of the host.
  virtual void Run() = 0;

  CXTaskHost* GetHost() const { return m_host.load(std::memory_order_acquire); }
  CXTask* GetParent() const { return m_parent; }
  const CXString& GetName() const { return m_name; }

  // Makes child a child of parent; attaching or detaching the parent then
  // does the same to the child. The child must have no parent yet.
  static void AddChild(CXTask* parent, CXTask* child);
  // Takes child out of parent's children and detaches it from parent's host.
  static void RemoveChild(CXTask* parent, CXTask* child);

 private:
  friend class CXTaskHost;

  // Set by attach from null only, so a task has one host at a time.
  std::atomic<CXTaskHost*> m_host{nullptr};
  CXTask* m_parent = nullptr;       // Guarded by the parent's host's run-list lock.
  std::vector<CXTask*> m_children;  // Same; not owned.
  CXString m_name;
};

// A task whose Run calls a callable.
class CXTaskLambda : public CXTask {
 public:
  CXTaskLambda(CXStringArgument name, std::function<void()> body);
  ~CXTaskLambda() override;

  void Run() override;

 private:
  std::function<void()> m_body;
};
