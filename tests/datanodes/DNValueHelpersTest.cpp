// DNValueHelpersTest.cpp - typed reads of values, SetChildData, MergeTree and the debug dump.
#include "datanodes/DNDebugLog.h"
#include "datanodes/DNValue.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Wraps data in an in-memory leaf value and returns it through a counted reference.
DNValueRef Leaf(DNData data) {
  return DNMemoryDataValue::Create(std::move(data));
}

// The key and int value of each child, as "key=value".
std::vector<std::string> EntriesOf(DNValue& folder) {
  std::vector<std::string> entries;
  // Reads key and value as text through the translators, so an int child shows as its digits and a
  // key or value with no text shows as ?.
  for (DNIteratorRef child = folder.Begin(); !child->IsAtEnd(); child->Next()) {
    entries.push_back(ToStd(child->GetKey()->GetString("?")) + "=" +
                      ToStd(child->GetValue()->GetString("?")));
  }
  return entries;
}

TEST(DNValueHelpers, ValueGettersConvertOrGiveTheDefault) {
  // Most reads here need a conversion, and conversions fail until the translators are readied.
  InitialiseDNTranslators();
  EXPECT_EQ(Leaf(Text("42"))->GetInt(-1), 42);
  EXPECT_EQ(Leaf(Text("42.5"))->GetInt(-1), -1);
  // A whole float converts in two steps, 42.0 to the text 42 and then to the integer.
  EXPECT_EQ(Leaf(DNData::FromFloat(42.0f))->GetInt(-1), 42);
  // True becomes the text True, which no integer parse accepts, so the default -1 comes back.
  EXPECT_EQ(Leaf(DNData::FromBool(true))->GetInt(-1), -1);
  EXPECT_TRUE(Leaf(DNData::FromInt(1))->GetBool(false));
  EXPECT_FALSE(Leaf(DNData::FromInt(0))->GetBool(true));
  // 2 becomes the text 2, which is neither 1 nor 0 nor a boolean word, so this true is the
  // default, not a conversion.
  EXPECT_TRUE(Leaf(DNData::FromInt(2))->GetBool(true));
  EXPECT_FALSE(Leaf(Text("yes"))->GetBool(false));
  EXPECT_TRUE(Leaf(Text("True"))->GetBool(false));
  EXPECT_EQ(ToStd(Leaf(DNData::FromBool(false))->GetString("d")), "False");
  EXPECT_EQ(ToStd(Leaf(IntArray({1, 2}))->GetString("d")), "1, 2");
  EXPECT_EQ(Leaf(DNData::FromInt(-1))->GetInt64(), -1);
  EXPECT_EQ(Leaf(Text("1.5"))->GetFloat(0.0f), 1.5f);

  DNValueRef folder = DNMemoryValue::Create();
  folder->SetChildData(Text("n"), DNData::FromInt(7));
  // A folder holds no data of its own, so its string and int reads give the defaults even with a
  // child present.
  EXPECT_EQ(ToStd(folder->GetString("d")), "d");
  EXPECT_EQ(folder->GetInt(-1), -1);
  EXPECT_EQ(folder->FindChild(Text("missing"))->GetValue()->GetInt64(), 0);
  EXPECT_EQ(folder->FindChild(Text("missing"))->GetValue()->GetInt(-3), -3);
  EXPECT_EQ(folder->FindChild(Text("n"))->GetValue()->GetInt(-3), 7);
}

TEST(DNValueHelpers, FindChildValueGivesTheEmptyValueForAnythingMissing) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  folder->SetChildData(Text("n"), DNData::FromInt(7));
  folder->SetChildData(Text(""), DNData::FromInt(9));
  const struct {
    const char* name;
    DNValueRef folder;
    const char* key;
    int32_t value;  // -1: the empty value.
  } cases[] = {
      {"Present", folder, "n", 7},
      {"EmptyKey", folder, "", 9},
      {"Absent", folder, "m", -1},
      {"KeyDiffersInCase", folder, "N", -1},
      {"LeafHasNoChildren", Leaf(DNData::FromInt(3)), "n", -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // FindChildValue never gives null: a missing key, a key that differs only in case, or a leaf
    // without children all give the shared empty value, checked by identity.
    const DNValueRef value = FindChildValue(row.folder, row.key);
    ASSERT_NE(value.Get(), nullptr);
    EXPECT_EQ(value->GetInt(-1), row.value);
    if (row.value == -1) {
      EXPECT_EQ(value.Get(), DNValue::GetSharedInstance());
    }
  }
}

