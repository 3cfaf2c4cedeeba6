// DNMemoryValueTest.cpp - order, duplicate keys, key matching across kinds, growth, removal
// with iterator fix-ups, and metadata of the in-memory folder and leaf.
#include "datanodes/DNMemoryValue.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNMemoryIterator.h"
#include "datanodes/DNTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::string>;

// A folder with the string keys given, each holding the int of its position.
DNValueRef MakeFolder(const Keys& keys) {
  // Children are built through the public iterator calls (append an empty child, then set its key,
  // then its data), so position 0 holds 0, position 1 holds 1, and so on.
  DNValueRef folder = DNMemoryValue::Create();
  int32_t position = 0;
  for (const std::string& key : keys) {
    DNIteratorRef child = folder->AppendChild();
    child->SetKeyData(Text(key.c_str()));
    child->SetData(DNData::FromInt(position++));
  }
  return folder;
}

// With duplicate keys the folder keeps insertion order, and FindChild returns the first match: "b"
// finds the child holding 0, not the later one holding 2.
TEST(DNMemoryValue, KeepsOrderAndDuplicateKeys) {
  InitialiseDNTranslators();
  DNValueRef folder = MakeFolder({"b", "a", "b"});
  EXPECT_EQ(KeysOf(*folder), (Keys{"b", "a", "b"}));
  const DNIteratorRef found = folder->FindChild(Text("b"));
  ASSERT_FALSE(found->IsAtEnd());
  EXPECT_EQ(found->GetValue()->GetInt(-1), 0);
  // A child without a key is never found by key, not even by the empty key.
  folder->AppendChild()->SetData(DNData::FromInt(9));
  EXPECT_TRUE(folder->FindChild(DNData())->IsAtEnd());
  EXPECT_TRUE(folder->FindChild(Text("c"))->IsAtEnd());
  // The keyless child still counts: three keyed children plus one make 4.
  EXPECT_EQ(folder->GetChildCount(), 4u);
}

// Keys match across int and text, including text with blanks around the number, but
// case-sensitively and never from a float or raw bytes.
TEST(DNMemoryValue, MatchesKeysAcrossKinds) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  folder->SetChildData(Text("Name"), Text("upper"));
  folder->SetChildData(Text("7"), Text("string seven"));
  folder->SetChildData(DNData::FromInt(8), Text("int eight"));
  const struct {
    const char* name;
    DNData key;
    const char* expected;  // Null: not found.
  } kCases[] = {
      {"CaseMatters", Text("name"), nullptr},
      {"SameCase", Text("Name"), "upper"},
      {"IntFindsStringKey", DNData::FromInt(7), "string seven"},
      {"StringFindsIntKey", Text("8"), "int eight"},
      {"StringWithBlanksConvertsToInt", Text(" 8 "), "int eight"},
      {"FloatFindsNothing", DNData::FromFloat(7.5f), nullptr},
      {"RawBytesAreNoText", BytesData("Name", kDNKindRaw), nullptr},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const DNIteratorRef found = folder->FindChild(row.key);
    // A null expectation means the lookup must end at the end iterator.
    if (row.expected == nullptr) {
      EXPECT_TRUE(found->IsAtEnd());
      continue;
    }
    ASSERT_FALSE(found->IsAtEnd());
    // The found child's value is read as text, which shows which of the three children matched.
    EXPECT_EQ(ToStd(found->GetValue()->GetString("")), row.expected);
  }
}

