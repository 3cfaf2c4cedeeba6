// UIControlFactoriesTest.cpp - the "CXPushButton", "CXCheckbox", "CXDateTimePicker",
// "CXProgressBar", "CXProgressSpinner", "CXScrollBar" and "CXImage" factories making their
// controls from in-memory descriptions, with the defaults and with each attribute.
#include "controls/UIControlFactories.h"

#include "controls/UICheckbox.h"
#include "controls/UIDateTimeControl.h"
#include "controls/UIIconControl.h"
#include "controls/UIProgressBar.h"
#include "controls/UIProgressSpinner.h"
#include "controls/UIPushButton.h"
#include "controls/UIScrollBar.h"
#include "controls/support/ControlTestSupport.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Own strings, and pictures from memory by name.
class TestAlignmentParent : public UIAlignmentParent {
 public:
  // Titles starting with "$" in the descriptions resolve through these own strings.
  TestAlignmentParent() {
    SetOwnString(CXString("$start"), CXString("Start & play"));
    SetOwnString(CXString("$ok"), CXString("OK"));
  }
  UIElement* GetElement() override { return nullptr; }
  // Every requested name is recorded; only "button.bmp" yields an image, any other name an empty
  // reference.
  CXRefPtr<CXImage> LoadImage(CXStringArgument name) override {
    imagesAsked.emplace_back(name.GetData(), static_cast<size_t>(name.GetLength()));
    return CXString(name) == "button.bmp" ? MakeTestBmpImage(0x80) : CXRefPtr<CXImage>();
  }
  // The same for bitmaps, with "icon.bmp" the one name that yields one.
  CXRefPtr<UIBitmap> LoadBitmap(CXStringArgument name) override {
    bitmapsAsked.emplace_back(name.GetData(), static_cast<size_t>(name.GetLength()));
    return CXString(name) == "icon.bmp" ? CXMakeRef<UIBitmap>() : CXRefPtr<UIBitmap>();
  }
  std::vector<std::string> imagesAsked;
  std::vector<std::string> bitmapsAsked;
};

// Make passes the host, the native appearance, this fixture's parent for strings and images, and a
// debug name. The dynamic_cast returns null for a wrong type, which the callers' ASSERT_NE then
// catches.
class FactoryFixture {
 public:
  template <class T>
  T* Make(const char* uxClass, const DNValueRef& description) {
    UIElement* element = CXUIElementFactory::CreateElement(
        controls.host, MakeNativeAppearance(), uxClass, description, &parent, "FactoryTest");
    EXPECT_NE(element, nullptr);
    if (element != nullptr) {
      EXPECT_EQ(element->GetParent(), controls.host);
      EXPECT_TRUE(element->IsLive());
    }
    return dynamic_cast<T*>(element);
  }

  ControlHost controls;
  FactoriesStarted started;
  TestAlignmentParent parent;
};

// An empty in-memory description, so every attribute starts absent.
DNValueRef Description() {
  return DNMemoryValue::Create();
}

void Set(const DNValueRef& description, const char* key, DNData value) {
  description->SetChildData(DNData::FromString(key), std::move(value));
}

// Only the exact strings "default-action" and "cancel-action" change the kind. "help" sets the
// help flag and leaves the kind plain, and an unknown or differently cased style falls back to
// plain.
TEST(CXUIElementFactory_Native_CXPushButton, ButtonStyleGivesTheKindAndHelpFlag) {
  struct Case {
    const char* style;  // Null: absent.
    int32_t kind;
    bool help;
  };
  const Case cases[] = {
      {nullptr, kPushButtonPlain, false},
      {"default-action", kPushButtonDefault, false},
      {"cancel-action", kPushButtonCancel, false},
      {"destructive-action", kPushButtonPlain, false},
      {"help", kPushButtonPlain, true},
      {"Default-Action", kPushButtonPlain, false},  // Exact, case-sensitive.
  };
  FactoryFixture fixture;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.style != nullptr ? row.style : "(absent)");
    const DNValueRef description = Description();
    if (row.style != nullptr) {
      Set(description, "button-style", DNData::FromString(row.style));
    }
    auto* button = fixture.Make<UIPushButton>("CXPushButton", description);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetButtonKind(), row.kind);
    EXPECT_EQ(button->GetHelpFlag(), row.help);
    // Only the default kind turns into the native default-push-button style.
    const LONG_PTR style = ::GetWindowLongPtrW(button->GetHWND(), GWL_STYLE);
    EXPECT_EQ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON, row.kind == kPushButtonDefault);
  }
}

