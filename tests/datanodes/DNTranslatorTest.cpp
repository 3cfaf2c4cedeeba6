// DNTranslatorTest.cpp - conversions between data kinds, direct and in two steps.
#include "datanodes/DNTranslator.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNData.h"
#include "datanodes/DNKind.h"
#include "concurrency/CXFramework.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// One row of a conversion table: the name feeds SCOPED_TRACE so a failure says which row broke,
// and CheckConversion judges the outcome by the result code.
struct ConversionCase {
  const char* name;
  DNData source;
  DNKind target;
  CXResult result;
  DNData expected;  // Only for OK: failures are checked against the preset destination.
};

// A non-empty preset for every destination, so a failure that leaves the destination alone can be
// told apart from one that clears it.
const DNData kSentinel = DNData::FromString("sentinel");

// Checks the result and what the destination holds afterwards: the converted data on OK,
// empty data after WrongKind, the caller's data after any other failure.
void CheckConversion(const ConversionCase& row) {
  SCOPED_TRACE(row.name);
  // Starts from the sentinel instead of empty data; otherwise the WrongKind branch and the
  // other-failure branch below could not be told apart.
  DNData destination = kSentinel;
  EXPECT_EQ(DNData::Convert(row.source, row.target, destination), row.result);
  switch (row.result) {
    case CXResult::OK:
      // Kind and payload are compared separately, the payload through ToStd, so a mismatch reports
      // which of the two differs.
      EXPECT_EQ(destination.GetKind(), row.expected.GetKind());
      EXPECT_EQ(ToStd(destination.GetPayload()), ToStd(row.expected.GetPayload()));
      break;
    case CXResult::WrongKind:
      EXPECT_TRUE(destination.IsEmpty());
      break;
    default:
      // BadData and any failure other than WrongKind must leave the caller's data exactly as it
      // was.
      EXPECT_TRUE(destination.Equals(kSentinel));
      break;
  }
}

// Runs in its own process under ctest; in a run of the whole executable an earlier test may
// have initialised the translators already.
TEST(DNTranslator, EveryConversionFailsBeforeInitialisation) {
  DNData probe;
  // A probe conversion: if int to string already succeeds, earlier code in this process readied
  // the translators and the rows below could not fail, so the test is skipped rather than failed.
  if (DNData::Convert(DNData::FromInt(1), kDNKindString, probe) == CXResult::OK) {
    GTEST_SKIP() << "translators were initialised earlier in this process";
  }
  // Before initialisation every row that needs a translator gives WrongKind and an empty
  // destination, even the size-checked Color row, so no size check runs yet.
  const std::vector<ConversionCase> cases = {
      {"IntToString", DNData::FromInt(1), kDNKindString, CXResult::WrongKind, {}},
      {"StringToInt", Text("7"), kDNKindInt, CXResult::WrongKind, {}},
      {"IntToBool", DNData::FromInt(1), kDNKindBool, CXResult::WrongKind, {}},
      {"IntsToBox2i", IntArray({1, 2, 3, 4}), kBox2iCode, CXResult::WrongKind, {}},
      {"WrongSizeFloatsToColor", FloatArray({1, 2}), kColorCode, CXResult::WrongKind, {}},
      // Neither of these needs a translator.
      {"SameKind", DNData::FromInt(5), kDNKindInt, CXResult::OK, DNData::FromInt(5)},
      {"EmptyToNone", DNData(), kDNKindNone, CXResult::OK, DNData()},
  };
  for (const ConversionCase& row : cases) {
    CheckConversion(row);
  }
  // The 24 pairs are already counted while every conversion still fails, so a listed pair does not
  // by itself make Convert work.
  EXPECT_EQ(DNTranslator::GetCount(), 24u);
}

