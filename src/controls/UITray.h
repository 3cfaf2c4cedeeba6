// UITray.h - a stack of panels at the tray's full width, with a heading above each panel that
// collapses it on a double click and tears it off into a floating tray window when dragged;
// while a tray window is dragged over a tray that accepts docking, a placeholder of the
// window's height opens where the window would drop.
//
// Arranging the children (repagination) runs deferred, once per autolayout batch, and never
// re-enters itself. Every created tray is entered in a set kept per thread, which the dragged
// tray window searches for a docking target.
// Ownership: elements made with new and ended through Destroy; headings and placeholders are
// made and removed by the tray itself. Threads: the GUI thread only.
#pragma once

#include "ui/CXUIElementFactory.h"
#include "ui/UICustomControl.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class CXUIWindowTray;
class CXUIWindowable;
class UIZarnStaticText;

class UITray : public UICustomControl {
 public:
  // Bits of the tray's options.
  struct Options {
    static constexpr int32_t kTearOff = 0x01;               // Headings can be dragged off.
    static constexpr int32_t kAcceptsDocking = 0x02;        // Dragged tray windows dock here.
    static constexpr int32_t kTearOffDetachElement = 0x04;  // Move the panel's detach element.
    static constexpr int32_t kHeadingForSinglePanel = 0x08;
    static constexpr int32_t kCloseWhenEmpty = 0x10;     // Post "Close" when the last panel goes.
    static constexpr int32_t kCloseOnTearOffEnd = 0x20;  // The heading sends "Close" at release.
    static constexpr int32_t kHeadings = 0x40;
    static constexpr int32_t kDefault = 0x4B;
  };

  // What a panel may tell its tray about itself. A panel announces a new title by sending
  // "PanelInfo::title-changed" with itself as sender.
  class PanelInfo {
   public:
    PanelInfo() = default;
    PanelInfo(const PanelInfo&) = delete;
    PanelInfo& operator=(const PanelInfo&) = delete;
    virtual ~PanelInfo() = default;

    virtual CXString GetTitle() = 0;
    // The element a tear-off moves under option 0x04; null: the panel cannot be torn off.
    virtual UIElement* GetDetachElement() = 0;
  };

  class UICustomControlPanelHeading;
  class UICustomControlPanelPlaceholder;

  explicit UITray(CXStringArgument trayId);

  // ---- UIElement ----
  // "PanelInfo::title-changed" from a panel retitles the heading in front of it (answered 0
  // in any case).
  int32_t HandleMessage(CXMessage& message) override;
  // Live, then entered in the thread's set of trays.
  void Create() override;
  // Leaves the thread's set, then ends as every element does.
  void Destroy() override;
  // Minimum and preferred sizes are the content size found by the last repagination.
  int32_t GetMetric(UIElementMetric code, void* context) override;
  // The base layout, then a repagination when the size differs from the last one asked for.
  void LayoutChildren() override;
  void NotifyChildBoundsChanged() override;
  void ChildListChanged() override;
  void ChildVisibilityChanged() override;

  // ---- UICustomControlBase ----
  // The appearance's background colour over the whole tray, then the windowless children.
  void Paint(ZarnGraf& graf) override;

  // ---- Own operations ----
  // Queues one repagination for the autolayout batch (at once outside a batch); nothing
  // while one runs.
  void Repaginate();
  // Arranges headings, panels and the placeholder from top to bottom now.
  void RepaginateNow();
  // Inserts the element in front of the first placeholder, or at the end without one.
  void DockAtPlaceholder(UIElement* element);
  // The windowable at or above element becomes the docking window (null: none); nothing
  // without option 0x02 or when it already is. Repaginates and scrolls a placeholder into
  // view.
  void SetDockingWindow(UIElement* element);
  // The first tray of the thread's set that accepts docking, is shown, does not lie inside
  // the dragged element's windowable and overlaps that windowable's window frame on the
  // screen; null when there is none.
  static UITray* FindDockTarget(UIElement* dragged);

