// UIAppearanceFamiliesTest.cpp - how elements resolve appearances, the two families'
// instances and their lifetimes, text styles, styled colours, queries and window operations.
//
// Each case runs as its own process, so the native instance starts unmade in every case.
#include "ui/UIAppearanceFamilies.h"
#include "ui/UICustomControl.h"

#include "ui/UIElement.h"
#include "ui/UIWindowLayer.h"
#include "ui/support/TestElements.h"
#include "concurrency/ConcurrencyTestSupport.h"
#include "concurrency/CXThread.h"
#include "foundation/CXEvent.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// A family of its own, so that the tests can see which step answered.
class TestInstance final : public UIAppearanceElementInstance {
 public:
  // Ties the instance to the family key it is given, so that FamilyOf on any appearance built from
  // it reports that family; the other base arguments are fixed values.
  explicit TestInstance(UIAppearanceImplementationKey family)
      : UIAppearanceElementInstance(family, false, -1, "test instance") {}
};

// Every GetInstance call hands out the same instance, colours and sheet and counts itself in
// calls, so a test can tell whether an appearance was resolved anew or reused by comparing the
// count before and after.
class TestFamily final : public UIAppearanceImplementation {
 public:
  // The instance is keyed by this family object itself, so FamilyOf of its appearances compares
  // equal to the address of the family.
  TestFamily()
      : m_instance(this),
        m_colors(CXRefPtr<UIAppearanceColors>::Adopt(new UIAppearanceColorsNative())),
        m_sheet(CXRefPtr<CXStyleSheet>::Adopt(new UIAppearanceCXStyleSheetNative())) {}

  // Element, parent and parent appearance are all ignored: every element of this family gets the
  // same result wherever it sits in a tree.
  void GetInstance(UIElement* /*element*/,
                   UIElement* /*parent*/,
                   const UIAppearance* /*parentAppearance*/,
                   UIAppearance& appearance) override {
    // Tests read this count before and after a lookup; a rise of one means exactly one resolution
    // reached the family.
    ++calls;
    appearance = UIAppearance(&m_instance, m_colors, m_sheet);
    // The style name marks appearances that came from here; a generic appearance has an empty
    // style name, which is how the tests tell the two apart.
    appearance.SetStyleName("test-family");
  }

  // Returned by reference so that tests can compare it with an appearance's colours and see that a
  // child shares the family's colours object.
  const CXRefPtr<UIAppearanceColors>& Colors() const { return m_colors; }

  int calls = 0;

 private:
  TestInstance m_instance;
  CXRefPtr<UIAppearanceColors> m_colors;
  CXRefPtr<CXStyleSheet> m_sheet;
};

// An element of the test family, or of no family at all.
class FamilyElement : public TestElement {
 public:
  // A null family makes an element that belongs to no family, as the orphan case needs.
  FamilyElement(const char* name, UIAppearanceImplementationKey family)
      : TestElement(name), m_family(family) {}
  // The proposed key and the parent are ignored, so the element always asks for its own family, or
  // for none when it holds nullptr.
  UIAppearanceImplementationKey ChooseAppearanceImplementation(UIAppearanceImplementationKey,
                                                               UIElement*) override {
    return m_family;
  }

 private:
  UIAppearanceImplementationKey m_family;
};

// Gives nullptr for an appearance with no instance, otherwise the implementation key of its
// instance.
UIAppearanceImplementationKey FamilyOf(const UIAppearance& appearance) {
  return appearance.GetInstance() != nullptr ? appearance.GetInstance()->GetImplementation()
                                             : nullptr;
}

