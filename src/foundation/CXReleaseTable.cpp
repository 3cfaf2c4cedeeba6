// CXReleaseTable.cpp - count words and the process-wide table of release routines.
#include "foundation/CXReleaseTable.h"

namespace {

// Zero before any code runs; published by CreateReleaseTable.
CXReleaseEntry g_entries[kReleaseTableSize];
std::atomic<CXReleaseEntry*> g_table{nullptr};

}  // namespace

CXReleaseEntry* GetReleaseTable() {
  return g_table.load(std::memory_order_acquire);
}

CXReleaseEntry* CreateReleaseTable() {
  CXReleaseEntry* expected = nullptr;
  // The entries are static and already zero, so a losing thread has nothing to undo.
  g_table.compare_exchange_strong(expected, g_entries, std::memory_order_acq_rel);
  return g_entries;
}

void ReleaseCountWord(void* block, std::atomic<int64_t>* countWord) {
  const int64_t remaining =
      countWord->fetch_sub(kCountWordReference, std::memory_order_acq_rel) - kCountWordReference;
  if (remaining >= kCountWordReference) {
    return;
  }
  CXReleaseEntry* table = GetReleaseTable();
  if (table == nullptr) {
    return;
  }
  CXReleaseEntry* entry = &table[countWord->load(std::memory_order_acquire) & 0xFF];
  if (entry->routine != nullptr) {
    entry->routine(entry, block);
  }
}
