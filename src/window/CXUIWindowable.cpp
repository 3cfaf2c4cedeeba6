// CXUIWindowable.cpp - window content, opening it in a window or a sheet, and sheets.
#include "window/CXUIWindowable.h"

#include "concurrency/CXMessage.h"
#include "io/CXApplicationSettings.h"
#include "ui/CXUIElementFactory.h"
#include "window/CXMenu.h"

#include <climits>
#include <optional>

namespace {

// Answers of HandleMessage and RequestClose: handled, and refused.
constexpr int32_t kMessageOK = 0;
constexpr int32_t kMessageRefused = -11;

// Rebuilds a window's menu bar after the menus bound to it changed.
void RebuildMenuBar(CXUIWindow* window) {
  // Nothing without a menu bar or a native window.
  if (!window->HasMenuBar() || window->GetHWND() == nullptr) {
    return;
  }
  // Detaching and reattaching rebuilds the bar from the menus now bound, then the children are
  // laid out again.
  DetachMenuBarFromWindow(window->GetHWND());
  AttachMenuBarToWindow(window, window->GetHWND());
  window->LayoutChildren();
}

}  // namespace

// ---- The windowable ----

CXUIWindowable::CXUIWindowable() {
  SetTracksWindowActivation(true);
  // Made while another element makes its children: take on that element's style.
  if (std::optional<CXString> styleName = UXLoadContext::GetAppearanceStyleName()) {
    // The override flag is kept apart from the string, so an empty style name still counts as set.
    m_styleOverrideSet = true;
    m_styleOverride = *styleName;
  }
}

// Unbinds the menus if a window is still bound. Destroy normally leaves none.
CXUIWindowable::~CXUIWindowable() {
  if (m_boundWindow != nullptr) {
    for (const CXRefPtr<CXMenu>& menu : m_menus) {
      menu->UnbindWindow(m_boundWindow);
    }
  }
}

UIAppearance CXUIWindowable::GetAppearance(UIElement* explicitParent) {
  UIAppearance appearance = UICustomControl::GetAppearance(explicitParent);
  // The override replaces only the style name of the inherited appearance.
  if (m_styleOverrideSet) {
    appearance.SetStyleName(m_styleOverride);
  }
  return appearance;
}

void CXUIWindowable::SetAppearanceStyle(const CXString* name) {
  // Null clears the override.
  m_styleOverrideSet = name != nullptr;
  m_styleOverride = name != nullptr ? *name : CXString();
}

CXUIWindowInterface* CXUIWindowable::FindWindowInterface() const {
  // Climbs only through adapter elements. The first parent that is neither a window interface nor
  // an adapter ends the search with null.
  for (UIElement* walk = GetParent(); walk != nullptr; walk = walk->GetParent()) {
    if (auto* window = dynamic_cast<CXUIWindowInterface*>(walk)) {
      return window;
    }
    if (!walk->IsAdapter()) {
      break;
    }
  }
  return nullptr;
}

Box2i CXUIWindowable::GetWindowFrame() {
  UIAppearanceInstance* instance = GetWindowAppearance(this).GetInstance();
  // Without an appearance instance, the windowable's own frame box.
  return instance != nullptr ? instance->GetParentWindowFrame(this) : GetFrameBox();
}

void CXUIWindowable::SetWindowFrame(const Box2i& frame) {
  if (UIAppearanceInstance* instance = GetWindowAppearance(this).GetInstance()) {
    instance->SetParentWindowFrame(this, frame);
  }
}

bool CXUIWindowable::ShowAsSheet(CXUIWindowable* windowable, UIElement* owner) {
  if (windowable == nullptr) {
    return false;
  }
  // The owner's appearance decides, or the windowable's own without owner. False without instance.
  UIAppearanceInstance* instance =
      GetWindowAppearance(owner != nullptr ? owner : windowable).GetInstance();
  return instance != nullptr && instance->ShowSheet(windowable, owner);
}

