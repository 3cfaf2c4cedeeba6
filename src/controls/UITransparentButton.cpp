// UITransparentButton.cpp - the frameless button, its pulse task and its UX factory.
#include "controls/UITransparentButton.h"

#include "controls/ControlBox.h"
#include "controls/UXAttributes.h"
#include "ui/UIAlignmentParent.h"
#include "graphics/CXTextStyle.h"
#include "graphics/ZarnGraf.h"
#include "graphics/ZarnRegion.h"
#include "datanodes/DNData.h"
#include "datanodes/DNValue.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXTaskHost.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXTime.h"

namespace {

// Lives beside the control so that every program linking it registers the factory.
CXGlobal<CXUIElementFactory_Native_UITransparentButton> g_transparentButtonFactory;

// Null means the pulse reads CXTime::GetMonotonicTime(1000); ExchangeUITransparentButtonClock
// replaces it.
UITransparentButtonClock g_clock = nullptr;

uint32_t PulseNow() {
  const uint64_t now = g_clock != nullptr ? g_clock() : CXTime::GetMonotonicTime(1000);
  // Truncating to 32 bits makes the value wrap about every 49.7 days, and a result of exactly 0
  // reads as "no pulse" elsewhere.
  return static_cast<uint32_t>(now);
}

}  // namespace

UITransparentButtonClock ExchangeUITransparentButtonClock(UITransparentButtonClock clock) {
  // The replaced clock is returned so that a caller can put it back.
  const UITransparentButtonClock previous = g_clock;
  g_clock = clock;
  return previous;
}

float TransparentButtonPulseFactor(uint32_t pulseClock) {
  // For example, clock 1000 gives 0.5, 3000 gives 1.5 (not above the limit, so it is kept), 3500
  // gives 1.75 and then 1 - 0.5 = 0.5, and 3999 gives nearly 0.
  float t = static_cast<float>(pulseClock % 4000) / 2000.0f;
  if (t > 1.5f) {
    t = 1.0f - (t - 1.5f) * 2.0f;
  }
  return t;
}

UITransparentButton::UITransparentButton() : CXTask("UITransparentButton") {
  EnableMouseTracking();
  SetTracksWindowActivation(true);
}

UITransparentButton::~UITransparentButton() {
  // Detaching ensures the host no longer runs this task once the button ends.
  DetachFromHost();
}

void UITransparentButton::AttachToCurrentHost() {
  // If the task is already attached, or the thread has no current host, nothing happens.
  if (GetHost() != nullptr) {
    return;
  }
  if (CXTaskHost* host = CXTaskHost::GetCurrent()) {
    host->AttachTask(this);
  }
}

void UITransparentButton::DetachFromHost() {
  if (CXTaskHost* host = GetHost()) {
    host->DetachTask(this);
  }
}

void UITransparentButton::ApplyStyleName(const CXString& name) {
  SetStyle(name.AsArgument());
  if (IsLive()) {
    InvalidateMetricsTree(this);
  }
}

void UITransparentButton::SetStyleNames(CXStringArgument normal, CXStringArgument hover) {
  m_normalStyleName = CXString(normal);
  m_hoverStyleName = CXString(hover);
  // The normal name is applied at once; the hover name is applied only in MouseEntered.
  ApplyStyleName(m_normalStyleName);
}

void UITransparentButton::SetPictures(const CXRefPtr<UIBitmap>& normal,
                                      const CXRefPtr<UIBitmap>& hover) {
  m_normalPicture = normal;
  m_hoverPicture = hover;
  Invalidate();
}

void UITransparentButton::SetPulseColor(const CXColor& color) {
  if (CXColor::Equals(color, m_pulseColor)) {
    return;
  }
  // Restarting the clock from now makes GetTextStyle begin mixing towards the new colour at once.
  m_pulsing = true;
  m_pulseColor = color;
  m_pulseClock = PulseNow();
  AttachToCurrentHost();
  Invalidate();
}

void UITransparentButton::CenterTextVertically() {
  CXTextStyle style = GetTextStyle();
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  static_cast<void>(style.GetFontMetrics(ascent, descent, internalLeading, GetStyleCache()));
  // For example, height 22 and ascent 12 give a top inset of (22 - 12) / 2 - 2 = 3; the result of
  // GetFontMetrics is ignored.
  SetInsets(0, (GetHeight() - ascent) / 2 - 2);  // Without metrics the ascent counts as 0.
  Invalidate();
}

int32_t UITransparentButton::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    // Both heights are fixed at 22 pixels, whatever the text.
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::PreferredHeight:
      return 22;
    default:
      return UIZarnStaticText::GetMetric(code, context);
  }
}

void UITransparentButton::LayoutChildren() {
  UIZarnStaticText::LayoutChildren();
  // The text is centred again after every layout because the height may have changed.
  CenterTextVertically();
}

void UITransparentButton::SetTextStyle(const CXTextStyle& style) {
  // The comparison uses what was merged before this style, so a style that leaves the layout alike
  // only repaints; any other style also re-centres, and re-centring repaints as well.
  const bool sameLayout = CXTextStyle::EqualsForLayout(m_explicitStyle, style);
  m_explicitStyle.MergeFrom(style);
  UIZarnStaticText::SetTextStyle(style);
  if (sameLayout) {
    Invalidate();
    return;
  }
  CenterTextVertically();
}

