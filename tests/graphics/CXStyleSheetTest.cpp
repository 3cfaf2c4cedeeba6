// CXStyleSheetTest.cpp - value maps, cascades and the query's class names.
#include "graphics/CXStyleSheet.h"

#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const CXColor kRed(1.0f, 0.0f, 0.0f, 1.0f);
const CXColor kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const CXColor kGreen(0.0f, 1.0f, 0.0f, 1.0f);

// Wraps a fixed value map in a CXStyleSheetConstant held by a reference pointer.
CXRefPtr<CXStyleSheet> ConstantSheet(const CXStyleSheet::ValueMap& values) {
  return CXRefPtr<CXStyleSheet>::Adopt(new CXStyleSheetConstant(values));
}

// Needs exact channel equality, unlike the float tolerance in the colour tests, and prints the
// actual channels when it fails.
void ExpectColor(const CXColor& actual, const CXColor& expected) {
  EXPECT_TRUE(CXColor::Equals(actual, expected))
      << actual.m_r << "," << actual.m_g << "," << actual.m_b << "," << actual.m_a;
}

// Lookup merges by key. text-color comes from the later sheet, while underline, set only in the
// first, survives, so the answer holds 2 keys rather than 3.
TEST(CXStyleSheet, CascadeLetsTheLaterSheetWinAndKeepsTheRest) {
  CXStyleSheet::ValueMap first;
  first.SetColor("text-color", kRed);
  first.SetTrue("underline");
  CXStyleSheet::ValueMap second;
  second.SetColor("text-color", kBlue);
  const CXRefPtr<CXStyleSheet> cascade =
      CXStyleSheetCascade::Make(ConstantSheet(first), ConstantSheet(second));
  const CXStyleSheet::Query query;
  const CXStyleSheet::ValueMap answer = cascade->Lookup(query);
  ExpectColor(answer.GetColor("text-color", kGreen), kBlue);
  EXPECT_TRUE(answer.GetBool("underline"));
  EXPECT_EQ(answer.GetCount(), 2u);
  EXPECT_FALSE(cascade->IsEmpty());

  // Cascades nest: a third sheet over the cascade wins again.
  CXStyleSheet::ValueMap third;
  third.SetColor("text-color", kGreen);
  const CXRefPtr<CXStyleSheet> nested = CXStyleSheetCascade::Make(cascade, ConstantSheet(third));
  ExpectColor(nested->Lookup(query).GetColor("text-color", kRed), kGreen);
  EXPECT_TRUE(nested->Lookup(query).GetBool("underline"));
}

// Make returns the first sheet unchanged when the second is empty, whether that is an empty
// constant or a CXStyleSheetEmpty. It returns the second when the first is null.
TEST(CXStyleSheet, MakeAddsNoCascadeWhereOneSideAddsNothing) {
  CXStyleSheet::ValueMap values;
  values.SetTrue("underline");
  const CXRefPtr<CXStyleSheet> full = ConstantSheet(values);
  const CXRefPtr<CXStyleSheet> emptyConstant = ConstantSheet(CXStyleSheet::ValueMap());
  const CXRefPtr<CXStyleSheet> empty = CXRefPtr<CXStyleSheet>::Adopt(new CXStyleSheetEmpty());

  EXPECT_EQ(CXStyleSheetCascade::Make(full, emptyConstant).Get(), full.Get());
  EXPECT_EQ(CXStyleSheetCascade::Make(full, empty).Get(), full.Get());
  EXPECT_EQ(CXStyleSheetCascade::Make(nullptr, full).Get(), full.Get());
  EXPECT_EQ(CXStyleSheetCascade::Make(nullptr, empty).Get(), empty.Get());
  // An empty first still makes a cascade: only the second side is tested for emptiness.
  const CXRefPtr<CXStyleSheet> made = CXStyleSheetCascade::Make(emptyConstant, full);
  EXPECT_NE(made.Get(), full.Get());
  EXPECT_NE(made.Get(), emptyConstant.Get());
  EXPECT_TRUE(made->Lookup(CXStyleSheet::Query()).GetBool("underline"));
  EXPECT_TRUE(emptyConstant->IsEmpty());
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_TRUE(empty->Lookup(CXStyleSheet::Query()).IsEmpty());
}

