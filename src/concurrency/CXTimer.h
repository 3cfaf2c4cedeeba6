// CXTimer.h - timers fired at their due times by a timer manager's thread.
//
// A timer holds pending firings (a due time and two values for Fire); its manager keeps the
// timers with a pending firing ordered by their next due time and fires each on its own
// thread once the clock has passed it. Due times are FILETIME units (foundation/CXDeadline.h).
#pragma once

#include "concurrency/CXThread.h"
#include "foundation/CXCondition.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXGenericEvent.h"
#include "foundation/CXLinkedList.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <atomic>
#include <cstdint>
#include <set>

class CXTimerManager;

// One pending firing. Records are recycled through the manager's free list.
struct CXTimerFiring {
  CXLinkedListNode<CXTimerFiring> link{this};
  uint32_t firstValue = 0;
  uint64_t secondValue = 0;
  int64_t dueTime = 0;
};

// Ownership: the creator deletes a timer, unless it asked its manager to delete it once it
// has nothing left to fire. Threads: AddFiring and destruction from any thread (also from
// inside the timer's own Fire); Reschedule and FireNext with the manager lock held.
// A class that overrides Fire calls AttachTo(nullptr) first in its own destructor: by the
// time ~CXTimer detaches, that class's part is gone, and a Fire the manager starts meanwhile
// would run on a half-destroyed object (or call the pure Fire).
class CXTimer {
 public:
  explicit CXTimer(CXStringArgument name);
  // Detaches the timer, too late for a subclass's Fire (see above). Blocks: as AttachTo.
  virtual ~CXTimer();

  CXTimer(const CXTimer&) = delete;
  CXTimer& operator=(const CXTimer&) = delete;

  // Runs on the manager's thread without the manager lock.
  virtual void Fire(uint32_t firstValue, uint64_t secondValue) = 0;

  // Attaches to `manager` (null detaches); leaving a manager drops the pending firings, and
  // once it has begun no firing is accepted. The manager must outlive the attachment (its
  // destruction detaches what is left).
  // Blocks: while the manager's thread runs this timer's Fire on another thread (polled every
  // 10 ms); from inside the timer's own Fire it does not wait.
  void AttachTo(CXTimerManager* manager);
  // Adds a firing due at `dueTime`; firings with equal due times fire in the order added.
  // Wakes the manager's thread when this becomes the earliest firing. Ignored while the
  // timer is detached or leaving its manager (a Fire adding a firing while the timer is
  // destroyed on another thread).
  void AddFiring(int64_t dueTime, uint32_t firstValue, uint64_t secondValue);
  // When set, the manager deletes the timer once a firing leaves it nothing to fire.
  void SetDeleteWhenDone(bool deleteWhenDone);

  // Manager lock held: takes the timer out of the manager's set and, when it has a pending
  // firing and the manager's thread runs, puts it back by its head firing's due time. True
  // when the timer is now the earliest in the set.
  bool Reschedule();
  // Manager lock held (released while Fire runs): fires the head firing as the manager's
  // thread does, reschedules, and deletes the timer when it is to be deleted when done.
  void FireNext();

  void GetDueTime(int64_t& dueTime) const { dueTime = m_dueTime; }
  const CXString& GetName() const { return m_name; }
  bool HasPendingFiring() const { return !m_pending.IsEmpty(); }  // Manager lock held.

 private:
  friend class CXTimerManager;

  // Orders the manager's set: earlier due time first, then lower address.
  struct DueOrder {
    bool operator()(const CXTimer* a, const CXTimer* b) const;
  };

  // Moves every pending firing to the manager's free records. Manager lock held.
  void DropPendingFirings();
  // Leaves the manager: drops the firings and waits out a Fire running on another thread.
  void Detach();

  CXLinkedList<CXTimerFiring> m_pending;  // Earliest first. Guarded by the manager lock.
  int64_t m_dueTime = 0;  // The head's due time while in the set. Guarded by the manager lock.
  CXTimerManager* m_manager = nullptr;
  // The thread running this timer's Fire, -1 when none. Written under the manager lock.
  std::atomic<int64_t> m_firingThread{-1};
  CXString m_name;
  bool m_deleteWhenDone = false;  // Guarded by the manager lock.
  // Set while Detach waits out a Fire on another thread: the timer takes no firing and is
  // not deleted by its manager. Guarded by the manager lock.
  bool m_detaching = false;
  // While FireNext runs Fire: its flag, set when the timer leaves its manager (destroyed or
  // detached) from inside that Fire, after which FireNext touches it no more. Guarded by the
  // manager lock.
  bool* m_leftDuringFire = nullptr;
};

// Ownership: the creator deletes it; destruction stops the thread and detaches the timers
// still attached (logging those that still had something to fire).
// Threads: Start, Stop and destruction from any thread but its own.
// Lock order: the manager lock (its condition's critical section) is taken alone; Fire runs
// without it.
class CXTimerManager : public CXThread {
 public:
  using Clock = int64_t (*)();

  // `clock` gives the current FILETIME that due times are compared with; tests pass one
  // they step by hand. Waits between firings always follow the system clock.
  explicit CXTimerManager(CXStringArgument name, Clock clock = CXFileTimeNow);
  ~CXTimerManager() override;

  void Proc() override;
  // Also schedules the attached timers that got firings while the thread was stopped.
  void Start() override;
  // Blocks: until the thread has ended (a Fire in progress finishes first).
  void Stop() override;

  // Pushes a fired or cancelled record onto the free list. Manager lock held.
  void RecycleRecord(CXTimerFiring* record);
  // Deletes every record of the free list. Manager lock held.
  void FreeRecords();

  // The lock that guards the set, the free records and the timers' pending lists.
  void Lock() { m_condition.Lock(); }
  void Unlock() { m_condition.Unlock(); }

 private:
  friend class CXTimer;

  // A record from the free list, else a new one. Manager lock held.
  CXTimerFiring* TakeRecord();
  // Wakes the thread to look at the set again (a new serial, every waiter). Manager lock held.
  void Wake() { m_condition.Broadcast(); }

  CXCondition m_condition;  // Its critical section is the manager lock.
  // The attached timers that have a pending firing. Guarded by the manager lock.
  std::set<CXTimer*, CXTimer::DueOrder> m_timers;
  // Every attached timer, so that destruction can detach them. Guarded by the manager lock.
  std::set<CXTimer*> m_attached;
  CXLinkedList<CXTimerFiring> m_freeRecords;  // Guarded by the manager lock.
  const Clock m_clock;
};

// A generic event that is also a timer: never set, and its firings do nothing. A subclass
// that overrides Fire detaches in its own destructor, as for any timer.
class CXGenericEventTimer : public CXGenericEvent, public CXTimer {
 public:
  explicit CXGenericEventTimer(CXStringArgument name) : CXTimer(name) {}
  // Leaves the manager before anything else goes. Blocks: as AttachTo.
  ~CXGenericEventTimer() override;

  bool IsSet() override { return false; }
  void Fire(uint32_t firstValue, uint64_t secondValue) override;
};
