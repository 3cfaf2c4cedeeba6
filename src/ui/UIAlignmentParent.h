// UIAlignmentParent.h - the owner of a loaded UX description: the folder its resources are
// found in, its named text styles, its own strings and the root container it made; and the
// localisation of keys for every element below it.
//
// UX descriptions are data trees built in memory. Resource names that a description joins to
// the folder (bitmaps, images, imported descriptions) must stay inside it: an absolute name
// (drive, network or leading '/'), one holding ':' (a drive letter or a stream name) or '\',
// and one with a ".." component is refused and loads nothing.
//
// Threads: the GUI thread. The global localisation table is read under its own lock; the
// root-container pointer links under the safe-pointer lock.
#pragma once

#include "graphics/CXImage.h"
#include "graphics/CXTextStyle.h"
#include "graphics/UIBitmap.h"
#include "ui/CXUIElementFactory.h"
#include "ui/UICustomControl.h"
#include "datanodes/DNRef.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <map>

// <windows.h> maps LoadBitmap and LoadImage to their A/W forms; the parent's methods have
// those names, and the Win32 functions are called by their explicit W names where needed.
#ifdef LoadBitmap
#undef LoadBitmap
#endif
#ifdef LoadImage
#undef LoadImage
#endif

class CXLocalisedStringRecursionGuard;
class CXUIWindowable;
class UIAlignmentContainer;
class UIElement;

// Marks an element (or a stand-by parent) as a localisation parent for the elements below it.
class UIElementLocalisationMixin {
 public:
  UIElementLocalisationMixin() = default;
  UIElementLocalisationMixin(const UIElementLocalisationMixin&) = delete;
  UIElementLocalisationMixin& operator=(const UIElementLocalisationMixin&) = delete;
  virtual ~UIElementLocalisationMixin() = default;

  // The first localisation parent from element upwards, element included; null when none.
  static UIElementLocalisationMixin* FindForElement(UIElement* element);
};

class UIAlignmentParent : public UIElementLocalisationMixin {
 public:
  using TextStyleMap = std::map<CXString, CXTextStyle>;

  // Empty folder, default text style, no named styles, no strings, no root container.
  UIAlignmentParent();
  ~UIAlignmentParent() override;

  // The localised text of key: the own strings of this parent and then of the localisation
  // parents outwards, else the global table (else the key itself); "$(key)" references in
  // it are expanded through this parent. guard holds the references being expanded around
  // this call (null at the outermost), so a text referring to its own key expands once.
  CXString LocaliseString(const CXString& key, const CXLocalisedStringRecursionGuard* guard);

  // The element's localised text of key: the first localisation parent from the element
  // upwards answers; without one, the global table. Every element factory uses it.
  static CXString LocaliseElementString(UIElement* element, const CXString& key);
  // The alignment parent that the first localisation parent from element upwards is; null
  // when there is none or it is no alignment parent.
  static UIAlignmentParent* FindForElement(UIElement* element);

  // True and the text when this parent's own string table holds key.
  virtual bool FindOwnString(const CXString& key, CXString& text);
  // The global table's text of key, or key itself; always true.
  virtual bool LookupLocalisedString(const CXString& key, CXString& text);
  // The element that is this parent; null for a stand-by parent.
  virtual UIElement* GetElement() = 0;
  // From the parent of GetElement upwards, the first localisation parent that is an
  // alignment parent; null when none.
  virtual UIAlignmentParent* FindLocalisationParent();

