// UISearchFilterPanelTest.cpp - the search filter panel bound to its five children: the preset
// menu's items, choosing presets, the separator, "Edit Filters…", a custom filter with and
// without an owner that configures it, row edits and the last row's removal, and the save
// prompt whose confirmation becomes "search-filter-save". Menu choices arrive as the native
// list's selection change; the prompt is answered as its OK button finishes it.
#include "controls/UISearchFilterPanel.h"

#include "controls/TextPromptSheet.h"
#include "controls/UIDisclosureButton.h"
#include "controls/UIIconControl.h"
#include "controls/UIPopupMenuButton.h"
#include "controls/UIZarnStaticText.h"
#include "controls/support/SearchFilterTestSupport.h"
#include "window/CXMenu.h"
#include "ui/support/TestElements.h"
#include "concurrency/CXMessage.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

// Reaches the panel's private save prompt so a test can find and answer the sheet; the save test
// expects it to hold null again once the prompt has finished.
class UISearchFilterPanelTestApi {
 public:
  explicit UISearchFilterPanelTestApi(UISearchFilterPanel* panel) : m_panel(panel) {}
  TextPromptSheet* SavePrompt() const { return m_panel->m_savePrompt.Get(); }

 private:
  UISearchFilterPanel* m_panel;
};

namespace {

// Both titles end in the UTF-8 bytes of a horizontal ellipsis, so they compare equal to the titles
// the panel puts in its menu.
constexpr const char* kCustom = "Custom\xE2\x80\xA6";
constexpr const char* kEditFilters = "Edit Filters\xE2\x80\xA6";

// The condition rows are moved into the preset, so callers pass a temporary list.
UISearchFilterPreset Preset(int32_t id,
                            const char* name,
                            std::vector<UISearchFilterCondition> rows) {
  UISearchFilterPreset preset;
  preset.id = id;
  preset.name = CXString::FromCString(name);
  preset.conditions = std::move(rows);
  return preset;
}

// A live panel in a host, its five children made in code and exported under their names; the
// owner (the host) records what reaches it and answers configureAnswer to
// "configure-custom-search-filter".
class PanelHost {
 public:
  // Setup order: SetPresets comes before BindControls, after every child is created and exported.
  // The record of seen messages is cleared last, so each test counts only what it causes itself
  // and nothing from setup.
  explicit PanelHost(std::vector<UISearchFilterPreset> presets) {
    control.host->SetFrame(0, 0, 700, 500, kAnchorNear, kAnchorNear);
    // Records every message name. For string-parameter messages it also records the string, which
    // is how the saved filter's title is captured.
    control.host->AddMessageHandler([this](CXMessage& message) {
      const std::string name = message.GetName().GetData();
      seen.push_back(name);
      if (auto* strings = dynamic_cast<CXMessageStringParam*>(&message)) {
        savedTitles.emplace_back(strings->GetString().GetData());
      }
      // Only "configure-custom-search-filter" gets configureAnswer; everything else is answered 0.
      // The custom-filter test shows 0 means the owner handled it, so the panel adds no row of its
      // own.
      return name == "configure-custom-search-filter" ? configureAnswer : 0;
    });
    panel = new UISearchFilterPanel();
    panel->Create();
    control.host->AddChild(panel, nullptr);
    panel->SetFrame(0, 0, 700, 500, kAnchorNear, kAnchorNear);

    // Frames are left, top, right, bottom in the panel's coordinates; the menu, for example, spans
    // x 10 to 200.
    menu = Add(new UIPopupMenuButton(), "filter-preset-list", 10, 10, 200, 33);
    disclosure = Add(new UIDisclosureButton(), "disclosure-button", 210, 10, 230, 30);
    searchField = Add(new TestElement("search"), "search-field", 240, 10, 400, 33);
    saveButton = Add(new TestElement("save"), "save-button", 410, 10, 480, 33);
    rowList = Add(new UISearchFilterRowList(), "filter-rows", 0, 40, 700, 300);
    panel->SetPresets(std::move(presets));
    panel->BindControls();
    seen.clear();
  }

  // The user picks an entry of the preset menu: the list changes, then tells its parent.
  void Choose(int32_t index) {
    // The ASSERT returns from Choose early when the menu has no native window, and Choose then
    // sends nothing.
    const HWND window = menu->GetHWND();
    ASSERT_NE(window, nullptr);
    ::SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(window));
  }

  // The titles come from the menu model, so separator entries appear as "-".
  std::vector<std::string> MenuTitles() const {
    std::vector<std::string> titles;
    const CXRefPtr<CXMenu> items = menu->GetMenu();
    for (int32_t i = 0; i < items->GetItemCount(); ++i) {
      titles.emplace_back(items->GetItemTitle(i).GetData());
    }
    return titles;
  }

  long Count(const char* name) const { return CountNamed(seen, name); }

