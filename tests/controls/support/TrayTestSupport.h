// TrayTestSupport.h - for the tray tests: panels of fixed size (with or without a title for
// their tray), and a live tray inside a control host with the element factories started.
#pragma once

#include "controls/UITray.h"
#include "controls/support/ControlTestSupport.h"
#include "ui/support/TestElements.h"

#include <climits>
#include <cstdint>

// A panel that prefers height pixels at any width and width pixels across.
class TestTrayPanel : public TestElement {
 public:
  explicit TestTrayPanel(const char* name = "panel", std::vector<std::string>* journal = nullptr)
      : TestElement(name, journal) {
    SetSize(100, 40);
  }
  void SetWish(int32_t width, int32_t height, int32_t maximumHeight = INT_MAX) {
    fixedMetrics[UIElementMetric::PreferredWidth] = width;
    fixedMetrics[UIElementMetric::PreferredHeight] = height;
    fixedMetrics[UIElementMetric::PreferredHeightForWidth] = height;
    fixedMetrics[UIElementMetric::MaximumHeight] = maximumHeight;
  }
};

// A panel that tells its tray a title and, optionally, the element to tear off.
class TestTitledPanel : public TestTrayPanel, public UITray::PanelInfo {
 public:
  using TestTrayPanel::TestTrayPanel;
  CXString GetTitle() override { return title; }
  UIElement* GetDetachElement() override { return detach; }

  CXString title;
  UIElement* detach = nullptr;
};

// A live tray at (0, 0, width, height) inside a host of the same size; the factories run.
class TrayHost {
 public:
  TrayHost(int32_t width, int32_t height, int32_t options = UITray::Options::kDefault) {
    control.host->SetFrame(0, 0, width, height, kAnchorNear, kAnchorNear);
    tray = new UITray("tray");
    tray->SetOptions(options);
    tray->Create();
    control.host->AddChild(tray, nullptr);
    tray->SetFrame(0, 0, width, height, kAnchorNear, kAnchorNear);
  }

  // A live panel preferring height, appended to the tray.
  template <class T = TestTrayPanel>
  T* AddPanel(const char* name, int32_t height, int32_t maximumHeight = INT_MAX) {
    T* panel = new T(name);
    panel->SetWish(80, height, maximumHeight);
    panel->Create();
    tray->AddChild(panel, nullptr);
    return panel;
  }

  FactoriesStarted factories;
  ControlHost control;
  UITray* tray = nullptr;
};

inline UITray::UICustomControlPanelHeading* AsHeading(UIElement* element) {
  return dynamic_cast<UITray::UICustomControlPanelHeading*>(element);
}

// The heading in front of a panel, or null.
inline UITray::UICustomControlPanelHeading* HeadingOf(UIElement* panel) {
  return AsHeading(panel->GetPreviousSibling());
}

inline int32_t PreferredHeightOf(UIElement* element) {
  return element->GetMetric(UIElementMetric::PreferredHeight, nullptr);
}
