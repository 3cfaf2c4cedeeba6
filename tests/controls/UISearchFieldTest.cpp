// UISearchFieldTest.cpp - the search field in a real window: placeholder and term, the change
// message that replaces the edit field's, the icon window following the field, the icon file,
// and the "CXSearchField" factory.
#include "controls/UISearchField.h"

#include "controls/support/ControlTestSupport.h"
#include "window/CXUIWindowable.h"
#include "window/support/WindowTestSupport.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/support/TestFolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A field whose focus and icon file are chosen by the test: the real keyboard focus is shared
// with the other test processes on the display.
class TestSearchField : public UISearchField {
 public:
  explicit TestSearchField(std::string path = "missing.bmp") : m_path(std::move(path)) {}
  bool HasFocus() override { return focused; }
  bool focused = false;

 protected:
  CXString GetIconPath() override { return CXString(m_path.c_str()); }

 private:
  std::string m_path;
};

// A 2 x 2, 24-bit BMP file.
void WriteTestBmp(const std::string& path) {
  const std::array<uint8_t, 70> file = MakeTestBmpFile(0);
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
}

// A field at (10, 10, 210, 34) in a shown window, with every message it sends itself recorded.
class UISearchFieldInWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    content = new CXUIWindowable();
    content->SetFrame(0, 0, 320, 200, 0, 0);
    content->Create();
    window = CXUIWindow::OpenForWindowable(content, nullptr);
    ASSERT_NE(window, nullptr);
  }

  // The edit window's focus notification, with the field's focus as the test says.
  void Focus(bool focused) {
    auto* testField = dynamic_cast<TestSearchField*>(field);
    ASSERT_NE(testField, nullptr);
    testField->focused = focused;
    ::SendMessageW(content->GetHWND(), WM_COMMAND,
                   MAKEWPARAM(0, focused ? EN_SETFOCUS : EN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(field->GetHWND()));
  }
  static bool IsShownFlag(HWND window) {
    return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
  }

  void AddField(UISearchField* made) {
    field = made;
    // Attached before it is made: the rich-edit window reports to the window it was made under.
    content->AddChild(field, nullptr);
    field->Create();
    field->SetFrame(10, 10, 210, 34, kAnchorNear, kAnchorNear);
    field->AddMessageHandler([this](CXMessage& message) {
      seen.emplace_back(message.GetName().GetData());
      return kMessageNotHandled;
    });
  }

  int Count(const char* name) const {
    int count = 0;
    for (const std::string& message : seen) {
      count += message == name ? 1 : 0;
    }
    return count;
  }
  std::wstring WindowText() const {
    wchar_t text[256] = {};
    ::GetWindowTextW(field->GetHWND(), text, 256);
    return text;
  }
  COLORREF TextColor() const {
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    ::SendMessageW(field->GetHWND(), EM_GETCHARFORMAT, SCF_SELECTION,
                   reinterpret_cast<LPARAM>(&format));
    return format.crTextColor;
  }
  RECT IconRectInContent() const {
    RECT rect = {};
    ::GetWindowRect(field->GetIconWindow(), &rect);
    ::MapWindowPoints(nullptr, ::GetParent(field->GetIconWindow()), reinterpret_cast<POINT*>(&rect),
                      2);
    return rect;
  }

  CXUIWindowable* content = nullptr;
  CXUIWindow* window = nullptr;
  UISearchField* field = nullptr;
  std::vector<std::string> seen;
};