TEST(UIAppearanceFamilies, ElementsResolveThroughParentsAndFamilies) {
  TestFamily family;
  auto* root = new FamilyElement("root", &family);
  ScopedTree tree(root);
  const UIAppearance rootAppearance = root->GetAppearance(nullptr);
  EXPECT_EQ(rootAppearance.GetStyleName(), "test-family");
  EXPECT_EQ(root->GetLastAppearanceInstance(), rootAppearance.GetInstance());

  auto* sameFamily = new FamilyElement("same", &family);
  root->AddChild(sameFamily, nullptr);
  const int callsBefore = family.calls;
  EXPECT_EQ(sameFamily->GetAppearance(nullptr).GetStyleName(), "test-family");
  EXPECT_EQ(family.calls, callsBefore + 1);  // Only the parent's; the child takes it over.

  auto* generic = new TestElement("generic");
  root->AddChild(generic, nullptr);
  const UIAppearance genericAppearance = generic->GetAppearance(nullptr);
  EXPECT_EQ(FamilyOf(genericAppearance), &UIAppearanceGeneric_Implementation);
  EXPECT_EQ(genericAppearance.GetColors(), family.Colors());  // Colours from the parent.
  EXPECT_TRUE(genericAppearance.GetStyleName().IsEmpty());
  // The generic instance handed out is the one kept for the calling thread, not a fresh object per
  // element.
  EXPECT_EQ(genericAppearance.GetInstance(), GetGenericAppearanceInstance(CXCurrentThreadId()));

  auto* orphan = new FamilyElement("orphan", nullptr);  // No family anywhere.
  ScopedTree orphanTree(orphan);
  EXPECT_EQ(orphan->GetAppearance(nullptr).GetInstance(), &GetNullAppearanceInstance());
  EXPECT_EQ(orphan->GetLastAppearanceInstance(), nullptr);  // The null appearance is not kept.
}

TEST(UIAppearanceFamilies, PendingParentDecidesBeforeAttachment) {
  TestFamily family;
  auto* parent = new FamilyElement("parent", &family);
  ScopedTree tree(parent);
  // With a null element the entry applies to whichever element is constructed next; the returned
  // token is what PopPendingParent needs to remove it.
  const uint64_t token = UIElement::PushPendingParent(nullptr, parent);
  auto* made = new TestElement("made");  // Takes over the entry recorded for "the next one".
  auto* second = new TestElement("second");
  ScopedTree madeTree(made);
  ScopedTree secondTree(second);
  EXPECT_EQ(UIElement::GetPendingParent(made), parent);
  EXPECT_EQ(UIElement::GetPendingParent(second), nullptr);
  // Although made is attached nowhere, it resolves against its pending parent and so shares the
  // family's colours.
  EXPECT_EQ(made->GetAppearance(nullptr).GetColors(), family.Colors());
  UIElement::PopPendingParent(token);
  EXPECT_EQ(UIElement::GetPendingParent(made), nullptr);
  // With the entry popped, made has neither a parent nor a pending one, so its colours no longer
  // come from the family.
  EXPECT_NE(made->GetAppearance(nullptr).GetColors(), family.Colors());
}

TEST(UIAppearanceFamilies, PinnedAppearanceIsResolvedOnce) {
  TestFamily family;
  auto* element = new FamilyElement("element", &family);
  ScopedTree tree(element);
  // Pushed twice, so a single pop still leaves the element pinned; the pin only ends at the second
  // pop.
  UIElement::PushAppearanceOverride(element);
  UIElement::PushAppearanceOverride(element);
  // Counted after pinning: repeated lookups with the element's own parent must not reach the
  // family again.
  const int callsPinned = family.calls;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(element->GetAppearance(nullptr).GetStyleName(), "test-family");
  }
  EXPECT_EQ(family.calls, callsPinned);

  auto* otherParent = new TestElement("other");
  ScopedTree otherTree(otherParent);
  // Passing a parent other than its own bypasses the pin and resolves through the family once
  // more.
  element->GetAppearance(otherParent);  // Another parent than its own: resolved anew.
  EXPECT_EQ(family.calls, callsPinned + 1);

  UIElement::PopAppearanceOverride(element);
  element->GetAppearance(nullptr);
  EXPECT_EQ(family.calls, callsPinned + 1);  // Still pinned once.
  UIElement::PopAppearanceOverride(element);
  element->GetAppearance(nullptr);
  EXPECT_EQ(family.calls, callsPinned + 2);
}

// Constants set on the element override the same keys of the sheet, while keys it does not set
// still come from the native sheet underneath.
TEST(UIAppearanceFamilies, StyleConstantsCascadeOverTheSheet) {
  auto* element = new TestElement("element");
  ScopedTree tree(element);
  const CXColor red(1.0f, 0.0f, 0.0f, 1.0f);
  DNData redValue;
  // The result of SetColor is discarded; the cast to void only marks that as deliberate.
  static_cast<void>(redValue.SetColor(red));  // Always succeeds.
  element->SetStyleConstant("text-color", redValue);
  element->SetStyleConstant("accent", DNData::FromInt(3));
  const UIAppearance appearance = element->GetAppearance(nullptr);
  // A flags value of zero asks for no extra query names; compare kStyleQueryPrint in the query
  // test.
  const CXStyleSheet::ValueMap values =
      appearance.GetStyleSheet()->Lookup(MakeElementStyleSheetQuery(element, 0));
  EXPECT_TRUE(CXColor::Equals(values.GetColor("text-color", CXColor()), red));
  EXPECT_EQ(values.GetInt("accent"), 3);
  EXPECT_TRUE(values.HasKey("background-color"));  // Still from the native sheet.
}

