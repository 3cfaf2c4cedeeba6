// UIElement.h - a node of the retained element tree: children, anchored frame, metrics,
// lookup by path, messages and commands, appearance, and the autolayout batch.
//
// The first child is the front-most: hit-testing walks children first to last, painting last
// to first. Ownership: a parent destroys its children in Destroy; elements are made with new
// and end through Destroy. Threads: the thread that builds the tree (the GUI thread);
// batches, pending parents and appearance overrides are per thread.
#pragma once

#include "graphics/Box2i.h"
#include "graphics/CXStyleSheet.h"
#include "graphics/UIAppearance.h"
#include "concurrency/CXMessageTarget.h"
#include "datanodes/DNData.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <functional>
#include <vector>

class CXMessage;
class ZarnRegion;
struct UIScrollInput;

// The metric codes GetMetric answers. Codes 0 to 3 and 8 are in the parent's coordinates,
// the safe-area codes in the element's own.
enum class UIElementMetric : int32_t {
  Left = 0,
  Top = 1,
  Right = 2,
  Bottom = 3,
  PaddingLeft = 4,
  PaddingTop = 5,
  PaddingRight = 6,
  PaddingBottom = 7,
  Baseline = 8,
  Width = 9,
  Height = 10,
  MinimumWidth = 11,
  MinimumHeight = 12,
  MaximumWidth = 13,
  MaximumHeight = 14,
  PreferredWidth = 15,
  PreferredHeight = 16,
  InsetLeft = 17,
  InsetTop = 18,
  InsetRight = 19,
  InsetBottom = 20,
  ContentWidth = 21,
  ContentHeight = 22,
  PreferredHeightForWidth = 23,
  SafeLeft = 24,
  SafeTop = 25,
  SafeRight = 26,
  SafeBottom = 27,
  LeftSafeTop = 28,
  LeftSafeBottom = 29,
  TopSafeLeft = 30,
  TopSafeRight = 31,
  RightSafeTop = 32,
  RightSafeBottom = 33,
  BottomSafeLeft = 34,
  BottomSafeRight = 35,
  MinimumHeightForWidth = 36,
};

// Anchoring modes of one axis.
inline constexpr int32_t kAnchorNear = 0;     // Offsets from the parent's left or top.
inline constexpr int32_t kAnchorFar = 1;      // Offsets from the parent's right or bottom.
inline constexpr int32_t kAnchorStretch = 2;  // Near side from the near edge, far from the far.

// Command routing kinds of RouteCommand.
inline constexpr int32_t kRouteToChildren = 0;    // First child that answers.
inline constexpr int32_t kRouteToSelf = 1;        // The element's own HandleMessage.
inline constexpr int32_t kRouteToSelfAlso = 2;    // Same as kRouteToSelf.
inline constexpr int32_t kRouteToEveryChild = 3;  // Every child; the first answer counts.

// How a hit lands on an element: its whole frame, or only the rectangle.
struct UIHitShape {
  bool wholeFrame = true;
  Box2i rectangle;
};

class UIElement : public CXMessageTarget {
 public:
  using MessageHandler = std::function<int32_t(CXMessage&)>;
  using Visitor = std::function<bool(UIElement*)>;
  using Operation = std::function<void(uint32_t)>;

  UIElement();
  UIElement(const UIElement&) = delete;
  UIElement& operator=(const UIElement&) = delete;

  // ---- CXMessageTarget ----
  CXMessageTarget* GetMessageParent() override;
  CXString GetName() override;
  // Handlers in order, then "UIAppearance::changed" (re-measures, answers 0), then the
  // parent; kMessageNotHandled when nobody handles it.
  int32_t HandleMessage(CXMessage& message) override;

  // ---- Life ----
  // Sets live, then makes the system context.
  virtual void Create();
  // Destroys the children first (each leaves the tree before it goes), then the element,
  // inside one autolayout batch. The element must not be used afterwards.
  virtual void Destroy();

  // ---- Measuring ----
  // Every answer is offered to the thread's metric cache. context is passed unchanged to
  // the children's queries.
  virtual int32_t GetMetric(UIElementMetric code, void* context);
  virtual bool DoesVaryHeightBasedOnWidth() { return false; }

