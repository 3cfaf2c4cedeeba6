// DNStdMetaDataTest.cpp - the metadata view of in-memory leaves and the indexed iterator.
#include "datanodes/DNStdMetaData.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNStdIndexedValue.h"
#include "datanodes/DNTranslator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string KindTextOf(DNData data) {
  // The leaf's own reference dies with this statement; the view can still be read afterwards
  // because it holds the leaf.
  const DNValueRef view = DNMemoryDataValue::Create(std::move(data))->GetMetaData();
  EXPECT_EQ(view->GetChildCount(), 1u);
  const DNIteratorRef entry = view->Begin();
  EXPECT_EQ(ToStd(entry->GetKey()->GetString("")), "kind");
  EXPECT_EQ(entry->GetValue()->GetKind(), kDNKindString);
  // The "?" default cannot show here, since the check above requires a string value.
  return ToStd(entry->GetValue()->GetString("?"));
}

// Kinds the view has no name for (int64, whiteout, a struct kind and none) still give an entry,
// holding the empty string.
TEST(DNStdMetaData, LeafViewNamesTheKind) {
  const struct {
    const char* name;
    DNData data;
    const char* expected;
  } kCases[] = {
      {"Int", DNData::FromInt(1), "int"},
      {"Float", DNData::FromFloat(1), "float"},
      {"String", Text("s"), "string"},
      {"Raw", BytesData("r", kDNKindRaw), "raw"},
      {"Compressed", BytesData("c", kDNKindCompressed), "compressed"},
      {"FloatArray", FloatArray({1}), "float[]"},
      {"Bool", DNData::FromBool(true), "boolean"},
      {"IntArray", IntArray({1}), "int[]"},
      {"Int64", DNData::FromInt64(1), ""},
      {"Whiteout", DNData(CXString(), kDNKindWhiteout), ""},
      {"StructKind", PackedData<int32_t>({0, 0, 1, 1}, kBox2iCode), ""},
      {"None", DNData(), ""},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KindTextOf(row.data), row.expected);
  }
}

// Keys match by kind and bytes only: no conversion, unlike the in-memory folder.
TEST(DNStdMetaData, FindsKeysExactly) {
  InitialiseDNTranslators();
  const DNValueRef view = DNMemoryDataValue::Create(DNData::FromInt(1))->GetMetaData();
  // The single entry is found by the exact string key at index 0; the same text as raw bytes, or
  // in another case, is not.
  const DNIteratorRef found = view->FindChild(Text("kind"));
  ASSERT_FALSE(found->IsAtEnd());
  EXPECT_EQ(static_cast<DNStdIndexedIterator*>(found.Get())->GetIndex(), 0);
  EXPECT_TRUE(view->FindChild(BytesData("kind", kDNKindRaw))->IsAtEnd());
  EXPECT_TRUE(view->FindChild(Text("Kind"))->IsAtEnd());
}

TEST(DNStdMetaData, ViewCannotBeChanged) {
  InitialiseDNTranslators();
  const DNValueRef view = DNMemoryDataValue::Create(DNData::FromInt(1))->GetMetaData();
  // AppendChild on the view returns the end, and the writes below are ignored, so the single
  // "kind" entry keeps "int".
  EXPECT_TRUE(view->AppendChild()->IsAtEnd());
  view->SetChild(Text("kind"), DNMemoryDataValue::Create(Text("float")));
  view->SetChildData(Text("other"), Text("x"));
  view->Begin()->SetKeyData(Text("renamed"));
  EXPECT_EQ(view->GetChildCount(), 1u);
  EXPECT_EQ(ToStd(view->FindChild(Text("kind"))->GetValue()->GetString("")), "int");
  EXPECT_EQ(view->GetKind(), kDNKindFolder);
  // The view's entry has no metadata of its own and reads the shared instance.
  EXPECT_EQ(view->Begin()->GetMetaData().Get(), DNValue::GetSharedInstance());
}

// The view holds its leaf: it still reads the leaf after every other reference is gone, and
// sees the leaf's changes.
TEST(DNStdMetaData, ViewKeepsItsLeafAlive) {
  DNValueRef leaf = DNMemoryDataValue::Create(DNData::FromInt(1));
  const DNValueRef view = leaf->GetMetaData();
  EXPECT_EQ(leaf->SetData(Text("now text")), CXResult::OK);
  // The view reads the leaf's kind when asked, so the SetData to text shows as "string".
  EXPECT_EQ(ToStd(view->Begin()->GetValue()->GetString("")), "string");
  leaf.Reset();
  // With the test's reference gone, the view keeps the leaf alive.
  EXPECT_EQ(ToStd(view->Begin()->GetValue()->GetString("")), "string");
}

TEST(DNStdMetaData, IndexedIteratorDetachesAtEitherEnd) {
  const DNValueRef view = DNMemoryDataValue::Create(DNData::FromInt(1))->GetMetaData();
  DNIteratorRef forward = view->Begin();
  DNIteratorRef copy = forward->Clone();
  EXPECT_TRUE(forward->IsSamePlace(*copy));
  // Next from the only entry leaves the view and detaches, setting kDetachedIndex; detached, it
  // reads the shared instance and clones at the end.
  forward->Next();
  EXPECT_TRUE(forward->IsAtEnd());
  EXPECT_EQ(static_cast<DNStdIndexedIterator*>(forward.Get())->GetIndex(),
            DNStdIndexedIterator::kDetachedIndex);
  EXPECT_EQ(forward->GetValue().Get(), DNValue::GetSharedInstance());
  EXPECT_TRUE(forward->Clone()->IsAtEnd());

  // Previous from the first entry detaches too.
  copy->Previous();
  EXPECT_TRUE(copy->IsAtEnd());
  EXPECT_EQ(copy->GetKey().Get(), DNValue::GetSharedInstance());
  // A detached iterator describes itself with empty braces.
  EXPECT_EQ(ToStd(copy->Describe()), "DNIterator{}");
}

}  // namespace