TEST_F(UISearchFieldInWindow, PlaceholderOnlyWhileEmptyAndUnfocused) {
  AddField(new TestSearchField());
  ASSERT_NE(field->GetHWND(), nullptr);
  auto isGrey = [](COLORREF color) {
    return std::abs(GetRValue(color) - 128) <= 1 && std::abs(GetGValue(color) - 128) <= 1 &&
           std::abs(GetBValue(color) - 128) <= 1;
  };

  // Empty and unfocused: the grey placeholder, yet the term stays empty.
  EXPECT_TRUE(field->IsShowingPlaceholder());
  EXPECT_EQ(WindowText(), L" Search");
  EXPECT_TRUE(isGrey(TextColor()));
  EXPECT_TRUE(field->GetText().IsEmpty());
  CXMessageStringParam status("update-command-status", nullptr, "edit-select-all");
  EXPECT_EQ(field->HandleMessage(status), UIEditTextControl::kCommandUnavailable);

  // Focused: the window empties without a change message.
  Focus(true);
  EXPECT_FALSE(field->IsShowingPlaceholder());
  EXPECT_EQ(WindowText(), L"");
  EXPECT_FALSE(isGrey(TextColor()));
  EXPECT_EQ(Count("UISearchField::value-changed"), 0);

  // Each typed character: one value change, and the edit field's own message never escapes.
  ::SendMessageW(field->GetHWND(), WM_CHAR, L'a', 1);
  ::SendMessageW(field->GetHWND(), WM_CHAR, L'b', 1);
  EXPECT_EQ(Count("UISearchField::value-changed"), 2);
  EXPECT_EQ(Count("UIEditTextControl::text-changed"), 0);
  EXPECT_STREQ(field->GetText().GetData(), "ab");

  // Leaving with a term keeps it; leaving empty brings the placeholder back.
  Focus(false);
  EXPECT_EQ(WindowText(), L"ab");
  EXPECT_FALSE(field->IsShowingPlaceholder());
  Focus(true);
  field->SetSearchText("");
  Focus(false);
  EXPECT_EQ(WindowText(), L" Search");
  EXPECT_TRUE(field->IsShowingPlaceholder());

  // A term set from code shows in the normal style and sends nothing.
  field->SetSearchText("find");
  EXPECT_EQ(WindowText(), L"find");
  EXPECT_FALSE(isGrey(TextColor()));
  EXPECT_EQ(Count("UISearchField::value-changed"), 2);
  EXPECT_EQ(Count("UIEditTextControl::text-opened"), 0);
  EXPECT_EQ(Count("UIEditTextControl::text-closed"), 0);

  // A new placeholder shows at once while the term is empty.
  field->SetSearchText("");
  field->SetPlaceholderText(CXString("Filter"));
  EXPECT_EQ(WindowText(), L"Filter");
  EXPECT_TRUE(field->GetText().IsEmpty());
}

TEST_F(UISearchFieldInWindow, TextStyleKeepsThePlaceholderGrey) {
  AddField(new UISearchField());
  CXTextStyle red;
  red.SetColor(CXColor(1.0f, 0.0f, 0.0f, 1.0f));
  field->SetTextStyle(red);
  field->UpdatePlaceholder();
  const COLORREF placeholder = TextColor();
  EXPECT_LE(std::abs(GetRValue(placeholder) - 128), 1);
  field->SetSearchText("term");
  EXPECT_EQ(TextColor(), RGB(255, 0, 0));
}

TEST_F(UISearchFieldInWindow, IconWindowFollowsTheField) {
  AddField(new UISearchField());
  const HWND icon = field->GetIconWindow();
  ASSERT_NE(icon, nullptr);
  wchar_t className[32] = {};
  ::GetClassNameW(icon, className, 32);
  EXPECT_EQ(_wcsicmp(className, L"Static"), 0);
  EXPECT_EQ(::GetParent(icon), ::GetParent(field->GetHWND()));
  EXPECT_TRUE(IsShownFlag(icon));

  struct Case {
    const char* name;
    int32_t left, top, right, bottom;
  };
  const Case cases[] = {
      {"height 24", 10, 10, 210, 34},
      {"moved and taller", 40, 50, 140, 80},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    field->SetFrame(row.left, row.top, row.right, row.bottom, kAnchorNear, kAnchorNear);
    const int32_t height = row.bottom - row.top;
    const RECT rect = IconRectInContent();
    EXPECT_EQ(rect.top, row.top + 1);
    EXPECT_EQ(rect.bottom - rect.top, height - 2);
    EXPECT_EQ(rect.right - rect.left, height - 2);
    EXPECT_EQ(rect.right, row.right - 4);
  }

  field->SetVisible(false);
  EXPECT_FALSE(IsShownFlag(icon));
  EXPECT_FALSE(IsShownFlag(field->GetHWND()));
  field->SetVisible(true);
  EXPECT_TRUE(IsShownFlag(icon));

  EXPECT_TRUE(field->SetEnabled(false));
  EXPECT_FALSE(field->SetEnabled(false));
  EXPECT_EQ(::IsWindowEnabled(icon), FALSE);
  EXPECT_EQ(::IsWindowEnabled(field->GetHWND()), FALSE);
  EXPECT_TRUE(field->SetEnabled(true));
  EXPECT_NE(::IsWindowEnabled(icon), FALSE);

  // Out of the tree the icon is parked with the edit window; back in, it returns.
  field->RemoveFromParent();
  EXPECT_EQ(::GetParent(icon), UIWindowServices::Get().GetHoldingWindow());
  content->AddChild(field, nullptr);
  field->AttachNativeWindowToParent();
  EXPECT_EQ(::GetParent(icon), content->GetHWND());

  // The icon goes with the edit window.
  field->DestroySystemContext();
  EXPECT_EQ(field->GetIconWindow(), nullptr);
  EXPECT_EQ(::IsWindow(icon), FALSE);
}

