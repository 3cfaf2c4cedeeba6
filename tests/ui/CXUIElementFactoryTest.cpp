// CXUIElementFactoryTest.cpp - choosing a factory by class, variant and family, and what
// CreateElement does with the element a factory makes.
#include "ui/CXUIElementFactory.h"

#include "ui/UIAppearanceFamilies.h"
#include "ui/UICustomControl.h"
#include "ui/UIElement.h"
#include "ui/support/TestElements.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"
#include "foundation/CXThreadLocal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// What a factory saw while it made its element.
struct FactoryLog {
  // Labels of the factories whose Create ran, in call order.
  std::vector<std::string> calls;
  // The load context's scope name as seen inside each Create.
  std::vector<std::string> scopeNames;
  // The pending parent of each new element, read inside Create before the element is returned.
  std::vector<UIElement*> pendingParents;
};

// Serves class "TestThing" for the given family and variant. The tests only construct one before
// CreateElement finds it. Its Create records what it sees and can return null or attach the
// element itself.
class TestFactory final : public CXUIElementFactory {
 public:
  TestFactory(UIAppearanceImplementationKey family,
              const char* variant,
              const char* label,
              FactoryLog* log,
              bool answersNull = false,
              bool attachesItself = false)
      : CXUIElementFactory(family, "TestThing", variant),
        m_label(label),
        m_log(log),
        m_answersNull(answersNull),
        m_attachesItself(attachesItself) {}

  // Records its label and the scope name first, so a factory that returns null still shows in the
  // log. Otherwise it makes a TestElement named by its label.
  UIElement* Create(UIElement* parent, DNValueRef, UIAlignmentParent*) override {
    m_log->calls.push_back(m_label);
    m_log->scopeNames.push_back(UXLoadContext::GetScopeName().GetData());
    if (m_answersNull) {
      return nullptr;
    }
    auto* element = new TestElement(m_label);
    m_log->pendingParents.push_back(UIElement::GetPendingParent(element));
    // With the parent set, the element is appended with AddChild(…, nullptr). CreateElement then
    // leaves it as the parent's last child.
    if (m_attachesItself && parent != nullptr) {
      parent->AddChild(element, nullptr);
    }
    return element;
  }

 private:
  const char* m_label;
  FactoryLog* m_log;
  bool m_answersNull;
  bool m_attachesItself;
};

// Builds an appearance on the current thread's generic instance, with that instance's colors and
// style sheet, and sets the style name that variant matching reads.
UIAppearance GenericAppearance(const char* styleName) {
  UIAppearanceGeneric_Instance* instance = GetGenericAppearanceInstance(CXCurrentThreadId());
  UIAppearance appearance(instance, instance->GetColors(), instance->GetStyleSheet());
  appearance.SetStyleName(styleName);
  return appearance;
}

// The same as GenericAppearance, but based on the native appearance.
UIAppearance NativeAppearance(const char* styleName) {
  UIAppearance appearance = MakeNativeAppearance();
  appearance.SetStyleName(styleName);
  return appearance;
}

struct FactorySpec {
  UIAppearanceImplementationKey family;
  const char* variant;
  const char* label;
};

// A family key is the address of its implementation object. A factory with a nullptr family serves
// any appearance in the rows below.
const UIAppearanceImplementationKey kGeneric = &UIAppearanceGeneric_Implementation;
const UIAppearanceImplementationKey kNative = &UIAppearanceWin32_Implementation;

// The label of the element made, or "" when none.
std::string MakeWith(const std::vector<FactorySpec>& specs, const UIAppearance& appearance) {
  // One log shared by all factories; MakeWith only reads the element's label.
  FactoryLog log;
  // The factories are held until MakeWith returns, so they exist during CreateElement and are
  // destroyed before the next row builds its own.
  std::vector<std::unique_ptr<TestFactory>> factories;
  for (const FactorySpec& spec : specs) {
    factories.push_back(std::make_unique<TestFactory>(spec.family, spec.variant, spec.label, &log));
  }
  // The call has no parent, no description data and no alignment parent, and uses "test" as the
  // caller name.
  UIElement* element = CXUIElementFactory::CreateElement(nullptr, appearance, "TestThing",
                                                         DNValueRef(), nullptr, "test");
  if (element == nullptr) {
    return "";
  }
  // The label is copied out before Destroy, because the element's name text is not used after
  // that.
  const std::string label = element->GetNameText().GetData();
  element->Destroy();
  return label;
}