// Asks for its own generic instance, then waits until the test lets it end.
class GenericInstanceThread final : public CXThread {
 public:
  GenericInstanceThread() : CXThread("generic-instance-probe") {}
  // Setting m_release before Stop ends Proc's wait at once, so a test that fails early does not
  // hold the destructor until the deadline.
  ~GenericInstanceThread() override {
    m_release.Set();
    Stop();
  }

  // Both lookups and the id are recorded before m_asked is set; the thread then stays alive so its
  // instance still exists while the test checks it.
  void Proc() override {
    m_id = CXCurrentThreadId();
    m_first = GetGenericAppearanceInstance(m_id);
    m_second = GetGenericAppearanceInstance(m_id);
    m_asked.Set();
    m_release.WaitUntil(TestDeadline());
  }

  CXEvent m_asked;
  CXEvent m_release;
  // Atomic because the worker writes these and the test thread reads them.
  std::atomic<int64_t> m_id{0};
  std::atomic<UIAppearanceGeneric_Instance*> m_first{nullptr};
  std::atomic<UIAppearanceGeneric_Instance*> m_second{nullptr};
};

TEST(UIAppearanceFamilies, GenericInstanceIsOnePerThreadAndEndsWithIt) {
  ScopedThreadRegistry registry;
  GenericInstanceThread thread;
  thread.Start();
  ASSERT_TRUE(thread.m_asked.WaitUntil(TestDeadline()));
  const int64_t id = thread.m_id;
  ASSERT_NE(thread.m_first.load(), nullptr);
  EXPECT_EQ(thread.m_first.load(), thread.m_second.load());
  EXPECT_EQ(GetGenericAppearanceInstance(id), thread.m_first.load());  // Same from here.
  // An id other than the worker's yields a different instance.
  EXPECT_NE(GetGenericAppearanceInstance(-1), thread.m_first.load());
  EXPECT_EQ(thread.m_first.load()->GetOwnerThreadId(), id);
  EXPECT_TRUE(HasGenericAppearanceInstance(id));

  thread.m_release.Set();
  // Stop waits for the thread to end; afterwards the instance kept for its id must be gone.
  thread.Stop();
  EXPECT_FALSE(HasGenericAppearanceInstance(id));
}

TEST(UIAppearanceFamilies, Win32InstanceIsMadeOnlyByTheMainThread) {
  // Called here first so that the test thread becomes the main thread and the std::thread workers
  // below are not.
  CXThread::GetMainThreadId();  // This thread is the main one.
  // Starts as a non-null marker, so a nullptr afterwards can only have come from the worker's
  // call.
  UIAppearanceWin32_Instance* fromWorker = reinterpret_cast<UIAppearanceWin32_Instance*>(1);
  UIAppearanceInstance* workerRecordInstance = nullptr;
  std::thread([&] {
    fromWorker = GetUIAppearanceWin32Instance();
    // On a worker, before the main thread has made the native instance, the native appearance
    // falls back to the shared null instance rather than holding a null pointer.
    workerRecordInstance = MakeNativeAppearance().GetInstance();
  }).join();
  EXPECT_EQ(fromWorker, nullptr);
  EXPECT_EQ(workerRecordInstance, &GetNullAppearanceInstance());  // Never a null instance.

  UIAppearanceWin32_Instance* fromMain = GetUIAppearanceWin32Instance();
  ASSERT_NE(fromMain, nullptr);
  EXPECT_EQ(fromMain->GetImplementation(), &UIAppearanceWin32_Implementation);
  // Once the main thread has made the instance, a worker receives that same object instead of
  // nullptr.
  std::thread([&] { fromWorker = GetUIAppearanceWin32Instance(); }).join();
  EXPECT_EQ(fromWorker, fromMain);
}

