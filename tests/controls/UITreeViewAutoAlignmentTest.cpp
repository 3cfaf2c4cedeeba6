// UITreeViewAutoAlignmentTest.cpp - the "CXTreeView" factory: rows from a description's "rows"
// folder (duplicate keys included), row elements built from the templates the rows name, the
// height-mode names matched exactly, rows of 0 pixels without a mode and a height, and the
// selection and highlight keys.
#include "controls/UIAutoAlignedTreeView.h"

#include "controls/UICheckbox.h"
#include "controls/UIZarnStaticText.h"
#include "controls/support/ControlTestSupport.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "datanodes/DNTranslator.h"
#include "io/TextConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns a 600 x 400 test host for the length of one test and destroys it in the destructor; copying
// is deleted because two copies would destroy the same host.
class AutoAlignmentFixture {
 public:
  AutoAlignmentFixture() {
    host = MakeTestHost();
    host->SetFrame(0, 0, 600, 400, kAnchorNear, kAnchorNear);
  }
  ~AutoAlignmentFixture() { host->Destroy(); }
  AutoAlignmentFixture(const AutoAlignmentFixture&) = delete;
  AutoAlignmentFixture& operator=(const AutoAlignmentFixture&) = delete;

  // Parses the text as a description, asks the factory for a "CXTreeView" and frames the result
  // 300 x 200, so every row frame below is 300 wide.
  UITreeView_AutoAlignment* Make(const std::string& text) {
    // The translators are set up before each parse.
    InitialiseDNTranslators();
    const DNValueRef description = TextConfig::ReadFromString(CXString(text.c_str()));
    UIElement* element = CXUIElementFactory::CreateElement(
        host, MakeNativeAppearance(), "CXTreeView", description,
        UIAlignmentParent_LegacySupportDummy::GetForThread(), "TreeViewTest");
    auto* view = dynamic_cast<UITreeView_AutoAlignment*>(element);
    EXPECT_NE(view, nullptr);
    // A failed cast is recorded by the EXPECT above and null is returned, so callers ASSERT on the
    // result.
    if (view != nullptr) {
      EXPECT_TRUE(view->IsLive());
      view->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);
    }
    return view;
  }

  // Members are constructed before the constructor body creates the host and destroyed after the
  // destructor body destroys it, so services and factories outlive the host.
  TestWindowServices services;
  FactoriesStarted started;
  TestHostWindow* host = nullptr;
};

// Collects row texts by index, in row order.
std::vector<std::string> Texts(UITreeView* view) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < view->GetRowCount(); ++i) {
    texts.emplace_back(view->GetRowText(i).GetData());
  }
  return texts;
}

TEST(UITreeView_AutoAlignment, RowsComeFromTheirTemplates) {
  AutoAlignmentFixture fixture;
  int updates = 0;
  UITreeView_AutoAlignment* view = fixture.Make(
      "row-height 24\n"
      "row-templates\n{\n"
      "  header\n  {\n    class CXStaticText\n    title Heading\n  }\n"
      "  item\n  {\n    class CXCheckbox\n    title Choice\n  }\n"
      "}\n"
      "rows\n{\n  header 1\n  item 1\n  item 1\n  orphan 1\n}\n");
  ASSERT_NE(view, nullptr);
  // The handler returns kMessageNotHandled, so it only counts update messages and does not stop
  // other handlers from seeing them.
  view->AddMessageHandler([&updates](CXMessage& message) {
    updates += message.GetName().Equals("tree-view-updated") ? 1 : 0;
    return kMessageNotHandled;
  });
  // Row texts are the keys of the "rows" folder in order; the duplicate "item" is kept, and
  // "orphan" is kept even though no template has that name.
  EXPECT_EQ(Texts(view), (std::vector<std::string>{"header", "item", "item", "orphan"}));
  EXPECT_NE(dynamic_cast<UIZarnStaticText*>(view->GetRowUIElement(0, true)), nullptr);
  UIElement* first = view->GetRowUIElement(1, true);
  UIElement* second = view->GetRowUIElement(2, true);
  EXPECT_NE(dynamic_cast<UICheckbox*>(first), nullptr);
  EXPECT_NE(dynamic_cast<UICheckbox*>(second), nullptr);
  // The two "item" rows share a template but each gets an element of its own.
  EXPECT_NE(first, second) << "one element per row";
  EXPECT_EQ(first->GetParent(), view) << "placed by the view, not the factory machinery";
  // Row 1 at a row height of 24 runs from 24 to 48, across the 300-pixel width set in Make.
  EXPECT_EQ(first->GetFrameBox(), Box2i(0, 24, 300, 48));
  EXPECT_EQ(view->GetRowUIElement(3, true), nullptr) << "no such template";

  view->LoadRows(TextConfig::ReadFromString(CXString("a 1\nb 1\n")));
  // Loading a two-row folder sends a single update message, not one per row.
  EXPECT_EQ(updates, 1) << "one batch for the whole folder";
  // The loaded rows are appended to the four already present: 4 + 2 = 6.
  EXPECT_EQ(view->GetRowCount(), 6);
}