TEST(CXUIElementFactory_Native_CXPushButton, DefaultsAndEachAttribute) {
  FactoryFixture fixture;
  auto* plain = fixture.Make<UIPushButton>("CXPushButton", Description());
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->GetTitle().IsEmpty());
  EXPECT_TRUE(plain->IsEnabled());
  EXPECT_TRUE(plain->GetStyleName().IsEmpty());
  EXPECT_EQ(plain->GetImage(), nullptr);
  // With no image path the parent's LoadImage is never asked.
  EXPECT_TRUE(fixture.parent.imagesAsked.empty());  // Read only when present.

  const DNValueRef description = Description();
  // "$ok" is expected to come back as "OK" through the parent's own strings.
  Set(description, "title", DNData::FromString("$ok"));
  Set(description, "enabled", DNData::FromBool(false));
  Set(description, "text-style", DNData::FromString("big"));
  Set(description, "image-filepath", DNData::FromString("button.bmp"));
  auto* button = fixture.Make<UIPushButton>("CXPushButton", description);
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(button->GetTitle().GetData(), "OK");
  EXPECT_FALSE(button->IsEnabled());
  EXPECT_FALSE(::IsWindowEnabled(button->GetHWND()));
  EXPECT_STREQ(button->GetStyleName().GetData(), "big");
  EXPECT_NE(button->GetImage(), nullptr);
  // A loaded image switches the native button to bitmap style and gives it the bitmap.
  EXPECT_NE(::GetWindowLongPtrW(button->GetHWND(), GWL_STYLE) & BS_BITMAP, 0);
  EXPECT_NE(::SendMessageW(button->GetHWND(), BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_EQ(fixture.parent.imagesAsked, std::vector<std::string>{"button.bmp"});
}

TEST(CXUIElementFactory_Native_CXCheckbox, DefaultsAndEachAttribute) {
  FactoryFixture fixture;
  auto* plain = fixture.Make<UICheckbox>("CXCheckbox", Description());
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->GetTitle().IsEmpty());
  EXPECT_TRUE(plain->IsEnabled());
  EXPECT_FALSE(plain->IsChecked());

  const DNValueRef description = Description();
  Set(description, "title", DNData::FromString("$start"));
  Set(description, "enabled", DNData::FromBool(false));
  Set(description, "text-style", DNData::FromString("small"));
  auto* box = fixture.Make<UICheckbox>("CXCheckbox", description);
  ASSERT_NE(box, nullptr);
  // The title keeps its single ampersand, while the window text below shows it doubled.
  EXPECT_STREQ(box->GetTitle().GetData(), "Start & play");
  wchar_t text[32] = {};
  ::GetWindowTextW(box->GetHWND(), text, 32);
  EXPECT_STREQ(text, L"Start && play");
  EXPECT_FALSE(box->IsEnabled());
  EXPECT_STREQ(box->GetStyleName().GetData(), "small");
}

TEST(CXUIElementFactory_Native_CXDateTimeControl, DefaultsAndEnabled) {
  FactoryFixture fixture;
  auto* plain = fixture.Make<UIDateTimeControl>("CXDateTimePicker", Description());
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->IsEnabled());
  const DNValueRef description = Description();
  Set(description, "enabled", DNData::FromBool(false));
  auto* disabled = fixture.Make<UIDateTimeControl>("CXDateTimePicker", description);
  ASSERT_NE(disabled, nullptr);
  EXPECT_FALSE(disabled->IsEnabled());
  EXPECT_FALSE(::IsWindowEnabled(disabled->GetHWND()));
}