CXTextStyle UITransparentButton::GetTextStyle() {
  CXTextStyle style = UIZarnStaticText::GetTextStyle();
  if (m_pulseClock == 0) {
    return style;
  }
  const float t = TransparentButtonPulseFactor(m_pulseClock);
  const CXColor c = style.GetColor();
  // Each channel moves linearly, and t can reach 1.5, which goes beyond the pulse colour: for
  // example, red 0.2 towards 0.6 at t = 1.5 gives 0.2 + 0.4 * 1.5 = 0.8.
  style.SetColor(
      CXColor(c.m_r + (m_pulseColor.m_r - c.m_r) * t, c.m_g + (m_pulseColor.m_g - c.m_g) * t,
              c.m_b + (m_pulseColor.m_b - c.m_b) * t, c.m_a + (m_pulseColor.m_a - c.m_a) * t));
  return style;
}

ZarnRegion UITransparentButton::GetRegion(int32_t kind) {
  // Only the shape region is the control box; every other kind is the base's.
  if (kind != kRegionShape) {
    return UICustomControlBase::GetRegion(kind);
  }
  return ControlBoxRegion(this);
}

void UITransparentButton::Paint(ZarnGraf& graf) {
  // The hover picture is drawn only while the pointer is over the button, a hover picture exists
  // and the window is active; the picture is drawn at full opacity beneath the label text.
  const bool hoverLook = m_hovered && m_hoverPicture != nullptr && IsActive();
  const CXRefPtr<UIBitmap>& picture = hoverLook ? m_hoverPicture : m_normalPicture;
  if (picture != nullptr) {
    graf.DrawBitmap(picture.Get(), ControlBox(this), 1.0f);
  }
  UIZarnStaticText::Paint(graf);
}

void UITransparentButton::MouseEvent(Vector2i point,
                                     const UIInputModifiers& modifiers,
                                     int32_t kind) {
  switch (kind) {
    case kMouseHover:
      // Hover counts only inside the control box; a release outside it only ends the hover look.
      if (IsPointInControlBox(this, point)) {
        MouseEntered(point);
      }
      break;
    case kMouseRelease:
      if (IsPointInControlBox(this, point)) {
        // The safe pointer shows whether a "click" handler destroyed the button, so that nothing
        // touches the freed object.
        CXSafePointer<UIElement> self(this);
        CXMessageNativeEvent click("click", this, 0, static_cast<int64_t>(modifiers.flags),
                                   {point.m_x, point.m_y});
        static_cast<void>(HandleMessage(click));  // Whoever handles it acts.
        if (self.Get() == nullptr) {
          return;  // A handler destroyed the button.
        }
      }
      MouseExited();
      break;
    case kMouseCancel:
      MouseExited();
      break;
    default:
      break;
  }
  // The base still receives every event unless the button was destroyed.
  UIZarnStaticText::MouseEvent(point, modifiers, kind);
}

void UITransparentButton::SetWindowActive(bool active) {
  UIZarnStaticText::SetWindowActive(active);
  // While the window is inactive the task is detached, so the pulse pauses.
  if (active) {
    AttachToCurrentHost();
    return;
  }
  DetachFromHost();
}

void UITransparentButton::MouseEntered(Vector2i point) {
  UIZarnStaticText::MouseEntered(point);
  m_hovered = true;
  ApplyStyleName(m_hoverStyleName);
  Invalidate();
}

void UITransparentButton::MouseExited() {
  UIZarnStaticText::MouseExited();
  m_hovered = false;
  ApplyStyleName(m_normalStyleName);
  Invalidate();
}

void UITransparentButton::Run() {
  // When no pulse is running, the clock is cleared and the task detaches itself; while hovered,
  // the clock is left as it was, so the colour holds still.
  if (!m_pulsing) {
    m_pulseClock = 0;
  } else if (!m_hovered) {
    m_pulseClock = PulseNow();
    RefreshTextStyle();
  }
  // A PulseNow result of exactly 0 also detaches the task.
  if (m_pulseClock == 0) {
    DetachFromHost();
  }
}

CXUIElementFactory_Native_UITransparentButton::CXUIElementFactory_Native_UITransparentButton()
    : CXUIElementFactory(nullptr, "UITransparentButton", "") {}

UIElement* CXUIElementFactory_Native_UITransparentButton::Create(
    UIElement* /*parent*/,
    DNValueRef description,
    UIAlignmentParent* alignmentParent) {
  auto* button = new UITransparentButton();
  button->Create();
  // The "title" value is localised before it is set.
  button->SetText(
      LocaliseUXString(button, alignmentParent, ReadUXString(description, "title")).AsArgument());
  const DNValueRef style = FindChildValue(description, "text-style");
  if (IsUXValuePresent(style)) {
    const CXString normal = style->GetString(CXString());
    const DNValueRef over = FindChildValue(description, "text-style-over");
    // Without "text-style-over", the hover style is the same as the normal one.
    const CXString hover = IsUXValuePresent(over) ? over->GetString(CXString()) : normal;
    button->SetStyleNames(normal.AsArgument(), hover.AsArgument());
  }
  const DNValueRef icon = FindChildValue(description, "icon-normal");
  // Pictures need the alignment parent to load their bitmaps, so without one they are skipped; a
  // missing "icon-over" reuses the normal icon.
  if (IsUXValuePresent(icon) && alignmentParent != nullptr) {
    const CXString normal = icon->GetString(CXString());
    const DNValueRef over = FindChildValue(description, "icon-over");
    const CXString hover = IsUXValuePresent(over) ? over->GetString(CXString()) : normal;
    button->SetPictures(alignmentParent->LoadBitmap(normal.AsArgument()),
                        alignmentParent->LoadBitmap(hover.AsArgument()));
  }
  const DNValueRef pulse = FindChildValue(description, "pulse-color");
  CXColor color;
  // The pulse starts only when "pulse-color" is present and reads as a colour.
  if (IsUXValuePresent(pulse) && pulse->GetData().GetColor(color)) {
    button->SetPulseColor(color);
  }
  return button;
}
