// UIAlignmentContainerLoading.cpp - a layout container loaded from its UX description: the
// style sheet, the attributes, an imported description, the children, the alignment method,
// the exports and the elements kept in layout while hidden.
#include "ui/UIAlignmentContainer.h"

#include "ui/CXUIElementFactory.h"
#include "ui/UIAlignmentContainerStyleSheet.h"
#include "ui/UIAlignmentMethodConstraints.h"
#include "ui/UIAlignmentMethodGrid.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UICustomControlBase.h"
#include "datanodes/DNKind.h"
#include "datanodes/DNValue.h"

#include <utility>

namespace {

// The method used when a description names no "alignment-method"; a name that matches neither this
// nor the grid name leaves the container without a method.
constexpr char kConstraintsMethodName[] = "CXAlignmentMethodConstraints";
constexpr char kGridMethodName[] = "CXAlignmentMethodGrid";

// Returns the iterator, not the value, so callers can tell an absent key apart from one that holds
// an empty or false value.
DNIteratorRef FindEntry(const DNValueRef& description, const char* key) {
  return description->FindChild(DNData::FromString(key));
}

// An absent key and an empty string both come back as the empty text.
CXString ChildString(const DNValueRef& description, const char* key) {
  return FindChildValue(description, key)->GetString(CXString());
}

// Calls apply with the boolean under key when the description has that key.
template <class Apply>
void ReadBoolIfPresent(const DNValueRef& description, const char* key, Apply apply) {
  const DNIteratorRef entry = FindEntry(description, key);
  if (!entry->IsAtEnd()) {
    // Only a present key reaches apply, so a missing key leaves the current setting as it was; the
    // value is read with false as its fallback.
    apply(entry->GetValue()->GetBool(false));
  }
}

// Calls visit(key, value) for every child of a folder value, in order.
template <class Visit>
void ForEachChild(const DNValueRef& folder, Visit visit) {
  // A missing key or a value that is not a folder gives no calls at all.
  if (folder->GetKind() != kDNKindFolder) {
    return;
  }
  for (DNIteratorRef entry = folder->Begin(); !entry->IsAtEnd(); entry->Next()) {
    visit(entry->GetKey()->GetString(CXString()), entry->GetValue());
  }
}

// Either folder may be absent; the sheet's constructor makes no rules from a stylesheet value that
// is not a folder.
CXRefPtr<CXStyleSheet> MakeDescriptionSheet(const DNValueRef& description) {
  return CXRefPtr<CXStyleSheet>::Adopt(new CXStyleSheetUIAlignmentContainer(
      FindChildValue(description, "stylesheet"), FindChildValue(description, "text-styles")));
}

}  // namespace

void UIAlignmentContainer::LoadUXDescription(DNValueRef description,
                                             UIAlignmentParent* alignmentParent) {
  m_alignmentParent = alignmentParent;
  // The main description's sheet is installed and its attributes are read first, so that an import
  // below can add to both.
  SetStyleSheet(MakeDescriptionSheet(description));
  LoadAttributes(description, alignmentParent);

  const CXString import = ChildString(description, "children-import");
  // Once an import is named, its attributes are read over the ones just set, and from then on the
  // children, the method, the exports and the maintained elements come only from the import.
  if (!import.IsEmpty()) {
    // The parent refuses names that leave its folder and answers an empty tree for them.
    DNValueRef imported =
        alignmentParent != nullptr ? alignmentParent->OpenResourceStream(import) : DNValueRef();
    // The import's sheet joins the current one in a cascade only when the import holds a non-empty
    // stylesheet or text-styles folder; otherwise the sheet stays as it is.
    if (CXStyleSheetUIAlignmentContainer::DescriptionHasStyles(imported)) {
      SetStyleSheet(CXStyleSheetCascade::Make(m_styleSheet, MakeDescriptionSheet(imported)));
    }
    LoadAttributes(imported, alignmentParent);
    description = std::move(imported);
  }

  LoadChildren(FindChildValue(description, "children"), alignmentParent);

  const CXString methodName =
      FindChildValue(description, "alignment-method")->GetString(CXString(kConstraintsMethodName));
  if (methodName == kConstraintsMethodName) {
    UIAlignmentMethodConstraints::LoadConstraintsMethod(this, description);
  } else if (methodName == kGridMethodName) {
    // The previous method is deleted before the grid is built on this container, so the old and
    // new methods never exist together; the grid then reads its own keys before it is handed over.
    SetAlignmentMethod(nullptr);
    auto grid = std::make_unique<UIAlignmentMethodGrid>(this);
    grid->LoadUXDescription(description);
    SetAlignmentMethod(std::move(grid));
  } else {
    // Any other name leaves no method, and the container then measures like a panorama.
    SetAlignmentMethod(nullptr);
  }

  // Runs after the children and the method are loaded, so each path is resolved against the tree
  // just built; a path that finds nothing still exports null under its name.
  ForEachChild(FindChildValue(description, "exports"),
               [this](const CXString& name, DNValueRef path) {
                 ExportElement(name, FindElementByPath(path->GetString(CXString()), true));
               });
  // Only the values count here: each one is a path, and the keys are ignored.
  ForEachChild(FindChildValue(description, "maintain-metrics-while-invisible"),
               [this](const CXString& /*key*/, DNValueRef path) {
                 AddMaintainedElement(FindElementByPath(path->GetString(CXString()), false));
               });
}