// The rows expect this order. A variant equal to the style name wins. For "zun22", a "zun18"
// variant wins over an any-family factory with no variant. An empty style name goes straight to
// the factory with no variant. The appearance's own family comes before another family reached
// through an adapter. The reverse adapter, from native to generic, does not exist. The null
// appearance is served only by a nullptr-family factory. An unknown class makes nothing.
TEST(CXUIElementFactory, VariantPassesDecideTheFactory) {
  const struct {
    const char* name;
    std::vector<FactorySpec> factories;
    UIAppearance appearance;
    const char* expected;
  } kCases[] = {
      {"StyleNameFirst",
       {{kGeneric, "", "plain"}, {kGeneric, "dark", "dark"}},
       GenericAppearance("dark"),
       "dark"},
      {"Zun18ServesZun22",
       {{kGeneric, "zun18", "zun18"}, {nullptr, "", "plain"}},
       GenericAppearance("zun22"),
       "zun18"},
      {"Zun22BeforeZun18",
       {{kGeneric, "zun18", "zun18"}, {kGeneric, "zun22", "zun22"}},
       GenericAppearance("zun22"),
       "zun22"},
      {"EmptyStyleSkipsVariants",
       {{kGeneric, "zun18", "zun18"}, {nullptr, "", "plain"}},
       GenericAppearance(""),
       "plain"},
      {"OwnFamilyBeforeAdapter",
       {{kNative, "", "native"}, {kGeneric, "", "generic"}},
       GenericAppearance(""),
       "generic"},
      {"OtherFamilyThroughActiveAdapter",
       {{kNative, "", "native"}},
       GenericAppearance(""),
       "native"},
      {"NoAdapterFromNativeToGeneric", {{kGeneric, "", "generic"}}, NativeAppearance(""), ""},
      {"NullAppearanceHasNoFamily", {{kNative, "", "native"}}, GetNullAppearance(), ""},
      {"AnyFamilyFactoryServesNull", {{nullptr, "", "any"}}, GetNullAppearance(), "any"},
      {"UnknownClass", {}, GenericAppearance(""), ""},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MakeWith(row.factories, row.appearance), row.expected);
  }
}

TEST(CXUIElementFactory, OtherFamilyNeedsTheAdapterActiveOnThisThread) {
  // Starts as "unset", so a worker that never assigned it fails both outcomes checked below.
  std::string made = "unset";
  std::thread([&made] {
    // A worker is not the native instance's owner: the adapter is not active here.
    made = MakeWith({{kNative, "", "native"}}, GenericAppearance(""));
  }).join();
  EXPECT_EQ(made, "");
  // On the test's own thread the same request reaches the native factory through the adapter.
  EXPECT_EQ(MakeWith({{kNative, "", "native"}}, GenericAppearance("")), "native");
}

// "refusing" matches the "dark" variant and returns null. CreateElement returns that null without
// trying "fallback", so the log holds only "refusing".
TEST(CXUIElementFactory, FirstMatchIsFinalEvenWhenItAnswersNull) {
  FactoryLog log;
  TestFactory refusing(kGeneric, "dark", "refusing", &log, /*answersNull=*/true);
  TestFactory fallback(kGeneric, "", "fallback", &log);
  EXPECT_EQ(CXUIElementFactory::CreateElement(nullptr, GenericAppearance("dark"), "TestThing",
                                              DNValueRef(), nullptr, "test"),
            nullptr);
  EXPECT_EQ(log.calls, (Names{"refusing"}));
}

