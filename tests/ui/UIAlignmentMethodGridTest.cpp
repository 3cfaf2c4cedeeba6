// UIAlignmentMethodGridTest.cpp - cells of blocks and lines, extents, collapsed paddings,
// baselines, the clamped frame and the description keys of the grid layout method, on stub
// children with fixed measurements.
#include "ui/UIAlignmentMethodGrid.h"

#include "ui/UIAlignmentContainer.h"
#include "ui/support/TestElements.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

// A leaf with fixed sizes and paddings whose baseline lies a fixed distance below its top,
// answered in the parent's coordinates as real controls answer it.
class GridChild : public TestElement {
 public:
  explicit GridChild(const char* name = "", std::vector<std::string>* journal = nullptr)
      : TestElement(name, journal) {
    fixedMetrics[UIElementMetric::MinimumWidth] = 0;
    fixedMetrics[UIElementMetric::MaximumWidth] = INT_MAX;
    fixedMetrics[UIElementMetric::MinimumHeightForWidth] = 0;
    fixedMetrics[UIElementMetric::MaximumHeight] = INT_MAX;
  }

  int32_t GetMetric(UIElementMetric code, void* context) override {
    if (code == UIElementMetric::Baseline) {
      return UIElement::GetMetric(UIElementMetric::Top, context) + baselineFromTop;
    }
    return TestElement::GetMetric(code, context);
  }

  int32_t baselineFromTop = 0;
};

struct ChildSpec {
  int32_t width = 0;
  int32_t height = 0;
  int32_t paddingLeft = 0;
  int32_t paddingTop = 0;
  int32_t paddingRight = 0;
  int32_t paddingBottom = 0;
  int32_t baseline = 0;  // Below the child's own top.
};

// A live container that is not shown (so it queues no relayout of its own) holding one stub
// child for each entry; the container and its children go when the test ends.
class GridFixture {
 public:
  explicit GridFixture(const std::vector<ChildSpec>& specs)
      : m_container(new UIAlignmentContainer("grid")), m_tree(m_container) {
    m_container->Create();
    for (const ChildSpec& spec : specs) {
      auto* child = AddTestChild<GridChild>(m_container, "child");
      child->fixedMetrics[UIElementMetric::PreferredWidth] = spec.width;
      child->fixedMetrics[UIElementMetric::PreferredHeight] = spec.height;
      child->fixedMetrics[UIElementMetric::PaddingLeft] = spec.paddingLeft;
      child->fixedMetrics[UIElementMetric::PaddingTop] = spec.paddingTop;
      child->fixedMetrics[UIElementMetric::PaddingRight] = spec.paddingRight;
      child->fixedMetrics[UIElementMetric::PaddingBottom] = spec.paddingBottom;
      child->baselineFromTop = spec.baseline;
      m_children.push_back(child);
    }
  }

  UIAlignmentContainer* Container() { return m_container; }
  GridChild* Child(size_t index) { return m_children[index]; }
  std::vector<Box2i> Frames() const {
    std::vector<Box2i> frames;
    for (GridChild* child : m_children) {
      frames.push_back(child->GetFrameBox());
    }
    return frames;
  }

 private:
  UIAlignmentContainer* m_container;
  ScopedTree m_tree;
  std::vector<GridChild*> m_children;
};

UIAlignmentMethodGrid::Settings GridSettings(int32_t across,
                                             int32_t down,
                                             bool horizontal,
                                             int32_t length,
                                             bool alignToEnd) {
  UIAlignmentMethodGrid::Settings settings;
  settings.horizontalPairing = across;
  settings.verticalPairing = down;
  settings.majorAxisHorizontal = horizontal;
  settings.minorAxisLength = length;
  settings.minorAxisAlignToEnd = alignToEnd;
  return settings;
}

void ExpectFrames(const std::vector<Box2i>& actual, const std::vector<Box2i>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t index = 0; index < actual.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(actual[index].m_x0, expected[index].m_x0);
    EXPECT_EQ(actual[index].m_y0, expected[index].m_y0);
    EXPECT_EQ(actual[index].m_x1, expected[index].m_x1);
    EXPECT_EQ(actual[index].m_y1, expected[index].m_y1);
  }
}

