// DNLiveIteratorSet.cpp - the live iterators of one value, and the pool of sets.
#include "datanodes/DNLiveIteratorSet.h"

#include "foundation/BlockAlloc.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {

using SetPool = BlockAlloc<80, 64, true>;

// Made on first use and destroyed at exit, after every set made since.
SetPool& GetSetPool() {
  static SetPool pool;
  return pool;
}

}  // namespace

static_assert(sizeof(DNLiveIteratorSet) <= SetPool::kBlockSize, "a set must fit a pool block");

DNLiveIteratorSet* DNLiveIteratorSet::Create() {
  // A pool block is raw memory, so placement new builds the set in it; Destroy must run the
  // destructor before returning the block.
  void* block = GetSetPool().Allocate();
  return new (block) DNLiveIteratorSet();
}

void DNLiveIteratorSet::Destroy(DNLiveIteratorSet* set) {
  set->~DNLiveIteratorSet();
  GetSetPool().Free(set);
}

void DNLiveIteratorSet::Add(DNIterator* iterator) {
  // Adding an iterator already present does nothing, so each pointer appears once across the
  // inline slots and the tree.
  if (Contains(iterator)) {
    return;
  }
  // The first kInlineCapacity iterators fill the inline array, and later ones go to a tree made on
  // first need.
  if (m_inlineCount < kInlineCapacity) {
    m_inline[m_inlineCount++] = iterator;
    return;
  }
  if (!m_tree) {
    m_tree = std::make_unique<Tree>();
  }
  m_tree->insert(iterator);
}

void DNLiveIteratorSet::Remove(DNIterator* iterator) {
  for (uint32_t i = 0; i < m_inlineCount; ++i) {
    if (m_inline[i] == iterator) {
      // The last inline entry fills the gap and its old slot is cleared, so inline order is not
      // kept, and no tree entry moves back inline.
      m_inline[i] = m_inline[--m_inlineCount];
      m_inline[m_inlineCount] = nullptr;
      return;
    }
  }
  if (m_tree) {
    m_tree->erase(iterator);
  }
}

bool DNLiveIteratorSet::Contains(DNIterator* iterator) const {
  DNIterator* const* end = m_inline + m_inlineCount;
  if (std::find(m_inline, end, iterator) != end) {
    return true;
  }
  return m_tree && m_tree->count(iterator) != 0;
}

size_t DNLiveIteratorSet::GetCount() const {
  // The count is the inline entries plus the tree's entries, if a tree exists.
  return m_inlineCount + (m_tree ? m_tree->size() : 0);
}

DNIterator* DNLiveIteratorSet::GetAt(size_t index) const {
  if (index < m_inlineCount) {
    return m_inline[index];
  }
  // Indices past the inline entries walk the tree from its start, so the cost grows with the
  // index.
  return *std::next(m_tree->begin(), static_cast<std::ptrdiff_t>(index - m_inlineCount));
}
