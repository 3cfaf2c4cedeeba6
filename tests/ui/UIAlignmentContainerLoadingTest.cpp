// UIAlignmentContainerLoadingTest.cpp - a container loaded from an in-memory UX description:
// attributes, children through the factories, exports, maintained elements, the alignment
// method it names, an imported description and the style sheet its subtree sees.
#include "ui/UIAlignmentContainer.h"

#include "ui/CXUIElementFactory.h"
#include "ui/UIAlignmentMethodConstraints.h"
#include "ui/UIAlignmentMethodGrid.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/support/TestElements.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "io/TextConfig.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Translators are set up before every parse; the text is read as a TextConfig description and
// returned as a data-node value.
DNValueRef DescriptionFromText(const char* text) {
  InitialiseDNTranslators();
  return TextConfig::ReadFromString(CXString(CXStringArgument(text)));
}

// Makes a TestElement for the UX class "TestBox", whatever the family.
class TestBoxFactory final : public CXUIElementFactory {
 public:
  TestBoxFactory() : CXUIElementFactory(nullptr, "TestBox", "") {}
  // Each call returns a new element named "unnamed"; LoadsChildrenExportsAndMaintainedElements
  // expects the keys "ok" and "panel" as names, so the container renames what the factory gives
  // it.
  UIElement* Create(UIElement*, DNValueRef, UIAlignmentParent*) override {
    return new TestElement("unnamed");
  }
};

// An alignment parent without an element that serves one imported description.
class FakeAlignmentParent final : public UIAlignmentParent {
 public:
  UIElement* GetElement() override { return nullptr; }
  // Records every requested name and returns the same description whatever the name, so a test can
  // check both the request and its effect.
  DNValueRef OpenResourceStream(CXStringArgument name) override {
    requested.emplace_back(name.AsStringView());
    return imported;
  }

  // Set by the test before loading; left unset it is an empty reference.
  DNValueRef imported;
  std::vector<std::string> requested;
};

// A live 200 x 100 container under a shown window; the window destroys it at the end.
struct LoadTree {
  // Members are initialised in declaration order, so window exists before tree is built from it;
  // the container is created, added to the window and given a 200 by 100 frame at the origin
  // before any test loads into it.
  LoadTree() : window(MakeRoot<TestWindow>(400, 300, "window")), tree(window) {
    container = new UIAlignmentContainer("loaded");
    container->Create();
    window->AddChild(container, nullptr);
    container->SetFrame(0, 0, 200, 100, kAnchorNear, kAnchorNear);
  }

  TestWindow* window;
  ScopedTree tree;
  UIAlignmentContainer* container = nullptr;
};

// A set is used so the checks ignore child order and duplicate names.
std::set<std::string> ChildNames(UIElement* parent) {
  std::set<std::string> names;
  for (UIElement* child = parent->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    names.insert(child->GetNameText().GetData());
  }
  return names;
}

// The settings the attribute keys reach.
struct Settings {
  // The defaulted equality compares every member, the colour array and style string included, so
  // EXPECT_EQ can compare whole settings.
  friend bool operator==(const Settings&, const Settings&) = default;

  // The initial values are what a container reports after an empty description, as the Defaults
  // case checks.
  bool parentMayOverrideWidth = true;
  bool parentMayOverrideHeight = true;
  bool sizeHintFlexible = true;
  bool doesNotUpdateOnChildChange = false;
  bool ignoresFullSize = false;
  bool variesHeight = true;
  bool opaque = false;
  bool drawsInParent = true;
  bool debugConstraints = false;
  int32_t windowKind = kWindowKindParentPainted;
  float background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::string style;
};

// Lets gtest print both sides when settings differ; the two override flags are printed side by
// side with no separator, width first.
std::ostream& operator<<(std::ostream& out, const Settings& s) {
  return out << "override " << s.parentMayOverrideWidth << s.parentMayOverrideHeight << " flexible "
             << s.sizeHintFlexible << " no-update " << s.doesNotUpdateOnChildChange
             << " ignore-full " << s.ignoresFullSize << " varies " << s.variesHeight << " opaque "
             << s.opaque << " draws-in-parent " << s.drawsInParent << " debug "
             << s.debugConstraints << " kind " << s.windowKind << " background " << s.background[0]
             << "," << s.background[1] << "," << s.background[2] << "," << s.background[3]
             << " style '" << s.style << "'";
}

