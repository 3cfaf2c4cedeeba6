// UIAppearanceFamilies.cpp - the two appearance families, their instances and lifetimes,
// the routed window operations, the generic-to-native adapter, queries and styled colours.
#include "ui/UIAppearanceFamilies.h"

#include "ui/UICustomControlBase.h"
#include "ui/UICustomControlGenericNativeAdapter.h"
#include "ui/UIElement.h"
#include "ui/UIWindowLayer.h"
#include "concurrency/CXFiber.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXLog.h"
#include "foundation/CXMutex.h"
#include "foundation/CXThreadLocal.h"

#include <atomic>
#include <map>
#include <vector>

// constinit makes both families constant-initialised, so their addresses are usable by the
// dynamically initialised adapter below.
constinit UIAppearanceWin32Family UIAppearanceWin32_Implementation;
constinit UIAppearanceGenericFamily UIAppearanceGeneric_Implementation;

namespace {

// Published with release and read with acquire, so a thread that sees the pointer sees the
// finished instance.
std::atomic<UIAppearanceWin32_Instance*> g_win32Instance{nullptr};

// Thread id to generic instance. Guarded by GenericInstanceLock().
std::map<int64_t, UIAppearanceGeneric_Instance*>& GenericInstances() {
  // Made on first use and never deleted, so it stays alive through static destruction for exit
  // handlers that run late.
  static auto* const instances = new std::map<int64_t, UIAppearanceGeneric_Instance*>();
  return *instances;
}

CXMutex& GenericInstanceLock() {
  static CXMutex* const lock = new CXMutex();
  return *lock;
}

// Until the framework adopts its main thread any caller counts as the main thread.
bool IsOnMainThread() {
  return CXThread::GetMain() == nullptr || CXThread::IsMainThread();
}

// The first window among the element's ancestors, its parent first.
UIElement* FindParentWindow(UIElement* element) {
  UIWindowLayer& layer = UIWindowLayer::Get();
  for (UIElement* walk = element != nullptr ? element->GetParent() : nullptr; walk != nullptr;
       walk = walk->GetParent()) {
    if (layer.IsWindow(walk)) {
      return walk;
    }
  }
  return nullptr;
}

Box2i OwnFrame(UIElement* element) {
  return element != nullptr ? element->GetFrameBox() : Box2i::Empty();
}

void AddGenericInstanceExitHandler(int64_t threadId) {
  // Runs on the thread's exit. It takes the entry out under the lock and deletes the instance
  // after the lock is released, so the destructor does not run while the lock is held.
  CXThread::AddExitHandler(CXThread::FindByThreadId(threadId), [threadId] {
    UIAppearanceGeneric_Instance* instance = nullptr;
    {
      CXMutexLocker locker(&GenericInstanceLock());
      const auto found = GenericInstances().find(threadId);
      if (found != GenericInstances().end()) {
        instance = found->second;
        GenericInstances().erase(found);
      }
    }
    delete instance;
  });
}

UIAppearanceAdapterGenericNative g_genericNativeAdapter;

}  // namespace

// ---- Instances ----

UIAppearanceWin32_Instance::UIAppearanceWin32_Instance(int64_t mainThreadId)
    : UIAppearanceElementInstance(
          &UIAppearanceWin32_Implementation,
          false,
          mainThreadId,
          "UIAppearanceWin32_Instance from GetUIAppearanceWin32Instance()") {}

UIAppearanceGeneric_Instance::UIAppearanceGeneric_Instance(int64_t threadId)
    : UIAppearanceElementInstance(
          &UIAppearanceGeneric_Implementation,
          true,
          threadId,
          "UIAppearanceGeneric_Instance from GetGenericAppearanceInstance()") {}

