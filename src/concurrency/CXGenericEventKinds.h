// CXGenericEventKinds.h - the simple event kinds: fixed flag, watched flag, serial, predicate.
//
// The watching kinds read memory owned by someone else without a lock and must
// not outlive it. Threads: tests run under the EventLock when made through a
// CXGenericEventRef; the watched memory is read atomically.
#pragma once

#include "foundation/CXGenericEvent.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Set or not for good. Allocated from the small-object cache.
class CXGenericEventBool : public CXGenericEvent {
 public:
  explicit CXGenericEventBool(bool set) : m_set(set) {}
  ~CXGenericEventBool() override;

  bool IsSet() override { return m_set; }

  // Process-wide events that are always set, and never set.
  static CXGenericEventBool& AlwaysSet();
  static CXGenericEventBool& NeverSet();

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

 private:
  const bool m_set;
};

// Set while the watched flag differs from the reference value.
class CXGenericEventBoolVariable : public CXGenericEvent {
 public:
  CXGenericEventBoolVariable(const std::atomic<bool>* flag, bool referenceValue)
      : m_flag(flag), m_referenceValue(referenceValue) {}
  ~CXGenericEventBoolVariable() override;

  bool IsSet() override { return m_flag->load(std::memory_order_acquire) != m_referenceValue; }

 private:
  const std::atomic<bool>* m_flag;  // Kept alive by the event's owner (a thread's state).
  bool m_referenceValue;
};

// Watches a word that holds 0 until a serial is stored into it: set once
// stored, and set since s when the stored serial is later than s.
class CXGenericEventTimestampVariable : public CXGenericEvent {
 public:
  explicit CXGenericEventTimestampVariable(const std::atomic<int64_t>* word) : m_word(word) {}
  ~CXGenericEventTimestampVariable() override;

  bool IsSet() override { return m_word->load(std::memory_order_acquire) != 0; }
  bool IsSetSince(int64_t serial) override {
    return m_word->load(std::memory_order_acquire) > serial;
  }

 private:
  const std::atomic<int64_t>* m_word;  // Kept alive by the event's owner.
};

// Set while test(argument) answers true. The owner of the argument makes the
// event and deletes it before the argument goes.
class CXGenericEventPredicate : public CXGenericEvent {
 public:
  using Test = bool (*)(void* argument);

  CXGenericEventPredicate(Test test, void* argument) : m_test(test), m_argument(argument) {}
  ~CXGenericEventPredicate() override;

  bool IsSet() override { return m_test(m_argument); }

 private:
  Test m_test;
  void* m_argument;
};