TEST_F(UISearchFieldInWindow, IconBitmapFromFile) {
  TestFolder folder;
  const std::string present = folder.PathOf("search-icon.bmp");
  WriteTestBmp(present);
  struct Case {
    const char* name;
    std::string path;
    bool shown;
  };
  const Case cases[] = {
      {"missing file leaves the icon empty", folder.PathOf("missing.bmp"), false},
      {"present file is shown", present, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    AddField(new TestSearchField(row.path));
    ASSERT_NE(field->GetIconWindow(), nullptr);
    const LRESULT image = ::SendMessageW(field->GetIconWindow(), STM_GETIMAGE, IMAGE_BITMAP, 0);
    EXPECT_EQ(image != 0, row.shown);
    field->Destroy();
  }
}

TEST(UISearchField, DefaultIconFileMissingBesideTests) {
  // No "data/search-icon.bmp" lies beside the test program: the icon stays empty.
  TestWindowServices services;
  TestHostWindow* host = MakeTestHost();
  auto* field = new UISearchField();
  field->Create();
  host->AddChild(field, nullptr);
  field->SetFrame(0, 0, 100, 24, kAnchorNear, kAnchorNear);
  ASSERT_NE(field->GetIconWindow(), nullptr);
  EXPECT_EQ(::SendMessageW(field->GetIconWindow(), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_NE(field->GetSearchFieldMenu(), nullptr);
  EXPECT_EQ(field->GetSearchFieldMenu(), field->GetSearchFieldMenu());
  host->Destroy();
}

// ---- Factory ----

class TestAlignmentParent : public UIAlignmentParent {
 public:
  TestAlignmentParent() {
    SetOwnString(CXString("$find"), CXString("Find files"));
    SetOwnString(CXString("$term"), CXString("report"));
  }
  UIElement* GetElement() override { return nullptr; }
};

void Set(const DNValueRef& description, const char* key, DNData value) {
  description->SetChildData(DNData::FromString(key), std::move(value));
}

TEST(CXUIElementFactory_Native_CXSearchField, ReadsDefaultsAndAttributes) {
  struct Case {
    const char* name;
    bool described;
    const char* placeholder;
    const char* term;
    bool enabled;
    const char* style;
  };
  const Case cases[] = {
      {"no attributes: empty placeholder", false, "", "", true, ""},
      {"every attribute", true, "Find files", "report", false, "search"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestWindowServices services;
    FactoriesStarted started;
    TestAlignmentParent parent;
    TestHostWindow* host = MakeTestHost();
    const DNValueRef description = DNMemoryValue::Create();
    if (row.described) {
      Set(description, "placeholder-text", DNData::FromString("$find"));
      Set(description, "search-text", DNData::FromString("$term"));
      Set(description, "enabled", DNData::FromBool(false));
      Set(description, "text-style", DNData::FromString("search"));
    }
    UIElement* element = CXUIElementFactory::CreateElement(
        host, MakeNativeAppearance(), "CXSearchField", description, &parent, "FactoryTest");
    auto* field = dynamic_cast<UISearchField*>(element);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsLive());
    EXPECT_STREQ(field->GetPlaceholderText().GetData(), row.placeholder);
    EXPECT_STREQ(field->GetText().GetData(), row.term);
    EXPECT_EQ(field->IsEnabled(), row.enabled);
    EXPECT_STREQ(field->GetStyleName().GetData(), row.style);
    host->Destroy();
  }
}

}  // namespace
