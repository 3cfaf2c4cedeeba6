// CXRandom.cpp - the process-wide pseudo-random generator (xorshift128).
#include "foundation/CXRandom.h"

#include "foundation/CXCriticalSection.h"
#include "foundation/CXTime.h"

CXRandom::CXRandom() {
  CXInitialiseCriticalSection(&m_lock);
}

CXRandom::~CXRandom() {
  ::DeleteCriticalSection(&m_lock);
}

CXRandom& CXRandom::GetGlobal() {
  // Leaked on purpose: a static destructor may still draw after this file's
  // statics are gone.
  static CXRandom* const global = new CXRandom();
  return *global;
}

void CXRandom::Seed() {
  CXScopedLock lock(&m_lock);
  // Starts again from the published values, so the state depends only on the clock's milliseconds.
  // Two calls in the same millisecond leave the same state.
  m_state = kPublishedSeeds;
  MixLocked(static_cast<uint64_t>(CXTime::Now().GetMilliseconds()));
}

void CXRandom::MixInTime() {
  CXScopedLock lock(&m_lock);
  MixLocked(static_cast<uint64_t>(CXTime::Now().GetMilliseconds()));
}

uint32_t CXRandom::MixInSeed(uint64_t value) {
  CXScopedLock lock(&m_lock);
  MixLocked(value);
  return m_state.y;
}

uint32_t CXRandom::Next() {
  CXScopedLock lock(&m_lock);
  return NextLocked();
}

uint64_t CXRandom::Next64() {
  CXScopedLock lock(&m_lock);
  const uint64_t a = NextLocked();
  const uint64_t b = NextLocked();
  const uint64_t c = NextLocked();
  // a fills bits 0-31, c bits 16-47 and b bits 32-63, so bits 16-31 are a^c and bits 32-47 are
  // c^b.
  return a ^ (c << 16) ^ (b << 32);
}

void CXRandom::SetState(const State& state) {
  CXScopedLock lock(&m_lock);
  m_state = state;
  // Counts as seeded, so the next draw does not mix in the clock and the sequence repeats exactly.
  m_seeded = true;
}

CXRandom::State CXRandom::GetState() const {
  CXScopedLock lock(&m_lock);
  return m_state;
}

void CXRandom::MixLocked(uint64_t value) {
  // x takes the low 32 bits, y the high 32 bits and z bits 16-47. Both y and z also fold in the
  // new x.
  m_state.x ^= static_cast<uint32_t>(value);
  m_state.y ^= static_cast<uint32_t>(value >> 32) ^ m_state.x;
  m_state.z ^= static_cast<uint32_t>(value >> 16) ^ m_state.x;
  // Odd, so the state can never become all zero (a fixed point of xorshift).
  m_state.w = (m_state.w ^ m_state.y) | 1;
  m_seeded = true;
}

uint32_t CXRandom::NextLocked() {
  // A first draw with no Seed, SetState or mix before it seeds from the clock here, under the lock
  // already held.
  if (!m_seeded) {
    MixLocked(static_cast<uint64_t>(CXTime::Now().GetMilliseconds()));
  }
  State& s = m_state;
  const uint32_t t = s.x ^ (s.x << 11);
  s.x = s.y;
  s.y = s.z;
  s.z = s.w;
  s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
  return s.w;
}
