// UISearchFilterPanel.h - a search filter editor bound from five named children of its UX
// description: a preset menu ("Unfiltered", the presets, "Custom…" and, with presets,
// "Edit Filters…"), a search field, a disclosure button showing or hiding the rows, a save
// button and a search filter row list.
//
// It reports filter changes as "search-filter-changed" and layout changes as
// "search-filter-layout-changed", and asks its owner, through messages travelling up from
// itself, to configure a custom filter ("configure-custom-search-filter"), to edit the
// presets ("edit-search-filters") or to save the custom filter under a title
// ("search-filter-save", a CXMessageStringParam). The owner supplies the presets
// (SetPresets) and rebuilds the menu. Threads: the GUI thread only.
#pragma once

#include "controls/UISearchFilterRow.h"
#include "ui/UIAlignmentContainer.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <utility>
#include <vector>

class TextPromptSheet;
class UIDisclosureButton;

// A stored filter: its id, the name the menu shows and its conditions.
struct UISearchFilterPreset {
  int32_t id = 0;
  CXString name;
  std::vector<UISearchFilterCondition> conditions;
};

class UISearchFilterPanel : public UIAlignmentContainer {
 public:
  UISearchFilterPanel() = default;

  // ---- UIElement ----
  int32_t HandleMessage(CXMessage& message) override;
  // "top-padding" 13 and "bottom-padding" 2.
  int32_t GetMetric(UIElementMetric code, void* context) override;

  // ---- Own operations ----
  // Finds the five children among the panel's named elements and fills the preset menu.
  // Call once the children exist.
  virtual void BindControls();
  // Empties and refills the preset menu, then selects the current index.
  virtual void RebuildPresetMenu();

  // Chooses a menu index: applies a preset, starts a custom filter, or unfilters.
  void SelectPreset(int32_t index);
  // Fills the rows with the preset's conditions and reports the change.
  void ApplyPreset(const UISearchFilterPreset& preset);
  // Selects "Custom…" and shows the save button, the disclosure button (open) and the rows.
  void ShowCustom();

  void SetPresets(std::vector<UISearchFilterPreset> presets) { m_presets = std::move(presets); }
  const std::vector<UISearchFilterPreset>& GetPresets() const { return m_presets; }
  int32_t GetCurrentIndex() const { return m_currentIndex; }
  int32_t GetCustomIndex() const { return m_customIndex; }
  int32_t GetEditIndex() const { return m_editIndex; }
  UISearchFilterRowList* GetRowList() const { return m_rowList; }

 protected:
  ~UISearchFilterPanel() override;

 private:
  friend class UISearchFilterPanelTestApi;

  // Sends a message named name with the panel as sender through its own handling.
  int32_t Send(const char* name);
  void TellParentBoundsChanged();
  // Opens the sheet that asks for the title of the custom filter to save.
  void OpenSavePrompt();

  // Children found by BindControls; they end with the panel.
  UIDisclosureButton* m_disclosureButton = nullptr;
  UIElement* m_presetMenu = nullptr;
  UIElement* m_searchField = nullptr;
  UIElement* m_saveButton = nullptr;
  UISearchFilterRowList* m_rowList = nullptr;
  std::vector<UISearchFilterPreset> m_presets;
  int32_t m_currentIndex = 0;
  int32_t m_customIndex = 1;
  int32_t m_editIndex = -1;
  CXSafePointer<TextPromptSheet> m_savePrompt;  // The last save prompt, while it lives.
};
