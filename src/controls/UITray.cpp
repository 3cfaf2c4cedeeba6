// UITray.cpp - the tray: its set per thread, repagination, docking and the "CXTray" factory.
#include "controls/UITray.h"

#include "controls/ControlBox.h"
#include "controls/NativeControlSupport.h"
#include "controls/UXAttributes.h"
#include "window/CXUIWindowable.h"
#include "ui/UIAlignmentParent.h"
#include "graphics/ZarnGraf.h"
#include "concurrency/CXMessage.h"
#include "datanodes/DNValue.h"
#include "foundation/CXGlobal.h"

#include "absl/cleanup/cleanup.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

// The factory lives here so that every program using the tray registers it.
CXGlobal<CXUIElementFactory_Native_CXTray> g_trayFactory;

// The trays created on this thread, ordered by address; made on the first insertion and
// deleted when it becomes empty.
thread_local std::set<UITray*>* t_trays = nullptr;

// The first panel at or after element: headings and placeholders are skipped.
UIElement* FirstPanelFrom(UIElement* element) {
  // The walk begins with element itself and follows later siblings only.
  for (UIElement* walk = element; walk != nullptr; walk = walk->GetNextSibling()) {
    if (!UITray::IsHeading(walk) && !UITray::IsPlaceholder(walk)) {
      return walk;
    }
  }
  return nullptr;
}

int32_t MetricOf(UIElement* element, UIElementMetric code) {
  return element->GetMetric(code, nullptr);
}

}  // namespace

// The id is stored as given; the tray joins the thread's set only in Create.
UITray::UITray(CXStringArgument trayId) : m_trayId(trayId) {}

// The safe pointer unlinks itself; the id goes with the members.
UITray::~UITray() = default;

CXUIWindowable* UITray::GetDockingWindow() const {
  // The safe pointer answers null once the docking window has ended.
  return m_dockingWindow.Get();
}

bool UITray::IsHeading(UIElement* element) {
  // Kind is told by dynamic_cast alone, so subclasses of the heading also count as headings.
  return dynamic_cast<UICustomControlPanelHeading*>(element) != nullptr;
}

bool UITray::IsPlaceholder(UIElement* element) {
  return dynamic_cast<UICustomControlPanelPlaceholder*>(element) != nullptr;
}

// ---- Life ----

void UITray::Create() {
  UICustomControl::Create();
  // The set is made on the thread's first tray; the flag lets Destroy erase only trays that were
  // inserted.
  if (t_trays == nullptr) {
    t_trays = new std::set<UITray*>();
  }
  t_trays->insert(this);
  m_inTraySet = true;
}

void UITray::Destroy() {
  // The last tray to leave deletes the set, and the cleared flag means a second Destroy touches
  // nothing.
  if (m_inTraySet && t_trays != nullptr) {
    t_trays->erase(this);
    if (t_trays->empty()) {
      delete t_trays;
      t_trays = nullptr;
    }
  }
  m_inTraySet = false;
  UICustomControl::Destroy();
}

// ---- Messages ----

int32_t UITray::HandleMessage(CXMessage& message) {
  if (message.GetName() == "PanelInfo::title-changed") {
    // Only a sender that is also PanelInfo updates a heading, and only the heading just before it,
    // which is where RepaginateNow puts each panel's heading; the message is consumed either way.
    auto* panel = dynamic_cast<UIElement*>(message.GetSender());
    auto* info = dynamic_cast<PanelInfo*>(panel);
    if (info != nullptr) {
      if (auto* heading = dynamic_cast<UICustomControlPanelHeading*>(panel->GetPreviousSibling())) {
        heading->SetTitleText(info->GetTitle().AsArgument());
      }
    }
    return 0;
  }
  return UICustomControl::HandleMessage(message);
}

// ---- Measuring and layout ----

int32_t UITray::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::MinimumWidth:
    // Minimum and preferred sizes are both the content size that RepaginateNow last recorded.
    case UIElementMetric::PreferredWidth:
      return Cached(code, m_contentWidth);
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::PreferredHeight:
      return Cached(code, m_contentHeight);
    default:
      return UICustomControl::GetMetric(code, context);
  }
}

