// UIAppearance.h - the appearance record of an element, appearance instances and
// implementations, the adapter registry, the null appearance, the native style sheet and the
// style-sheet query that carries an appearance.
//
// Elements resolve their appearance from these pieces; the two families' instances and the
// instance operations on elements and windows are the element layer's. Records are values
// used on their owner thread; instances live until their thread (or the process) ends.
#pragma once

#include "graphics/Box2i.h"
#include "graphics/CXColor.h"
#include "graphics/CXStyleSheet.h"
#include "graphics/CXTextStyle.h"
#include "graphics/CXTextStyleCache.h"
#include "graphics/UIAppearanceColors.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <functional>
#include <memory>

class CXMenu;
class CXMessagePostTask;
class CXUIWindowable;
class UIAppearanceInstance;
class UIElement;

// How an element looks: its instance, colours, style sheet, default text and style name.
class UIAppearance {
 public:
  UIAppearance() = default;
  // Takes new references to colours and sheet; default text style, no style name.
  UIAppearance(UIAppearanceInstance* instance,
               CXRefPtr<UIAppearanceColors> colors,
               CXRefPtr<CXStyleSheet> styleSheet)
      : m_instance(instance), m_colors(std::move(colors)), m_styleSheet(std::move(styleSheet)) {}
  UIAppearance(const UIAppearance& other) = default;
  UIAppearance(UIAppearance&& other) = default;
  UIAppearance& operator=(const UIAppearance& other) = default;
  UIAppearance& operator=(UIAppearance&& other) = default;
  ~UIAppearance() = default;

  UIAppearanceInstance* GetInstance() const { return m_instance; }
  const CXRefPtr<UIAppearanceColors>& GetColors() const { return m_colors; }
  const CXRefPtr<CXStyleSheet>& GetStyleSheet() const { return m_styleSheet; }
  // Its face and size are the defaults of text styles resolved through this appearance.
  const CXTextStyle& GetDefaultText() const { return m_defaultText; }
  CXTextStyle& GetDefaultText() { return m_defaultText; }
  // Tried first by the element factories.
  const CXString& GetStyleName() const { return m_styleName; }
  void SetStyleName(const CXString& name) { m_styleName = name; }

  // A copy of style completed from this appearance: the default face and size where style
  // has none, and a font from the instance's font cache.
  CXTextStyle ResolveTextStyle(const CXTextStyle& style) const;

 private:
  UIAppearanceInstance* m_instance = nullptr;  // Not counted: instances outlive records.
  CXRefPtr<UIAppearanceColors> m_colors;
  CXRefPtr<CXStyleSheet> m_styleSheet;
  CXTextStyle m_defaultText;
  CXString m_styleName;
};

// A family of appearances. Its address is the family's key, compared by identity.
class UIAppearanceImplementation {
 public:
  virtual ~UIAppearanceImplementation() = default;
  // Fills the appearance an element of this family gets; any argument may be null.
  virtual void GetInstance(UIElement* element,
                           UIElement* parent,
                           const UIAppearance* parentAppearance,
                           UIAppearance& appearance) = 0;

 protected:
  constexpr UIAppearanceImplementation() = default;
};
using UIAppearanceImplementationKey = const UIAppearanceImplementation*;

// One per owner thread and family. The operations on elements and windows answer nothing
// here; the element layer's families give them their bodies.
class UIAppearanceInstance {
 public:
  // ownerThreadId -1: any thread. postTaskName names the instance's post task, attached to
  // the owner thread's task host (none for -1).
  UIAppearanceInstance(UIAppearanceImplementationKey implementation,
                       bool usesEffectiveThread,
                       int64_t ownerThreadId,
                       CXStringArgument postTaskName);
  virtual ~UIAppearanceInstance();
  UIAppearanceInstance(const UIAppearanceInstance&) = delete;
  UIAppearanceInstance& operator=(const UIAppearanceInstance&) = delete;

  // True for any thread when the owner is -1; else the caller's (effective) thread id is
  // compared with the owner's.
  virtual bool IsOnOwnerThread();
  // A copy of the style whose font belongs to this instance's font cache.
  virtual CXTextStyle CompleteTextStyle(const CXTextStyle& style);
  virtual void Reserved1() {}
  // Lets an appearance show a contextual menu itself; false: not shown.
  virtual bool TrackContextualMenu(UIElement* element,
                                   Vector2i point,
                                   CXMenu* menu,
                                   int32_t option);
  virtual bool Reserved2() { return false; }
  virtual bool ShowSheet(CXUIWindowable* windowable, UIElement* owner);
  virtual bool OpenWindow(CXUIWindowable* windowable,
                          const std::function<void(CXUIWindowable*)>& windowCreated);
  virtual void BringParentWindowToFront(UIElement* element);
  virtual void SetParentWindowFrame(UIElement* element, const Box2i& frame);
  virtual Box2i GetParentWindowFrame(UIElement* element);
  virtual void MoveParentWindow(UIElement* element, const Box2i& frame);
  virtual Box2i GetParentWindowOuterFrame(UIElement* element);
  virtual CXRefPtr<UIAppearanceColors> GetColors() = 0;
  virtual CXRefPtr<CXStyleSheet> GetStyleSheet() = 0;