TEST(UIAppearanceFamilies, GenericToNativeAdapterIsActiveOnTheMainThreadOnly) {
  UIAppearanceImplementationAdapter* adapter = UIAppearanceImplementationAdapter::Find(
      &UIAppearanceGeneric_Implementation, &UIAppearanceWin32_Implementation);
  ASSERT_NE(adapter, nullptr);
  // Active on this thread, the main one; the same adapter reports inactive when asked from a
  // worker.
  EXPECT_TRUE(adapter->IsActive());
  bool activeOnWorker = true;
  std::thread([&] { activeOnWorker = adapter->IsActive(); }).join();
  EXPECT_FALSE(activeOnWorker);

  auto* child = new TestElement("child");
  ScopedTree tree(child);
  // A plain test element is not a native control, so the adapter returns nullptr instead of a
  // wrapper.
  EXPECT_EQ(adapter->WrapElement(child, nullptr), nullptr);  // Not a native control.
}

TEST(UIAppearanceFamilies, TextStylesResolveFromTheAppearance) {
  const UIAppearance native = MakeNativeAppearance();
  ASSERT_EQ(native.GetInstance(), GetUIAppearanceWin32Instance());
  CXTextStyleCache* const ownCache = &native.GetInstance()->GetFontCache();

  // An empty style is completed with the native font name and size and is tied to the instance's
  // own font cache.
  const CXTextStyle empty = native.ResolveTextStyle(CXTextStyle());
  EXPECT_EQ(empty.GetFontName(), "Segoe UI");
  EXPECT_EQ(empty.GetSize(), 12);
  EXPECT_EQ(empty.GetFontCache(), ownCache);

  CXTextStyle named;
  named.SetFontName("Courier New");
  named.SetSize(20);
  // A style that already names a font and size keeps both; only what is missing gets filled in.
  const CXTextStyle kept = native.ResolveTextStyle(named);
  EXPECT_EQ(kept.GetFontName(), "Courier New");
  EXPECT_EQ(kept.GetSize(), 20);

  auto* root = new TestElement("root");  // A generic root starts from the native text.
  ScopedTree tree(root);
  const CXTextStyle generic = root->GetAppearance(nullptr).ResolveTextStyle(CXTextStyle());
  EXPECT_EQ(generic.GetFontName(), "Segoe UI");
  EXPECT_EQ(generic.GetSize(), 12);
}

TEST(UIAppearanceFamilies, FontOfAnotherCacheIsReplaced) {
  const UIAppearance native = MakeNativeAppearance();
  CXTextStyleCache otherCache;
  CXTextStyle style;
  style.SetFontName("Segoe UI");
  style.SetSize(12);
  // CreateFont ties the style to otherCache, which the assertion below confirms before resolving.
  style.CreateFont(&otherCache);
  ASSERT_EQ(style.GetFontCache(), &otherCache);

  // Resolving, and completing below, both replace a font from a foreign cache with one from the
  // instance's own cache, even though name and size already match.
  const CXTextStyle resolved = native.ResolveTextStyle(style);
  EXPECT_EQ(resolved.GetFontCache(), &native.GetInstance()->GetFontCache());
  const CXTextStyle completed = native.GetInstance()->CompleteTextStyle(style);
  EXPECT_EQ(completed.GetFontCache(), &native.GetInstance()->GetFontCache());
}

TEST(UIAppearanceFamilies, StyledColorResolvesThroughTheSheet) {
  auto* element = new TestElement("element");
  ScopedTree tree(element);
  const UIAppearance appearance = element->GetAppearance(nullptr);
  const CXColor stored(0.5f, 0.25f, 0.125f, 1.0f);
  const struct {
    const char* name;
    const char* property;
    CXColor expected;
  } kCases[] = {
      {"NoPropertyGivesTheColour", "", stored},
      {"KnownProperty", "text-color", CXColor(0.0f, 0.0f, 0.0f, 1.0f)},
      {"UnknownProperty", "no-such-colour", CXColor(0.0f, 0.0f, 0.0f, 0.0f)},
      {"NotAColour", "underline", CXColor(0.0f, 0.0f, 0.0f, 0.0f)},
  };
  // An empty property yields the stored colour; a known colour property yields the sheet's opaque
  // black; an unknown property or one that is not a colour yields all-zero transparent black.
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // Holds a fallback colour and the sheet property that should supply the colour instead.
    const UIStyledColor styled{stored, row.property};
    EXPECT_TRUE(CXColor::Equals(styled.Resolve(appearance, element), row.expected));
  }
}