  // Declared first so the factories start before the host and panel are built, and stop only after
  // they are destroyed.
  FactoriesStarted factories;
  ControlHost control;
  UISearchFilterPanel* panel = nullptr;
  UIPopupMenuButton* menu = nullptr;
  UIDisclosureButton* disclosure = nullptr;
  TestElement* searchField = nullptr;
  TestElement* saveButton = nullptr;
  UISearchFilterRowList* rowList = nullptr;
  std::vector<std::string> seen;
  std::vector<std::string> savedTitles;
  // The default makes the owner decline to configure a custom filter.
  int32_t configureAnswer = kMessageNotHandled;

 private:
  // Each child is created, parented to the panel, placed, then exported under the name the panel
  // binds it by.
  template <class T>
  T* Add(T* element, const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    static_cast<UIElement*>(element)->Create();
    panel->AddChild(element, nullptr);
    element->SetFrame(left, top, right, bottom, kAnchorNear, kAnchorNear);
    panel->ExportElement(name, element);
    return element;
  }
};

// With these presets the menu is Unfiltered 0, Recent 1, Large 2, Custom… 3, separator 4, Edit
// Filters… 5. Recent has one condition and Large has two.
std::vector<UISearchFilterPreset> TwoPresets() {
  std::vector<UISearchFilterPreset> presets;
  presets.push_back(Preset(1, "Recent", {{kTextColumn, CXString::FromCString("a")}}));
  presets.push_back(Preset(
      2, "Large",
      {{kTextColumn, CXString::FromCString("b")}, {kTextColumn, CXString::FromCString("c")}}));
  return presets;
}

// Without presets there is no separator and no "Edit Filters…", so the edit index is -1 and Custom
// sits at 1.
TEST(UISearchFilterPanel, PresetMenuListsUnfilteredPresetsCustomAndEdit) {
  {
    PanelHost host({});
    EXPECT_EQ(host.MenuTitles(), (std::vector<std::string>{"Unfiltered", kCustom}));
    EXPECT_EQ(host.panel->GetCustomIndex(), 1);
    EXPECT_EQ(host.panel->GetEditIndex(), -1);
    EXPECT_EQ(host.menu->GetSelectedIndex(), 0);
  }
  {
    PanelHost host(TwoPresets());
    EXPECT_EQ(host.MenuTitles(), (std::vector<std::string>{"Unfiltered", "Recent", "Large", kCustom,
                                                           "-", kEditFilters}));
    EXPECT_EQ(host.panel->GetCustomIndex(), 3);
    EXPECT_EQ(host.panel->GetEditIndex(), 5);
    EXPECT_FALSE(host.rowList->IsVisible());  // The disclosure button starts closed.
  }
}

// Large's two conditions become two rows. A stored preset leaves the rows hidden, the disclosure
// closed and the save button hidden.
TEST(UISearchFilterPanel, ChoosingAPresetFillsTheRowsFromItsConditions) {
  PanelHost host(TwoPresets());
  host.Choose(2);
  EXPECT_EQ(host.panel->GetCurrentIndex(), 2);
  EXPECT_EQ(host.rowList->GetRows().size(), 2u);
  EXPECT_FALSE(host.rowList->IsVisible());
  EXPECT_TRUE(host.disclosure->IsVisible());
  EXPECT_FALSE(host.disclosure->IsOpen());
  EXPECT_FALSE(host.saveButton->IsVisible());
  EXPECT_GE(host.Count("search-filter-changed"), 1);

  // The same entry again changes nothing (the list's own "preclick" still passes by).
  const std::vector<UISearchFilterRow*> rows = host.rowList->GetRows();
  host.seen.clear();
  host.Choose(2);
  EXPECT_EQ(host.Count("search-filter-changed"), 0);
  EXPECT_EQ(host.rowList->GetRows(), rows);
}

// Choosing the separator is undone: the panel and the native list both return to Recent, and its
// one row stays.
TEST(UISearchFilterPanel, SeparatorKeepsTheSelection) {
  PanelHost host(TwoPresets());
  host.Choose(1);
  host.Choose(4);  // "-".
  EXPECT_EQ(host.panel->GetCurrentIndex(), 1);
  EXPECT_EQ(host.menu->GetSelectedIndex(), 1);
  EXPECT_EQ(host.rowList->GetRows().size(), 1u);
}

// "Edit Filters…" only asks the owner; the selection is put back to Large and its rows are kept.
TEST(UISearchFilterPanel, EditFiltersAsksTheOwnerAndKeepsSelectionAndRows) {
  PanelHost host(TwoPresets());
  host.Choose(2);
  const std::vector<UISearchFilterRow*> rows = host.rowList->GetRows();
  host.seen.clear();
  host.Choose(5);
  EXPECT_EQ(host.Count("edit-search-filters"), 1);
  EXPECT_EQ(host.Count("search-filter-changed"), 0);
  EXPECT_EQ(host.panel->GetCurrentIndex(), 2);
  EXPECT_EQ(host.menu->GetSelectedIndex(), 2);
  EXPECT_EQ(host.rowList->GetRows(), rows);
}

