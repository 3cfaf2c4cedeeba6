// CXMessageTarget.h - the receiver of named messages, and the source that listeners follow.
//
// Ownership: the creator; destruction closes the target's pipes (each listener gets
// "message-pipe-closed"), then clears weak pointers to it.
// Threads: SendToListeners from any thread; handlers run on the sending thread.
#pragma once

#include "foundation/CXLinkedList.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"

#include <cstdint>

class CXMessage;
class CXMessagePipe;

// The result of HandleMessage for a message nobody handled.
inline constexpr int32_t kMessageNotHandled = -2;

// Messages a target does not handle bubble up to its message parent. As a source,
// SendToListeners delivers to every listener connected through a message pipe,
// oldest connection first.
class CXMessageTarget : public CXSafePointerTarget {
 public:
  CXMessageTarget();
  virtual ~CXMessageTarget();

  CXMessageTarget(const CXMessageTarget&) = delete;
  CXMessageTarget& operator=(const CXMessageTarget&) = delete;

  // Where unhandled messages go next; the base has none.
  virtual CXMessageTarget* GetMessageParent();
  virtual CXString GetName();
  // The base passes the message to the parent and answers its result, or
  // kMessageNotHandled without a parent. Other values are the handler's own.
  virtual int32_t HandleMessage(CXMessage& message);
  // Debug text: CXMessageTarget{<type>{<address>}='<name>'}.
  virtual CXString Describe();
  // The first pipe was connected to this source. Called with the MessageLock held.
  virtual void OnFirstListener();
  // The last pipe of this source was closed. Called with the MessageLock held.
  virtual void OnLastListenerGone();

  // Delivers the message to every listener, oldest connection first,
  // including listeners connected during the delivery; listeners closed
  // meanwhile are skipped. The MessageLock is not held while a listener runs
  // unless the caller held it.
  // Blocks: while another thread delivers through the same pipe.
  void SendToListeners(CXMessage& message);

  bool HasListeners();

 private:
  friend class CXMessagePipe;
  friend class CXMessagePipeList;

  // Newest first. Guarded by the MessageLock.
  CXLinkedList<CXMessagePipe> m_pipes;
};

// The target's Describe, or "CXMessageTarget<NULL>".
CXString DescribeMessageTarget(CXMessageTarget* target);
