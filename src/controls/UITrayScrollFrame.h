// UITrayScrollFrame.h - a scroll frame that scrolls one tray vertically: a panorama holding
// the tray, beside a vertical scroll bar sharing the panorama's ring. CreateTrayScrollFrame
// builds the tray and its frame for a new tray window.
//
// The frame owns nothing outside its own tree: panorama, tray and bar are its descendants and
// end with it. Threads: the GUI thread only.
#pragma once

#include "controls/UIScrollFrame.h"
#include "foundation/CXStringArgument.h"

class UIPanorama;
class UIScrollBase;
class UITray;

class UITrayScrollFrame : public UIScrollFrame {
 public:
  UITrayScrollFrame() = default;

  // ---- UIElement ----
  // Live; then the panorama (vertical scrolling only), the tray (an empty-id one when none
  // was given) inside it, the vertical bar, and the three joined as content and primary view.
  void Create() override;
  // Detaches the content, then destroys tray, panorama and bar before the frame itself.
  void Destroy() override;

  // The tray to scroll; set before Create.
  void SetTray(UITray* tray) { m_tray = tray; }
  UITray* GetTray() const { return m_tray; }
  UIPanorama* GetPanorama() const { return m_panorama; }
  UIScrollBase* GetVerticalBar() const { return m_verticalBar; }

 protected:
  ~UITrayScrollFrame() override = default;

 private:
  // Descendants of the frame, forgotten when destroyed in Destroy.
  UIPanorama* m_panorama = nullptr;
  UIScrollBase* m_verticalBar = nullptr;
  UITray* m_tray = nullptr;
};

// Inside an element creation scope of parent: a tray with the id holding element (when given)
// as its first panel, with option 0x10 added, and a scroll frame around it that fills its
// parent. The frame is not attached to parent.
UITrayScrollFrame* CreateTrayScrollFrame(UIElement* parent,
                                         UIElement* element,
                                         CXStringArgument trayId);