  // Replaces what an earlier load made under GetElement with the description's root
  // container "*" (its children, styles, sheet and layout). parentElement, when given and
  // the element is not attached yet, is where the new content resolves its appearance.
  // Does nothing without an element.
  virtual void LoadUXDescription(CXStringArgument folder,
                                 DNValueRef description,
                                 UIElement* parentElement,
                                 CXStringArgument defaultDebugName);
  // The cached picture of folder + name; null when the name is refused or does not load.
  virtual CXRefPtr<UIBitmap> LoadBitmap(CXStringArgument name);
  // The image of folder + name, typed by its extension; null when refused or not loaded.
  virtual CXRefPtr<CXImage> LoadImage(CXStringArgument name);
  // The data tree of folder + name read as text configuration; the empty tree when the name
  // is refused or the file cannot be read.
  virtual DNValueRef OpenResourceStream(CXStringArgument name);
  // The window whose settings a description may set; none in this system's parents.
  virtual CXUIWindowable* GetWindowable() { return nullptr; }
  // The window folder's "resizable" (default true), "title" (localised here), "border-inset"
  // (only when it converts) and "settings-label" go to the windowable through the window
  // layer. Nothing without a windowable.
  void ApplyWindowAttributes(CXUIWindowable* windowable, DNValueRef window);

  // The named text style, else the default text style.
  const CXTextStyle& GetTextStyle(CXStringArgument name) const;
  const TextStyleMap& GetTextStyles() const { return m_textStyles; }
  const CXTextStyle& GetDefaultTextStyle() const { return m_defaultTextStyle; }
  // Adds one style to the named styles for each child of the folder: a copy of
  // defaultStyle with the child's "font", "size", "bold", "italic", "underline",
  // "strikethrough", "color", "align" and "weight" applied; a later name replaces an
  // earlier one. Each style's font is made in the font cache of element's appearance
  // (none when element is null).
  static void LoadTextStyles(const CXTextStyle& defaultStyle,
                             TextStyleMap& styles,
                             DNValueRef textStyles,
                             UIElement* element);

  // Whether name may be joined to a parent's folder: not empty, not starting with '/',
  // without ':' or '\', and without a component Windows could read as ".." (two or more
  // dots, maybe followed by spaces).
  static bool IsContainedResourceName(CXStringArgument name);

  const CXString& GetFolder() const { return m_folder; }
  // The root container of the last load, or null once it has died.
  UIAlignmentContainer* GetRootContainer() const;
  // Stores one text of the parent's own string table.
  void SetOwnString(const CXString& key, const CXString& text);

 private:
  // folder + name, or false when the name is refused (logged).
  bool ResourcePath(CXStringArgument name, const char* caller, CXString& path) const;

  CXString m_folder;
  CXTextStyle m_defaultTextStyle;
  TextStyleMap m_textStyles;
  std::map<CXString, CXString> m_strings;
  CXSafePointer<UIAlignmentContainer> m_rootContainer;
};

// A custom control that is its own alignment parent (UX class "CXAlignmentParent").
class UIAlignmentParentCustomControl : public UICustomControl, public UIAlignmentParent {
 public:
  UIAlignmentParentCustomControl() = default;

  UIElement* GetElement() override { return this; }

  // The control's own resolved style and the parent's named styles.
  using UIAlignmentParent::GetTextStyle;
  using UICustomControl::GetTextStyle;

 protected:
  ~UIAlignmentParentCustomControl() override = default;
};

// Makes the element of the UX class "CXAlignmentParent" for any appearance family: a live
// UIAlignmentParentCustomControl put in front of the parent's children; "transparent" true
// gives it window kind 4 (painted by its parent). The description's children are not read here. The
// process's instance is registered at framework start-up.
class CXUIElementFactory_Native_CXAlignmentParent final : public CXUIElementFactory {
 public:
  CXUIElementFactory_Native_CXAlignmentParent();

  UIElement* Create(UIElement* parent,
                    DNValueRef description,
                    UIAlignmentParent* alignmentParent) override;
};

// The stand-by alignment parent of a thread: answers names and strings when elements are
// made without a real parent. It has no element and no localisation parent.
//
// Ownership: one per thread, made on first use; a framework thread deletes it when it ends.
class UIAlignmentParent_LegacySupportDummy final : public UIAlignmentParent {
 public:
  // The thread's current alignment parent; when there is none, the thread's dummy, which
  // then becomes the current one.
  static UIAlignmentParent* GetForThread();

  UIElement* GetElement() override { return nullptr; }
  UIAlignmentParent* FindLocalisationParent() override { return nullptr; }
};
