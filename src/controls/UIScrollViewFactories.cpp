// UIScrollViewFactories.cpp - making column views and scroll frames from UX descriptions.
#include "controls/UIScrollViewFactories.h"

#include "controls/UIColumnView.h"
#include "controls/UIScrollBar.h"
#include "controls/UIScrollFrame.h"
#include "controls/UITreeView.h"
#include "controls/UXAttributes.h"
#include "ui/UIAlignmentContainer.h"
#include "ui/UIAppearanceFamilies.h"
#include "graphics/Box2i.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"

namespace {

// The binder handed each primary view. It stays null until ExchangePrimaryViewBinder installs one,
// and while it is null Create makes no call.
CXUIElementFactory_Native_CXPanorama::PrimaryViewBinder g_primaryViewBinder = nullptr;

// The default goes to GetBool on whatever FindChildValue answers, so each call site below states
// the value used when the description does not decide.
bool ReadBool(const DNValueRef& description, const char* key, bool defaultValue) {
  return FindChildValue(description, key)->GetBool(defaultValue);
}

// A scroll bar of the frame made through the factories; null when none is a scroll bar.
UIScrollBase* MakeBar(UIScrollFrame* frame,
                      const UIAppearance& appearance,
                      bool horizontal,
                      UIAlignmentParent* alignmentParent,
                      const CXString& scopeName) {
  // The bar's description holds the single key "horizontal", which tells the "CXScrollBar" factory
  // of this appearance the axis.
  DNValueRef description = DNMemoryValue::Create();
  description->SetChildData(DNData::FromString("horizontal"), DNData::FromBool(horizontal));
  CXString debugName = scopeName;
  // The debug name is the scope name with ".hscroll" or ".vscroll" appended; for example, "list"
  // gives "list.hscroll".
  debugName.Append(horizontal ? ".hscroll" : ".vscroll");
  UIElement* element = CXUIElementFactory::CreateElement(
      frame, appearance, "CXScrollBar", description, alignmentParent, debugName.AsArgument());
  auto* bar = dynamic_cast<UIScrollBase*>(element);
  // Only a bar the factory left without a parent is added to the frame, with the frame's first
  // child at that moment as the reference. A bar that already has a parent keeps it.
  if (bar != nullptr && element->GetParent() == nullptr) {
    frame->AddChild(element, frame->GetFirstChild());
  }
  return bar;
}

}  // namespace

CXUIElementFactory_Native_CXColumnView::CXUIElementFactory_Native_CXColumnView()
    : CXUIElementFactory(nullptr, "CXColumnView", "") {}

UIElement* CXUIElementFactory_Native_CXColumnView::Create(UIElement* /*parent*/,
                                                          DNValueRef /*description*/,
                                                          UIAlignmentParent* /*alignmentParent*/) {
  auto* view = new UIColumnView();
  view->Create();
  return view;
}

CXUIElementFactory_Native_CXPanorama::CXUIElementFactory_Native_CXPanorama()
    : CXUIElementFactory(nullptr, "CXPanorama", "") {}

