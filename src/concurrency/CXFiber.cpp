// CXFiber.cpp - fibers, and the waits that help the pool and resume fibers.
#include "concurrency/CXFiber.h"

#include "concurrency/CXTaskHost.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXThreadDelegate.h"
#include "concurrency/CXThreadWaitHook.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXLog.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXThreadLocal.h"

#include <windows.h>

#include <utility>

namespace {

// Between helping steps that found nothing to do, after the first.
constexpr DWORD kIdleHelpMilliseconds = 10;

}  // namespace

CXFiber::CXFiber(std::function<void()> body)
    : m_body(std::move(body)),
      m_effectiveThread(GetEffectiveThread()),
      m_effectiveThreadId(GetEffectiveThreadId()) {
  m_yield.Reset();
  m_resume.Set();  // The body may run as soon as its thread starts.
  // The framework never sets a fiber starter thread, so the creator starts the fiber.
  StartOnNewThread();
}

CXFiber::~CXFiber() {
  Finish();
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (CXFiberEffectiveThreadData* record = data->m_fiberData) {
    record->fibers.erase(this);
    if (record->fibers.empty() && data->m_currentFiber == nullptr) {
      delete record;
      data->m_fiberData = nullptr;
    }
  }
}

void CXFiber::StartOnNewThread() {
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (data->m_fiberData == nullptr) {
    auto* record = new CXFiberEffectiveThreadData;
    record->thread = CXThread::GetCurrent();
    record->threadId = CXCurrentThreadId();
    data->m_fiberData = record;
  }
  CXFiberEffectiveThreadData* owner = data->m_fiberData;
  owner->fibers.insert(this);
  m_thread = new CXThreadDelegate([this, owner] { Run(owner); }, "CXFiber");
  m_thread->Start();
  // The body sets the yield event before its thread ends, so a thread that is not running
  // and left it clear never started: the body will not run, and waiting would be for ever.
  if (!m_thread->IsRunning() && !m_yield.IsSet()) {
    delete m_thread;
    m_thread = nullptr;
    m_running.store(false, std::memory_order_release);
    return;
  }
  m_yield.Wait();
}

void CXFiber::Run(CXFiberEffectiveThreadData* owner) {
  CXThreadLocalData* data = CXThreadLocalData::Current();
  data->m_fiberData = owner;
  data->m_currentFiber = this;
  // The owner's task host, for code that attaches tasks to "its" thread from the body.
  data->m_taskHost = CXTaskHost::GetForThread(owner->threadId);
  std::function<void()> body = std::move(m_body);
  body();
  m_running.store(false, std::memory_order_release);
  m_resume.Reset();
  m_yield.Set();  // Control goes back to the owner for good.
  data->m_fiberData = nullptr;
  data->m_currentFiber = nullptr;
  data->m_taskHost = nullptr;
  // The body (and what it captured) goes here, on the fiber's thread.
}

bool CXFiber::MayYield() const {
  return m_thread != nullptr && !m_thread->IsStopRequested() &&
         m_noYieldCount.load(std::memory_order_acquire) == 0;
}

void CXFiber::HandOver() {
  m_yield.Reset();
  m_resume.Set();
  m_yield.Wait();
}

bool CXFiber::Yield() {
  CXFiber* fiber = GetCurrent();
  if (fiber == nullptr) {
    ::Sleep(0);
    return false;
  }
  if (!fiber->MayYield()) {
    return false;
  }
  fiber->m_resume.Reset();
  fiber->m_yield.Set();
  fiber->m_resume.Wait();
  return true;
}

bool CXFiber::Resume() {
  if (m_thread == nullptr || CXCurrentThreadId() == m_thread->GetThreadId()) {
    return false;
  }
  if (GetEffectiveThreadId() != m_effectiveThreadId || !IsRunning() ||
      m_waitingForEvent.load(std::memory_order_acquire)) {
    return false;
  }
  HandOver();
  return true;
}

void CXFiber::Finish() {
  if (m_thread == nullptr || GetEffectiveThreadId() != m_effectiveThreadId ||
      CXCurrentThreadId() == m_thread->GetThreadId()) {
    return;
  }
  // From here on Yield fails inside the body, so each resume brings it nearer its end.
  m_thread->RequestStop();
  std::vector<std::function<void()>> callbacks = std::move(m_finishCallbacks);
  m_finishCallbacks.clear();
  for (auto callback = callbacks.rbegin(); callback != callbacks.rend(); ++callback) {
    (*callback)();
  }
  while (IsRunning()) {
    if (m_waitingForEvent.load(std::memory_order_acquire)) {
      ::Sleep(1);  // Its event will come; it then waits for this resume.
      continue;
    }
    HandOver();
  }
  m_thread->Stop();
  delete m_thread;
  m_thread = nullptr;
}

