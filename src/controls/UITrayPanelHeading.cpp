// UITrayPanelHeading.cpp - the tray's panel heading (title, collapsing, tearing off), its
// placeholder, the tray scroll frame and the "CXTrayPanelHeading" factory.
#include "controls/UITray.h"

#include "controls/ControlBox.h"
#include "controls/CXUIWindowTray.h"
#include "controls/UIScrollBar.h"
#include "controls/UITrayScrollFrame.h"
#include "controls/UIZarnStaticText.h"
#include "ui/CXGestureRecognizer.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UIPanorama.h"
#include "graphics/CXMouseCursor.h"
#include "graphics/CXTextStyle.h"
#include "graphics/ZarnGraf.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXRandom.h"

#include "absl/cleanup/cleanup.h"

#include <cinttypes>
#include <cstdio>

namespace {

CXGlobal<CXUIElementFactory_CXTrayPanelHeading> g_headingFactory;

constexpr uint32_t kTearOffDistance = 8;  // A drag must go further than this.

// An id no other tray window is likely to have: three draws of the process's generator.
CXString MakeWindowTrayId() {
  CXRandom& random = CXRandom::GetGlobal();
  const uint64_t r1 = random.Next();
  const uint64_t r2 = random.Next();
  const uint64_t r3 = random.Next();
  char text[32];
  std::snprintf(text, sizeof(text), "window-%" PRIx64, (r2 << 32) ^ (r3 << 16) ^ r1);
  return CXString::FromCString(text);
}

void SendToElement(UIElement* element, const char* name, UIElement* sender) {
  CXMessage message(name, sender);
  static_cast<void>(element->HandleMessage(message));
}

}  // namespace

// ---- Heading ----

UITray::UICustomControlPanelHeading::UICustomControlPanelHeading() = default;

// The safe pointers unlink themselves.
UITray::UICustomControlPanelHeading::~UICustomControlPanelHeading() = default;

CXUIWindowTray* UITray::UICustomControlPanelHeading::GetTornOffWindow() const {
  return m_tornOffWindow.Get();
}

void UITray::UICustomControlPanelHeading::Create() {
  UICustomControl::Create();
  auto* title = new UIZarnStaticText();
  title->Create();
  // The vertical offsets 4 and 2 add up to the 6 that GetMetric adds to the title's preferred
  // height.
  title->SetFrame(4, 4, 0, -2, kAnchorStretch, kAnchorStretch);
  CXTextStyle style = title->GetTextStyle();
  style.SetFlag(CXTextStyle::kBold, true);
  style.ReleaseFont();
  title->SetTextStyle(style);
  AddChild(title, GetFirstChild());
  m_title = title;
  EnableMouseTracking();
  SetMouseCursor(CXMouseCursor::GrabCursor());
}

// The title exists only after Create, so text set before then is dropped and GetTitleText answers
// an empty string.
void UITray::UICustomControlPanelHeading::SetTitleText(CXStringArgument title) {
  if (m_title != nullptr) {
    m_title->SetText(title);
  }
}

CXString UITray::UICustomControlPanelHeading::GetTitleText() const {
  return m_title != nullptr ? m_title->GetText() : CXString();
}

int32_t UITray::UICustomControlPanelHeading::GetMetric(UIElementMetric code, void* context) {
  // Before Create there is no title and the base metrics apply. Example: a title preferring a
  // height of 16 gives 22 for both minimum and preferred height. The width takes no inset.
  if (m_title != nullptr) {
    switch (code) {
      case UIElementMetric::MinimumWidth:
      case UIElementMetric::PreferredWidth:
        return Cached(code, m_title->GetMetric(UIElementMetric::PreferredWidth, nullptr));
      case UIElementMetric::MinimumHeight:
      case UIElementMetric::PreferredHeight:
        return Cached(code, m_title->GetMetric(UIElementMetric::PreferredHeight, nullptr) + 6);
      default:
        break;
    }
  }
  return UICustomControl::GetMetric(code, context);
}

void UITray::UICustomControlPanelHeading::Paint(ZarnGraf& graf) {
  UICustomControl::Paint(graf);
  const CXColor line(0.5f, 0.5f, 0.5f, 1.0f);
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  graf.DrawLine(Vector2i(0, 0), Vector2i(width, 0), line, 1.0f);
  // height - 1 puts the bottom line on the last pixel row inside the heading.
  graf.DrawLine(Vector2i(0, height - 1), Vector2i(width, height - 1), line, 1.0f);
}

