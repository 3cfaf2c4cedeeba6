// UIAlignmentContainer.h - the layout container: a panorama whose children are placed by an
// alignment method (constraints or grid), measured through a per-key size cache, loaded from
// a UX description with its own style sheet, publishing named elements of its subtree, and
// turning changes of its children into one deferred relayout.
//
// Measuring: every size question goes through GetSizeForWidth with the layout flags as key;
// the method runs only when the key's inputs (width and height given from outside) changed
// or the cache was invalidated. Relayout: changes lock the constraints, note the change and
// unlock; the last unlock queues at most one autolayout operation
// "UIAlignmentContainer::UnlockConstraints", which re-measures and reports changed sizes.
//
// Ownership: an element (made with new, ended through Destroy); owns its alignment method.
// Threads: the GUI thread only.
#pragma once

#include "ui/UIAlignmentMethod.h"
#include "ui/UIPanorama.h"
#include "datanodes/DNRef.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class CXStyleSheet;
class UIAlignmentParent;

class UIAlignmentContainer : public UIPanorama {
 public:
  // Size cache keys: the layout flags of a pass (UIAlignmentMethod::kPreferFullSizes,
  // kWidthGiven, kHeightGiven). The metrics use the first four; the container's own layout
  // uses kLayoutKey.
  static constexpr uint32_t kMinimumSizeKey = 0;
  static constexpr uint32_t kFullSizeKey = 1;
  static constexpr uint32_t kSecondMinimumHeightKey = 2;
  static constexpr uint32_t kHeightForWidthKey = 3;
  static constexpr uint32_t kLayoutKey = 7;

  // The name appears only in Describe.
  explicit UIAlignmentContainer(CXStringArgument name = CXStringArgument());

  // ---- CXMessageTarget ----
  // "UIAlignmentContainer{<address>='<name>'}".
  CXString Describe() override;

  // ---- UIElement ----
  // Live, windowless (kind 4), scrolling along neither axis.
  void Create() override;
  // Deletes the alignment method, then ends as every element does.
  void Destroy() override;
  // Sizes through the size cache when there is a method, else as the panorama.
  int32_t GetMetric(UIElementMetric code, void* context) override;
  bool DoesVaryHeightBasedOnWidth() override { return m_variesHeightWithWidth; }
  // The resolved appearance with this container's sheet cascaded over its sheet, so that
  // the container's rules reach its whole subtree and win over the sheets above.
  UIAppearance GetAppearance(UIElement* explicitParent) override;
  // As the panorama; then, unless locked, a view size changed along an axis that does not
  // scroll queues one relayout.
  void LayoutChildren() override;
  // Invalidates the size cache and queues one relayout.
  void UpdateLayout() override;
  void NotifyChildBoundsChanged() override;
  void ShownChanged(bool shown) override;
  void ChildVisibilityChanged() override;

  // ---- UICustomControlBase ----
  // Shape of an opaque container: its whole view box.
  ZarnRegion GetRegion(int32_t kind) override;
  // As the panorama; a release that no child took, inside an opaque container's shape,
  // sends the container a "click" native event.
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;
  bool RouteMouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;

  // ---- Loading ----
  // Loads the whole description: the style sheet, the attributes, a "children-import"
  // (opened through the alignment parent; without one, or when it cannot be read, an empty
  // description that every later key is read from), the children, the alignment method,
  // the exports and the maintained elements. alignmentParent may be null. Call once.
  void LoadUXDescription(DNValueRef description, UIAlignmentParent* alignmentParent);
  // The attribute keys of the description; absent keys leave their settings unchanged.
  void LoadAttributes(DNValueRef description, UIAlignmentParent* alignmentParent);
  // Creates one child per entry of the "children" node (key: the child's name, value: its
  // description) through the element factories; an entry whose class has no factory is
  // skipped.
  void LoadChildren(DNValueRef children, UIAlignmentParent* alignmentParent);

  // ---- Alignment method ----
  // Null when the container has none (it then measures like a panorama).
  UIAlignmentMethod* GetAlignmentMethod() const { return m_method.get(); }
  // Deletes the previous method (when it is another object) and takes this one, which may
  // be null. The size cache is invalidated.
  void SetAlignmentMethod(std::unique_ptr<UIAlignmentMethod> method);

  // ---- Size cache ----
  // The size the method reports for the key, run only when the key's inputs changed, the
  // cache was invalidated or apply names another key than the last applied. (0, 0) when
  // asked while already measuring. Without a method: the preferred size.
  UILayoutSize GetSizeForWidth(uint32_t key, bool apply);
  // The height for the width (key 3 with the width as measuring width) when the container
  // varies its height with its width, else its preferred height.
  int32_t GetHeightForWidth(int32_t width);
  // Empties the cache (nothing while measuring).
  void InvalidateSizeCache();
  // Re-measures every key asked since the last change, applies key 7, and reports a changed
  // size to the parent.
  void RecheckSizeAfterLayout();
  bool IsMeasuring() const { return m_measuring; }
  // A width imposed from outside for the current question; negative when none.
  int32_t GetMeasuringWidth() const { return m_measuringWidth; }
  void SetMeasuringWidth(int32_t width) { m_measuringWidth = width; }

