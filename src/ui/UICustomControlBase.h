// UICustomControlBase.h - what makes trees of framework-drawn controls work: the focused and
// hovered windowless child of every custom control, hit-testing and routing of pointer input
// to children in their own coordinates, hover tracking, the focus chain, painting windowless
// children clipped to their boxes, and the input records and "action-event" message.
//
// Threads: the GUI thread.
#pragma once

#include "concurrency/CXMessage.h"
#include "datanodes/Vector2.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"
#include "graphics/Box2i.h"
#include "graphics/CXMouseCursor.h"
#include "graphics/ZarnRegion.h"

#include <cstdint>
#include <map>
#include <vector>

class UIElement;
class ZarnGraf;

// How a custom control is shown.
inline constexpr int32_t kWindowKindBuffered = 0;       // Own window, buffered painting.
inline constexpr int32_t kWindowKindBufferedToo = 1;    // Same as 0.
inline constexpr int32_t kWindowKindDirect = 2;         // Own window, painted unbuffered.
inline constexpr int32_t kWindowKindWindowless = 3;     // Drawn by the nearest custom ancestor.
inline constexpr int32_t kWindowKindParentPainted = 4;  // Own window, painted by the parent.
inline constexpr int32_t kWindowKindDirectAndParent = 5;
inline constexpr int32_t kWindowKindNoPaint = 6;  // Own window that nobody paints.

// Mouse kinds of RouteMouseEvent.
inline constexpr int32_t kMousePress = 0;
inline constexpr int32_t kMouseDoubleClick = 1;
inline constexpr int32_t kMouseDrag = 2;
inline constexpr int32_t kMouseRelease = 5;
inline constexpr int32_t kMouseCancel = 6;  // The press ends without a release.
inline constexpr int32_t kMouseHover = 7;

// Region kinds of GetRegion.
inline constexpr int32_t kRegionShape = 0;
inline constexpr int32_t kRegionHitArea = 1;
inline constexpr int32_t kRegionHitShape = 3;

struct UIInputModifiers {
  static constexpr uint32_t kShift = 0x2;
  static constexpr uint32_t kAlt = 0x8;
  static constexpr uint32_t kCtrl = 0x10;
  static constexpr uint32_t kKeyPressed = 0x400;
  static constexpr uint32_t kKeyReleased = 0x800;
  static constexpr uint32_t kFunctionKey = 0x1000;

  uint32_t flags = 0;
  int64_t time = 0;  // Milliseconds since 1970.
};

struct UIKeyInput {
  UIInputModifiers modifiers;
  CXString text;  // The character typed, as UTF-8.
  int64_t reserved1 = -1;
  int64_t reserved2 = 0;
};

// Pointer actions sent by a windowed custom control to itself, with the control as sender.
class CXMessageUserActionEvent final : public CXMessage {
 public:
  static constexpr int32_t kPointerMoved = 1;
  static constexpr int32_t kButtonPressed = 2;
  static constexpr int32_t kButtonReleased = 3;
  static constexpr int32_t kKeyPressed = 4;
  static constexpr int32_t kKeyReleased = 5;

  // A movement (kind 1).
  CXMessageUserActionEvent(double time, CXMessageTarget* sender, Vector2 delta, Vector2 position);
  // A press or release (kinds 2 and 3) of button code (0 left, 1 right).
  CXMessageUserActionEvent(double time,
                           CXMessageTarget* sender,
                           int32_t kind,
                           int32_t code,
                           Vector2 position);
  // A key (kinds 4 and 5).
  CXMessageUserActionEvent(double time,
                           CXMessageTarget* sender,
                           int32_t kind,
                           int32_t code,
                           const UIInputModifiers& modifiers);

  int32_t kind = 0;
  Vector2 delta;
  Vector2 position;
  double time = 0;  // Seconds of the monotonic clock.
  int32_t code = 0;
  UIInputModifiers modifiers;
};

// Wheel and scroll input, handed down to the child under the pointer and on to ScrollWheel.
struct UIScrollInput {
  static constexpr uint8_t kWheel = 0;
  static constexpr uint8_t kExactScroll = 1;