// SetChild on a duplicate key replaces only the first match and keeps its position; the second "a"
// still holds 2.
TEST(DNMemoryValue, SetChildReplacesTheFirstMatchInPlace) {
  InitialiseDNTranslators();
  DNValueRef folder = MakeFolder({"a", "b", "a"});
  const DNValueRef shared = DNMemoryValue::Create();
  folder->SetChild(Text("a"), shared);
  EXPECT_EQ(KeysOf(*folder), (Keys{"a", "b", "a"}));
  EXPECT_EQ(folder->GetChildAtIndex(0)->GetValue().Get(), shared.Get());
  EXPECT_EQ(folder->GetChildAtIndex(2)->GetValue()->GetInt(-1), 2);

  // The object itself is stored: a change through one folder shows in the other.
  DNValueRef other = DNMemoryValue::Create();
  // The same object now sits in two folders, so a child added through shared shows through folder
  // as well.
  other->SetChild(Text("x"), shared);
  shared->SetChildData(Text("inner"), DNData::FromInt(1));
  EXPECT_EQ(folder->FindChild(Text("a"))->GetValue()->GetChildCount(), 1u);

  // A key with no match is appended at the end.
  folder->SetChild(Text("c"), shared);
  EXPECT_EQ(KeysOf(*folder), (Keys{"a", "b", "a", "c"}));
}

TEST(DNMemoryValue, FindOrCreateChildCreatesOnce) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  DNIteratorRef first = folder->FindOrCreateChild(Text("k"));
  first->SetData(DNData::FromInt(3));
  const DNIteratorRef second = folder->FindOrCreateChild(Text("k"));
  EXPECT_EQ(folder->GetChildCount(), 1u);
  // The second call lands on the child the first call created, so the count stays 1 and the 3
  // written through the first iterator reads through the second.
  EXPECT_TRUE(first->IsSamePlace(*second));
  EXPECT_EQ(second->GetValue()->GetInt(-1), 3);

  // Descending into a folder that is not there yet.
  DNValueRef nested = folder->FindOrCreateChild(Text("sub"))->GetValueOrCreateFolder();
  EXPECT_EQ(nested->GetKind(), kDNKindFolder);
  // The second descent returns the same folder object rather than making another.
  EXPECT_EQ(folder->FindOrCreateChild(Text("sub"))->GetValueOrCreateFolder().Get(), nested.Get());
}

// Small steps while a folder is small; beyond 1,024 children a step is half the count, so
// a long list is not copied over and over as it grows.
TEST(DNMemoryValue, GrowsInStepsOfFourThenTwoHundredFiftySixThenByHalf) {
  DNValueRef folder = DNMemoryValue::Create();
  auto* memory = static_cast<DNMemoryValue*>(folder.Get());
  // A new folder has no capacity yet.
  EXPECT_EQ(memory->GetCapacity(), 0u);
  const struct {
    uint32_t count;
    uint64_t capacity;
  } kSteps[] = {{1, 4},       {4, 4},       {5, 8},      {32, 32},   {33, 36},
                {36, 36},     {37, 256},    {257, 512},  {513, 768}, {769, 1024},
                {1025, 1536}, {1537, 2304}, {2305, 3072}};
  // count carries over between rows, so each row appends only the children it adds; the table then
  // pins, for example, 36 children to capacity 36, the 37th to 256 and the 1,025th to 1,536.
  uint32_t count = 0;
  for (const auto& step : kSteps) {
    while (count < step.count) {
      folder->AppendChild();
      ++count;
    }
    // Tracing the count shows which row failed.
    SCOPED_TRACE(count);
    EXPECT_EQ(memory->GetCapacity(), step.capacity);
  }
}

