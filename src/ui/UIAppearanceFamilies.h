// UIAppearanceFamilies.h - the native and generic appearance families, their instances,
// the generic-to-native adapter, styled colours and the style-sheet query of an element.
//
// Ownership: the native instance lives until the main thread's exit handlers run; each
// generic instance until its thread ends (for ever on threads without a framework thread).
// Threads: records and instances are used on their owner thread; the generic-instance map
// is locked.
#pragma once

#include "graphics/CXColor.h"
#include "graphics/UIAppearance.h"
#include "foundation/CXString.h"

#include <cstdint>

class UIElement;

// The family of elements that are Win32 controls.
class UIAppearanceWin32Family final : public UIAppearanceImplementation {
 public:
  constexpr UIAppearanceWin32Family() = default;
  // The native record; the shared null appearance when the native instance does not exist
  // on this thread yet. Ignores its arguments.
  void GetInstance(UIElement* element,
                   UIElement* parent,
                   const UIAppearance* parentAppearance,
                   UIAppearance& appearance) override;
};

// The family of elements the framework draws itself.
class UIAppearanceGenericFamily final : public UIAppearanceImplementation {
 public:
  constexpr UIAppearanceGenericFamily() = default;
  // Colours, sheet and text from the parent appearance, else the parent element's, else the
  // thread's generic instance (text from the native record).
  void GetInstance(UIElement* element,
                   UIElement* parent,
                   const UIAppearance* parentAppearance,
                   UIAppearance& appearance) override;
};

// The two family keys, compared by address.
extern constinit UIAppearanceWin32Family UIAppearanceWin32_Implementation;
extern constinit UIAppearanceGenericFamily UIAppearanceGeneric_Implementation;

// The operations every family instance shares: native colours and sheet, and the window
// operations routed through the window layer, working on the main thread only.
class UIAppearanceElementInstance : public UIAppearanceInstance {
 public:
  using UIAppearanceInstance::UIAppearanceInstance;

  bool ShowSheet(CXUIWindowable* windowable, UIElement* owner) override;
  bool OpenWindow(CXUIWindowable* windowable,
                  const std::function<void(CXUIWindowable*)>& windowCreated) override;
  void BringParentWindowToFront(UIElement* element) override;
  void SetParentWindowFrame(UIElement* element, const Box2i& frame) override;
  Box2i GetParentWindowFrame(UIElement* element) override;
  void MoveParentWindow(UIElement* element, const Box2i& frame) override;
  Box2i GetParentWindowOuterFrame(UIElement* element) override;
  CXRefPtr<UIAppearanceColors> GetColors() override;
  CXRefPtr<CXStyleSheet> GetStyleSheet() override;
};

class UIAppearanceWin32_Instance final : public UIAppearanceElementInstance {
 public:
  explicit UIAppearanceWin32_Instance(int64_t mainThreadId);
};

class UIAppearanceGeneric_Instance final : public UIAppearanceElementInstance {
 public:
  explicit UIAppearanceGeneric_Instance(int64_t threadId);
};

// Made on the first call from the main thread; any other thread gets the existing instance
// or null.
UIAppearanceWin32_Instance* GetUIAppearanceWin32Instance();
// The instance of a thread id (-1: the main thread), made on first request. Any thread.
UIAppearanceGeneric_Instance* GetGenericAppearanceInstance(int64_t threadId);
// Whether a thread id (-1: the main thread) has a generic instance now. Any thread.
bool HasGenericAppearanceInstance(int64_t threadId);
// The native family's record: native instance, colours and sheet, "Segoe UI" 12. The shared
// null appearance while the native instance does not exist (see GetUIAppearanceWin32Instance).
UIAppearance MakeNativeAppearance();

// Hosts native controls under generically drawn parents. Active on the native instance's
// owner thread. Registered for the whole process.
class UIAppearanceAdapterGenericNative final : public UIAppearanceImplementationAdapter {
 public:
  UIAppearanceAdapterGenericNative();
  ~UIAppearanceAdapterGenericNative();

  // Wraps a native control (CXUIControl) in a UICustomControlGenericNativeAdapter; null for
  // anything else. The parent is not consulted.
  UIElement* WrapElement(UIElement* child, UIElement* parent) override;
  bool IsActive() override;
};

// The query an element is styled under: its appearance, its name, the style names of its
// ancestors (outermost first) and its own, "desktop", and "print" for flag bit 0.
inline constexpr uint32_t kStyleQueryPrint = 0x1;
UIAppearanceStyleSheetQuery MakeElementStyleSheetQuery(UIElement* element, uint32_t flags);
// Adds the style names of the element's ancestors, outermost first.
void AddAncestorStyles(UIAppearanceStyleSheetQuery& query, UIElement* element);

// A colour, or a style-sheet property that gives it.
struct UIStyledColor {
  CXColor color;
  CXString propertyName;  // Empty: the colour itself.

  // The property's colour for the element under the appearance; transparent black when the
  // sheet does not answer it with a colour.
  CXColor Resolve(const UIAppearance& appearance, UIElement* element) const;
};
