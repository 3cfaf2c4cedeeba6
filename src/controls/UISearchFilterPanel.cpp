// UISearchFilterPanel.cpp - binding the panel's children, the preset menu, choosing presets
// and the save prompt.
#include "controls/UISearchFilterPanel.h"

#include "controls/TextPromptSheet.h"
#include "controls/UIDisclosureButton.h"
#include "controls/UIPopupMenuButton.h"
#include "window/CXMenu.h"
#include "concurrency/CXMessage.h"

#include "absl/cleanup/cleanup.h"

#include <algorithm>

namespace {

// Returned for each message the panel handles itself.
constexpr int32_t kMessageOK = 0;

// "…" (U+2026) in UTF-8.
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Builds a menu or prompt title, so "Custom" becomes "Custom…".
CXString WithEllipsis(const char* text) {
  CXString title = CXString::FromCString(text);
  title.Append(kEllipsis);
  return title;
}

// Compares the sender with the element seen as a CXMessageTarget. A child that BindControls did
// not find is null and never matches.
bool IsFrom(const CXMessage& message, UIElement* element) {
  return element != nullptr && message.GetSender() == static_cast<CXMessageTarget*>(element);
}

void ShowIfPresent(UIElement* element, bool visible) {
  if (element != nullptr) {
    element->SetVisible(visible);
  }
}

}  // namespace

UISearchFilterPanel::~UISearchFilterPanel() = default;

// Only the two paddings are fixed here; every other metric comes from the container.
int32_t UISearchFilterPanel::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PaddingTop:
      return Cached(code, 13);
    case UIElementMetric::PaddingBottom:
      return Cached(code, 2);
    default:
      return UIAlignmentContainer::GetMetric(code, context);
  }
}

// The message goes through the panel's own HandleMessage. Names the panel does not handle fall to
// UIAlignmentContainer::HandleMessage.
int32_t UISearchFilterPanel::Send(const char* name) {
  CXMessage message(name, this);
  return HandleMessage(message);
}

void UISearchFilterPanel::TellParentBoundsChanged() {
  if (UIElement* parent = GetParent()) {
    parent->NotifyChildBoundsChanged();
  }
}

// Each dynamic_cast leaves a child of the wrong class null, and every later use checks for that.
// The rows start shown or hidden to match the disclosure button.
void UISearchFilterPanel::BindControls() {
  m_disclosureButton = dynamic_cast<UIDisclosureButton*>(FindNamedElement("disclosure-button"));
  m_presetMenu = FindNamedElement("filter-preset-list");
  m_searchField = FindNamedElement("search-field");
  m_saveButton = FindNamedElement("save-button");
  m_rowList = dynamic_cast<UISearchFilterRowList*>(FindNamedElement("filter-rows"));
  RebuildPresetMenu();
  if (m_disclosureButton != nullptr && m_rowList != nullptr) {
    m_rowList->SetVisible(m_disclosureButton->IsOpen());
  }
}

// Index layout with two presets: 0 "Unfiltered", 1–2 the presets, 3 "Custom…", 4 separator, 5
// "Edit Filters…". With no presets it is 0 "Unfiltered" and 1 "Custom…", and there is no edit
// entry.
void UISearchFilterPanel::RebuildPresetMenu() {
  auto* button = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_presetMenu);
  if (button == nullptr) {
    return;
  }
  const CXRefPtr<CXMenu> menu = button->GetMenu();
  if (menu == nullptr) {
    return;
  }
  menu->RemoveAllItems();
  menu->AddItem("Unfiltered", CXStringArgument(), 0);
  for (const UISearchFilterPreset& preset : m_presets) {
    menu->AddItem(preset.name.AsArgument(), CXStringArgument(), 0);
  }
  const int32_t presets = static_cast<int32_t>(m_presets.size());
  // "Unfiltered" sits at 0 and the presets fill 1 to presets, so "Custom…" is presets + 1.
  m_customIndex = presets + 1;
  menu->AddItem(WithEllipsis("Custom").AsArgument(), CXStringArgument(), 0);
  m_editIndex = -1;
  if (presets > 0) {
    menu->AddItem("-", CXStringArgument(), 0);
    // The separator takes presets + 2, so the edit entry lands at presets + 3.
    m_editIndex = presets + 3;
    menu->AddItem(WithEllipsis("Edit Filters").AsArgument(), CXStringArgument(), 0);
  }
  button->SetMenu();
  button->SetSelectedIndex(m_currentIndex);
}

