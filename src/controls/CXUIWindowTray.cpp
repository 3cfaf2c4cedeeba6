// CXUIWindowTray.cpp - the tray window: marking a docking tray during a move, docking its
// panels, its title and its size wishes.
#include "controls/CXUIWindowTray.h"

#include "controls/UITray.h"
#include "controls/UITrayScrollFrame.h"
#include "window/CXUIWindow.h"
#include "concurrency/CXMessage.h"

#include "absl/cleanup/cleanup.h"

#include <algorithm>
#include <vector>

namespace {

// Returned for the move and panel messages this window consumes.
constexpr int32_t kMessageOK = 0;
// Floor for the minimum, preferred and maximum widths in GetMetric.
constexpr int32_t kMinimumWidth = 100;
constexpr int32_t kMinimumHeightLimit = 300;
constexpr int32_t kMaximumHeightLimit = 700;

}  // namespace

// The safe pointer unlinks itself; the windowable part ends as usual.
CXUIWindowTray::~CXUIWindowTray() = default;

UITray* CXUIWindowTray::GetDockingTarget() const {
  return m_dockingTarget.Get();
}

UITray* CXUIWindowTray::GetContentTray() const {
  // The panels sit either in a tray that is the first child or in the tray inside a scroll frame
  // that is the first child; anything else yields null.
  UIElement* content = GetFirstChild();
  if (auto* frame = dynamic_cast<UITrayScrollFrame*>(content)) {
    return frame->GetTray();
  }
  return dynamic_cast<UITray*>(content);
}

void CXUIWindowTray::Create() {
  CXUIWindowable::Create();
  SetWindowKind(kWindowKindParentPainted);
  if (auto* window = dynamic_cast<CXUIWindow*>(GetParent())) {
    window->SetKind(kWindowKindTool);
  }
}

int32_t CXUIWindowTray::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  // Beginning a move only sets the flag; no tray is marked until the first WindowMove.
  if (name == "CXUIWindow::BeginWindowMove") {
    m_moving = true;
    return kMessageOK;
  }
  if (name == "CXUIWindow::WindowMove") {
    if (m_moving) {
      // The cleanup closes the autolayout batch when this block is left, after the marks have been
      // swapped.
      BeginAutolayoutBatch();
      absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
      UITray* target = UITray::FindDockTarget(this);
      // The old target is unmarked before the new one is marked, so at most one tray shows this
      // window; when the tray under the window is unchanged it is unmarked and marked again, and a
      // null result just clears the mark.
      if (UITray* previous = m_dockingTarget.Get()) {
        previous->SetDockingWindow(nullptr);
      }
      m_dockingTarget = target;
      if (target != nullptr) {
        target->SetDockingWindow(this);
      }
    }
    // Move messages always go on to the base as well, so the window itself keeps moving.
    return CXUIWindowable::HandleMessage(message);
  }
  if (name == "CXUIWindow::EndWindowMove") {
    // An end without a begin is ignored.
    if (m_moving) {
      DockIntoTarget();
    }
    return kMessageOK;
  }
  if (name == "UITray::panels-changed") {
    UpdateTitleFromPanels();
    return kMessageOK;
  }
  return CXUIWindowable::HandleMessage(message);
}

void CXUIWindowTray::DockIntoTarget() {
  // The move ends even with no marked tray, in which case the window stays floating where it was
  // dropped.
  m_moving = false;
  UITray* target = m_dockingTarget.Get();
  if (target == nullptr) {
    return;
  }
  BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
  UIElement* content = GetFirstChild();
  if (content != nullptr) {
    // The content is reset to the origin at its current size before its panels or itself leave the
    // window.
    content->SetFrame(0, 0, content->GetWidth(), content->GetHeight(), kAnchorNear, kAnchorNear);
    if (UITray* tray = GetContentTray()) {
      // The panels are gathered first because removing a child would break the sibling walk.
      std::vector<UIElement*> panels;
      for (UIElement* child = tray->GetFirstChild(); child != nullptr;
           child = child->GetNextSibling()) {
        panels.push_back(child);
      }
      for (UIElement* panel : panels) {
        panel->RemoveFromParent();
        target->DockAtPlaceholder(panel);
      }
    } else {
      // Content that is not a tray is docked whole.
      content->RemoveFromParent();
      target->DockAtPlaceholder(content);
    }
  }
  // Unmarks and forgets the tray before the close is requested; the close request's result is
  // ignored.
  target->SetDockingWindow(nullptr);
  m_dockingTarget = nullptr;
  static_cast<void>(RequestClose());
}

void CXUIWindowTray::UpdateTitleFromPanels() {
  UITray* tray = GetContentTray();
  if (tray == nullptr) {
    return;
  }
  for (UIElement* child = tray->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    // Children that are not panel infos are skipped; the first one that is decides the title.
    if (auto* info = dynamic_cast<UITray::PanelInfo*>(child)) {
      SetTitle(info->GetTitle().AsArgument());
      return;
    }
  }
}

void CXUIWindowTray::ChildListChanged() {
  // The base runs first, then the title follows the new first panel.
  CXUIWindowable::ChildListChanged();
  UpdateTitleFromPanels();
}

int32_t CXUIWindowTray::GetMetric(UIElementMetric code, void* context) {
  UIElement* content = GetFirstChild();
  if (content == nullptr) {
    return CXUIWindowable::GetMetric(code, context);
  }
  // The content is always asked with a null context, whatever context this call got.
  auto contentMetric = [content](UIElementMetric asked) {
    return content->GetMetric(asked, nullptr);
  };
  switch (code) {
    // Both width codes use the content's preferred width: a preferred width of 60 gives 100, one
    // of 150 gives 150.
    case UIElementMetric::MinimumWidth:
    case UIElementMetric::PreferredWidth:
      return Cached(code, std::max(contentMetric(UIElementMetric::PreferredWidth), kMinimumWidth));
    // The minimum height is capped, not floored: content preferring 450 gives 300, content
    // preferring 120 gives 120.
    case UIElementMetric::MinimumHeight:
      return Cached(code,
                    std::min(contentMetric(UIElementMetric::PreferredHeight), kMinimumHeightLimit));
    case UIElementMetric::MaximumWidth:
      return Cached(code, std::max(contentMetric(UIElementMetric::MaximumWidth), kMinimumWidth));
    case UIElementMetric::MaximumHeight:
      return Cached(code,
                    std::min(contentMetric(UIElementMetric::MaximumHeight), kMaximumHeightLimit));
    case UIElementMetric::PreferredHeight:
    // The width-dependent code is answered with the content's plain preferred height, capped at
    // 700.
    case UIElementMetric::PreferredHeightForWidth:
      return Cached(code,
                    std::min(contentMetric(UIElementMetric::PreferredHeight), kMaximumHeightLimit));
    default:
      return CXUIWindowable::GetMetric(code, context);
  }
}
