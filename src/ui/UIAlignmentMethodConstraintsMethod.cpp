// UIAlignmentMethodConstraintsMethod.cpp - the constraint method object: loading from a
// description, rule tags, taking part in layout and size clamps.
#include "ui/UIAlignmentMethodConstraints.h"

#include "ui/UIAlignmentContainer.h"
#include "ui/UIElement.h"
#include "datanodes/DNValue.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

// Tells the container that its rules changed: it is measured again and, when shown, laid
// out again once the current autolayout batch closes.
void NoteRulesChanged(UIAlignmentContainer* container, bool invalidate) {
  if (container == nullptr) {
    return;
  }
  if (invalidate) {
    container->InvalidateSizeCache();
  }
  container->NotifyChildBoundsChanged();
}

}  // namespace

// Constraints added later whose key contains "#mobile" start out disabled, and "#desktop" is taken
// out of the disabled tags.
UIAlignmentMethodConstraints::UIAlignmentMethodConstraints(UIAlignmentContainer* container)
    : m_container(container) {
  m_disabledTags.erase("#desktop");
  m_disabledTags.insert("#mobile");
}

UIAlignmentMethodConstraints::~UIAlignmentMethodConstraints() = default;

// Replaces whatever alignment method the container had. The constraint method is made on the first
// entry of "constraints" and handed to the container, which owns it; method is only a borrowed
// pointer. If no entry loads, the container is left with no method, and the priority overrides are
// read only once some constraint was accepted.
void UIAlignmentMethodConstraints::LoadConstraintsMethod(UIAlignmentContainer* container,
                                                         DNValueRef description) {
  if (container == nullptr) {
    return;
  }
  DNValueRef constraints = FindChildValue(description, "constraints");
  container->SetAlignmentMethod(nullptr);

  UIAlignmentMethodConstraints* method = nullptr;
  bool accepted = false;
  for (DNIteratorRef entry = constraints->Begin(); !entry->IsAtEnd(); entry->Next()) {
    if (method == nullptr) {
      auto made = std::make_unique<UIAlignmentMethodConstraints>(container);
      method = made.get();
      container->SetAlignmentMethod(std::move(made));
    }
    Constraint constraint;
    // Every constraint starts enabled; AddConstraint then recomputes this from the disabled tags.
    constraint.m_enabled = true;
    constraint.m_key = entry->GetKey()->GetString(CXString());
    const CXString text = entry->GetValue()->GetString(CXString());
    // An entry whose text fails to load is dropped without stopping the loop.
    if (constraint.LoadString(text, container)) {
      method->AddConstraint(constraint);
      accepted = true;
    }
  }
  if (!accepted) {
    if (method != nullptr) {
      container->SetAlignmentMethod(nullptr);
    }
    return;
  }
  DNValueRef overrides = FindChildValue(description, "intrinsic-priority-overrides");
  for (DNIteratorRef entry = overrides->Begin(); !entry->IsAtEnd(); entry->Next()) {
    method->SetIntrinsicPriorityOverride(entry->GetKey()->GetString(CXString()),
                                         entry->GetValue()->GetInt(0));
  }
}

// The batch makes the layout that the notice triggers run once, after the push; the nested batch
// in UpdateTagStates closes inside this one.
void UIAlignmentMethodConstraints::AddConstraint(const Constraint& constraint) {
  UIElement::BeginAutolayoutBatch();
  m_constraints.push_back(constraint);
  UpdateTagStates();
  NoteRulesChanged(m_container, true);
  UIElement::EndAutolayoutBatch();
}

// Only the tag set changes here; UpdateTagStates then reapplies it to every constraint and
// notifies only if some state flipped.
void UIAlignmentMethodConstraints::SetTagEnabled(CXStringArgument tag, bool enabled) {
  if (enabled) {
    const auto found = m_disabledTags.find(tag.AsStringView());
    if (found != m_disabledTags.end()) {
      m_disabledTags.erase(found);
    }
  } else {
    m_disabledTags.emplace(tag.AsStringView());
  }
  UpdateTagStates();
}

// A constraint stays enabled only when its key contains no disabled tag as a substring: with
// "#mobile" disabled, a key "gap#mobile" is disabled.
void UIAlignmentMethodConstraints::UpdateTagStates() {
  UIElement::BeginAutolayoutBatch();
  bool changed = false;
  for (Constraint& constraint : m_constraints) {
    const std::string_view key = constraint.m_key.AsArgument().AsStringView();
    const bool enabled = std::none_of(
        m_disabledTags.begin(), m_disabledTags.end(),
        [key](const std::string& tag) { return key.find(tag) != std::string_view::npos; });
    changed = changed || enabled != constraint.m_enabled;
    constraint.m_enabled = enabled;
  }
  if (changed && m_container != nullptr) {
    // While the container is measuring, its size cache is kept and only the bounds notice is sent.
    NoteRulesChanged(m_container, !m_container->IsMeasuring());
  }
  UIElement::EndAutolayoutBatch();
}

// Returns false for a null element. After the climb, the named element must be visible, and so
// must each element in the chain of "*" children below it; an element named "*" with no parent is
// judged itself.
bool UIAlignmentMethodConstraints::IsShownForLayout(UIElement* element) {
  if (element == nullptr) {
    return false;
  }
  // A "*" wrapper stands for the element it wraps: judge the nearest ancestor with a name.
  UIElement* current = element;
  while (current->GetNameText() == "*" && current->GetParent() != nullptr) {
    current = current->GetParent();
  }
  if (!current->IsVisible()) {
    return false;
  }
  // Only the first child named "*" is followed at each level.
  for (UIElement* wrapper = current->FindChildByName("*"); wrapper != nullptr;
       wrapper = wrapper->FindChildByName("*")) {
    if (!wrapper->IsVisible()) {
      return false;
    }
  }
  return true;
}

// Width is clamped and applied before the height limits are read, because the height minimum is
// the minimum for the current width.
void UIAlignmentMethodConstraints::ClampSizeToLimits(UIAlignmentContainer* container,
                                                     UIElement* element,
                                                     const UIFixedDimensionSet& flexible) {
  if (element == nullptr) {
    return;
  }
  int32_t width = element->GetWidth();
  if (!flexible.contains({element, Width})) {
    // Taking min before max makes the minimum win when limits cross: minimum 50, maximum 40 and
    // width 100 give max(50, min(40, 100)) = 50.
    const int32_t clamped =
        std::max(ElementMetric(element, UIElementMetric::MinimumWidth),
                 std::min(ElementMetric(element, UIElementMetric::MaximumWidth), width));
    if (clamped != width) {
      width = clamped;
      element->SetSize(width, element->GetHeight());
      if (container != nullptr) {
        container->SetHorizontalChangeMark();
      }
    }
  }
  if (!flexible.contains({element, Height})) {
    const int32_t height = element->GetHeight();
    const int32_t clamped =
        std::max(ElementMetric(element, UIElementMetric::MinimumHeightForWidth),
                 std::min(ElementMetric(element, UIElementMetric::MaximumHeight), height));
    if (clamped != height) {
      element->SetSize(width, clamped);
      if (container != nullptr) {
        container->SetVerticalChangeMark();
      }
    }
  }
}
