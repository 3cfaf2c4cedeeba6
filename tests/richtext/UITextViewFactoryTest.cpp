// UITextViewFactoryTest.cpp - "CXEditTextView" making a live rich-text view from in-memory
// descriptions, with the defaults and with each attribute, registered by framework start-up.
#include "richtext/UITextViewFactory.h"

#include "richtext/GTextData.h"
#include "richtext/UITextView.h"
#include "controls/UIScrollBar.h"
#include "controls/UIScrollFrame.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/support/TestControls.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "io/TextConfig.h"
#include "foundation/CXGlobal.h"

#include <gtest/gtest.h>

namespace {

// Builds a UITextView through CXUIElementFactory from in-memory descriptions. It also checks that
// a CXPanorama frame binds its scroll links and wheel to a text view named as its primary view.
// Each case sets up its own window services, global factories and test host, and destroys the host
// before those go. TestAlignmentParent supplies the string that "$notes" resolves to.
// FactoriesStarted ties global initialisation and teardown to one scope, and Set writes a single
// key into a description.
class TestAlignmentParent : public UIAlignmentParent {
 public:
  // The "$notes" text attribute is looked up among this parent's own strings, which is how the
  // view's text becomes "Release notes".
  TestAlignmentParent() { SetOwnString(CXString("$notes"), CXString("Release notes")); }
  UIElement* GetElement() override { return nullptr; }
};

class FactoriesStarted {
 public:
  // InitAll registers the factories that CreateElement looks up, "CXEditTextView" and "CXPanorama"
  // among them. DeinitAll in the destructor undoes this, so each case starts with the factories
  // fresh.
  FactoriesStarted() { CXGlobalBase::InitAll(); }
  ~FactoriesStarted() { CXGlobalBase::DeinitAll(); }
  // Copying is removed so that InitAll and DeinitAll run once each per object.
  FactoriesStarted(const FactoriesStarted&) = delete;
  FactoriesStarted& operator=(const FactoriesStarted&) = delete;
};

void Set(const DNValueRef& description, const char* key, DNData value) {
  // Each key becomes a child of the description, holding its value as data.
  description->SetChildData(DNData::FromString(key), std::move(value));
}

TEST(CXUIElementFactory_Native_CXEditTextView, ReadsDefaultsAndAttributes) {
  struct Case {
    const char* name;
    bool described;
    const char* text;
    bool readOnly;
    bool multiline;
    bool plainText;
    const char* style;
  };
  // With no attributes, the view is editable, multi-line and styled, with empty text and style
  // name. With every attribute, the text is looked up, editing is off, it is single-line plain
  // text, and the style is "notes".
  const Case cases[] = {
      {"defaults: editable, multi-line, styled text", false, "", false, true, false, ""},
      {"every attribute: read-only single line of plain text", true, "Release notes", true, false,
       true, "notes"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TestWindowServices services;
    FactoriesStarted started;
    TestAlignmentParent parent;
    TestHostWindow* host = MakeTestHost();
    const DNValueRef description = DNMemoryValue::Create();
    if (row.described) {
      Set(description, "text", DNData::FromString("$notes"));
      Set(description, "frame", DNData::FromBool(true));
      Set(description, "editable", DNData::FromBool(false));
      Set(description, "multiline", DNData::FromBool(false));
      Set(description, "requires-shift-enter", DNData::FromBool(true));
      Set(description, "transparent-background", DNData::FromBool(true));
      Set(description, "style", DNData::FromString("notes"));
      Set(description, "text-style", DNData::FromString("no-such-style"));  // The default.
    }
    UIElement* element = CXUIElementFactory::CreateElement(
        host, MakeNativeAppearance(), "CXEditTextView", description, &parent, "FactoryTest");
    auto* view = dynamic_cast<UITextView*>(element);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsLive());
    // The view is placed directly under the host.
    EXPECT_EQ(static_cast<UIElement*>(view)->GetParent(), host);
    EXPECT_STREQ(view->GetText().GetData(), row.text);
    EXPECT_EQ(view->IsReadOnly(), row.readOnly);
    EXPECT_EQ(view->IsMultiline(), row.multiline);
    // Plain-text mode is recorded as an option flag on the view's document, not on the view.
    EXPECT_EQ((view->GetDocument()->GetFlags() & GTextDataOptionFlags::PlainText) != 0,
              row.plainText);
    EXPECT_STREQ(view->GetStyleName().GetData(), row.style);
    // The host is destroyed inside the loop, so its view is gone before FactoriesStarted and the
    // services are destroyed.
    host->Destroy();
  }
}

// A "CXPanorama" with a rich-text view as its primary view: the frame's bars share the view's
// rings, and the wheel over the view scrolls the frame; a view of another kind is left alone.
TEST(UITextViewScrollFrameBinding, TextViewAsPrimaryViewSharesRingsAndWheel) {
  const struct {
    const char* name;
    const char* primary;
    bool bound;
  } cases[] = {
      {"TextViewPrimary", "primary-view notes\n", true},
      {"NoPrimary", "", false},
  };
  // The translators are initialised once, before any description is parsed by TextConfig.
  InitialiseDNTranslators();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TestWindowServices services;
    FactoriesStarted started;
    TestHostWindow* host = MakeTestHost();
    // Describes a single child "notes" of class CXEditTextView. The primary-view line added after
    // it, when present, names that child.
    std::string text = "children\n{\n  notes\n  {\n    class CXEditTextView\n  }\n}\n";
    text += row.primary;
    const DNValueRef description = TextConfig::ReadFromString(CXString(text.c_str()));
    UIElement* element = CXUIElementFactory::CreateElement(
        host, MakeNativeAppearance(), "CXPanorama", description,
        UIAlignmentParent_LegacySupportDummy::GetForThread(), "BindingTest");
    auto* frame = dynamic_cast<UIScrollFrame*>(element);
    ASSERT_NE(frame, nullptr);
    // The view is found by its path within the frame's content.
    auto* view = dynamic_cast<UITextView*>(frame->GetContent()->FindElementByPath("notes", true));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(frame->GetVerticalBar(), nullptr);
    ASSERT_NE(frame->GetHorizontalBar(), nullptr);
    // A link that has been joined to the frame's bar is no longer alone. A bound view leaves the
    // wheel to the frame, and an unbound one keeps it.
    EXPECT_EQ(!view->GetVerticalLink().IsAlone(), row.bound);
    EXPECT_EQ(!view->GetHorizontalLink().IsAlone(), row.bound);
    EXPECT_EQ(view->ScrollsOnWheel(), !row.bound);
    host->Destroy();
  }
}

}  // namespace
