// UIAlignmentContainer.cpp - the layout container: the size cache, the deferred relayout,
// the metrics, pointer input and creation.
#include "ui/UIAlignmentContainer.h"

#include "ui/UICustomControlBase.h"
#include "graphics/CXStyleSheet.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXStringFormat.h"

#include <absl/cleanup/cleanup.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr char kRelayoutOperation[] = "UIAlignmentContainer::UnlockConstraints";

}  // namespace

// The style sheet is never null: it starts as an empty sheet, and SetStyleSheet keeps it that way.
UIAlignmentContainer::UIAlignmentContainer(CXStringArgument name)
    : m_debugName(name), m_styleSheet(CXRefPtr<CXStyleSheet>::Adopt(new CXStyleSheetEmpty())) {}

UIAlignmentContainer::~UIAlignmentContainer() = default;

CXString UIAlignmentContainer::Describe() {
  return FormatString("UIAlignmentContainer{%p='%s'}", static_cast<const void*>(this), m_debugName);
}

// ---- Life ----

void UIAlignmentContainer::Create() {
  // The appearance is resolved before the base Create runs, and the window kind and scroll
  // directions are set after it.
  RefreshAppearance(this, nullptr, nullptr);
  UIElement::Create();
  SetWindowKind(kWindowKindParentPainted);
  SetScrollDirections(false, false);
}

void UIAlignmentContainer::Destroy() {
  // The method reads the children; it goes before they do.
  m_method.reset();
  UIPanorama::Destroy();
}

// ---- Alignment method ----

void UIAlignmentContainer::SetAlignmentMethod(std::unique_ptr<UIAlignmentMethod> method) {
  if (method.get() != m_method.get()) {
    m_method = std::move(method);
  }
  // The cache is cleared even when the method is unchanged, so the next query re-measures.
  InvalidateSizeCache();
}

// ---- Size cache ----

UILayoutSize UIAlignmentContainer::GetSizeForWidth(uint32_t key, bool apply) {
  // A query made while measuring, for example by the method itself, returns a default size instead
  // of recursing.
  if (m_measuring) {
    return UILayoutSize();
  }
  // The inputs count only when the parent may override the matching minimum. An entry cached at
  // widthInput 300 is re-measured once the view becomes 320 wide. GetHeightForWidth supplies
  // m_measuringWidth; otherwise the view width is used.
  int32_t widthInput = 0;
  if (m_parentMayOverrideMinimumWidth) {
    widthInput = m_measuringWidth >= 0 ? m_measuringWidth : GetViewWidth();
  }
  const int32_t heightInput = m_parentMayOverrideMinimumHeight ? GetViewHeight() : 0;

  SizeCacheEntry& entry = m_sizeCache[key];
  // An applying call for a key other than the last applied one reruns the layout even on a cache
  // hit, so the children end up placed for this key.
  const bool appliesAnotherKey = apply && static_cast<int64_t>(key) != m_lastAppliedKey;
  if (entry.valid && entry.widthInput == widthInput && entry.heightInput == heightInput &&
      !appliesAnotherKey) {
    m_lastResults[key] = entry.size;
    return entry.size;
  }

  m_measuring = true;
  PushAppearanceOverride(this);
  // The cleanup pops the override and clears the flag on every exit from here on.
  const absl::Cleanup endMeasuring = [this] {
    PopAppearanceOverride(this);
    m_measuring = false;
  };
  entry.widthInput = widthInput;
  entry.heightInput = heightInput;
  UILayoutSize size;
  if (m_method) {
    m_method->Layout(size, key, apply);
  } else {
    size.width = UIPanorama::GetMetric(UIElementMetric::PreferredWidth, nullptr);
    size.height = UIPanorama::GetMetric(UIElementMetric::PreferredHeight, nullptr);
  }
  // The method cannot empty the cache while measuring, so the entry is still there.
  entry.size = size;
  entry.valid = true;
  // A non-applying measure of the previously applied key forgets it, so the next apply of that key
  // lays out again.
  if (apply) {
    m_lastAppliedKey = static_cast<int32_t>(key);
  } else if (m_lastAppliedKey == static_cast<int64_t>(key)) {
    m_lastAppliedKey = -1;
  }
  // Every answer is recorded so that RecheckSizeAfterLayout can ask the same keys again and
  // compare.
  m_lastResults[key] = size;
  return size;
}

