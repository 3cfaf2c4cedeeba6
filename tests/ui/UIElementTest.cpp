// UIElementTest.cpp - the element tree: attaching, moving, destroying, visibility, anchoring,
// metrics, coordinates, lookup by path, messages and command routing.
#include "ui/UIElement.h"

#include "ui/support/TestElements.h"
#include "concurrency/CXMessage.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Walks the sibling links from first to last child, so the names come out in list order; a leaf
// gives an empty vector.
std::vector<std::string> ChildNames(UIElement* parent) {
  std::vector<std::string> names;
  for (UIElement* child = parent->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    names.push_back(child->GetNameText().GetData());
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(UIElement, AddChildAppendsOrInsertsBeforeSibling) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  AddTestChild(root, "a");
  UIElement* b = AddTestChild(root, "b");
  // Each AddChild bumps the parent's change count once, so the two attachments above give 2.
  EXPECT_EQ(root->childListChanged, 2);

  auto* c = new TestElement("c");
  // Passing b as the sibling inserts c just before b, and the call returns the element it added.
  EXPECT_EQ(root->AddChild(c, b), c);
  EXPECT_EQ(ChildNames(root), (Names{"a", "c", "b"}));
  EXPECT_EQ(c->GetParent(), root);

  auto* d = new TestElement("d");
  // A null sibling appends, which is why d becomes the last child.
  root->AddChild(d, nullptr);
  EXPECT_EQ(ChildNames(root), (Names{"a", "c", "b", "d"}));
  EXPECT_EQ(root->GetLastChild(), d);
  EXPECT_EQ(root->childListChanged, 4);
}

TEST(UIElement, AddChildRefusesSelfAndAncestors) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* middle = AddTestChild(root, "middle");
  TestElement* leaf = AddTestChild(middle, "leaf");
  const struct {
    const char* name;
    UIElement* child;
  } kCases[] = {{"Null", nullptr}, {"Self", leaf}, {"Parent", middle}, {"Grandparent", root}};
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const int changesBefore = leaf->childListChanged;
    // A refused AddChild returns null and leaves everything as it was: no child, no change notice,
    // and the parent links of middle and leaf untouched.
    EXPECT_EQ(leaf->AddChild(row.child, nullptr), nullptr);
    EXPECT_EQ(leaf->GetFirstChild(), nullptr);
    EXPECT_EQ(leaf->childListChanged, changesBefore);
    EXPECT_EQ(middle->GetParent(), root);
    EXPECT_EQ(leaf->GetParent(), middle);
  }
}

TEST(UIElement, AddChildMovesElementBetweenParents) {
  std::vector<std::string> journal;
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  // Only first records into the journal, so the expected log shows what the old parent is told
  // when it loses a child.
  auto* first = new TestElement("first", &journal);
  first->Create();
  root->AddChild(first, nullptr);
  TestElement* second = AddTestChild(root, "second");
  TestElement* moving = AddTestChild(first, "moving");
  const int firstChanges = first->childListChanged;
  const int secondChanges = second->childListChanged;

  // Moving detaches from the old parent before attaching to the new one: both parents count one
  // list change, and first logs the removal of moving.
  EXPECT_EQ(second->AddChild(moving, nullptr), moving);
  EXPECT_EQ(moving->GetParent(), second);
  EXPECT_EQ(first->GetFirstChild(), nullptr);
  EXPECT_EQ(first->childListChanged, firstChanges + 1);
  EXPECT_EQ(second->childListChanged, secondChanges + 1);
  EXPECT_EQ(journal, (Names{"will-remove moving"}));
}

TEST(UIElement, MoveChildBeforeReachesThroughWrappers) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  // TestAdapter is the wrapper here; moving its wrapped child lifts it into root before last and
  // leaves the adapter empty.
  TestAdapter* wrapper = AddTestChild<TestAdapter>(root, "wrapper");
  TestElement* wrapped = AddTestChild(wrapper, "wrapped");
  TestElement* last = AddTestChild(root, "last");

  root->MoveChildBefore(wrapped, last);  // Reached through the wrapper.
  EXPECT_EQ(ChildNames(root), (Names{"wrapper", "wrapped", "last"}));
  EXPECT_EQ(wrapper->GetFirstChild(), nullptr);

  TestAdapter* second = AddTestChild<TestAdapter>(root, "second");
  TestElement* inner = AddTestChild(second, "inner");
  root->MoveChildBefore(second, wrapper);  // A wrapper stands for what it wraps.
  // second stands for inner, so inner is taken out of second and put before wrapper, while second
  // stays at the end of root, now empty.
  EXPECT_EQ(ChildNames(root), (Names{"inner", "wrapper", "wrapped", "last", "second"}));
  EXPECT_EQ(inner->GetParent(), root);

  // stranger heads a separate tree with its own ScopedTree, so it is cleaned up apart from root.
  TestElement* stranger = MakeRoot(10, 10, "stranger");
  ScopedTree strangerTree(stranger);
  root->MoveChildBefore(stranger, nullptr);  // Not root's: ignored.
  EXPECT_EQ(stranger->GetParent(), nullptr);
  EXPECT_EQ(ChildNames(root), (Names{"inner", "wrapper", "wrapped", "last", "second"}));
}