// Appending unobserved gives the children that AppendChild, SetKeyData and SetData (or
// SetValue) give, and the array grows by the same steps.
TEST(DNMemoryValue, AppendingUnobservedBuildsTheSameChildren) {
  InitialiseDNTranslators();
  DNValueRef inner = DNMemoryValue::Create();
  inner->SetChildData(Text("x"), DNData::FromInt(1));
  const struct {
    const char* key;
    DNData data;        // Used when value is null.
    DNValue* value;     // Stored itself.
    const char* shown;  // The child's value as text; "<none>" for an empty one.
  } cases[] = {
      {"int", DNData::FromInt(7), nullptr, "7"},
      {"string", Text("seven"), nullptr, "seven"},
      {"empty", DNData(), nullptr, "<none>"},
      {"int", DNData::FromInt(8), nullptr, "8"},  // Duplicate keys stay apart.
      {"folder", DNData(), inner.Get(), "<none>"},
  };
  DNValueRef built = DNMemoryValue::Create();
  DNValueRef unobserved = DNMemoryValue::Create();
  auto* memory = static_cast<DNMemoryValue*>(unobserved.Get());
  // Each row builds the same child twice: through AppendChild and its setters in built, and
  // through one AppendUnobserved call in unobserved.
  for (const auto& row : cases) {
    DNIteratorRef child = built->AppendChild();
    child->SetKeyData(Text(row.key));
    if (row.value != nullptr) {
      child->SetValue(DNValueRef::FromPointer(row.value));
      memory->AppendUnobserved(Text(row.key), DNValueRef::FromPointer(row.value));
    } else {
      if (row.data.GetKind() != kDNKindNone) {
        child->SetData(row.data);
      }
      memory->AppendUnobserved(Text(row.key), row.data);
    }
  }
  EXPECT_EQ(KeysOf(*unobserved), KeysOf(*built));
  DNIteratorRef expected = built->Begin();
  DNIteratorRef actual = unobserved->Begin();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.key);
    ASSERT_FALSE(actual->IsAtEnd());
    // Every key passed is Text, so each child's key reads as a string.
    EXPECT_EQ(actual->GetKey()->GetKind(), kDNKindString);
    EXPECT_EQ(ToStd(actual->GetValue()->GetString(CXString("<none>"))), row.shown);
    EXPECT_EQ(actual->GetValue()->GetKind(), expected->GetValue()->GetKind());
    if (row.value != nullptr) {
      // A value passed as an object is stored itself, not rebuilt from its data.
      EXPECT_EQ(actual->GetValue().Get(), row.value);
    }
    actual->Next();
    expected->Next();
  }
  // Both ways of appending five children must leave the same capacity.
  EXPECT_EQ(memory->GetCapacity(), static_cast<DNMemoryValue*>(built.Get())->GetCapacity());
  // Of the two "int" children FindChild returns the first, which holds 7.
  EXPECT_EQ(unobserved->FindChild(Text("int"))->GetValue()->GetInt(-1), 7);

  // The growth steps are the folder's own, past the small sizes too.
  DNValueRef large = DNMemoryValue::Create();
  auto* largeMemory = static_cast<DNMemoryValue*>(large.Get());
  for (int i = 0; i < 300; ++i) {
    largeMemory->AppendUnobserved(Text("k"), DNData::FromInt(i));
  }
  // 300 children fall in the 257 row of the growth table, capacity 512.
  EXPECT_EQ(largeMemory->GetCapacity(), 512u);
}

// Growing the array moves every child's key, value and metadata along, each still held once
// by the folder, whichever way the children were added.
TEST(DNMemoryValue, GrowingKeepsEachChildHeldOnce) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  auto* memory = static_cast<DNMemoryValue*>(folder.Get());
  // The first child goes in through SetChild; its value, metadata and key are kept here so their
  // reference counts can be watched across the moves that growth makes.
  const DNValueRef first = DNMemoryDataValue::Create(DNData::FromInt(-1));
  folder->SetChild(Text("first"), first);
  const DNValueRef firstMeta = folder->Begin()->GetMetaData();
  const DNValueRef firstKey = folder->Begin()->GetKey();
  // Even i go through AppendUnobserved and odd i through AppendChild, so children added both ways
  // are moved when the array grows.
  for (int i = 0; i < 600; ++i) {
    if (i % 2 == 0) {
      memory->AppendUnobserved(Text("u"), DNData::FromInt(i));
    } else {
      folder->AppendChild()->SetData(DNData::FromInt(i));
    }
  }
  // 601 children fall in the 513 to 768 row of the growth table.
  EXPECT_EQ(memory->GetCapacity(), 768u);
  // Two references each, the test's and the folder's; an extra or lost reference after the moves
  // would show here.
  EXPECT_EQ(first->GetReferenceCount(), 2);
  EXPECT_EQ(firstMeta->GetReferenceCount(), 2);
  EXPECT_EQ(firstKey->GetReferenceCount(), 2);
  {
    // Held in its own scope because an iterator on the folder keeps it alive, which would stop the
    // Reset below from releasing the children.
    const DNIteratorRef found = folder->FindChild(Text("first"));
    EXPECT_EQ(found->GetValue().Get(), first.Get());
    EXPECT_EQ(found->GetMetaData().Get(), firstMeta.Get());
    // Index 600 is the last child, appended at i = 599, an odd step through AppendChild.
    EXPECT_EQ(folder->GetChildAtIndex(600)->GetValue()->GetInt(0), 599);
  }
  folder.Reset();
  // Once the folder is gone, only the test's own reference remains on each.
  EXPECT_EQ(first->GetReferenceCount(), 1);
  EXPECT_EQ(firstMeta->GetReferenceCount(), 1);
  EXPECT_EQ(firstKey->GetReferenceCount(), 1);
}