// With a parent, CreateElement puts an element it has to place in front of the existing children
// and shows it. Inside Create, the element's pending parent is already that parent.
TEST(CXUIElementFactory, NewElementGoesInFrontOfTheParentsChildren) {
  FactoryLog log;
  TestElement* parent = MakeRoot(100, 100, "parent");
  ScopedTree tree(parent);
  AddTestChild(parent, "existing");
  {
    TestFactory factory(nullptr, "", "made", &log);
    UIElement* made = CXUIElementFactory::CreateElement(parent, GenericAppearance(""), "TestThing",
                                                        DNValueRef(), nullptr, "test");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(parent->GetFirstChild(), made);
    EXPECT_EQ(made->GetNextSibling()->GetNameText(), "existing");
    EXPECT_TRUE(made->IsVisible());
    EXPECT_EQ(log.pendingParents, (std::vector<UIElement*>{parent}));
  }
  {
    TestFactory attaching(nullptr, "", "attached", &log, false, /*attachesItself=*/true);
    UIElement* made = CXUIElementFactory::CreateElement(parent, GenericAppearance(""), "TestThing",
                                                        DNValueRef(), nullptr, "test");
    ASSERT_NE(made, nullptr);
    // This factory attached the element itself as the last child, and CreateElement leaves that
    // placement alone.
    EXPECT_EQ(parent->GetLastChild(), made);  // The factory's own placement stays.
  }
  // Asking for the pending parent of a null element answers null.
  EXPECT_EQ(UIElement::GetPendingParent(nullptr), nullptr);
}

// The description's "visible" false hides the new element. Its "debug-name" replaces the caller
// name as the scope name during Create. Without a description the caller name is used.
TEST(CXUIElementFactory, DescriptionNamesTheScopeAndHidesTheElement) {
  FactoryLog log;
  TestFactory factory(nullptr, "", "made", &log);
  DNValueRef description = DNMemoryValue::Create();
  description->SetChildData(DNData::FromString("visible"), DNData::FromBool(false));
  description->SetChildData(DNData::FromString("debug-name"),
                            DNData::FromString("TextPromptSheet::m_textboxB"));
  UIElement* hidden = CXUIElementFactory::CreateElement(nullptr, GenericAppearance(""), "TestThing",
                                                        description, nullptr, "caller-name");
  ASSERT_NE(hidden, nullptr);
  ScopedTree hiddenTree(hidden);
  EXPECT_FALSE(hidden->IsVisible());

  UIElement* plain = CXUIElementFactory::CreateElement(nullptr, GenericAppearance(""), "TestThing",
                                                       DNValueRef(), nullptr, "caller-name");
  ASSERT_NE(plain, nullptr);
  ScopedTree plainTree(plain);
  EXPECT_TRUE(plain->IsVisible());
  EXPECT_EQ(log.scopeNames, (Names{"TextPromptSheet::m_textboxB", "caller-name"}));
  // Once CreateElement returns, no scope name remains and no autolayout batch is left open.
  EXPECT_TRUE(UXLoadContext::GetScopeName().IsEmpty());  // Closed again.
  EXPECT_FALSE(UIElement::IsInAutolayoutBatch());
}

// Makes a drawn control or a plain element, as the description's kind says.
class ClipFactory final : public CXUIElementFactory {
 public:
  // Registered for class "ClipThing" with a nullptr family and an empty variant, so any appearance
  // reaches it.
  explicit ClipFactory(bool drawn) : CXUIElementFactory(nullptr, "ClipThing", ""), m_drawn(drawn) {}

  // Returns either a windowless UICustomControl, which draws into its parent, or a plain
  // TestElement, so one description can be tried on both.
  UIElement* Create(UIElement*, DNValueRef, UIAlignmentParent*) override {
    if (m_drawn) {
      auto* control = new UICustomControl();
      control->SetWindowKind(kWindowKindWindowless);
      return control;
    }
    return new TestElement("plain");
  }

 private:
  bool m_drawn;
};