UIElement* CXUIElementFactory_Native_CXPanorama::Create(UIElement* parent,
                                                        DNValueRef description,
                                                        UIAlignmentParent* alignmentParent) {
  if (description.Get() == nullptr) {
    description = DNMemoryValue::Create();  // No attributes: every default, as an empty map.
  }
  // The scope name becomes the container's debug name and the prefix of both bars' debug names.
  const CXString scopeName = UXLoadContext::GetScopeName();
  auto* frame = new UIScrollFrame();
  frame->Create();
  auto* container = new UIAlignmentContainer(scopeName.AsArgument());
  container->Create();
  container->SetName("*");
  frame->AddChild(container, frame->GetFirstChild());

  // The appearance comes from the parent when one is given, else from the new frame, and both bars
  // are made through it.
  const UIAppearance appearance = (parent != nullptr ? parent : frame)->GetAppearance(nullptr);
  UIScrollBase* horizontal = ReadBool(description, "has-default-horizontal-scrollbar", true)
                                 ? MakeBar(frame, appearance, true, alignmentParent, scopeName)
                                 : nullptr;
  UIScrollBase* vertical = ReadBool(description, "has-default-vertical-scrollbar", true)
                               ? MakeBar(frame, appearance, false, alignmentParent, scopeName)
                               : nullptr;
  // Scroll directions follow the bars actually made. A key left true still turns its axis off when
  // MakeBar answers null.
  container->SetScrollDirections(horizontal != nullptr, vertical != nullptr);
  if (horizontal != nullptr || vertical != nullptr) {
    container->SetHasScrollBars(true);
  }
  // Each bar links straight to the container's ring of its axis, before SetContent links the bars
  // with the frame's own rings.
  if (horizontal != nullptr) {
    ScrollableLink::Link(horizontal->GetScrollLink(), container->GetHorizontalLink());
  }
  if (vertical != nullptr) {
    ScrollableLink::Link(vertical->GetScrollLink(), container->GetVerticalLink());
  }

  // These defaults match the frame's member initialisers: bottom edge, right edge, auto-hide, no
  // reserved space for hidden bars, and overlay allowed.
  frame->SetBarEdges(ReadBool(description, "horizontal-scrollbar-on-bottom-edge", true),
                     ReadBool(description, "vertical-scrollbar-on-right-edge", true));
  frame->SetAutoHideBars(ReadBool(description, "auto-hide-scrollbars", true));
  frame->SetHiddenBarsOccupySpace(ReadBool(description, "hidden-scrollbars-occupy-space", false));
  frame->SetAllowBarsOverlayContent(
      ReadBool(description, "allow-scrollbars-overlay-content", true));
  Box2i inset;
  // The inset changes only when the key holds data that GetBox2i reads; otherwise the frame keeps
  // its zero inset.
  if (FindChildValue(description, "scrollbar-inset")->GetData().GetBox2i(inset)) {
    frame->SetScrollBarInset(inset);
  }

  container->SetAttachesToBottomWhenTooSmall(
      ReadBool(description, "scroll-attaches-to-bottom-when-too-small", false));
  container->SetAttachesToBottom(ReadBool(description, "scroll-attaches-to-bottom", false));
  container->SetRangeIncludesCurrentView(
      ReadBool(description, "scroll-range-always-includes-current-view", true));
  if (ReadBool(description, "win32-avoid-scrolling-pixels", false)) {
    container->SetNoBlit(true);  // Repaints instead of moving window pixels.
  }

  // The content is set after every frame option, so the layout it starts already sees them.
  frame->SetContent(container, horizontal, vertical);

  if (!IsUXValuePresent(
          FindChildValue(description, "dont-allow-parent-to-override-minimum-size")) &&
      !IsUXValuePresent(
          FindChildValue(description, "dont-allow-parent-to-override-minimum-width")) &&
      !IsUXValuePresent(
          FindChildValue(description, "dont-allow-parent-to-override-minimum-height"))) {
    // A scrolling container keeps its own minimum size unless the description says.
    description->SetChildData(DNData::FromString("dont-allow-parent-to-override-minimum-size"),
                              DNData::FromInt(1));
  }
  // The container reads the description only after its bars and links exist. The element paths
  // searched below are resolved inside it.
  container->LoadUXDescription(description, alignmentParent);

  auto find = [container, &description](const char* key) -> UIElement* {
    const CXString path = ReadUXString(description, key);
    // An empty or absent path answers null without a search.
    return path.IsEmpty() ? nullptr : container->FindElementByPath(path.AsArgument(), true);
  };
  // An element at the path whose kind does not match counts as absent.
  auto* list = dynamic_cast<UITreeView*>(find("list-element"));
  auto* columns = dynamic_cast<UIColumnView*>(find("columnview-element"));
  UIElement* primary = find("primary-view");
  // The column view is moved out of the container into the frame and linked only with the
  // horizontal bar, so it follows horizontal scrolling alone.
  if (columns != nullptr) {
    columns->RemoveFromParent();
    frame->AddChild(columns, frame->GetFirstChild());
    if (horizontal != nullptr) {
      ScrollableLink::Link(horizontal->GetScrollLink(), columns->GetScrollLink());
    }
  }
  // Without a list, a column view found above stays in the frame and linked, but is never handed
  // to SetColumnView.
  if (list != nullptr) {
    frame->SetColumnView(list, columns);
  }
  if (primary != nullptr) {
    frame->SetPrimaryView(primary);
    // The bars are laid out right away, so they reflect the primary view before the binder sees
    // it.
    frame->LayoutScrollBars();
  }
  if (ReadBool(description, "delays-touch-input", false)) {
    container->SetDelaysTouchInput(true);
  }
  // Either bar passed here may be null when its key turned it off or no scroll bar was made.
  if (primary != nullptr && g_primaryViewBinder != nullptr) {
    g_primaryViewBinder(primary, horizontal, vertical);
  }
  return frame;
}

CXUIElementFactory_Native_CXPanorama::PrimaryViewBinder
CXUIElementFactory_Native_CXPanorama::ExchangePrimaryViewBinder(PrimaryViewBinder binder) {
  // The replaced binder is answered so that the caller can put it back later.
  const PrimaryViewBinder previous = g_primaryViewBinder;
  g_primaryViewBinder = binder;
  return previous;
}
