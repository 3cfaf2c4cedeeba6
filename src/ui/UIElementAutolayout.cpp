// UIElementAutolayout.cpp - the per-thread autolayout batch and its queues, pending parents
// and the metric cache.
#include "ui/UIElement.h"

#include "ui/UIThreadState.h"
#include "concurrency/CXThread.h"
#include "foundation/CXLog.h"
#include "foundation/CXString.h"
#include "foundation/CXStringFormat.h"

#include <utility>

namespace {

// A key stops running after this many runs in one outermost batch.
constexpr uint32_t kRunLimit = 15;

// A plain pointer: mingw's emulated thread_local must not run destructors.
thread_local UIThreadState* t_state = nullptr;

// Takes the operation by value, so its table entry is already gone before the callback runs and a
// callback that queues the same key creates a fresh entry. The argument passed on is the stored
// one, which both queueing functions set to 0.
void TakeAndRun(UIQueuedOperation operation) {
  if (operation.callback.GetOwner() == nullptr) {
    return;  // The element died after queuing.
  }
  operation.callback.GetCallback()(operation.argument);
}

// Outside a batch runs the operation at once (argument 0) and answers null; inside, the
// batch's queues, made on first use.
UIAutolayoutQueues* QueuesOrRunNow(const UIElement::Operation& operation) {
  UIThreadState& state = GetUIThreadState();
  if (state.batchDepth == 0) {
    operation(0);
    return nullptr;
  }
  // The queues are built only when a batch first queues something, and the outermost
  // EndAutolayoutBatch destroys them. Outside a batch they therefore do not exist.
  if (!state.queues) {
    state.queues = std::make_unique<UIAutolayoutQueues>();
  }
  return state.queues.get();
}

}  // namespace

// Each thread builds its own state on first use, so batch depth, queues, pending parents and the
// metric cache are never shared between threads.
UIThreadState& GetUIThreadState() {
  if (t_state == nullptr) {
    t_state = new UIThreadState();
    // A framework thread frees the block when it ends; other threads keep it.
    CXThread::AddExitHandler(CXThread::GetCurrent(), [] {
      delete t_state;
      t_state = nullptr;
    });
  }
  return *t_state;
}

// Both parts depend only on the element pointer and the name's contents, so keys that compare
// equal always hash equally. The pointer hash is folded in shifted both ways, so one name on
// different elements spreads over buckets.
size_t UIAutolayoutKeyHash::operator()(const UIAutolayoutKey& key) const {
  const size_t pointerHash = std::hash<const void*>()(key.element);
  const size_t nameHash = HashStringData(key.name.GetData(), key.name.GetLength());
  return pointerHash ^ (nameHash + 0x9e3779b97f4a7c15ull + (pointerHash << 6) + (pointerHash >> 2));
}

// Batches nest. Each call must be matched by EndAutolayoutBatch, and only the end that brings the
// depth from 1 to 0 drains the queues.
void UIElement::BeginAutolayoutBatch() {
  ++GetUIThreadState().batchDepth;
}

bool UIElement::IsInAutolayoutBatch() {
  return GetUIThreadState().batchDepth != 0;
}

// Inside a batch, a second call with the same element and name replaces the stored operation, but
// the key is pushed onto the queue again. The first pop runs the latest operation, and later pops
// of that key find no table entry and are skipped.
void UIElement::ProcessAutolayout(UIElement* element, CXStringArgument name, Operation operation) {
  UIAutolayoutQueues* const batchQueues = QueuesOrRunNow(operation);
  if (batchQueues == nullptr) {
    return;
  }
  UIAutolayoutQueues& queues = *batchQueues;
  UIAutolayoutKey key{element, CXString(name)};
  // The run counts exist only after the drain has run something in this batch. Reaching the limit
  // only logs here: the operation is still stored, and the drain loop is what declines to run it.
  if (queues.runCounts) {
    const uint32_t runs = (*queues.runCounts)[key];
    if (runs >= kRunLimit) {
      LogFormatted1Str(
          "UIElement::ProcessAutolayout> possible infinite recursion - skipping queued "
          "autolayout operation: %s",
          name);
    }
  }
  queues.table[key] =
      UIQueuedOperation{CXSafeCallback<void(uint32_t)>(element, std::move(operation)), 0};
  queues.keyQueue.push_back(std::move(key));
}

