// CXThreadCountMap.h - a small map from thread id to a count, four entries inline.
//
// More threads go to an ordered map made on first need. Threads: none of its own;
// its owner's lock guards it.
#pragma once

#include "concurrency/CXSmallObjectStlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class CXThreadCountMap {
 public:
  static constexpr uint32_t kInlineEntries = 4;

  CXThreadCountMap() = default;
  ~CXThreadCountMap();

  CXThreadCountMap(const CXThreadCountMap&) = delete;
  CXThreadCountMap& operator=(const CXThreadCountMap&) = delete;

  // The count of a thread, inserted as 0 when absent: inline while fewer than
  // four entries are inline, else in the overflow map.
  int32_t& FindOrInsert(int64_t threadId);
  // The count of a thread, or null when it has no entry.
  int32_t* Find(int64_t threadId);
  // Whether the thread had an entry. An inline entry is replaced by the last one.
  bool Erase(int64_t threadId);

  uint32_t GetInlineCount() const { return m_inlineCount; }
  size_t GetOverflowCount() const { return m_overflow != nullptr ? m_overflow->size() : 0; }
  bool IsEmpty() const { return m_inlineCount == 0 && GetOverflowCount() == 0; }

 private:
  struct Entry {
    int64_t threadId;
    int32_t count;
  };
  using OverflowMap = std::map<int64_t,
                               int32_t,
                               std::less<int64_t>,
                               CXSmallObjectStlAllocator<std::pair<const int64_t, int32_t>>>;

  uint32_t m_inlineCount = 0;
  Entry m_inline[kInlineEntries] = {};
  OverflowMap* m_overflow = nullptr;  // From the small-object cache; freed by the destructor.
};
