// UIThreadState.h - the element layer's per-thread state: autolayout batch and queues,
// pending parents, appearance overrides, the metric cache and the UX load context.
//
// Internal to the ui library. Each thread reaches only its own block, made on first use; a
// framework thread frees it from its exit handlers, others keep it until the process ends.
#pragma once

#include "graphics/UIAppearance.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

class UIAlignmentParent;
class UIElement;
struct UXLoadScopeRecord;

// An operation queued under an element and a name.
struct UIAutolayoutKey {
  UIElement* element = nullptr;
  CXString name;

  friend bool operator==(const UIAutolayoutKey& a, const UIAutolayoutKey& b) {
    return a.element == b.element && a.name.Equals(b.name);
  }
};

struct UIAutolayoutKeyHash {
  size_t operator()(const UIAutolayoutKey& key) const;
};

// Skipped once its element is gone.
struct UIQueuedOperation {
  CXSafeCallback<void(uint32_t)> callback;
  uint32_t argument = 0;
};

// Made on the first queued operation of an outermost batch, freed when it closes.
struct UIAutolayoutQueues {
  std::unordered_map<UIAutolayoutKey, UIQueuedOperation, UIAutolayoutKeyHash> table;
  std::deque<UIAutolayoutKey> keyQueue;  // Duplicates included.
  // Made when the first queued operation runs.
  std::unique_ptr<std::unordered_map<UIAutolayoutKey, uint32_t, UIAutolayoutKeyHash>> runCounts;
  // In the order keys were first entered.
  std::list<std::pair<UIAutolayoutKey, UIQueuedOperation>> postLayout;
  std::unordered_map<UIAutolayoutKey,
                     std::list<std::pair<UIAutolayoutKey, UIQueuedOperation>>::iterator,
                     UIAutolayoutKeyHash>
      postLayoutIndex;
};

struct UIPendingParent {
  UIElement* parent = nullptr;
  uint64_t token = 0;
};

struct UIAppearanceOverride {
  int32_t useCount = 0;
  UIAppearance appearance;
};

struct UIThreadState {
  uint32_t batchDepth = 0;
  std::unique_ptr<UIAutolayoutQueues> queues;

  std::map<UIElement*, UIPendingParent> pendingParents;  // Null key allowed: the smallest.
  uint64_t nextPendingToken = 0;
  std::map<UIElement*, UIAppearanceOverride> appearanceOverrides;

  std::unique_ptr<std::map<UIElement*, std::map<int32_t, int32_t>>> metricCache;

  // Set while an adapter wraps a child, so that the wrapper's own attachment adapts nothing.
  bool adapting = false;

  // The UX load context.
  UIAlignmentParent* alignmentParent = nullptr;
  const UIAppearance* loadAppearance = nullptr;
  UXLoadScopeRecord* loadScope = nullptr;
  UIElement* loadRoot = nullptr;
};

// The calling thread's block; never null.
UIThreadState& GetUIThreadState();