void UITray::LayoutChildren() {
  UICustomControl::LayoutChildren();
  // Pagination is queued only when the size differs from the last paginated size, so a layout at
  // the same size does not queue it again.
  if (GetWidth() != m_lastPaginatedWidth || GetHeight() != m_lastPaginatedHeight) {
    Repaginate();
  }
}

void UITray::NotifyChildBoundsChanged() {
  Repaginate();
}

void UITray::ChildListChanged() {
  UICustomControl::ChildListChanged();
  // The flag makes the next RepaginateNow send "UITray::panels-changed" once.
  m_panelsChanged = true;
  Repaginate();
}

void UITray::ChildVisibilityChanged() {
  Repaginate();
}

void UITray::Repaginate() {
  // Requests made while RepaginateNow is itself setting frames are ignored; recording the size
  // here also keeps LayoutChildren from queueing a second request at this size.
  if (m_repaginating) {
    return;
  }
  m_lastPaginatedWidth = GetWidth();
  m_lastPaginatedHeight = GetHeight();
  // The tray may end before a batch closes: the queued operation then finds nothing.
  ProcessAutolayout(this, "UITray::Repaginate",
                    [tray = CXSafePointer<UITray>(this)](uint32_t /*argument*/) {
                      if (UITray* live = tray.Get()) {
                        live->RepaginateNow();
                      }
                    });
}

void UITray::SettlePending(PendingElement& pending, int32_t width) {
  // A pending element gets its frame only when the next item is placed or the pass ends, which
  // lets the last one be stretched; dead elements are skipped.
  if (UIElement* element = pending.element.Get()) {
    element->SetFrame(0, pending.y, width, pending.y + pending.height, kAnchorNear, kAnchorNear);
  }
  pending.element = nullptr;
}

void UITray::DropChild(UIElement* child, PendingElement& pending) {
  // Pending is cleared before destroying, so a later settle never frames a destroyed child.
  if (pending.element.Get() == child) {
    pending.element = nullptr;
  }
  child->Destroy();
}

// The heading is made by class name through the factory and inserted before the given element.
UITray::UICustomControlPanelHeading* UITray::MakeHeading(UIElement* before) {
  UIElement* element = CXUIElementFactory::CreateElement(
      this, GetAppearance(nullptr), "CXTrayPanelHeading", DNValueRef(),
      UIAlignmentParent_LegacySupportDummy::GetForThread(), "UITray::RepaginateNow");
  auto* heading = dynamic_cast<UICustomControlPanelHeading*>(element);
  if (heading == nullptr) {
    if (element != nullptr) {
      element->Destroy();  // Something else answered the class: the panel goes without.
    }
    return nullptr;
  }
  AddChild(heading, before);
  return heading;
}

UITray::UICustomControlPanelPlaceholder* UITray::MakePlaceholder(UIElement* before) {
  // The placeholder is made live and inserted before the given element.
  auto* placeholder = new UICustomControlPanelPlaceholder();
  placeholder->Create();
  AddChild(placeholder, before);
  return placeholder;
}