bool CXFiber::IsStopping() const {
  return m_thread == nullptr || m_thread->IsStopRequested();
}

void CXFiber::AddFinishCallback(std::function<void()> callback) {
  m_finishCallbacks.push_back(std::move(callback));
}

CXFiber* CXFiber::GetCurrent() {
  return CXThreadLocalData::Current()->m_currentFiber;
}

bool CXFiber::CanYield() {
  CXFiber* fiber = GetCurrent();
  return fiber != nullptr && fiber->m_noYieldCount.load(std::memory_order_acquire) == 0;
}

CXThread* CXFiber::GetEffectiveThread() {
  if (CXFiberEffectiveThreadData* record = CXThreadLocalData::Current()->m_fiberData) {
    return record->thread;
  }
  return CXThread::GetCurrent();
}

int64_t CXFiber::GetEffectiveThreadId() {
  if (CXFiberEffectiveThreadData* record = CXThreadLocalData::Current()->m_fiberData) {
    return record->threadId;
  }
  return CXCurrentThreadId();
}

bool CXFiber::HelpOrResume() {
  bool progress = false;
  if (CXWorkerHost::IsAvailable()) {
    CXWorkerHost* host = CXWorkerHost::GetGlobal();
    progress = host->RunOne(nullptr, true);
    if (!progress && CXThread::IsMainThread()) {
      progress = host->RunOneMain(nullptr);
    }
  }
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (data->m_fiberData == nullptr) {
    return progress;
  }
  if (data->m_currentFiber != nullptr) {
    static_cast<void>(Yield());  // Whether or not it could, the owner's side is the one to act.
    return true;
  }
  // Safe pointers: a resumed fiber may destroy another of this thread's fibers.
  std::vector<CXSafePointer<CXFiber>> snapshot;
  snapshot.reserve(data->m_fiberData->fibers.size());
  for (CXFiber* fiber : data->m_fiberData->fibers) {
    snapshot.emplace_back(fiber);
  }
  for (const CXSafePointer<CXFiber>& pointer : snapshot) {
    CXFiber* fiber = pointer.Get();
    if (fiber != nullptr && fiber->Resume() && !fiber->IsWaitingForGroup()) {
      progress = true;
    }
  }
  return progress;
}

CXFiberNoYieldScope::CXFiberNoYieldScope() : m_fiber(CXFiber::GetCurrent()) {
  if (m_fiber != nullptr) {
    m_fiber->m_noYieldCount.fetch_add(1, std::memory_order_acq_rel);
  }
}

CXFiberNoYieldScope::~CXFiberNoYieldScope() {
  if (m_fiber != nullptr) {
    m_fiber->m_noYieldCount.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void CallAndSignal(const std::function<void()>& function, CXEvent& event) {
  function();
  event.Set();
}

CXResult RunOnThreadAndWait(CXWorkerHost& host,
                            int64_t threadKey,
                            const std::function<void()>& function) {
  const int64_t self = CXCurrentThreadId();
  if ((threadKey == CXWorkerHost::kAnyThread && CXThread::IsMainThread()) || threadKey == self) {
    function();
    return CXResult::OK;
  }
  CXEvent done;
  // By reference: this call does not return before the job has run.
  if (!host.QueueWork(
          threadKey, nullptr, [&function, &done] { CallAndSignal(function, done); },
          CXWorkerHost::kInheritPriority, true)) {
    // No job will ever set the event.
    CXStringEdit line;
    static_cast<void>(line.AppendFormat("RunOnThreadAndWait> the pool refuses thread %lld",
                                        static_cast<long long>(threadKey)));
    WriteLogLine(line.AsArgument());
    return CXResult::NotFound;
  }
  static_cast<void>(WaitHelping(done));  // Returns only once the event is set.
  return CXResult::OK;
}

bool WaitHelping(CXEvent& event) {
  if (event.IsSet()) {
    return true;
  }
  RunThreadWaitHooks();
  CXFiber* fiber = CXFiber::GetCurrent();
  if (fiber != nullptr && fiber->MayYield()) {
    // The owner runs meanwhile, but does not resume this fiber before the event came.
    fiber->m_waitingForEvent.store(true, std::memory_order_release);
    fiber->m_resume.Reset();
    fiber->m_yield.Set();
    event.Wait();
    fiber->m_waitingForEvent.store(false, std::memory_order_release);
    fiber->m_resume.Wait();
    return true;
  }
  if (fiber != nullptr) {
    event.Wait();
    return true;
  }
  bool idleBefore = false;
  while (!event.IsSet()) {
    if (CXFiber::HelpOrResume()) {
      continue;
    }
    if (idleBefore) {
      ::Sleep(kIdleHelpMilliseconds);
    }
    idleBefore = true;
  }
  return true;
}
