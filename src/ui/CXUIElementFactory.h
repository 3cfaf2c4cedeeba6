// CXUIElementFactory.h - the registry of element factories by UX class name, and the
// per-thread UX load context that is in force while an element is made.
//
// Ownership: each factory is a process-wide singleton made at start-up and destroyed at
// shut-down, on the main thread; the registry has no lock and is only read in between.
// The load context and its scopes are per thread and nest strictly.
#pragma once

#include "graphics/UIAppearance.h"
#include "datanodes/DNRef.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <optional>

class UIAlignmentParent;
class UIElement;

class CXUIElementFactory {
 public:
  // Registers the factory. implementation null: the factory serves any family. variant: the
  // appearance style name it is meant for, or empty.
  CXUIElementFactory(UIAppearanceImplementationKey implementation,
                     CXStringArgument uxClassName,
                     CXStringArgument variant);
  virtual ~CXUIElementFactory();
  CXUIElementFactory(const CXUIElementFactory&) = delete;
  CXUIElementFactory& operator=(const CXUIElementFactory&) = delete;

  // The new element (attached to parent or not), or null.
  virtual UIElement* Create(UIElement* parent,
                            DNValueRef description,
                            UIAlignmentParent* alignmentParent) = 0;

  // Makes an element of the class under the appearance: the first factory that matches, in
  // the passes style name, "zun18" for "zun22", empty, then any family with an active
  // adapter, decides, even when it answers null. The element is hidden when the
  // description says "visible" false and goes in front of parent's children when the
  // factory did not attach it. Null when no factory serves the class.
  static UIElement* CreateElement(UIElement* parent,
                                  const UIAppearance& appearance,
                                  CXStringArgument uxClassName,
                                  DNValueRef description,
                                  UIAlignmentParent* alignmentParent,
                                  CXStringArgument debugName);

  UIAppearanceImplementationKey GetImplementation() const { return m_implementation; }
  const CXString& GetUXClassName() const { return m_uxClassName; }
  const CXString& GetVariant() const { return m_variant; }

 private:
  UIAppearanceImplementationKey m_implementation;
  CXString m_uxClassName;
  CXString m_variant;
};

// What a scope saved of the thread's load context, and what it owns.
struct UXLoadScopeRecord {
  CXString debugName;
  std::optional<UIAppearance> ownedAppearance;  // A PushElementScope's resolved copy.
  UIAlignmentParent* previousAlignmentParent = nullptr;
  const UIAppearance* previousAppearance = nullptr;
  UXLoadScopeRecord* previousScope = nullptr;
  UIElement* previousRoot = nullptr;
};

// The thread's UX load context. Each scope opens one autolayout batch level, closed by
// PopScope; scopes nest strictly.
class UXLoadContext {
 public:
  // Makes the alignment parent, appearance and scope current; the root stays. The record
  // and the appearance must outlive the scope.
  static void PushScope(UXLoadScopeRecord& scope,
                        CXStringArgument debugName,
                        UIAlignmentParent* alignmentParent,
                        const UIAppearance* appearance);
  // Resolves the element's appearance into the scope; the element becomes the root (and its
  // appearance current) when there is none or the root is the element or an ancestor of
  // it. Clears the current alignment parent and scope.
  static void PushElementScope(UXLoadScopeRecord& scope, UIElement* element);
  // Restores what the scope saved and closes its batch level (which may run queued layout).
  static void PopScope(UXLoadScopeRecord& scope);

  // The debug name of the innermost named scope, or empty.
  static CXString GetScopeName();
  // The appearance in force, else the native appearance.
  static UIAppearance GetAppearance();
  // The style name of the appearance in force, or nothing.
  static std::optional<CXString> GetAppearanceStyleName();
  static UIAlignmentParent* GetAlignmentParent();
  static UIElement* GetRootElement();
};