TEST(UITreeView_AutoAlignment, HeightModeNamesAreMatchedExactly) {
  struct Case {
    const char* name;
    const char* description;
    UITreeViewRowHeightMode mode;
    int32_t height;
  };
  // Only the exact lower-case names select a mode; "Unique" falls back to Fixed, shared mode
  // reports a fixed height of 0 even when 30 is given, and with neither key the fixed height is 0.
  const Case kCases[] = {
      {"Unique", "row-height-mode unique\nrow-height 30\n", UITreeViewRowHeightMode::Unique, 30},
      {"Cached", "row-height-mode cached\nrow-height 30\n", UITreeViewRowHeightMode::Cached, 30},
      {"SharedIgnoresTheHeight", "row-height-mode shared\nrow-height 30\n",
       UITreeViewRowHeightMode::Shared, 0},
      {"OtherCaseIsFixed", "row-height-mode Unique\nrow-height 30\n",
       UITreeViewRowHeightMode::Fixed, 30},
      {"OnlyAHeight", "row-height 22\n", UITreeViewRowHeightMode::Fixed, 22},
      {"Neither", "rows\n{\n  a 1\n}\n", UITreeViewRowHeightMode::Fixed, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AutoAlignmentFixture fixture;
    UITreeView_AutoAlignment* view = fixture.Make(c.description);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetRowHeightMode(), c.mode);
    EXPECT_EQ(view->GetFixedRowHeight(), c.height);
  }
}

TEST(UITreeView_AutoAlignment, WithoutModeAndHeightNoRowCanBeSelected) {
  AutoAlignmentFixture fixture;
  UITreeView_AutoAlignment* view = fixture.Make("rows\n{\n  a 1\n  b 1\n}\n");
  ASSERT_NE(view, nullptr);
  // With no mode and no height every row is 0 pixels high, so the content height is 0 as well.
  EXPECT_EQ(view->GetRowHeight(0), 0);
  EXPECT_EQ(view->GetContentHeight(true), 0);
  EXPECT_FALSE(view->CanSelectRow(0));
  // Neither the direct call nor a press at (5, 0) selects anything, since no row can be selected.
  view->SetRowSelected(0, true);
  UIInputModifiers press;
  view->MouseEvent(Vector2i(5, 0), press, kMousePress);
  EXPECT_EQ(view->CountSelectedRows(), 0);
}

TEST(UITreeView_AutoAlignment, SelectionKeysAndRowParts) {
  AutoAlignmentFixture fixture;
  UITreeView_AutoAlignment* view = fixture.Make(
      "row-height 20\nenable-multiselect false\ndraw-full-cell-highlight true\n"
      "rows\n{\n  a 1\n  b 1\n}\n");
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->HasMultipleSelection());
  EXPECT_TRUE(view->DrawsFullCellHighlight());
  // With full-cell highlight, even a point far outside the view counts as the tracked part of row
  // 1.
  EXPECT_EQ(view->HitTestRowPart(Vector2i(-50, 999), 1), UITreeViewRowPart::kTracked);
  // Row index 2 is past the two rows a and b, so nothing is hit.
  EXPECT_EQ(view->HitTestRowPart(Vector2i(5, 5), 2), UITreeViewRowPart::kNone);
  // Row 1 at 20 pixels runs from 20 to 40 across the full width of 300.
  EXPECT_EQ(view->GetRowPartRect(1, UITreeViewRowPart::kTracked), Box2i(0, 20, 300, 40));
  EXPECT_TRUE(view->GetRowPartRect(1, UITreeViewRowPart::kText).m_isEmpty);

  // A second view from the same fixture, given only a height, shows the defaults: multiple
  // selection on and full-cell highlight off.
  UITreeView_AutoAlignment* defaults = fixture.Make("row-height 20\n");
  ASSERT_NE(defaults, nullptr);
  EXPECT_TRUE(defaults->HasMultipleSelection());
  EXPECT_FALSE(defaults->DrawsFullCellHighlight());
}

}  // namespace
