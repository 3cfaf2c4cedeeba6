// UIAlignmentParentTest.cpp - localising keys through nested alignment parents, loading an
// in-memory UX description into an element, named text styles, and resources that must stay
// inside the parent's folder.
#include "ui/UIAlignmentParent.h"

#include "ui/CXUIElementFactory.h"
#include "ui/UIAlignmentContainer.h"
#include "ui/support/TestElements.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/support/TestFolder.h"
#include "graphics/support/TestBmpFile.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/TextConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Copies a CXString into a std::string so EXPECT_EQ can compare it with a literal and print both
// sides on failure.
std::string Text(const CXString& text) {
  return std::string(text.AsArgument().AsStringView());
}

// Parses text in the TextConfig format into a description tree, initialising the DN translators
// before each read; several tests call both, so repeating the initialisation must be harmless.
DNValueRef Description(const char* text) {
  InitialiseDNTranslators();
  return TextConfig::ReadFromString(CXString(CXStringArgument(text)));
}

// An alignment parent element; destroyed with its subtree when the test ends.
UIAlignmentParentCustomControl* NewParentControl(const char* name) {
  // Made unattached: the caller hands it to a ScopedTree or adds it under another element, which
  // then takes it down with its subtree.
  auto* control = new UIAlignmentParentCustomControl();
  control->SetName(name);
  return control;
}

// Makes a TestElement for the class "ParentTestThing" and notes, while it makes it, the
// pending parent of the element being loaded into.
class ThingFactory final : public CXUIElementFactory {
 public:
  // The base constructor is given the class name "ParentTestThing", so while this factory lives
  // descriptions with that class are made by it, as the made counts below show; watched is the
  // element whose pending parent each Create records, or null for none.
  explicit ThingFactory(UIElement* watched = nullptr)
      : CXUIElementFactory(nullptr, "ParentTestThing", ""), m_watched(watched) {}

  UIElement* Create(UIElement*, DNValueRef, UIAlignmentParent*) override {
    // Counts every call across all loads while the factory lives, so two children loaded twice
    // give 4.
    ++made;
    if (m_watched != nullptr) {
      // Read at creation time, that is, in the middle of the load, when the watched element's
      // pending parent is still set.
      pendingParents.push_back(UIElement::GetPendingParent(m_watched));
    }
    return new TestElement();
  }

  int made = 0;
  std::vector<UIElement*> pendingParents;

 private:
  UIElement* m_watched;
};

// outer (alignment parent) > middle > inner (alignment parent) > leaf, and a leaf straight
// under outer; the global table knows "c" and "shared".
struct NestedParents {
  NestedParents() {
    InitialiseDNTranslators();
    DNValueRef table = DNMemoryValue::Create();
    table->SetChildData(DNData::FromString("c"), DNData::FromString("global C"));
    table->SetChildData(DNData::FromString("shared"), DNData::FromString("global shared"));
    LoadLocalisationTable(table);

    // outer and the global table both know "shared", so lookups from inside outer show which of
    // the two wins.
    outer->SetOwnString("b", "outer B");
    outer->SetOwnString("shared", "outer shared");
    inner->SetOwnString("a", "inner A");
    // "greet" refers to "name"; "loop" refers to itself, "ping" and "pong" to each other, and
    // "viaOuter" to "b", which only outer knows, to test how $(key) references expand.
    inner->SetOwnString("greet", "Hello $(name)");
    inner->SetOwnString("name", "World");
    inner->SetOwnString("loop", "x $(loop)");
    inner->SetOwnString("ping", "P[$(pong)]");
    inner->SetOwnString("pong", "Q[$(ping)]");
    inner->SetOwnString("viaOuter", "<$(b)>");
    // middle is a plain element, so innerLeaf's nearest alignment parent is inner and the next one
    // out is outer; outerLeaf sees only outer.
    outer->AddChild(middle, nullptr);
    middle->AddChild(inner, nullptr);
    inner->AddChild(innerLeaf, nullptr);
    outer->AddChild(outerLeaf, nullptr);
  }