TEST(UIAppearanceFamilies, QueryCarriesNamesOfTheElementAndItsAncestors) {
  TestElement* outer = MakeRoot(100, 100, "outer-element");
  ScopedTree tree(outer);
  outer->SetStyle("outer");
  TestElement* middle = AddTestChild(outer, "middle-element");
  TestElement* inner = AddTestChild(middle, "inner-element");
  inner->SetStyle("inner");
  TestElement* button = AddTestChild(inner, "button");
  button->SetStyle("own");

  // The query carries the element's own name, its own style and its ancestors' styles, plus
  // desktop; ancestors' element names are left out, and middle contributes nothing as it has no
  // style.
  const UIAppearanceStyleSheetQuery plain = MakeElementStyleSheetQuery(button, 0);
  for (const char* name : {"button", "outer", "inner", "own", "desktop"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(plain.Contains(name));
  }
  for (const char* name : {"print", "middle-element", "inner-element", "mobile"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(plain.Contains(name));
  }
  EXPECT_FALSE(plain.IsWindowless());
  // print appears only when kStyleQueryPrint is in the flags.
  EXPECT_TRUE(MakeElementStyleSheetQuery(button, kStyleQueryPrint).Contains("print"));
}

TEST(UIAppearanceFamilies, QueryIsWindowlessForControlsDrawnIntoTheirParentsWindow) {
  // No window layer is registered: the flag comes from the window kind alone.
  const struct {
    int32_t kind;
    bool windowless;
  } cases[] = {
      {kWindowKindBuffered, false},     {kWindowKindBufferedToo, false},
      {kWindowKindDirect, false},       {kWindowKindWindowless, true},
      {kWindowKindParentPainted, true}, {kWindowKindDirectAndParent, true},
      {kWindowKindNoPaint, false},
  };
  TestElement* root = MakeRoot(100, 100, "root");
  ScopedTree tree(root);
  // A custom control is the element kind whose window kind decides the windowless flag.
  auto* control = new UICustomControl();
  root->AddChild(control, nullptr);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.kind);
    control->SetWindowKind(row.kind);
    EXPECT_EQ(MakeElementStyleSheetQuery(control, 0).IsWindowless(), row.windowless);
  }
  // The root is a test element, not a drawn control, so it is never windowless.
  EXPECT_FALSE(MakeElementStyleSheetQuery(root, 0).IsWindowless());  // Not a drawn control.
  // A null element still yields a query, one that is not windowless.
  EXPECT_FALSE(MakeElementStyleSheetQuery(nullptr, 0).IsWindowless());
}

// Wraps a child of the test family under a generic parent, as the native adapter will.
class TestFamilyAdapter final : public UIAppearanceImplementationAdapter {
 public:
  // Adapts children of the given family placed under generic parents, appending to the journal
  // that the test later compares.
  TestFamilyAdapter(UIAppearanceImplementationKey family, std::vector<std::string>* journal)
      : UIAppearanceImplementationAdapter(&UIAppearanceGeneric_Implementation, family),
        m_journal(journal) {}
  ~TestFamilyAdapter() = default;

  // Builds and creates a wrapper, puts the child under it and returns the wrapper, which the
  // parent then attaches in the child's place.
  UIElement* WrapElement(UIElement* child, UIElement* /*parent*/) override {
    auto* wrapper = new TestAdapter("wrapper", m_journal);
    wrapper->Create();
    wrapper->AddChild(child, nullptr);  // No second adaptation while this one runs.
    return wrapper;
  }

 private:
  std::vector<std::string>* m_journal;
};

// An element whose family a test can switch.
class SwitchingElement : public TestElement {
 public:
  using TestElement::TestElement;
  UIAppearanceImplementationKey ChooseAppearanceImplementation(UIAppearanceImplementationKey,
                                                               UIElement*) override {
    return family;
  }
  // Starts generic so the family child is wrapped; the test then switches this to the child's
  // family to make the wrapper unnecessary.
  UIAppearanceImplementationKey family = &UIAppearanceGeneric_Implementation;
};

