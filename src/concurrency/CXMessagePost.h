// CXMessagePost.h - messages posted for delivery later on the thread that runs a task host.
//
// Ownership: the post owns each queued message and deletes it after delivery or
// non-delivery; targets are held weakly. Threads: any thread may post; delivery runs
// on the thread whose host runs the post task, with the queue lock not held.
#pragma once

#include "concurrency/CXMessage.h"
#include "concurrency/CXMessageTarget.h"
#include "concurrency/CXTask.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXTime.h"
#include "foundation/DynamicReferenceCount.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

// One queued post.
struct CXMessagePostRecord {
  CXSafePointer<CXMessageTarget> target;  // Reads null once the target died.
  std::unique_ptr<CXMessage> message;
  CXRefPtr<DynamicReferenceCount> payload;  // Kept until the record goes; may be null.
  bool toListeners = false;                 // Deliver through SendToListeners, not HandleMessage.
};

// Records are delivered by due time, then in posting order. A target destroyed
// before delivery misses its message.
class CXMessagePost {
 public:
  CXMessagePost();
  // Queued messages are deleted undelivered.
  ~CXMessagePost();

  CXMessagePost(const CXMessagePost&) = delete;
  CXMessagePost& operator=(const CXMessagePost&) = delete;

  // Queues the message for the target's HandleMessage once `due` has come
  // (CXTime::Now for the next turn). Same due time: posting order. The
  // payload is kept alive until the record is released. Wakes nobody: the
  // receiving loop picks it up on its next turn. Any thread.
  void Post(CXMessageTarget* target,
            std::unique_ptr<CXMessage> message,
            CXRefPtr<DynamicReferenceCount> payload,
            CXTime due);
  // As Post, delivered through the target's SendToListeners.
  void PostToListeners(CXMessageTarget* target,
                       std::unique_ptr<CXMessage> message,
                       CXRefPtr<DynamicReferenceCount> payload,
                       CXTime due);

  // Delivers (or drops, for a dead target) at most one due record; false when
  // nothing was due. On the delivering thread.
  bool DeliverOne();

  int32_t GetPendingCount() const { return m_pendingCount.load(std::memory_order_acquire); }
  // The target of the delivery in progress, or null. On the delivering thread.
  CXMessageTarget* GetDeliveryTarget() const { return m_deliveryTarget; }

 protected:
  // One delivery round with `now` in CXTime milliseconds; false when nothing
  // was due.
  bool DeliverDue(int64_t now);

 private:
  void Queue(std::unique_ptr<CXMessagePostRecord> record, CXTime due);

  // Due time (ms since 1970) -> records in posting order. Guarded by m_queueLock.
  std::map<int64_t, std::deque<CXMessagePostRecord*>> m_queue;
  std::atomic<int32_t> m_pendingCount{0};  // Changed under m_queueLock.
  CRITICAL_SECTION m_queueLock;
  CXMessageTarget* m_deliveryTarget = nullptr;  // Delivering thread only.
};

// A post whose task, attached to one thread's host, delivers what is due on
// each turn of that thread's loop.
//
// Ownership: the creator; the main thread's one is made by framework start-up
// and deleted at shut-down. Threads: Post from any; Run on the host's thread.
class CXMessagePostTask : public CXMessagePost, public CXTask {
 public:
  // Attached at once to the host of threadId, unless it is -1.
  CXMessagePostTask(int64_t threadId, CXStringArgument name);
  ~CXMessagePostTask() override;

  // Delivers at most as many records as were pending when the turn began, so
  // a handler that posts again cannot keep the loop in one turn; stops at the
  // first record not yet due.
  void Run() override;

  // The post of the main thread's task, made on first call for the main
  // thread id. Framework start-up makes it on the main thread.
  static CXMessagePost* GetMainThreadSingleton();
};

// Deletes the main thread's post task (framework shut-down); undelivered
// messages are deleted.
void DestroyMainThreadPostTask();