  UIElement* source = nullptr;  // Null when made by the window procedure.
  Vector2i position;            // In the receiver's content coordinates.
  uint8_t kind = kWheel;
  Vector2i pixelDelta;
  Vector2 exactDelta;
  Vector2i lineDelta;  // A wheel turned away from the user gives positive y.

  // An exact scroll: pixels rounded half away from zero, lines of 16 pixels truncated.
  void SetDelta(Vector2 delta);
};

class UICustomControlBase;
// Adds delta to the control's sums for the axis key (0 pixels, 1 lines) and answers the
// whole steps, keeping the fractions for the next call. At most 16 entries; the oldest go.
Vector2i AccumulateWheelDelta(UICustomControlBase* control, uint8_t key, Vector2 delta);
void DiscardWheelDeltas(UICustomControlBase* control);

class UICustomControlBase {
 public:
  UICustomControlBase() = default;
  UICustomControlBase(const UICustomControlBase&) = delete;
  UICustomControlBase& operator=(const UICustomControlBase&) = delete;
  virtual ~UICustomControlBase() = default;

  // The element this mix-in belongs to.
  virtual UIElement* GetControlElement() = 0;

  virtual void InvalidateRegion(const ZarnRegion& region) = 0;
  virtual void InvalidateRect(const Box2i& box) = 0;
  virtual void Invalidate() = 0;
  virtual void RedrawAsNecessary() {}
  // Moves the drawn pixels by delta on the control's own window; false when it has none
  // that can, and nothing was moved.
  virtual bool MoveDrawnPixels(Vector2i /*delta*/) { return false; }
  // In the control's own coordinates.
  virtual ZarnRegion GetRegion(int32_t kind);
  virtual ZarnRegion GetChildrenRegion(int32_t kind, bool includeOtherChildren);
  virtual void Paint(ZarnGraf& graf) = 0;
  virtual void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind);
  virtual bool ContextMenuEvent(Vector2i /*point*/, Vector2i /*screenPoint*/) { return false; }
  // Hands the input to the child under its position, else to the element's ScrollWheel.
  virtual void DispatchPointerEvent(const UIScrollInput& input);
  virtual void SetWindowActive(bool active);
  virtual void SetWindowKind(int32_t kind) { m_windowKind = kind; }
  virtual bool ClaimsChildAsWindowless(UIElement* /*child*/, bool /*including*/) { return false; }
  virtual void TakeFocus();
  virtual void GiveUpFocus();
  virtual void SetNativeFocus() = 0;
  virtual void ClearNativeFocus() = 0;
  virtual void FocusGained() = 0;
  virtual void FocusLost() = 0;
  virtual bool KeyEvent(const UIKeyInput& input);
  virtual bool RawKeyEvent(int32_t /*virtualKey*/, const UIInputModifiers& /*modifiers*/) {
    return false;
  }
  virtual bool RouteMouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind);
  virtual void MouseTrackingChanged() {}
  virtual void WindowActivationTrackingChanged(int32_t /*phase*/) {}
  virtual void MouseEntered(Vector2i point);
  virtual void MouseExited();
  virtual void UpdateCursor() {}
  virtual bool TakesFocusOnClick() { return true; }
  // Re-evaluates whether the control's window is a drop target; a windowed custom control
  // keeps one while it or a windowless descendant accepts a drag type.
  virtual void SetAcceptsDrops() {}

  // ---- Windowless children ----
  // The element's part when its parent draws it (kinds 4 and 5 count when including).
  static UICustomControlBase* AsWindowless(UIElement* element, bool including);
  static bool IsWindowless(UIElement* element, bool including);
  static UICustomControlBase* FromElement(UIElement* element);
  // The child under a point in this control's content coordinates.
  UICustomControlBase* HitTestChild(Vector2i point, int32_t regionKind);
  // Paints the windowless children, last first, each clipped to its box.
  void PaintChildren(ZarnGraf& graf);
  bool IsChildFocused(UICustomControlBase* child);

  // ---- Hover and activation ----
  void EnableMouseTracking();
  // Own flag or a descendant that wants hover events.
  bool WantsHoverEvents() const { return m_tracksMouse || m_mouseTrackingDescendants != 0; }
  bool TracksActivation() const { return m_tracksWindowActivation || m_activationDescendants != 0; }
  void SetTracksWindowActivation(bool tracks);
  bool IsWindowActiveState() const { return m_windowActive; }
  void StoreWindowActive(bool active) { m_windowActive = active; }
  // Counts (or stops counting) this control's hover and activation needs in its parent.
  void UpdateParentDrawnAttributes(bool doRegister);
  void SetMouseCursor(const CXRefPtr<CXMouseCursor>& cursor);
  const CXRefPtr<CXMouseCursor>& GetMouseCursor() const { return m_cursor; }
  // The cursor of the deepest hovered descendant (this control's own without one).
  CXRefPtr<CXMouseCursor> GetHoveredCursor();

  // ---- Drag types ----
  // The drag types this control accepts as a drop target; the change travels up to the
  // windowed ancestor.
  void SetAcceptedDragTypes(std::vector<CXString> types);
  const std::vector<CXString>& GetAcceptedDragTypes() const { return m_acceptedDragTypes; }
  // For each type, how many registered windowless children accept it.
  const std::map<CXString, int32_t>& GetDescendantDragTypes() const {
    return m_descendantDragTypes;
  }
  // Accepts a type itself or through a descendant.
  bool AcceptsDragTypes() const {
    return !m_acceptedDragTypes.empty() || !m_descendantDragTypes.empty();
  }

  // ---- Regions ----
  ZarnRegion GetContentRegion(int32_t kind);
  bool RegionContainsPoint(Vector2i point, int32_t kind);

  // ---- Content offset ----
  Vector2i GetControlContentOffset() const { return m_contentOffset; }
  // Nothing when equal; else stores the offset and scrolls the content to it.
  void SetContentOffset(Vector2i offset);
  // Moves what is drawn from the old offset to the new one (or repaints it), then re-derives
  // the children's frames from their anchors.
  void ScrollContent(Vector2i oldOffset, Vector2i newOffset);
  // Scrolling repaints instead of moving pixels.
  void SetNoBlit(bool on) { m_noBlit = on; }
  bool GetNoBlit() const { return m_noBlit; }

  int32_t GetWindowKind() const { return m_windowKind; }
  UICustomControlBase* GetFocusedChild() const { return m_focusedChild; }
  UICustomControlBase* GetHoveredChild() const { return m_hoveredChild; }
  // Forgets the focused and hovered children when they are no longer children.
  void ForgetLostChildren();

 protected:
  UICustomControlBase* m_focusedChild = nullptr;
  UICustomControlBase* m_hoveredChild = nullptr;
  int32_t m_windowKind = kWindowKindBuffered;
  bool m_tracksMouse = false;
  int32_t m_mouseTrackingDescendants = 0;
  int32_t m_activationDescendants = 0;
  bool m_tracksWindowActivation = false;
  bool m_windowActive = false;
  Vector2i m_lastMousePosition = Vector2i(0, 0);
  Vector2i m_contentOffset = Vector2i(0, 0);
  CXRefPtr<CXMouseCursor> m_cursor;
  bool m_registered = false;
  bool m_noBlit = false;
  bool m_computingHitShape = false;
  std::vector<CXString> m_acceptedDragTypes;
  std::map<CXString, int32_t> m_descendantDragTypes;

 private:
  void ChangeMouseTrackingCount(int32_t delta);
  void ChangeActivationCount(int32_t delta);
  // The accepted types followed by the descendants' types: what a registered control counts
  // in its parent.
  std::vector<CXString> ContributedDragTypes() const;
  void ChangeDragTypes(const std::vector<CXString>& removed, const std::vector<CXString>& added);
};

// Moves a point from an element's parent's content coordinates into its own.
Vector2i PointIntoChild(UIElement* child, Vector2i point);