int32_t UIAlignmentContainer::GetHeightForWidth(int32_t width) {
  if (!m_variesHeightWithWidth) {
    return GetMetric(UIElementMetric::PreferredHeight, nullptr);
  }
  const int32_t savedWidth = m_measuringWidth;
  // A negative width counts as 0. The previous width is restored afterwards, so nested calls keep
  // theirs.
  m_measuringWidth = std::max(0, width);
  const int32_t height = GetSizeForWidth(kHeightForWidthKey, false).height;
  m_measuringWidth = savedWidth;
  return height;
}

void UIAlignmentContainer::InvalidateSizeCache() {
  if (m_measuring) {
    return;
  }
  // Clearing also forgets the last applied key, so the next applying call always lays out.
  if (m_lastAppliedKey != -1 || !m_sizeCache.empty()) {
    m_lastAppliedKey = -1;
    m_sizeCache.clear();
  }
}

void UIAlignmentContainer::RecheckSizeAfterLayout() {
  if (m_measuring) {
    return;
  }
  m_reportedWidth = GetViewWidth();
  m_reportedHeight = GetViewHeight();
  // The change flags are cleared before re-measuring, so afterwards they show only what was raised
  // during it.
  m_horizontalChange = false;
  m_verticalChange = false;

  bool changed = false;
  // With nothing recorded, the layout key is applied once and the size is treated as changed.
  if (m_lastResults.empty()) {
    GetSizeForWidth(kLayoutKey, true);
    changed = true;
  } else {
    // A copy: each question records its answer in the map being walked.
    const std::map<uint32_t, UILayoutSize> recorded = m_lastResults;
    for (const auto& [key, size] : recorded) {
      if (GetSizeForWidth(key, key == kLayoutKey) != size) {
        changed = true;
      }
    }
    // The layout key is always applied, even when no one asked for it since the last change.
    if (recorded.count(kLayoutKey) == 0) {
      GetSizeForWidth(kLayoutKey, true);
      changed = true;
    }
  }
  if (!m_method) {
    changed = true;
  }

  UIElement* parent = GetParent();
  if (changed) {
    // The results are cleared so that the next recheck compares only answers given after this
    // change.
    m_lastResults.clear();
    NotifyUpdate(kUpdateContentSize);
    if (parent != nullptr) {
      parent->NotifyChildBoundsChanged();
    }
  }
  if (m_horizontalChange || m_verticalChange || changed) {
    const bool horizontal = m_horizontalChange || changed;
    const bool vertical = m_verticalChange || changed;
    m_horizontalChange = false;
    m_verticalChange = false;
    if (parent != nullptr) {
      parent->NotifyChildScrollExtentChanged(horizontal, vertical, this);
    }
  }
}

// ---- Deferred relayout ----

void UIAlignmentContainer::LockConstraints() {
  // Only the outermost lock opens a batch level; nested locks just count.
  if (++m_lockCount == 1) {
    BeginAutolayoutBatch();
  }
}

void UIAlignmentContainer::UnlockConstraints(bool changed) {
  if (m_lockCount <= 0) {
    // An unlock without its lock would close a batch level somebody else opened.
    LogFormatted1Str("UIAlignmentContainer::UnlockConstraints> not locked: %s", Describe());
    return;
  }
  // A change request sticks until the outermost unlock, whatever nested unlocks pass.
  if (changed) {
    m_relayoutRequested = true;
  }
  if (--m_lockCount != 0) {
    return;
  }
  // A container that is not shown drops the request, since it is cleared just below. Showing it
  // again goes through ShownChanged, which unlocks with a change and requests it anew.
  if (m_relayoutRequested && !m_relayoutQueued && IsShown()) {
    m_relayoutQueued = true;
    // Bound to this element: a container destroyed before the batch closes is skipped.
    ProcessAutolayout(this, kRelayoutOperation, [this](uint32_t) {
      m_relayoutQueued = false;
      RecheckSizeAfterLayout();
    });
  }
  m_relayoutRequested = false;
  EndAutolayoutBatch();
}

void UIAlignmentContainer::NoteChangeAndRelayout(bool notifyParent) {
  // The outer batch wraps the lock, the notification and the unlock, so the queued relayout runs
  // only after all of them.
  BeginAutolayoutBatch();
  LockConstraints();
  InvalidateSizeCache();
  if (notifyParent) {
    if (UIElement* parent = GetParent()) {
      parent->NotifyChildBoundsChanged();
    }
  } else {
    NotifyUpdate(kUpdateContentSize);
  }
  UnlockConstraints(true);
  EndAutolayoutBatch();
}

void UIAlignmentContainer::UpdateLayout() {
  LockConstraints();
  InvalidateSizeCache();
  UnlockConstraints(true);
}