void CXUIWindowable::AddMenu(CXMenu* menu) {
  if (menu == nullptr) {
    return;
  }
  // The menu is stored even when already present. With a bound window, the new menu binds and the
  // bar is rebuilt at once.
  m_menus.emplace_back(menu);
  if (m_boundWindow != nullptr) {
    menu->BindWindow(m_boundWindow);
    RebuildMenuBar(m_boundWindow);
  }
}

void CXUIWindowable::BindMenusToWindow(CXUIWindow* window) {
  // Rebinding the same window does nothing. Each change unbinds all menus from the old window and
  // rebuilds its bar before binding to the new one. Without menus neither bar is rebuilt.
  if (window == m_boundWindow) {
    return;
  }
  if (m_boundWindow != nullptr && !m_menus.empty()) {
    for (const CXRefPtr<CXMenu>& menu : m_menus) {
      menu->UnbindWindow(m_boundWindow);
    }
    RebuildMenuBar(m_boundWindow);
  }
  m_boundWindow = window;
  if (window != nullptr && !m_menus.empty()) {
    for (const CXRefPtr<CXMenu>& menu : m_menus) {
      menu->BindWindow(window);
    }
    RebuildMenuBar(window);
  }
}

CXUIWindow* CXUIWindowable::GetWindow() const {
  // Only a direct window parent counts, a sheet included.
  return dynamic_cast<CXUIWindow*>(GetParent());
}

int32_t CXUIWindowable::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  // A parentless windowable destroys itself on either close; with a parent the base class handles
  // them.
  if (GetParent() == nullptr && (name == "Close" || name == "ForceClose")) {
    Destroy();
    return kMessageOK;
  }
  // Swallowed here, never reaching the base class.
  if (name == "action-event") {
    return kMessageOK;
  }
  return UICustomControl::HandleMessage(message);
}

void CXUIWindowable::Destroy() {
  // The placement is saved while the window still has its frame.
  SaveWindowPlacement();
  // The menus leave the window before it goes, so no binding outlives it.
  BindMenusToWindow(nullptr);
  // The window is hidden and the windowable leaves it before the window is destroyed; the base
  // then destroys the windowable.
  if (CXUIWindow* window = GetWindow()) {
    window->SetVisible(false);
    RemoveFromParent();
    window->Destroy();
  }
  UICustomControl::Destroy();
}

int32_t CXUIWindowable::GetMetric(UIElementMetric code, void* context) {
  // Without auto size the content claims no minimum or preferred size and any maximum, so only the
  // window decides the size.
  if (!m_autoSize) {
    switch (code) {
      case UIElementMetric::MinimumWidth:
      case UIElementMetric::MinimumHeight:
      case UIElementMetric::PreferredWidth:
      case UIElementMetric::PreferredHeight:
      case UIElementMetric::PreferredHeightForWidth:
      case UIElementMetric::MinimumHeightForWidth:
        return Cached(code, 0);
      case UIElementMetric::MaximumWidth:
      case UIElementMetric::MaximumHeight:
        return Cached(code, INT32_MAX);
      default:
        break;
    }
  }
  // Not sizing to its children, the preferred size is the current size.
  if (!IsSizingToChildren()) {
    if (code == UIElementMetric::PreferredWidth) {
      return Cached(code, GetWidth());
    }
    if (code == UIElementMetric::PreferredHeight) {
      return Cached(code, GetHeight());
    }
  }
  return UICustomControl::GetMetric(code, context);
}

void CXUIWindowable::SetSize(int32_t width, int32_t height) {
  // Inside a window the request resizes the window, not the windowable itself.
  if (CXUIWindowInterface* window = FindWindowInterface()) {
    window->SetWindowSize(width, height);  // The window's layout stretches the windowable.
    return;
  }
  UICustomControl::SetSize(width, height);
}

void CXUIWindowable::SetTitle(CXStringArgument title) {
  // Stored only when it differs, but the window is told every time.
  if (!GetTitle().EqualsArgument(title)) {
    UICustomControl::SetTitle(title);
  }
  if (CXUIWindowInterface* window = FindWindowInterface()) {
    window->SetWindowTitle(title);
  }
}