TEST(DNValueHelpers, SetChildDataReplacesInPlaceOrAppends) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  folder->SetChildData(Text("a"), DNData::FromInt(1));
  folder->SetChildData(Text("b"), DNData::FromInt(2));
  // Setting an existing key changes that child where it stands, so a stays before b instead of
  // moving to the end.
  folder->SetChildData(Text("a"), DNData::FromInt(3));
  EXPECT_EQ(EntriesOf(*folder), (Keys{"a=3", "b=2"}));
}

TEST(DNValueHelpers, MergeTreeReplacesSameKeysOnlyWhenAsked) {
  InitialiseDNTranslators();
  // Builds a fresh folder on each call with key a twice, so every merge starts from the same three
  // children; AppendChild is used because SetChildData would overwrite the first a.
  auto destination = [] {
    DNValueRef folder = DNMemoryValue::Create();
    for (const auto& [key, value] : {std::pair{"a", 0}, {"b", 2}, {"a", 5}}) {
      DNIteratorRef child = folder->AppendChild();
      child->SetKeyData(Text(key));
      child->SetData(DNData::FromInt(value));
    }
    return folder;
  };
  DNValueRef source = DNMemoryValue::Create();
  source->SetChildData(Text("a"), DNData::FromInt(1));

  DNValueRef replaced = destination();
  // With kMergeReplaceSameKeys every destination child with a source key is removed, both copies
  // of a here, and the source child is appended after the rest: b=2, a=1.
  DNValue::MergeTree(replaced, source, DNValue::kMergeReplaceSameKeys);
  EXPECT_EQ(EntriesOf(*replaced), (Keys{"b=2", "a=1"}));

  DNValueRef appended = destination();
  // Flags of 0 only append and keep duplicates: the source's a=1 lands after a=0 and a=5.
  DNValue::MergeTree(appended, source, 0);
  EXPECT_EQ(EntriesOf(*appended), (Keys{"a=0", "b=2", "a=5", "a=1"}));

  // A key twice in the source leaves only its last copy when replacing.
  DNValueRef twice = DNMemoryValue::Create();
  for (int32_t value : {1, 2}) {
    DNIteratorRef child = twice->AppendChild();
    child->SetKeyData(Text("k"));
    child->SetData(DNData::FromInt(value));
  }
  DNValueRef target = destination();
  // k=1 is appended first, then k=2 finds it as a same key and replaces it, leaving one k=2; the a
  // children stay because the source has no a.
  DNValue::MergeTree(target, twice, DNValue::kMergeReplaceSameKeys);
  EXPECT_EQ(EntriesOf(*target), (Keys{"a=0", "b=2", "a=5", "k=2"}));
}

TEST(DNValueHelpers, MergeTreeCopiesDeeply) {
  InitialiseDNTranslators();
  DNValueRef source = DNMemoryValue::Create();
  DNValueRef inner = source->FindOrCreateChild(Text("inner"))->GetValueOrCreateFolder();
  inner->SetChildData(Text("x"), Text("1"));
  source->AppendChild()->SetData(DNData::FromInt(9));  // No key.
  source->FindOrCreateChild(Text("nothing"));          // A key and no value.

  DNValueRef destination = DNMemoryValue::Create();
  DNValue::MergeTree(destination, source, 0);
  EXPECT_EQ(KeysOf(*destination), (Keys{"inner", "<none>", "nothing"}));
  const DNValueRef copiedInner = destination->FindChild(Text("inner"))->GetValue();
  ASSERT_EQ(copiedInner->GetKind(), kDNKindFolder);
  EXPECT_NE(copiedInner.Get(), inner.Get());
  EXPECT_EQ(EntriesOf(*copiedInner), (Keys{"x=1"}));
  EXPECT_EQ(destination->GetChildAtIndex(1)->GetValue()->GetInt(-1), 9);
  EXPECT_EQ(destination->GetChildAtIndex(2)->GetValue().Get(), DNValue::GetSharedInstance());

  // No node is shared: changing the source leaves the copy alone.
  const DNValueRef sourceLeaf = inner->FindChild(Text("x"))->GetValue();
  EXPECT_NE(copiedInner->FindChild(Text("x"))->GetValue().Get(), sourceLeaf.Get());
  EXPECT_NE(copiedInner->FindChild(Text("x"))->GetKey().Get(),
            inner->FindChild(Text("x"))->GetKey().Get());
  inner->SetChildData(Text("x"), Text("changed"));
  EXPECT_EQ(EntriesOf(*copiedInner), (Keys{"x=1"}));
}