// Negative indexes become 0, "Unfiltered". With two presets, choosing 4 (the separator) keeps the
// current index instead.
void UISearchFilterPanel::SelectPreset(int32_t index) {
  index = std::max(index, 0);
  if (auto* button = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_presetMenu)) {
    const CXRefPtr<CXMenu> menu = button->GetMenu();
    if (menu != nullptr && index < menu->GetItemCount() && menu->GetItemTitle(index) == "-") {
      index = m_currentIndex;  // A separator cannot be chosen.
    }
    button->SetSelectedIndex(index);
  }
  m_currentIndex = index;
  const bool custom = index == m_customIndex;
  // Indexes 1 to the preset count name a preset; index i uses m_presets[i - 1].
  const bool namesPreset = index >= 1 && index <= static_cast<int32_t>(m_presets.size());
  // The disclosure button shows for a preset or for "Custom…", but opens only for "Custom…". The
  // rows are cleared every time and stay visible only for "Custom…".
  if (m_disclosureButton != nullptr) {
    m_disclosureButton->SetOpen(custom);
    m_disclosureButton->SetVisible(custom || namesPreset);
  }
  ShowIfPresent(m_saveButton, custom);
  if (m_rowList != nullptr) {
    m_rowList->RemoveAllRows();
    m_rowList->SetVisible(custom);
  }
  // Index 0 leaves the rows empty. Any other index that names no preset asks the owner to
  // configure a custom filter. If nobody handles that, one empty row is started.
  if (index != 0) {
    if (namesPreset) {
      // A copy, so the preset stays valid even if messages sent by ApplyPreset lead to m_presets
      // being replaced.
      const UISearchFilterPreset preset = m_presets[static_cast<size_t>(index - 1)];
      ApplyPreset(preset);
    } else if (Send("configure-custom-search-filter") == kMessageNotHandled &&
               m_rowList != nullptr) {
      m_rowList->InsertRowAfter(nullptr);
    }
  }
  LayoutChildren();
  Send("search-filter-changed");
}

void UISearchFilterPanel::ApplyPreset(const UISearchFilterPreset& preset) {
  {
    // The rows that SetConditions creates load under the panel's scope. The cleanup pops that
    // scope before the change messages go out.
    UXLoadScopeRecord scope;
    UXLoadContext::PushElementScope(scope, this);
    absl::Cleanup popScope = [&scope] { UXLoadContext::PopScope(scope); };
    if (m_rowList != nullptr) {
      m_rowList->SetConditions(preset.conditions);
    }
  }
  Send("search-filter-changed");
  TellParentBoundsChanged();
}

// Keeps the existing rows and sends no message. Callers report the change themselves.
void UISearchFilterPanel::ShowCustom() {
  m_currentIndex = m_customIndex;
  if (auto* button = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_presetMenu)) {
    button->SetSelectedIndex(m_customIndex);
  }
  ShowIfPresent(m_saveButton, true);
  if (m_disclosureButton != nullptr) {
    m_disclosureButton->SetOpen(true);
    m_disclosureButton->SetVisible(true);
  }
  ShowIfPresent(m_rowList, true);
}

// The sheet later sends its confirm message, with itself as sender, back to HandleMessage below.
void UISearchFilterPanel::OpenSavePrompt() {
  auto* sheet = new TextPromptSheet(this);
  sheet->Create();
  sheet->SetMessageText(WithEllipsis("Save current custom filter as").AsArgument());
  sheet->ShowTextEntry("Untitled");
  sheet->SetConfirmMessage("save-current-custom-search-filter-with-title");
  m_savePrompt = sheet;
  sheet->SetVisible(true);
}

int32_t UISearchFilterPanel::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  // "Edit Filters…" puts the menu back on the current index and asks the owner to edit the
  // presets. Re-choosing the current index does nothing.
  if (name == "click" && IsFrom(message, m_presetMenu)) {
    auto* button = dynamic_cast<CXUIPopupMenuButtonInterface*>(m_presetMenu);
    const int32_t selected = button != nullptr ? button->GetSelectedIndex() : m_currentIndex;
    if (selected == m_editIndex) {
      button->SetSelectedIndex(m_currentIndex);
      Send("edit-search-filters");
    } else if (selected != m_currentIndex) {
      SelectPreset(selected);
    }
    return kMessageOK;
  }
  // Editing the search term changes the filter without touching the menu.
  if (name == "UISearchField::value-changed" && IsFrom(message, m_searchField)) {
    Send("search-filter-changed");
    TellParentBoundsChanged();
    return kMessageOK;
  }
  // Toggling the disclosure button shows or hides the rows. This changes layout, not the filter.
  if (name == "UIDisclosureButton::changed" &&
      IsFrom(message, static_cast<UIElement*>(m_disclosureButton))) {
    if (m_rowList != nullptr) {
      m_rowList->SetVisible(m_disclosureButton->IsOpen());
    }
    Send("search-filter-layout-changed");
    TellParentBoundsChanged();
    return kMessageOK;
  }
  // Any added or deleted row turns the filter into "Custom…". Deleting the last row falls back to
  // "Unfiltered", which sends its own change as well.
  if (name == "UISearchFilterRowList::list-changed") {
    ShowCustom();
    if (m_rowList != nullptr && m_rowList->GetRows().empty()) {
      SelectPreset(0);
    }
    Send("search-filter-changed");
    return kMessageOK;
  }
  // Row edits are matched by name only, whatever their sender.
  if (name == "UISearchFilterRow::changed") {
    ShowCustom();
    Send("search-filter-changed");
    return kMessageOK;
  }
  if (name == "click" && IsFrom(message, m_saveButton)) {
    OpenSavePrompt();
    return kMessageOK;
  }
  // The entered title travels as a string parameter through the panel's own handling, so it
  // reaches the container unhandled.
  if (name == "save-current-custom-search-filter-with-title") {
    if (auto* sheet = dynamic_cast<TextPromptSheet*>(message.GetSender())) {
      CXMessageStringParam save("search-filter-save", this, sheet->GetEnteredText().AsArgument());
      static_cast<void>(HandleMessage(save));
    }
    return kMessageOK;
  }
  return UIAlignmentContainer::HandleMessage(message);
}