void CXUIWindowable::ParentSystemContextCreated() {
  UICustomControl::ParentSystemContextCreated();
  CXUIWindow* window = GetWindow();
  if (window != nullptr) {
    // A window not yet realised gets nothing, not even title, close box or menus, as the whole
    // method returns.
    if (!window->IsRealised()) {
      return;
    }
    // Copies the stored settings in this order. The minimum size goes last, since SetSizeLimit
    // re-applies the style built from the kind and flags.
    window->SetKind(GetWindowKind());
    window->SetHasMenuBar(m_hasMenuBar);
    window->SetTaskbarEntry(m_taskbarEntry);
    window->SetResizable(m_resizable);
    window->SetPlacementSettings(m_placementLabel.AsArgument(), m_settings.Get());
    window->SetModal(m_modal);
    ApplyMinimumWindowSize();
  }
  if (CXUIWindowInterface* windowInterface = FindWindowInterface()) {
    windowInterface->SetWindowTitle(GetTitle().AsArgument());
    windowInterface->SetWindowHasCloseBox(m_hasCloseBox);
  }
  BindMenusToWindow(CXUIWindow::FindEnclosingWindow(this));
}

void CXUIWindowable::ParentSystemContextDestroyed() {
  UICustomControl::ParentSystemContextDestroyed();
  // The window whose native window went shows no menu bar until it makes a new one.
  CXUIWindow* window = CXUIWindow::FindEnclosingWindow(this);
  // Unbinds when the enclosing window is the direct parent whose native window went; an outer
  // enclosing window keeps the menus.
  BindMenusToWindow(window != GetParent() ? window : nullptr);
}

void CXUIWindowable::NotifyChildBoundsChanged() {
  if (m_fixedMinimumWidth != 0 || m_fixedMinimumHeight != 0 || !m_autoSize) {
    return;  // A fixed minimum does not follow the content.
  }
  // The minimum is re-applied only in the autolayout callback, and m_autoSize is checked again
  // when it runs.
  ProcessAutolayout(this, "CXUIWindowable::NotifyChildBoundsChanged", [this](uint32_t) {
    if (m_autoSize) {
      ApplyMinimumWindowSize();
    }
  });
}

void CXUIWindowable::SetWindowActive(bool active) {
  UICustomControl::SetWindowActive(active);
  // Sends "activate" or "deactivate" to its own handler; the answer is ignored.
  CXMessage note(active ? "activate" : "deactivate", this);
  static_cast<void>(HandleMessage(note));
}

void CXUIWindowable::SetPlacementSettings(CXStringArgument label, CXApplicationSettings* settings) {
  // Kept so that ParentSystemContextCreated passes it to a window made later.
  m_placementLabel = CXString(label);
  m_settings = CXRefPtr<CXApplicationSettings>(settings);
  if (CXUIWindow* window = GetWindow()) {
    window->SetPlacementSettings(label, settings);
  }
}

void CXUIWindowable::SaveWindowPlacement() {
  if (CXUIWindow* window = GetWindow()) {
    window->SaveWindowPlacement();
  }
}

void CXUIWindowable::SetResizable(bool resizable) {
  // Each of these setters stores the flag for a later window and applies it at once to a current
  // one.
  m_resizable = resizable;
  if (CXUIWindow* window = GetWindow()) {
    window->SetResizable(resizable);
  }
}

void CXUIWindowable::MakeModal() {
  m_modal = true;
  if (CXUIWindow* window = GetWindow()) {
    window->SetModal(true);
  }
}

void CXUIWindowable::RemoveCloseBox() {
  m_hasCloseBox = false;
  // Goes to any window interface, not only a direct window parent.
  if (CXUIWindowInterface* window = FindWindowInterface()) {
    window->SetWindowHasCloseBox(false);
  }
}

void CXUIWindowable::RemoveMenuBar() {
  m_hasMenuBar = false;
  if (CXUIWindow* window = GetWindow()) {
    window->SetHasMenuBar(false);
  }
}