  const CXString& GetTrayId() const { return m_trayId; }
  int32_t GetOptions() const { return m_options; }
  void SetOptions(int32_t options) { m_options = options; }
  int32_t GetContentHeight() const { return m_contentHeight; }
  int32_t GetContentWidth() const { return m_contentWidth; }
  int32_t GetPanelCount() const { return m_panelCount; }
  CXUIWindowable* GetDockingWindow() const;

  static bool IsHeading(UIElement* element);
  static bool IsPlaceholder(UIElement* element);

 protected:
  ~UITray() override;

 private:
  // The last placed element whose height is not final yet.
  struct PendingElement {
    CXSafePointer<UIElement> element;
    int32_t y = 0;
    int32_t height = 0;
  };

  // Gives the pending element its frame from its stored place and forgets it.
  void SettlePending(PendingElement& pending, int32_t width);
  // Destroys a child the repagination drops, forgetting it first when it is pending.
  static void DropChild(UIElement* child, PendingElement& pending);
  UICustomControlPanelHeading* MakeHeading(UIElement* before);
  UICustomControlPanelPlaceholder* MakePlaceholder(UIElement* before);

  CXString m_trayId;
  int32_t m_options = Options::kDefault;
  int32_t m_contentHeight = 0;
  int32_t m_contentWidth = 0;
  int32_t m_panelCount = 0;
  bool m_repaginating = false;
  int32_t m_lastPaginatedWidth = -1;
  int32_t m_lastPaginatedHeight = -1;
  bool m_panelsChanged = false;
  bool m_inTraySet = false;
  CXSafePointer<CXUIWindowable> m_dockingWindow;
};

// The bar above a tray panel: the panel's title in bold, a double click collapses or expands
// the panel, and a drag further than 8 pixels tears the panel off into a new tray window that
// then follows the pointer until the button is released.
class UITray::UICustomControlPanelHeading : public UICustomControl {
 public:
  UICustomControlPanelHeading();

  // ---- UIElement ----
  // Live, then the bold title child, mouse tracking and the grab cursor.
  void Create() override;
  // Minimum and preferred width are the title's preferred width, heights its preferred
  // height + 6.
  int32_t GetMetric(UIElementMetric code, void* context) override;

  // ---- UICustomControlBase ----
  // The base paint, then a grey line along the top and one along the bottom.
  void Paint(ZarnGraf& graf) override;
  // The heading may end inside this call (a release that ends a tear-off); nothing of it is
  // touched afterwards.
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;

  void SetTray(UITray* tray) { m_tray = tray; }
  UITray* GetTray() const { return m_tray.Get(); }
  void SetTitleText(CXStringArgument title);
  CXString GetTitleText() const;
  UIZarnStaticText* GetTitleElement() const { return m_title; }
  bool IsExpanded() const { return m_expanded; }
  CXUIWindowTray* GetTornOffWindow() const;

 protected:
  ~UICustomControlPanelHeading() override;

 private:
  // Moves the panel below (or its detach element) into a new tray window at its place on
  // the screen.
  void TearOff();
  void MoveTornOffWindow(Vector2i pointInRoot);
  // Ends the drag at the release; the heading is gone afterwards unless its tray asks for
  // "Close" instead.
  void EndTearOff();

  CXSafePointer<UITray> m_tray;
  UIZarnStaticText* m_title = nullptr;     // A child: destroyed with the heading.
  Vector2i m_pressPoint = Vector2i(0, 0);  // In the coordinates of the tree's root.
  bool m_expanded = true;
  CXSafePointer<CXUIWindowTray> m_tornOffWindow;
};

// The tinted slot a tray opens where a dragged tray window would dock.
class UITray::UICustomControlPanelPlaceholder : public UICustomControl {
 public:
  UICustomControlPanelPlaceholder() = default;

  void Paint(ZarnGraf& graf) override;

 protected:
  ~UICustomControlPanelPlaceholder() override = default;
};

// "CXTray": a live tray with the "tray-id" attribute and window kind 4.
class CXUIElementFactory_Native_CXTray final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXTray();
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

// "CXTrayPanelHeading": a live heading; the description is not read.
class CXUIElementFactory_CXTrayPanelHeading final : public CXUIElementFactory {
 public:
  CXUIElementFactory_CXTrayPanelHeading();
  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};
