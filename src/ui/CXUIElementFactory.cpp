// CXUIElementFactory.cpp - the factory registry, making an element by class name, and the
// UX load scopes.
#include "ui/CXUIElementFactory.h"

#include "ui/UIAppearanceFamilies.h"
#include "ui/UICustomControl.h"
#include "ui/UIElement.h"
#include "ui/UIThreadState.h"
#include "datanodes/DNValue.h"

#include <set>

namespace {

// Ordered by pointer value. Made by the first factory, freed when the last one goes; written
// only at start-up and shut-down, so it has no lock.
std::set<CXUIElementFactory*>* g_factories = nullptr;

// One round of matching: the variant a factory must carry and whether to look at factories bound
// to another family.
struct VariantPass {
  CXString variant;
  bool anyFamily;
};

UIAppearanceImplementationKey FamilyOf(const UIAppearance& appearance) {
  return appearance.GetInstance() != nullptr ? appearance.GetInstance()->GetImplementation()
                                             : nullptr;
}

bool Matches(CXUIElementFactory& factory,
             CXStringArgument uxClassName,
             const VariantPass& pass,
             const UIAppearance& appearance) {
  if (!factory.GetUXClassName().EqualsArgument(uxClassName) ||
      !factory.GetVariant().Equals(pass.variant)) {
    return false;
  }
  // Null when the appearance has no instance; then only family-free factories match in the normal
  // passes.
  const UIAppearanceImplementationKey family = FamilyOf(appearance);
  // Normal passes accept a family-free factory or one of the appearance's own family.
  if (!pass.anyFamily) {
    return factory.GetImplementation() == nullptr || factory.GetImplementation() == family;
  }
  // The any-family pass accepts only factories bound to another family for which an adapter is
  // active.
  return factory.GetImplementation() != nullptr && factory.GetImplementation() != family &&
         UIAppearanceImplementationAdapter::HasActiveAdapter(appearance,
                                                             factory.GetImplementation());
}

// For style "zun22" the passes are "zun22", "zun18", empty, then empty with any family; an empty
// style name gives just the last two. The set is ordered by address, so among several matches in
// one pass the lowest address wins.
CXUIElementFactory* FindFactory(CXStringArgument uxClassName, const UIAppearance& appearance) {
  const CXString& styleName = appearance.GetStyleName();
  std::vector<VariantPass> passes;
  if (!styleName.IsEmpty()) {
    passes.push_back({styleName, false});
  }
  if (styleName == "zun22") {
    passes.push_back({CXString("zun18"), false});
  }
  passes.push_back({CXString(), false});
  passes.push_back({CXString(), true});
  for (const VariantPass& pass : passes) {
    // Callers must have checked that the registry exists.
    for (CXUIElementFactory* factory : *g_factories) {
      if (Matches(*factory, uxClassName, pass, appearance)) {
        return factory;
      }
    }
  }
  return nullptr;
}

bool ReadBool(DNValueRef description, const char* key, bool defaultValue) {
  return FindChildValue(description, key)->GetBool(defaultValue);
}

}  // namespace

CXUIElementFactory::CXUIElementFactory(UIAppearanceImplementationKey implementation,
                                       CXStringArgument uxClassName,
                                       CXStringArgument variant)
    : m_implementation(implementation), m_uxClassName(uxClassName), m_variant(variant) {
  // The first factory creates the registry; one made after the last was destroyed creates it
  // afresh.
  if (g_factories == nullptr) {
    g_factories = new std::set<CXUIElementFactory*>();
  }
  g_factories->insert(this);
}

CXUIElementFactory::~CXUIElementFactory() {
  if (g_factories == nullptr) {
    return;
  }
  g_factories->erase(this);
  // Freed when the last factory leaves, so a later lookup sees null.
  if (g_factories->empty()) {
    delete g_factories;
    g_factories = nullptr;
  }
}

