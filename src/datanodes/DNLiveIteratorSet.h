// DNLiveIteratorSet.h - the iterators currently standing on one value.
//
// Kept so that removing a child can fix the positions of the iterators behind it, and so that
// a changed key or value reaches every iterator on that child. Four iterators fit inline; a
// fifth and every further one go into an ordered tree whose nodes come from the calling
// thread's small-object cache. Sets come from a fixed-size block pool.
// Threads: a set is read and changed only under the LockPool slot of its value's address.
#pragma once

#include "concurrency/CXSmallObjectStlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class DNIterator;

class DNLiveIteratorSet {
 public:
  static constexpr uint32_t kInlineCapacity = 4;

  // An empty set from the pool; give it back with Destroy.
  static DNLiveIteratorSet* Create();
  static void Destroy(DNLiveIteratorSet* set);

  DNLiveIteratorSet(const DNLiveIteratorSet&) = delete;
  DNLiveIteratorSet& operator=(const DNLiveIteratorSet&) = delete;

  // Nothing when the iterator is present already.
  void Add(DNIterator* iterator);
  // An inline entry is replaced by the last inline one (inline order is not kept).
  void Remove(DNIterator* iterator);
  bool Contains(DNIterator* iterator) const;

  // Inline entries plus tree entries.
  size_t GetCount() const;
  bool IsEmpty() const { return GetCount() == 0; }
  // Entry index: inline entry index below the inline count, else the tree's entries in
  // pointer order. index must be below GetCount.
  DNIterator* GetAt(size_t index) const;

 private:
  using Tree =
      std::set<DNIterator*, std::less<DNIterator*>, CXSmallObjectStlAllocator<DNIterator*>>;

  DNLiveIteratorSet() = default;
  ~DNLiveIteratorSet() = default;

  uint32_t m_inlineCount = 0;
  DNIterator* m_inline[kInlineCapacity] = {};
  // Made when the fifth iterator arrives: a tree in place would not fit the pool's blocks.
  std::unique_ptr<Tree> m_tree;
};
