// CXMessagePipe.h - connections from a source to a listener, and the listener's list of them.
//
// A pipe is shared by its listener's list and every dispatch visiting it, and freed
// when the last lets go, so a listener may close its pipes (or die) in its own handler.
// Threads: every field of a pipe is guarded by the MessageLock.
#pragma once

#include "foundation/CXLinkedList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CXMessageTarget;

class CXMessagePipe {
 public:
  CXMessagePipe(const CXMessagePipe&) = delete;
  CXMessagePipe& operator=(const CXMessagePipe&) = delete;

  // With the MessageLock held, once. Unlinks the pipe from its source, tells
  // the source when it was its last pipe, and sends the listener (when still
  // connected) "message-pipe-closed" from the source. Nothing when closed.
  // Blocks: while another thread delivers through the pipe.
  void Close();
  // Close from outside the MessageLock.
  void CloseUnlocked();

  // With the MessageLock held: makes the calling thread the pipe's owner,
  // waiting while another thread owns it; nested on the same thread.
  // Blocks: while another thread delivers through the pipe.
  void Acquire();
  // With the MessageLock held: one level less; the last wakes the waiters.
  void Release();

  CXMessageTarget* GetSource() const { return m_source; }
  CXMessageTarget* GetListener() const { return m_listener; }

 private:
  friend class CXMessageTarget;
  friend class CXMessagePipeList;

  CXMessagePipe(CXMessageTarget* listener, CXMessageTarget* source)
      : m_listener(listener), m_source(source) {}
  ~CXMessagePipe() = default;

  // The next pipe of a dispatch: the newer neighbour, or null.
  CXMessagePipe* Newer() const;

  void AddReference() { ++m_references; }
  // Frees the pipe when no holder is left.
  void DropReference();

  // Previous: the newer pipe of the source; next: the older one.
  CXLinkedListNode<CXMessagePipe> m_link{this};
  CXMessageTarget* m_listener;   // Null once the listener disconnected.
  CXMessageTarget* m_source;     // Null once closed.
  int64_t m_ownerThreadId = -1;  // The thread delivering through the pipe.
  int32_t m_depth = 0;           // The owner's nesting of deliveries.
  int32_t m_references = 1;      // The listener's list, plus each dispatch visiting it.
};

// The pipes of one listener, in connection order.
//
// Ownership: a member of the listener, which closes it before it dies (its
// destructor does). Threads: the listener's own thread.
class CXMessagePipeList {
 public:
  explicit CXMessagePipeList(CXMessageTarget* listener) : m_listener(listener) {}
  // Closes every pipe.
  ~CXMessagePipeList();

  CXMessagePipeList(const CXMessagePipeList&) = delete;
  CXMessagePipeList& operator=(const CXMessagePipeList&) = delete;

  // Follows `source` from now on; nothing for a null source. The source's
  // OnFirstListener runs when this is its first pipe.
  void Connect(CXMessageTarget* source);
  // Closes every pipe, newest first, without "message-pipe-closed" to this
  // listener. Waits for deliveries through them on other threads.
  // Blocks: while another thread delivers through one of the pipes.
  void CloseAll();

  size_t GetCount() const { return m_pipes.size(); }

 private:
  CXMessageTarget* m_listener;  // The owner of this list.
  std::vector<CXMessagePipe*> m_pipes;
};
