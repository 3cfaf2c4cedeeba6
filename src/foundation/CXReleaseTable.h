// CXReleaseTable.h - count words and the process-wide table of release routines.
//
// A count word is references x 256 plus a release kind in its low byte; the
// kind picks the routine that frees the block when the last reference goes.
// Threads: any thread; count words change only through atomic operations.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int kReleaseTableSize = 256;
inline constexpr int64_t kCountWordReference = 256;  // One reference in a count word.

// One entry of the release table. The routine is called with its own entry
// and the block to free, on the thread that dropped the last reference.
struct CXReleaseEntry {
  void* context;
  void (*routine)(CXReleaseEntry* entry, void* block);
};

// The table of 256 entries indexed by release kind, or null until it is made.
CXReleaseEntry* GetReleaseTable();

// Makes the table once (all entries zero), race-free, and returns it. It is
// never freed; a later call returns the same table with its entries intact.
CXReleaseEntry* CreateReleaseTable();

// Drops one reference from `countWord`. When it was the last one, calls the
// routine of the word's release kind with `block`, exactly once. A kind whose
// routine is not installed frees nothing.
void ReleaseCountWord(void* block, std::atomic<int64_t>* countWord);