  // Member initialisers run before the constructor body, so every pointer here exists when the
  // body links them into one tree.
  UIAlignmentParentCustomControl* outer = NewParentControl("outer");
  TestElement* middle = new TestElement("middle");
  UIAlignmentParentCustomControl* inner = NewParentControl("inner");
  TestElement* innerLeaf = new TestElement("innerLeaf");
  TestElement* outerLeaf = new TestElement("outerLeaf");
  // Declared last, so it is built after the elements it roots and destroyed first, taking outer
  // and its whole subtree with it.
  ScopedTree tree{outer};
};

TEST(UIAlignmentParent, KeysAreLocalisedByTheNearestParentThatKnowsThem) {
  NestedParents parents;
  // Has no alignment parent at all, so its lookups can only reach the global table.
  TestElement* orphan = new TestElement("orphan");
  ScopedTree orphanTree(orphan);
  // References expand once per chain: "ping" is "P[$(pong)]", pong gives "Q[$(ping)]", ping inside
  // that gives "P[$(pong)]", and that last $(pong) is left as text, giving "P[Q[P[$(pong)]]]".
  const struct {
    const char* name;
    UIElement* element;
    const char* key;
    const char* expected;
  } cases[] = {
      {"InnerOwnString", parents.innerLeaf, "a", "inner A"},
      {"OuterStringThroughInner", parents.innerLeaf, "b", "outer B"},
      {"OuterStringWinsOverGlobal", parents.innerLeaf, "shared", "outer shared"},
      {"GlobalTable", parents.innerLeaf, "c", "global C"},
      {"FoundNowhereGivesTheKey", parents.innerLeaf, "nowhere", "nowhere"},
      {"InnerStringsAreNotSeenFromOutside", parents.outerLeaf, "a", "a"},
      {"ParentItselfCounts", parents.inner, "a", "inner A"},
      {"NoParentUsesTheGlobalTable", orphan, "c", "global C"},
      {"ReferenceExpanded", parents.innerLeaf, "greet", "Hello World"},
      {"SelfReferenceExpandsOnce", parents.innerLeaf, "loop", "x x $(loop)"},
      {"MutualReferencesExpandOnceEach", parents.innerLeaf, "ping", "P[Q[P[$(pong)]]]"},
      {"ReferenceResolvedOutwards", parents.innerLeaf, "viaOuter", "<outer B>"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(UIAlignmentParent::LocaliseElementString(row.element, row.key)), row.expected);
  }
}

// The stand-by parent has no element: its strings end at the global table.
TEST(UIAlignmentParent, StandByParentIsPerThreadAndCurrent) {
  // With no scope pushed, each thread has a stand-by parent, and it is the load context's current
  // alignment parent.
  UIAlignmentParent* dummy = UIAlignmentParent_LegacySupportDummy::GetForThread();
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(UXLoadContext::GetAlignmentParent(), dummy);
  EXPECT_EQ(UIAlignmentParent_LegacySupportDummy::GetForThread(), dummy);
  EXPECT_EQ(dummy->GetElement(), nullptr);
  EXPECT_EQ(dummy->FindLocalisationParent(), nullptr);
  // A key found nowhere comes back as itself.
  EXPECT_EQ(Text(dummy->LocaliseString("unknown-key", nullptr)), "unknown-key");

  // Inside a scope the scope's parent is the thread's current one.
  NestedParents parents;
  // Pushing a scope makes its parent current for this thread; popping it brings the stand-by
  // parent back.
  UXLoadScopeRecord scope;
  UXLoadContext::PushScope(scope, "scope", parents.inner, nullptr);
  EXPECT_EQ(UIAlignmentParent_LegacySupportDummy::GetForThread(), parents.inner);
  UXLoadContext::PopScope(scope);
  EXPECT_EQ(UIAlignmentParent_LegacySupportDummy::GetForThread(), dummy);

  UIAlignmentParent* other = nullptr;
  // A second thread gets its own non-null stand-by parent, distinct from this thread's.
  std::thread([&other] { other = UIAlignmentParent_LegacySupportDummy::GetForThread(); }).join();
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, dummy);
}

