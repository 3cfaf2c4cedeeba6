// UIWindowLayer.h - what the element layer asks of top-level windows, answered by the window
// layer once it registers itself.
//
// Until then (and in headless tests) the default answers as if no element were a window:
// window operations fall back to the element's own frame, answer false or do nothing.
// Threads: registered at start-up on the main thread; called from the GUI thread.
#pragma once

#include "graphics/Box2i.h"
#include "foundation/CXString.h"

#include <functional>

class CXUIWindowable;
class UIElement;

// The window keys of a UX description, read and localised by the element layer.
struct UIWindowAttributes {
  bool resizable = true;
  CXString title;
  bool hasBorderInset = false;
  Box2i borderInset;
  CXString settingsLabel;  // Empty: no placement saving.
};

class UIWindowLayer {
 public:
  virtual ~UIWindowLayer() = default;

  // Whether the element is a top-level window.
  virtual bool IsWindow(UIElement* element);
  virtual bool OpenSheet(CXUIWindowable* windowable, UIElement* owner);
  virtual bool OpenForWindowable(CXUIWindowable* windowable,
                                 const std::function<void(CXUIWindowable*)>& windowCreated);
  virtual void BringToFront(UIElement* window);
  virtual void MoveNativeWindow(UIElement* window, const Box2i& frame);
  // The window's outer frame on the screen.
  virtual Box2i GetFrameRect(UIElement* window);
  // Gives the windowable (and its window, if any) the settings of a loaded description.
  virtual void ApplyWindowAttributes(CXUIWindowable* windowable,
                                     const UIWindowAttributes& attributes);
  // The content's minimum size becomes the windowable's configured one when it differs; a
  // windowable that is not resizable is sized to it.
  virtual void ApplyContentMinimumSize(CXUIWindowable* windowable, int32_t width, int32_t height);

  // The registered layer, or the windowless default. Never null.
  static UIWindowLayer& Get();
  // Null puts the default back. The layer must outlive its registration.
  static void Set(UIWindowLayer* layer);
};