const std::vector<ChildSpec> kFiveChildren = {
    {20, 10}, {30, 10}, {25, 10}, {15, 10}, {40, 12},
};
const std::vector<ChildSpec> kFourSquares = {{10, 10}, {10, 10}, {10, 10}, {10, 10}};
const std::vector<ChildSpec> kThreeSquares = {{10, 10}, {10, 10}, {10, 10}};

TEST(UIAlignmentMethodGrid, PlacesBlocksIntoLines) {
  const struct {
    const char* name;
    UIAlignmentMethodGrid::Settings settings;
    std::vector<ChildSpec> children;
    UILayoutSize size;
    std::vector<Box2i> frames;
  } cases[] = {
      // Three blocks of two cells, two blocks per line: the fifth child starts line two at
      // the left; each column is as wide as its widest child.
      {"TwoBlocksPerLine",
       GridSettings(2, 1, false, 2, false),
       kFiveChildren,
       {110, 22},
       {{0, 0, 20, 10}, {40, 0, 70, 10}, {70, 0, 95, 10}, {95, 0, 110, 10}, {0, 10, 40, 22}}},
      // One empty block position: the first line holds one block, at its right.
      {"AlignToEndFillsTheLastLine",
       GridSettings(2, 1, false, 2, true),
       kFiveChildren,
       {110, 22},
       {{40, 0, 60, 10}, {80, 0, 110, 10}, {0, 10, 25, 20}, {25, 10, 40, 20}, {40, 10, 80, 22}}},
      // Two blocks and a length of three make two block positions only.
      {"LengthBeyondBlocks",
       GridSettings(2, 1, false, 3, false),
       kFourSquares,
       {40, 10},
       {{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}, {30, 0, 40, 10}}},
      {"LengthBeyondBlocksAlignToEndShiftsNothing",
       GridSettings(2, 1, false, 3, true),
       kFourSquares,
       {40, 10},
       {{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}, {30, 0, 40, 10}}},
      // Blocks of two cells down, lines running across: columns of two.
      {"HorizontalMajorAxis",
       GridSettings(1, 2, true, 1, false),
       {{20, 10}, {30, 12}, {25, 14}},
       {55, 26},
       {{0, 0, 20, 10}, {0, 14, 30, 26}, {30, 0, 55, 14}}},
      // Pairings far beyond the children place them as pairings just large enough would.
      {"HugePairingsActLikeTheCount",
       GridSettings(INT32_MAX, INT32_MAX, false, INT32_MAX, false),
       kThreeSquares,
       {30, 10},
       {{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}}},
      {"DefaultsMakeOneColumn",
       UIAlignmentMethodGrid::Settings(),
       kThreeSquares,
       {10, 30},
       {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 20, 10, 30}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    GridFixture fixture(row.children);
    UIAlignmentMethodGrid grid(fixture.Container(), row.settings);
    UILayoutSize size{-1, -1};
    grid.Layout(size, UIAlignmentMethod::kPreferFullSizes, true);
    EXPECT_EQ(size, row.size);
    ExpectFrames(fixture.Frames(), row.frames);
  }
}

TEST(UIAlignmentMethodGrid, MeasuringPlacesNothing) {
  GridFixture fixture(kFiveChildren);
  fixture.Child(0)->SetFrame(3, 4, 5, 6, kAnchorNear, kAnchorNear);
  const std::vector<Box2i> before = fixture.Frames();
  UIAlignmentMethodGrid grid(fixture.Container(), GridSettings(2, 1, false, 2, false));
  UILayoutSize size{-1, -1};
  grid.Layout(size, 0, false);
  EXPECT_EQ(size, (UILayoutSize{110, 22}));
  ExpectFrames(fixture.Frames(), before);
  EXPECT_FALSE(fixture.Container()->HasHorizontalChangeMark());
  EXPECT_FALSE(fixture.Container()->HasVerticalChangeMark());
}

TEST(UIAlignmentMethodGrid, EmptyGridOrPairingBelowOneGivesZero) {
  const struct {
    const char* name;
    UIAlignmentMethodGrid::Settings settings;
    std::vector<ChildSpec> children;
  } cases[] = {
      {"NoChildren", UIAlignmentMethodGrid::Settings(), {}},
      {"HorizontalPairingZero", GridSettings(0, 1, false, 1, false), kThreeSquares},
      {"VerticalPairingNegative", GridSettings(1, -2, false, 1, false), kThreeSquares},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    GridFixture fixture(row.children);
    const std::vector<Box2i> before = fixture.Frames();
    UIAlignmentMethodGrid grid(fixture.Container(), row.settings);
    UILayoutSize size{-1, -1};
    grid.Layout(size, 0, true);
    EXPECT_EQ(size, (UILayoutSize{0, 0}));
    ExpectFrames(fixture.Frames(), before);
  }
}

// Baselines are distances below each child's own top, so placing a child does not change
// what the next pass reads: a second pass leaves every frame where the first put it.
TEST(UIAlignmentMethodGrid, AlignsARowOnItsBaselines) {
  GridFixture fixture({{20, 20, 0, 0, 0, 0, 10}, {20, 20, 0, 0, 0, 0, 14}});
  UIAlignmentMethodGrid grid(fixture.Container(), GridSettings(2, 1, false, 1, false));
  UILayoutSize size;
  grid.Layout(size, 0, true);
  const std::vector<Box2i> expected = {{0, 4, 20, 24}, {20, 0, 40, 20}};
  ExpectFrames(fixture.Frames(), expected);
  EXPECT_EQ(size, (UILayoutSize{40, 20}));

  grid.Layout(size, 0, true);
  ExpectFrames(fixture.Frames(), expected);
}

TEST(UIAlignmentMethodGrid, NeighbouringPaddingsCollapseToTheLarger) {
  // Right padding 8 facing left padding 12 leaves 12; the outer paddings frame the grid.
  GridFixture fixture({{10, 10, 3, 2, 8, 4}, {10, 10, 12, 0, 5, 0}});
  UIAlignmentMethodGrid grid(fixture.Container(), GridSettings(2, 1, false, 1, false));
  UILayoutSize size;
  grid.Layout(size, 0, true);
  EXPECT_EQ(size, (UILayoutSize{40, 16}));
  ExpectFrames(fixture.Frames(), {{3, 2, 13, 12}, {25, 2, 35, 12}});
}

TEST(UIAlignmentMethodGrid, FramesAreHeldToChildLimits) {
  const struct {
    const char* name;
    int32_t preferredWidth;
    int32_t preferredHeight;
    int32_t minimumWidth;
    int32_t maximumWidth;
    int32_t minimumHeight;  // For the width (metric 36).
    int32_t maximumHeight;
    Box2i frame;
  } cases[] = {
      {"Within", 30, 10, 0, INT_MAX, 0, INT_MAX, {0, 0, 30, 10}},
      {"WidthBelowMinimum", 10, 10, 20, INT_MAX, 0, INT_MAX, {0, 0, 20, 10}},
      {"MaximumBelowMinimumCountsAsMinimum", 30, 10, 20, 5, 0, INT_MAX, {0, 0, 20, 10}},
      {"WidthAboveMaximum", 50, 10, 0, 30, 0, INT_MAX, {0, 0, 30, 10}},
      {"NegativeMinimumCountsAsZero", 0, 10, -5, INT_MAX, 0, INT_MAX, {0, 0, 0, 10}},
      {"HeightBelowMinimumForWidth", 10, 10, 0, INT_MAX, 15, INT_MAX, {0, 0, 10, 15}},
      {"HeightAboveMaximum", 10, 40, 0, INT_MAX, 0, 25, {0, 0, 10, 25}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    GridFixture fixture({{row.preferredWidth, row.preferredHeight}});
    GridChild* child = fixture.Child(0);
    child->fixedMetrics[UIElementMetric::MinimumWidth] = row.minimumWidth;
    child->fixedMetrics[UIElementMetric::MaximumWidth] = row.maximumWidth;
    child->fixedMetrics[UIElementMetric::MinimumHeightForWidth] = row.minimumHeight;
    child->fixedMetrics[UIElementMetric::MaximumHeight] = row.maximumHeight;
    UIAlignmentMethodGrid grid(fixture.Container());
    UILayoutSize size;
    grid.Layout(size, 0, true);
    // The grid's own size follows the preferred sizes, not the clamped frames.
    EXPECT_EQ(size, (UILayoutSize{row.preferredWidth, row.preferredHeight}));
    ExpectFrames(fixture.Frames(), {row.frame});
  }
}

TEST(UIAlignmentMethodGrid, ClampedFrameMarksTheAxesThatChanged) {
  const struct {
    const char* name;
    Box2i frame;
    bool widthFixed;
    Box2i placed;
    bool horizontalMark;
    bool verticalMark;
  } cases[] = {
      {"Unchanged", {0, 0, 10, 10}, false, {0, 0, 10, 10}, false, false},
      {"MovedAcross", {5, 0, 15, 10}, false, {5, 0, 15, 10}, true, false},
      {"Taller", {0, 0, 10, 20}, false, {0, 0, 10, 20}, false, true},
      {"MovedBoth", {5, 5, 15, 15}, false, {5, 5, 15, 15}, true, true},
      // Wider than the maximum of 30: clamped back, unless the width is in the fixed set.
      {"ClampedBackToTheSameWidth", {0, 0, 50, 10}, false, {0, 0, 30, 10}, true, false},
      {"FixedWidthIsNotClamped", {0, 0, 50, 10}, true, {0, 0, 50, 10}, true, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    GridFixture fixture({{10, 10}});
    GridChild* child = fixture.Child(0);
    child->fixedMetrics[UIElementMetric::MaximumWidth] = 30;
    child->SetFrame(0, 0, 10, 10, kAnchorNear, kAnchorNear);
    UIFixedDimensionSet fixed;
    if (row.widthFixed) {
      fixed.insert({child, static_cast<int32_t>(UIElementMetric::Width)});
    }
    ApplyClampedFrame(*fixture.Container(), *child, row.frame, fixed);
    ExpectFrames(fixture.Frames(), {row.placed});
    EXPECT_EQ(fixture.Container()->HasHorizontalChangeMark(), row.horizontalMark);
    EXPECT_EQ(fixture.Container()->HasVerticalChangeMark(), row.verticalMark);
  }
}

TEST(UIAlignmentMethodGrid, ReadsItsSettingsFromTheDescription) {
  const struct {
    const char* name;
    bool withValues;
    const char* majorAxis;  // Null: the key is absent.
    UIAlignmentMethodGrid::Settings expected;
  } cases[] = {
      {"MissingKeysGiveDefaults", false, nullptr, UIAlignmentMethodGrid::Settings()},
      {"EveryKey", true, "horizontal", GridSettings(2, 3, true, 4, true)},
      {"MajorAxisIsCaseSensitive", true, "Horizontal", GridSettings(2, 3, false, 4, true)},
      {"OtherMajorAxisTextIsVertical", true, "vertical", GridSettings(2, 3, false, 4, true)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    DNValueRef description = DNMemoryValue::Create();
    if (row.withValues) {
      description->SetChildData(DNData::FromString("horizontal-pairing"), DNData::FromInt(2));
      description->SetChildData(DNData::FromString("vertical-pairing"), DNData::FromInt(3));
      description->SetChildData(DNData::FromString("minor-axis-length"), DNData::FromInt(4));
      description->SetChildData(DNData::FromString("minor-axis-align-to-end"),
                                DNData::FromBool(true));
    }
    if (row.majorAxis != nullptr) {
      description->SetChildData(DNData::FromString("major-axis"),
                                DNData::FromString(row.majorAxis));
    }
    // Loading starts from other settings: every key, absent ones too, is set.
    UIAlignmentMethodGrid grid(nullptr, GridSettings(7, 7, true, 7, true));
    grid.LoadUXDescription(description);
    const UIAlignmentMethodGrid::Settings& settings = grid.GetSettings();
    EXPECT_EQ(settings.horizontalPairing, row.expected.horizontalPairing);
    EXPECT_EQ(settings.verticalPairing, row.expected.verticalPairing);
    EXPECT_EQ(settings.majorAxisHorizontal, row.expected.majorAxisHorizontal);
    EXPECT_EQ(settings.minorAxisLength, row.expected.minorAxisLength);
    EXPECT_EQ(settings.minorAxisAlignToEnd, row.expected.minorAxisAlignToEnd);
  }
}

// A grid made in code as the container's method answers the container's size questions.
TEST(UIAlignmentMethodGrid, SizesItsContainer) {
  GridFixture fixture(kFiveChildren);
  UIAlignmentContainer* container = fixture.Container();
  container->SetAlignmentMethod(
      std::make_unique<UIAlignmentMethodGrid>(container, GridSettings(2, 1, false, 2, false)));
  EXPECT_EQ(container->GetSizeForWidth(UIAlignmentContainer::kFullSizeKey, false),
            (UILayoutSize{110, 22}));
}

}  // namespace