// Starting the framework is all a program does: its conversions work from then on, and the
// pairs stay for what runs after shut-down (data destroyed by static destructors).
TEST(DNTranslator, FrameworkStartReadiesEveryConversion) {
  DNData probe;
  if (DNData::Convert(DNData::FromInt(1), kDNKindString, probe) == CXResult::OK) {
    GTEST_SKIP() << "translators were initialised earlier in this process";
  }
  // Only the framework start is called here; the rows that follow include a two-step conversion
  // and a struct kind, so the whole set becomes usable, not one pair.
  InitialiseFramework();
  const std::vector<ConversionCase> cases = {
      {"IntToString", DNData::FromInt(1), kDNKindString, CXResult::OK, Text("1")},
      {"StringToInt", Text("7"), kDNKindInt, CXResult::OK, DNData::FromInt(7)},
      {"IntToBoolInTwoSteps", DNData::FromInt(1), kDNKindBool, CXResult::OK,
       DNData::FromBool(true)},
      {"IntsToBox2i", IntArray({1, 2, 3, 4}), kBox2iCode, CXResult::OK,
       PackedData<int32_t>({1, 2, 3, 4}, kBox2iCode)},
  };
  for (const ConversionCase& row : cases) {
    CheckConversion(row);
  }
  ShutDownFramework();
  // After ShutDownFramework the first row still converts, so shutting down leaves the translators
  // usable.
  CheckConversion(cases[0]);
}

TEST(DNTranslator, InitialisationStoresThePairsInRegistryOrder) {
  InitialiseDNTranslators();
  InitialiseDNTranslators();  // Again: the same pairs.
  // Expected source and target kinds in the order GetAt returns them: first one pair each way per
  // struct kind, for Box2i, Vector2i, Vector2 and then Color, the reverse of the newest-first
  // struct list, followed by the pairs between plain kinds.
  const struct {
    DNKind source;
    DNKind target;
  } kPairs[] = {
      {kBox2iCode, 9},
      {9, kBox2iCode},
      {kVector2iCode, 9},
      {9, kVector2iCode},
      {kVector2Code, 7},
      {7, kVector2Code},
      {kColorCode, 7},
      {7, kColorCode},
      {2, 3},
      {9, 7},
      {2, 4},
      {4, 2},
      {3, 4},
      {4, 3},
      {7, 4},
      {4, 7},
      {8, 4},
      {4, 8},
      {9, 4},
      {4, 9},
      {10, 4},
      {4, 10},
      {2, 10},
      {10, 2},
  };
  // ASSERT rather than EXPECT: the loop indexes up to the table's size, so it only runs once the
  // stored count matches. After two initialisations the count is still 24, not 48, so repeating it
  // adds no pairs.
  ASSERT_EQ(DNTranslator::GetCount(), std::size(kPairs));
  for (size_t i = 0; i < std::size(kPairs); ++i) {
    // Puts the index into any failure message, so a mismatch names its position in the table.
    SCOPED_TRACE(i);
    EXPECT_EQ(DNTranslator::GetAt(i)->GetSourceKind(), kPairs[i].source);
    EXPECT_EQ(DNTranslator::GetAt(i)->GetTargetKind(), kPairs[i].target);
  }
}