  // ---- Tree ----
  // Attaches child before `before` (at the end when null); moves it from another parent.
  // Null for a null child, this element or one of its ancestors; else the attached element
  // (an adapter wrapper when one was made).
  virtual UIElement* AddChild(UIElement* child, UIElement* before);
  // Moves one of this element's children (possibly inside adapter wrappers) before another.
  virtual void MoveChildBefore(UIElement* child, UIElement* before);
  // Called on the parent before a child leaves.
  virtual void WillRemoveChild(UIElement* child);
  virtual void RemoveFromParent();

  // ---- Visibility ----
  virtual void SetVisible(bool visible);
  // Visible and the parent shown; a root answers false. Windows answer from their flag.
  virtual bool IsShown();
  virtual bool IsActive() { return true; }

  // ---- Frame ----
  // Stores the layout rectangle and modes and re-derives the frame; the first call always
  // applies, a repeat of the stored values does nothing.
  virtual void SetFrame(int32_t left,
                        int32_t top,
                        int32_t right,
                        int32_t bottom,
                        int32_t horizontalMode,
                        int32_t verticalMode);
  virtual void SetSize(int32_t width, int32_t height);

  // ---- Appearance ----
  virtual UIAppearanceImplementationKey GetAppearanceImplementation(UIElement* parent);
  // The explicit parent, else the actual, else the pending one decides; see UIElement.cpp.
  virtual UIAppearance GetAppearance(UIElement* explicitParent);

  // The first visible child, in child order, whose frame holds the point (parent space).
  virtual UIElement* FindChildAt(Vector2i pointInElement);
  virtual void SetName(CXStringArgument name);
  virtual int32_t GetWidth() { return m_width; }
  virtual int32_t GetHeight() { return m_height; }
  // Re-derives anchored children and reports a changed frame to the parent.
  virtual void LayoutChildren();
  virtual void SetTitle(CXStringArgument title);
  virtual void InvalidateRegion(const ZarnRegion& region);
  virtual void InvalidateRect(const Box2i& rectangle);
  virtual void Invalidate() {}
  virtual void SetFocus() {}
  virtual void ResignFocus() {}
  virtual bool HasFocus() { return false; }
  // Where the content origin lies in the element's own coordinates.
  virtual Vector2i GetContentOffset() { return Vector2i(0, 0); }
  virtual Vector2i GetNativeContentOffset() { return GetContentOffset(); }
  virtual void ScrollWheel(const UIScrollInput& input);
  virtual void ScrollRectIntoView(const Box2i& rectangle, bool flag);
  // Null ancestor: the root. Saturating.
  virtual Vector2i ConvertPointToAncestor(Vector2i point, UIElement* ancestor);
  virtual Vector2i ConvertPointFromAncestor(Vector2i point, UIElement* ancestor);
  // Kinds kRouteToChildren ... kRouteToEveryChild; kMessageNotHandled when none answers.
  virtual int32_t RouteCommand(int32_t kind, CXMessage* query);
  // True only for the wrapper that hosts another family's element.
  virtual bool IsAdapter() { return false; }
  virtual void UpdateLayout() {}
  virtual void ParentSystemContextCreated() {}
  virtual void ParentSystemContextDestroyed() {}
  // A child's bounds, title or measurements changed.
  virtual void NotifyChildBoundsChanged() {}
  virtual void NotifyChildScrollExtentChanged(bool horizontal, bool vertical, UIElement* child);
  virtual bool DrawsInParent() { return true; }
  virtual UIHitShape GetHitShape() { return UIHitShape(); }
  // Calls visitor on every element whose content area meets the rectangle (element space),
  // depth first; a false answer skips that element's children. The visitor may remove the
  // child being visited.
  virtual void VisitRect(const Box2i& rectangle, const Visitor& visitor);
  virtual void CreateSystemContext();
  virtual void DestroySystemContext();
  virtual void UpdateFrameFromAnchors();
  virtual void ShownChanged(bool shown);
  // A live element tells its parent NotifyChildBoundsChanged.
  virtual void InvalidateMetrics();
  virtual void ChildListChanged() {}
  virtual void ChildVisibilityChanged() {}
  // When true, LayoutChildren also re-derives children anchored to near edges only.
  virtual bool NeedsLayoutPass() { return false; }
  // The generic family, whatever the arguments.
  virtual UIAppearanceImplementationKey ChooseAppearanceImplementation(
      UIAppearanceImplementationKey candidate,
      UIElement* parent);