void UIAlignmentContainer::LoadAttributes(DNValueRef description,
                                          UIAlignmentParent* /*alignmentParent*/) {
  // With debugging on, the description being read is dumped to the debug log; on the second call
  // it is the import that is dumped.
  ReadBoolIfPresent(description, "debug-constraints", [&](bool on) {
    m_debugConstraints = on;
    if (on) {
      DNValue::DumpToDebugLog(description, CXString("UIAlignmentContainer::LoadAttributes> "));
    }
  });

  const DNIteratorRef style = FindEntry(description, "style");
  if (!style->IsAtEnd()) {
    SetStyle(style->GetValue()->GetString(CXString()));
  }

  // The combined key wins: when it is present it sets both axes from one value, and the per-axis
  // keys are not read. Example: true gives (false, false).
  const DNIteratorRef bothMinimums =
      FindEntry(description, "dont-allow-parent-to-override-minimum-size");
  if (!bothMinimums->IsAtEnd()) {
    const bool forbidden = bothMinimums->GetValue()->GetBool(false);
    SetParentMayOverrideMinimumSize(!forbidden, !forbidden);
  } else {
    // Each per-axis key passes the other axis's current field unchanged; for example, only the
    // width key set to true gives (false, current height setting).
    ReadBoolIfPresent(description, "dont-allow-parent-to-override-minimum-width", [&](bool no) {
      SetParentMayOverrideMinimumSize(!no, m_parentMayOverrideMinimumHeight);
    });
    ReadBoolIfPresent(description, "dont-allow-parent-to-override-minimum-height", [&](bool no) {
      SetParentMayOverrideMinimumSize(m_parentMayOverrideMinimumWidth, !no);
    });
  }

  // Keys named in the negative are inverted: "hint-size-not-flexible" set to true turns the
  // flexible size hint off.
  ReadBoolIfPresent(description, "hint-size-not-flexible",
                    [&](bool fixed) { SetSizeHintFlexible(!fixed); });
  ReadBoolIfPresent(description, "does-not-update-on-child-change",
                    [&](bool on) { SetDoesNotUpdateOnChildChange(on); });
  ReadBoolIfPresent(description, "hint-ignore-full-size",
                    [&](bool on) { SetIgnoresFullSizeHint(on); });
  ReadBoolIfPresent(description, "does-vary-height-based-on-width",
                    [&](bool on) { SetVariesHeightWithWidth(on); });

  const DNIteratorRef background = FindEntry(description, "background-color");
  if (!background->IsAtEnd()) {
    // Transparent white is both the starting value and the fallback when the stored data cannot be
    // read as a colour.
    CXColor color(1.0f, 1.0f, 1.0f, 0.0f);
    if (!background->GetValue()->GetData().GetColor(color)) {
      color = CXColor(1.0f, 1.0f, 1.0f, 0.0f);
    }
    SetBackgroundColor(color);
    // Any "background-color" key, readable or not, also makes the container windowless.
    SetWindowKind(kWindowKindWindowless);
  }

  ReadBoolIfPresent(description, "opaque-to-mouse", [&](bool on) { SetOpaqueToMouse(on); });
  ReadBoolIfPresent(description, "clip-to-bounds", [&](bool on) { SetClipToBounds(on); });
}

void UIAlignmentContainer::LoadChildren(DNValueRef children, UIAlignmentParent* alignmentParent) {
  // Every child shares one appearance, taken once from the alignment parent's element when there
  // is one, else from this container.
  UIElement* designated = alignmentParent != nullptr ? alignmentParent->GetElement() : nullptr;
  const UIAppearance appearance =
      (designated != nullptr ? designated : this)->GetAppearance(nullptr);
  ForEachChild(children, [&](const CXString& name, DNValueRef childDescription) {
    const CXString className = ChildString(childDescription, "class");
    // An entry's key becomes the child's name; a class with no factory yields null, and that entry
    // is skipped without error.
    UIElement* child = CXUIElementFactory::CreateElement(this, appearance, className,
                                                         childDescription, alignmentParent, name);
    if (child != nullptr) {
      child->SetName(name);
    }
  });
}
