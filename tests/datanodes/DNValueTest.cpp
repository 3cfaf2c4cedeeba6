// DNValueTest.cpp - strong references that are never null, and the empty answers of plain
// values and of the shared null iterator.
#include "datanodes/DNValue.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNTree.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(DNValue, ReferencesAreNeverNull) {
  const DNValueRef fromNull = DNValueRef::FromPointer(nullptr);
  // Every way of making a reference from null lands on the shared instance, so it can be
  // dereferenced at once, as the reads below do.
  EXPECT_EQ(fromNull.Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(DNValueRef().Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(DNValueRef::Adopt(nullptr).Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(DNIteratorRef::FromPointer(nullptr).Get(), DNIterator::GetSharedInstance());
  EXPECT_EQ(fromNull->GetKind(), kDNKindNone);
  EXPECT_TRUE(fromNull->GetData().IsEmpty());

  // Moving leaves the source on the shared value, not on null.
  DNValueRef folder = DNMemoryValue::Create();
  DNValue* const object = folder.Get();
  // The moved-from reference is reset to the shared value, keeping the never-null rule after a
  // move.
  DNValueRef moved = std::move(folder);
  EXPECT_EQ(moved.Get(), object);
  EXPECT_EQ(folder.Get(), DNValue::GetSharedInstance());  // NOLINT: use after move on purpose.
  moved.Reset();
  EXPECT_EQ(moved.Get(), DNValue::GetSharedInstance());
}

TEST(DNValue, CopiesCountReferences) {
  DNValueRef leaf = DNMemoryDataValue::Create(DNData::FromInt(1));
  // Create hands back the only reference, so the count starts at 1.
  EXPECT_EQ(leaf->GetReferenceCount(), 1);
  {
    DNValueRef copy = leaf;
    DNValueRef assigned;
    assigned = copy;
    EXPECT_EQ(leaf->GetReferenceCount(), 3);
    // Assigning an empty reference releases the old object and drops its count by one.
    assigned = DNValueRef();
    EXPECT_EQ(leaf->GetReferenceCount(), 2);
  }
  // Leaving the block destroys copy, returning the count to 1.
  EXPECT_EQ(leaf->GetReferenceCount(), 1);
  DNValueRef other = DNMemoryDataValue::Create(DNData::FromInt(2));
  // Swap exchanges which object each reference holds.
  leaf.Swap(other);
  EXPECT_EQ(leaf->GetInt(0), 2);
  EXPECT_EQ(other->GetInt(0), 1);
}

// Every read of a plain value, a leaf or the shared empty value gives an empty answer.
TEST(DNValue, PlainValuesAnswerEmpty) {
  InitialiseDNTranslators();
  // The base class itself, the shared empty value and a data leaf: none has children, so every
  // child operation stops at the end iterator.
  const DNValueRef values[] = {DNValueRef::Adopt(new DNValue()), DNValue::GetEmpty(),
                               DNMemoryDataValue::Create(DNData::FromInt(4))};
  for (const DNValueRef& value : values) {
    SCOPED_TRACE(ToStd(value->Describe()));
    EXPECT_TRUE(value->FindChild(Text("a"))->IsAtEnd());
    EXPECT_TRUE(value->Begin()->IsAtEnd());
    EXPECT_TRUE(value->AppendChild()->IsAtEnd());
    EXPECT_TRUE(value->AppendChildCopy()->IsAtEnd());
    EXPECT_TRUE(value->GetChildAtIndex(0)->IsAtEnd());
    EXPECT_TRUE(value->FindOrCreateChild(Text("a"))->IsAtEnd());
    EXPECT_TRUE(value->RemoveChildAt(value->Begin())->IsAtEnd());
    EXPECT_EQ(value->GetChildCount(), 0u);
    // SetChild is accepted but ignored, as the unchanged count shows.
    value->SetChild(Text("a"), DNMemoryDataValue::Create(DNData::FromInt(1)));
    EXPECT_EQ(value->GetChildCount(), 0u);
    EXPECT_EQ(value->GetNullValue().Get(), DNValue::GetSharedInstance());
    // raw starts pointing at itself, so the check that follows proves GetRawData cleared it rather
    // than left it alone.
    const void* raw = &raw;
    EXPECT_EQ(value->GetRawData(&raw), CXResult::NotSupported);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(value->GetChildAtIndex(0)->GetValue().Get(), DNValue::GetSharedInstance());
  }
  // The base class stores nothing and makes nothing: SetData is refused and both Create calls give
  // the shared empty value.
  EXPECT_EQ(values[0]->SetData(DNData::FromInt(1)), CXResult::NotSupported);
  EXPECT_EQ(ToStd(values[0]->Describe()), "DNValue{}");
  EXPECT_EQ(values[0]->CreateFolder().Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(values[0]->CreateDataValue(DNData::FromInt(1)).Get(), DNValue::GetSharedInstance());
  // Every class makes keys as in-memory leaves.
  EXPECT_EQ(values[0]->CreateKey(Text("k"))->GetString(""), "k");
}

TEST(DNValue, EmptyValueTakesNoChildrenAndSendsNothing) {
  RecordingListener listener;
  DNValue* const empty = DNValue::GetSharedInstance();
  // The listener records whatever the empty value sends; it must stay empty because the value
  // takes no change.
  listener.Follow(empty);
  empty->SetChild(Text("a"), DNMemoryValue::Create());
  empty->SetChildData(Text("b"), DNData::FromInt(1));
  EXPECT_EQ(empty->GetChildCount(), 0u);
  EXPECT_EQ(empty->GetKind(), kDNKindNone);
  EXPECT_TRUE(listener.m_seen.empty());
}

TEST(DNValue, NullIteratorIsAtItsEndForGood) {
  const DNIteratorRef null = DNIterator::GetNull();
  EXPECT_TRUE(null->IsAtEnd());
  // Next and Previous do not move the null iterator off its end.
  null->Next();
  null->Previous();
  EXPECT_TRUE(null->IsAtEnd());
  EXPECT_EQ(null->Clone().Get(), DNIterator::GetSharedInstance());
  EXPECT_EQ(null->GetKey().Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(null->GetValue().Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(null->GetMetaData().Get(), DNValue::GetSharedInstance());
  // Nothing is created at the end.
  EXPECT_EQ(null->GetValueOrCreateFolder().Get(), DNValue::GetSharedInstance());
  // Writes through the null iterator are dropped; the value read afterwards is still the shared
  // empty one.
  null->SetData(DNData::FromInt(1));
  null->SetKeyData(Text("k"));
  EXPECT_EQ(null->GetValue().Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(ToStd(null->Describe()), "DNIterator{}");
  EXPECT_TRUE(null->IsSamePlace(*DNIterator::GetNull()));
}

TEST(DNValue, FindsChildWithTheVeryValue) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  const DNValueRef shared = DNMemoryDataValue::Create(DNData::FromInt(5));
  // Equal data in another object: the search compares objects, not data, so only b matches.
  folder->SetChildData(Text("a"), DNData::FromInt(5));  // Equal data, another object.
  folder->SetChild(Text("b"), shared);
  // The base walk, through a class that does not override it.
  const DNIteratorRef found = folder->DNValue::FindChildWithValue(shared);
  ASSERT_FALSE(found->IsAtEnd());
  EXPECT_EQ(found->GetKey()->GetString(""), "b");
  // A new folder that is no child gives the end iterator.
  EXPECT_TRUE(folder->FindChildWithValue(DNMemoryValue::Create())->IsAtEnd());
  // The base walks also count and index.
  EXPECT_EQ(folder->DNValue::GetChildCount(), 2u);
  EXPECT_EQ(folder->DNValue::GetChildAtIndex(1)->GetKey()->GetString(""), "b");
  // Index 2 is one past the last of two children and gives the end iterator.
  EXPECT_TRUE(folder->DNValue::GetChildAtIndex(2)->IsAtEnd());
}

TEST(DNValue, EveryValueSharesOneTree) {
  // The empty value and a new folder report the same tree, whose value is the shared empty
  // instance and which holds no entries.
  const CXRefPtr<DNTree> first = DNValue::GetEmpty()->GetTree();
  const CXRefPtr<DNTree> second = DNMemoryValue::Create()->GetTree();
  ASSERT_NE(first.Get(), nullptr);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(first->GetValue().Get(), DNValue::GetSharedInstance());
  EXPECT_EQ(first->GetEntryCount(), 0u);
}

}  // namespace