  UIAppearanceImplementationKey GetImplementation() const { return m_implementation; }
  CXTextStyleCache& GetFontCache() { return m_fontCache; }
  // The post through which elements of this instance post messages to themselves.
  CXMessagePostTask* GetMessagePost() { return m_postTask.get(); }
  int64_t GetOwnerThreadId() const { return m_ownerThreadId; }

 private:
  UIAppearanceImplementationKey m_implementation;  // Null for the null instance.
  bool m_usesEffectiveThread;
  CXTextStyleCache m_fontCache;
  std::unique_ptr<CXMessagePostTask> m_postTask;
  int64_t m_ownerThreadId;
};

// The instance of the shared null appearance: no family, any thread.
class UIAppearanceInstanceNull final : public UIAppearanceInstance {
 public:
  UIAppearanceInstanceNull();

  CXRefPtr<UIAppearanceColors> GetColors() override;
  CXRefPtr<CXStyleSheet> GetStyleSheet() override;
};

// The appearance of elements that resolve none: the null instance, native colours and
// sheet, default text. Made on first use, kept until the process ends.
UIAppearanceInstanceNull& GetNullAppearanceInstance();
const UIAppearance& GetNullAppearance();

// Hosts a child of the target family under a parent of the source family. Registered by
// (source, target) while it lives; a later registration of the same pair replaces it.
class UIAppearanceImplementationAdapter {
 public:
  UIAppearanceImplementationAdapter(UIAppearanceImplementationKey source,
                                    UIAppearanceImplementationKey target);
  UIAppearanceImplementationAdapter(const UIAppearanceImplementationAdapter&) = delete;
  UIAppearanceImplementationAdapter& operator=(const UIAppearanceImplementationAdapter&) = delete;

  // An element that hosts child under parent, or null (the base).
  virtual UIElement* WrapElement(UIElement* child, UIElement* parent);
  virtual bool IsActive() { return true; }

  // The adapter registered for the pair, or null. Start-up and exit only write the registry.
  static UIAppearanceImplementationAdapter* Find(UIAppearanceImplementationKey source,
                                                 UIAppearanceImplementationKey target);
  // Whether family is not null, differs from the appearance's own and an active adapter is
  // registered for (the appearance's family, family).
  static bool HasActiveAdapter(const UIAppearance& appearance,
                               UIAppearanceImplementationKey family);

 protected:
  // Not virtual: adapters are process-wide statics, destroyed by their own type at exit.
  ~UIAppearanceImplementationAdapter();

 private:
  UIAppearanceImplementationKey m_source;
  UIAppearanceImplementationKey m_target;
};

// The mix-in by which a control that hosts another family's element belongs to the scheme.
class UIAppearanceImplementationAdapterEmbedded {
 protected:
  UIAppearanceImplementationAdapterEmbedded() = default;
  ~UIAppearanceImplementationAdapterEmbedded() = default;
};

// Class names the system adds to queries or tests in the native sheet.
struct UIAppearanceClassNames {
  CXString desktop = "desktop";
  CXString mobile = "mobile";  // Never added by this system.
  CXString darkmode = "darkmode";
  CXString print = "print";
  CXString selectedRow = "selected-row";
  CXString hyperlink = "hyperlink";
  CXString hyperlinkMouseOver = "hyperlink_mouseover";
  // Properties the native sheet answers.
  CXString textColor = "text-color";
  CXString backgroundColor = "background-color";
  CXString underline = "underline";
};
const UIAppearanceClassNames& GetAppearanceClassNames();

// A query made for one element: its class names, its appearance and whether it draws into
// its parent's window.
class UIAppearanceStyleSheetQuery : public CXStyleSheet::Query {
 public:
  UIAppearanceStyleSheetQuery(UIAppearance appearance, bool windowless)
      : m_appearance(std::move(appearance)), m_windowless(windowless) {}

  const UIAppearance& GetAppearance() const { return m_appearance; }
  bool IsWindowless() const { return m_windowless; }

 private:
  UIAppearance m_appearance;
  bool m_windowless;
};

// Text and background colours and underline from the query's appearance and class names.
class UIAppearanceCXStyleSheetNative final : public CXStyleSheet {
 public:
  UIAppearanceCXStyleSheetNative() = default;

  ValueMap Lookup(const Query& query) const override;
  bool IsEmpty() const override { return false; }

 private:
  ~UIAppearanceCXStyleSheetNative() override = default;
};
