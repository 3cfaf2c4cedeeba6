// CXMessagePipe.cpp - connections from sources to listeners.
#include "concurrency/CXMessagePipe.h"

#include "concurrency/CXMessage.h"
#include "concurrency/CXMessageLock.h"
#include "concurrency/CXMessageTarget.h"
#include "foundation/CXThreadLocal.h"

// Connect pushes new pipes at the front, so Previous is the newer pipe and the front pipe answers
// null.
CXMessagePipe* CXMessagePipe::Newer() const {
  CXLinkedListNode<CXMessagePipe>* newer = m_link.Previous();
  return newer != nullptr ? newer->Owner() : nullptr;
}

// Each holder drops once, and the last drop frees the pipe.
void CXMessagePipe::DropReference() {
  if (--m_references == 0) {
    delete this;
  }
}

void CXMessagePipe::Acquire() {
  const int64_t self = CXCurrentThreadId();
  // WaitForPipeRelease gives up the lock while sleeping and wakes on any pipe's release, so
  // ownership is checked again after each wake. An owner of -1 means none.
  while (m_ownerThreadId != -1 && m_ownerThreadId != self) {
    MessageLock::WaitForPipeRelease();
  }
  m_ownerThreadId = self;
  ++m_depth;
}

void CXMessagePipe::Release() {
  // Nested releases return early; only the outermost one clears the owner and wakes the waiters.
  if (--m_depth > 0) {
    return;
  }
  m_ownerThreadId = -1;
  MessageLock::WakePipeWaiters();
}

void CXMessagePipe::Close() {
  CXMessageTarget* source = m_source;
  if (source == nullptr) {
    return;
  }
  AddReference();  // The listener may free the pipe from its notice handler.
  Acquire();
  // Cursors move to the newer pipe before unlinking, so a running dispatch continues past this
  // pipe.
  MessageLock::MoveCursors(this, Newer());
  source->m_pipes.Remove(&m_link);
  // Cleared before the notice, so a re-entrant Close returns at once.
  m_source = nullptr;
  if (source->m_pipes.IsEmpty()) {
    source->OnLastListenerGone();
  }
  if (m_listener != nullptr) {
    CXMessage closed(kMessagePipeClosed, source);
    static_cast<void>(m_listener->HandleMessage(closed));  // A notice: nothing to answer.
  }
  Release();
  DropReference();
}

void CXMessagePipe::CloseUnlocked() {
  CXMessageLocker locker;
  Close();
}

CXMessagePipeList::~CXMessagePipeList() {
  CloseAll();
}

void CXMessagePipeList::Connect(CXMessageTarget* source) {
  if (source == nullptr) {
    return;
  }
  // The pipe starts with one reference, held by this list.
  auto* pipe = new CXMessagePipe(m_listener, source);
  {
    CXMessageLocker locker;
    if (source->m_pipes.IsEmpty()) {
      source->OnFirstListener();
    }
    source->m_pipes.PushFront(&pipe->m_link);
  }
  m_pipes.push_back(pipe);
}

void CXMessagePipeList::CloseAll() {
  while (!m_pipes.empty()) {
    CXMessagePipe* pipe = m_pipes.back();
    m_pipes.pop_back();
    CXMessageLocker locker;
    pipe->m_listener = nullptr;  // This listener is leaving: no notice to it.
    pipe->Close();
    // This drops the list's reference; the pipe lives on only while a dispatch still holds it.
    pipe->DropReference();
  }
}
