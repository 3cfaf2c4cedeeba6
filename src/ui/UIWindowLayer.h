// UIWindowLayer.h - what the element layer asks of top-level windows, answered by the window

#include "graphics/Box2i.h"
// layer once it registers itself.
//
// Until then (and in headless tests) the default answers as if no element were a window:
// window operations fall back to the element's own frame, answer false or do nothing.
// Threads: registered at start-up on the main thread; called from the GUI thread.
#pragma once


#include <functional>

class CXUIWindowable;
class UIElement;

class UIWindowLayer {
 public:
  virtual ~UIWindowLayer() = default;

  // Whether the element is a top-level window.
  virtual bool IsWindow(UIElement* element);
  // Whether the element draws into its parent's window (a windowless custom control).
  virtual bool IsWindowless(UIElement* element);
  virtual bool OpenSheet(CXUIWindowable* windowable, UIElement* owner);
  virtual bool OpenForWindowable(CXUIWindowable* windowable,
                                 const std::function<void(CXUIWindowable*)>& windowCreated);
  virtual void BringToFront(UIElement* window);
  virtual void MoveNativeWindow(UIElement* window, const Box2i& frame);
  // The window's outer frame on the screen.
  virtual Box2i GetFrameRect(UIElement* window);

  // The registered layer, or the windowless default. Never null.
  static UIWindowLayer& Get();
  // Null puts the default back. The layer must outlive its registration.
  static void Set(UIWindowLayer* layer);
};
