// UITreeViewEditingTest.cpp - a text editor opened over a row of a tree view that has its own
// window in a shown host: it goes in front, takes the native focus and is announced to the row
// element; Enter commits and gives the focus back, Escape cancels, losing the focus commits,
// removing the rows commits first; a drop-down editor commits when it loses the focus; and the
// text editor's width follows its text between bounds.
#include "controls/UITreeView.h"

#include "controls/UIEditTextControlEditControl.h"
#include "controls/UIPopupMenuButtonEditControl.h"
#include "controls/support/ControlTestSupport.h"
#include "ui/support/TestElements.h"
#include "concurrency/CXWorkerHost.h"

#include <gtest/gtest.h>
#include <richedit.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Rows have plain elements that record the view's messages; part 1 of a row edits its text.
class EditingTreeView : public UITreeView {
 public:
  UIElement* CreateRowElement(int32_t row) override {
    auto* element = new TestElement(("row" + std::to_string(row)).c_str());
    element->Create();
    element->AddMessageHandler([this](CXMessage& message) {
      if (auto* part = dynamic_cast<CXMessageIntParam*>(&message)) {
        rowMessages.push_back(std::string(message.GetName().GetData()) + " " +
                              std::to_string(part->GetValue()));
      }
      return kMessageNotHandled;
    });
    return element;
  }
  UIElement* CreateEditor(int32_t row, int32_t /*part*/) override {
    if (choosesFromAList) {
      auto* list = new UIPopupMenuButtonEditControl(this);
      list->Create();
      list->SetFrame(20, row * 16, 120, row * 16 + 16, kAnchorNear, kAnchorNear);
      return list;
    }
    auto* editor = new UIEditTextControlEditControl(this, widthLimit, 2);
    editor->Create();
    editor->SetFrame(20, row * 16, 60, row * 16 + 16, kAnchorNear, kAnchorNear);
    editor->SetText(GetRowText(row).AsArgument());
    return editor;
  }
  void CommitEdit(int32_t row, int32_t part, UIElement* editor) override {
    auto* field = dynamic_cast<UIEditTextControlEditControl*>(editor);
    commits.push_back(std::to_string(row) + "/" + std::to_string(part) + " " +
                      (field != nullptr ? field->GetText().GetData() : "list"));
  }

  int32_t widthLimit = 400;
  bool choosesFromAList = false;  // A drop-down editor instead of a text field.
  std::vector<std::string> rowMessages;
  std::vector<std::string> commits;
};

// A 200 x 160 view with its own window and three rows, in a host whose windows are shown.
struct EditingFixture {
  EditingFixture() {
    view = host.Add(new EditingTreeView(), 0, 0, 200, 160);
    for (const char* text : {"alpha", "beta", "gamma"}) {
      view->InsertRow(-1, text);
    }
    for (HWND window = view->GetHWND(); window != nullptr; window = ::GetParent(window)) {
      ::ShowWindow(window, SW_SHOWNA);
    }
    view->SetFocus();
    RunQueued();
  }
  // Queued closes and native focus steps run here, after the event that queued them.
  static void RunQueued() { CXWorkerHost::GetGlobal()->DrainOwnQueue(); }
  UIEditTextControlEditControl* Open(int32_t row) {
    view->SetRowSelected(row, true);
    EXPECT_NE(view->GetRowUIElement(row, true), nullptr);
    view->OpenEditor(row, 1);
    RunQueued();
    return dynamic_cast<UIEditTextControlEditControl*>(view->GetEditor());
  }
  // The notification a rich edit sends its parent when it loses the focus (Wine's does not).
  static void FocusLeft(UIEditTextControlEditControl* editor) {
    ASSERT_NE(::GetFocus(), editor->GetHWND());
    const HWND window = editor->GetHWND();
    ::SendMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(0, EN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(window));
  }
  void Send(UIElement* editor, const char* name) {
    CXMessage message(name, editor);
    static_cast<void>(editor->HandleMessage(message));
  }

  ControlHost host;
  EditingTreeView* view = nullptr;
};

TEST(UITreeView, OpenedEditorIsInFrontFocusedAndAnnounced) {
  EditingFixture fixture;
  UIEditTextControlEditControl* editor = fixture.Open(1);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(fixture.view->GetFirstChild(), editor);
  EXPECT_EQ(::GetFocus(), editor->GetHWND());
  EXPECT_EQ(fixture.view->rowMessages,
            std::vector<std::string>{"UITreeView::opened-edit-control 1"});
  fixture.view->OpenEditor(2, 1);
  EXPECT_EQ(fixture.view->GetEditor(), editor) << "one editor at a time";
  EXPECT_EQ(fixture.view->GetEditedRow(), 1);
}