TEST(UIElement, DestroyTakesChildrenFirstAndSkipsTheirQueuedWork) {
  std::vector<std::string> journal;
  // Built by hand so it records into the journal; no ScopedTree holds it, since the test destroys
  // it directly.
  auto* root = new TestElement("root", &journal);
  root->Create();
  auto* a = new TestElement("a", &journal);
  root->AddChild(a, nullptr);
  auto* a1 = new TestElement("a1", &journal);
  a->AddChild(a1, nullptr);
  auto* b = new TestElement("b", &journal);
  root->AddChild(b, nullptr);

  int runs = 0;
  // The batch keeps both operations queued while Destroy runs.
  UIElement::BeginAutolayoutBatch();
  UIElement::ProcessAutolayout(a1, "test-op", [&runs](uint32_t) { ++runs; });
  UIElement::ProcessAutolayout(b, "test-op", [&runs](uint32_t) { ++runs; });
  // Destroy goes depth first: each child is told of its removal, its own children are destroyed,
  // then it is destroyed detached, and the root comes last.
  root->Destroy();
  // Closing the outermost batch returns 0; the operations queued for a1 and b are dropped because
  // their elements are gone, so runs stays 0.
  EXPECT_EQ(UIElement::EndAutolayoutBatch(), 0u);

  EXPECT_EQ(runs, 0);
  EXPECT_EQ(journal, (Names{"will-remove a", "will-remove a1", "destroyed a1 detached",
                            "destroyed a detached", "will-remove b", "destroyed b detached",
                            "destroyed root detached"}));
}

TEST(UIElement, ShownChangesStartAtAWindow) {
  TestElement* root = MakeRoot(100, 100);  // A root that is no window is never shown.
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  // Hiding a child of a root that is not a window records no shown change, but the parent still
  // counts one child visibility change.
  child->SetVisible(false);
  EXPECT_TRUE(child->shownChanges.empty());
  EXPECT_EQ(root->childVisibilityChanged, 1);

  TestWindow* window = MakeRoot<TestWindow>(100, 100, "window");
  ScopedTree windowTree(window);
  TestElement* shown = AddTestChild(window, "shown");
  EXPECT_EQ(shown->shownChanges, (std::vector<bool>{true}));  // Attached to a shown window.
  // Hiding an element that was shown records the false transition.
  shown->SetVisible(false);
  EXPECT_EQ(shown->shownChanges, (std::vector<bool>{true, false}));

  TestElement* hiddenParent = AddTestChild(window, "hidden-parent");
  hiddenParent->SetVisible(false);
  // inner was attached under a hidden parent and never shown, so hiding it records nothing;
  // hiddenParent counts only this one change.
  TestElement* inner = AddTestChild(hiddenParent, "inner");
  inner->SetVisible(false);
  EXPECT_TRUE(inner->shownChanges.empty());
  EXPECT_EQ(hiddenParent->childVisibilityChanged, 1);
}

// ---- Anchoring ----

struct AnchorCase {
  const char* name;
  // One of the anchor constants, applied to a single axis.
  int32_t mode;
  int32_t nearOffset, farOffset;
  // Expected X or Y, width or height, and the parent size the frame requires.
  int32_t position, extent, required;
};

// Worked in a 300-wide parent: far with offsets -100 and -10 sits at 300-100=200, extent 90, needs
// 100; stretch with 10 and -10 gives 300-10-10=280 and needs 20; the inverted near pair 60,10
// clamps the extent to 0 at position 60.
const AnchorCase kAnchorCases[] = {
    {"NearKeepsOffsets", kAnchorNear, 10, 60, 10, 50, 60},
    {"FarTracksFarEdge", kAnchorFar, -100, -10, 200, 90, 100},
    {"StretchGrows", kAnchorStretch, 10, -10, 10, 280, 20},
    {"InvertedGivesZero", kAnchorNear, 60, 10, 60, 0, 60},
};

// Each row runs on both axes: across uses the mode horizontally, down vertically, and both must
// give the same numbers.
TEST(UIElement, FrameFollowsAnchoring) {
  for (const AnchorCase& row : kAnchorCases) {
    SCOPED_TRACE(row.name);
    // A fresh root per row keeps children from earlier rows out of the results.
    TestElement* root = MakeRoot(300, 300);
    ScopedTree tree(root);
    TestElement* across = AddTestChild(root, "across");
    across->SetFrame(row.nearOffset, 0, row.farOffset, 20, row.mode, kAnchorNear);
    EXPECT_EQ(across->X(), row.position);
    EXPECT_EQ(across->GetWidth(), row.extent);
    EXPECT_EQ(across->GetRequiredParentWidth(), row.required);

    TestElement* down = AddTestChild(root, "down");
    down->SetFrame(0, row.nearOffset, 20, row.farOffset, kAnchorNear, row.mode);
    EXPECT_EQ(down->Y(), row.position);
    EXPECT_EQ(down->GetHeight(), row.extent);
    EXPECT_EQ(down->GetRequiredParentHeight(), row.required);
  }
}

TEST(UIElement, FrameArithmeticWrapsWithoutOverflow) {
  TestElement* root = MakeRoot(300, 300);
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  child->SetFrame(INT32_MAX - 10, 0, INT32_MIN + 10, 10, kAnchorFar, kAnchorNear);
  // INT32_MIN + 10 - (INT32_MAX - 10) wraps to 21; the far anchor wraps the position.
  EXPECT_EQ(child->GetWidth(), 21);
  // The far anchor adds the 300 parent width to the near offset; the sum passes INT32_MAX, and
  // subtracting 2^32 models the wrap.
  EXPECT_EQ(child->X(), static_cast<int32_t>(INT32_MAX - 10 + int64_t{300} - (int64_t{1} << 32)));
}

