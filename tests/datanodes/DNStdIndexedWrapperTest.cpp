// DNStdIndexedWrapperTest.cpp - the folder view over an external array and its hooks.
#include "datanodes/DNStdIndexedWrapper.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNStdIndexedValue.h"
#include "datanodes/DNTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// Records the hooks as "added:<int>" and "removed:<int>".
class RecordingWrapper : public DNStdIndexedWrapper {
 public:
  // Made only through here: the constructor and destructor are private, so a RecordingWrapper
  // cannot live on the stack or be deleted directly.
  static DNValueRef Create(DNIndexedArray* array, Events* events) {
    return DNValueRef::Adopt(new RecordingWrapper(array, events));
  }

  // Values read with -1 as default, so a value holding no int logs as "added:-1".
  void OnValueAdded(DNValueRef value) override {
    m_events->push_back("added:" + std::to_string(value->GetInt(-1)));
  }
  void OnValueRemoved(DNValueRef value) override {
    m_events->push_back("removed:" + std::to_string(value->GetInt(-1)));
  }

 private:
  RecordingWrapper(DNIndexedArray* array, Events* events)
      : DNStdIndexedWrapper(array), m_events(events) {}
  ~RecordingWrapper() override = default;

  // Not owned; every test declares its event list before the wrapper, so the list outlives it.
  Events* m_events;
};

DNValueRef IntLeaf(int32_t value) {
  return DNMemoryDataValue::Create(DNData::FromInt(value));
}

// An array of entries keyed "k0", "k1", ... holding 0, 1, ...
DNIndexedArray MakeArray(int32_t count) {
  // Each key is a string leaf, so lookups by the same text find it.
  DNIndexedArray array;
  for (int32_t i = 0; i < count; ++i) {
    array.m_entries.push_back(
        {DNMemoryDataValue::Create(Text(("k" + std::to_string(i)).c_str())), IntLeaf(i)});
  }
  return array;
}

TEST(DNStdIndexedWrapper, PresentsTheArrayAsAFolder) {
  InitialiseDNTranslators();
  DNIndexedArray array = MakeArray(3);
  Events events;
  DNValueRef wrapper = RecordingWrapper::Create(&array, &events);
  EXPECT_EQ(wrapper->GetKind(), kDNKindFolder);
  EXPECT_EQ(KeysOf(*wrapper), (std::vector<std::string>{"k0", "k1", "k2"}));
  EXPECT_EQ(wrapper->FindChild(Text("k1"))->GetValue()->GetInt(-1), 1);
  EXPECT_TRUE(wrapper->FindChild(DNData::FromInt(1))->IsAtEnd());  // No conversion.

  // AppendChild adds an entry to the external array itself, and the new entry reads as the shared
  // instance until something is set.
  DNIteratorRef appended = wrapper->AppendChild();
  EXPECT_EQ(array.m_entries.size(), 4u);
  EXPECT_EQ(appended->GetValue().Get(), DNValue::GetSharedInstance());
  appended->SetKeyData(Text("k3"));
  EXPECT_EQ(wrapper->FindChild(Text("k3"))->GetValue().Get(), DNValue::GetSharedInstance());
  EXPECT_TRUE(events.empty());  // Appending calls no hook.

  // Through the base SetChild: an existing key changes its value in place; a new key goes
  // through AppendChild, which the wrapper supports.
  wrapper->SetChild(Text("k0"), IntLeaf(10));
  // The value at index 0 is replaced in the array without adding an entry.
  EXPECT_EQ(array.m_entries[0].m_value->GetInt(-1), 10);
  EXPECT_EQ(array.m_entries.size(), 4u);
  // k4 is new, so SetChild appends it as a fifth entry.
  wrapper->SetChild(Text("k4"), IntLeaf(11));
  ASSERT_EQ(array.m_entries.size(), 5u);
  EXPECT_EQ(array.m_entries[4].m_value->GetInt(-1), 11);
  // Replacing k0 fires the removal of the old 0 before the addition of 10; the append for k4 had
  // no old value, so only its addition shows.
  EXPECT_EQ(events, (Events{"removed:0", "added:10", "added:11"}));
}