void UIAlignmentContainer::ShownChanged(bool shown) {
  // Hiding needs no relayout, so only showing locks and requests one.
  if (!shown) {
    UIPanorama::ShownChanged(shown);
    return;
  }
  LockConstraints();
  UIPanorama::ShownChanged(shown);
  UnlockConstraints(true);
}

void UIAlignmentContainer::NotifyChildBoundsChanged() {
  if (m_doesNotUpdateOnChildChange) {
    return;
  }
  // While measuring, a child's change only posts a content-size update; invalidating the cache
  // would do nothing then anyway.
  if (m_measuring) {
    NotifyUpdate(kUpdateContentSize);
    return;
  }
  NoteChangeAndRelayout(false);
}

void UIAlignmentContainer::ChildVisibilityChanged() {
  if (m_doesNotUpdateOnChildChange) {
    // Even when opted out of child updates, the container still passes a child's visibility change
    // on to its parent.
    if (UIElement* parent = GetParent()) {
      parent->NotifyChildBoundsChanged();
    }
    return;
  }
  NoteChangeAndRelayout(true);
}

void UIAlignmentContainer::LayoutChildren() {
  UIPanorama::LayoutChildren();
  // While locked, the pending outermost unlock will queue the relayout, so nothing is done here.
  if (m_lockCount > 0) {
    return;
  }
  const int32_t viewWidth = GetViewWidth();
  const int32_t viewHeight = GetViewHeight();
  // A scrolling axis is ignored. A width change from 400 to 420 relays out a container that does
  // not scroll horizontally but does nothing for one that does. The first pass counts as a change.
  const bool widthChanged =
      (!m_hasLaidOutSize || viewWidth != m_laidOutWidth) && !ScrollsHorizontally();
  const bool heightChanged =
      (!m_hasLaidOutSize || viewHeight != m_laidOutHeight) && !ScrollsVertically();
  if (!widthChanged && !heightChanged) {
    return;
  }
  m_hasLaidOutSize = true;
  m_laidOutWidth = viewWidth;
  m_laidOutHeight = viewHeight;
  // Unlocked here, so this lock is the first: it opens the batch level and the unlock
  // queues the relayout.
  LockConstraints();
  UnlockConstraints(true);
}

// ---- Measuring ----

int32_t UIAlignmentContainer::MeasuredAlong(UIElementMetric code, uint32_t key, bool height) {
  const UILayoutSize size = GetSizeForWidth(key, false);
  const int32_t value = height ? size.height : size.width;
  CacheMetric(this, static_cast<int32_t>(code), value);
  return value;
}

int32_t UIAlignmentContainer::GetMetric(UIElementMetric code, void* context) {
  if (!m_method) {
    return UIPanorama::GetMetric(code, context);
  }
  // Picks whether the height or the width of the measured size answers the metric.
  const bool height = code == UIElementMetric::MinimumHeight ||
                      code == UIElementMetric::MaximumHeight ||
                      code == UIElementMetric::PreferredHeight;
  switch (code) {
    case UIElementMetric::MinimumWidth:
    case UIElementMetric::MinimumHeight:
      if (ScrollsAlongMetric(code)) {
        return UIPanorama::GetMetric(code, context);
      }
      // When the full-size hint is ignored, the minimum along a non-scrolling axis is 0, cached
      // like a measured value.
      if (m_ignoreFullSizeHint) {
        CacheMetric(this, static_cast<int32_t>(code), 0);
        return 0;
      }
      return MeasuredAlong(code, kMinimumSizeKey, height);
    case UIElementMetric::MaximumWidth:
    case UIElementMetric::MaximumHeight:
      // A flexible hint leaves the maximum to the base instead of capping it at the full size.
      if (m_sizeHintFlexible) {
        return UIPanorama::GetMetric(code, context);
      }
      return MeasuredAlong(code, kFullSizeKey, height);
    case UIElementMetric::PreferredWidth:
    case UIElementMetric::PreferredHeight:
      if (!m_ignoreFullSizeHint) {
        return MeasuredAlong(code, kFullSizeKey, height);
      }
      // Ignoring the full-size hint makes the preferred size 0 along a scrolling axis and the
      // minimum-size measurement otherwise.
      if (ScrollsAlongMetric(code)) {
        CacheMetric(this, static_cast<int32_t>(code), 0);
        return 0;
      }
      return MeasuredAlong(code, kMinimumSizeKey, height);
    case UIElementMetric::PreferredHeightForWidth:
      return MeasuredAlong(code, kHeightForWidthKey, true);
    case UIElementMetric::MinimumHeightForWidth:
      return MeasuredAlong(code, kSecondMinimumHeightKey, true);
    default:
      return UIPanorama::GetMetric(code, context);
  }
}