CXUIWindow* CXUIWindowable::MakeToolWindow() {
  m_kind = kWindowKindTool;
  CXUIWindow* window = GetWindow();
  if (window != nullptr) {
    window->SetKind(kWindowKindTool);  // An existing native frame keeps its style.
  }
  // The current window, null without one.
  return window;
}

void CXUIWindowable::SetMinimumWindowSize(int32_t width, int32_t height) {
  // Repeating the same pair does nothing.
  if (width == m_fixedMinimumWidth && height == m_fixedMinimumHeight) {
    return;
  }
  m_fixedMinimumWidth = width;
  m_fixedMinimumHeight = height;
  ApplyMinimumWindowSize();
}

void CXUIWindowable::ApplyMinimumWindowSize() {
  CXUIWindow* window = GetWindow();
  if (window == nullptr) {
    return;
  }
  // A fixed value of 0 or less follows the content metric. Example: fixed 300 by 0 gives a limit
  // of 300 by the content's minimum height.
  const int32_t width =
      m_fixedMinimumWidth > 0 ? m_fixedMinimumWidth : Metric(UIElementMetric::MinimumWidth);
  const int32_t height =
      m_fixedMinimumHeight > 0 ? m_fixedMinimumHeight : Metric(UIElementMetric::MinimumHeight);
  window->SetSizeLimit(width, height);
}

int32_t CXUIWindowable::RequestClose() {
  // In a window the window's close rule decides. Under another parent the "Close" goes to the base
  // handler; a parentless windowable refuses.
  if (CXUIWindow* window = GetWindow()) {
    return CXUIWindow::RequestClose(window);
  }
  if (GetParent() != nullptr) {
    CXMessage close("Close", this);
    return HandleMessage(close);
  }
  return kMessageRefused;
}

void CXUIWindowable::CenterWindowOver(UIElement* element) {
  if (CXUIWindow* window = GetWindow()) {
    // The element's enclosing window, not the element itself. Without one the window centres on
    // the work area.
    CXUIWindow::CenterOver(window, CXUIWindow::FindEnclosingWindow(element));
  }
}

CXUIWindowable* CXUIWindowable::FindEnclosingWindowable(UIElement* element) {
  // The element itself is excluded; a null element gives null.
  for (UIElement* walk = element != nullptr ? element->GetParent() : nullptr; walk != nullptr;
       walk = walk->GetParent()) {
    if (auto* windowable = dynamic_cast<CXUIWindowable*>(walk)) {
      return windowable;
    }
  }
  return nullptr;
}

// ---- Opening in a new window ----

CXUIWindow* CXUIWindow::OpenForWindowable(CXUIWindowable* windowable,
                                          const std::function<void(CXUIWindow*)>& windowCreated) {
  if (windowable == nullptr || windowable->GetParent() != nullptr) {
    return nullptr;
  }
  // Layout is batched until the window is placed and shown.
  BeginAutolayoutBatch();
  auto* window = new CXUIWindow();
  window->SetKind(windowable->GetWindowKind());
  window->SetTaskbarEntry(windowable->HasTaskbarEntry());
  // The callback runs before Create, so it can set up the window before its native window exists.
  if (windowCreated) {
    windowCreated(window);
  }
  window->Create();
  window->SetSize(windowable->GetWidth(), windowable->GetHeight());
  // Inserted before the first child, so the windowable comes first.
  window->AddChild(windowable, window->GetFirstChild());
  // Zero insets with stretch anchors make the windowable fill the window.
  windowable->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorStretch);
  PlaceNewWindow(window);
  window->SetVisible(true);
  EndAutolayoutBatch();
  return window;
}

// ---- Sheets ----