UIAppearanceWin32_Instance* GetUIAppearanceWin32Instance() {
  // Fast path once the main thread has made the instance.
  if (UIAppearanceWin32_Instance* instance = g_win32Instance.load(std::memory_order_acquire)) {
    return instance;
  }
  // Other threads get null until the main thread has called this.
  if (!CXThread::IsMainThread()) {
    return nullptr;
  }
  // Only the main thread makes it, so no second one can race this one.
  auto* instance = new UIAppearanceWin32_Instance(CXThread::GetMainThreadId());
  g_win32Instance.store(instance, std::memory_order_release);
  CXThread::AddExitHandler(CXThread::GetMain(), [] {
    delete g_win32Instance.exchange(nullptr, std::memory_order_acq_rel);
  });
  return instance;
}

UIAppearanceGeneric_Instance* GetGenericAppearanceInstance(int64_t threadId) {
  // -1 stands for the main thread.
  const int64_t id = threadId == -1 ? CXThread::GetMainThreadId() : threadId;
  UIAppearanceGeneric_Instance* instance = nullptr;
  {
    CXMutexLocker locker(&GenericInstanceLock());
    // operator[] inserts an empty entry, which is filled under the same lock, so each thread id
    // gets at most one instance.
    UIAppearanceGeneric_Instance*& entry = GenericInstances()[id];
    if (entry != nullptr) {
      return entry;
    }
    entry = new UIAppearanceGeneric_Instance(id);
    instance = entry;
  }
  // Its end: an exit handler on the thread it belongs to.
  if (id == CXCurrentThreadId()) {
    AddGenericInstanceExitHandler(id);
  } else if (CXThread::FindByThreadId(id) != nullptr) {
    static_cast<void>(CXWorkerHost::GetGlobal()->QueueWork(
        id, nullptr, [id] { AddGenericInstanceExitHandler(id); }, CXWorkerHost::kInheritPriority,
        true));  // Refused only for unknown threads, whose instances live to the end anyway.
  }
  return instance;
}

bool HasGenericAppearanceInstance(int64_t threadId) {
  const int64_t id = threadId == -1 ? CXThread::GetMainThreadId() : threadId;
  CXMutexLocker locker(&GenericInstanceLock());
  return GenericInstances().count(id) != 0;
}

UIAppearance MakeNativeAppearance() {
  UIAppearanceWin32_Instance* instance = GetUIAppearanceWin32Instance();
  if (instance == nullptr) {
    return GetNullAppearance();  // Never a record around a null instance.
  }
  // Default text is Segoe UI at size 12; the font is released so it is made again for the new name
  // and size.
  UIAppearance appearance(instance, instance->GetColors(),
                          CXRefPtr<CXStyleSheet>::Adopt(new UIAppearanceCXStyleSheetNative()));
  CXTextStyle& text = appearance.GetDefaultText();
  text.SetFontName("Segoe UI");
  text.SetSize(12);
  text.ReleaseFont();
  return appearance;
}

// ---- Families ----

void UIAppearanceWin32Family::GetInstance(UIElement* /*element*/,
                                          UIElement* /*parent*/,
                                          const UIAppearance* /*parentAppearance*/,
                                          UIAppearance& appearance) {
  appearance = MakeNativeAppearance();
}

void UIAppearanceGenericFamily::GetInstance(UIElement* /*element*/,
                                            UIElement* parent,
                                            const UIAppearance* parentAppearance,
                                            UIAppearance& appearance) {
  // Taken through the fiber layer, so code on a fiber counts as the thread the fiber runs for.
  const int64_t threadId = CXFiber::GetEffectiveThreadId();
  int64_t instanceThread = threadId;
  UIAppearance parentElementAppearance;
  if (parent != nullptr) {
    parentElementAppearance = parent->GetAppearance(nullptr);
    const UIAppearanceInstance* parentInstance = parentElementAppearance.GetInstance();
    // An instance for any thread (the null one) stands for the caller's.
    if (parentInstance != nullptr && parentInstance->GetOwnerThreadId() != -1) {
      instanceThread = parentInstance->GetOwnerThreadId();
    }
    // Without an explicit parent appearance, the parent element's own appearance is inherited.
    if (parentAppearance == nullptr) {
      parentAppearance = &parentElementAppearance;
    }
  }
  UIAppearanceGeneric_Instance* instance = GetGenericAppearanceInstance(instanceThread);
  if (parentAppearance != nullptr) {
    // The instance belongs to the parent's thread, while colours, style sheet and default text
    // come from the parent appearance.
    appearance =
        UIAppearance(instance, parentAppearance->GetColors(), parentAppearance->GetStyleSheet());
    appearance.GetDefaultText().Assign(parentAppearance->GetDefaultText());
    return;
  }
  // Reached only with no parent and no parent appearance, so instanceThread still equals threadId
  // and own is the same instance.
  UIAppearanceGeneric_Instance* own = GetGenericAppearanceInstance(threadId);
  appearance = UIAppearance(instance, own->GetColors(), own->GetStyleSheet());
  appearance.GetDefaultText().Assign(MakeNativeAppearance().GetDefaultText());
}

