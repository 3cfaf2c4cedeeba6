// CXThreadLocal.cpp - the framework's block of per-thread data.
#include "foundation/CXThreadLocal.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace {

// Constant-initialised, so static initialisers of any file may use it.
std::atomic<DWORD> g_slot{TLS_OUT_OF_INDEXES};

DWORD GetSlot() {
  DWORD slot = g_slot.load(std::memory_order_acquire);
  if (slot != TLS_OUT_OF_INDEXES) {
    return slot;
  }
  const DWORD made = ::TlsAlloc();
  if (made == TLS_OUT_OF_INDEXES) {
    throw std::bad_alloc();
  }
  if (g_slot.compare_exchange_strong(slot, made, std::memory_order_acq_rel)) {
    return made;
  }
  ::TlsFree(made);  // Another thread installed its slot first.
  return slot;
}

CXThreadLocalData* MakeBlock(DWORD slot) {
  // From the process heap, not operator new, so the allocator itself may use
  // the block while it makes its first objects.
  void* memory = ::HeapAlloc(::GetProcessHeap(), 0, sizeof(CXThreadLocalData));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  auto* data = new (memory) CXThreadLocalData();
  ::TlsSetValue(slot, data);
  return data;
}

}  // namespace

CXThreadLocalData* CXThreadLocalData::Current() {
  // TlsGetValue clears the last error on success; callers read GetLastError()
  // after calls that may lock a framework mutex, so keep it.
  const DWORD lastError = ::GetLastError();
  const DWORD slot = GetSlot();
  auto* data = static_cast<CXThreadLocalData*>(::TlsGetValue(slot));
  if (data == nullptr) {
    data = MakeBlock(slot);
  }
  ::SetLastError(lastError);
  return data;
}

void CXThreadLocalData::DeleteCurrent() {
  const DWORD lastError = ::GetLastError();
  const DWORD slot = GetSlot();
  auto* data = static_cast<CXThreadLocalData*>(::TlsGetValue(slot));
  if (data != nullptr) {
    ::TlsSetValue(slot, nullptr);
    data->~CXThreadLocalData();
    ::HeapFree(::GetProcessHeap(), 0, data);
  }
  ::SetLastError(lastError);
}

int64_t CXCurrentThreadId() {
  CXThreadLocalData* data = CXThreadLocalData::Current();
  if (data->m_threadId == -1) {
    data->m_threadId = static_cast<int64_t>(::GetCurrentThreadId());
  }
  return data->m_threadId;
}