// One or more rows per translator (its output and its size check), then the parse rules of
// the text translators, then conversions that need two steps or none.
TEST(DNTranslator, ConvertsEveryListedCase) {
  // Readies the translators for the table; calling it when they are already ready changes nothing,
  // as the registry-order case shows.
  InitialiseDNTranslators();
  // The int32 minimum narrows from int64 unchanged, while 2147483648 and -2147483649, one past
  // either end, give WrongKind rather than BadData.
  const int32_t intMin = std::numeric_limits<int32_t>::min();
  // The int64 minimum prints with all nineteen digits and its sign and parses back from that text.
  const int64_t int64Min = std::numeric_limits<int64_t>::min();
  // The int64 maximum is the largest text the int64 parse takes; one more, 9223372036854775808,
  // gives WrongKind.
  const int64_t int64Max = std::numeric_limits<int64_t>::max();
  // Size rules in these rows: a struct kind and its array must agree in element count, four for
  // Box2i and Color, two for Vector2i and Vector2, except that three floats make a Color whose
  // fourth component is 1. A byte count that does not suit the source kind gives BadData; a value
  // the target cannot hold, such as an int64 outside int32 or unparsable text, gives WrongKind. A
  // single float prints with six significant digits, as 1.23457e+06, while float arrays print six
  // decimals per element.
  const std::vector<ConversionCase> cases = {
      // Struct kinds and arrays: the same bytes under the other kind.
      {"Box2iToInts", PackedData<int32_t>({1, 2, 3, 4}, kBox2iCode), 9, CXResult::OK,
       IntArray({1, 2, 3, 4})},
      {"Box2iToIntsWrongSize",
       PackedData<int32_t>({1, 2, 3}, kBox2iCode),
       9,
       CXResult::BadData,
       {}},
      {"IntsToBox2i", IntArray({0, 0, 100, 20}), kBox2iCode, CXResult::OK,
       PackedData<int32_t>({0, 0, 100, 20}, kBox2iCode)},
      {"IntsToBox2iWrongSize", IntArray({1, 2, 3}), kBox2iCode, CXResult::BadData, {}},
      {"Vector2iToInts", PackedData<int32_t>({-3, 4}, kVector2iCode), 9, CXResult::OK,
       IntArray({-3, 4})},
      {"Vector2iToIntsWrongSize",
       PackedData<int32_t>({1}, kVector2iCode),
       9,
       CXResult::BadData,
       {}},
      {"IntsToVector2i", IntArray({5, 6}), kVector2iCode, CXResult::OK,
       PackedData<int32_t>({5, 6}, kVector2iCode)},
      {"IntsToVector2iWrongSize", IntArray({5, 6, 7}), kVector2iCode, CXResult::BadData, {}},
      {"Vector2ToFloats", PackedData<float>({1.5f, -2}, kVector2Code), 7, CXResult::OK,
       FloatArray({1.5f, -2})},
      {"Vector2ToFloatsWrongSize",
       PackedData<float>({1.5f}, kVector2Code),
       7,
       CXResult::BadData,
       {}},
      {"FloatsToVector2", FloatArray({0.5f, 8}), kVector2Code, CXResult::OK,
       PackedData<float>({0.5f, 8}, kVector2Code)},
      {"FloatsToVector2WrongSize", FloatArray({0.5f}), kVector2Code, CXResult::BadData, {}},
      {"ColorToFloats", PackedData<float>({1, 0.5f, 0, 0.25f}, kColorCode), 7, CXResult::OK,
       FloatArray({1, 0.5f, 0, 0.25f})},
      {"ColorToFloatsWrongSize",
       PackedData<float>({1, 0.5f, 0}, kColorCode),
       7,
       CXResult::BadData,
       {}},
      {"FourFloatsToColor", FloatArray({1, 0.5f, 0, 0.25f}), kColorCode, CXResult::OK,
       PackedData<float>({1, 0.5f, 0, 0.25f}, kColorCode)},
      {"ThreeFloatsToColorIsOpaque", FloatArray({1, 0.5f, 0}), kColorCode, CXResult::OK,
       PackedData<float>({1, 0.5f, 0, 1}, kColorCode)},
      {"TwoFloatsToColor", FloatArray({1, 0.5f}), kColorCode, CXResult::BadData, {}},
      // Numbers.
      {"IntToFloat", DNData::FromInt(-7), 3, CXResult::OK, DNData::FromFloat(-7)},
      {"IntToFloatRoundsToNearest", DNData::FromInt(16777217), 3, CXResult::OK,
       DNData::FromFloat(16777216.0f)},
      {"IntToFloatWrongSize", BytesData("abc", 2), 3, CXResult::BadData, {}},
      {"IntsToFloats", IntArray({1, -2}), 7, CXResult::OK, FloatArray({1, -2})},
      {"EmptyIntsToFloats", IntArray({}), 7, CXResult::OK, FloatArray({})},
      {"IntsToFloatsWrongSize", BytesData("abcdef", 9), 7, CXResult::BadData, {}},
      {"IntToInt64SignExtends", DNData::FromInt(-1), 10, CXResult::OK, DNData::FromInt64(-1)},
      {"IntToInt64WrongSize", BytesData("abcdefgh", 2), 10, CXResult::BadData, {}},
      {"Int64ToInt", DNData::FromInt64(intMin), 2, CXResult::OK, DNData::FromInt(intMin)},
      {"Int64ToIntTooLarge", DNData::FromInt64(2147483648LL), 2, CXResult::WrongKind, {}},
      {"Int64ToIntTooSmall", DNData::FromInt64(-2147483649LL), 2, CXResult::WrongKind, {}},
      {"Int64ToIntWrongSize", BytesData("abcd", 10), 2, CXResult::BadData, {}},
      // Numbers to text.
      {"IntToString", DNData::FromInt(-42), 4, CXResult::OK, Text("-42")},
      {"IntToStringWrongSize", BytesData("ab", 2), 4, CXResult::BadData, {}},
      {"FloatToString", DNData::FromFloat(2.5f), 4, CXResult::OK, Text("2.5")},
      {"WholeFloatToString", DNData::FromFloat(3.0f), 4, CXResult::OK, Text("3")},
      {"TenthToString", DNData::FromFloat(0.1f), 4, CXResult::OK, Text("0.1")},
      {"LargeFloatToString", DNData::FromFloat(1234567.0f), 4, CXResult::OK, Text("1.23457e+06")},
      {"SmallFloatToString", DNData::FromFloat(1e-5f), 4, CXResult::OK, Text("1e-05")},
      {"FloatToStringWrongSize", BytesData("abcdefgh", 3), 4, CXResult::BadData, {}},
      {"FloatsToString", FloatArray({1, 2.5f}), 4, CXResult::OK, Text("1.000000, 2.500000")},
      {"EmptyFloatsToString", FloatArray({}), 4, CXResult::OK, Text("")},
      {"FloatsToStringWrongSize", BytesData("abcde", 7), 4, CXResult::BadData, {}},
      {"TrueToString", DNData::FromBool(true), 4, CXResult::OK, Text("True")},
      {"AnyNonZeroByteIsTrue", BytesData("\x02", 8), 4, CXResult::OK, Text("True")},
      {"FalseToString", DNData::FromBool(false), 4, CXResult::OK, Text("False")},
      {"BoolToStringWrongSize", BytesData("ab", 8), 4, CXResult::BadData, {}},
      {"IntsToString", IntArray({1, 2, 3}), 4, CXResult::OK, Text("1, 2, 3")},
      {"EmptyIntsToString", IntArray({}), 4, CXResult::OK, Text("")},
      {"IntsToStringWrongSize", BytesData("abcdefg", 9), 4, CXResult::BadData, {}},
      {"Int64ToString", DNData::FromInt64(int64Min), 4, CXResult::OK, Text("-9223372036854775808")},
      {"Int64ToStringWrongSize", BytesData("abcd", 10), 4, CXResult::BadData, {}},
      // Text to integers.
      {"StringToIntWithBlanks", Text(" \t-12 \t"), 2, CXResult::OK, DNData::FromInt(-12)},
      {"StringToIntLeadingZeros", Text("007"), 2, CXResult::OK, DNData::FromInt(7)},
      {"StringToIntMaximum", Text("2147483647"), 2, CXResult::OK, DNData::FromInt(2147483647)},
      {"StringToIntMinimum", Text("-2147483648"), 2, CXResult::OK, DNData::FromInt(intMin)},
      {"StringToIntOverflow", Text("2147483648"), 2, CXResult::WrongKind, {}},
      {"StringToIntUnderflow", Text("-2147483649"), 2, CXResult::WrongKind, {}},
      {"StringToIntTrailingJunk", Text("12abc"), 2, CXResult::WrongKind, {}},
      {"StringToIntPlus", Text("+5"), 2, CXResult::WrongKind, {}},
      {"StringToIntHex", Text("0x10"), 2, CXResult::WrongKind, {}},
      {"StringToIntEmpty", Text(""), 2, CXResult::WrongKind, {}},
      {"StringToIntSignOnly", Text("-"), 2, CXResult::WrongKind, {}},
      {"StringToIntDecimal", Text("42.5"), 2, CXResult::WrongKind, {}},
      {"ZeroByteEndsTheText", BytesData(std::string("1\0x", 3), 4), 2, CXResult::OK,
       DNData::FromInt(1)},
      {"StringToInt64Maximum", Text("9223372036854775807"), 10, CXResult::OK,
       DNData::FromInt64(int64Max)},
      {"StringToInt64Minimum", Text("-9223372036854775808"), 10, CXResult::OK,
       DNData::FromInt64(int64Min)},
      {"StringToInt64Overflow", Text("9223372036854775808"), 10, CXResult::WrongKind, {}},
      // Text to floats.
      {"StringToFloat", Text("-0.25"), 3, CXResult::OK, DNData::FromFloat(-0.25f)},
      {"StringToFloatWholeNumber", Text("2"), 3, CXResult::OK, DNData::FromFloat(2)},
      {"StringToFloatTrailingPoint", Text("2."), 3, CXResult::OK, DNData::FromFloat(2)},
      {"StringToFloatLeadingPoint", Text(" .5\t"), 3, CXResult::OK, DNData::FromFloat(0.5f)},
      {"StringToFloatPlus", Text("+1"), 3, CXResult::WrongKind, {}},
      {"StringToFloatExponent", Text("1e5"), 3, CXResult::WrongKind, {}},
      {"StringToFloatTwoPoints", Text("1.2.3"), 3, CXResult::WrongKind, {}},
      {"StringToFloatInfinity", Text("inf"), 3, CXResult::WrongKind, {}},
      {"StringToFloatPointOnly", Text("."), 3, CXResult::WrongKind, {}},
      {"StringToFloatEmpty", Text(""), 3, CXResult::WrongKind, {}},
      // Text to booleans: the whole text, letters in any case.
      {"UpperCaseTrue", Text("TRUE"), 8, CXResult::OK, DNData::FromBool(true)},
      {"OneIsTrue", Text("1"), 8, CXResult::OK, DNData::FromBool(true)},
      {"MixedCaseFalse", Text("False"), 8, CXResult::OK, DNData::FromBool(false)},
      {"ZeroIsFalse", Text("0"), 8, CXResult::OK, DNData::FromBool(false)},
      {"LeadingBlankIsNoBool", Text(" true"), 8, CXResult::WrongKind, {}},
      {"YesIsNoBool", Text("yes"), 8, CXResult::WrongKind, {}},
      // Text to arrays.
      {"StringToInts", Text("1, 2,3"), 9, CXResult::OK, IntArray({1, 2, 3})},
      {"StringToIntsBlanksAround", Text(" -4 ,\t5 "), 9, CXResult::OK, IntArray({-4, 5})},
      {"StringToIntsNoComma", Text("1 2"), 9, CXResult::WrongKind, {}},
      {"StringToIntsEmpty", Text(""), 9, CXResult::WrongKind, {}},
      {"StringToIntsEmptyElement", Text("1,,2"), 9, CXResult::WrongKind, {}},
      {"StringToIntsTrailingComma", Text("1,"), 9, CXResult::WrongKind, {}},
      {"StringToIntsOverflow", Text("1, 2147483648"), 9, CXResult::WrongKind, {}},
      {"StringToFloats", Text("1.5, -2,.25"), 7, CXResult::OK, FloatArray({1.5f, -2, 0.25f})},
      {"StringToFloatsEmptyElement", Text("1,,2"), 7, CXResult::WrongKind, {}},
      {"StringToFloatsEmpty", Text(""), 7, CXResult::WrongKind, {}},
      {"StringToFloatsExponent", Text("1, 1e5"), 7, CXResult::WrongKind, {}},
      // Two steps.
      {"IntOneToBoolThroughText", DNData::FromInt(1), 8, CXResult::OK, DNData::FromBool(true)},
      {"IntFiveIsNoBool", DNData::FromInt(5), 8, CXResult::WrongKind, {}},
      {"BoolToIntFailsOnTrueText", DNData::FromBool(true), 2, CXResult::WrongKind, {}},
      {"WholeFloatToInt", DNData::FromFloat(3.0f), 2, CXResult::OK, DNData::FromInt(3)},
      {"FractionalFloatToInt", DNData::FromFloat(2.5f), 2, CXResult::WrongKind, {}},
      {"FloatToInt64", DNData::FromFloat(3.0f), 10, CXResult::OK, DNData::FromInt64(3)},
      {"Int64ToFloatThroughText", DNData::FromInt64(12345678901LL), 3, CXResult::OK,
       DNData::FromFloat(12345678848.0f)},
      {"FloatsToIntsFails", FloatArray({1, 2}), 9, CXResult::WrongKind, {}},
      {"Box2iToString", PackedData<int32_t>({0, 0, 100, 20}, kBox2iCode), 4, CXResult::OK,
       Text("0, 0, 100, 20")},
      {"ColorToString", PackedData<float>({1, 0.5f, 0, 1}, kColorCode), 4, CXResult::OK,
       Text("1.000000, 0.500000, 0.000000, 1.000000")},
      {"StringToBox2i", Text("1, 2, 3, 4"), kBox2iCode, CXResult::OK,
       PackedData<int32_t>({1, 2, 3, 4}, kBox2iCode)},
      {"ShortStringToBox2i", Text("1, 2, 3"), kBox2iCode, CXResult::BadData, {}},
      {"IntsToVector2ThroughFloats", IntArray({1, 2}), kVector2Code, CXResult::OK,
       PackedData<float>({1, 2}, kVector2Code)},
      // A size error of the first step ends the search.
      {"ShortIntToBool", BytesData("abc", 2), 8, CXResult::BadData, {}},
      // No translator at all.
      {"RawToString", BytesData("raw", 5), 4, CXResult::WrongKind, {}},
      {"IntToRaw", DNData::FromInt(1), 5, CXResult::WrongKind, {}},
      // The second step's size error is an answer too: 16 bytes are no Vector2i.
      {"Box2iToVector2i",
       PackedData<int32_t>({1, 2, 3, 4}, kBox2iCode),
       kVector2iCode,
       CXResult::BadData,
       {}},
      // No translator needed.
      {"SameKindKeepsAnySize", BytesData("abc", 2), 2, CXResult::OK, BytesData("abc", 2)},
      {"EmptyToNone", DNData(), kDNKindNone, CXResult::OK, DNData()},
      {"DataToNone", DNData::FromInt(0), kDNKindNone, CXResult::WrongKind, {}},
  };
  // Text rules the rows pin down: integers and floats allow blanks around them but no plus sign,
  // hex, exponent or infinity, and a zero byte ends the text; floats accept a point at either end
  // but not a point alone; booleans take the whole text, True or False in any case or 1 or 0, with
  // no blanks; arrays need commas between non-empty elements. Empty arrays print as empty text,
  // yet empty text parses to no array, so that round trip fails.
  for (const ConversionCase& row : cases) {
    // In two-step rows the middle kind decides: int 1 gives text 1 and then true, while int 5
    // gives text 5, which is no boolean, and true gives True, which is no integer, so both are
    // WrongKind. A size error stops the search: three bytes as int end it at the first step with
    // BadData, and Box2i to Vector2i fails at the second because four ints are sixteen bytes and a
    // Vector2i takes eight.
    CheckConversion(row);
  }
}

// The destination may be the source itself.
TEST(DNTranslator, ConvertsInPlace) {
  InitialiseDNTranslators();
  DNData data = DNData::FromInt(12);
  // One object serves as both source and destination; Convert still gives OK and the object ends
  // holding the text 12.
  ASSERT_EQ(DNData::Convert(data, kDNKindString, data), CXResult::OK);
  EXPECT_TRUE(data.Equals(Text("12")));
}

}  // namespace