// Unlike ProcessAutolayout, this keeps exactly one list entry per key. The index maps a key to its
// entry, so a repeat replaces the operation in place and it runs at its first position.
void UIElement::QueuePostLayout(UIElement* element, CXStringArgument name, Operation operation) {
  UIAutolayoutQueues* const batchQueues = QueuesOrRunNow(operation);
  if (batchQueues == nullptr) {
    return;
  }
  UIAutolayoutQueues& queues = *batchQueues;
  UIAutolayoutKey key{element, CXString(name)};
  UIQueuedOperation queued{CXSafeCallback<void(uint32_t)>(element, std::move(operation)), 0};
  const auto found = queues.postLayoutIndex.find(key);
  if (found != queues.postLayoutIndex.end()) {
    found->second->second = std::move(queued);  // Keeps its place.
    return;
  }
  queues.postLayout.emplace_back(key, std::move(queued));
  queues.postLayoutIndex.emplace(std::move(key), std::prev(queues.postLayout.end()));
}

// Returns the depth left after this call, and 0 when no batch was open. Callbacks run during the
// drain see depth 1, so anything they queue with ProcessAutolayout lands in the same queues and
// runs before phase a ends.
uint32_t UIElement::EndAutolayoutBatch() {
  UIThreadState& state = GetUIThreadState();
  if (state.batchDepth == 0) {
    return 0;
  }
  if (state.batchDepth == 1) {
    // Phase a: the key queue, first in, first out.
    while (state.batchDepth == 1 && state.queues && !state.queues->table.empty() &&
           !state.queues->keyQueue.empty()) {
      UIAutolayoutQueues& queues = *state.queues;
      // The key is copied out before the pop destroys the queue's copy.
      const UIAutolayoutKey key = std::move(queues.keyQueue.front());
      queues.keyQueue.pop_front();
      const auto found = queues.table.find(key);
      if (found == queues.table.end()) {
        continue;  // A duplicate of a key that ran already.
      }
      // The entry is moved out and erased before running, so the callback may queue the same key
      // again without colliding with the old entry.
      UIQueuedOperation operation = std::move(found->second);
      queues.table.erase(found);
      if (operation.callback.GetOwner() == nullptr) {
        continue;
      }
      if (!queues.runCounts) {
        queues.runCounts =
            std::make_unique<std::unordered_map<UIAutolayoutKey, uint32_t, UIAutolayoutKeyHash>>(8);
        queues.runCounts->max_load_factor(1.0f);
      }
      // The count grows even when the run is skipped. For example, a key popped for the 16th time
      // sees runsBefore 15 and is not run; runs 1 to 15 saw 0 to 14.
      const uint32_t runsBefore = (*queues.runCounts)[key]++;
      if (runsBefore < kRunLimit) {
        TakeAndRun(std::move(operation));
      }
    }
    // Phase b: the post-layout table, in the order its keys were first entered.
    while (state.batchDepth == 1 && state.queues && !state.queues->postLayout.empty()) {
      UIAutolayoutQueues& queues = *state.queues;
      // The entry leaves both the list and the index before its callback runs. A callback that
      // queues the same key again appends a new entry, which this loop also reaches.
      UIQueuedOperation operation = std::move(queues.postLayout.front().second);
      queues.postLayoutIndex.erase(queues.postLayout.front().first);
      queues.postLayout.pop_front();
      TakeAndRun(std::move(operation));
    }
    // Phase c: whatever phase b queued under keys goes with the tables.
    if (state.batchDepth == 1) {
      state.queues.reset();
    }
  }
  // Reaches 0 only at the end of the outermost batch.
  return --state.batchDepth;
}