TEST(UIElement, FirstSetFrameAlwaysAppliesAndRepeatDoesNothing) {
  TestElement* root = MakeRoot(300, 300);
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  // needsLayoutPass makes applying a frame run the element's layout; layoutRuns counts those runs.
  child->needsLayoutPass = true;
  const int runsBefore = child->layoutRuns;
  // An element not yet placed must apply its first frame even when the values equal the defaults.
  EXPECT_FALSE(child->IsPlaced());
  child->SetFrame(0, 0, 0, 0, kAnchorNear, kAnchorNear);  // Same values as the defaults.
  EXPECT_TRUE(child->IsPlaced());
  EXPECT_EQ(child->layoutRuns, runsBefore + 1);
  // A repeat with identical values leaves the count unchanged.
  child->SetFrame(0, 0, 0, 0, kAnchorNear, kAnchorNear);
  EXPECT_EQ(child->layoutRuns, runsBefore + 1);
}

TEST(UIElement, LayoutDescendsOnlyIntoChangedSettledFrames) {
  auto* root = new TestElement("root");
  // The root is created but gets no frame until its own SetFrame below, so it stays unplaced.
  root->Create();
  ScopedTree tree(root);
  TestElement* stretched = AddTestChild(root, "stretched");
  stretched->SetFrame(10, 0, -10, 20, kAnchorStretch, kAnchorNear);
  EXPECT_EQ(stretched->layoutRuns, 0);  // The root is not placed: nothing is settled.

  TestElement* nearChild = AddTestChild(root, "near");
  nearChild->SetFrame(0, 30, 50, 60, kAnchorNear, kAnchorNear);
  const int nearRuns = nearChild->layoutRuns;

  // Placing the root settles the frames: the stretched child is re-derived once to 300-10-10=280,
  // while the near child, whose frame does not depend on the parent size, runs no layout.
  root->SetFrame(0, 0, 300, 100, kAnchorNear, kAnchorNear);
  EXPECT_EQ(stretched->layoutRuns, 1);
  EXPECT_EQ(stretched->GetWidth(), 280);
  EXPECT_EQ(nearChild->layoutRuns, nearRuns);  // Near-anchored children are not re-derived.

  root->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);  // Only the height changed.
  // The stretch is horizontal and the child is near-anchored vertically, so a height change
  // re-derives nothing.
  EXPECT_EQ(stretched->layoutRuns, 1);
}

TEST(UIElement, FindChildAtPrefersTheFrontMostVisibleChild) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* front = AddTestChild(root, "front");
  // front spans 0..50 on both axes and back 20..80, so the two overlap in 20..50.
  front->SetFrame(0, 0, 50, 50, kAnchorNear, kAnchorNear);
  TestElement* back = AddTestChild(root, "back");
  back->SetFrame(20, 20, 80, 80, kAnchorNear, kAnchorNear);
  const struct {
    const char* name;
    Vector2i point;
    bool hideFront;
    UIElement* expected;
  } kCases[] = {
      {"OverlapGoesToTheFirstChild", Vector2i(30, 30), false, front},
      {"HiddenChildIsSkipped", Vector2i(30, 30), true, back},
      {"FarEdgeIsOutside", Vector2i(50, 10), false, nullptr},
      {"NearEdgeIsInside", Vector2i(20, 79), false, back},
      {"Nowhere", Vector2i(90, 90), false, nullptr},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // Visibility is set on every row, so only the hiding row sees front hidden.
    front->SetVisible(!row.hideFront);
    // The first visible child in list order that contains the point wins; a point on the far edge
    // (50) misses, one on the near edge (20) hits.
    EXPECT_EQ(root->FindChildAt(row.point), row.expected);
  }
}

TEST(UIElement, TitleAndStyleChangesTellTheParent) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  TestElement* grandchild = AddTestChild(child, "grandchild");
  // childBoundsChanged counts the size-change notices this element received from its children.
  const int rootBefore = root->childBoundsChanged;
  const int childBefore = child->childBoundsChanged;

  // A new title changes the child's size, so the root hears once.
  child->SetTitle("Title");
  EXPECT_EQ(root->childBoundsChanged, rootBefore + 1);
  child->SetTitle("Title");  // Same text: nothing.
  EXPECT_EQ(root->childBoundsChanged, rootBefore + 1);

  child->SetStyle("heading");  // Re-measures the live subtree, then itself.
  // The grandchild's re-measure reaches child, and child's own reaches root; the subtree stays
  // attached throughout.
  EXPECT_EQ(child->childBoundsChanged, childBefore + 1);
  EXPECT_EQ(root->childBoundsChanged, rootBefore + 2);
  EXPECT_EQ(child->GetStyleName(), "heading");
  EXPECT_EQ(grandchild->GetParent(), child);
}

// ---- Metrics ----