TEST(UISearchFilterPanel, CustomStartsWithOneEmptyRowUnlessTheOwnerConfiguresIt) {
  // kMessageNotHandled leaves the panel to add one empty row. Answering 0 means the owner
  // configured the filter, so the panel adds none.
  struct Case {
    const char* name;
    int32_t ownerAnswer;
    size_t rows;
  };
  for (const Case& row :
       {Case{"NobodyConfigures", kMessageNotHandled, 1}, Case{"OwnerConfigures", 0, 0}}) {
    SCOPED_TRACE(row.name);
    PanelHost host({});
    host.configureAnswer = row.ownerAnswer;
    // With no presets, index 1 is Custom….
    host.Choose(1);
    EXPECT_EQ(host.Count("configure-custom-search-filter"), 1);
    EXPECT_EQ(host.rowList->GetRows().size(), row.rows);
    EXPECT_EQ(host.panel->GetCurrentIndex(), 1);
    EXPECT_TRUE(host.disclosure->IsOpen());
    EXPECT_TRUE(host.rowList->IsVisible());
    EXPECT_TRUE(host.saveButton->IsVisible());
    EXPECT_GE(host.Count("search-filter-changed"), 1);
  }
}

// Choosing 1 picks Recent, one row. Editing that row makes the filter custom, so the selection
// moves to Custom… at 3. Removing its only row falls back to Unfiltered at 0 and hides both the
// rows and the disclosure.
TEST(UISearchFilterPanel, RowEditsStayCustomAndRemovingTheLastRowUnfilters) {
  PanelHost host(TwoPresets());
  host.Choose(1);
  ASSERT_EQ(host.rowList->GetRows().size(), 1u);
  UISearchFilterRow* row = host.rowList->GetRows()[0];
  // The change notice is handed to the editor as if the editor had sent it.
  CXMessage edited("UIEditTextControl::text-changed", row->GetTextEditor());
  row->GetTextEditor()->HandleMessage(edited);
  EXPECT_EQ(host.panel->GetCurrentIndex(), 3);
  EXPECT_EQ(host.menu->GetSelectedIndex(), 3);
  EXPECT_TRUE(host.saveButton->IsVisible());

  ClickFrom(row->GetRemoveIcon());
  EXPECT_TRUE(host.rowList->GetRows().empty());
  EXPECT_EQ(host.panel->GetCurrentIndex(), 0);
  EXPECT_EQ(host.menu->GetSelectedIndex(), 0);
  EXPECT_FALSE(host.rowList->IsVisible());
  EXPECT_FALSE(host.disclosure->IsVisible());
}

// Opening the disclosure shows the rows and reports the new layout exactly once. A value change in
// the search field reports exactly one filter change.
TEST(UISearchFilterPanel, DisclosureAndSearchFieldReportTheirChanges) {
  PanelHost host({});
  host.disclosure->SetOpen(true);
  EXPECT_TRUE(host.rowList->IsVisible());
  EXPECT_EQ(host.Count("search-filter-layout-changed"), 1);
  CXMessage typed("UISearchField::value-changed", host.searchField);
  host.searchField->HandleMessage(typed);
  EXPECT_EQ(host.Count("search-filter-changed"), 1);
  EXPECT_EQ(host.panel->GetMetric(UIElementMetric::PaddingTop, nullptr), 13);
  EXPECT_EQ(host.panel->GetMetric(UIElementMetric::PaddingBottom, nullptr), 2);
}

// The save prompt opens with "Untitled" as its text. Finishing it with OK sends
// "search-filter-save" carrying the title as its string.
TEST(UISearchFilterPanel, SavePromptConfirmationBecomesSearchFilterSave) {
  PanelHost host({});
  ClickFrom(host.saveButton);
  TextPromptSheet* sheet = UISearchFilterPanelTestApi(host.panel).SavePrompt();
  ASSERT_NE(sheet, nullptr);
  EXPECT_STREQ(sheet->GetEnteredText().GetData(), "Untitled");
  bool messageShown = false;
  // Looks among the sheet's children for the static text that carries the prompt's message.
  for (UIElement* child = sheet->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    if (auto* text = dynamic_cast<UIZarnStaticText*>(child)) {
      messageShown |= text->GetText() == "Save current custom filter as\xE2\x80\xA6";
    }
  }
  EXPECT_TRUE(messageShown);

  sheet->Finish(TextPromptSheet::kOkButton);
  EXPECT_EQ(host.Count("search-filter-save"), 1);
  EXPECT_EQ(host.savedTitles, (std::vector<std::string>{"Untitled"}));
  EXPECT_EQ(UISearchFilterPanelTestApi(host.panel).SavePrompt(), nullptr);  // It closed.

  // The same message from anything but a prompt sheet is answered and sends nothing.
  host.seen.clear();
  // The sender is the search field rather than a prompt sheet. The panel still answers 0, but
  // sends nothing to its owner.
  CXMessage forged("save-current-custom-search-filter-with-title", host.searchField);
  EXPECT_EQ(host.panel->HandleMessage(forged), 0);
  EXPECT_TRUE(host.seen.empty());
}

}  // namespace
