// UITextControlFactoriesTest.cpp - the "CXStaticText", "CXEditText" and "CXPopupMenuButton"
// factories making their controls from in-memory descriptions, with the defaults and with
// each attribute, registered once by framework start-up.
#include "controls/UITextControlFactories.h"

#include "controls/UIEditTextControl.h"
#include "controls/UIPopupMenuButton.h"
#include "controls/UIZarnStaticText.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/support/TestControls.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/CXGlobal.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Own strings only; stands alone.
class TestAlignmentParent : public UIAlignmentParent {
 public:
  // Keys starting with $ are resolved through this parent's own strings; for example, "$greeting"
  // becomes the "Hello" the tests expect.
  TestAlignmentParent() {
    SetOwnString(CXString("$greeting"), CXString("Hello"));
    SetOwnString(CXString("$first"), CXString("First choice"));
    SetOwnString(CXString("$second"), CXString("Second choice"));
  }
  UIElement* GetElement() override { return nullptr; }
};

// Framework start-up's pass over the global holders makes the factories; shut-down's
// deletes them.
class FactoriesStarted {
 public:
  // InitAll makes the factories and DeinitAll deletes them, so each fixture gets its own pass of
  // start-up and shut-down.
  FactoriesStarted() { CXGlobalBase::InitAll(); }
  ~FactoriesStarted() { CXGlobalBase::DeinitAll(); }
  // Copying is deleted so that InitAll and DeinitAll always come as one pair.
  FactoriesStarted(const FactoriesStarted&) = delete;
  FactoriesStarted& operator=(const FactoriesStarted&) = delete;
};

// Members are built in declaration order: services, then factories, then parent. The host is made
// afterwards in the constructor body.
class FactoryFixture {
 public:
  FactoryFixture() { host = MakeTestHost(); }
  // A destructor body runs before its members are destroyed. So the host is destroyed while the
  // factories and window services still exist.
  ~FactoryFixture() { host->Destroy(); }
  FactoryFixture(const FactoryFixture&) = delete;
  FactoryFixture& operator=(const FactoryFixture&) = delete;

  template <class T>
  T* Make(const char* uxClass, const DNValueRef& description) {
    // The element is created by class name through the registered factory, under the host, with
    // parent resolving $ strings.
    UIElement* element = CXUIElementFactory::CreateElement(host, MakeNativeAppearance(), uxClass,
                                                           description, &parent, "FactoryTest");
    EXPECT_NE(element, nullptr);
    if (element != nullptr) {
      EXPECT_EQ(element->GetParent(), host);
      EXPECT_TRUE(element->IsLive());
    }
    // dynamic_cast gives null when the factory made some other type, and each caller then stops at
    // its ASSERT_NE.
    return dynamic_cast<T*>(element);
  }

  TestWindowServices services;
  FactoriesStarted started;
  TestAlignmentParent parent;
  TestHostWindow* host = nullptr;
};

// A fresh, empty in-memory description; with no keys, every attribute takes its default.
DNValueRef Description() {
  return DNMemoryValue::Create();
}

// The key is stored as string data, and value is moved into the description.
void Set(const DNValueRef& description, const char* key, DNData value) {
  description->SetChildData(DNData::FromString(key), std::move(value));
}

TEST(CXUIElementFactory_Native_CXStaticText, MakesALabelWithDefaults) {
  FactoryFixture fixture;
  auto* label = fixture.Make<UIZarnStaticText>("CXStaticText", Description());
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->GetText().IsEmpty());
  EXPECT_FALSE(label->IsWordWrapped());
  EXPECT_TRUE(label->GetAddEllipsisOnClip());
  EXPECT_FALSE(label->GetAlignRightOnClip());
  EXPECT_FALSE(label->IsClickEnabled());
  EXPECT_EQ(label->GetMinimumLines(), 1);
  EXPECT_EQ(label->GetMaximumLines(), -1);
  EXPECT_TRUE(label->GetStyleName().IsEmpty());
}

TEST(CXUIElementFactory_Native_CXStaticText, ReadsEachAttribute) {
  FactoryFixture fixture;
  const DNValueRef description = Description();
  // The text goes through the parent's strings, so the label shows "Hello".
  Set(description, "text", DNData::FromString("$greeting"));
  Set(description, "word-wrap", DNData::FromBool(true));
  Set(description, "add-ellipsis-on-clip", DNData::FromBool(false));
  Set(description, "align-right-on-clip", DNData::FromBool(true));
  Set(description, "click-enabled", DNData::FromBool(true));
  Set(description, "minimum-lines-high", DNData::FromInt(2));
  Set(description, "maximum-lines-high", DNData::FromInt(4));
  Set(description, "text-style", DNData::FromString("caption"));
  auto* label = fixture.Make<UIZarnStaticText>("CXStaticText", description);
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->GetText().GetData(), "Hello");
  EXPECT_TRUE(label->IsWordWrapped());
  EXPECT_FALSE(label->GetAddEllipsisOnClip());
  EXPECT_TRUE(label->GetAlignRightOnClip());
  EXPECT_TRUE(label->IsClickEnabled());
  EXPECT_EQ(label->GetMinimumLines(), 2);
  EXPECT_EQ(label->GetMaximumLines(), 4);
  EXPECT_STREQ(label->GetStyleName().GetData(), "caption");
}