void UITray::RepaginateNow() {
  if (m_repaginating) {
    return;
  }
  m_repaginating = true;
  // The cleanup runs on every exit: it flushes the subtree's queued layout, then allows pagination
  // again.
  absl::Cleanup finish = [this] {
    FlushAutolayoutForSubtree(this, false);
    m_repaginating = false;
  };
  m_lastPaginatedWidth = GetWidth();
  m_lastPaginatedHeight = GetHeight();
  const int32_t width = GetWidth();

  CXUIWindowable* dockingWindow = m_dockingWindow.Get();
  int32_t dockY = 0;
  int32_t dockHeight = 0;
  // The docking window's top edge is converted into the tray's coordinates; its height becomes the
  // placeholder's height.
  if (dockingWindow != nullptr) {
    const Box2i frame = dockingWindow->GetWindowFrame();
    dockY = ConvertPointFromAncestor(Vector2i(frame.m_x0, frame.m_y0), nullptr).m_y;
    dockHeight = frame.m_y1 - frame.m_y0;
  }

  int32_t panels = 0;
  for (UIElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    if (!IsHeading(child) && !IsPlaceholder(child)) {
      ++panels;
    }
  }
  // For example, one panel with only kHeadings set gets no heading; two panels, or
  // kHeadingForSinglePanel, get one each.
  const bool headingsWanted = (m_options & Options::kHeadings) != 0 &&
                              ((m_options & Options::kHeadingForSinglePanel) != 0 || panels > 1);

  // Starting at -1, a tray with nothing in it still ends with content height 0 after the clamp
  // below.
  int32_t y = -1;
  int32_t widest = 0;
  int32_t count = 0;
  PendingElement pending;
  // Safe: a heading dropped below may be the one a handler still holds.
  CXSafePointer<UICustomControlPanelHeading> current;
  bool placeholderPlaced = false;

  // The placeholder takes the docking window's height at the current y and becomes the pending
  // element.
  auto placePlaceholder = [&](UIElement* placeholder) {
    SettlePending(pending, width);
    pending.element = placeholder;
    pending.y = y;
    pending.height = dockHeight;
    y += dockHeight;
    placeholderPlaced = true;
  };
  auto dropCurrentHeading = [&] {
    if (UICustomControlPanelHeading* heading = current.Get()) {
      current = nullptr;
      DropChild(heading, pending);
    }
  };

  CXSafePointer<UIElement> next(GetFirstChild());
  while (UIElement* child = next.Get()) {
    // The next sibling is taken first, because the child may be destroyed and placeholders may be
    // inserted before it; a placeholder inserted before the child is therefore never visited.
    next = child->GetNextSibling();
    UIElement* nextPanel = FirstPanelFrom(child);
    const int32_t nextPanelHeight = nextPanel != nullptr ? nextPanel->GetHeight() : 0;

    // The placeholder goes before the first panel whose middle lies below the dock's top: with y =
    // 100 and an 80-pixel panel, it goes there when dockY < 140.
    if (dockingWindow != nullptr && !placeholderPlaced && dockY < y + nextPanelHeight / 2) {
      // A placeholder already in that spot is reused instead of being replaced.
      if (IsPlaceholder(child)) {
        placePlaceholder(child);
        continue;
      }
      placePlaceholder(MakePlaceholder(child));
      widest = std::max(widest, MetricOf(dockingWindow, UIElementMetric::PreferredWidth));
    }

    if (IsPlaceholder(child)) {
      // Any other placeholder is stale and is destroyed.
      DropChild(child, pending);
      continue;
    }
    if (auto* heading = dynamic_cast<UICustomControlPanelHeading*>(child)) {
      // The heading of a torn-off window is kept at zero height and does not become the current
      // heading.
      if (heading->GetTornOffWindow() != nullptr) {
        heading->SetFrame(0, y, width, y, kAnchorNear, kAnchorNear);
        continue;
      }
      // A heading directly followed by another heading had no panel, so the earlier one is
      // dropped.
      dropCurrentHeading();
      current = heading;
      continue;
    }

    // A panel.
    if (headingsWanted && current.Get() == nullptr) {
      // A panel with no heading before it gets a new one; if the factory answers something else,
      // the panel goes without.
      current = MakeHeading(child);
    } else if (!headingsWanted) {
      dropCurrentHeading();
    }
    if (UICustomControlPanelHeading* heading = current.Get()) {
      heading->SetTray(this);
      auto* info = dynamic_cast<PanelInfo*>(child);
      heading->SetTitleText(info != nullptr ? info->GetTitle().AsArgument() : CXStringArgument());
      SettlePending(pending, width);
      // The heading is framed at its present height first so that its preferred height is measured
      // at the tray's width, then framed again at that height; the second settle finds nothing
      // pending.
      heading->SetFrame(0, y, width, y + heading->GetHeight(), kAnchorNear, kAnchorNear);
      const int32_t preferred = MetricOf(heading, UIElementMetric::PreferredHeight);
      SettlePending(pending, width);
      heading->SetFrame(0, y, width, y + preferred, kAnchorNear, kAnchorNear);
      y += heading->GetHeight();
      // A panel under a heading shows only while that heading is expanded.
      child->SetVisible(heading->IsExpanded());
    } else {
      child->SetVisible(true);
    }
    // Hidden panels count too, so collapsing a panel does not make the tray empty.
    ++count;
    if (child->IsVisible()) {
      SettlePending(pending, width);
      // The frame of at least 1 pixel fixes the width before the height for that width is asked;
      // the final height comes when the panel is settled.
      child->SetFrame(0, y, width, y + std::max(child->GetHeight(), 1), kAnchorNear, kAnchorNear);
      const int32_t height = MetricOf(child, UIElementMetric::PreferredHeightForWidth);
      pending.element = child;
      pending.y = y;
      pending.height = height;
      y += height;
      widest = std::max(widest, MetricOf(child, UIElementMetric::PreferredWidth));
    }
    // Each heading serves exactly one panel.
    current = nullptr;
  }
  // A heading with no panel after it.
  dropCurrentHeading();

  // A docking window lying below every panel gets its placeholder at the end.
  if (dockingWindow != nullptr && !placeholderPlaced) {
    placePlaceholder(MakePlaceholder(nullptr));
    widest = std::max(widest, MetricOf(dockingWindow, UIElementMetric::PreferredWidth));
  }
  y = std::max(y, 0);

  if (UIElement* last = pending.element.Get()) {
    // The last item grows to the tray's bottom but not past its maximum, and never shrinks: for a
    // 500-pixel tray, an 80-pixel item at y 300 with maximum 1000 becomes max(80, min(1000, 200))
    // = 200.
    const int32_t maximum = MetricOf(last, UIElementMetric::MaximumHeight);
    pending.height = std::max(pending.height, std::min(maximum, GetHeight() - pending.y));
    SettlePending(pending, width);
  }

  if (y != m_contentHeight || widest != m_contentWidth || count != m_panelCount) {
    // "Close" is posted instead of handled here, and only when kCloseWhenEmpty is set and the
    // panel count falls from some to none.
    if ((m_options & Options::kCloseWhenEmpty) != 0 && count == 0 && m_panelCount > 0) {
      PostMessageToSelf(this, std::make_unique<CXMessage>("Close", this));
    }
    m_contentHeight = y;
    m_contentWidth = widest;
    m_panelCount = count;
    if (UIElement* parent = GetParent()) {
      // The parent is told so that it measures the new content size again.
      parent->NotifyChildBoundsChanged();
    }
  }

  if (m_panelsChanged) {
    m_panelsChanged = false;
    CXMessage changed("UITray::panels-changed", this);
    // The message is sent only after layout, so handlers see the panels in place.
    HandleMessage(changed);
  }
}

