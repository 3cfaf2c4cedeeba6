// UICustomControl.h - the base of every control the framework draws itself: its window of
// the classes "UICustomControl" / "UICustomControlNoPaint" (or none, when an ancestor draws
// it), the window procedure that turns mouse, wheel and key messages into routed events and
// "action-event" messages, mouse capture and the relative mouse mode fed by raw input, the
// dialog keys, scrolling by moving the drawn pixels, and double-buffered painting.
//
// Threads: the GUI thread.
#pragma once

#include "ui/CXUIControl.h"
#include "ui/UICustomControlBase.h"

#include <functional>

struct UIScrollInput;
class UICustomControlDropTarget;

// How a framework window moves its drawn pixels; tests record through it.
struct UICustomControlScrollCalls {
  int (*scrollWindowEx)(HWND window,
                        int dx,
                        int dy,
                        const RECT* scroll,
                        const RECT* clip,
                        HRGN update,
                        RECT* updateBox,
                        UINT flags) = &::ScrollWindowEx;
};
// Puts calls in force and answers the ones replaced. GUI thread.
UICustomControlScrollCalls ExchangeUICustomControlScrollCalls(
    const UICustomControlScrollCalls& calls);

// How the relative mouse mode reaches the cursor and raw input; tests record through it.
struct UIRelativeMouseCalls {
  int (*showCursor)(BOOL show) = &::ShowCursor;
  BOOL (*getCursorPos)(POINT* point) = &::GetCursorPos;
  BOOL (*setCursorPos)(int x, int y) = &::SetCursorPos;
  BOOL (*clipCursor)(const RECT* box) = &::ClipCursor;
  BOOL(*registerRawInputDevices)
  (const RAWINPUTDEVICE* devices, UINT count, UINT size) = &::RegisterRawInputDevices;
  UINT(*getRawInputData)
  (HRAWINPUT input, UINT command, void* data, UINT* size, UINT header) = &::GetRawInputData;
};
// Puts calls in force and answers the ones replaced. GUI thread.
UIRelativeMouseCalls ExchangeUIRelativeMouseCalls(const UIRelativeMouseCalls& calls);
// One axis of a raw movement as the relative mode reports it: below 20 pixels either way the
// movement is slowed to |d| x d / 10 (5 gives 2.5, 19 gives 36.1), from 20 on it is unchanged.
double ScaleRawMouseMovement(int32_t d);

class UICustomControl : public CXUIControl, public UICustomControlBase {
 public:
  using PaintCallback = std::function<void(ZarnGraf&)>;

  UICustomControl();

  // ---- UIElement ----
  int32_t HandleMessage(CXMessage& message) override;
  void Create() override;
  int32_t GetMetric(UIElementMetric code, void* context) override;
  UIElement* AddChild(UIElement* child, UIElement* before) override;
  void WillRemoveChild(UIElement* child) override;
  void RemoveFromParent() override;
  void SetVisible(bool visible) override;
  bool IsActive() override { return m_windowActive; }
  void InvalidateRegion(const ZarnRegion& region) override;
  void InvalidateRect(const Box2i& rectangle) override;
  void Invalidate() override;
  void SetFocus() override { TakeFocus(); }
  void ResignFocus() override { GiveUpFocus(); }
  bool HasFocus() override;
  Vector2i GetContentOffset() override { return m_contentOffset; }
  int32_t RouteCommand(int32_t kind, CXMessage* query) override;
  bool DrawsInParent() override { return m_clipToBounds; }
  void CreateSystemContext() override;
  void DestroySystemContext() override;
  void ChildListChanged() override;
  bool NeedsLayoutPass() override { return IsWindowless(this, false); }
  UIAppearanceImplementationKey ChooseAppearanceImplementation(
      UIAppearanceImplementationKey candidate,
      UIElement* parent) override;

  // ---- CXUIControl ----
  void FocusGained() override;
  void FocusLost() override;
  bool NeedsNativeWindow() override { return !IsWindowless(this, false); }
  void CreateNativeControl() override;
  void DestroyNativeWindow() override;
  void AttachNativeWindowToParent() override;
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- UICustomControlBase ----
  UIElement* GetControlElement() override { return this; }
  void RedrawAsNecessary() override;
  // ScrollWindowEx on the control's own window, its child windows moved along.
  bool MoveDrawnPixels(Vector2i delta) override;
  // Fills the background with colour 0 when the control has its own window, then paints
  // the windowless children.
  void Paint(ZarnGraf& graf) override;
  bool ContextMenuEvent(Vector2i point, Vector2i screenPoint) override;
  void SetWindowKind(int32_t kind) override;
  void SetNativeFocus() override { CXUIControl::SetFocus(); }
  void ClearNativeFocus() override { CXUIControl::ResignFocus(); }
  void UpdateCursor() override;
  bool TakesFocusOnClick() override { return m_focusOnClick; }
  // With a window: keeps a drop target while the control or a windowless descendant accepts
  // a drag type, else drops it. The window is not registered with OLE: nothing in this
  // program accepts drops from elsewhere, and the target is reached through GetDropTarget.
  void SetAcceptsDrops() override;

