// The rich-text view in the prompt sheet's longer-text slot: installed, it is what a new sheet
// holds, and the sheet collects its text as it would the stand-in's.
#include "richtext/TextPromptRichTextView.h"

#include "support/RichTextTestSupport.h"
#include "controls/TextPromptSheet.h"
#include "window/support/WindowTestSupport.h"
#include "foundation/CXSafePointer.h"

#include <gtest/gtest.h>

namespace {

// The view among the sheet's children, or null.
TextPromptRichTextView* FindRichTextView(UIElement* sheet) {
  // Tests TextPromptRichTextView::Install, which makes a TextPromptSheet build this view in its
  // longer-text slot. The view starts hidden. Text set on it is what the sheet's GetEnteredText
  // returns. Finishing the sheet destroys the view together with the one document it made.
  // FindRichTextView only looks at the sheet's direct children.
  for (UIElement* child = sheet->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    if (auto* view = dynamic_cast<TextPromptRichTextView*>(child)) {
      return view;
    }
  }
  return nullptr;
}

class TextPromptRichTextViewTest : public WindowTest {
 protected:
  void TearDown() override {
    // Install leaves its maker in place for every later sheet. Exchanging in null restores the
    // default before the window fixture is torn down.
    TextPromptSheet::ExchangeTextViewMaker(nullptr);
    WindowTest::TearDown();
  }
};

TEST_F(TextPromptRichTextViewTest, InstalledViewFillsTheSlotAndIsCollected) {
  TextPromptRichTextView::Install();
  auto* sheet = new TextPromptSheet(nullptr);
  sheet->Create();
  // The safe pointer becomes null once the sheet is destroyed, which is how the check below shows
  // that Finish deletes it.
  CXSafePointer<UIElement> alive(sheet);
  TextPromptRichTextView* view = FindRichTextView(sheet);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->IsVisible());

  view->SetText("Terms\nand conditions");
  view->SetVisible(true);
  EXPECT_STREQ(sheet->GetEnteredText().GetData(), "Terms\nand conditions");

  sheet->Finish(TextPromptSheet::kOkButton);
  EXPECT_EQ(alive.Get(), nullptr);
}

TEST_F(TextPromptRichTextViewTest, MessageSheetMakesOneDocumentAndDeletesIt) {
  TextPromptRichTextView::Install();
  // The counters are compared as differences, since earlier tests may already have made and
  // deleted documents.
  const int64_t made = GTextDataTestApi::Made();
  const int64_t deleted = GTextDataTestApi::Deleted();
  TextPromptSheet* sheet = TextPromptSheet::ShowMessage(nullptr, "The patch is installed.");
  CXSafePointer<UIElement> alive(sheet);
  EXPECT_EQ(GTextDataTestApi::Made() - made, 1);
  // The sheet's single document stays alive until the sheet finishes.
  EXPECT_EQ(GTextDataTestApi::Deleted() - deleted, 0);

  sheet->Finish(TextPromptSheet::kOkButton);
  ASSERT_EQ(alive.Get(), nullptr);
  EXPECT_EQ(GTextDataTestApi::Made() - made, 1);
  EXPECT_EQ(GTextDataTestApi::Deleted() - deleted, 1);
}

TEST_F(TextPromptRichTextViewTest, WithoutInstallTheSheetKeepsTheStandIn) {
  auto* sheet = new TextPromptSheet(nullptr);
  sheet->Create();
  // Without Install, the sheet has no child of this view type.
  EXPECT_EQ(FindRichTextView(sheet), nullptr);
  sheet->Finish(TextPromptSheet::kOkButton);
}

}  // namespace