TEST(CXUIElementFactory_Native_CXProgressBar, DefaultsAndEachAttribute) {
  FactoryFixture fixture;
  auto* plain = fixture.Make<UIProgressBar>("CXProgressBar", Description());
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->IsDeterminate());
  EXPECT_EQ(plain->GetMinimum(), 0);
  EXPECT_EQ(plain->GetMaximum(), 1000);  // A bar made in code has 100.
  EXPECT_EQ(plain->GetValue(), 0);

  const DNValueRef description = Description();
  // Turning off "determinate" makes the bar indeterminate; minimum, maximum and value are still
  // read and kept.
  Set(description, "determinate", DNData::FromBool(false));
  Set(description, "minimum", DNData::FromInt(5));
  Set(description, "maximum", DNData::FromInt(50));
  Set(description, "value", DNData::FromInt(20));
  auto* bar = fixture.Make<UIProgressBar>("CXProgressBar", description);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->IsDeterminate());
  EXPECT_EQ(bar->GetMinimum(), 5);
  EXPECT_EQ(bar->GetMaximum(), 50);
  EXPECT_EQ(bar->GetValue(), 20);
}

TEST(CXUIElementFactory_Native_CXProgressSpinner, MakesASpinner) {
  FactoryFixture fixture;
  auto* spinner = fixture.Make<UIProgressSpinner>("CXProgressSpinner", Description());
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(spinner->GetWindowKind(), kWindowKindDirectAndParent);
}

TEST(CXUIElementFactory_Native_CXScrollBar, HorizontalChoosesTheOrientation) {
  FactoryFixture fixture;
  for (bool horizontal : {false, true}) {
    SCOPED_TRACE(horizontal);
    const DNValueRef description = Description();
    if (horizontal) {
      Set(description, "horizontal", DNData::FromBool(true));
    }
    auto* bar = fixture.Make<UIScrollBar>("CXScrollBar", description);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->IsHorizontal(), horizontal);
    // A bar is vertical unless "horizontal" is true, and that shows in the native SBS_VERT style.
    EXPECT_EQ((::GetWindowLongPtrW(bar->GetHWND(), GWL_STYLE) & SBS_VERT) != 0, !horizontal);
  }
}

TEST(CXUIElementFactory_Native_CXImage, DefaultsAndEachAttribute) {
  FactoryFixture fixture;
  auto* plain = fixture.Make<UIIconControl>("CXImage", Description());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetBitmap(), nullptr);
  EXPECT_FALSE(plain->IsClickThrough());
  EXPECT_EQ(plain->GetRenderMode(), kIconRenderStretch);
  EXPECT_STREQ(plain->GetCommandMessage().GetData(), "click");

  struct Case {
    const char* renderMode;
    int32_t mode;
  };
  // "fit" and "fill" give the same mode.
  const Case cases[] = {{"tile", 1}, {"fit", 2}, {"fill", 2}, {"exact", 4}, {"cover", 0}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.renderMode);
    const DNValueRef description = Description();
    Set(description, "image-filepath", DNData::FromString("icon.bmp"));
    Set(description, "click-through", DNData::FromBool(true));
    Set(description, "render-mode", DNData::FromString(row.renderMode));
    Set(description, "command-message", DNData::FromString("add-filter"));
    auto* icon = fixture.Make<UIIconControl>("CXImage", description);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->GetBitmap(), nullptr);
    EXPECT_TRUE(icon->IsClickThrough());
    EXPECT_EQ(icon->GetRenderMode(), row.mode);
    EXPECT_STREQ(icon->GetCommandMessage().GetData(), "add-filter");
  }
  // The plain icon asked for no bitmap, and each of the five described icons asked once, so the
  // count equals the number of cases.
  EXPECT_EQ(fixture.parent.bitmapsAsked.size(), std::size(cases));
}

}  // namespace
