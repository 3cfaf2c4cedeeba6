// NativeControlSupport.h - what the native controls share: the "preclick" / "click" pair,
// the title width of their metrics, posting a message to themselves, and the once-per-process
// common-controls initialisations.
//
// Threads: the GUI thread.
#pragma once

#include "concurrency/CXMessage.h"
#include "foundation/CXString.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

class CXUIControl;
class UIElement;
enum class UIElementMetric : int32_t;

// The window's text as UTF-8 (empty when it has none).
CXString ReadWindowTextUTF8(HWND window);

// Sends "preclick" and then, unless a handler vetoed it (an answer other than 0 or
// not-handled), "click", each to the control's own message handling with the control as
// sender. Answers whether "click" was sent; nothing more is sent once the control is gone.
bool SendPreclickAndClick(UIElement* control);

// The title's width in the control's resolved text style, measured through the text-style
// cache of its appearance and truncated toward zero.
int32_t MeasureTitleWidth(CXUIControl* control);

// The measures of the buttons with a title (push button, check box).
struct ButtonMetrics {
  int32_t horizontalPadding;
  int32_t verticalPadding;
  int32_t height;  // Minimum, maximum and preferred.
};
// A button's answer for a metric code: paddings, baseline (6 above the bottom), minimum
// width title + 32, preferred width the larger of that and 80, the height, side insets 4.
// False for the codes a button leaves to the base.
bool GetButtonMetric(CXUIControl* button,
                     UIElementMetric code,
                     const ButtonMetrics& metrics,
                     int32_t& value);

// Posts the message to the element itself through its appearance instance's message post
// (the main thread's post without one), due now.
void PostMessageToSelf(UIElement* element, std::unique_ptr<CXMessage> message);

// Gives the keyboard focus, on a later turn of the loop, to the first of the elements that is
// visible (and, with a window of its own, enabled) by then. Its top-level window remembers it
// first, so that a window not shown or not active yet (a sheet still being shown, or another
// program in front) puts the focus there when it is activated. group: the work group of the
// queued item.
void FocusFirstUsableLater(const void* group, std::initializer_list<UIElement*> candidates);

// InitCommonControlsEx with the classes, once per process for each class set. GUI thread.
void InitCommonControlClassesOnce(DWORD classes);
