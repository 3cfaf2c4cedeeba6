// UICustomControlDropTarget.h - the OLE drop target of a framework window: finds the deepest
// windowless element under the pointer that accepts drag types and talks to elements with
// "Drag-Enter", "Drag-Leave" and "Drag-Receive" messages.
//
// Reference-counted: the owning control holds one reference, OLE others. Threads: the GUI
// thread (OLE calls a drop target on the thread that registered it).
#pragma once

#include "datanodes/Vector2i.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXSafePointer.h"
#include "foundation/DynamicReferenceCount.h"

#include <windows.h>
#include <ole2.h>

#include <cstdint>

class CXOSSoupDrag;
class UICustomControl;
class UICustomControlBase;
class UIElement;

inline constexpr char kDragEnterMessage[] = "Drag-Enter";
inline constexpr char kDragLeaveMessage[] = "Drag-Leave";
inline constexpr char kDragReceiveMessage[] = "Drag-Receive";

// The answer of a drag message that could not be delivered (no data, owner or element).
inline constexpr int32_t kDragNotDelivered = -5;

// A drag message; its sender is the receiving element. An element accepts a drag by
// answering "Drag-Enter" with 0 and takes the data by answering "Drag-Receive" with 0.
class CXMessageDrag final : public CXMessage {
 public:
  CXMessageDrag(CXStringArgument name, UIElement* receiver, CXOSSoupDrag* drag, Vector2i point);
  ~CXMessageDrag() override;

  CXOSSoupDrag* drag;  // The dragged data; valid during the call only.
  Vector2i point;      // In the receiving element's content coordinates.
  // Carried along unread by every receiver of this program.
  int64_t reserved = 0;
  bool reservedFirst = false;
  bool reservedSecond = true;
};

// How the drop target wraps a data object for the messages it sends. The window layer owns
// the drag data type and puts its pair in force at start-up; while none is, no drag message
// can be delivered.
struct UIDragDataCalls {
  // A new wrapper holding its own reference to the data object.
  CXOSSoupDrag* (*wrap)(IDataObject* data) = nullptr;
  void (*destroy)(CXOSSoupDrag* drag) = nullptr;
};
// Puts calls in force and answers the ones replaced. GUI thread.
UIDragDataCalls ExchangeUIDragDataCalls(const UIDragDataCalls& calls);

// The interface is inherited privately (OLE interfaces have no virtual destructor): OLE gets
// it through GetInterface.
class UICustomControlDropTarget : private IDropTarget, public DynamicReferenceCount {
 public:
  // Count 1: the owner's reference. The owner is not counted.
  explicit UICustomControlDropTarget(UICustomControl* owner);

  IDropTarget* GetInterface() { return this; }

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  // The new count; an object whose count reached 0 stays at 0 and answers 0.
  ULONG STDMETHODCALLTYPE AddRef() override;
  // The count before the call minus one; the last reference destroys the object.
  ULONG STDMETHODCALLTYPE Release() override;

  // ---- IDropTarget ----
  // Offers the drag to the element under the point; answers copy whatever it says.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data,
                                      DWORD keyState,
                                      POINTL point,
                                      DWORD* effect) override;
  // E_INVALIDARG when no element accepted the entry: the drag is not followed further.
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data,
                                 DWORD keyState,
                                 POINTL point,
                                 DWORD* effect) override;

  // The element to be offered a drag at a point in the control's content coordinates: the
  // deepest windowless descendant under it that accepts drag types, else the control itself
  // when it accepts some, else null.
  static UIElement* FindDropTarget(UICustomControlBase* control, Vector2i point);
  // Moves the drag to another element (null: none); point in the owner's content coordinates.
  void SetCurrentTarget(UIElement* element, CXOSSoupDrag* drag, Vector2i point);
  // The element's answer, or kDragNotDelivered; point in the owner's content coordinates.
  int32_t SendDragMessage(CXStringArgument name,
                          UIElement* element,
                          CXOSSoupDrag* drag,
                          Vector2i point);

  // The owner is going away: messages are no longer delivered.
  void ForgetOwner() { m_owner = nullptr; }
  UIElement* GetCurrentTarget() const { return m_currentTarget.Get(); }
  IDataObject* GetHeldData() const { return m_heldData; }

 protected:
  ~UICustomControlDropTarget() override;

 private:
  // The OLE point (screen coordinates) in the owner's content coordinates.
  Vector2i OwnerPoint(POINTL point) const;
  void HoldData(IDataObject* data);
  void ReleaseHeldData();

  IDataObject* m_heldData = nullptr;  // Counted; from an accepted entry to the leave or drop.
  UICustomControl* m_owner;
  CXSafePointer<UIElement> m_currentTarget;
};
