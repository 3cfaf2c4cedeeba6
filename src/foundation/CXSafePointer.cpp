// CXSafePointer.cpp - weak pointers that their target clears when it dies.
#include "foundation/CXSafePointer.h"

#include "foundation/CXCriticalSection.h"

#include <windows.h>

namespace {

struct alignas(64) AlignedSection {
  CRITICAL_SECTION section;
};

std::atomic<AlignedSection*> g_safePointerLock{nullptr};

// CreateSafePointerLock publishes either this thread's section or leaves another thread's in
// place, so the second load is not null.
CRITICAL_SECTION* Section() {
  AlignedSection* lock = g_safePointerLock.load(std::memory_order_acquire);
  if (lock == nullptr) {
    CreateSafePointerLock();
    lock = g_safePointerLock.load(std::memory_order_acquire);
  }
  return &lock->section;
}

class SafePointerLocker {
 public:
  SafePointerLocker() { SafePointerLock::Enter(); }
  ~SafePointerLocker() { SafePointerLock::Leave(); }

  SafePointerLocker(const SafePointerLocker&) = delete;
  SafePointerLocker& operator=(const SafePointerLocker&) = delete;
};

// Joins the neighbours around the links. A lone watcher's neighbours are both the head, which then
// points at itself again. The nulled links mark the watcher as in no list.
void Unlink(CXSafePointerLinks* links) {
  links->m_next->m_previous = links->m_previous;
  links->m_previous->m_next = links->m_next;
  links->m_next = nullptr;
  links->m_previous = nullptr;
}

// Puts links right after the head. On an empty list, both of the head's pointers then point at
// links.
void InsertFront(CXSafePointerLinks* head, CXSafePointerLinks* links) {
  links->m_next = head->m_next;
  links->m_previous = head;
  head->m_next->m_previous = links;
  head->m_next = links;
}

}  // namespace

void CreateSafePointerLock() {
  if (g_safePointerLock.load(std::memory_order_acquire) != nullptr) {
    return;
  }
  auto* lock = new AlignedSection;
  CXInitialiseCriticalSection(&lock->section);
  // Start-up makes it before a second thread exists, but a static initialiser
  // on another thread's first use costs nothing to guard against.
  AlignedSection* expected = nullptr;
  // The losing thread frees its own section and uses the one already published.
  if (!g_safePointerLock.compare_exchange_strong(expected, lock, std::memory_order_acq_rel)) {
    ::DeleteCriticalSection(&lock->section);
    delete lock;
  }
}

void SafePointerLock::Enter() {
  ::EnterCriticalSection(Section());
}

void SafePointerLock::Leave() {
  ::LeaveCriticalSection(Section());
}

CXSafePointerBase::~CXSafePointerBase() {
  if (m_target.load(std::memory_order_acquire) == nullptr) {
    return;
  }
  SafePointerLocker locker;
  // Checked again under the lock, since the target's destructor may have unlinked and cleared it
  // since the first test.
  if (m_target.load(std::memory_order_relaxed) != nullptr) {
    Unlink(this);
    m_target.store(nullptr, std::memory_order_relaxed);
  }
}

void CXSafePointerBase::SetLink(CXSafePointerTarget* target) {
  SafePointerLocker locker;
  CXSafePointerTarget* old = m_target.load(std::memory_order_relaxed);
  // The same target, or null again, is already the right state, so nothing is unlinked or inserted
  // twice.
  if (old == target) {
    return;
  }
  if (old != nullptr) {
    Unlink(this);
  }
  m_target.store(target, std::memory_order_relaxed);
  if (target != nullptr) {
    InsertFront(&target->m_watchers, this);
  }
}

CXSafePointerTarget* CXSafePointerBase::GetLink() const {
  SafePointerLocker locker;
  return m_target.load(std::memory_order_relaxed);
}

CXSafePointerTarget::~CXSafePointerTarget() {
  SafePointerLocker locker;
  // Each pass unlinks the first watcher, so the loop ends when the head points at itself. The
  // release store pairs with the watcher destructor's acquire test, which then skips the lock.
  while (m_watchers.m_next != &m_watchers) {
    auto* watcher = static_cast<CXSafePointerBase*>(m_watchers.m_next);
    Unlink(watcher);
    watcher->m_target.store(nullptr, std::memory_order_release);
  }
}
