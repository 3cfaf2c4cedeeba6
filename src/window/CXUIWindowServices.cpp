// CXUIWindowServices.cpp - the window layer registered with the element layer.
#include "window/CXUIWindowServices.h"

#include "ui/UICustomControlDropTarget.h"
#include "window/CXMenu.h"
#include "window/CXOSSoup.h"
#include "window/CXUIWindow.h"
#include "window/CXUIWindowable.h"

namespace {

// A function-local static made on first use; Register and Unregister hand out the same instance to
// both interfaces.
CXUIWindowServices& Instance() {
  static CXUIWindowServices services;
  return services;
}

// The hidden window that parks native child windows; a bordered popup never shown.
class CXUIHoldingWindow final : public CXUIWindow {
 public:
  CXUIHoldingWindow() {
    // Kind 0 makes it a bordered popup, and no menu bar is attached.
    SetKind(0);
    SetHasMenuBar(false);
  }
};

// The drop target's messages carry the drag's data as the window layer's drag data.
CXOSSoupDrag* WrapDragData(IDataObject* data) {
  return new CXOSSoupDrag(data);  // Takes its own reference.
}
void DestroyDragData(CXOSSoupDrag* drag) {
  delete drag;
}

}  // namespace

// Made on the first ask and registered as the holding window before its native window is created.
// Later asks reuse it.
HWND CXUIWindowServices::GetHoldingWindow() {
  CXUIWindow* holding = CXUIWindow::GetHoldingWindow();
  if (holding == nullptr) {
    holding = new CXUIHoldingWindow();
    CXUIWindow::SetHoldingWindow(holding);
    holding->Create();
  }
  return holding->GetHWND();
}

UIElement* CXUIWindowServices::FindEnclosingWindow(UIElement* element) {
  return CXUIWindow::FindEnclosingWindow(element);
}

void CXUIWindowServices::SetRememberedFocus(UIElement* window, UIElement* element) {
  // Elements that are not windows are ignored.
  if (auto* top = dynamic_cast<CXUIWindow*>(window)) {
    top->SetRememberedFocus(element);
  }
}

UIElement* CXUIWindowServices::GetRememberedFocus(UIElement* window) {
  auto* top = dynamic_cast<CXUIWindow*>(window);
  // Null for any element that is not a window.
  return top != nullptr ? top->GetRememberedFocus() : nullptr;
}

bool CXUIWindowServices::HandleMenuCommand(HMENU menu, int32_t position) {
  return CXMenu::HandleMenuCommand(menu, position);
}

void CXUIWindowServices::PrepareActiveMenus() {
  CXMenu::PrepareActiveMenus();
}

bool CXUIWindowServices::IsWindow(UIElement* element) {
  return dynamic_cast<CXUIWindow*>(element) != nullptr;
}

bool CXUIWindowServices::OpenSheet(CXUIWindowable* windowable, UIElement* owner) {
  // False when no sheet opened: a null windowable, or one that already has a parent.
  return CXUIWindowSheet::OpenSheet(windowable, owner) != nullptr;
}

void CXUIWindowServices::ApplyWindowAttributes(CXUIWindowable* windowable,
                                               const UIWindowAttributes& attributes) {
  windowable->SetResizable(attributes.resizable);  // Its window follows.
  windowable->SetTitle(attributes.title.AsArgument());
  // The inset is set only when the attributes carry one.
  if (attributes.hasBorderInset) {
    windowable->SetBorderInset(attributes.borderInset);
  }
  // An empty label leaves placement saving unset; otherwise the application's settings singleton
  // stores it.
  if (!attributes.settingsLabel.IsEmpty()) {
    windowable->SetPlacementSettings(attributes.settingsLabel.AsArgument(),
                                     CXApplicationSettings::GetSingleton().Get());
  }
}

void CXUIWindowServices::ApplyContentMinimumSize(CXUIWindowable* windowable,
                                                 int32_t width,
                                                 int32_t height) {
  windowable->SetMinimumWindowSize(width, height);  // Applied only when it changed.
  // A window that cannot be resized is set to the content's minimum size.
  if (!windowable->IsResizable()) {
    windowable->SetSize(width, height);
  }
}

bool CXUIWindowServices::OpenForWindowable(
    CXUIWindowable* windowable,
    const std::function<void(CXUIWindowable*)>& windowCreated) {
  // Adapts the window callback to the windowable callback. The capture of windowCreated by
  // reference is used only inside this call, before the native window is made.
  return CXUIWindow::OpenForWindowable(windowable, [&windowCreated, windowable](CXUIWindow*) {
           if (windowCreated) {
             windowCreated(windowable);
           }
         }) != nullptr;
}

void CXUIWindowServices::BringToFront(UIElement* window) {
  CXUIWindow::BringToFront(dynamic_cast<CXUIWindow*>(window));
}

void CXUIWindowServices::MoveNativeWindow(UIElement* window, const Box2i& frame) {
  if (auto* top = dynamic_cast<CXUIWindow*>(window)) {
    // Converts the corner frame to origin and size.
    top->MoveNativeWindow(frame.m_x0, frame.m_y0, frame.m_x1 - frame.m_x0, frame.m_y1 - frame.m_y0);
  }
}

Box2i CXUIWindowServices::GetFrameRect(UIElement* window) {
  if (auto* top = dynamic_cast<CXUIWindow*>(window)) {
    return top->GetFrameRect();
  }
  // Elements that are not windows get the base layer's answer.
  return UIWindowLayer::GetFrameRect(window);
}

void CXUIWindowServices::Register() {
  UIWindowServices::Set(&Instance());
  UIWindowLayer::Set(&Instance());
  UIDragDataCalls dragData;
  dragData.wrap = &WrapDragData;
  dragData.destroy = &DestroyDragData;
  static_cast<void>(ExchangeUIDragDataCalls(dragData));  // Only ours are ever in force.
}

void CXUIWindowServices::Unregister() {
  UIWindowServices::Set(nullptr);
  UIWindowLayer::Set(nullptr);
  // Default-constructed calls put the windowless drag data back.
  static_cast<void>(ExchangeUIDragDataCalls(UIDragDataCalls()));
}