TEST(UIElement, MinimumWidthComesFromChildrenByMode) {
  // Worked: a near child at 10 with minimum 100 and right padding 5 needs 10+100+5=115; a
  // stretched child with minimum 100 and a 10 gap needs 110; with both, the larger 115 is taken.
  const struct {
    const char* name;
    bool withNear, withStretched;
    int32_t expected;
  } kCases[] = {
      {"NoChildren", false, false, 0},
      {"NearCountsPositionAndPadding", true, false, 115},
      {"StretchedCountsOnlyTheFarGap", false, true, 110},
      {"LargestWins", true, true, 115},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    TestElement* root = MakeRoot(300, 100);
    ScopedTree tree(root);
    if (row.withNear) {
      TestElement* nearChild = AddTestChild(root, "near");
      nearChild->SetFrame(10, 0, 60, 20, kAnchorNear, kAnchorNear);
      // fixedMetrics sets the values this test child reports for the named metrics.
      nearChild->fixedMetrics[UIElementMetric::MinimumWidth] = 100;
      nearChild->fixedMetrics[UIElementMetric::PaddingRight] = 5;
    }
    if (row.withStretched) {
      TestElement* stretched = AddTestChild(root, "stretched");
      stretched->SetFrame(10, 0, -10, 20, kAnchorStretch, kAnchorNear);
      stretched->fixedMetrics[UIElementMetric::MinimumWidth] = 100;
    }
    // With no children the minimum is 0.
    EXPECT_EQ(root->GetMetric(UIElementMetric::MinimumWidth, nullptr), row.expected);
  }
}

TEST(UIElement, MaximumSizeComesFromStretchedChildrenAndSaturates) {
  // Worked: a stretched child at 10 with a 10 far gap and maximum 100 gives 10+100+10=120; with
  // INT32_MAX-5 the sum clamps to INT32_MAX; a near child leaves the parent unbounded.
  const struct {
    const char* name;
    int32_t mode;
    int32_t childMaximum;
    int32_t expected;
  } kCases[] = {
      {"NearChildDoesNotCount", kAnchorNear, 100, INT32_MAX},
      {"StretchedAddsPositionAndGap", kAnchorStretch, 100, 120},
      {"SumSaturates", kAnchorStretch, INT32_MAX - 5, INT32_MAX},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    TestElement* root = MakeRoot(300, 100);
    ScopedTree tree(root);
    // A childless root has no limit, reported as INT32_MAX.
    EXPECT_EQ(root->GetMetric(UIElementMetric::MaximumWidth, nullptr), INT32_MAX);
    TestElement* child = AddTestChild(root, "child");
    // Stretch gets far offset -10, a 10 gap from the far edge; near gets 60; both start at 10.
    child->SetFrame(10, 0, row.mode == kAnchorStretch ? -10 : 60, 20, row.mode, kAnchorNear);
    child->fixedMetrics[UIElementMetric::MaximumWidth] = row.childMaximum;
    EXPECT_EQ(root->GetMetric(UIElementMetric::MaximumWidth, nullptr), row.expected);
    // Only the horizontal axis is stretched, so the height maximum stays unbounded.
    EXPECT_EQ(root->GetMetric(UIElementMetric::MaximumHeight, nullptr), INT32_MAX);
  }
}

TEST(UIElement, PreferredSizeComesFromChildrenByMode) {
  // Worked with preferred width 50: near at 10 gives 10+50=60; far with right offset -20 gives
  // 50+20=70; stretch with 5 and -5 gives 5+50+5=60; mode 7 is not an anchor mode and adds
  // nothing, leaving 0.
  const struct {
    const char* name;
    int32_t mode;
    int32_t nearOffset, farOffset;
    int32_t expected;
  } kCases[] = {
      {"NearAddsLeft", kAnchorNear, 10, 60, 60},
      {"FarSubtractsRight", kAnchorFar, -70, -20, 70},
      {"StretchAddsBothOffsets", kAnchorStretch, 5, -5, 60},
      {"OtherModeSkipped", 7, 5, 60, 0},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    TestElement* root = MakeRoot(300, 100);
    ScopedTree tree(root);
    // With sizing to children on, the preferred size is derived from the children's frames.
    root->SetSizeToChildren(true);
    TestElement* child = AddTestChild(root, "child");
    child->SetFrame(row.nearOffset, 0, row.farOffset, 20, row.mode, kAnchorNear);
    child->fixedMetrics[UIElementMetric::PreferredWidth] = 50;
    EXPECT_EQ(root->GetMetric(UIElementMetric::PreferredWidth, nullptr), row.expected);
  }

  TestElement* fixedRoot = MakeRoot(300, 100);  // Not sizing to children: own size or minimum.
  ScopedTree tree(fixedRoot);
  fixedRoot->fixedMetrics[UIElementMetric::MinimumHeight] = 150;
  EXPECT_EQ(fixedRoot->GetMetric(UIElementMetric::PreferredWidth, nullptr), 300);
  // The 150 minimum beats the own height of 100, and the height-for-width query gives the same
  // answer.
  EXPECT_EQ(fixedRoot->GetMetric(UIElementMetric::PreferredHeight, nullptr), 150);
  EXPECT_EQ(fixedRoot->GetMetric(UIElementMetric::PreferredHeightForWidth, nullptr), 150);
}

