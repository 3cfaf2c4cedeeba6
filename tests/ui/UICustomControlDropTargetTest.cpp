// UICustomControlDropTargetTest.cpp - the drop target of a framework window, driven by direct
// calls as OLE would make them: reference counting, which element is offered the drag, the
// enter, leave and receive messages and their effects, and the data held between them.
#include "ui/UICustomControlDropTarget.h"

#include "ui/UICustomControl.h"
#include "ui/support/TestControls.h"
#include "ui/support/TestElements.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A data object that only counts its references.
class FakeDataObject final : private IDataObject {
 public:
  // Not copyable: the fixture's one instance is the object whose reference count each test checks.
  FakeDataObject() = default;
  virtual ~FakeDataObject() = default;
  FakeDataObject(const FakeDataObject&) = delete;
  FakeDataObject& operator=(const FakeDataObject&) = delete;

  IDataObject* Get() { return this; }
  ULONG Count() const { return m_count; }

  // Answers every interface request with E_NOINTERFACE after clearing the out pointer, so the drop
  // target can get nothing from this object except reference counting.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // AddRef and Release only move the counter and Release frees nothing. A test that ends with
  // Count() back at 1 shows that every reference taken during the drag was given back.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_count; }  // Lives on the stack.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  // Starts at 1, the reference the test itself holds.
  ULONG m_count = 1;
};

// Stands in for the window layer's drag data: remembers the data object it wraps, holding a
// reference as the real one does.
struct FakeDrag {
  // Holds the reference taken in WrapFake, which DestroyFake gives back.
  IDataObject* data;
};

// Wrappers made by WrapFake and not yet passed to DestroyFake. The fixture zeroes it and expects 0
// when it is torn down.
int g_liveDrags = 0;

// Installed as the drag data maker. It takes a reference on the data object, counts the wrapper
// and hands the FakeDrag back disguised as a CXOSSoupDrag pointer, so a message handler must cast
// it back to reach the data.
CXOSSoupDrag* WrapFake(IDataObject* data) {
  data->AddRef();
  ++g_liveDrags;
  return reinterpret_cast<CXOSSoupDrag*>(new FakeDrag{data});
}

// Undoes WrapFake in reverse: releases the data object's reference, uncounts the wrapper and frees
// it.
void DestroyFake(CXOSSoupDrag* drag) {
  auto* fake = reinterpret_cast<FakeDrag*>(drag);
  fake->data->Release();
  --g_liveDrags;
  delete fake;
}

// Whoever holds it may not destroy it: shows what a count of 0 does to AddRef and Release.
class UndeletedDropTarget final : public UICustomControlDropTarget {
 public:
  // The base gets nullptr; this type is used only for reference counting and QueryInterface.
  UndeletedDropTarget() : UICustomControlDropTarget(nullptr) {}
  // Destroy only records, so the test frees the object itself once it has checked the count.
  void Free() { delete this; }
  bool destroyed = false;

 private:
  // Records the call instead of freeing, so the object can still be examined after its count
  // reaches 0.
  void Destroy() override { destroyed = true; }
};

// The host lies at the screen origin, so a screen point minus P's origin (10, 10) is the same
// point in P's coordinates.
POINTL Screen(int32_t x, int32_t y) {
  return POINTL{x, y};
}