  // ---- Non-virtual tree access ----
  UIElement* GetParent() const { return m_parent; }
  UIElement* GetFirstChild() const { return m_firstChild; }
  UIElement* GetLastChild() const { return m_lastChild; }
  UIElement* GetNextSibling() const { return m_next; }
  UIElement* GetPreviousSibling() const { return m_previous; }
  // Exact text; the first in child order.
  UIElement* FindChildByName(CXStringArgument name) const;
  // "/"-separated names; "*" elements are passed through; "a/." unwraps adapters only.
  UIElement* FindElementByPath(CXStringArgument path, bool descend);
  static UIElement* DescendPassThrough(UIElement* element, bool intoStars);

  const CXString& GetNameText() const { return m_name; }
  const CXString& GetTitle() const { return m_title; }
  const CXString& GetStyleName() const { return m_styleName; }
  // Stores the name; a live element re-measures its subtree.
  void SetStyle(CXStringArgument styleName);
  bool IsVisible() const { return m_visible; }
  bool IsLive() const { return m_live; }
  bool IsPlaced() const { return m_placed; }
  bool IsRealised() const { return m_realised; }
  bool IsSizingToChildren() const { return m_sizeToChildren; }
  void SetSizeToChildren(bool on) { m_sizeToChildren = on; }
  bool IsAnchoringEnabled() const { return m_anchoringEnabled; }
  void SetAnchoringEnabled(bool on) { m_anchoringEnabled = on; }
  int32_t GetReparentingCount() const { return m_reparentingCount; }
  // Adds delta to the programmatic-change count (never below 0) and answers the new value.
  int32_t HoldNotifications(int32_t delta);

  // Frame in the parent's coordinates: x0 = x, x1 = x + width (saturating).
  Box2i GetFrameBox() const;
  // The layout rectangle and modes last given to SetFrame.
  Box2i GetLayoutRect() const {
    return Box2i(m_layoutLeft, m_layoutTop, m_layoutRight, m_layoutBottom);
  }
  int32_t GetHorizontalMode() const { return m_horizontalMode; }
  int32_t GetVerticalMode() const { return m_verticalMode; }
  // The parent size this element needs to fit with its anchoring.
  int32_t GetRequiredParentWidth() const { return m_requiredParentWidth; }
  int32_t GetRequiredParentHeight() const { return m_requiredParentHeight; }

  // Handlers run in order before the element's own message handling.
  void AddMessageHandler(MessageHandler handler) { m_handlers.push_back(std::move(handler)); }
  // Style constants layered over the appearance's style sheet.
  void SetStyleConstant(const CXString& name, DNData value);

  Box2i ConvertRectToAncestor(const Box2i& rectangle, UIElement* ancestor);
  Box2i ConvertRectFromAncestor(const Box2i& rectangle, UIElement* ancestor);
  // Whether any part of the rectangle (element space) shows through the element and its
  // ancestors; visible receives that part, or the rectangle as given when none shows.
  bool ClipRectToVisible(const Box2i& rectangle, Box2i& visible);
  CXRefPtr<UIAppearanceColors> GetAppearanceColors();
  UIAppearanceInstance* GetLastAppearanceInstance() const { return m_lastInstance; }

  // ---- Static tree helpers ----
  static void RefreshAppearance(UIElement* element,
                                UIAppearanceImplementationKey candidate,
                                UIElement* parent);
  static void InvalidateMetricsTree(UIElement* element);
  // The appearance of the window the element lives in (the last element reached without).
  static UIAppearance GetWindowAppearance(UIElement* element);
  static bool HasSettledFrame(UIElement* element);
  // The nearest ancestor that is not an adapter wrapper, or null.
  static UIElement* GetNonAdapterAncestor(UIElement* element);

  static uint64_t PushPendingParent(UIElement* element, UIElement* parent);
  static void PopPendingParent(uint64_t token);
  static UIElement* GetPendingParent(UIElement* element);
  static void PushAppearanceOverride(UIElement* element);
  static void PopAppearanceOverride(UIElement* element);