TEST(UIAlignmentParent, LoadingTwiceLeavesOneRootContainer) {
  ThingFactory factory;
  UIAlignmentParentCustomControl* control = NewParentControl("control");
  ScopedTree tree(control);
  // Two children of the test class plus a debug-name, loaded twice into the same control.
  const DNValueRef description = Description(
      "debug-name \"Page\"\n"
      "children\n{\n  first\n  {\n    class ParentTestThing\n  }\n  second\n  {\n"
      "    class ParentTestThing\n  }\n}\n");

  control->LoadUXDescription("C:/ux", description, nullptr, "fallback");
  // CXSafePointer tests false once the object it points to is destroyed, which is how the second
  // load is seen to drop the first root.
  CXSafePointer<UIAlignmentContainer> firstRoot(control->GetRootContainer());
  ASSERT_TRUE(firstRoot);
  control->LoadUXDescription("C:/ux", description, nullptr, "fallback");

  EXPECT_FALSE(firstRoot);  // The first load's root was destroyed.
  UIAlignmentContainer* root = control->GetRootContainer();
  ASSERT_NE(root, nullptr);
  // The new root is the control's only child; nothing from the first load stays beside it.
  EXPECT_EQ(control->GetFirstChild(), root);
  EXPECT_EQ(control->GetLastChild(), root);
  // The root is named "*" and takes its debug name from the description's debug-name key.
  EXPECT_EQ(Text(root->GetNameText()), "*");
  EXPECT_EQ(Text(root->GetDebugName()), "Page");
  EXPECT_EQ(Text(control->GetFolder()), "C:/ux");
  EXPECT_NE(root->FindChildByName("first"), nullptr);
  EXPECT_NE(root->FindChildByName("second"), nullptr);
  EXPECT_EQ(factory.made, 4);
  // No constraint lock is left held once loading ends, and the root stretches on both axes to fill
  // the control.
  EXPECT_EQ(root->GetConstraintLockCount(), 0);
  EXPECT_EQ(root->GetHorizontalMode(), kAnchorStretch);
  EXPECT_EQ(root->GetVerticalMode(), kAnchorStretch);
}

TEST(UIAlignmentParent, RootTakesTheElementsClippingAndDebugNameDefault) {
  UIAlignmentParentCustomControl* control = NewParentControl("control");
  ScopedTree tree(control);
  // With clipping turned off on the control, the test expects the root's DrawsInParent to be
  // false, and with no debug-name key the last argument becomes the debug name.
  control->SetClipToBounds(false);
  control->LoadUXDescription("", Description(""), nullptr, "fallback");
  UIAlignmentContainer* root = control->GetRootContainer();
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->DrawsInParent());
  EXPECT_EQ(Text(root->GetDebugName()), "fallback");
}

// While an unattached element loads, the parent element it will join is its pending parent,
// so that the content resolves its appearance there; afterwards the record is gone.
TEST(UIAlignmentParent, UnattachedElementLoadsUnderItsFutureParent) {
  // host is passed to the load as the future parent while control stays unattached to it.
  TestElement* host = MakeRoot(100, 100, "host");
  ScopedTree hostTree(host);
  UIAlignmentParentCustomControl* control = NewParentControl("control");
  ScopedTree tree(control);
  ThingFactory factory(control);
  control->LoadUXDescription(
      "", Description("children\n{\n  thing\n  {\n    class ParentTestThing\n  }\n}\n"), host, "");
  // The single child was made while control's pending parent was host, and the record is cleared
  // after the load.
  EXPECT_EQ(factory.pendingParents, std::vector<UIElement*>{host});
  EXPECT_EQ(UIElement::GetPendingParent(control), nullptr);
}

