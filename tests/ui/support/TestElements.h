// TestElements.h - small element kinds for tests: hooks that count, fixed metrics, a stub
// window that is shown from its own flag, an adapter wrapper, and a guard that destroys a
// tree at the end of a test.
#pragma once

#include "ui/UIElement.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

// Records what the tree tells it; answers fixed metrics where a test sets them.
class TestElement : public UIElement {
 public:
  explicit TestElement(const char* name = "", std::vector<std::string>* journal = nullptr)
      : m_journal(journal) {
    SetName(name);
  }

  void ChildListChanged() override { ++childListChanged; }
  void ChildVisibilityChanged() override { ++childVisibilityChanged; }
  void ShownChanged(bool shown) override {
    shownChanges.push_back(shown);
    UIElement::ShownChanged(shown);
  }
  void NotifyChildBoundsChanged() override { ++childBoundsChanged; }
  void LayoutChildren() override {
    ++layoutRuns;
    UIElement::LayoutChildren();
  }
  void WillRemoveChild(UIElement* child) override {
    Note("will-remove " + std::string(child->GetNameText().GetData()));
  }
  int32_t GetMetric(UIElementMetric code, void* context) override {
    const auto fixed = fixedMetrics.find(code);
    if (fixed != fixedMetrics.end()) {
      return fixed->second;
    }
    return UIElement::GetMetric(code, context);
  }
  bool NeedsLayoutPass() override { return needsLayoutPass; }

  // The element's own frame as x, y, width, height.
  int32_t X() { return GetMetric(UIElementMetric::Left, nullptr); }
  int32_t Y() { return GetMetric(UIElementMetric::Top, nullptr); }

  int childListChanged = 0;
  int childVisibilityChanged = 0;
  int childBoundsChanged = 0;
  int layoutRuns = 0;
  bool needsLayoutPass = false;
  std::vector<bool> shownChanges;
  std::map<UIElementMetric, int32_t> fixedMetrics;

 protected:
  ~TestElement() override {
    Note("destroyed " + std::string(GetNameText().GetData()) +
         (GetParent() != nullptr ? " attached" : " detached"));
  }

  void Note(const std::string& line) {
    if (m_journal != nullptr) {
      m_journal->push_back(line);
    }
  }

 private:
  std::vector<std::string>* m_journal;  // The test's; outlives the element.
};

// A top-level window stand-in: shown when its own flag says so.
class TestWindow : public TestElement {
 public:
  using TestElement::TestElement;
  bool IsShown() override { return IsVisible() && windowShown; }

  bool windowShown = true;
};

// Stands for the wrapper that hosts another family's element.
class TestAdapter : public TestElement {
 public:
  using TestElement::TestElement;
  bool IsAdapter() override { return true; }
};

// Destroys the root (and so the tree) when the test ends.
class ScopedTree {
 public:
  explicit ScopedTree(UIElement* root) : m_root(root) {}
  ~ScopedTree() {
    if (m_root != nullptr) {
      m_root->Destroy();
    }
  }
  ScopedTree(const ScopedTree&) = delete;
  ScopedTree& operator=(const ScopedTree&) = delete;

 private:
  UIElement* m_root;
};

// A live, placed root of the given size with both anchors near.
template <class T = TestElement>
T* MakeRoot(int32_t width, int32_t height, const char* name = "root") {
  T* root = new T(name);
  root->Create();
  root->SetFrame(0, 0, width, height, kAnchorNear, kAnchorNear);
  return root;
}

// A live child of parent.
template <class T = TestElement>
T* AddTestChild(UIElement* parent, const char* name, std::vector<std::string>* journal = nullptr) {
  T* child = new T(name, journal);
  child->Create();
  parent->AddChild(child, nullptr);
  return child;
}