// ---- Window operations ----

bool UIAppearanceElementInstance::ShowSheet(CXUIWindowable* windowable, UIElement* owner) {
  // Off the main thread, or without a windowable, nothing opens and false is returned.
  if (!IsOnMainThread() || windowable == nullptr) {
    return false;
  }
  return UIWindowLayer::Get().OpenSheet(windowable, owner);
}

bool UIAppearanceElementInstance::OpenWindow(
    CXUIWindowable* windowable,
    const std::function<void(CXUIWindowable*)>& windowCreated) {
  if (!IsOnMainThread() || windowable == nullptr) {
    return false;
  }
  return UIWindowLayer::Get().OpenForWindowable(windowable, windowCreated);
}

void UIAppearanceElementInstance::BringParentWindowToFront(UIElement* element) {
  if (element == nullptr) {
    return;
  }
  UIElement* outermost = element;
  // The outermost ancestor must itself be a window; a window nested lower in the chain is not
  // used.
  while (outermost->GetParent() != nullptr) {
    outermost = outermost->GetParent();
  }
  if (!UIWindowLayer::Get().IsWindow(outermost)) {
    WriteLogLine(
        "UIAppearanceInstance::BringParentWindowToFront> called on element which lacks "
        "CXUIWindow parent");
    return;
  }
  if (!IsOnMainThread()) {
    WriteLogLine(
        "UIAppearanceInstance::BringParentWindowToFront> called on background thread, but not "
        "overridden for this appearance");
    return;
  }
  UIWindowLayer::Get().BringToFront(outermost);
}

void UIAppearanceElementInstance::SetParentWindowFrame(UIElement* element, const Box2i& frame) {
  UIElement* window = IsOnMainThread() ? FindParentWindow(element) : nullptr;
  if (window != nullptr) {
    // Near anchors on both axes.
    window->SetFrame(frame.m_x0, frame.m_y0, frame.m_x1, frame.m_y1, kAnchorNear, kAnchorNear);
  }
}

Box2i UIAppearanceElementInstance::GetParentWindowFrame(UIElement* element) {
  UIElement* window = IsOnMainThread() ? FindParentWindow(element) : nullptr;
  // Off the main thread, or with no window above, the element's own frame is returned, or the
  // empty box for a null element.
  return OwnFrame(window != nullptr ? window : element);
}

void UIAppearanceElementInstance::MoveParentWindow(UIElement* element, const Box2i& frame) {
  UIElement* window = IsOnMainThread() ? FindParentWindow(element) : nullptr;
  if (window != nullptr) {
    UIWindowLayer::Get().MoveNativeWindow(window, frame);
  }
}

Box2i UIAppearanceElementInstance::GetParentWindowOuterFrame(UIElement* element) {
  UIElement* window = IsOnMainThread() ? FindParentWindow(element) : nullptr;
  // The window layer gives the window's outer frame; without a window, the element's own frame is
  // returned.
  return window != nullptr ? UIWindowLayer::Get().GetFrameRect(window) : OwnFrame(element);
}

CXRefPtr<UIAppearanceColors> UIAppearanceElementInstance::GetColors() {
  // Each call makes a new colours object.
  return CXRefPtr<UIAppearanceColors>::Adopt(new UIAppearanceColorsNative());
}