UIElement* CXUIElementFactory::CreateElement(UIElement* parent,
                                             const UIAppearance& appearance,
                                             CXStringArgument uxClassName,
                                             DNValueRef description,
                                             UIAlignmentParent* alignmentParent,
                                             CXStringArgument debugName) {
  // Returns before any scope is pushed when no factory exists.
  if (g_factories == nullptr) {
    return nullptr;
  }
  // A "debug-name" in the description overrides the argument for the scope's name.
  const CXString name = FindChildValue(description, "debug-name")->GetString(CXString(debugName));
  UXLoadScopeRecord scope;
  // The scope surrounds the whole creation, so nested creations made by the factory see this
  // appearance and alignment parent.
  UXLoadContext::PushScope(scope, name, alignmentParent, &appearance);
  UIElement* element = nullptr;
  if (CXUIElementFactory* factory = FindFactory(uxClassName, appearance)) {
    // The parent is pending only during Create.
    const uint64_t token = UIElement::PushPendingParent(nullptr, parent);
    element = factory->Create(parent, description, alignmentParent);
    UIElement::PopPendingParent(token);
    if (element != nullptr) {
      if (!ReadBool(description, "visible", true)) {
        element->SetVisible(false);
      }
      if (!ReadBool(description, "clip-to-bounds", true)) {
        // Only drawn controls have the setting; a native control always keeps to its box.
        if (auto* control = dynamic_cast<UICustomControl*>(element)) {
          control->SetClipToBounds(false);
        }
      }
      if (parent != nullptr && element->GetParent() == nullptr) {
        // Inserting before the first child puts the element in front of parent's children.
        parent->AddChild(element, parent->GetFirstChild());
      }
    }
  }
  // Popping comes after attachment, so any layout the closing batch runs includes the new element.
  UXLoadContext::PopScope(scope);
  return element;
}

// ---- Scopes ----

namespace {

void SaveContext(UXLoadScopeRecord& scope, const UIThreadState& state) {
  scope.previousAlignmentParent = state.alignmentParent;
  scope.previousAppearance = state.loadAppearance;
  scope.previousScope = state.loadScope;
  scope.previousRoot = state.loadRoot;
}

}  // namespace

// Saves before overwriting; the root is left unchanged.
void UXLoadContext::PushScope(UXLoadScopeRecord& scope,
                              CXStringArgument debugName,
                              UIAlignmentParent* alignmentParent,
                              const UIAppearance* appearance) {
  UIThreadState& state = GetUIThreadState();
  scope.debugName = CXString(debugName);
  SaveContext(scope, state);
  UIElement::BeginAutolayoutBatch();
  state.alignmentParent = alignmentParent;
  state.loadAppearance = appearance;
  state.loadScope = &scope;
}

// The appearance is resolved into the record before saving, so the pointer made current below
// lives as long as the scope.
void UXLoadContext::PushElementScope(UXLoadScopeRecord& scope, UIElement* element) {
  UIThreadState& state = GetUIThreadState();
  if (element != nullptr) {
    scope.ownedAppearance = element->GetAppearance(nullptr);
  }
  SaveContext(scope, state);
  UIElement::BeginAutolayoutBatch();
  bool becomesRoot = state.loadRoot == nullptr;
  // With root R, an element whose ancestor is R becomes the root; an element outside R's subtree
  // leaves root and appearance as they were.
  for (UIElement* walk = element; !becomesRoot && walk != nullptr; walk = walk->GetParent()) {
    becomesRoot = walk == state.loadRoot;
  }
  if (becomesRoot) {
    state.loadRoot = element;
    state.loadAppearance = scope.ownedAppearance ? &*scope.ownedAppearance : nullptr;
  }
  // Inside an element scope there is no alignment parent or named scope, so GetScopeName gives
  // empty.
  state.alignmentParent = nullptr;
  state.loadScope = nullptr;
}

void UXLoadContext::PopScope(UXLoadScopeRecord& scope) {
  UIThreadState& state = GetUIThreadState();
  // Restores all four saved values, in case inner scopes changed them.
  state.alignmentParent = scope.previousAlignmentParent;
  state.loadAppearance = scope.previousAppearance;
  state.loadScope = scope.previousScope;
  state.loadRoot = scope.previousRoot;
  // Reset only after loadAppearance no longer points into it.
  scope.ownedAppearance.reset();
  // The batch closes last, so layout it runs sees the restored context.
  UIElement::EndAutolayoutBatch();
  scope.debugName = CXString();
}

CXString UXLoadContext::GetScopeName() {
  const UIThreadState& state = GetUIThreadState();
  return state.loadScope != nullptr ? state.loadScope->debugName : CXString();
}

UIAppearance UXLoadContext::GetAppearance() {
  const UIThreadState& state = GetUIThreadState();
  // Without an appearance in force, the native one is returned, not an empty one.
  return state.loadAppearance != nullptr ? *state.loadAppearance : MakeNativeAppearance();
}

std::optional<CXString> UXLoadContext::GetAppearanceStyleName() {
  const UIThreadState& state = GetUIThreadState();
  // Nothing, as opposed to an empty name, means no appearance is in force.
  if (state.loadAppearance == nullptr) {
    return std::nullopt;
  }
  return state.loadAppearance->GetStyleName();
}

UIAlignmentParent* UXLoadContext::GetAlignmentParent() {
  return GetUIThreadState().alignmentParent;
}

UIElement* UXLoadContext::GetRootElement() {
  return GetUIThreadState().loadRoot;
}