// Reads every field back from the container, copying the four background components in red, green,
// blue, alpha order.
Settings SettingsOf(UIAlignmentContainer& container) {
  Settings s;
  s.parentMayOverrideWidth = container.ParentMayOverrideMinimumWidth();
  s.parentMayOverrideHeight = container.ParentMayOverrideMinimumHeight();
  s.sizeHintFlexible = container.IsSizeHintFlexible();
  s.doesNotUpdateOnChildChange = container.DoesNotUpdateOnChildChange();
  s.ignoresFullSize = container.IgnoresFullSizeHint();
  s.variesHeight = container.DoesVaryHeightBasedOnWidth();
  s.opaque = container.IsOpaqueToMouse();
  s.drawsInParent = container.DrawsInParent();
  s.debugConstraints = container.IsDebuggingConstraints();
  s.windowKind = container.GetWindowKind();
  const CXColor& color = container.GetBackgroundColor();
  s.background[0] = color.m_r;
  s.background[1] = color.m_g;
  s.background[2] = color.m_b;
  s.background[3] = color.m_a;
  s.style = container.GetStyleName().GetData();
  return s;
}

// Each row loads its text into a fresh container and compares all settings with the defaults as
// altered by that row's lambda.
TEST(UIAlignmentContainer, AttributesSetTheirSettings) {
  const struct {
    const char* name;
    const char* text;
    void (*expect)(Settings&);  // Turns the defaults into the expected settings.
  } cases[] = {
      {"Defaults", "", [](Settings&) {}},
      // The size key wins over the width key.
      {"BothMinimums",
       "dont-allow-parent-to-override-minimum-size true\n"
       "dont-allow-parent-to-override-minimum-width false\n",
       [](Settings& s) {
         s.parentMayOverrideWidth = false;
         s.parentMayOverrideHeight = false;
       }},
      {"WidthOnly", "dont-allow-parent-to-override-minimum-width true\n",
       [](Settings& s) { s.parentMayOverrideWidth = false; }},
      {"HeightOnly", "dont-allow-parent-to-override-minimum-height true\n",
       [](Settings& s) { s.parentMayOverrideHeight = false; }},
      {"Hints",
       "hint-size-not-flexible true\nhint-ignore-full-size true\n"
       "does-not-update-on-child-change true\ndoes-vary-height-based-on-width false\n",
       [](Settings& s) {
         s.sizeHintFlexible = false;
         s.doesNotUpdateOnChildChange = true;
         s.ignoresFullSize = true;
         s.variesHeight = false;
       }},
      {"MouseAndClip", "opaque-to-mouse true\nclip-to-bounds false\n",
       [](Settings& s) {
         s.opaque = true;
         s.drawsInParent = false;
       }},
      {"DebugAndStyle", "debug-constraints true\nstyle panel\n",
       [](Settings& s) {
         s.debugConstraints = true;
         s.style = "panel";
       }},
      // Not a colour: white with no alpha, which paints nothing; windowless all the same.
      {"BackgroundNotAColour", "background-color red\n",
       [](Settings& s) {
         s.windowKind = kWindowKindWindowless;
         // Red, green and blue become 1 while alpha stays at the default 0.
         s.background[0] = s.background[1] = s.background[2] = 1.0f;
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A new tree per row keeps one row's settings from leaking into the next.
    LoadTree tree;
    // Capture starts before the load so any lines the load writes are seen.
    TestLogCapture log;
    tree.container->LoadUXDescription(DescriptionFromText(row.text), nullptr);
    Settings expected;
    row.expect(expected);
    EXPECT_EQ(SettingsOf(*tree.container), expected);
    // Debugging constraints writes the description to the log.
    const std::vector<std::string> lines = log.Lines();
    // Only the exact dump line counts, and it must appear exactly when the row expects debugging
    // on.
    const bool dumped =
        std::find(lines.begin(), lines.end(),
                  "UIAlignmentContainer::LoadAttributes> k: debug-constraints") != lines.end();
    EXPECT_EQ(dumped, expected.debugConstraints);
  }
}

// The colour is written into the parsed description as colour data instead of text, unlike the
// "red" row, so a real colour is stored along with the windowless kind.
TEST(UIAlignmentContainer, BackgroundColourMakesContainerWindowless) {
  LoadTree tree;
  const DNValueRef description = DescriptionFromText("");
  DNData color;
  ASSERT_TRUE(color.SetColor(CXColor(0.5f, 0.25f, 1.0f, 1.0f)));
  description->SetChildData(DNData::FromString("background-color"), color);
  tree.container->LoadUXDescription(description, nullptr);
  Settings expected;
  expected.windowKind = kWindowKindWindowless;
  expected.background[0] = 0.5f;
  expected.background[1] = 0.25f;
  expected.background[2] = 1.0f;
  expected.background[3] = 1.0f;
  EXPECT_EQ(SettingsOf(*tree.container), expected);
}

// One child class has no factory, one export and one maintained name point at "nowhere", and the
// alignment method is switched off so layout plays no part.
TEST(UIAlignmentContainer, LoadsChildrenExportsAndMaintainedElements) {
  TestBoxFactory factory;
  LoadTree tree;
  tree.container->LoadUXDescription(
      DescriptionFromText("children\n"
                          "{\n"
                          "  ok\n  {\n    class TestBox\n  }\n"
                          "  missing\n  {\n    class NoSuchClass\n  }\n"
                          "  panel\n  {\n    class TestBox\n  }\n"
                          "}\n"
                          "exports\n"
                          "{\n"
                          "  okay ok\n"
                          "  nothing nowhere\n"
                          "}\n"
                          "maintain-metrics-while-invisible\n"
                          "{\n"
                          "  m panel\n"
                          "  n nowhere\n"
                          "}\n"
                          "alignment-method none\n"),
      nullptr);
  // The entry whose class has no factory is skipped; the others carry their keys as names.
  EXPECT_EQ(ChildNames(tree.container), (std::set<std::string>{"ok", "panel"}));
  UIElement* ok = tree.container->FindChildByName("ok");
  UIElement* panel = tree.container->FindChildByName("panel");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(panel, nullptr);

  // Export names map to children: "okay" finds "ok", an export to a missing child finds nothing,
  // and an unknown name finds nothing.
  EXPECT_EQ(tree.container->FindNamedElement("okay"), ok);
  EXPECT_EQ(tree.container->FindNamedElement("nothing"), nullptr);
  EXPECT_EQ(tree.container->FindNamedElement("never-exported"), nullptr);
  // Only names under maintain-metrics-while-invisible count; "ok" is not listed and null is never
  // maintained.
  EXPECT_TRUE(tree.container->IsMaintainedElement(panel));
  EXPECT_FALSE(tree.container->IsMaintainedElement(ok));
  EXPECT_FALSE(tree.container->IsMaintainedElement(nullptr));

  // Exports are weak: a destroyed element is no longer found.
  ok->RemoveFromParent();
  // The element is taken out of the container before being destroyed, so only the export entry
  // could still refer to it.
  ok->Destroy();
  EXPECT_EQ(tree.container->FindNamedElement("okay"), nullptr);
}

// Rows cover a grid replacing a preset constraints method, an unknown method name clearing the
// method, a constraints block giving constraints with no alignment-method key, and naming
// constraints without any rules leaving no method.
TEST(UIAlignmentContainer, AlignmentMethodFollowsTheDescription) {
  enum class Kind { None, Grid, Constraints };
  const struct {
    const char* name;
    bool presetConstraints;  // Else no method before the load.
    const char* text;
    Kind expected;
  } cases[] = {
      {"GridReplacesConstraints", true,
       "alignment-method CXAlignmentMethodGrid\nhorizontal-pairing 2\n", Kind::Grid},
      {"UnknownNameRemovesMethod", true, "alignment-method CXAlignmentMethodTable\n", Kind::None},
      {"ConstraintsByDefault", false, "constraints\n{\n  a \"a.left = *.left + 12\"\n}\n",
       Kind::Constraints},
      {"ConstraintsWithoutRules", true, "alignment-method CXAlignmentMethodConstraints\n",
       Kind::None},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    LoadTree tree;
    if (row.presetConstraints) {
      tree.container->SetAlignmentMethod(
          std::make_unique<UIAlignmentMethodConstraints>(tree.container));
    }
    // Kept so that, where a method was preset, the test can check the load put a different one in
    // its place.
    UIAlignmentMethod* before = tree.container->GetAlignmentMethod();
    tree.container->LoadUXDescription(DescriptionFromText(row.text), nullptr);
    UIAlignmentMethod* method = tree.container->GetAlignmentMethod();
    switch (row.expected) {
      case Kind::None:
        EXPECT_EQ(method, nullptr);
        break;
      case Kind::Grid: {
        const auto* grid = dynamic_cast<UIAlignmentMethodGrid*>(method);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetSettings().horizontalPairing, 2);
        break;
      }
      case Kind::Constraints: {
        const auto* constraints = dynamic_cast<UIAlignmentMethodConstraints*>(method);
        ASSERT_NE(constraints, nullptr);
        EXPECT_EQ(constraints->GetConstraints().size(), 1u);
        break;
      }
    }
    if (before != nullptr) {
      EXPECT_NE(method, before);
    }
  }
}

// The import is requested once by name, the parent is kept as the container's alignment parent,
// and every key after children-import comes from the imported description: its child, its opaque
// setting and its grid replace the original's.
TEST(UIAlignmentContainer, ImportedDescriptionReplacesChildrenAndWinsInTheSheet) {
  TestBoxFactory factory;
  FakeAlignmentParent parent;
  parent.imported = DescriptionFromText(
      "stylesheet\n{\n  hyperlink\n  {\n    text-color 2\n  }\n}\n"
      "opaque-to-mouse true\n"
      "children\n{\n  fromImport\n  {\n    class TestBox\n  }\n}\n"
      "alignment-method CXAlignmentMethodGrid\n");
  LoadTree tree;
  tree.container->LoadUXDescription(
      DescriptionFromText("stylesheet\n{\n  hyperlink\n  {\n    text-color 1\n    underline 1\n"
                          "  }\n}\n"
                          "children-import more.ux\n"
                          "children\n{\n  fromOriginal\n  {\n    class TestBox\n  }\n}\n"
                          "alignment-method none\n"),
      &parent);
  EXPECT_EQ(parent.requested, std::vector<std::string>{"more.ux"});
  EXPECT_EQ(tree.container->GetAlignmentParent(), &parent);
  EXPECT_EQ(ChildNames(tree.container), std::set<std::string>{"fromImport"});
  EXPECT_TRUE(tree.container->IsOpaqueToMouse());
  EXPECT_NE(dynamic_cast<UIAlignmentMethodGrid*>(tree.container->GetAlignmentMethod()), nullptr);

  // The original's sheet comes before the import, so the two are merged: the imported text-color 2
  // overrides 1 while the original's underline 1 remains.
  CXStyleSheet::Query query;
  query.AddName(CXString("hyperlink"));
  const CXStyleSheet::ValueMap values = tree.container->GetStyleSheet()->Lookup(query);
  EXPECT_EQ(values.GetInt(CXString("text-color")), 2);  // The imported rule wins...
  EXPECT_EQ(values.GetInt(CXString("underline")), 1);   // ...and the original's other keys stay.
}

TEST(UIAlignmentContainer, ImportWithoutParentLoadsAnEmptyDescription) {
  TestBoxFactory factory;
  LoadTree tree;
  // With no alignment parent there is nothing to open more.ux, so "fromOriginal" after the import
  // is never created.
  tree.container->LoadUXDescription(
      DescriptionFromText("children-import more.ux\n"
                          "children\n{\n  fromOriginal\n  {\n    class TestBox\n  }\n}\n"
                          "alignment-method none\n"),
      nullptr);
  // Every key after the import is read from the (empty) imported description.
  EXPECT_TRUE(ChildNames(tree.container).empty());
}

// The container's sheet has one rule under the selector "hyperlink#desktop"; a child styled
// "hyperlink" gets test-mark 7 from it, one styled "link" gets nothing.
TEST(UIAlignmentContainer, SubtreeSeesTheContainerSheet) {
  TestBoxFactory factory;
  LoadTree tree;
  tree.container->LoadUXDescription(
      DescriptionFromText("stylesheet\n{\n"
                          "  \"hyperlink#desktop\"\n  {\n    test-mark 7\n  }\n}\n"
                          "alignment-method none\n"),
      nullptr);
  const struct {
    const char* name;
    const char* style;
    bool applies;
  } cases[] = {
      {"Link", "link", false},
      {"Hyperlink", "hyperlink", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row adds its own child, named after the row, straight under the loaded container.
    TestElement* child = AddTestChild(tree.container, row.name);
    child->SetStyle(row.style);
    const UIAppearance appearance = child->GetAppearance(nullptr);
    // The child's appearance must carry a sheet at all, since the key lookup below reads through
    // it.
    ASSERT_TRUE(appearance.GetStyleSheet());
    const CXStyleSheet::ValueMap values =
        appearance.GetStyleSheet()->Lookup(MakeElementStyleSheetQuery(child, 0));
    EXPECT_EQ(values.HasKey(CXString("test-mark")), row.applies);
    if (row.applies) {
      EXPECT_EQ(values.GetInt(CXString("test-mark")), 7);
    }
  }
}

}  // namespace