// A destination that is no folder takes nothing, and one that finds a key but cannot remove
// it does not hold the merge up.
TEST(DNValueHelpers, MergeTreeIntoFixedDestinations) {
  InitialiseDNTranslators();
  DNValueRef source = DNMemoryValue::Create();
  source->SetChildData(Text("kind"), Text("x"));
  DNValueRef leaf = Leaf(DNData::FromInt(1));
  DNValue::MergeTree(leaf, source, DNValue::kMergeReplaceSameKeys);
  // A leaf has no children to receive, so the merge leaves its data alone.
  EXPECT_EQ(leaf->GetInt(-1), 1);

  DNValueRef view = leaf->GetMetaData();
  DNValue::MergeTree(view, source, DNValue::kMergeReplaceSameKeys);
  // The view still shows kind=int: the source's kind neither replaced it nor was added, and the
  // merge returned normally.
  EXPECT_EQ(EntriesOf(*view), (Keys{"kind=int"}));
}

TEST(DNValueHelpers, DumpWritesKeysAndValuesIndented) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  folder->SetChildData(Text("name"), Text("x"));
  folder->SetChildData(Text("size"), DNData::FromInt(3));
  DNValueRef sub = folder->FindOrCreateChild(Text("sub"))->GetValueOrCreateFolder();
  sub->SetChildData(Text("on"), DNData::FromBool(true));
  folder->AppendChild()->SetData(Text("keyless"));
  folder->FindOrCreateChild(Text("empty"));
  CapturedLog log;
  // Dumps with an empty prefix; each level adds one space, key lines carry no newline, value lines
  // end in one, a keyless child shows as <null> and a child without value prints only its key
  // line.
  DNValue::DumpToDebugLog(folder, CXString(""));
  EXPECT_EQ(log.GetLines(), (Lines{"k: name", " v: x\n", "k: size", " v: 3\n", "k: sub", " k: on",
                                   "  v: True\n", "k: <null>", " v: keyless\n", "k: empty"}));
}

TEST(DNValueHelpers, DumpShowsLargeValuesAsLarge) {
  InitialiseDNTranslators();
  // 256 characters is the longest value printed in full; 257 is shown as <large>.
  const std::string longest(256, 'a');
  const std::string tooLong(257, 'b');
  CapturedLog log;
  DNValue::DumpToDebugLog(Leaf(Text(longest.c_str())), CXString(">"));
  DNValue::DumpToDebugLog(Leaf(Text(tooLong.c_str())), CXString(">"));
  DNValue::DumpToDebugLog(Leaf(BytesData("raw", kDNKindRaw)), CXString(">"));  // No text.
  // The empty value writes no line at all, so four dumps give only three lines.
  DNValue::DumpToDebugLog(DNValue::GetEmpty(), CXString(">"));                 // Nothing.
  EXPECT_EQ(log.GetLines(), (Lines{">v: " + longest + "\n", ">v: <large>\n", ">v: \n"}));
}

TEST(DNValueHelpers, LogFormatted2StrWritesOneLine) {
  CapturedLog log;
  LogFormatted2Str("%s and %s", "one", "two");
  EXPECT_EQ(log.GetLines(), (Lines{"one and two"}));
}

}  // namespace