// Runs queued key operations whose element is element or one of its descendants (only descendants
// when includeSelf is false), outside the run counts. After each run the scan restarts from the
// front, because the callback may have changed the queue. It stops after a full pass runs nothing,
// and does nothing when no queues exist.
void UIElement::FlushAutolayoutForSubtree(UIElement* element, bool includeSelf) {
  UIThreadState& state = GetUIThreadState();
  bool ranOne = true;
  while (ranOne && state.queues) {
    ranOne = false;
    UIAutolayoutQueues& queues = *state.queues;
    for (auto position = queues.keyQueue.begin(); position != queues.keyQueue.end(); ++position) {
      const auto found = queues.table.find(*position);
      if (found == queues.table.end() || found->second.callback.GetOwner() == nullptr) {
        continue;
      }
      UIElement* walk = position->element;
      // Starting from the parent means the upward walk never meets element itself, so element's
      // own entries reach null and are skipped.
      if (!includeSelf && walk == element) {
        walk = walk->m_parent;
      }
      while (walk != nullptr && walk != element) {
        walk = walk->m_parent;
      }
      if (walk == nullptr) {
        continue;
      }
      UIQueuedOperation operation = std::move(found->second);
      queues.table.erase(found);
      // Only this occurrence of the key leaves the queue; any duplicates stay and are later
      // skipped as missing from the table.
      queues.keyQueue.erase(position);
      TakeAndRun(std::move(operation));  // Uncounted.
      ranOne = true;
      break;
    }
  }
}

// ---- Pending parents ----

uint64_t UIElement::PushPendingParent(UIElement* element, UIElement* parent) {
  // Tokens come from a per-thread counter and are never reused. A second push for the same element
  // replaces the first entry, so popping the older token afterwards finds nothing.
  UIThreadState& state = GetUIThreadState();
  const uint64_t token = state.nextPendingToken++;
  state.pendingParents[element] = UIPendingParent{parent, token};
  return token;
}

void UIElement::PopPendingParent(uint64_t token) {
  UIThreadState& state = GetUIThreadState();
  // A linear search by token; an unknown or already popped token does nothing.
  for (auto entry = state.pendingParents.begin(); entry != state.pendingParents.end(); ++entry) {
    if (entry->second.token == token) {
      state.pendingParents.erase(entry);
      return;
    }
  }
}

UIElement* UIElement::GetPendingParent(UIElement* element) {
  const UIThreadState& state = GetUIThreadState();
  const auto found = state.pendingParents.find(element);
  return found != state.pendingParents.end() ? found->second.parent : nullptr;
}

// ---- Metric cache ----

void UIElement::CacheMetric(UIElement* element, int32_t code, int32_t value) {
  // Values are stored only while the cache is open. Otherwise the call does nothing.
  UIThreadState& state = GetUIThreadState();
  if (state.metricCache) {
    (*state.metricCache)[element][code] = value;
  }
}

void UIElement::RemoveFromMetricCache(UIElement* element) {
  UIThreadState& state = GetUIThreadState();
  if (state.metricCache) {
    state.metricCache->erase(element);
  }
}

// Opening an already open cache keeps its contents. A single CloseMetricCache discards everything,
// whatever the number of opens.
void UIElement::OpenMetricCache() {
  UIThreadState& state = GetUIThreadState();
  if (!state.metricCache) {
    state.metricCache = std::make_unique<std::map<UIElement*, std::map<int32_t, int32_t>>>();
  }
}

void UIElement::CloseMetricCache() {
  GetUIThreadState().metricCache.reset();
}

// On false, value is left untouched.
bool UIElement::FindCachedMetric(UIElement* element, int32_t code, int32_t& value) {
  const UIThreadState& state = GetUIThreadState();
  if (!state.metricCache) {
    return false;
  }
  const auto perElement = state.metricCache->find(element);
  if (perElement == state.metricCache->end()) {
    return false;
  }
  const auto found = perElement->second.find(code);
  if (found == perElement->second.end()) {
    return false;
  }
  value = found->second;
  return true;
}