TEST(UIAlignmentParent, NamedTextStylesStartFromTheDefault) {
  InitialiseDNTranslators();
  // Every named style starts as a copy of this base: face "Base Face", size 11, align 2, italic.
  CXTextStyle base;
  base.SetFontName("Base Face");
  base.SetSize(11);
  base.SetAlign(2);
  base.SetFlag(CXTextStyle::kItalic, true);
  const DNValueRef styles = Description(
      "Title\n{\n  size 20\n  bold true\n  align center\n}\n"
      "Body\n{\n  font \"Other Face\"\n  italic false\n  underline true\n"
      "  strikethrough true\n}\n"
      "Shouted\n{\n  align Center\n  weight 5.0\n}\n"
      "Quiet\n{\n  align left\n  weight -3.0\n}\n"
      "Plain\n{\n}\n");
  UIAlignmentParent::TextStyleMap map;
  // An entry already in the map under a name the description also uses is replaced, not merged:
  // Plain ends with size 11, not 99.
  map["Plain"].SetSize(99);  // Replaced by the description's entry of that name.
  UIAlignmentParent::LoadTextStyles(base, map, styles, nullptr);

  // Title adds bold to the inherited italic; Body's "italic false" clears it; "center" gives 1 and
  // "left" gives 0; weights 5.0 and -3.0 come out as 1.0 and -1.0.
  const struct {
    const char* name;
    const char* font;
    int32_t size;
    uint8_t flags;
    int32_t align;
    float weight;
  } cases[] = {
      {"Title", "Base Face", 20, CXTextStyle::kItalic | CXTextStyle::kBold, 1, 0.0f},
      {"Body", "Other Face", 11, CXTextStyle::kUnderline | CXTextStyle::kStrikethrough, 2, 0.0f},
      // "Center" is not "center": the alignment stays.
      {"Shouted", "Base Face", 11, CXTextStyle::kItalic, 2, 1.0f},
      {"Quiet", "Base Face", 11, CXTextStyle::kItalic, 0, -1.0f},
      {"Plain", "Base Face", 11, CXTextStyle::kItalic, 2, 0.0f},
  };
  // Five entries: the preset Plain was overwritten, not added twice.
  EXPECT_EQ(map.size(), std::size(cases));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CXTextStyle& style = map[CXString(row.name)];
    EXPECT_EQ(Text(style.GetFontName()), row.font);
    EXPECT_EQ(style.GetSize(), row.size);
    EXPECT_EQ(style.GetFlags(), row.flags);
    EXPECT_EQ(style.GetAlign(), row.align);
    EXPECT_EQ(style.GetWeight(), row.weight);
  }
}

// A description loaded into an alignment parent nested in another inherits the outer styles;
// its own styles of the same name replace them. Unknown names answer the default style.
TEST(UIAlignmentParent, NestedDescriptionInheritsNamedStyles) {
  UIAlignmentParentCustomControl* outer = NewParentControl("outer");
  ScopedTree tree(outer);
  // outer defines Title and Caption; inner is then placed under outer's root and loaded with outer
  // passed as its parent.
  outer->LoadUXDescription(
      "",
      Description("text-styles\n{\n  Title\n  {\n    size 20\n  }\n  Caption\n  {\n"
                  "    size 9\n  }\n}\n"),
      nullptr, "");
  UIAlignmentParentCustomControl* inner = NewParentControl("inner");
  outer->GetRootContainer()->AddChild(inner, nullptr);
  inner->LoadUXDescription("", Description("text-styles\n{\n  Title\n  {\n    size 30\n  }\n}\n"),
                           outer, "");

  // inner's own Title (30) replaces the inherited one, Caption (9) comes from outer, and outer's
  // own Title stays 20.
  EXPECT_EQ(inner->GetTextStyle("Title").GetSize(), 30);
  EXPECT_EQ(inner->GetTextStyle("Caption").GetSize(), 9);
  EXPECT_EQ(outer->GetTextStyle("Title").GetSize(), 20);
  // A missing name answers the default style object itself, not a copy of it.
  EXPECT_EQ(&inner->GetTextStyle("Missing"), &inner->GetDefaultTextStyle());

  // Loading again without the outer parent forgets what was inherited.
  inner->LoadUXDescription("", Description(""), nullptr, "");
  // Loading with a null parent drops every inherited style; an empty description adds none.
  EXPECT_TRUE(inner->GetTextStyles().empty());
}