void UITray::UICustomControlPanelHeading::MouseEvent(Vector2i point,
                                                     const UIInputModifiers& /*modifiers*/,
                                                     int32_t kind) {
  // Press and drag points are kept in root coordinates, so the distance test and the window
  // movement deltas share one frame of reference.
  const Vector2i pointInRoot = ConvertPointToAncestor(point, nullptr);
  switch (kind) {
    case kMousePress:
      m_pressPoint = pointInRoot;
      SetMouseCursor(CXMouseCursor::GrabbingCursor());
      return;
    case kMouseDoubleClick:
      m_pressPoint = pointInRoot;
      m_expanded = !m_expanded;
      // Only the flag flips here; the parent is told its child's bounds changed so it lays out
      // again.
      if (UIElement* parent = GetParent()) {
        parent->NotifyChildBoundsChanged();
      }
      SetMouseCursor(CXMouseCursor::GrabbingCursor());
      return;
    case kMouseDrag: {
      // Once a torn-off window exists, every further drag moves it instead of testing for a
      // tear-off again.
      if (m_tornOffWindow.Get() != nullptr) {
        MoveTornOffWindow(pointInRoot);
        return;
      }
      UITray* tray = m_tray.Get();
      // A tear-off needs the distance passed (exactly 8 is not enough), a live tray with option
      // 0x01, and a panel after the heading. Example: pressed at (10,10) and dragged to (19,10)
      // gives a distance of 9, so the panel tears off.
      if (GesturePointerDistance(m_pressPoint, pointInRoot) > kTearOffDistance && tray != nullptr &&
          (tray->GetOptions() & Options::kTearOff) != 0 && GetNextSibling() != nullptr) {
        TearOff();
      }
      return;
    }
    case kMouseRelease:
      SetMouseCursor(CXMouseCursor::GrabCursor());
      if (m_tornOffWindow.Get() != nullptr) {
        EndTearOff();  // May end the heading: nothing of it is touched afterwards.
      }
      return;
    case kMouseCancel:
      SetMouseCursor(CXMouseCursor::GrabCursor());
      return;
    default:
      return;
  }
}

void UITray::UICustomControlPanelHeading::TearOff() {
  UIElement* panel = GetNextSibling();
  UITray* tray = m_tray.Get();
  // The panel's box in root coordinates is taken before anything moves; it becomes the new
  // window's frame, so the window opens where the panel was.
  const Box2i frame = panel->ConvertRectToAncestor(ControlBox(panel), nullptr);
  UIElement* moved = panel;
  // Under option 0x04 only the detach element moves. A panel that is no PanelInfo, or has no
  // detach element, stays put. No window is made, so the next drag tests again.
  if ((tray->GetOptions() & Options::kTearOffDetachElement) != 0) {
    auto* info = dynamic_cast<PanelInfo*>(panel);
    moved = info != nullptr ? info->GetDetachElement() : nullptr;
    if (moved == nullptr) {
      return;
    }
  }
  BeginAutolayoutBatch();
  // The batch opened above is closed on every way out of this method.
  absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
  const UIAppearance appearance = GetWindowAppearance(this);

  moved->RemoveFromParent();
  // The moved element is made visible whatever its state in the tray, and stretched to fill its
  // new parent.
  moved->SetVisible(true);
  moved->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorStretch);

  auto* window = new CXUIWindowTray();
  // Storing the window here is what routes later drags to MoveTornOffWindow and the release to
  // EndTearOff.
  m_tornOffWindow = window;
  window->MakeToolWindow();
  window->Create();
  // Without an appearance instance the window is neither opened nor given the panel's frame.
  if (UIAppearanceInstance* instance = appearance.GetInstance()) {
    static_cast<void>(instance->OpenWindow(window, nullptr));
    instance->SetParentWindowFrame(window, frame);
  }

  const CXString trayId = MakeWindowTrayId();
  UITrayScrollFrame* scrollFrame = CreateTrayScrollFrame(window, moved, trayId.AsArgument());
  if (UITray* windowTray = scrollFrame->GetTray()) {
    // Option 0x08 is cleared on the window's tray before it repaginates, so its lone panel is
    // arranged as without that option.
    windowTray->SetOptions(windowTray->GetOptions() & ~Options::kHeadingForSinglePanel);
    windowTray->Repaginate();
  }
  // CreateTrayScrollFrame leaves the frame unattached; it is put in front of the window's children
  // unless it already has a parent.
  if (scrollFrame->GetParent() == nullptr) {
    window->AddChild(scrollFrame, window->GetFirstChild());
  }
  // This starts the window's move. Later drags send WindowMove, and the release sends
  // EndWindowMove.
  SendToElement(window, "CXUIWindow::BeginWindowMove", this);
}

void UITray::UICustomControlPanelHeading::MoveTornOffWindow(Vector2i pointInRoot) {
  CXUIWindowTray* window = m_tornOffWindow.Get();
  Box2i frame = window->GetWindowFrame();
  // The window shifts by the pointer's movement since the last event. Example: with a reference
  // point of (100,50) and a drag to (104,47), the frame moves by (4,-3) and (104,47) becomes the
  // new reference.
  Box2i::Translate(
      frame, Vector2i(pointInRoot.m_x - m_pressPoint.m_x, pointInRoot.m_y - m_pressPoint.m_y));
  m_pressPoint = pointInRoot;
  window->SetWindowFrame(frame);
  // The window is told only after its frame is set, so it sees the new position.
  SendToElement(window, "CXUIWindow::WindowMove", this);
}