// A host at the screen origin with a windowed control P at (10, 10, 110, 70) holding the
// windowless "plain" at (0, 0, 40, 30), which accepts nothing, and "acceptor" at
// (50, 10, 90, 50), which accepts "text" and holds the windowless "inner" at
// (20, 20, 40, 40), which accepts "text" as well. Every drag message an element gets is
// journalled as "<element> <message> <x>,<y>" and answered from its answer table.
class UICustomControlDropTargetTree : public ::testing::Test {
 protected:
  UICustomControlDropTargetTree() {
    // Every drag wrapper made during the test goes through WrapFake and DestroyFake. The calls
    // that were installed before are kept and put back by the destructor.
    m_previousCalls = ExchangeUIDragDataCalls(UIDragDataCalls{&WrapFake, &DestroyFake});
    // Zeroed so that the check in the destructor counts only this test's wrappers.
    g_liveDrags = 0;
    host = MakeTestHost();
    parent = Add(host, "P", kWindowKindBuffered, Box2i(10, 10, 110, 70));
    plain = Add(parent, "plain", kWindowKindWindowless, Box2i(0, 0, 40, 30));
    acceptor = Add(parent, "acceptor", kWindowKindWindowless, Box2i(50, 10, 90, 50));
    inner = Add(acceptor, "inner", kWindowKindWindowless, Box2i(20, 20, 40, 40));
    // With both acceptor and inner accepting "text", P counts that type twice among its
    // descendants.
    acceptor->SetAcceptedDragTypes({CXString("text")});
    inner->SetAcceptedDragTypes({CXString("text")});
  }
  ~UICustomControlDropTargetTree() override {
    host->Destroy();
    ExchangeUIDragDataCalls(m_previousCalls);
    EXPECT_EQ(g_liveDrags, 0);  // Every wrapper went when its operation returned.
  }

  // Creates a control, attaches it, places it and installs a handler that journals each drag
  // message addressed to that control.
  TestCustomControl* Add(UIElement* to, const char* name, int32_t kind, const Box2i& frame) {
    auto* control = new TestCustomControl(name, kind);
    control->Create();
    to->AddChild(control, nullptr);
    control->SetFrame(frame.m_x0, frame.m_y0, frame.m_x1, frame.m_y1, kAnchorNear, kAnchorNear);
    const std::string element = name;
    control->AddMessageHandler([this, control, element](CXMessage& message) {
      const auto* drag = dynamic_cast<CXMessageDrag*>(&message);
      if (drag == nullptr || message.GetSender() != control) {  // Not one bubbling up.
        return kMessageNotHandled;
      }
      // The journal line carries the point in the element's own coordinates. For example, screen
      // (65, 25) is (55, 15) in P and (5, 5) in the acceptor at (50, 10).
      const std::string messageName = message.GetName().GetData();
      journal.push_back(element + " " + messageName + " " + std::to_string(drag->point.m_x) + "," +
                        std::to_string(drag->point.m_y));
      // The drag member is really a FakeDrag made by WrapFake. Casting it back shows which data
      // object the message carried.
      wrapped.push_back(reinterpret_cast<FakeDrag*>(drag->drag)->data);
      // The answer is looked up as "<element> <message>". Without an entry the handler answers
      // kMessageNotHandled, which the tests treat as a refusal.
      const auto answer = answers.find(element + " " + messageName);
      return answer != answers.end() ? answer->second : kMessageNotHandled;
    });
    return control;
  }

  // P's drop target. It is null while no visible element below P accepts a drag type.
  UICustomControlDropTarget* Target() { return parent->GetDropTarget(); }

  TestWindowServices services;
  std::vector<std::string> journal;
  std::vector<IDataObject*> wrapped;  // The data object each message carried.
  // Entries set by a test before it drives the target, keyed like the journal lines without the
  // point.
  std::map<std::string, int32_t> answers;
  // Shared by every call in a test. Its count back at 1 shows that the target kept no reference.
  FakeDataObject data;
  TestHostWindow* host = nullptr;
  TestCustomControl* parent = nullptr;
  TestCustomControl* plain = nullptr;
  TestCustomControl* acceptor = nullptr;
  TestCustomControl* inner = nullptr;

 private:
  UIDragDataCalls m_previousCalls;
};

