// UICustomControlDropTarget.cpp - OLE drag and drop delivered to framework-drawn elements.
#include "ui/UICustomControlDropTarget.h"

#include "ui/UICustomControl.h"
#include "ui/UICustomControlBase.h"
#include "ui/UIElement.h"

namespace {

// The wrap and destroy pair in force for every drop target. Until ExchangeUIDragDataCalls installs
// a pair, wrap is null, each ScopedDragData holds null, and SendDragMessage answers
// kDragNotDelivered.
UIDragDataCalls g_dragDataCalls;

// The wrapper one drag operation hands to the elements, destroyed when the operation returns.
class ScopedDragData {
 public:
  // Takes destroy at construction, so the wrapper is always destroyed by the call of the pair that
  // made it, even if the pair is exchanged during the drag. Null data or no wrap call leaves Get()
  // null.
  explicit ScopedDragData(IDataObject* data)
      : m_destroy(g_dragDataCalls.destroy),
        m_drag(data != nullptr && g_dragDataCalls.wrap != nullptr ? g_dragDataCalls.wrap(data)
                                                                  : nullptr) {}
  ~ScopedDragData() {
    if (m_drag != nullptr && m_destroy != nullptr) {
      m_destroy(m_drag);
    }
  }
  // A copy would destroy the same wrapper twice.
  ScopedDragData(const ScopedDragData&) = delete;
  ScopedDragData& operator=(const ScopedDragData&) = delete;

  CXOSSoupDrag* Get() const { return m_drag; }

 private:
  void (*m_destroy)(CXOSSoupDrag*);
  CXOSSoupDrag* m_drag;
};

}  // namespace

// Answers the replaced pair, so a caller can put it back later with a second exchange.
UIDragDataCalls ExchangeUIDragDataCalls(const UIDragDataCalls& calls) {
  const UIDragDataCalls previous = g_dragDataCalls;
  g_dragDataCalls = calls;
  return previous;
}

CXMessageDrag::CXMessageDrag(CXStringArgument name,
                             UIElement* receiver,
                             CXOSSoupDrag* dragData,
                             Vector2i pointInReceiver)
    : CXMessage(name, receiver), drag(dragData), point(pointInReceiver) {}

CXMessageDrag::~CXMessageDrag() = default;

// The owner is a plain pointer, not a counted reference; ForgetOwner clears it before the owner
// goes.
UICustomControlDropTarget::UICustomControlDropTarget(UICustomControl* owner) : m_owner(owner) {}

// Drops the reference to a data object still held from an entry that never saw a leave or drop.
UICustomControlDropTarget::~UICustomControlDropTarget() {
  ReleaseHeldData();
}

// ---- Reference counting ----

