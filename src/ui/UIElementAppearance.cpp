// UIElementAppearance.cpp - how an element resolves its appearance family and record,
// pinned appearances, re-attaching children for a new family, and adapting children.
#include "ui/UIElement.h"

#include "ui/UIAppearanceFamilies.h"
#include "ui/UIThreadState.h"
#include "ui/UIWindowLayer.h"

#include <optional>
#include <vector>

namespace {

UIAppearanceImplementationKey FamilyOf(const UIAppearance& appearance) {
  return appearance.GetInstance() != nullptr ? appearance.GetInstance()->GetImplementation()
                                             : nullptr;
}

}  // namespace

// Because the base choice ignores its arguments, the inheritance tests in
// GetAppearanceImplementation and GetAppearance agree with a parent only when the parent's family
// is the generic one.
UIAppearanceImplementationKey UIElement::ChooseAppearanceImplementation(
    UIAppearanceImplementationKey /*candidate*/,
    UIElement* /*parent*/) {
  return &UIAppearanceGeneric_Implementation;
}

// A family recorded by RefreshAppearance wins; otherwise the family is worked out from the parent
// each call and not stored.
UIAppearanceImplementationKey UIElement::GetAppearanceImplementation(UIElement* parent) {
  if (m_implementation != nullptr) {
    return m_implementation;
  }
  // With no argument, the attached parent is used, else the one registered through
  // PushPendingParent; with neither, the element chooses with no candidate.
  if (parent == nullptr) {
    parent = m_parent != nullptr ? m_parent : GetPendingParent(this);
  }
  if (parent == nullptr) {
    return ChooseAppearanceImplementation(nullptr, nullptr);
  }
  // Recursive: each ancestor resolves its family the same way, up to a root or an element with a
  // recorded family.
  const UIAppearanceImplementationKey parentFamily = parent->GetAppearanceImplementation(nullptr);
  // The parent's family is inherited only when this element, offered it as candidate, picks it
  // again; otherwise the element chooses without a candidate but still sees the parent.
  if (ChooseAppearanceImplementation(parentFamily, parent) == parentFamily) {
    return parentFamily;
  }
  return ChooseAppearanceImplementation(nullptr, parent);
}

UIAppearance UIElement::GetAppearance(UIElement* explicitParent) {
  UIThreadState& state = GetUIThreadState();
  UIElement* parent = explicitParent;
  if (parent == nullptr) {
    parent = m_parent != nullptr ? m_parent : GetPendingParent(this);
  }
  // A pin applies only when resolving against the actual parent or none, so a query about another
  // prospective parent gets a fresh, unpinned answer.
  if (parent == nullptr || parent == m_parent) {
    const auto pinned = state.appearanceOverrides.find(this);
    if (pinned != state.appearanceOverrides.end()) {
      m_lastInstance = pinned->second.appearance.GetInstance();
      return pinned->second.appearance;
    }
  }

  std::optional<UIAppearance> result;
  if (parent != nullptr) {
    // Recursive; an ancestor may itself answer from a pin.
    UIAppearance parentAppearance = parent->GetAppearance(nullptr);
    const UIAppearanceImplementationKey parentFamily = FamilyOf(parentAppearance);
    // With a recorded family, the parent's appearance is reused when the families match; otherwise
    // that family builds an instance for this element from the parent's appearance.
    if (m_implementation != nullptr) {
      if (m_implementation == parentFamily) {
        result = std::move(parentAppearance);
      } else {
        result.emplace();
        const_cast<UIAppearanceImplementation*>(m_implementation)
            ->GetInstance(this, parent, &parentAppearance, *result);
      }
    } else if (ChooseAppearanceImplementation(parentFamily, parent) == parentFamily &&
               parentFamily != nullptr) {
      // Without a recorded family, the parent's appearance is shared only when the element's
      // choice agrees and the parent has a family at all.
      result = std::move(parentAppearance);
    }
  } else if (m_implementation != nullptr) {
    result.emplace();
    const_cast<UIAppearanceImplementation*>(m_implementation)
        ->GetInstance(this, nullptr, nullptr, *result);
  }
  // Fallback: a fresh instance from the element's own choice; a null choice leaves no result,
  // which ends as the null appearance.
  if (!result) {
    if (UIAppearanceImplementationKey chosen = ChooseAppearanceImplementation(nullptr, parent)) {
      result.emplace();
      const_cast<UIAppearanceImplementation*>(chosen)->GetInstance(this, parent, nullptr, *result);
    }
  }
  if (!result || result->GetInstance() == nullptr ||
      result->GetInstance() == &GetNullAppearanceInstance()) {
    return GetNullAppearance();  // Not remembered as the element's instance.
  }
  m_lastInstance = result->GetInstance();
  // Style constants are layered only into the returned copy, so an appearance shared with the
  // parent is left unchanged.
  if (!m_styleConstants.IsEmpty()) {
    const CXRefPtr<CXStyleSheet> constants =
        CXRefPtr<CXStyleSheet>::Adopt(new CXStyleSheetConstant(m_styleConstants));
    // The copy keeps instance and colours; default text and style name are carried over
    // separately.
    UIAppearance layered(result->GetInstance(), result->GetColors(),
                         CXStyleSheetCascade::Make(result->GetStyleSheet(), constants));
    layered.GetDefaultText() = result->GetDefaultText();
    layered.SetStyleName(result->GetStyleName());
    return layered;
  }
  return *std::move(result);
}