// If "clip-to-bounds" is absent or true, the element still draws in its parent. False turns this
// off, but only for the drawn control; the plain element keeps true.
TEST(CXUIElementFactory, ClipToBoundsFalseLetsOnlyDrawnControlsPaintOutside) {
  const struct {
    const char* name;
    bool drawn;
    int clipToBounds;  // -1 absent, else the boolean written.
    bool drawsInParent;
  } cases[] = {
      {"DrawnDefault", true, -1, true},
      {"DrawnTrue", true, 1, true},
      {"DrawnFalse", true, 0, false},
      {"PlainFalseUnaffected", false, 0, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ClipFactory factory(row.drawn);
    DNValueRef description = DNMemoryValue::Create();
    // Rows with -1 write nothing, which leaves the description with no "clip-to-bounds" key at
    // all.
    if (row.clipToBounds >= 0) {
      description->SetChildData(DNData::FromString("clip-to-bounds"),
                                DNData::FromBool(row.clipToBounds == 1));
    }
    UIElement* made = CXUIElementFactory::CreateElement(nullptr, GenericAppearance(""), "ClipThing",
                                                        description, nullptr, "clip");
    ASSERT_NE(made, nullptr);
    ScopedTree tree(made);
    EXPECT_EQ(made->DrawsInParent(), row.drawsInParent);
  }
}

TEST(CXUIElementFactory, LoadScopesNestAndRestore) {
  const UIAppearance outerAppearance = GenericAppearance("outer-style");
  // Outside any scope there is no style name, and the appearance falls back to the Win32 instance.
  EXPECT_FALSE(UXLoadContext::GetAppearanceStyleName().has_value());
  EXPECT_EQ(UXLoadContext::GetAppearance().GetInstance(), GetUIAppearanceWin32Instance());

  UXLoadScopeRecord outer;
  // The scope record is owned by the caller. Scopes are popped in the reverse order of pushing,
  // and each record must stay alive until it is popped.
  UXLoadContext::PushScope(outer, "outer", nullptr, &outerAppearance);
  EXPECT_EQ(UXLoadContext::GetScopeName(), "outer");
  EXPECT_EQ(UXLoadContext::GetAppearanceStyleName(), CXString("outer-style"));

  TestElement* root = MakeRoot(10, 10);
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  UXLoadScopeRecord rootScope;
  // An element scope makes the element the load root. Its scope name is empty, and its style name
  // exists but is empty, because it is the root's own and not the outer scope's.
  UXLoadContext::PushElementScope(rootScope, root);
  EXPECT_EQ(UXLoadContext::GetRootElement(), root);
  EXPECT_TRUE(UXLoadContext::GetScopeName().IsEmpty());
  EXPECT_TRUE(UXLoadContext::GetAppearanceStyleName()->IsEmpty());  // The root's own.

  UXLoadScopeRecord childScope;
  UXLoadContext::PushElementScope(childScope, child);  // Below the root: the load moves down.
  EXPECT_EQ(UXLoadContext::GetRootElement(), child);
  auto* stranger = new TestElement("stranger");
  ScopedTree strangerTree(stranger);
  UXLoadScopeRecord strangerScope;
  // An element outside the current root's subtree does not move the root.
  UXLoadContext::PushElementScope(strangerScope, stranger);  // Elsewhere: the root stays.
  EXPECT_EQ(UXLoadContext::GetRootElement(), child);
  UXLoadContext::PopScope(strangerScope);
  UXLoadContext::PopScope(childScope);
  EXPECT_EQ(UXLoadContext::GetRootElement(), root);
  UXLoadContext::PopScope(rootScope);

  // With every element scope popped there is no root, and the name of the outer named scope is
  // visible again.
  EXPECT_EQ(UXLoadContext::GetRootElement(), nullptr);
  EXPECT_EQ(UXLoadContext::GetScopeName(), "outer");
  // The autolayout batch stays open while the outer scope is open and closes when that scope is
  // popped.
  EXPECT_TRUE(UIElement::IsInAutolayoutBatch());
  UXLoadContext::PopScope(outer);
  EXPECT_FALSE(UIElement::IsInAutolayoutBatch());
  EXPECT_TRUE(UXLoadContext::GetScopeName().IsEmpty());
}

}  // namespace