TEST(UIAppearanceFamilies, ChildOfAnotherFamilyIsWrappedAndUnwrappedOnRefresh) {
  std::vector<std::string> journal;
  TestFamily family;
  TestFamilyAdapter adapter(&family, &journal);
  auto* parent = new SwitchingElement("parent");
  parent->Create();
  ScopedTree tree(parent);

  auto* member = new FamilyElement("member", &family);
  member->Create();
  // AddChild returns the element actually attached, here the wrapper rather than member.
  UIElement* attached = parent->AddChild(member, nullptr);
  ASSERT_NE(attached, member);
  EXPECT_TRUE(attached->IsAdapter());
  EXPECT_EQ(parent->GetFirstChild(), attached);
  EXPECT_EQ(member->GetParent(), attached);
  // The path wrapper/. names the wrapper's own child, so it finds member beneath the wrapper.
  EXPECT_EQ(parent->FindElementByPath("wrapper/.", false), member);

  parent->family = &family;  // The parent joins the child's family: no wrapper needed.
  // Refreshing after the switch removes the wrapper and puts member directly under parent.
  UIElement::RefreshAppearance(parent, nullptr, nullptr);
  EXPECT_EQ(parent->GetFirstChild(), member);
  EXPECT_EQ(member->GetNextSibling(), nullptr);
  EXPECT_EQ(member->GetParent(), parent);
  // Unwrapping leaves no reparenting count behind on parent.
  EXPECT_EQ(parent->GetReparentingCount(), 0);
  // The journal shows member leaving the wrapper first, then the wrapper being destroyed once
  // detached.
  EXPECT_EQ(journal, (Names{"will-remove member", "destroyed wrapper detached"}));
}

// Treats one element as a window.
class OneWindowLayer final : public UIWindowLayer {
 public:
  // Registers itself as the window layer for its lifetime and clears the registration when
  // destroyed, so window handling in the test is bounded by this object.
  explicit OneWindowLayer(UIElement* window) : m_window(window) { UIWindowLayer::Set(this); }
  ~OneWindowLayer() override { UIWindowLayer::Set(nullptr); }
  bool IsWindow(UIElement* element) override { return element == m_window; }
  // Only records the window, so the test can check which element was brought to front.
  void BringToFront(UIElement* window) override { broughtToFront = window; }

  UIElement* broughtToFront = nullptr;

 private:
  UIElement* m_window;
};

// Without a window layer, frame queries fall back to the element's own frame, setting a frame
// leaves the root unchanged and bringing to front only logs; with a layer, the root acts as the
// window.
TEST(UIAppearanceFamilies, WindowOperationsFallBackWithoutAWindow) {
  TestElement* root = MakeRoot(300, 200);
  ScopedTree tree(root);
  TestElement* child = AddTestChild(root, "child");
  child->SetFrame(10, 20, 60, 80, kAnchorNear, kAnchorNear);
  UIAppearanceInstance* instance = child->GetAppearance(nullptr).GetInstance();
  ASSERT_NE(instance, nullptr);

  TestLogCapture log;
  // No window above child, so both frames are child's own frame as set above.
  EXPECT_EQ(instance->GetParentWindowFrame(child), Box2i(10, 20, 60, 80));
  EXPECT_EQ(instance->GetParentWindowOuterFrame(child), Box2i(10, 20, 60, 80));
  EXPECT_FALSE(instance->ShowSheet(nullptr, child));
  instance->SetParentWindowFrame(child, Box2i(1, 2, 3, 4));
  // The root keeps its frame: with no window found, setting the frame changes nothing.
  EXPECT_EQ(root->GetFrameBox(), Box2i(0, 0, 300, 200));
  instance->BringParentWindowToFront(child);
  EXPECT_EQ(log.Lines(), (Names{"UIAppearanceInstance::BringParentWindowToFront> called on "
                                "element which lacks CXUIWindow parent"}));

  OneWindowLayer layer(root);
  // With the layer, the root is the child's window, so its frame is reported and can be set.
  EXPECT_EQ(instance->GetParentWindowFrame(child), Box2i(0, 0, 300, 200));
  instance->SetParentWindowFrame(child, Box2i(5, 6, 105, 56));
  EXPECT_EQ(root->GetFrameBox(), Box2i(5, 6, 105, 56));
  instance->BringParentWindowToFront(child);
  EXPECT_EQ(layer.broughtToFront, root);
}

}  // namespace