// Children are read in order, and a later key replaces an earlier one, so a ends as 2. The number
// key 7 is stored under the text 7, and the folder child keeps its key with empty data, making a,
// b, 7 and sub: 4 entries.
TEST(CXStyleSheet, FromDNValueKeepsTheLastDuplicate) {
  InitialiseDNTranslators();
  const DNValueRef folder = DNMemoryValue::Create();
  const struct {
    DNData key;
    DNData value;
  } kChildren[] = {
      {DNData::FromString("a"), DNData::FromInt(1)},
      {DNData::FromString("b"), DNData::FromString("text")},
      {DNData::FromString("a"), DNData::FromInt(2)},
      {DNData::FromInt(7), DNData::FromBool(true)},  // A number key converts to text.
  };
  for (const auto& child : kChildren) {
    DNIteratorRef added = folder->AppendChild();
    added->SetKeyData(child.key);
    added->SetData(child.value);
  }
  DNIteratorRef sub = folder->AppendChild();
  sub->SetKeyData(DNData::FromString("sub"));
  sub->SetValue(folder->CreateFolder());

  const CXStyleSheet::ValueMap map = CXStyleSheet::ValueMap::FromDNValue(folder);
  EXPECT_EQ(map.GetCount(), 4u);
  EXPECT_EQ(map.GetInt("a"), 2);
  EXPECT_EQ(std::string(map.GetString("b", "none").GetData()), "text");
  EXPECT_TRUE(map.GetBool("7"));
  ASSERT_TRUE(map.HasKey("sub"));
  EXPECT_TRUE(map.Find("sub")->IsEmpty());  // A folder child holds no data.
}

// GetColor does no conversion, so text and numbers both give the default. GetInt and GetBool give
// 0 and false for text, while GetString turns the number 12 into the text 12.
TEST(CXStyleSheet, GettersGiveTheDefaultForMissingOrWrongValues) {
  InitialiseDNTranslators();
  CXStyleSheet::ValueMap map;
  map.Set("text", DNData::FromString("red"));
  map.Set("number", DNData::FromInt(12));
  map.Set("fraction", DNData::FromFloat(0.25f));
  map.SetColor("color", kRed);
  map.SetTrue("flag");

  ExpectColor(map.GetColor("text", kGreen), kGreen);  // A text is no colour.
  ExpectColor(map.GetColor("missing", kGreen), kGreen);
  ExpectColor(map.GetColor("number", kGreen), kGreen);
  ExpectColor(map.GetColor("color", kGreen), kRed);
  EXPECT_EQ(map.GetInt("number"), 12);
  EXPECT_EQ(map.GetInt("text"), 0);
  EXPECT_EQ(map.GetInt("missing"), 0);
  EXPECT_EQ(map.GetFloat("fraction", -1.0f), 0.25f);
  EXPECT_EQ(map.GetFloat("text", -1.0f), -1.0f);
  EXPECT_TRUE(map.GetBool("flag"));
  EXPECT_FALSE(map.GetBool("text"));
  EXPECT_FALSE(map.GetBool("missing"));
  EXPECT_EQ(std::string(map.GetString("missing", "fallback").GetData()), "fallback");
  EXPECT_EQ(std::string(map.GetString("number", "fallback").GetData()), "12");
  EXPECT_FALSE(map.HasKey("Text"));  // Names are exact.

  // Setters replace: the same name twice stays one entry.
  map.SetColor("color", kBlue);
  ExpectColor(map.GetColor("color", kGreen), kBlue);
  // Five names remain: text, number, fraction, color and flag.
  EXPECT_EQ(map.GetCount(), 5u);
}

// Contains compares whole names, case included, so a prefix, a trailing space or the empty name
// never matches.
TEST(CXStyleSheet, QueryContainsOnlyTheExactName) {
  CXStyleSheet::Query query;
  query.AddName("desktop");
  query.AddName("selected-row");
  EXPECT_TRUE(query.Contains("desktop"));
  EXPECT_TRUE(query.Contains("selected-row"));
  EXPECT_FALSE(query.Contains("Desktop"));
  EXPECT_FALSE(query.Contains("desk"));
  EXPECT_FALSE(query.Contains("desktop "));
  EXPECT_FALSE(query.Contains(""));
}

}  // namespace