// When allow-zero-height is present, with either value, the line keys are ignored. The minimum is
// 0 for true and 1 for false, and the maximum stays -1.
TEST(CXUIElementFactory_Native_CXStaticText, AllowZeroHeightReplacesTheLineLimits) {
  struct Case {
    const char* name;
    bool allowZeroHeight;
    int32_t minimumLines;
  };
  const Case cases[] = {{"true: no minimum", true, 0}, {"false: the default minimum", false, 1}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FactoryFixture fixture;
    const DNValueRef description = Description();
    Set(description, "allow-zero-height", DNData::FromBool(row.allowZeroHeight));
    Set(description, "minimum-lines-high", DNData::FromInt(3));  // Not read.
    Set(description, "maximum-lines-high", DNData::FromInt(3));  // Not read.
    auto* label = fixture.Make<UIZarnStaticText>("CXStaticText", description);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetMinimumLines(), row.minimumLines);
    EXPECT_EQ(label->GetMaximumLines(), -1);
  }
}

// One fixture makes two edit fields under the same host, first from an empty description and then
// from a full one.
TEST(CXUIElementFactory_Native_CXEditText, MakesAnEditFieldWithDefaultsAndAttributes) {
  FactoryFixture fixture;
  auto* plain = fixture.Make<UIEditTextControl>("CXEditText", Description());
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->GetText().IsEmpty());
  EXPECT_TRUE(plain->IsEnabled());
  EXPECT_FALSE(plain->IsPasswordMode());
  EXPECT_TRUE(plain->GetStyleName().IsEmpty());

  const DNValueRef description = Description();
  Set(description, "text", DNData::FromString("$greeting"));
  Set(description, "enabled", DNData::FromBool(false));
  Set(description, "password-field", DNData::FromBool(true));
  Set(description, "text-style", DNData::FromString("field"));
  auto* edit = fixture.Make<UIEditTextControl>("CXEditText", description);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->GetHWND(), nullptr);
  EXPECT_STREQ(edit->GetText().GetData(), "Hello");
  EXPECT_FALSE(edit->IsEnabled());
  // Being disabled reaches the native window, not just the element's own flag.
  EXPECT_FALSE(::IsWindowEnabled(edit->GetHWND()));
  EXPECT_TRUE(edit->IsPasswordMode());
  // Password mode shows '*' as the native password character.
  EXPECT_EQ(::SendMessageW(edit->GetHWND(), EM_GETPASSWORDCHAR, 0, 0), '*');
  EXPECT_STREQ(edit->GetStyleName().GetData(), "field");
}

TEST(CXUIElementFactory_Native_CXPopupMenuButton, MakesAListWithDefaultsAndMenuItems) {
  FactoryFixture fixture;
  auto* empty = fixture.Make<UIPopupMenuButton>("CXPopupMenuButton", Description());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetMenu()->GetItemCount(), 0);
  EXPECT_TRUE(empty->IsEnabled());

  const DNValueRef description = Description();
  Set(description, "enabled", DNData::FromBool(false));
  Set(description, "text-style", DNData::FromString("list"));
  // Each child of menu-items becomes one item. The child's key is the item's command, and its
  // title goes through the parent's strings.
  const DNValueRef items =
      description->FindOrCreateChild(DNData::FromString("menu-items"))->GetValueOrCreateFolder();
  items->FindOrCreateChild(DNData::FromString("pick-first"))
      ->GetValueOrCreateFolder()
      ->SetChildData(DNData::FromString("title"), DNData::FromString("$first"));
  items->FindOrCreateChild(DNData::FromString("pick-second"))
      ->GetValueOrCreateFolder()
      ->SetChildData(DNData::FromString("title"), DNData::FromString("$second"));
  auto* button = fixture.Make<UIPopupMenuButton>("CXPopupMenuButton", description);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->IsEnabled());
  EXPECT_STREQ(button->GetStyleName().GetData(), "list");
  const CXRefPtr<CXMenu> menu = button->GetMenu();
  // The items appear in the order they were added.
  ASSERT_EQ(menu->GetItemCount(), 2);
  EXPECT_STREQ(menu->GetItemTitle(0).GetData(), "First choice");
  EXPECT_STREQ(menu->GetItemCommand(0).GetData(), "pick-first");
  EXPECT_STREQ(menu->GetItemTitle(1).GetData(), "Second choice");
  // The native list shows the items only once it is refilled.
  EXPECT_EQ(::SendMessageW(button->GetHWND(), CB_GETCOUNT, 0, 0), 0);
  // SetMenu with no argument refills the native list from the current menu.
  button->SetMenu();
  EXPECT_EQ(::SendMessageW(button->GetHWND(), CB_GETCOUNT, 0, 0), 2);
}

}  // namespace
