// LayoutBench.cpp - time per constraint layout pass over a column of stub children, against a
// grid layout of the same children.
//
// Each child sits 8 px below its neighbour (the first 10 px below the container's top), 12 px
// in from the container's left, and keeps the container's right edge 12 px away; the last
// one keeps its bottom 10 px away. A full relayout of a page asks the container for its
// minimum and preferred sizes (two measuring passes) and then lays it out (one applying
// pass). Goals: a full relayout of the 40-child page within one 60 Hz frame (16 ms); growth
// no worse than quadratic, that is a per-child cost ratio of 400 against 40 children near or
// below 10.
#include "ui/UIAlignmentContainer.h"
#include "ui/UIAlignmentMethodConstraints.h"
#include "ui/UIAlignmentMethodGrid.h"
#include "ui/UIElement.h"
#include "datanodes/DNData.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNValue.h"

#include "BenchTiming.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

volatile int32_t g_sink = 0;  // Keeps the results, so the work is not dropped.

// A leaf with fixed sizes: preferred 120 x 24, minimum 40 x 24, unbounded above.
class BenchChild : public UIElement {
 public:
  int32_t GetMetric(UIElementMetric code, void* context) override {
    switch (code) {
      case UIElementMetric::PreferredWidth:
        return 120;
      case UIElementMetric::PreferredHeight:
      case UIElementMetric::MinimumHeight:
      case UIElementMetric::MinimumHeightForWidth:
        return 24;
      case UIElementMetric::MinimumWidth:
        return 40;
      case UIElementMetric::MaximumWidth:
      case UIElementMetric::MaximumHeight:
        return INT32_MAX;
      default:
        return UIElement::GetMetric(code, context);
    }
  }
};

// A live container of `count` children, not shown, so that it lays out only when asked.
class Page {
 public:
  explicit Page(int count) : m_container(new UIAlignmentContainer("page")) {
    m_container->Create();
    DNValueRef description = DNMemoryValue::Create();
    DNValueRef rules =
        description->FindOrCreateChild(DNData::FromString("constraints"))->GetValueOrCreateFolder();
    int ruleIndex = 0;
    auto rule = [&](const std::string& text) {
      const std::string key = "r" + std::to_string(ruleIndex++);
      rules->SetChildData(DNData::FromString(key.c_str()), DNData::FromString(text.c_str()));
    };
    for (int index = 0; index < count; ++index) {
      const std::string name = "c" + std::to_string(index);
      auto* child = new BenchChild();
      child->SetName(CXStringArgument(name));
      child->Create();
      m_container->AddChild(child, nullptr);
      rule(index == 0 ? name + ".top = *.top + 10"
                      : name + ".top = c" + std::to_string(index - 1) + ".bottom + 8");
      rule(name + ".left = *.left + 12");
      rule("*.right >= " + name + ".right + 12");
    }
    rule("*.bottom >= c" + std::to_string(count - 1) + ".bottom + 10");
    // The container owns the constraint method; the bench runs its passes directly,
    // outside the container's size cache.
    UIAlignmentMethodConstraints::LoadConstraintsMethod(m_container, description);
  }
  ~Page() { m_container->Destroy(); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  UIAlignmentContainer* Container() { return m_container; }

 private:
  UIAlignmentContainer* m_container;
};

// Two measuring passes and one applying pass of the method, the page framed at its size.
int32_t FullRelayout(UIAlignmentContainer* container, UIAlignmentMethod& method) {
  UILayoutSize minimum;
  UILayoutSize preferred;
  UILayoutSize laidOut;
  method.Layout(minimum, 0, false);
  method.Layout(preferred, UIAlignmentMethod::kPreferFullSizes, false);
  container->SetFrame(0, 0, preferred.width, preferred.height, kAnchorNear, kAnchorNear);
  method.Layout(laidOut,
                UIAlignmentMethod::kPreferFullSizes | UIAlignmentMethod::kWidthGiven |
                    UIAlignmentMethod::kHeightGiven,
                true);
  return minimum.width + preferred.height + laidOut.height;
}

struct Figures {
  double measure = 0;  // Seconds per measuring pass.
  double apply = 0;    // Seconds per applying pass.
  double full = 0;     // Seconds per full relayout.
};

Figures Time(UIAlignmentContainer* container, UIAlignmentMethod& method, int rounds) {
  Figures figures;
  figures.measure = BestSeconds(rounds, [&] {
    UILayoutSize size;
    method.Layout(size, UIAlignmentMethod::kPreferFullSizes, false);
    g_sink = size.height;
  });
  figures.apply = BestSeconds(rounds, [&] {
    UILayoutSize size;
    method.Layout(size,
                  UIAlignmentMethod::kPreferFullSizes | UIAlignmentMethod::kWidthGiven |
                      UIAlignmentMethod::kHeightGiven,
                  true);
    g_sink = size.height;
  });
  figures.full = BestSeconds(rounds, [&] { g_sink = FullRelayout(container, method); });
  return figures;
}

}  // namespace

int main() {
  const int sizes[] = {40, 400};
  double perChild[2] = {0, 0};
  double gridPerChild[2] = {0, 0};
  for (int which = 0; which < 2; ++which) {
    const int children = sizes[which];
    const int rounds = children <= 40 ? 20 : 3;
    Page page(children);
    UIAlignmentContainer* container = page.Container();
    auto* constraints =
        dynamic_cast<UIAlignmentMethodConstraints*>(container->GetAlignmentMethod());
    if (constraints == nullptr) {
      std::printf("%4d children: the constraint method did not load\n", children);
      return 1;
    }
    const Figures solved = Time(container, *constraints, rounds);
    UIAlignmentMethodGrid grid(container);
    const Figures gridded = Time(container, grid, rounds);
    perChild[which] = solved.full / children;
    gridPerChild[which] = gridded.full / children;
    std::printf(
        "%4d children: constraints %9.3f ms per measuring pass, %9.3f ms per applying pass, "
        "%9.3f ms per full relayout\n",
        children, solved.measure * 1000, solved.apply * 1000, solved.full * 1000);
    std::printf(
        "               grid        %9.3f ms per measuring pass, %9.3f ms per applying pass, "
        "%9.3f ms per full relayout (constraints %.0fx the grid)\n",
        gridded.measure * 1000, gridded.apply * 1000, gridded.full * 1000,
        solved.full / gridded.full);
  }
  std::printf(
      "per-child cost, 400 against 40: constraints %.1fx, grid %.1fx (10x is quadratic "
      "growth)\n",
      perChild[1] / perChild[0], gridPerChild[1] / gridPerChild[0]);
  return 0;
}