CXRefPtr<UIAppearanceColors> UIElement::GetAppearanceColors() {
  return GetAppearance(nullptr).GetColors();
}

UIAppearance UIElement::GetWindowAppearance(UIElement* element) {
  if (element == nullptr) {
    return GetNullAppearance();
  }
  // An element of the Win32 family answers with its own appearance without walking to a window.
  if (element->GetAppearanceImplementation(nullptr) == &UIAppearanceWin32_Implementation) {
    return element->GetAppearance(nullptr);
  }
  UIElement* walk = element;
  while (!UIWindowLayer::Get().IsWindow(walk) && walk->m_parent != nullptr) {
    walk = walk->m_parent;
  }
  return walk->GetAppearance(nullptr);
}

// Pins are counted: a repeated push only raises the count, and the appearance is resolved once, at
// the first push.
void UIElement::PushAppearanceOverride(UIElement* element) {
  UIThreadState& state = GetUIThreadState();
  const auto found = state.appearanceOverrides.find(element);
  if (found != state.appearanceOverrides.end()) {
    ++found->second.useCount;
    return;
  }
  // Resolved before the entry exists, so GetAppearance cannot return the entry's empty appearance.
  UIAppearance resolved = element->GetAppearance(nullptr);
  state.appearanceOverrides[element] = UIAppearanceOverride{1, std::move(resolved)};
}

void UIElement::PopAppearanceOverride(UIElement* element) {
  UIThreadState& state = GetUIThreadState();
  const auto found = state.appearanceOverrides.find(element);
  // Popping an element that was never pushed does nothing.
  if (found != state.appearanceOverrides.end() && --found->second.useCount <= 0) {
    state.appearanceOverrides.erase(found);
  }
}