TEST(UIElement, SafeAreasComeFromTheNearestAncestor) {
  TestElement* root = MakeRoot(300, 300);
  ScopedTree tree(root);
  // With no ancestor, safe left and top are 0 and safe right and bottom are INT32_MAX, meaning no
  // inset.
  EXPECT_EQ(root->GetMetric(UIElementMetric::SafeLeft, nullptr), 0);
  EXPECT_EQ(root->GetMetric(UIElementMetric::LeftSafeTop, nullptr), 0);
  EXPECT_EQ(root->GetMetric(UIElementMetric::SafeRight, nullptr), INT32_MAX);
  EXPECT_EQ(root->GetMetric(UIElementMetric::BottomSafeRight, nullptr), INT32_MAX);

  // Worked for the child at (10,20), 200 by 150: left 30-10=20, top 50-20=30, right 150-10=140,
  // bottom 120-20=100; left 5 gives -5, clamped to 0; right 250 gives 240, past the width, and
  // bottom 200 gives 180, past the height, so both report INT32_MAX.
  const struct {
    const char* name;
    UIElementMetric code;
    int32_t rootAnswer;
    int32_t expected;
  } kCases[] = {
      {"LeftConverted", UIElementMetric::SafeLeft, 30, 20},
      {"LeftNeverNegative", UIElementMetric::TopSafeLeft, 5, 0},
      {"TopConverted", UIElementMetric::SafeTop, 50, 30},
      {"RightInside", UIElementMetric::SafeRight, 150, 140},
      {"RightBeyondWidth", UIElementMetric::SafeRight, 250, INT32_MAX},
      {"BottomInside", UIElementMetric::RightSafeBottom, 120, 100},
      {"BottomBeyondHeight", UIElementMetric::SafeBottom, 200, INT32_MAX},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    TestElement* window = MakeRoot(300, 300);
    ScopedTree windowTree(window);
    TestAdapter* wrapper = AddTestChild<TestAdapter>(window, "wrapper");  // Skipped.
    TestElement* child = AddTestChild(wrapper, "child");
    child->SetFrame(10, 20, 210, 170, kAnchorNear, kAnchorNear);
    // The window's answer is the ancestor value, which the child converts into its own
    // coordinates.
    window->fixedMetrics[row.code] = row.rootAnswer;
    EXPECT_EQ(child->GetMetric(row.code, nullptr), row.expected);
  }
}

TEST(UIElement, ConversionsSaturate) {
  TestElement* root = MakeRoot(300, 300);
  ScopedTree tree(root);
  TestElement* farChild = AddTestChild(root, "far");
  // The child sits at x INT32_MAX-100 and y INT32_MIN+100, so any outward offset nears the limits.
  farChild->SetFrame(INT32_MAX - 100, INT32_MIN + 100, INT32_MAX, INT32_MIN + 200, kAnchorNear,
                     kAnchorNear);
  // A null ancestor converts all the way up; adding the offset would overflow, so each coordinate
  // clamps.
  EXPECT_EQ(farChild->ConvertPointToAncestor(Vector2i(1000, -1000), nullptr),
            Vector2i(INT32_MAX, INT32_MIN));
  // Inward conversion subtracts the offset and clamps the other way.
  EXPECT_EQ(farChild->ConvertPointFromAncestor(Vector2i(-1000, 1000), root),
            Vector2i(INT32_MIN, INT32_MAX));
  // Converting to the element itself leaves the point unchanged.
  EXPECT_EQ(farChild->ConvertPointToAncestor(Vector2i(5, 6), farChild), Vector2i(5, 6));
}

TEST(UIElement, ClipRectToVisibleClipsThroughAncestors) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  // child spans 50..150 in a 100-wide root, so only its first 50 by 50 lies inside the root.
  child->SetFrame(50, 50, 150, 150, kAnchorNear, kAnchorNear);
  TestElement* outside = AddTestChild(root, "outside");
  outside->SetFrame(200, 0, 250, 50, kAnchorNear, kAnchorNear);

  Box2i visible(-1, -1, -1, -1);
  // The rectangle is in child coordinates; clipping against root cuts it to the 0..50 corner.
  EXPECT_TRUE(child->ClipRectToVisible(Box2i(0, 0, 100, 100), visible));
  EXPECT_EQ(visible, Box2i(0, 0, 50, 50));

  const Box2i beyondChild(120, 0, 130, 10);
  // A rectangle past the child's own 100 width is not visible: the call returns false and the
  // output holds the input rectangle unchanged.
  EXPECT_FALSE(child->ClipRectToVisible(beyondChild, visible));
  EXPECT_EQ(visible, beyondChild);

  // outside lies entirely past the root, so nothing of it shows.
  EXPECT_FALSE(outside->ClipRectToVisible(Box2i(0, 0, 50, 50), visible));
}

TEST(UIElement, VisitRectSurvivesTheVisitorRemovingAChild) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  const char* kNames[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    TestElement* child = AddTestChild(root, kNames[i]);
    // Children a, b and c sit at x 0, 30 and 60, each 20 wide, all within the top 20 rows.
    child->SetFrame(i * 30, 0, i * 30 + 20, 20, kAnchorNear, kAnchorNear);
  }
  TestElement* away = AddTestChild(root, "away");
  // away lies below y 50, outside the visited rectangle.
  away->SetFrame(0, 60, 20, 80, kAnchorNear, kAnchorNear);

  UIElement* removed = nullptr;
  std::vector<std::string> visited;
  // The visitor detaches b during its own visit, and c must still be reached afterwards.
  root->VisitRect(Box2i(0, 0, 100, 50), [&](UIElement* element) {
    visited.push_back(element->GetNameText().GetData());
    if (element->GetNameText() == "b") {
      element->RemoveFromParent();
      removed = element;
    }
    return true;
  });
  EXPECT_EQ(visited, (Names{"root", "a", "b", "c"}));
  EXPECT_EQ(ChildNames(root), (Names{"a", "c", "away"}));
  ASSERT_NE(removed, nullptr);
  // b was only detached, so ScopedTree no longer reaches it and the test destroys it itself.
  removed->Destroy();

  visited.clear();
  root->VisitRect(Box2i(0, 0, 100, 100), [&](UIElement* element) {
    visited.push_back(element->GetNameText().GetData());
    return false;  // Children skipped.
  });
  EXPECT_EQ(visited, (Names{"root"}));
}

// ---- Autolayout batches ----