CXRefPtr<CXStyleSheet> UIAppearanceElementInstance::GetStyleSheet() {
  return CXRefPtr<CXStyleSheet>::Adopt(new UIAppearanceCXStyleSheetNative());
}

// ---- Adapter ----

UIAppearanceAdapterGenericNative::UIAppearanceAdapterGenericNative()
    : UIAppearanceImplementationAdapter(&UIAppearanceGeneric_Implementation,
                                        &UIAppearanceWin32_Implementation) {}

UIAppearanceAdapterGenericNative::~UIAppearanceAdapterGenericNative() = default;

UIElement* UIAppearanceAdapterGenericNative::WrapElement(UIElement* child, UIElement* /*parent*/) {
  return UICustomControlGenericNativeAdapter::Wrap(child);
}

bool UIAppearanceAdapterGenericNative::IsActive() {
  UIAppearanceWin32_Instance* instance = GetUIAppearanceWin32Instance();
  // Active only once the Win32 instance exists and only on its owner thread.
  return instance != nullptr && instance->IsOnOwnerThread();
}

// ---- Queries and styled colours ----

void AddAncestorStyles(UIAppearanceStyleSheetQuery& query, UIElement* element) {
  // Ancestors are gathered nearest first and added in reverse. For root R above A above the
  // element, R's style name goes in before A's.
  std::vector<UIElement*> ancestors;
  for (UIElement* walk = element != nullptr ? element->GetParent() : nullptr; walk != nullptr;
       walk = walk->GetParent()) {
    ancestors.push_back(walk);
  }
  for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor) {
    if (!(*ancestor)->GetStyleName().IsEmpty()) {
      query.AddName((*ancestor)->GetStyleName());
    }
  }
}

namespace {

// Drawn into its parent's window, whether or not it also has a window of its own: the
// parent's pixels must show through where such a control paints no background.
bool IsDrawnIntoParentWindow(UIElement* element) {
  const UICustomControlBase* control = UICustomControlBase::FromElement(element);
  if (control == nullptr) {
    return false;
  }
  const int32_t kind = control->GetWindowKind();
  // These three window kinds paint into the parent's window.
  return kind == kWindowKindWindowless || kind == kWindowKindParentPainted ||
         kind == kWindowKindDirectAndParent;
}

}  // namespace

UIAppearanceStyleSheetQuery MakeElementStyleSheetQuery(UIElement* element, uint32_t flags) {
  // Names go in this order: the element's name, its ancestors' style names from outermost down,
  // its own style name, then desktop and, with kStyleQueryPrint, print.
  UIAppearanceStyleSheetQuery query(
      element != nullptr ? element->GetAppearance(nullptr) : GetNullAppearance(),
      IsDrawnIntoParentWindow(element));
  if (element != nullptr) {
    if (!element->GetNameText().IsEmpty()) {
      query.AddName(element->GetNameText());
    }
    AddAncestorStyles(query, element);
    if (!element->GetStyleName().IsEmpty()) {
      query.AddName(element->GetStyleName());
    }
  }
  const UIAppearanceClassNames& names = GetAppearanceClassNames();
  query.AddName(names.desktop);
  if ((flags & kStyleQueryPrint) != 0) {
    query.AddName(names.print);
  }
  return query;
}

CXColor UIStyledColor::Resolve(const UIAppearance& appearance, UIElement* element) const {
  // A colour without a property name is a fixed colour.
  if (propertyName.IsEmpty()) {
    return color;
  }
  const CXColor transparent(0.0f, 0.0f, 0.0f, 0.0f);
  // Without a style sheet, a styled colour resolves to transparent.
  if (!appearance.GetStyleSheet()) {
    return transparent;
  }
  const UIAppearanceStyleSheetQuery query = MakeElementStyleSheetQuery(element, 0);
  // Queried with no flags, so the print name is never added here; a property the sheet lacks gives
  // transparent.
  return appearance.GetStyleSheet()->Lookup(query).GetColor(propertyName, transparent);
}