  // ---- Deferred relayout ----
  // The first lock opens an autolayout batch level.
  void LockConstraints();
  // changed requests a relayout. The last unlock queues it (once, while shown) and closes
  // the batch level the first lock opened.
  void UnlockConstraints(bool changed);
  int32_t GetConstraintLockCount() const { return m_lockCount; }
  bool AreConstraintsLocked() const { return m_lockCount > 0; }
  bool IsRelayoutQueued() const { return m_relayoutQueued; }

  // ---- Change marks, set by the layout methods when a pass moved or resized a child ----
  void SetHorizontalChangeMark() { m_horizontalChange = true; }
  void SetVerticalChangeMark() { m_verticalChange = true; }
  bool HasHorizontalChangeMark() const { return m_horizontalChange; }
  bool HasVerticalChangeMark() const { return m_verticalChange; }

  // ---- Exports and maintained elements ----
  // The element exported under the name; null when there is none or it has died.
  UIElement* FindNamedElement(CXStringArgument name) const;
  // Exports element (null allowed) under the name, replacing an earlier export.
  void ExportElement(CXStringArgument name, UIElement* element);
  // Whether the element's metrics count in layout while it is hidden.
  bool IsMaintainedElement(const UIElement* element) const;
  void AddMaintainedElement(UIElement* element);

  // ---- Settings (from the description's keys) ----
  bool ParentMayOverrideMinimumWidth() const { return m_parentMayOverrideMinimumWidth; }
  bool ParentMayOverrideMinimumHeight() const { return m_parentMayOverrideMinimumHeight; }
  void SetParentMayOverrideMinimumSize(bool width, bool height);
  bool IsSizeHintFlexible() const { return m_sizeHintFlexible; }
  void SetSizeHintFlexible(bool on);
  bool DoesNotUpdateOnChildChange() const { return m_doesNotUpdateOnChildChange; }
  void SetDoesNotUpdateOnChildChange(bool on) { m_doesNotUpdateOnChildChange = on; }
  bool IgnoresFullSizeHint() const { return m_ignoreFullSizeHint; }
  void SetIgnoresFullSizeHint(bool on);
  void SetVariesHeightWithWidth(bool on);
  // Given to the solver as its report switch.
  bool IsDebuggingConstraints() const { return m_debugConstraints; }
  bool IsOpaqueToMouse() const { return m_opaqueToMouse; }
  void SetOpaqueToMouse(bool on) { m_opaqueToMouse = on; }
  // Marks a scrolling factory leaves; nothing in this program acts on them.
  bool HasScrollBars() const { return m_hasScrollBars; }
  void SetHasScrollBars(bool on) { m_hasScrollBars = on; }
  bool DelaysTouchInput() const { return m_delaysTouchInput; }
  void SetDelaysTouchInput(bool on) { m_delaysTouchInput = on; }

  UIAlignmentParent* GetAlignmentParent() const { return m_alignmentParent; }
  // Never null: an empty sheet until a description is loaded.
  const CXRefPtr<CXStyleSheet>& GetStyleSheet() const { return m_styleSheet; }
  void SetStyleSheet(CXRefPtr<CXStyleSheet> sheet);
  const CXString& GetDebugName() const { return m_debugName; }

 protected:
  // Elements end through Destroy.
  ~UIAlignmentContainer() override;

 private:
  struct SizeCacheEntry {
    bool valid = false;
    int32_t widthInput = 0;
    int32_t heightInput = 0;
    UILayoutSize size;
  };

  // One width or height of the key's size, offered to the metric cache.
  int32_t MeasuredAlong(UIElementMetric code, uint32_t key, bool height);
  // Marks a relayout requested and queues it unless queued or hidden.
  void QueueRelayout();
  // Lock, invalidate, note, unlock with the change mark; the shared body of the triggers.
  void NoteChangeAndRelayout(bool notifyParent);

  int32_t m_measuringWidth = -1;
  bool m_parentMayOverrideMinimumWidth = true;
  bool m_parentMayOverrideMinimumHeight = true;
  bool m_sizeHintFlexible = true;
  bool m_doesNotUpdateOnChildChange = false;
  bool m_ignoreFullSizeHint = false;
  bool m_variesHeightWithWidth = true;
  bool m_debugConstraints = false;
  CXString m_debugName;
  int32_t m_lockCount = 0;
  bool m_relayoutRequested = false;
  bool m_relayoutQueued = false;
  bool m_measuring = false;
  bool m_horizontalChange = false;
  bool m_verticalChange = false;
  bool m_opaqueToMouse = false;
  bool m_hasScrollBars = false;
  bool m_delaysTouchInput = false;
  bool m_handledByChild = false;
  bool m_hasLaidOutSize = false;
  int32_t m_laidOutWidth = 0;
  int32_t m_laidOutHeight = 0;
  int32_t m_reportedWidth = 0;
  int32_t m_reportedHeight = 0;
  std::map<uint32_t, SizeCacheEntry> m_sizeCache;
  int32_t m_lastAppliedKey = -1;
  std::map<uint32_t, UILayoutSize> m_lastResults;
  std::unique_ptr<UIAlignmentMethod> m_method;
  UIAlignmentParent* m_alignmentParent = nullptr;  // Kept alive by the tree that holds both.
  std::map<std::string, CXSafePointer<UIElement>, std::less<>> m_exports;
  std::set<const UIElement*> m_maintained;  // Compared only, never dereferenced.
  CXRefPtr<CXStyleSheet> m_styleSheet;
};