TEST(UICustomControlDropTarget, AddRefOnACountOfZeroAnswersZero) {
  // AddRef answering 2 shows that a new target starts with a count of 1. The QueryInterface below
  // adds one more, so three Releases are needed to reach 0.
  auto* target = new UndeletedDropTarget();
  EXPECT_EQ(target->AddRef(), 2u);
  IDropTarget* asked = nullptr;
  EXPECT_EQ(target->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&asked)), S_OK);
  EXPECT_EQ(asked, target->GetInterface());
  // Points at itself so the test can see that a refused QueryInterface sets the out pointer to
  // null.
  void* other = &other;
  EXPECT_EQ(target->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  EXPECT_EQ(target->Release(), 2u);  // The one QueryInterface added.
  EXPECT_EQ(target->Release(), 1u);
  EXPECT_FALSE(target->destroyed);
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_TRUE(target->destroyed);
  // Once the count has reached 0 and Destroy has run, AddRef and Release both stay at 0.
  EXPECT_EQ(target->AddRef(), 0u);  // Not revived.
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_EQ(target->GetReferenceCount(), 0);
  target->Free();
}

TEST_F(UICustomControlDropTargetTree, WindowKeepsADropTargetWhileSomethingBelowAcceptsAType) {
  ASSERT_NE(Target(), nullptr);
  // The acceptor passes on its own type and inner's, each counted.
  const std::map<CXString, int32_t> expected = {{CXString("text"), 2}};
  EXPECT_EQ(parent->GetDescendantDragTypes(), expected);

  // The acceptor still accepts "text", so one count remains and P keeps its target.
  inner->SetAcceptedDragTypes({});
  EXPECT_NE(Target(), nullptr);
  acceptor->SetVisible(false);  // A hidden child is not counted.
  EXPECT_EQ(Target(), nullptr);
  acceptor->SetVisible(true);
  EXPECT_NE(Target(), nullptr);
  // Removing the acceptor takes inner out with it, leaving nothing below P that accepts a type.
  acceptor->RemoveFromParent();
  EXPECT_EQ(Target(), nullptr);
  EXPECT_TRUE(parent->GetDescendantDragTypes().empty());
  // The removed acceptor is no longer under the host, so the test destroys it itself.
  acceptor->Destroy();
}