// Records the order in which queued operations run.
struct RunJournal {
  // Labels in the order their operations ran.
  std::vector<std::string> runs;
  UIElement::Operation Note(const char* label) {
    // Captures this, so the journal must outlive every operation it hands out; a non-zero argument
    // adds "!".
    return [this, label](uint32_t argument) {
      runs.push_back(std::string(label) + (argument == 0 ? "" : "!"));
    };
  }
};

TEST(UIElement, AutolayoutOutsideABatchRunsAtOnce) {
  auto* element = new TestElement("element");
  ScopedTree tree(element);
  RunJournal journal;
  EXPECT_FALSE(UIElement::IsInAutolayoutBatch());
  // Outside a batch both the key operation and the post-layout one run at once, in call order.
  UIElement::ProcessAutolayout(element, "op", journal.Note("now"));
  UIElement::QueuePostLayout(element, "post", journal.Note("post-now"));
  EXPECT_EQ(journal.runs, (Names{"now", "post-now"}));
  EXPECT_EQ(UIElement::EndAutolayoutBatch(), 0u);  // No batch: nothing happens.
  EXPECT_EQ(journal.runs, (Names{"now", "post-now"}));
}

TEST(UIElement, AutolayoutRunsKeysFirstInFirstOutOnceEach) {
  auto* a = new TestElement("a");
  ScopedTree treeA(a);
  auto* b = new TestElement("b");
  ScopedTree treeB(b);
  RunJournal journal;
  UIElement::BeginAutolayoutBatch();
  // Inside a batch operations are keyed by element and name; the same key again replaces the
  // operation but keeps its first place, so a-second runs where a-first was queued.
  UIElement::ProcessAutolayout(a, "layout", journal.Note("a-first"));
  UIElement::ProcessAutolayout(b, "layout", journal.Note("b"));
  UIElement::ProcessAutolayout(a, "other", journal.Note("a-other"));
  UIElement::ProcessAutolayout(a, "layout", journal.Note("a-second"));  // Replaces, keeps place.
  EXPECT_TRUE(journal.runs.empty());
  EXPECT_EQ(UIElement::EndAutolayoutBatch(), 0u);
  EXPECT_EQ(journal.runs, (Names{"a-second", "b", "a-other"}));
}

TEST(UIElement, NestedBatchCloseRunsNothing) {
  auto* element = new TestElement("element");
  ScopedTree tree(element);
  RunJournal journal;
  UIElement::BeginAutolayoutBatch();
  UIElement::BeginAutolayoutBatch();
  UIElement::ProcessAutolayout(element, "layout", journal.Note("key"));
  UIElement::QueuePostLayout(element, "redraw", journal.Note("post"));
  // EndAutolayoutBatch returns the depth left; closing the inner batch leaves 1 and runs nothing,
  // and only the outermost close runs the key queue, then the post queue.
  EXPECT_EQ(UIElement::EndAutolayoutBatch(), 1u);
  EXPECT_TRUE(journal.runs.empty());
  EXPECT_EQ(UIElement::EndAutolayoutBatch(), 0u);
  EXPECT_EQ(journal.runs, (Names{"key", "post"}));
}

TEST(UIElement, SelfRequeuingKeyStopsAfterFifteenRuns) {
  auto* element = new TestElement("element");
  ScopedTree tree(element);
  TestLogCapture log;
  int runs = 0;
  // Requeues itself under the same key on every run, so without a cap it would never stop.
  std::function<void(uint32_t)> again = [&](uint32_t) {
    ++runs;
    UIElement::ProcessAutolayout(element, "UITray::Repaginate", again);
  };
  UIElement::BeginAutolayoutBatch();
  UIElement::ProcessAutolayout(element, "UITray::Repaginate", again);
  UIElement::EndAutolayoutBatch();
  // One key runs at most 15 times per outermost batch; the next queue is skipped and logged once.
  EXPECT_EQ(runs, 15);
  EXPECT_EQ(log.Lines(), (Names{"UIElement::ProcessAutolayout> possible infinite recursion - "
                                "skipping queued autolayout operation: UITray::Repaginate"}));

  UIElement::BeginAutolayoutBatch();  // Counts start afresh in the next outermost batch.
  // A new outermost batch resets the count, so this run goes through, making 16.
  UIElement::ProcessAutolayout(element, "UITray::Repaginate", [&runs](uint32_t) { ++runs; });
  UIElement::EndAutolayoutBatch();
  EXPECT_EQ(runs, 16);
}

TEST(UIElement, OperationOfADestroyedElementNeitherRunsNorCounts) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* doomed = AddTestChild(root, "doomed");
  RunJournal journal;
  UIElement::BeginAutolayoutBatch();
  UIElement::ProcessAutolayout(doomed, "layout", journal.Note("doomed"));
  UIElement::QueuePostLayout(doomed, "redraw", journal.Note("doomed-post"));
  UIElement::ProcessAutolayout(root, "layout", journal.Note("root"));
  // Destroying after queuing drops both its key and post operations, so only root's runs.
  doomed->Destroy();
  UIElement::EndAutolayoutBatch();
  EXPECT_EQ(journal.runs, (Names{"root"}));
}