// Listeners and iterators standing on a folder observe it; nothing else does.
TEST(DNMemoryValue, ObservedWhileListenersOrIteratorsAreThere) {
  DNValueRef folder = DNMemoryValue::Create();
  auto* memory = static_cast<DNMemoryValue*>(folder.Get());
  EXPECT_FALSE(memory->IsObserved());
  // Appending unobserved does not make the folder observed.
  memory->AppendUnobserved(Text("a"), DNData::FromInt(1));
  EXPECT_FALSE(memory->IsObserved());
  {
    const DNIteratorRef child = folder->Begin();
    // While the iterator lives it observes the folder; leaving the scope ends that.
    EXPECT_TRUE(memory->IsObserved());
  }
  EXPECT_FALSE(memory->IsObserved());
  {
    RecordingListener listener;
    // Following the folder observes it until the listener leaves scope.
    listener.Follow(memory);
    EXPECT_TRUE(memory->IsObserved());
  }
  EXPECT_FALSE(memory->IsObserved());
}

TEST(DNMemoryValue, RemovalMovesTheIteratorsBehind) {
  InitialiseDNTranslators();
  DNValueRef folder = MakeFolder({"c0", "c1", "c2", "c3", "c4"});
  DNIteratorRef before = folder->GetChildAtIndex(1);
  DNIteratorRef onRemoved = folder->GetChildAtIndex(2);
  DNIteratorRef behind = folder->GetChildAtIndex(4);
  // Removing index 2 of five: the iterator before it keeps index 1, the one on it keeps 2 and now
  // stands on c3, and the one on 4 moves back to 3 so it still stands on c4.
  const DNIteratorRef result = folder->RemoveChildAt(folder->GetChildAtIndex(2));
  EXPECT_EQ(KeysOf(*folder), (Keys{"c0", "c1", "c3", "c4"}));
  auto indexOf = [](const DNIteratorRef& iterator) {
    return static_cast<DNMemoryIterator*>(iterator.Get())->GetIndex();
  };
  EXPECT_EQ(indexOf(before), 1u);
  EXPECT_EQ(indexOf(onRemoved), 2u);
  EXPECT_EQ(ToStd(onRemoved->GetKey()->GetString("")), "c3");  // Now on the follower.
  EXPECT_EQ(indexOf(behind), 3u);
  EXPECT_EQ(ToStd(behind->GetKey()->GetString("")), "c4");
  // The returned iterator stands on the child that followed the removed one, now at index 2.
  EXPECT_EQ(indexOf(result), 2u);
}