CXUIWindowSheet::CXUIWindowSheet(UIElement* owner) : m_owner(owner) {
  // The nearest element (owner included) with a native window, climbed up to its top-level native
  // window. No such element leaves the owner window unset, and the sheet then holds nothing.
  for (UIElement* walk = owner; walk != nullptr; walk = walk->GetParent()) {
    if (HWND hwnd = GetElementHWND(walk)) {
      while (HWND parent = ::GetParent(hwnd)) {
        hwnd = parent;
      }
      m_ownerWindow = hwnd;
      break;
    }
  }
}

CXMessageTarget* CXUIWindowSheet::GetMessageParent() {
  // Messages go up to the owner, not to the sheet's parent.
  return m_owner.Get();
}

void CXUIWindowSheet::CreateSystemContext() {
  CXUIWindow::CreateSystemContext();
  if (!HasHWND() || m_ownerWindow == nullptr) {
    return;
  }
  // A sheet shows no menu bar.
  DetachMenuBarFromWindow(GetHWND());
  // An owner of this kind gets a counted hold; a foreign native window is disabled directly.
  if (CXUIWindow* ownerWindow = CXUIWindow::FromHWND(m_ownerWindow)) {
    ownerWindow->AddDisableHold();
  } else {
    EnableWindow(m_ownerWindow, FALSE);
  }
  // Marks the hold so that DestroySystemContext releases it exactly once.
  m_holdsOwner = true;
}

void CXUIWindowSheet::DestroySystemContext() {
  if (m_holdsOwner) {
    m_holdsOwner = false;
    if (CXUIWindow* ownerWindow = CXUIWindow::FromHWND(m_ownerWindow)) {
      ownerWindow->ReleaseDisableHold();
    } else if (::IsWindow(m_ownerWindow)) {
      EnableWindow(m_ownerWindow, TRUE);
    }
    if (::IsWindow(m_ownerWindow)) {
      BringWindowToTop(m_ownerWindow);
    }
  }
  CXUIWindow::DestroySystemContext();
}

void CXUIWindowSheet::CenterOverOwner() {
  UIElement* owner = m_owner.Get();
  // An owner that is not a window gives null, and the sheet centres on the work area.
  CXUIWindow::CenterOver(this, dynamic_cast<CXUIWindow*>(owner));
}

void CXUIWindowSheet::SetVisible(bool visible) {
  // Centred only when shown from hidden with a live owner.
  if (visible && !IsVisible() && m_owner.Get() != nullptr) {
    CenterOverOwner();
  }
  CXUIWindow::SetVisible(visible);
}

CXUIWindowSheet* CXUIWindowSheet::OpenSheet(CXUIWindowable* windowable, UIElement* owner) {
  if (windowable == nullptr || windowable->GetParent() != nullptr) {
    return nullptr;
  }
  BeginAutolayoutBatch();
  auto* sheet = new CXUIWindowSheet(owner);
  sheet->SetTaskbarEntry(windowable->HasTaskbarEntry());
  sheet->SetHasMenuBar(windowable->HasMenuBar());
  sheet->SetKind(windowable->GetWindowKind());
  sheet->Create();
  // Matches the sheet to the windowable's size, keeping its top-left corner and anchor modes.
  if (windowable->GetWidth() != sheet->GetWidth() ||
      windowable->GetHeight() != sheet->GetHeight()) {
    const Box2i frame = sheet->GetFrameBox();
    sheet->SetFrame(frame.m_x0, frame.m_y0, frame.m_x0 + windowable->GetWidth(),
                    frame.m_y0 + windowable->GetHeight(), sheet->GetHorizontalMode(),
                    sheet->GetVerticalMode());
  }
  sheet->AddChild(windowable, sheet->GetFirstChild());
  windowable->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorStretch);
  // Placed like a new window only when the owner has no enclosing window.
  if (owner == nullptr || CXUIWindow::FindEnclosingWindow(owner) == nullptr) {
    PlaceNewWindow(sheet);
  }
  EndAutolayoutBatch();
  if (owner != nullptr) {
    // Centred after the batch ends, so the sizes are final.
    sheet->CenterOverOwner();
  }
  // The base SetVisible skips the sheet's own centring, already done.
  sheet->CXUIWindow::SetVisible(true);
  return sheet;
}
