// UITransparentButton.h - a button without a native frame: a drawn label over an optional
// picture that takes a second style and picture while the pointer is over it, sends "click"
// on a release over it, and can let its text colour pulse towards a second colour (driven by
// its own task); and its UX factory "UITransparentButton".
//
// Threads: the GUI thread; the task runs on the GUI thread's task host.
#pragma once

#include "controls/UIZarnStaticText.h"
#include "ui/CXUIElementFactory.h"
#include "graphics/CXColor.h"
#include "graphics/UIBitmap.h"
#include "concurrency/CXTask.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"

#include <cstdint>

// The monotonic clock the pulse reads, in milliseconds; null is CXTime::GetMonotonicTime(1000).
using UITransparentButtonClock = uint64_t (*)();
// Puts a clock in force and answers the one replaced. GUI thread.
UITransparentButtonClock ExchangeUITransparentButtonClock(UITransparentButtonClock clock);

// How far the text colour has moved towards the pulse colour at a pulse clock value: rising
// from 0 to 1.5 over three seconds, then back at 1 and falling to 0 in the fourth.
float TransparentButtonPulseFactor(uint32_t pulseClock);

class UITransparentButton : public UIZarnStaticText, public CXTask {
 public:
  // Tracks the mouse and the window's active state; windowless.
  UITransparentButton();

  // The normal name becomes the element's style name; a live button re-measures.
  void SetStyleNames(CXStringArgument normal, CXStringArgument hover);
  void SetPictures(const CXRefPtr<UIBitmap>& normal, const CXRefPtr<UIBitmap>& hover);
  // A colour other than the current one starts (or redirects) the pulse from now; the same
  // colour again changes nothing. Once started, the pulse does not stop.
  void SetPulseColor(const CXColor& color);
  // Top inset so that the text's ascent sits in the middle, left inset 0.
  void CenterTextVertically();

  bool IsHovered() const { return m_hovered; }
  bool IsPulsing() const { return m_pulsing; }
  uint32_t GetPulseClock() const { return m_pulseClock; }
  const CXString& GetNormalStyleName() const { return m_normalStyleName; }
  const CXString& GetHoverStyleName() const { return m_hoverStyleName; }
  const CXRefPtr<UIBitmap>& GetNormalPicture() const { return m_normalPicture; }
  const CXRefPtr<UIBitmap>& GetHoverPicture() const { return m_hoverPicture; }

  // ---- UIElement ----
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void LayoutChildren() override;

  // ---- CXUIControl ----
  void SetTextStyle(const CXTextStyle& style) override;
  // The label's style, its colour moved towards the pulse colour while the clock runs.
  CXTextStyle GetTextStyle() override;

  // ---- UICustomControlBase ----
  // Kind 0 is the whole box: the button is hit wherever it lies.
  ZarnRegion GetRegion(int32_t kind) override;
  void Paint(ZarnGraf& graf) override;
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;
  // The task runs only while the window is active.
  void SetWindowActive(bool active) override;
  void MouseEntered(Vector2i point) override;
  void MouseExited() override;

  // ---- CXTask ----
  void Run() override;

 protected:
  ~UITransparentButton() override;

 private:
  void ApplyStyleName(const CXString& name);
  void AttachToCurrentHost();
  void DetachFromHost();

  CXString m_normalStyleName;
  CXString m_hoverStyleName;
  CXColor m_pulseColor = CXColor(0.0f, 0.0f, 0.0f, 0.0f);
  uint32_t m_pulseClock = 0;  // Monotonic milliseconds; 0: no pulse.
  CXRefPtr<UIBitmap> m_normalPicture;
  CXRefPtr<UIBitmap> m_hoverPicture;
  bool m_hovered = false;
  bool m_pulsing = false;
  // What SetTextStyle merged so far, to tell whether a new style changes the layout.
  CXTextStyle m_explicitStyle;
};

class CXUIElementFactory_Native_UITransparentButton final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_UITransparentButton();
  // A live UITransparentButton: "title" (localised), "text-style" and "text-style-over",
  // "icon-normal" and "icon-over", "pulse-color".
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