void UITray::UICustomControlPanelHeading::EndTearOff() {
  BeginAutolayoutBatch();
  // Closes after the heading may have gone: it captures nothing of it.
  absl::Cleanup endBatch = [] { EndAutolayoutBatch(); };
  // The safe pointer clears if the message below ends the heading; it is checked before any member
  // is touched.
  CXSafePointer<UIElement> self(this);
  if (CXUIWindowTray* window = m_tornOffWindow.Get()) {
    SendToElement(window, "CXUIWindow::EndWindowMove", this);
  }
  if (self.Get() == nullptr) {
    return;  // Docking ended the heading's tray and the heading with it.
  }
  UITray* tray = m_tray.Get();
  // With option 0x20 the heading is sent "Close" and stays for that handling. Otherwise it
  // destroys itself, since its panel has left.
  if (tray != nullptr && (tray->GetOptions() & Options::kCloseOnTearOffEnd) != 0) {
    SendToElement(this, "Close", this);
    return;
  }
  Destroy();
}

// ---- Placeholder ----

void UITray::UICustomControlPanelPlaceholder::Paint(ZarnGraf& graf) {
  // The base Paint is not called; the pale tint over the whole control is all that is drawn.
  graf.FillRect(ControlBox(this), CXColor(0.9f, 0.9f, 1.0f, 1.0f));
}

// ---- Heading factory ----

CXUIElementFactory_CXTrayPanelHeading::CXUIElementFactory_CXTrayPanelHeading()
    : CXUIElementFactory(nullptr, "CXTrayPanelHeading", "") {}

UIElement* CXUIElementFactory_CXTrayPanelHeading::Create(UIElement* /*parent*/,
                                                         DNValueRef /*description*/,
                                                         UIAlignmentParent* /*alignmentParent*/) {
  // Parent and description are ignored; the caller attaches the heading.
  auto* heading = new UITray::UICustomControlPanelHeading();
  heading->Create();
  return heading;
}

// ---- Tray scroll frame ----

void UITrayScrollFrame::Create() {
  UIScrollFrame::Create();
  auto* panorama = new UIPanorama();
  panorama->Create();
  AddChild(panorama, GetFirstChild());
  // The panorama scrolls only vertically.
  panorama->SetScrollDirections(false, true);
  panorama->SetRangeIncludesCurrentView(false);
  m_panorama = panorama;
  if (m_tray == nullptr) {
    m_tray = new UITray(CXStringArgument());
    m_tray->Create();
  }
  panorama->AddChild(m_tray, panorama->GetFirstChild());
  // The bar may be null, so the link below is only made when one exists.
  m_verticalBar = UIScrollBase::Create(this);
  SetContent(panorama, nullptr, m_verticalBar);
  SetPrimaryView(m_tray);
  LayoutScrollBars();
  if (m_verticalBar != nullptr) {
    // This joins the panorama's vertical scrolling to the bar's scroll link, so each follows the
    // other.
    ScrollableLink::Link(panorama->GetVerticalLink(), m_verticalBar->GetScrollLink());
  }
}

void UITrayScrollFrame::Destroy() {
  // The content is detached first, so the scroll frame no longer refers to the views destroyed
  // below.
  SetContent(nullptr, nullptr, nullptr);
  SetPrimaryView(nullptr);
  LayoutScrollBars();
  // The tray goes first, then the panorama that holds it. Each pointer is cleared after its
  // destroy.
  if (m_tray != nullptr) {
    m_tray->Destroy();
    m_tray = nullptr;
  }
  if (m_panorama != nullptr) {
    m_panorama->Destroy();
    m_panorama = nullptr;
  }
  if (m_verticalBar != nullptr) {
    m_verticalBar->GetElement()->Destroy();
    m_verticalBar = nullptr;
  }
  UIScrollFrame::Destroy();
}

UITrayScrollFrame* CreateTrayScrollFrame(UIElement* parent,
                                         UIElement* element,
                                         CXStringArgument trayId) {
  UXLoadScopeRecord scope;
  // Elements made below belong to parent's creation scope; the cleanup pops it on return.
  UXLoadContext::PushElementScope(scope, parent);
  absl::Cleanup popScope = [&scope] { UXLoadContext::PopScope(scope); };
  auto* tray = new UITray(trayId);
  tray->Create();
  if (element != nullptr) {
    // The element becomes the tray's first child, which is its first panel.
    tray->AddChild(element, tray->GetFirstChild());
  }
  tray->SetOptions(tray->GetOptions() | UITray::Options::kCloseWhenEmpty);
  tray->Repaginate();
  auto* frame = new UITrayScrollFrame();
  // The tray is set before Create, so Create uses it instead of making an empty-id one.
  frame->SetTray(tray);
  frame->Create();
  frame->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorStretch);
  return frame;
}