// Past four iterators the set keeps them in its tree; they are moved all the same.
TEST(DNMemoryValue, RemovalMovesManyIterators) {
  InitialiseDNTranslators();
  DNValueRef folder = MakeFolder({"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"});
  std::vector<DNIteratorRef> iterators;
  for (uint32_t i = 0; i < 8; ++i) {
    iterators.push_back(folder->GetChildAtIndex(i));
  }
  // Removing index 0 moves every other iterator back by one; iterator 0 stood on the removed child
  // and is not checked.
  folder->RemoveChildAt(folder->GetChildAtIndex(0));
  for (uint32_t i = 1; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<DNMemoryIterator*>(iterators[i].Get())->GetIndex(), i - 1);
    EXPECT_EQ(ToStd(iterators[i]->GetKey()->GetString("")), "c" + std::to_string(i));
  }
}

TEST(DNMemoryValue, RemovingTheLastChildLeavesAnInvalidIterator) {
  InitialiseDNTranslators();
  DNValueRef folder = MakeFolder({"a", "b"});
  DNIteratorRef onLast = folder->GetChildAtIndex(1);
  // With no follower the result is at the end, yet the iterator that stood on the last child stays
  // attached at index 1, past the one child left.
  EXPECT_TRUE(folder->RemoveChildAt(folder->GetChildAtIndex(1))->IsAtEnd());
  EXPECT_FALSE(onLast->IsAtEnd());
  // An iterator on no child reads the shared instance for both value and key.
  EXPECT_EQ(onLast->GetValue().Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(onLast->GetKey().Get(), DNValue::GetSharedInstance());
  // A write through it must not bring the removed child back.
  onLast->SetData(DNData::FromInt(1));  // Ignored.
  EXPECT_EQ(folder->GetChildCount(), 1u);
  // Next from past the end detaches it.
  onLast->Next();
  EXPECT_TRUE(onLast->IsAtEnd());
}

TEST(DNMemoryValue, RefusesForeignDetachedAndStaleIterators) {
  InitialiseDNTranslators();
  DNValueRef folder = MakeFolder({"a", "b", "c"});
  DNValueRef other = MakeFolder({"a", "b", "c"});
  DNIteratorRef detached = folder->GetChildAtIndex(2);
  // Next from the last child detaches this iterator.
  detached->Next();
  // Left beyond the end by a removal: attached, but on no child.
  DNIteratorRef beyond = folder->GetChildAtIndex(2);
  folder->RemoveChildAt(folder->GetChildAtIndex(2));
  // Each of these must be refused (an iterator of another folder, a detached one, one past the end
  // and the null iterator); a refused removal returns the end and changes nothing.
  const DNIteratorRef refused[] = {other->GetChildAtIndex(0), detached, beyond,
                                   DNIterator::GetNull()};
  for (const DNIteratorRef& iterator : refused) {
    EXPECT_TRUE(folder->RemoveChildAt(iterator)->IsAtEnd());
  }
  // Only the removal at index 2 took effect, and the other folder kept its three children.
  EXPECT_EQ(KeysOf(*folder), (Keys{"a", "b"}));
  EXPECT_EQ(KeysOf(*other), (Keys{"a", "b", "c"}));
}

TEST(DNMemoryValue, IteratorsDetachAtEitherEnd) {
  InitialiseDNTranslators();
  DNValueRef folder = MakeFolder({"a", "b"});
  DNIteratorRef first = folder->Begin();
  // Previous from the first child detaches the iterator, which then reports kDetachedIndex.
  first->Previous();
  EXPECT_TRUE(first->IsAtEnd());
  EXPECT_EQ(static_cast<DNMemoryIterator*>(first.Get())->GetIndex(),
            DNMemoryIterator::kDetachedIndex);
  // A detached iterator stays detached, and so does its clone.
  first->Next();  // Cannot come back.
  EXPECT_TRUE(first->IsAtEnd());
  EXPECT_TRUE(first->Clone()->IsAtEnd());

  DNIteratorRef last = folder->GetChildAtIndex(1);
  // The clone is independent: moving last afterwards leaves copy on "b".
  DNIteratorRef copy = last->Clone();
  last->Previous();
  EXPECT_EQ(ToStd(last->GetKey()->GetString("")), "a");
  last->Next();
  // Two steps forward from "a" pass "b" and leave the children, so last ends detached.
  last->Next();
  EXPECT_TRUE(last->IsAtEnd());
  // The clone stayed where it was.
  EXPECT_EQ(ToStd(copy->GetKey()->GetString("")), "b");
  EXPECT_FALSE(copy->IsSamePlace(*last));
  // IsSamePlace holds for two iterators on the same child of the same folder, however they were
  // found, but not for the same index in another folder with the same keys.
  EXPECT_TRUE(copy->IsSamePlace(*folder->FindChild(Text("b"))));
  EXPECT_FALSE(copy->IsSamePlace(*MakeFolder({"a", "b"})->GetChildAtIndex(1)));
}

// A detached iterator no longer keeps its folder alive.
TEST(DNMemoryValue, IteratorsHoldTheirFolderUntilDetached) {
  DNValueRef folder = DNMemoryValue::Create();
  DNIteratorRef child = folder->AppendChild();
  DNValue* const object = folder.Get();
  // Two references: the test's folder and the iterator standing on it.
  EXPECT_EQ(object->GetReferenceCount(), 2);
  folder.Reset();
  // After Reset the iterator holds the only reference.
  EXPECT_EQ(object->GetReferenceCount(), 1);
  // The iterator still stands on its child because it kept the folder alive.
  EXPECT_FALSE(child->IsAtEnd());
  child->Next();  // Detaches and frees the folder.
  EXPECT_TRUE(child->IsAtEnd());
}

TEST(DNMemoryValue, MetadataOfFoldersLastsAndOfLeavesIsFresh) {
  InitialiseDNTranslators();
  DNValueRef folder = MakeFolder({"a"});
  const DNValueRef meta = folder->GetMetaData();
  EXPECT_EQ(meta->GetKind(), kDNKindFolder);
  // Folder metadata is a folder made once and returned again on later calls.
  EXPECT_EQ(folder->GetMetaData().Get(), meta.Get());
  DNIteratorRef child = folder->Begin();
  const DNValueRef childMeta = child->GetMetaData();
  EXPECT_EQ(childMeta->GetKind(), kDNKindFolder);
  // A child's metadata lasts too, since a fresh iterator returns the same object, and it is apart
  // from the folder's own.
  EXPECT_EQ(folder->Begin()->GetMetaData().Get(), childMeta.Get());
  EXPECT_NE(childMeta.Get(), meta.Get());

  const DNValueRef leaf = child->GetValue();
  // A leaf makes new metadata on each call, so two calls give two objects.
  EXPECT_NE(leaf->GetMetaData().Get(), leaf->GetMetaData().Get());
}

TEST(DNMemoryValue, LeavesHoldData) {
  DNValueRef leaf = DNMemoryDataValue::Create(BytesData("abc", kDNKindRaw));
  EXPECT_EQ(leaf->GetKind(), kDNKindRaw);
  // SetData on a leaf succeeds and replaces both the kind and the bytes.
  EXPECT_EQ(leaf->SetData(DNData::FromInt(3)), CXResult::OK);
  EXPECT_TRUE(leaf->GetData().Equals(DNData::FromInt(3)));
  EXPECT_EQ(DNMemoryDataValue::Create(DNData())->GetKind(), kDNKindNone);
  // A child whose value has kind 0 reads as the shared empty value.
  DNValueRef folder = DNMemoryValue::Create();
  // The leaf of kind none is stored, but the child reads the shared empty value in its place.
  folder->SetChild(Text("k"), DNMemoryDataValue::Create(DNData()));
  EXPECT_EQ(folder->Begin()->GetValue().Get(), DNValue::GetSharedInstance());
  // CreateFolder and CreateDataValue make new values: a folder, and a leaf holding the data given.
  EXPECT_EQ(folder->CreateFolder()->GetKind(), kDNKindFolder);
  EXPECT_TRUE(folder->CreateDataValue(Text("x"))->GetData().Equals(Text("x")));
}

}  // namespace