HRESULT STDMETHODCALLTYPE UICustomControlDropTarget::QueryInterface(REFIID id, void** object) {
  // Only IUnknown and IDropTarget are answered. The pointer goes through the privately inherited
  // IDropTarget base, and the added reference belongs to the caller.
  if (object == nullptr) {
    return E_POINTER;
  }
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE UICustomControlDropTarget::AddRef() {
  const int64_t count = AddRefIfLive();
  return count == 1 ? 0 : static_cast<ULONG>(count);  // 1 means the count was 0: not revived.
}

ULONG STDMETHODCALLTYPE UICustomControlDropTarget::Release() {
  // The count is read first because the base Release may delete this; the answer is then computed
  // from the local value only.
  const int64_t before = GetReferenceCount();
  if (before == 0) {
    return 0;  // A surplus release changes nothing.
  }
  DynamicReferenceCount::Release();  // May destroy this object.
  return static_cast<ULONG>(before - 1);
}

// ---- Finding and changing the target ----

UIElement* UICustomControlDropTarget::FindDropTarget(UICustomControlBase* control, Vector2i point) {
  // Recursive: a child hit under the point is searched only if it accepts drag types. If nothing
  // deeper is found, the control itself is the answer when its accepted list is non-empty.
  // Example: the owner accepts, child A under the point accepts, and A's child B does not; the
  // answer is A.
  if (control == nullptr) {
    return nullptr;
  }
  if (UICustomControlBase* child = control->HitTestChild(point, kRegionShape)) {
    if (child->AcceptsDragTypes()) {
      UIElement* childElement = child->GetControlElement();
      if (UIElement* found = FindDropTarget(child, PointIntoChild(childElement, point))) {
        return found;
      }
    }
  }
  return control->GetAcceptedDragTypes().empty() ? nullptr : control->GetControlElement();
}

int32_t UICustomControlDropTarget::SendDragMessage(CXStringArgument name,
                                                   UIElement* element,
                                                   CXOSSoupDrag* drag,
                                                   Vector2i point) {
  // The point arrives in owner coordinates and is converted into the element's content coordinates
  // before the message is built.
  if (drag == nullptr || m_owner == nullptr || element == nullptr) {
    return kDragNotDelivered;
  }
  CXMessageDrag message(name, element, drag, element->ConvertPointFromAncestor(point, m_owner));
  return element->HandleMessage(message);
}

void UICustomControlDropTarget::SetCurrentTarget(UIElement* element,
                                                 CXOSSoupDrag* drag,
                                                 Vector2i point) {
  // The same target gets no second Drag-Enter, so repeated DragOver calls at one element send
  // nothing.
  if (element == m_currentTarget.Get()) {
    return;
  }
  CXSafePointer<UIElement> next(element);  // The leave handler may destroy it.
  if (UIElement* current = m_currentTarget.Get()) {
    // The current target is cleared before Drag-Leave is sent, so a handler that reaches this
    // object sees no target.
    m_currentTarget = nullptr;
    SendDragMessage(kDragLeaveMessage, current, drag, point);
  }
  UIElement* entering = next.Get();
  // The element becomes current only if it answers Drag-Enter with 0; any other answer, or a
  // destroyed element, leaves no target.
  if (entering != nullptr && SendDragMessage(kDragEnterMessage, entering, drag, point) == 0) {
    m_currentTarget = next.Get();
  }
}

// ---- OLE drag operations ----

Vector2i UICustomControlDropTarget::OwnerPoint(POINTL point) const {
  // Null as the ancestor makes the conversion walk every parent up to the root.
  const Vector2i screen(static_cast<int32_t>(point.x), static_cast<int32_t>(point.y));
  return m_owner != nullptr ? m_owner->ConvertPointFromAncestor(screen, nullptr) : screen;
}

void UICustomControlDropTarget::HoldData(IDataObject* data) {
  // AddRef comes before the old reference is released, so holding the object already held never
  // lets its count reach zero in between.
  data->AddRef();
  ReleaseHeldData();
  m_heldData = data;
}

void UICustomControlDropTarget::ReleaseHeldData() {
  // The field is cleared before Release, so a re-entrant call cannot release it a second time.
  if (IDataObject* held = m_heldData) {
    m_heldData = nullptr;
    held->Release();
  }
}

HRESULT STDMETHODCALLTYPE UICustomControlDropTarget::DragEnter(IDataObject* data,
                                                               DWORD /*keyState*/,
                                                               POINTL point,
                                                               DWORD* effect) {
  if (data == nullptr || effect == nullptr) {
    return E_INVALIDARG;
  }
  // Data is held only when an element accepted the entry. A DragOver without held data answers
  // E_INVALIDARG.
  const ScopedDragData drag(data);
  const Vector2i ownerPoint = OwnerPoint(point);
  SetCurrentTarget(FindDropTarget(m_owner, ownerPoint), drag.Get(), ownerPoint);
  if (m_currentTarget.Get() != nullptr) {
    HoldData(data);
  }
  *effect = DROPEFFECT_COPY;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE UICustomControlDropTarget::DragOver(DWORD /*keyState*/,
                                                              POINTL point,
                                                              DWORD* effect) {
  if (m_heldData == nullptr || effect == nullptr) {
    return E_INVALIDARG;
  }
  const ScopedDragData drag(m_heldData);
  const Vector2i ownerPoint = OwnerPoint(point);
  SetCurrentTarget(FindDropTarget(m_owner, ownerPoint), drag.Get(), ownerPoint);
  *effect = m_currentTarget.Get() != nullptr ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE UICustomControlDropTarget::DragLeave() {
  // Nothing held means no element accepted the entry, so there is no target to leave.
  if (m_heldData == nullptr) {
    return S_OK;
  }
  {
    // The wrapper lives in this block, so it is destroyed before the held object's reference is
    // released.
    const ScopedDragData drag(m_heldData);
    SetCurrentTarget(nullptr, drag.Get(), Vector2i(0, 0));
  }
  ReleaseHeldData();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE UICustomControlDropTarget::Drop(IDataObject* data,
                                                          DWORD /*keyState*/,
                                                          POINTL point,
                                                          DWORD* effect) {
  // The held reference is dropped first, because Drop brings the data object again as its
  // argument.
  ReleaseHeldData();
  if (data == nullptr || effect == nullptr) {
    return E_INVALIDARG;
  }
  const ScopedDragData drag(data);
  const Vector2i ownerPoint = OwnerPoint(point);
  // A safe pointer, because the leave and enter handlers run next may destroy the found element.
  CXSafePointer<UIElement> found(FindDropTarget(m_owner, ownerPoint));
  if (found.Get() == nullptr) {
    SetCurrentTarget(nullptr, drag.Get(), ownerPoint);
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // Makes sure Drag-Enter went out, for example when the drop lands where no DragOver arrived.
  // Drag-Receive is still sent to the found element even if it refused the entry.
  SetCurrentTarget(found.Get(), drag.Get(), ownerPoint);
  // The entry's handlers may have destroyed the element: then nothing takes the data.
  UIElement* receiver = found.Get();
  const bool taken = receiver != nullptr &&
                     SendDragMessage(kDragReceiveMessage, receiver, drag.Get(), ownerPoint) == 0;
  *effect = taken ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  // Ends every drop with Drag-Leave to whatever became current, leaving no target behind.
  SetCurrentTarget(nullptr, drag.Get(), ownerPoint);
  return S_OK;
}