// ---- Docking ----

void UITray::DockAtPlaceholder(UIElement* element) {
  // The element goes before the first placeholder.
  UIElement* placeholder = GetFirstChild();
  while (placeholder != nullptr && !IsPlaceholder(placeholder)) {
    placeholder = placeholder->GetNextSibling();
  }
  AddChild(element, placeholder);
}

void UITray::SetDockingWindow(UIElement* element) {
  // A plain element is replaced by its enclosing windowable.
  CXUIWindowable* windowable = dynamic_cast<CXUIWindowable*>(element);
  if (element != nullptr && windowable == nullptr) {
    windowable = CXUIWindowable::FindEnclosingWindowable(element);
  }
  // Nothing changes when the window is the same one or the tray does not accept docking.
  if (windowable == m_dockingWindow.Get() || (m_options & Options::kAcceptsDocking) == 0) {
    return;
  }
  m_dockingWindow = windowable;
  Repaginate();
  UIElement* placeholder = GetFirstChild();
  while (placeholder != nullptr && !IsPlaceholder(placeholder)) {
    placeholder = placeholder->GetNextSibling();
  }
  if (placeholder == nullptr) {
    return;
  }
  const Box2i box = placeholder->ConvertRectToAncestor(ControlBox(placeholder), this);
  constexpr int32_t kBand = 40;
  // The 40-pixel band is centred on the placeholder's top edge, or on its bottom edge when the top
  // lies at 0 or above the tray: top 100 gives band 60 to 140, while a box from 0 to 50 gives 10
  // to 90.
  const Box2i band =
      box.m_y0 > 0
          ? Box2i(box.m_x0, std::max(box.m_y0 - kBand, 0), box.m_x1, box.m_y0 + kBand)
          : Box2i(box.m_x0, std::max(box.m_y0, box.m_y1 - kBand), box.m_x1, box.m_y1 + kBand);
  ScrollRectIntoView(band, true);
}

