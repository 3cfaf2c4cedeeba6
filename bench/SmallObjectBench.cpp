// SmallObjectBench.cpp - small-object allocator against the process heap, 1, 2 and 4 threads.
//
// Each thread keeps a window of live blocks and replaces one per step with a block of a
// pseudo-random size from 1 to 256 bytes, so allocations and frees of mixed sizes alternate.
// Prints million operations (one allocation plus one free) per second and the ratio.
#include "foundation/CXSmallObjectAllocator.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kWindow = 256;  // Live blocks per thread.
constexpr int kStepsPerThread = 2000000;
constexpr int kRepeats = 3;  // The best of these runs counts.

struct Slot {
  void* block = nullptr;
  size_t size = 0;
};

uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

struct SmallObjectWork {
  static void Run(int seed) {
    SmallObjectCache* cache = SmallObjectCache::Current();
    std::vector<Slot> slots(kWindow);
    uint32_t state = static_cast<uint32_t>(seed) * 7919u + 1u;
    for (int step = 0; step < kStepsPerThread; ++step) {
      Slot& slot = slots[NextRandom(state) % kWindow];
      if (slot.block != nullptr) {
        cache->Free(slot.block, slot.size);
      }
      slot.size = 1 + NextRandom(state) % 256;
      slot.block = cache->Allocate(slot.size);
      *static_cast<char*>(slot.block) = 1;  // Touch it, as a caller would.
    }
    for (Slot& slot : slots) {
      if (slot.block != nullptr) {
        cache->Free(slot.block, slot.size);
      }
    }
    SmallObjectPool::ReleaseThreadCache(nullptr);
  }
};

struct HeapWork {
  static void Run(int seed) {
    HANDLE heap = ::GetProcessHeap();
    std::vector<Slot> slots(kWindow);
    uint32_t state = static_cast<uint32_t>(seed) * 7919u + 1u;
    for (int step = 0; step < kStepsPerThread; ++step) {
      Slot& slot = slots[NextRandom(state) % kWindow];
      if (slot.block != nullptr) {
        ::HeapFree(heap, 0, slot.block);
      }
      slot.size = 1 + NextRandom(state) % 256;
      slot.block = ::HeapAlloc(heap, 0, slot.size);
      *static_cast<char*>(slot.block) = 1;
    }
    for (Slot& slot : slots) {
      if (slot.block != nullptr) {
        ::HeapFree(heap, 0, slot.block);
      }
    }
  }
};

// Million steps per second over all threads; the best of kRepeats runs.
template <class Work>
double Measure(int threadCount) {
  double best = 0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
      threads.emplace_back(&Work::Run, t + repeat * 16);
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double rate = threadCount * static_cast<double>(kStepsPerThread) / elapsed.count() / 1e6;
    best = rate > best ? rate : best;
  }
  return best;
}

}  // namespace

int main() {
  // The main thread's cache keeps the pool alive while the worker threads come and go.
  static_cast<void>(SmallObjectPool::GetThreadCache());
  std::printf(
      "small-object allocator vs HeapAlloc/HeapFree: %d steps of free+alloc per thread,"
      " sizes 1..256, %d live blocks per thread, best of %d\n",
      kStepsPerThread, kWindow, kRepeats);
  std::printf("%-8s %16s %16s %8s\n", "threads", "small Mops/s", "heap Mops/s", "ratio");
  double ratioAtFour = 0;
  for (int threadCount : {1, 2, 4}) {
    const double small = Measure<SmallObjectWork>(threadCount);
    const double heap = Measure<HeapWork>(threadCount);
    const double ratio = small / heap;
    std::printf("%-8d %16.1f %16.1f %7.2fx\n", threadCount, small, heap, ratio);
    std::fflush(stdout);
    if (threadCount == 4) {
      ratioAtFour = ratio;
    }
  }
  std::printf("goal (>= 2x the heap on 4 threads): %s\n", ratioAtFour >= 2.0 ? "met" : "NOT met");
  return 0;
}