  // ---- Autolayout batches (per thread) ----
  static void BeginAutolayoutBatch();
  // Closes one level and answers the new depth; the outermost close runs the queued work:
  // the key queue first, then the post-layout table. 0 and nothing when none is open.
  static uint32_t EndAutolayoutBatch();
  static bool IsInAutolayoutBatch();
  // Runs the operation at once (argument 0) outside a batch; inside, queues it under
  // (element, name), replacing an earlier operation of the same key. A key runs at most 15
  // times per outermost batch.
  static void ProcessAutolayout(UIElement* element, CXStringArgument name, Operation operation);
  static void QueuePostLayout(UIElement* element, CXStringArgument name, Operation operation);
  // Runs now, in queue order, the queued operations of the element's descendants (and of
  // the element itself when asked); they do not count towards the run limit.
  static void FlushAutolayoutForSubtree(UIElement* element, bool includeSelf);

  // The thread's metric cache: absent unless opened; CacheMetric does nothing then.
  static void CacheMetric(UIElement* element, int32_t code, int32_t value);
  static void RemoveFromMetricCache(UIElement* element);
  static void OpenMetricCache();
  static void CloseMetricCache();
  // False when no cache is open or it holds nothing for (element, code).
  static bool FindCachedMetric(UIElement* element, int32_t code, int32_t& value);

 protected:
  // Elements end through Destroy.
  ~UIElement() override;

  // The metric with a zeroed context, through the virtual GetMetric.
  int32_t Metric(UIElementMetric code);
  // GetMetric's answer offered to the cache, then returned.
  int32_t Cached(UIElementMetric code, int32_t value);

 private:
  int32_t MinimumAlong(bool vertical, void* context);
  int32_t MaximumAlong(bool vertical);
  int32_t PreferredAlong(bool vertical, UIElementMetric code, void* context);
  int32_t SafeArea(UIElementMetric code, void* context);
  void LinkChild(UIElement* child, UIElement* before);
  void UnlinkFromParent();
  // Re-derives the frame; runs LayoutChildren when live, settled and (changed or asked).
  void UpdateAndLayoutIfSettled();
  bool IsAncestorOrSelf(const UIElement* element) const;
  void ClipToContent(Box2i& rectangle);

  bool m_keep = false;  // Destroy only clears live; nothing in this system sets it.
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_width = 0;   // Never negative.
  int32_t m_height = 0;  // Never negative.
  UIElement* m_previous = nullptr;
  UIElement* m_next = nullptr;
  UIElement* m_firstChild = nullptr;
  UIElement* m_lastChild = nullptr;
  bool m_sizeToChildren = false;
  int32_t m_reparentingCount = 0;
  int32_t m_programmaticChangeCount = 0;
  int32_t m_requiredParentWidth = 0;
  int32_t m_requiredParentHeight = 0;
  bool m_anchoringEnabled = true;
  int32_t m_horizontalMode = kAnchorNear;
  int32_t m_verticalMode = kAnchorNear;
  int32_t m_layoutLeft = 0;
  int32_t m_layoutTop = 0;
  int32_t m_layoutRight = 0;
  int32_t m_layoutBottom = 0;
  Box2i m_reportedFrame;
  bool m_reportPending = true;
  CXString m_title;
  bool m_visible = true;
  UIElement* m_parent = nullptr;  // Not owning: the parent outlives its linked children.
  CXString m_name;
  CXString m_styleName;
  CXStyleSheet::ValueMap m_styleConstants;
  bool m_live = false;
  bool m_placed = false;
  bool m_realised = false;
  UIAppearanceImplementationKey m_implementation = nullptr;
  UIAppearanceInstance* m_lastInstance = nullptr;  // Instances outlive the elements using them.
  std::vector<MessageHandler> m_handlers;
};

// The adapter wrapper for a child of another family under parent, or null; called by
// AddChild and RefreshAppearance. Never adapts while an adaptation is under way.
UIElement* AdaptChildForParent(const UIAppearance& parentAppearance,
                               UIElement* parent,
                               UIElement* child);