UIAppearance UIAlignmentContainer::GetAppearance(UIElement* explicitParent) {
  UIAppearance resolved = UIPanorama::GetAppearance(explicitParent);
  // With an empty sheet, the inherited appearance is returned unchanged.
  if (!m_styleSheet || m_styleSheet->IsEmpty()) {
    return resolved;
  }
  // The container's sheet is cascaded over the inherited one. Default text and style name are
  // copied over because the constructor does not take them.
  UIAppearance layered(resolved.GetInstance(), resolved.GetColors(),
                       CXStyleSheetCascade::Make(resolved.GetStyleSheet(), m_styleSheet));
  layered.GetDefaultText() = resolved.GetDefaultText();
  layered.SetStyleName(resolved.GetStyleName());
  return layered;
}

// ---- Pointer input ----

ZarnRegion UIAlignmentContainer::GetRegion(int32_t kind) {
  // When opaque, the whole view box is the shape, so presses on the gaps between children hit the
  // container.
  if (kind == kRegionShape && m_opaqueToMouse) {
    return ZarnRegion::FromBox(Box2i(0, 0, GetViewWidth(), GetViewHeight()));
  }
  return UIPanorama::GetRegion(kind);
}

bool UIAlignmentContainer::RouteMouseEvent(Vector2i point,
                                           const UIInputModifiers& modifiers,
                                           int32_t kind) {
  // The safe pointer is checked after routing, because a handler may have destroyed the container.
  const CXSafePointer<UIAlignmentContainer> self(this);
  const bool taken = UIPanorama::RouteMouseEvent(point, modifiers, kind);
  if (self) {
    m_handledByChild = taken;
  }
  return taken;
}

void UIAlignmentContainer::MouseEvent(Vector2i point,
                                      const UIInputModifiers& modifiers,
                                      int32_t kind) {
  const CXSafePointer<UIAlignmentContainer> self(this);
  // The flag is reset before dispatch; RouteMouseEvent sets it when a child takes the event.
  m_handledByChild = false;
  UIPanorama::MouseEvent(point, modifiers, kind);
  // A click is synthesised only for a release that no child took, on an opaque container, with the
  // point inside its shape.
  if (!self || m_handledByChild || !m_opaqueToMouse || kind != kMouseRelease) {
    return;
  }
  if (!ZarnRegion::ContainsPoint(GetRegion(kRegionShape), point)) {
    return;
  }
  CXMessageNativeEvent click("click", this, 0, modifiers.flags, {point.m_x, point.m_y});
  HandleMessage(click);
}

// ---- Exports and maintained elements ----

UIElement* UIAlignmentContainer::FindNamedElement(CXStringArgument name) const {
  const auto found = m_exports.find(name.AsStringView());
  return found != m_exports.end() ? found->second.Get() : nullptr;
}

void UIAlignmentContainer::ExportElement(CXStringArgument name, UIElement* element) {
  // Exporting under an existing name replaces the earlier element.
  m_exports[std::string(name.AsStringView())] = element;
}

bool UIAlignmentContainer::IsMaintainedElement(const UIElement* element) const {
  return m_maintained.count(element) != 0;
}

void UIAlignmentContainer::AddMaintainedElement(UIElement* element) {
  // Null elements are ignored.
  if (element != nullptr) {
    m_maintained.insert(element);
  }
}

// ---- Settings ----

void UIAlignmentContainer::SetParentMayOverrideMinimumSize(bool width, bool height) {
  // Each setting changes the inputs or the keys being measured, so the cache is cleared.
  m_parentMayOverrideMinimumWidth = width;
  m_parentMayOverrideMinimumHeight = height;
  InvalidateSizeCache();
}

void UIAlignmentContainer::SetSizeHintFlexible(bool on) {
  m_sizeHintFlexible = on;
  InvalidateSizeCache();
}

void UIAlignmentContainer::SetIgnoresFullSizeHint(bool on) {
  m_ignoreFullSizeHint = on;
  InvalidateSizeCache();
}

void UIAlignmentContainer::SetVariesHeightWithWidth(bool on) {
  m_variesHeightWithWidth = on;
  InvalidateSizeCache();
}

void UIAlignmentContainer::SetStyleSheet(CXRefPtr<CXStyleSheet> sheet) {
  // A null sheet is replaced with an empty one, so GetAppearance never sees null.
  m_styleSheet = sheet ? std::move(sheet) : CXRefPtr<CXStyleSheet>::Adopt(new CXStyleSheetEmpty());
}
