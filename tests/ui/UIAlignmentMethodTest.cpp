// UIAlignmentMethodTest.cpp - the element metrics of constraint rules: names, solver flags
// and padding edges.
#include "ui/UIAlignmentMethod.h"

#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using M = UIAlignmentMethod;
using Lines = std::vector<std::string>;

// One expected row per metric, in the same order as the enum; paddingEdge is the metric whose
// padding a rule on this metric reads, and metrics with no edge of their own (baseline, sizes,
// centres) give themselves.
struct MetricRow {
  const char* name;
  int32_t value;
  uint8_t splitOrder;
  bool integral;
  int32_t paddingEdge;
};

// Every metric in value order: split order 0 marks horizontal quantities, 1 vertical ones;
// only the two centres are fractional.
const MetricRow kMetrics[] = {
    {"top", M::Top, 1, true, M::TopPadding},
    {"bottom", M::Bottom, 1, true, M::BottomPadding},
    {"baseline", M::Baseline, 1, true, M::Baseline},
    {"top-padding", M::TopPadding, 1, true, M::TopPadding},
    {"bottom-padding", M::BottomPadding, 1, true, M::BottomPadding},
    {"left", M::Left, 0, true, M::LeftPadding},
    {"right", M::Right, 0, true, M::RightPadding},
    {"left-padding", M::LeftPadding, 0, true, M::LeftPadding},
    {"right-padding", M::RightPadding, 0, true, M::RightPadding},
    {"width", M::Width, 0, true, M::Width},
    {"height", M::Height, 1, true, M::Height},
    {"content-width", M::ContentWidth, 0, true, M::ContentWidth},
    {"content-height", M::ContentHeight, 1, true, M::ContentHeight},
    {"horizontal-center", M::HorizontalCenter, 0, false, M::HorizontalCenter},
    {"vertical-center", M::VerticalCenter, 1, false, M::VerticalCenter},
    {"safeleft", M::SafeLeft, 0, true, M::LeftPadding},
    {"safetop", M::SafeTop, 1, true, M::TopPadding},
    {"saferight", M::SafeRight, 0, true, M::RightPadding},
    {"safebottom", M::SafeBottom, 1, true, M::BottomPadding},
    {"left-safetop", M::LeftSafeTop, 1, true, M::TopPadding},
    {"left-safebottom", M::LeftSafeBottom, 1, true, M::BottomPadding},
    {"top-safeleft", M::TopSafeLeft, 0, true, M::LeftPadding},
    {"top-saferight", M::TopSafeRight, 0, true, M::RightPadding},
    {"right-safetop", M::RightSafeTop, 1, true, M::TopPadding},
    {"right-safebottom", M::RightSafeBottom, 1, true, M::BottomPadding},
    {"bottom-safeleft", M::BottomSafeLeft, 0, true, M::LeftPadding},
    {"bottom-saferight", M::BottomSafeRight, 0, true, M::RightPadding},
};

TEST(UIAlignmentMethod, MetricTableNamesFlagsAndPaddingEdges) {
  // The table must hold exactly one row for each value below None, so a metric added to the enum
  // without a row fails here before any per-row check runs.
  ASSERT_EQ(std::size(kMetrics), static_cast<size_t>(M::None));
  // Opened before the loop so that parsing every listed name is checked to log nothing at all.
  TestLogCapture log;
  for (size_t index = 0; index < std::size(kMetrics); ++index) {
    const MetricRow& row = kMetrics[index];
    SCOPED_TRACE(row.name);
    // Rows are kept in value order, so the row index doubles as the enum value and a misplaced row
    // fails on this line.
    EXPECT_EQ(row.value, static_cast<int32_t>(index));
    // Parsing the lower-case name and naming the value must round-trip in both directions.
    EXPECT_EQ(M::ParseElementMetric(row.name), row.value);
    EXPECT_EQ(std::string(M::ElementMetricName(row.value).GetData()), row.name);
    EXPECT_EQ(M::ElementMetricSplitOrder(row.value), row.splitOrder);
    EXPECT_EQ(M::IsElementMetricIntegral(row.value), row.integral);
    EXPECT_EQ(M::ElementMetricPaddingEdge(row.value), row.paddingEdge);
  }
  // An empty capture shows no listed name went down the unknown-value path.
  EXPECT_EQ(log.Lines(), Lines{});
}

// Matching ignores case, and an empty text gives None without a log line; an unlisted text gives
// None and logs it lower-cased, so "Middle" is reported as 'middle'.
TEST(UIAlignmentMethod, ParseElementMetricIgnoresCaseAndLogsUnlistedNames) {
  const struct {
    const char* name;
    const char* text;
    int32_t expected;
    Lines lines;
  } kCases[] = {
      {"UpperCase", "LEFT", M::Left, {}},
      {"MixedCase", "Horizontal-Center", M::HorizontalCenter, {}},
      {"Empty", "", M::None, {}},
      {"Unlisted",
       "b.c",
       M::None,
       {"ParseEnumValue> unknown 'UIAlignmentMethod::ElementMetricEnum' enum value 'b.c'"}},
      {"UnlistedLowerCased",
       "Middle",
       M::None,
       {"ParseEnumValue> unknown 'UIAlignmentMethod::ElementMetricEnum' enum value 'middle'"}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // A fresh capture per case keeps each row's expected lines to its own parse only.
    TestLogCapture log;
    EXPECT_EQ(M::ParseElementMetric(row.text), row.expected);
    EXPECT_EQ(log.Lines(), row.lines);
  }
}

// The free-variable marker, None and a value past the table (100) are all treated alike: the
// free-variable split order, not integral, their own value as padding edge and an empty name.
TEST(UIAlignmentMethod, FreeVariablesAndUnlistedValuesHaveNoMetricFlags) {
  for (const int32_t metric : {M::kFreeVariable, static_cast<int32_t>(M::None), 100}) {
    SCOPED_TRACE(metric);
    EXPECT_EQ(M::ElementMetricSplitOrder(metric), M::kFreeVariableSplitOrder);
    EXPECT_FALSE(M::IsElementMetricIntegral(metric));
    EXPECT_EQ(M::ElementMetricPaddingEdge(metric), metric);
    EXPECT_TRUE(M::ElementMetricName(metric).IsEmpty());
  }
}

}  // namespace