TEST(UIAlignmentParent, FactoryMakesALiveParentInFrontOfTheChildren) {
  // Making a "CXAlignmentParent" element goes through this factory while it exists.
  CXUIElementFactory_Native_CXAlignmentParent factory;
  TestElement* host = MakeRoot(100, 100, "host");
  ScopedTree tree(host);
  TestElement* existing = AddTestChild(host, "existing");
  const struct {
    const char* name;
    const char* description;
    int32_t windowKind;
  } cases[] = {
      {"Plain", "", kWindowKindBuffered},
      {"Transparent", "transparent true\n", kWindowKindParentPainted},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each pass makes a new control under host; a description with "transparent true" gives a
    // parent-painted window instead of a buffered one.
    UIElement* made =
        CXUIElementFactory::CreateElement(host, host->GetAppearance(nullptr), "CXAlignmentParent",
                                          Description(row.description), nullptr, "");
    auto* control = dynamic_cast<UIAlignmentParentCustomControl*>(made);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->IsLive());
    // Each new control is put first among host's children and is already live.
    EXPECT_EQ(host->GetFirstChild(), control);
    // The made parent's element is the control itself.
    EXPECT_EQ(control->GetWindowKind(), row.windowKind);
    EXPECT_EQ(control->GetElement(), control);
  }
  // After two creations the child that was there first is still last, so each new control went in
  // front of it.
  EXPECT_EQ(host->GetLastChild(), existing);
}