UITray* UITray::FindDockTarget(UIElement* dragged) {
  if (t_trays == nullptr) {
    return nullptr;
  }
  CXUIWindowable* windowable = dynamic_cast<CXUIWindowable*>(dragged);
  if (dragged != nullptr && windowable == nullptr) {
    windowable = CXUIWindowable::FindEnclosingWindowable(dragged);
  }
  if (windowable == nullptr) {
    return nullptr;
  }
  const Box2i frame = windowable->GetWindowFrame();
  // A copy: nothing below changes the set, but the walk must not depend on that.
  const std::set<UITray*> trays = *t_trays;
  for (UITray* tray : trays) {
    if (!tray->IsShown() || tray->GetParent() == nullptr ||
        (tray->m_options & Options::kAcceptsDocking) == 0) {
      continue;
    }
    bool insideDragged = false;
    // A tray inside the dragged window itself is never a target.
    for (UIElement* walk = tray; walk != nullptr && !insideDragged; walk = walk->GetParent()) {
      insideDragged = walk == windowable;
    }
    if (insideDragged) {
      continue;
    }
    UIElement* sized = tray->GetParent();
    // Clipping uses the nearest ancestor that has both a width and a height.
    while (sized != nullptr && (sized->GetWidth() == 0 || sized->GetHeight() == 0)) {
      sized = sized->GetParent();
    }
    if (sized == nullptr) {
      continue;
    }
    constexpr int32_t kGrow = 4;
    // The tray's box is grown by 4 pixels on each side before being clipped to what is visible.
    const Box2i grown(-kGrow, -kGrow, tray->GetWidth() + kGrow, tray->GetHeight() + kGrow);
    Box2i visible;
    if (!sized->ClipRectToVisible(tray->ConvertRectToAncestor(grown, sized), visible)) {
      continue;
    }
    const Box2i onScreen = sized->ConvertRectToAncestor(visible, nullptr);
    // The overlap is strict, so a tray that only touches the window's edge does not count.
    if (std::max(onScreen.m_x0, frame.m_x0) < std::min(onScreen.m_x1, frame.m_x1) &&
        std::max(onScreen.m_y0, frame.m_y0) < std::min(onScreen.m_y1, frame.m_y1)) {
      return tray;
    }
  }
  return nullptr;
}

// ---- Painting ----

void UITray::Paint(ZarnGraf& graf) {
  const CXRefPtr<UIAppearanceColors> colors = GetAppearanceColors();
  // Without appearance colours, the fill falls back to the graf's colour 0; the children are
  // painted on top.
  graf.FillRect(ControlBox(this), colors != nullptr ? colors->GetColor(0) : graf.GetColor(0));
  PaintChildren(graf);
}

// ---- Factory ----

CXUIElementFactory_Native_CXTray::CXUIElementFactory_Native_CXTray()
    : CXUIElementFactory(nullptr, "CXTray", "") {}

UIElement* CXUIElementFactory_Native_CXTray::Create(UIElement* /*parent*/,
                                                    DNValueRef description,
                                                    UIAlignmentParent* /*alignmentParent*/) {
  // The tray is made from "tray-id" alone and is drawn by its parent; no other attribute is read
  // here.
  const CXString trayId = ReadUXString(description, "tray-id");
  auto* tray = new UITray(trayId.AsArgument());
  tray->Create();
  tray->SetWindowKind(kWindowKindParentPainted);
  return tray;
}
