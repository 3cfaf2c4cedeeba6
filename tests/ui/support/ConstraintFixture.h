// ConstraintFixture.h - constraint containers of stub children for layout tests: children
// with fixed minimum, preferred and maximum sizes, descriptions built in memory, and a
// container that loads its rules from one.
#pragma once

#include "ui/UIAlignmentContainer.h"
#include "ui/UIAlignmentMethodConstraints.h"
#include "ui/support/TestElements.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

// A leaf with fixed sizes; unbounded above unless a maximum is given.
class StubChild : public TestElement {
 public:
  explicit StubChild(const char* name = "", std::vector<std::string>* journal = nullptr)
      : TestElement(name, journal) {
    SetSizes(0, 0, 0, 0);
  }

  void SetSizes(int32_t preferredWidth,
                int32_t preferredHeight,
                int32_t minimumWidth,
                int32_t minimumHeight,
                int32_t maximumWidth = INT_MAX,
                int32_t maximumHeight = INT_MAX) {
    fixedMetrics[UIElementMetric::PreferredWidth] = preferredWidth;
    fixedMetrics[UIElementMetric::PreferredHeight] = preferredHeight;
    fixedMetrics[UIElementMetric::MinimumWidth] = minimumWidth;
    fixedMetrics[UIElementMetric::MinimumHeight] = minimumHeight;
    fixedMetrics[UIElementMetric::MinimumHeightForWidth] = minimumHeight;
    fixedMetrics[UIElementMetric::MaximumWidth] = maximumWidth;
    fixedMetrics[UIElementMetric::MaximumHeight] = maximumHeight;
  }
};

using RuleList = std::vector<std::pair<std::string, std::string>>;  // Key, rule text.

// A description with "constraints" (in the order given) and, when any, the overrides.
inline DNValueRef ConstraintsDescription(
    const RuleList& rules,
    const std::vector<std::pair<std::string, int32_t>>& overrides = {}) {
  DNValueRef description = DNMemoryValue::Create();
  DNValueRef constraints =
      description->FindOrCreateChild(DNData::FromString("constraints"))->GetValueOrCreateFolder();
  for (const auto& [key, text] : rules) {
    constraints->SetChildData(DNData::FromString(key.c_str()), DNData::FromString(text.c_str()));
  }
  if (!overrides.empty()) {
    DNValueRef folder =
        description->FindOrCreateChild(DNData::FromString("intrinsic-priority-overrides"))
            ->GetValueOrCreateFolder();
    for (const auto& [name, value] : overrides) {
      folder->SetChildData(DNData::FromString(name.c_str()), DNData::FromInt(value));
    }
  }
  return description;
}

// Rules keyed r0, r1, ... in order.
inline RuleList Rules(const std::vector<std::string>& texts) {
  RuleList rules;
  for (const std::string& text : texts) {
    rules.emplace_back("r" + std::to_string(rules.size()), text);
  }
  return rules;
}

// A live, unplaced container under no window (so it queues no relayout of its own); it and
// its children go when the fixture does.
class ConstraintContainer {
 public:
  explicit ConstraintContainer(const char* name = "container")
      : m_container(new UIAlignmentContainer(name)), m_tree(m_container) {
    m_container->Create();
  }

  StubChild* Add(const char* name,
                 int32_t preferredWidth,
                 int32_t preferredHeight,
                 int32_t minimumWidth,
                 int32_t minimumHeight,
                 int32_t maximumWidth = INT_MAX,
                 int32_t maximumHeight = INT_MAX) {
    auto* child = AddTestChild<StubChild>(m_container, name);
    child->SetSizes(preferredWidth, preferredHeight, minimumWidth, minimumHeight, maximumWidth,
                    maximumHeight);
    return child;
  }

  // Loads the rules; false when the container ended without a constraint method.
  bool Load(const RuleList& rules,
            const std::vector<std::pair<std::string, int32_t>>& overrides = {}) {
    UIAlignmentMethodConstraints::LoadConstraintsMethod(m_container,
                                                        ConstraintsDescription(rules, overrides));
    return Method() != nullptr;
  }

  UIAlignmentMethodConstraints* Method() const {
    return dynamic_cast<UIAlignmentMethodConstraints*>(m_container->GetAlignmentMethod());
  }

  // One pass of the method itself, outside the container's size cache.
  UILayoutSize Pass(uint32_t flags, bool apply) {
    UILayoutSize size{-1, -1};
    Method()->Layout(size, flags, apply);
    return size;
  }

  // Gives the container a frame, then lays its children out in it.
  UILayoutSize ApplyAt(int32_t width, int32_t height) {
    m_container->SetFrame(0, 0, width, height, kAnchorNear, kAnchorNear);
    return Pass(UIAlignmentMethod::kPreferFullSizes | UIAlignmentMethod::kWidthGiven |
                    UIAlignmentMethod::kHeightGiven,
                true);
  }

  UIAlignmentContainer* Get() const { return m_container; }

 private:
  UIAlignmentContainer* m_container;
  ScopedTree m_tree;
};