TEST_F(UICustomControlDropTargetTree, DeepestAcceptingElementIsOfferedTheDrag) {
  struct Case {
    const char* name;
    Vector2i pointInParent;
    const char* expected;  // Empty: none.
  };
  // Points in P's coordinates. (75, 35) is (25, 25) in the acceptor and so falls inside inner.
  // (55, 15) is (5, 5) in the acceptor, outside inner. (5, 5) lies in plain, which accepts
  // nothing, and (45, 55) lies in no child.
  const Case cases[] = {
      {"Inner", {75, 35}, "inner"},
      {"AcceptorAroundInner", {55, 15}, "acceptor"},
      {"PlainAcceptsNothing", {5, 5}, ""},
      {"BetweenChildren", {45, 55}, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    UIElement* found = UICustomControlDropTarget::FindDropTarget(parent, row.pointInParent);
    EXPECT_EQ(found != nullptr ? found->GetNameText().GetData() : "", std::string(row.expected));
  }
}

TEST_F(UICustomControlDropTargetTree, RefusedEntryAnswersCopyAndTheNextDragOverIsRefused) {
  // Seeded with 0xFF so that any write to the effect shows.
  DWORD effect = 0xFF;
  // No answer is set, so the acceptor refuses its Drag-Enter. DragEnter still returns S_OK with
  // DROPEFFECT_COPY, but keeps no data.
  EXPECT_EQ(Target()->DragEnter(data.Get(), 0, Screen(65, 25), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(journal, std::vector<std::string>({"acceptor Drag-Enter 5,5"}));
  // The wrapper for the enter message carried the test's data object.
  EXPECT_EQ(wrapped, std::vector<IDataObject*>({data.Get()}));
  EXPECT_EQ(Target()->GetHeldData(), nullptr);

  effect = 0xFF;
  // With no data held, DragOver is refused with E_INVALIDARG and leaves the effect untouched.
  EXPECT_EQ(Target()->DragOver(0, Screen(66, 25), &effect), E_INVALIDARG);
  EXPECT_EQ(effect, 0xFFu);
  // DragLeave sends nothing, because no element took the drag.
  EXPECT_EQ(Target()->DragLeave(), S_OK);
  EXPECT_EQ(journal.size(), 1u);
  EXPECT_EQ(data.Count(), 1u);
}

TEST_F(UICustomControlDropTargetTree,
       MovingOffTheAcceptingElementSendsLeaveAndTheEffectBecomesNone) {
  // The acceptor accepts, so the target holds the data and makes the acceptor its current element.
  answers["acceptor Drag-Enter"] = 0;
  DWORD effect = 0xFF;
  ASSERT_EQ(Target()->DragEnter(data.Get(), 0, Screen(65, 25), &effect), S_OK);
  EXPECT_EQ(Target()->GetHeldData(), data.Get());
  EXPECT_EQ(Target()->GetCurrentTarget(), acceptor);

  struct Step {
    POINTL point;
    DWORD effect;
    std::vector<std::string> journal;  // Messages of this step.
  };
  // Screen (15, 15) is P (5, 5), inside plain, so the acceptor gets a leave at (5 - 50, 5 - 10) =
  // (-45, -5). A further move there repeats nothing. Moving back over the acceptor sends a fresh
  // enter, which is accepted again.
  const Step steps[] = {
      {Screen(66, 26), DROPEFFECT_COPY, {}},
      {Screen(15, 15), DROPEFFECT_NONE, {"acceptor Drag-Leave -45,-5"}},
      {Screen(16, 15), DROPEFFECT_NONE, {}},
      {Screen(65, 25), DROPEFFECT_COPY, {"acceptor Drag-Enter 5,5"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.point.x);
    journal.clear();
    effect = 0xFF;
    EXPECT_EQ(Target()->DragOver(0, step.point, &effect), S_OK);
    EXPECT_EQ(effect, step.effect);
    EXPECT_EQ(journal, step.journal);
  }
  journal.clear();
  EXPECT_EQ(Target()->DragLeave(), S_OK);
  EXPECT_EQ(journal, std::vector<std::string>({"acceptor Drag-Leave -50,-10"}));  // From 0, 0.
  EXPECT_EQ(Target()->GetHeldData(), nullptr);
  EXPECT_EQ(data.Count(), 1u);
}

TEST_F(UICustomControlDropTargetTree, DropEffectFollowsTheReceiveAnswerAndEndsWithOneLeave) {
  struct Case {
    const char* name;
    POINTL point;
    int32_t receiveAnswer;
    DWORD effect;
    std::vector<std::string> journal;
  };
  // Each row drops after an accepted enter at acceptor (5, 5). Screen (85, 45) is acceptor (25,
  // 25) and inner (5, 5): the acceptor is left and inner is entered. Inner has no answers, so it
  // refuses both the enter and the receive, and its refused enter means no leave follows for it.
  const Case cases[] = {
      {"Taken",
       Screen(65, 25),
       0,
       DROPEFFECT_COPY,
       {"acceptor Drag-Receive 5,5", "acceptor Drag-Leave 5,5"}},
      {"Refused",
       Screen(65, 25),
       kMessageNotHandled,
       DROPEFFECT_NONE,
       {"acceptor Drag-Receive 5,5", "acceptor Drag-Leave 5,5"}},
      {"InnerTakes",
       Screen(85, 45),
       0,
       DROPEFFECT_NONE,  // Inner refuses the entry and the receive; the acceptor is left.
       {"acceptor Drag-Leave 25,25", "inner Drag-Enter 5,5", "inner Drag-Receive 5,5"}},
      {"NothingBelow", Screen(15, 15), 0, DROPEFFECT_NONE, {"acceptor Drag-Leave -45,-5"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Answers are reset for each row so that the acceptor accepts the enter and gives the row's
    // receive answer.
    answers.clear();
    answers["acceptor Drag-Enter"] = 0;
    answers["acceptor Drag-Receive"] = row.receiveAnswer;
    DWORD effect = 0xFF;
    ASSERT_EQ(Target()->DragEnter(data.Get(), 0, Screen(65, 25), &effect), S_OK);
    // Cleared after the enter, so the row's journal holds only what Drop sent.
    journal.clear();
    effect = 0xFF;
    EXPECT_EQ(Target()->Drop(data.Get(), 0, row.point, &effect), S_OK);
    EXPECT_EQ(effect, row.effect);
    EXPECT_EQ(journal, row.journal);
    // After any drop the target has no current element and no held data, and the data object's
    // count is back at 1.
    EXPECT_EQ(Target()->GetCurrentTarget(), nullptr);
    EXPECT_EQ(Target()->GetHeldData(), nullptr);
    EXPECT_EQ(data.Count(), 1u);
  }
}

TEST_F(UICustomControlDropTargetTree, NullArgumentsAreRefused) {
  DWORD effect = 0xFF;
  EXPECT_EQ(Target()->DragEnter(nullptr, 0, Screen(65, 25), &effect), E_INVALIDARG);
  EXPECT_EQ(Target()->DragEnter(data.Get(), 0, Screen(65, 25), nullptr), E_INVALIDARG);
  EXPECT_EQ(Target()->Drop(nullptr, 0, Screen(65, 25), &effect), E_INVALIDARG);
  EXPECT_EQ(Target()->Drop(data.Get(), 0, Screen(65, 25), nullptr), E_INVALIDARG);
  // Each call refused for a null argument leaves the effect and the journal untouched.
  EXPECT_EQ(effect, 0xFFu);
  EXPECT_TRUE(journal.empty());

  // An accepted enter makes the target hold data before the null-argument calls below.
  answers["acceptor Drag-Enter"] = 0;
  ASSERT_EQ(Target()->DragEnter(data.Get(), 0, Screen(65, 25), &effect), S_OK);
  // DragOver with no effect pointer is refused with E_INVALIDARG.
  EXPECT_EQ(Target()->DragOver(0, Screen(65, 25), nullptr), E_INVALIDARG);
  // A drop without data still ends the drag: the held data goes.
  EXPECT_EQ(Target()->Drop(nullptr, 0, Screen(65, 25), &effect), E_INVALIDARG);
  EXPECT_EQ(Target()->GetHeldData(), nullptr);
  EXPECT_EQ(data.Count(), 1u);
}

TEST_F(UICustomControlDropTargetTree, DestroyedTargetGetsNoLeave) {
  answers["acceptor Drag-Enter"] = 0;
  DWORD effect = 0xFF;
  ASSERT_EQ(Target()->DragEnter(data.Get(), 0, Screen(65, 25), &effect), S_OK);
  // Inner stops accepting, so after the acceptor goes only plain's type would keep P's target.
  inner->SetAcceptedDragTypes({});
  // The plain element takes over as the only acceptor, so the window keeps its target.
  plain->SetAcceptedDragTypes({CXString("text")});
  // Destroying the current element clears the target's current element. DragLeave then sends no
  // message, yet it still releases the held data.
  acceptor->Destroy();
  acceptor = nullptr;
  journal.clear();
  ASSERT_NE(Target(), nullptr);
  EXPECT_EQ(Target()->GetCurrentTarget(), nullptr);
  EXPECT_EQ(Target()->DragLeave(), S_OK);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(data.Count(), 1u);
}

TEST_F(UICustomControlDropTargetTree, WithoutDragDataNothingIsDelivered) {
  // With empty drag data calls no wrapper can be made. DragEnter still answers S_OK with
  // DROPEFFECT_COPY, but it delivers no message and keeps no data.
  const UIDragDataCalls installed = ExchangeUIDragDataCalls(UIDragDataCalls{});
  answers["acceptor Drag-Enter"] = 0;
  DWORD effect = 0xFF;
  EXPECT_EQ(Target()->DragEnter(data.Get(), 0, Screen(65, 25), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(Target()->GetHeldData(), nullptr);
  // Puts back WrapFake and DestroyFake for the rest of the fixture's life.
  ExchangeUIDragDataCalls(installed);
}

}  // namespace