TEST(UIElement, PostLayoutRunsAfterKeysAndKeyWorkItQueuesIsDropped) {
  auto* element = new TestElement("element");
  ScopedTree tree(element);
  RunJournal journal;
  UIElement::BeginAutolayoutBatch();
  // Queues key work and another post operation; the key queue has already drained, so "late" is
  // dropped, while "post-again" still runs in the same pass.
  UIElement::QueuePostLayout(element, "UICustomControl::RedrawAsNecessary", [&](uint32_t) {
    journal.runs.push_back("post");
    UIElement::ProcessAutolayout(element, "late", journal.Note("late"));
    UIElement::QueuePostLayout(element, "post-again", journal.Note("post-again"));
  });
  UIElement::ProcessAutolayout(element, "layout", journal.Note("key"));
  UIElement::EndAutolayoutBatch();
  EXPECT_EQ(journal.runs, (Names{"key", "post", "post-again"}));

  UIElement::ProcessAutolayout(element, "late", journal.Note("after"));  // No queue is left.
  EXPECT_EQ(journal.runs, (Names{"key", "post", "post-again", "after"}));
}

TEST(UIElement, FlushRunsOnlyTheSubtreeInQueueOrderUncounted) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* panel = AddTestChild(root, "panel");
  TestElement* first = AddTestChild(panel, "first");
  TestElement* second = AddTestChild(panel, "second");
  TestElement* other = AddTestChild(root, "other");
  RunJournal journal;
  UIElement::BeginAutolayoutBatch();
  // Queue order: other, second, panel, first.
  UIElement::ProcessAutolayout(other, "layout", journal.Note("other"));
  UIElement::ProcessAutolayout(second, "layout", journal.Note("second"));
  UIElement::ProcessAutolayout(panel, "layout", journal.Note("panel"));
  UIElement::ProcessAutolayout(first, "layout", journal.Note("first"));

  // Flushing panel with false runs only its descendants' operations, in queue order, leaving panel
  // and other queued.
  UIElement::FlushAutolayoutForSubtree(panel, false);
  EXPECT_EQ(journal.runs, (Names{"second", "first"}));
  // Passing true also runs the flushed element's own operation.
  UIElement::FlushAutolayoutForSubtree(panel, true);
  EXPECT_EQ(journal.runs, (Names{"second", "first", "panel"}));

  // Runs made by a flush do not count towards the limit of the key queue.
  int flushed = 0;
  // Requeues the same key twenty times and flushes each time; if flushed runs counted, the 15-run
  // cap would stop this short of 20.
  UIElement::ProcessAutolayout(first, "repeat", [&](uint32_t) {
    for (int i = 0; i < 20; ++i) {
      UIElement::ProcessAutolayout(first, "repeat", [&flushed](uint32_t) { ++flushed; });
      UIElement::FlushAutolayoutForSubtree(root, false);
    }
    // Not flushed, so this one runs from the main queue after other.
    UIElement::ProcessAutolayout(first, "repeat", journal.Note("repeat-last"));
  });
  UIElement::EndAutolayoutBatch();
  EXPECT_EQ(flushed, 20);
  EXPECT_EQ(journal.runs, (Names{"second", "first", "panel", "other", "repeat-last"}));
}

// ---- Lookup ----

TEST(UIElement, FindElementByPathStepsThroughPassThroughElements) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* a = AddTestChild(root, "a");
  // A child named "*" serves as a's content for path lookup; w below is an adapter wrapping e.
  TestElement* aContent = AddTestChild(a, "*");
  TestElement* b = AddTestChild(aContent, "b");
  TestElement* x = AddTestChild(a, "x");
  TestElement* c = AddTestChild(root, "c");
  TestElement* d = AddTestChild(c, "d");
  TestAdapter* w = AddTestChild<TestAdapter>(root, "w");
  TestElement* e = AddTestChild(w, "e");

  // Rows show names joined with "/"; "*" alone is the element itself unless descending, when it
  // steps into a "*" child; a miss from a "*" element retries in its parent; "." unwraps adapters
  // but not "*"; an empty path or unknown name gives null.
  const struct {
    const char* name;
    UIElement* from;
    const char* path;
    bool descend;
    UIElement* expected;
  } kCases[] = {
      {"EmptyPath", root, "", true, nullptr},
      {"StarIsSelf", root, "*", false, root},
      {"StarStepsIntoContent", a, "*", true, aContent},
      {"TwoNames", root, "c/d", false, d},
      {"IntoStarContent", root, "a/b", false, b},
      {"MissFromStarRetriedInParent", aContent, "x", false, x},
      {"MissEverywhere", aContent, "nothing", false, nullptr},
      {"DotUnwrapsAdapters", root, "w/.", false, e},
      {"DotDoesNotEnterStar", root, "a/.", false, a},
      {"PlainNameUnwraps", root, "w", false, e},
      {"PlainNameDescending", root, "a", true, aContent},
      {"PlainNameNotDescending", root, "a", false, a},
      {"UnknownFirstName", root, "q/b", false, nullptr},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.from->FindElementByPath(row.path, row.descend), row.expected);
  }
}

// ---- Messages and commands ----

class CommandElement : public TestElement {
 public:
  // The journal is borrowed, not owned; answer is returned whenever the element is routed to.
  CommandElement(const char* name, std::vector<std::string>* journal, int32_t answer)
      : TestElement(name), m_visits(journal), m_answer(answer) {}

  // Only the two child-routing kinds are intercepted and recorded; every other kind goes to the
  // base class.
  int32_t RouteCommand(int32_t kind, CXMessage* query) override {
    if (kind == kRouteToChildren || kind == kRouteToEveryChild) {
      m_visits->push_back(GetNameText().GetData());
      return m_answer;
    }
    return UIElement::RouteCommand(kind, query);
  }

