// CXSmallObjectStlAllocator.h - a standard-library allocator over the small-object cache.
//
// For the nodes of small maps. A block may be freed on any thread: it then joins that
// thread's cache.
#pragma once

#include "foundation/CXSmallObjectAllocator.h"

#include <cstddef>

template <class T>
class CXSmallObjectStlAllocator {
 public:
  using value_type = T;

  CXSmallObjectStlAllocator() = default;
  template <class U>
  CXSmallObjectStlAllocator(const CXSmallObjectStlAllocator<U>& /*other*/) {}  // NOLINT: rebinding.

  T* allocate(size_t n) {
    return static_cast<T*>(SmallObjectCache::Current()->Allocate(n * sizeof(T)));
  }
  void deallocate(T* block, size_t n) { SmallObjectCache::Current()->Free(block, n * sizeof(T)); }

  template <class U>
  bool operator==(const CXSmallObjectStlAllocator<U>& /*other*/) const {
    return true;
  }
};
