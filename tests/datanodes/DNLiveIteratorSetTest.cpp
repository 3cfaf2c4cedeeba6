// DNLiveIteratorSetTest.cpp - the inline entries and the tree of the live-iterator set.
#include "datanodes/DNLiveIteratorSet.h"

#include "datanodes/DNValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Plain iterators: the set only stores their addresses.
std::vector<DNIteratorRef> MakeIterators(size_t count) {
  std::vector<DNIteratorRef> iterators;
  for (size_t i = 0; i < count; ++i) {
    iterators.push_back(DNIteratorRef::Adopt(new DNIterator()));
  }
  return iterators;
}

std::vector<DNIterator*> EntriesOf(const DNLiveIteratorSet& set) {
  std::vector<DNIterator*> entries;
  for (size_t i = 0; i < set.GetCount(); ++i) {
    entries.push_back(set.GetAt(i));
  }
  return entries;
}

TEST(DNLiveIteratorSet, KeepsFourInlineAndTheRestInPointerOrder) {
  const std::vector<DNIteratorRef> iterators = MakeIterators(7);
  DNLiveIteratorSet* set = DNLiveIteratorSet::Create();
  for (const DNIteratorRef& iterator : iterators) {
    set->Add(iterator.Get());
    set->Add(iterator.Get());  // Present already: nothing.
  }
  ASSERT_EQ(set->GetCount(), 7u);
  std::vector<DNIterator*> entries = EntriesOf(*set);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i], iterators[i].Get());
  }
  EXPECT_TRUE(std::is_sorted(entries.begin() + 4, entries.end(), std::less<DNIterator*>()));

  // Removing an inline entry moves the last inline entry into its place.
  set->Remove(iterators[1].Get());
  entries = EntriesOf(*set);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0], iterators[0].Get());
  EXPECT_EQ(entries[1], iterators[3].Get());
  EXPECT_EQ(entries[2], iterators[2].Get());
  // The free inline place takes the next iterator; tree entries stay where they are.
  set->Add(iterators[1].Get());
  EXPECT_EQ(set->GetAt(3), iterators[1].Get());
  EXPECT_EQ(set->GetCount(), 7u);

  for (const DNIteratorRef& iterator : iterators) {
    EXPECT_TRUE(set->Contains(iterator.Get()));
    set->Remove(iterator.Get());
    set->Remove(iterator.Get());  // Absent: nothing.
  }
  EXPECT_TRUE(set->IsEmpty());
  DNLiveIteratorSet::Destroy(set);
}

}  // namespace