TEST(DNStdIndexedWrapper, HooksFollowValuesInAndOut) {
  DNIndexedArray array = MakeArray(2);
  Events events;
  DNValueRef wrapper = RecordingWrapper::Create(&array, &events);
  auto* indexed = static_cast<DNStdIndexedValue*>(wrapper.Get());

  // A write through the indexed interface fires the removal hook for the old value, then the
  // addition hook for the new one.
  indexed->SetIndexedValue(0, IntLeaf(5));
  EXPECT_EQ(events, (Events{"removed:0", "added:5"}));

  events.clear();
  // Writing the object already stored fires neither hook.
  indexed->SetIndexedValue(0, array.m_entries[0].m_value);  // The same object.
  EXPECT_TRUE(events.empty());

  indexed->SetIndexedValue(0, DNValue::GetEmpty());  // Kind 0: only the removal.
  EXPECT_EQ(events, (Events{"removed:5"}));
  events.clear();
  // Index 0 held the empty value, so only the addition fires.
  indexed->SetIndexedValue(0, IntLeaf(6));  // Nothing was there to remove.
  EXPECT_EQ(events, (Events{"added:6"}));
}

TEST(DNStdIndexedWrapper, OutOfRangeWritesAreLoggedAndIgnored) {
  DNIndexedArray array = MakeArray(3);
  Events events;
  DNValueRef wrapper = RecordingWrapper::Create(&array, &events);
  auto* indexed = static_cast<DNStdIndexedValue*>(wrapper.Get());
  CapturedLog log;
  // Index 3 is one past the last of three entries; the write is refused rather than growing the
  // array.
  indexed->SetIndexedValue(3, IntLeaf(9));
  indexed->SetIndexedKey(4, DNMemoryDataValue::Create(Text("k")));
  // The captured lines name the method and end with the bad index.
  EXPECT_EQ(log.GetLines(),
            (std::vector<std::string>{"DNStdIndexedWrapper::SetIndexedValue> index out of range 3",
                                      "DNStdIndexedWrapper::SetIndexedKey> index out of range 4"}));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(array.m_entries.size(), 3u);
  // Reading past the end gives the shared instance for both key and value.
  EXPECT_EQ(indexed->GetIndexedValue(3).Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(indexed->GetIndexedKey(3).Get(), DNValue::GetSharedInstance());
}

TEST(DNStdIndexedWrapper, RemovalShiftsEntriesButNotIterators) {
  InitialiseDNTranslators();
  DNIndexedArray array = MakeArray(3);
  Events events;
  DNValueRef wrapper = RecordingWrapper::Create(&array, &events);
  // Taken before the removal, this iterator stands on index 2, the last entry.
  DNIteratorRef last = wrapper->GetChildAtIndex(2);
  // Removing k1 fires its removal hook, shifts k2 down to index 1 and returns an iterator on it.
  const DNIteratorRef next = wrapper->RemoveChildAt(wrapper->FindChild(Text("k1")));
  EXPECT_EQ(events, (Events{"removed:1"}));
  EXPECT_EQ(KeysOf(*wrapper), (std::vector<std::string>{"k0", "k2"}));
  ASSERT_FALSE(next->IsAtEnd());
  EXPECT_EQ(ToStd(next->GetKey()->GetString("")), "k2");
  // Indexed iterators keep their index: this one now stands past the end.
  EXPECT_EQ(static_cast<DNStdIndexedIterator*>(last.Get())->GetIndex(), 2);
  // Past the end it reads the shared instance.
  EXPECT_EQ(last->GetValue().Get(), DNValue::GetSharedInstance());

  // The last entry has no follower, so the end comes back.
  EXPECT_TRUE(wrapper->RemoveChildAt(wrapper->GetChildAtIndex(1))->IsAtEnd());
  EXPECT_TRUE(wrapper->RemoveChildAt(last)->IsAtEnd());  // Beyond the end: refused.
  DNIndexedArray otherArray = MakeArray(1);
  DNValueRef other = RecordingWrapper::Create(&otherArray, &events);
  EXPECT_TRUE(wrapper->RemoveChildAt(other->Begin())->IsAtEnd());  // Foreign: refused.
  // Neither refused removal shrank an array; only the two accepted ones did, taking three entries
  // down to one.
  EXPECT_EQ(array.m_entries.size(), 1u);
  EXPECT_EQ(otherArray.m_entries.size(), 1u);
}

}  // namespace
