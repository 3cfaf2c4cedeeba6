// NativeControlSupport.cpp - helpers the native controls share.
#include "controls/NativeControlSupport.h"

#include "ui/CXUIControl.h"
#include "ui/NativeUIElement.h"
#include "ui/UIWindowServices.h"
#include "graphics/CXTextStyle.h"
#include "concurrency/CXMessagePost.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXTime.h"
#include "foundation/CXStringUTF16.h"

#include <commctrl.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

bool SendPreclickAndClick(UIElement* control) {
  // The safe pointer reveals whether handling preclick destroyed the control.
  CXSafePointer<UIElement> self(control);
  CXMessage preclick("preclick", control);
  const int32_t answer = control->HandleMessage(preclick);
  // Only a preclick answer of 0 or kMessageNotHandled lets the click through; any other answer, or
  // a control that is gone, vetoes it.
  if ((answer != 0 && answer != kMessageNotHandled) || self.Get() == nullptr) {
    return false;
  }
  CXMessage click("click", control);
  // The click's own answer is ignored; true only says that it was sent.
  control->HandleMessage(click);
  return true;
}

int32_t MeasureTitleWidth(CXUIControl* control) {
  CXTextStyle style = control->GetTextStyle();
  UIAppearanceInstance* instance = control->GetAppearance(nullptr).GetInstance();
  // Without an appearance instance the width is measured with no font cache.
  CXTextStyleCache* cache = instance != nullptr ? &instance->GetFontCache() : nullptr;
  return static_cast<int32_t>(style.MeasureStringWidth(control->GetTitle().AsArgument(), cache));
}

bool GetButtonMetric(CXUIControl* button,
                     UIElementMetric code,
                     const ButtonMetrics& metrics,
                     int32_t& value) {
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingRight:
      value = metrics.horizontalPadding;
      return true;
    case UIElementMetric::PaddingTop:
    case UIElementMetric::PaddingBottom:
      value = metrics.verticalPadding;
      return true;
    case UIElementMetric::Baseline:
      // Six pixels above the bottom edge in the parent's coordinates: a frame top of 10 and a
      // height of 24 give 28.
      value = button->GetFrameBox().m_y0 + button->GetHeight() - 6;
      return true;
    case UIElementMetric::MinimumWidth:
      // Title width plus 32: a 50-pixel title gives a minimum of 82 and a preferred width of 82,
      // while a 30-pixel title gives 62 and 80.
      value = MeasureTitleWidth(button) + 32;
      return true;
    case UIElementMetric::PreferredWidth:
      value = std::max(MeasureTitleWidth(button) + 32, 80);
      return true;
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MaximumHeight:
    case UIElementMetric::PreferredHeight:
      value = metrics.height;
      return true;
    case UIElementMetric::InsetLeft:
    case UIElementMetric::InsetRight:
      value = 4;
      return true;
    // False tells the caller to fall back to its own handling of the code.
    default:
      return false;
  }
}

void PostMessageToSelf(UIElement* element, std::unique_ptr<CXMessage> message) {
  UIAppearanceInstance* instance = element->GetAppearance(nullptr).GetInstance();
  CXMessagePost* post = instance != nullptr ? instance->GetMessagePost() : nullptr;
  if (post == nullptr) {
    // Falls back to the main thread's post; with neither available, the message is destroyed
    // unsent.
    post = CXMessagePostTask::GetMainThreadSingleton();
  }
  if (post != nullptr) {
    post->Post(element, std::move(message), nullptr, CXTime::Now());
  }
}

void InitCommonControlClassesOnce(DWORD classes) {
  // Masks are remembered exactly as given, so overlapping but different masks each trigger a call,
  // and a mask is recorded before the call, so a failed call is not retried.
  static std::set<DWORD> done;  // The GUI thread's: controls are made there only.
  if (!done.insert(classes).second) {
    return;
  }
  INITCOMMONCONTROLSEX request = {sizeof(request), classes};
  static_cast<void>(::InitCommonControlsEx(&request));  // A failure shows as no window.
}

CXString ReadWindowTextUTF8(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  // One extra unit for the terminator; a zero or negative length becomes an empty buffer of one
  // unit.
  std::wstring units(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  const int read = ::GetWindowTextW(window, units.data(), static_cast<int>(units.size()));
  // Trims the buffer to the units actually read, dropping the terminator and any slack.
  units.resize(static_cast<size_t>(read > 0 ? read : 0));
  return CXStringUTF16::FromWideText(units.c_str()).ToUTF8();
}

void FocusFirstUsableLater(const void* group, std::initializer_list<UIElement*> candidates) {
  // The lambda holds copies of the safe pointers, so a candidate destroyed before the job runs is
  // skipped.
  std::vector<CXSafePointer<UIElement>> elements(candidates.begin(), candidates.end());
  const auto focusFirst = [elements] {
    for (const CXSafePointer<UIElement>& candidate : elements) {
      UIElement* element = candidate.Get();
      if (element == nullptr || !element->IsVisible()) {
        continue;
      }
      const HWND window = GetElementHWND(element);
      // Only elements with a window are checked for being enabled.
      if (window != nullptr && !::IsWindowEnabled(window)) {
        continue;
      }
      // Its window may not show yet (a program started on its last page): remembered, the
      // focus lands when the window is activated.
      UIWindowServices& services = UIWindowServices::Get();
      // The remembered focus is set even when focus cannot be given now.
      UIElement* enclosing = services.FindEnclosingWindow(element);
      if (enclosing != nullptr) {
        services.SetRememberedFocus(enclosing, element);
      }
      // Focus is given now only when the element is shown and its enclosing window, if it has one,
      // is active.
      if (element->IsShown() && (enclosing == nullptr || enclosing->IsActive())) {
        element->SetFocus();
      }
      // Stops at the first usable candidate, whether or not it received focus now.
      return;
    }
  };
  // Queued for the main thread's loop under the caller's group, so the caller can wait for it;
  // with no host, or when queueing fails, it runs at once on the calling thread.
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  // The safe pointers skip what is gone: nothing need wait for the item.
  if (host == nullptr || !host->QueueWork(host->GetMainThreadId(), group, focusFirst,
                                          CXWorkerHost::kInheritPriority, true)) {
    focusFirst();
  }
}