 private:
  std::vector<std::string>* m_visits;
  int32_t m_answer;
};

TEST(UIElement, HandleMessageAsksHandlersInOrderThenTheParent) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  std::vector<std::string> calls;
  // Handlers are asked in the order added; the first answer other than kMessageNotHandled ends the
  // search.
  child->AddMessageHandler([&calls](CXMessage&) {
    calls.push_back("first");
    return kMessageNotHandled;
  });
  child->AddMessageHandler([&calls](CXMessage& message) {
    calls.push_back("second");
    return message.GetName() == "ping" ? 7 : kMessageNotHandled;
  });
  child->AddMessageHandler([&calls](CXMessage&) {
    calls.push_back("third");
    return kMessageNotHandled;
  });
  root->AddMessageHandler([&calls](CXMessage& message) {
    calls.push_back("parent");
    return message.GetName() == "pong" ? 3 : kMessageNotHandled;
  });

  CXMessage ping("ping", nullptr);
  // second answers ping with 7, so third and the parent are never asked.
  EXPECT_EQ(child->HandleMessage(ping), 7);
  EXPECT_EQ(calls, (Names{"first", "second"}));

  calls.clear();
  CXMessage pong("pong", nullptr);
  // No child handler answers pong, so it passes up to root, which answers 3.
  EXPECT_EQ(child->HandleMessage(pong), 3);
  EXPECT_EQ(calls, (Names{"first", "second", "third", "parent"}));
}

TEST(UIElement, AppearanceChangedIsHandledEvenWithoutParent) {
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  const int boundsBefore = root->childBoundsChanged;
  CXMessage changed("UIAppearance::changed", nullptr);
  // The appearance message is answered with 0 and makes the child re-measure, which root hears.
  EXPECT_EQ(child->HandleMessage(changed), 0);
  EXPECT_EQ(root->childBoundsChanged, boundsBefore + 1);  // Re-measured.

  auto* orphan = new TestElement("orphan");
  ScopedTree orphanTree(orphan);
  // Without a parent it is still answered with 0, while any other message goes unanswered.
  EXPECT_EQ(orphan->HandleMessage(changed), 0);
  CXMessage other("something-else", nullptr);
  EXPECT_EQ(orphan->HandleMessage(other), kMessageNotHandled);
}

TEST(UIElement, RouteCommandByKind) {
  std::vector<std::string> visits;
  TestElement* root = MakeRoot(100, 100);
  ScopedTree tree(root);
  // Children in order quiet, four, nine; quiet answers kMessageNotHandled, so routing moves past
  // it.
  for (const auto& [name, answer] :
       {std::pair{"quiet", kMessageNotHandled}, std::pair{"four", 4}, std::pair{"nine", 9}}) {
    auto* child = new CommandElement(name, &visits, answer);
    root->AddChild(child, nullptr);
  }
  // Root's own handler answers everything with 11; only the self kinds reach it.
  root->AddMessageHandler([](CXMessage&) { return 11; });
  CXMessage query("edit-select-all", nullptr);

  // Children routing stops at the first answer, four; every-child routing visits all three but
  // returns the first answer; 4 is not a known kind and goes unhandled.
  const struct {
    const char* name;
    int32_t kind;
    int32_t expected;
    Names visited;
  } kCases[] = {
      {"ChildrenUntilOneAnswers", kRouteToChildren, 4, {"quiet", "four"}},
      {"SelfOne", kRouteToSelf, 11, {}},
      {"SelfTwo", kRouteToSelfAlso, 11, {}},
      {"EveryChildFirstAnswerWins", kRouteToEveryChild, 4, {"quiet", "four", "nine"}},
      {"UnknownKind", 4, kMessageNotHandled, {}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    visits.clear();
    EXPECT_EQ(root->RouteCommand(row.kind, &query), row.expected);
    EXPECT_EQ(visits, row.visited);
  }
}

TEST(UIElement, HoldNotificationsNeverGoesBelowZero) {
  auto* element = new TestElement("element");
  ScopedTree tree(element);
  // The count adds each delta and never drops below 0: 2, +0 stays 2, -5 clamps to 0, then 1 and
  // back to 0; a zero delta just reads it.
  const struct {
    int32_t delta;
    int32_t expected;
  } kSteps[] = {{2, 2}, {0, 2}, {-5, 0}, {1, 1}, {-1, 0}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.delta);
    EXPECT_EQ(element->HoldNotifications(step.delta), step.expected);
  }
}

TEST(UIElement, MetricCacheBelongsToItsThread) {
  TestElement* root = MakeRoot(120, 100);
  ScopedTree tree(root);
  int32_t value = -1;
  // With no cache open, the lookup finds nothing even after a query.
  root->GetMetric(UIElementMetric::Width, nullptr);
  EXPECT_FALSE(UIElement::FindCachedMetric(root, 9, value));  // No cache open.

  UIElement::OpenMetricCache();
  // With the cache open, the query stores the root's width, 120.
  root->GetMetric(UIElementMetric::Width, nullptr);
  EXPECT_TRUE(UIElement::FindCachedMetric(root, 9, value));
  EXPECT_EQ(value, 120);
  bool seenElsewhere = true;
  // The cache belongs to the thread that opened it, so another thread finds no entry.
  std::thread([&] {
    int32_t other = 0;
    seenElsewhere = UIElement::FindCachedMetric(root, 9, other);
  }).join();
  EXPECT_FALSE(seenElsewhere);
  // Closed so later tests start with no cache open.
  UIElement::CloseMetricCache();
}

}  // namespace