// Relative names and names merely containing dots pass; empty names, leading slashes, drive
// letters, any colon, backslash paths, and components of "..", "..." or ".. " are refused.
TEST(UIAlignmentParent, ResourceNamesMustStayInsideTheFolder) {
  const struct {
    const char* name;
    bool contained;
  } cases[] = {
      {"picture.bmp", true},
      {"sub/picture.bmp", true},
      {"..picture.bmp", true},
      {"a..b/c", true},
      {".hidden", true},
      {"", false},
      {"/picture.bmp", false},
      {"//server/share/picture.bmp", false},
      {"C:/picture.bmp", false},
      {"C:picture.bmp", false},
      {"picture.bmp:stream", false},
      {"\\\\server\\share\\picture.bmp", false},
      {"sub\\..\\..\\picture.bmp", false},
      {"../picture.bmp", false},
      {"sub/../../picture.bmp", false},
      {"sub/..", false},
      {"..", false},
      {".../picture.bmp", false},
      {".. /picture.bmp", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(UIAlignmentParent::IsContainedResourceName(row.name), row.contained);
  }
}

// Files beside the folder are read; the same files named from outside it are not.
TEST(UIAlignmentParent, ResourcesLoadOnlyFromInsideTheFolder) {
  TestFolder folder;
  // The test folder's Windows path is turned into the form CXString paths use here; inside is its
  // "ux" subfolder.
  const CXString root = CXFileSystem::FromWindowsPath(folder.Path());
  CXString inside = root;
  AppendPathComponent(inside, "ux");
  ASSERT_TRUE(CreateDirectoryA(folder.PathOf("ux").c_str(), nullptr));
  // A one-pixel 24-bit bitmap and a one-line config ("key 7") are each written inside ux and once
  // more beside it, so the same names exist on both sides.
  const std::vector<uint8_t> bmp = MakeTestBmp24({{{0x10, 0x20, 0x30}}});
  const std::vector<uint8_t> config = {'k', 'e', 'y', ' ', '7', '\n'};
  for (const char* name : {"ux\\icon.bmp", "outside.bmp"}) {
    ASSERT_TRUE(WriteTestFile(folder.PathOf(name), bmp));
  }
  for (const char* name : {"ux\\more.txt", "outside.txt"}) {
    ASSERT_TRUE(WriteTestFile(folder.PathOf(name), config));
  }
  CXString absoluteOutside = root;
  AppendPathComponent(absoluteOutside, "outside.bmp");
  CXString absoluteText = root;
  AppendPathComponent(absoluteText, "outside.txt");

  UIAlignmentParentCustomControl* control = NewParentControl("control");
  ScopedTree tree(control);
  InitialiseDNTranslators();
  // The control's folder becomes inside; relative resource names resolve against it.
  control->LoadUXDescription(inside, Description(""), nullptr, "");

  EXPECT_TRUE(control->LoadBitmap("icon.bmp"));
  EXPECT_TRUE(control->LoadImage("icon.bmp"));
  // The text resource is read as a description tree, so its "key" reads back as 7.
  EXPECT_EQ(control->OpenResourceStream("more.txt")
                ->FindChild(DNData::FromString("key"))
                ->GetValue()
                ->GetInt(0),
            7);
  const struct {
    const char* name;
    CXString bitmap;
    CXString text;
  } nothingLoads[] = {
      {"ParentFolder", "../outside.bmp", "../outside.txt"},
      {"Absolute", absoluteOutside, absoluteText},
      {"Missing", "missing.bmp", "missing.txt"},
  };
  // Names climbing out of the folder, absolute paths to the same files and missing files all fail;
  // a failed stream is an empty tree, not null, since it is used here without a check.
  for (const auto& row : nothingLoads) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(control->LoadBitmap(row.bitmap));
    EXPECT_FALSE(control->LoadImage(row.bitmap));
    EXPECT_EQ(control->OpenResourceStream(row.text)->GetChildCount(), 0u);
  }
}

// "children-import" reads a description next to the parent's folder, never one outside it.
TEST(UIAlignmentParent, ChildrenImportStaysInsideTheFolder) {
  // part.txt holds one child of the test class and is written both inside ux and beside it.
  TestFolder folder;
  ASSERT_TRUE(CreateDirectoryA(folder.PathOf("ux").c_str(), nullptr));
  const std::string imported = "children\n{\n  thing\n  {\n    class ParentTestThing\n  }\n}\n";
  for (const char* name : {"ux\\part.txt", "part.txt"}) {
    ASSERT_TRUE(
        WriteTestFile(folder.PathOf(name), std::vector<uint8_t>(imported.begin(), imported.end())));
  }
  CXString inside = CXFileSystem::FromWindowsPath(folder.Path());
  AppendPathComponent(inside, "ux");
  // "part.txt" resolves next to the description's folder and makes one child; "../part.txt"
  // reaches the copy outside it and makes none.
  const struct {
    const char* name;
    const char* import;
    int made;
  } cases[] = {
      {"Beside", "children-import part.txt\n", 1},
      {"ParentFolder", "children-import \"../part.txt\"\n", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh factory and control per case, so made counts only that case's load.
    ThingFactory factory;
    UIAlignmentParentCustomControl* control = NewParentControl("control");
    ScopedTree tree(control);
    control->LoadUXDescription(inside, Description(row.import), nullptr, "");
    EXPECT_EQ(factory.made, row.made);
    // The named child exists exactly when the import was read.
    EXPECT_EQ(control->GetRootContainer()->FindChildByName("thing") != nullptr, row.made == 1);
  }
}

}  // namespace