  // ---- Own operations ----
  virtual void BindTextInput() {}
  virtual void UnbindTextInput() {}
  virtual void CaptureMouse();
  virtual void ReleaseMouse();
  // 1 turns the mouse into a stream of movements (action events of kind 1) while the window
  // has the focus: the cursor is hidden, held in the window and put back afterwards. 0 ends it.
  virtual void SetRelativeMouseMode(int32_t mode);
  int32_t GetRelativeMouseMode() const { return m_relativeMouseMode; }
  bool IsRelativeMouseActive() const { return m_relativeMouseActive; }
  // The drop target of the window, or null (see SetAcceptsDrops).
  UICustomControlDropTarget* GetDropTarget() const { return m_dropTarget; }

  // WM_PAINT of a framework window: buffered through the memory context for kinds 0, 1, 3,
  // direct for kinds 2 and 5, handed to the parent for 4, validate only for 6.
  static void HandlePaint(HWND window,
                          UIElement* element,
                          int32_t kind,
                          HDC* memoryContext,
                          const PaintCallback& paint);
  // WM_PAINT of a window its parent paints: validates the window and asks the parent to
  // repaint the update region instead.
  static void HandParentPaintedUpdate(HWND window, UIElement* element);
  // The buffered part of a paint: the client region (already limited to what needs paint)
  // is drawn off-screen through the memory context and copied onto target.
  static void PaintRegionBuffered(HDC target,
                                  UIElement* element,
                                  HDC* memoryContext,
                                  const ZarnRegion& clientRegion,
                                  const PaintCallback& paint);
  // Removes from region (element content coordinates) what sibling and child windows cover.
  static void ExcludeCoveredAreas(UIElement* element, ZarnRegion& region);
  static ZarnRegion GetOpaqueRegion(UIElement* element, bool ownHitAreaAlwaysCounts);

  // Enter, Escape and Tab of a control that did not take the character.
  void HandleDialogKey(uint32_t character);
  bool SendCharacter(uint32_t codePoint, bool functionKey);
  void SendKeyActionEvent(int32_t kind, int32_t virtualKey);

  void SetTabStop(bool on) { m_tabStop = on; }
  void DisableFocusOnClick() { m_focusOnClick = false; }
  void SetClipToBounds(bool on) { m_clipToBounds = on; }
  uint32_t GetButtonsHeld() const { return m_buttonsHeld; }
  bool IsPointerInside() const { return m_pointerInside; }

 protected:
  ~UICustomControl() override;

  bool m_controlsParent = true;
  bool m_clipToBounds = true;
  bool m_tabStop = false;
  uint32_t m_buttonsHeld = 0;  // 0x1 left, 0x2 right pressed here and not yet released.
  bool m_pointerInside = false;
  HDC m_memoryContext = nullptr;
  Box2i m_lastPaintedBox = Box2i::Empty();
  bool m_focusOnClick = true;
  bool m_relativeMouseActive = false;                 // Engaged now.
  int32_t m_relativeMouseMode = 0;                    // Asked for.
  UICustomControlDropTarget* m_dropTarget = nullptr;  // The control's counted reference.

 private:
  // Where the content origin lies in the parent's content coordinates.
  Vector2i OffsetInParent();
  // A window with a parent that is not parked: repaints go to it.
  bool HasUsableWindow();
  Vector2i ContentPoint(LPARAM lParam);
  UIInputModifiers MouseModifiers(WPARAM wParam);
  void SendAction(CXMessageUserActionEvent& event);
  void HandleMouseMove(WPARAM wParam, LPARAM lParam, double time);
  void HandleLeftDown(WPARAM wParam, LPARAM lParam, bool doubleClick, double time);
  void HandleLeftUp(WPARAM wParam, LPARAM lParam, double time);
  void HandleRightDown(LPARAM lParam, double time);
  void HandleRightUp(LPARAM lParam, double time);
  LRESULT HandleSetCursor(WPARAM wParam, LPARAM lParam);
  LRESULT HandleHitTest(WPARAM wParam, LPARAM lParam);
  void HandleKeyDown(UINT message, WPARAM wParam, LPARAM lParam);
  void HandleCharacter(WPARAM wParam, LPARAM lParam);
  void HandleWheel(UINT message, WPARAM wParam, LPARAM lParam);
  void EngageRelativeMouse();
  void ReleaseRelativeMouse();
  void HandleRawInput(LPARAM lParam, double time);
  void ReleaseDropTarget();
};