void UIElement::RefreshAppearance(UIElement* element,
                                  UIAppearanceImplementationKey candidate,
                                  UIElement* parent) {
  if (element == nullptr) {
    return;
  }
  if (parent == nullptr) {
    parent = element->m_parent;
  }
  const UIAppearanceImplementationKey chosen =
      element->ChooseAppearanceImplementation(candidate, parent);
  if (chosen == element->m_implementation) {
    return;
  }
  // An element that is not live only records the choice; its children are not revisited here.
  if (!element->m_live) {
    element->m_implementation = chosen;
    return;
  }
  BeginAutolayoutBatch();
  // While pinned, GetAppearance against the actual parent answers the appearance from before the
  // change.
  PushAppearanceOverride(element);

  bool rebuild = false;
  // Given the actual parent, this compares the new choice with the pinned family; a realised
  // element whose family changes has its system context destroyed here and rebuilt after the
  // children are handled.
  if (element->m_realised && chosen != FamilyOf(element->GetAppearance(parent))) {
    rebuild = true;
    element->DestroySystemContext();
  }
  element->m_implementation = chosen;

  UIElement* child = element->m_firstChild;
  while (child != nullptr) {
    ++element->m_reparentingCount;
    // Taken before the child is moved, wrapped or unwrapped.
    UIElement* next = child->m_next;
    if (child->IsAdapter()) {
      // Dismantle the wrapper; its children come back in its place.
      std::vector<CXSafePointer<UIElement>> hosted;
      // The next sibling and the wrapper may be destroyed by the removals; their safe pointers
      // then answer null.
      CXSafePointer<UIElement> watchNext(next);
      CXSafePointer<UIElement> wrapper(child);
      while (UIElement* inner = child->m_firstChild) {
        hosted.emplace_back(inner);
        inner->RemoveFromParent();  // A wrapper may destroy itself when its last child leaves.
        if (wrapper.Get() == nullptr) {
          break;
        }
      }
      if (UIElement* remaining = wrapper.Get()) {
        remaining->Destroy();
      }
      // Surviving children are re-added in their old order before the saved sibling; AddChild may
      // wrap them again for the new family.
      UIElement* firstBack = nullptr;
      for (const CXSafePointer<UIElement>& inner : hosted) {
        if (UIElement* alive = inner.Get()) {
          element->AddChild(alive, watchNext.Get());
          if (firstBack == nullptr) {
            firstBack = alive;
          }
        }
      }
      // The walk resumes after the first re-added element, or at the saved sibling (ending if it
      // is gone) when none survived.
      next = firstBack != nullptr ? firstBack->m_next : watchNext.Get();
    } else {
      // The child re-chooses with the new family as candidate, recursing through its own subtree.
      RefreshAppearance(child, chosen, nullptr);
      // A child whose family still differs gets a wrapper attached in its place, and the walk
      // continues past that wrapper.
      if (UIElement* wrapper =
              AdaptChildForParent(element->GetAppearance(nullptr), element, child)) {
        element->AddChild(wrapper, next);
        next = wrapper->m_next;
      }
    }
    --element->m_reparentingCount;
    child = next;
  }

  if (rebuild) {
    element->CreateSystemContext();
  }
  element->InvalidateMetrics();
  // The pin is released before the batch closes, so work run by the outermost close sees the new
  // appearance.
  PopAppearanceOverride(element);
  EndAutolayoutBatch();
}

UIElement* AdaptChildForParent(const UIAppearance& parentAppearance,
                               UIElement* parent,
                               UIElement* child) {
  UIThreadState& state = GetUIThreadState();
  const UIAppearanceImplementationKey parentFamily = FamilyOf(parentAppearance);
  // The adapting flag is set around WrapElement, so any adaptation asked for from inside it
  // answers null.
  if (state.adapting || child == nullptr || parentFamily == nullptr) {
    return nullptr;
  }
  const UIAppearanceImplementationKey childFamily = FamilyOf(child->GetAppearance(parent));
  if (childFamily == nullptr || childFamily == parentFamily) {
    return nullptr;
  }
  // With no adapter for this pair of families, the child is left as it is.
  UIAppearanceImplementationAdapter* adapter =
      UIAppearanceImplementationAdapter::Find(parentFamily, childFamily);
  if (adapter == nullptr) {
    return nullptr;
  }
  state.adapting = true;
  UIElement* wrapper = adapter->WrapElement(child, parent);
  state.adapting = false;
  return wrapper;
}