TEST(UITreeView, EditorClosesByKeyFocusAndRowRemoval) {
  struct Case {
    const char* name;
    void (*close)(EditingFixture&, UIEditTextControlEditControl*);
    std::vector<std::string> commits;
    bool viewFocused;
  };
  const Case kCases[] = {
      {"EnterCommits",
       [](EditingFixture& f, UIEditTextControlEditControl* editor) {
         f.Send(editor, "UIEditTextControl::enter");
         EditingFixture::RunQueued();  // The view takes the focus.
         EditingFixture::FocusLeft(editor);
       },
       {"1/1 beta!"},
       true},
      {"EscapeCancels",
       [](EditingFixture& f, UIEditTextControlEditControl* editor) {
         f.Send(editor, "UIEditTextControl::escape-key");
       },
       {},
       true},
      {"FocusLossCommits",
       [](EditingFixture& f, UIEditTextControlEditControl* editor) {
         ::SetFocus(f.host.host->GetHWND());
         EditingFixture::FocusLeft(editor);
       },
       {"1/1 beta!"},
       false},
      {"RemovingTheRowsCommitsFirst",
       [](EditingFixture& f, UIEditTextControlEditControl*) { f.view->RemoveAllRows(); },
       {"1/1 beta!"},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EditingFixture fixture;
    UIEditTextControlEditControl* editor = fixture.Open(1);
    ASSERT_NE(editor, nullptr);
    editor->SetText("beta!");
    fixture.view->rowMessages.clear();
    c.close(fixture, editor);
    EditingFixture::RunQueued();
    EXPECT_EQ(fixture.view->commits, c.commits);
    EXPECT_EQ(fixture.view->GetEditor(), nullptr);
    for (UIElement* child = fixture.view->GetFirstChild(); child != nullptr;
         child = child->GetNextSibling()) {
      EXPECT_EQ(dynamic_cast<UIEditTextControlEditControl*>(child), nullptr) << "it is gone";
    }
    if (c.viewFocused) {
      EXPECT_EQ(::GetFocus(), fixture.view->GetHWND());
    }
    if (fixture.view->GetRowCount() > 1) {
      EXPECT_EQ(fixture.view->rowMessages,
                std::vector<std::string>{"UITreeView::closed-edit-control 1"});
    }
  }
}

TEST(UITreeView, DropDownEditorCommitsWhenItLosesTheFocus) {
  EditingFixture fixture;
  fixture.view->choosesFromAList = true;
  fixture.view->SetRowSelected(2, true);
  fixture.view->OpenEditor(2, 1);
  auto* list = dynamic_cast<UIPopupMenuButtonEditControl*>(fixture.view->GetEditor());
  ASSERT_NE(list, nullptr);
  list->FocusLost();  // What the list's window reports when the focus leaves it.
  EXPECT_TRUE(fixture.view->commits.empty()) << "queued, not at once";
  EditingFixture::RunQueued();
  EXPECT_EQ(fixture.view->commits, std::vector<std::string>{"2/1 list"});
  EXPECT_EQ(fixture.view->GetEditor(), nullptr);
}

TEST(UITreeView, EditorWidthFollowsItsTextBetweenBounds) {
  EditingFixture fixture;
  UIEditTextControlEditControl* editor = fixture.Open(1);
  ASSERT_NE(editor, nullptr);
  const Box2i opened = editor->GetFrameBox();
  EXPECT_EQ(opened.m_x0, 20);
  EXPECT_EQ(opened.m_y1, 16 + 16 - 2 + 5) << "a short editor moves by its adjustment";
  EXPECT_EQ(opened.m_y1 - opened.m_y0, 21);

  editor->SetText("beta and a much longer text");
  const int32_t longer = editor->GetWidth();
  EXPECT_GT(longer, opened.m_x1 - opened.m_x0);
  editor->SetText(CXString(std::string(400, 'w').c_str()).AsArgument());
  EXPECT_EQ(editor->GetWidth(), 400 - 7) << "at most the limit less 20, plus 13";
  EXPECT_EQ(editor->GetFrameBox().m_y0, opened.m_y0) << "a 21-pixel editor keeps its place";

  CXMessage changed("UIEditTextControl::text-changed", editor);
  EXPECT_EQ(editor->HandleMessage(changed), 0);

  auto* narrow = new UIEditTextControlEditControl(fixture.view, 10, 0);
  narrow->SetFrame(0, 0, 50, 30, kAnchorNear, kAnchorNear);
  narrow->FitToText();
  EXPECT_EQ(narrow->GetWidth(), 13) << "a limit under 25 gives a narrow editor, not a negative one";
  EXPECT_EQ(narrow->GetHeight(), 30);
  narrow->Destroy();
}

}  // namespace
