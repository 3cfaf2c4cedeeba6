// CXRandom.h - the process-wide pseudo-random generator (xorshift128).
//
// For non-secret values such as the random part of temporary file names; never
// for keys or passwords. Threads: any thread; every operation holds m_lock.
#pragma once

#include <windows.h>

#include <cstdint>

class CXRandom {
 public:
  struct State {
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t w;
  };

  // The published start values, not yet seeded: the first draw mixes in the
  // clock itself.
  CXRandom();
  ~CXRandom();

  CXRandom(const CXRandom&) = delete;
  CXRandom& operator=(const CXRandom&) = delete;

  // The one generator of the process. Made on first use and never destroyed,
  // so static initialisers and destructors may draw too.
  static CXRandom& GetGlobal();

  // The published start values with the clock mixed in.
  void Seed();
  void MixInTime();
  // Mixes `value` in as MixInTime mixes the clock; returns the new y.
  uint32_t MixInSeed(uint64_t value);

  uint32_t Next();
  // Bits 0-15 come from the first draw only, bits 48-63 from the second only.
  uint64_t Next64();

  // Replaces the state and counts as seeded, for a reproducible sequence.
  void SetState(const State& state);
  State GetState() const;

 private:
  void MixLocked(uint64_t value);
  uint32_t NextLocked();

  static constexpr State kPublishedSeeds = {123456789, 362436069, 521288629, 88675123};

  mutable CRITICAL_SECTION m_lock;
  State m_state = kPublishedSeeds;  // Guarded by m_lock.
  bool m_seeded = false;            // Guarded by m_lock.
};
