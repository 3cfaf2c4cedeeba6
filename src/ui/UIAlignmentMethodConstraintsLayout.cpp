// UIAlignmentMethodConstraintsLayout.cpp - one constraint layout pass: the rules and the
// children's own measurements turned into solver relations, solved, and read back as the
// container's size and, when applying, the children's frames.
#include "ui/UIAlignmentMethodConstraints.h"

#include "ui/UIAlignmentContainer.h"
#include "ui/UIElement.h"
#include "ui/UIZarnStaticTextLayout.h"
#include "graphics/Box2i.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXNumeric.h"
#include "foundation/CXStringEdit.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Relation = LayoutSolver::Relation;

// A pinned edge value at or beyond ±1e6 is replaced by a maximize or minimize relation instead of
// an equality.
constexpr double kPinLimit = 1000000.0;
// A maximum size at or above this value adds no "max size" relation, so the size counts as
// unlimited.
constexpr int32_t kMaxSizeLimit = 1000000;
// Relation priorities used in a pass: structure and pinned edges 1000, rule relations 1 or 2,
// minimum and maximum sizes 0, preferred sizes -100, collapsed sizes -1.
constexpr int16_t kStructural = 1000;
constexpr int16_t kPreferredSize = -100;
constexpr int16_t kCollapsed = -1;

int32_t Metric(UIElement* element, UIElementMetric code) {
  return UIAlignmentMethodConstraints::ElementMetric(element, code);
}

// A size metric less the element's alignment insets along that axis.
int32_t InnerSize(UIElement* element, UIElementMetric code, bool vertical) {
  // Example: MinimumWidth 100 with InsetLeft 4 and InsetRight 6 gives 90.
  const int64_t leading =
      Metric(element, vertical ? UIElementMetric::InsetTop : UIElementMetric::InsetLeft);
  const int64_t trailing =
      Metric(element, vertical ? UIElementMetric::InsetBottom : UIElementMetric::InsetRight);
  return SaturateToInt32(int64_t{Metric(element, code)} - leading - trailing);
}

bool IsSizeMetric(int32_t metric) {
  // This range test includes every enumerator between Width and ContentHeight, so it depends on
  // their order.
  return metric >= UIAlignmentMethod::Width && metric <= UIAlignmentMethod::ContentHeight;
}

// How the container's own edge metrics take part in a pass.
enum class EdgeClass { Untouched, Pinned, Bottom, Right };

// Pinned edges are always fixed to the container's current value. Bottom-like and Right-like edges
// are fixed only when the height or width is given, and are minimized otherwise.
EdgeClass EdgeClassOf(int32_t metric) {
  switch (metric) {
    case UIAlignmentMethod::Top:
    case UIAlignmentMethod::Left:
    case UIAlignmentMethod::SafeLeft:
    case UIAlignmentMethod::SafeTop:
    case UIAlignmentMethod::LeftSafeTop:
    case UIAlignmentMethod::TopSafeLeft:
    case UIAlignmentMethod::RightSafeTop:
    case UIAlignmentMethod::BottomSafeLeft:
      return EdgeClass::Pinned;
    case UIAlignmentMethod::Bottom:
    case UIAlignmentMethod::SafeBottom:
    case UIAlignmentMethod::LeftSafeBottom:
    case UIAlignmentMethod::RightSafeBottom:
      return EdgeClass::Bottom;
    case UIAlignmentMethod::Right:
    case UIAlignmentMethod::SafeRight:
    case UIAlignmentMethod::TopSafeRight:
    case UIAlignmentMethod::BottomSafeRight:
      return EdgeClass::Right;
    default:
      return EdgeClass::Untouched;
  }
}

// Heights that depend on the width the solve is settling: measured at the two ends of the
// width variable's current interval, cached per whole width.
class HeightRange {
 public:
  enum class Kind { Container, StaticText, Element };

  HeightRange(LayoutSolver& solver, UIElement* element, Kind kind, std::string widthName)
      : m_solver(&solver), m_element(element), m_kind(kind), m_widthName(std::move(widthName)) {}

  // Called by the solver with the current height bounds to fill; it reads the width variable's
  // current interval each time.
  void operator()(double& low, double& high) {
    if (!m_widthLookedUp) {
      // Looked up by name on the first call: the solve renumbers variables before it.
      m_width = m_solver->FindVariable(m_widthName);
      m_widthLookedUp = true;
    }
    const LayoutInterval width = m_solver->GetVariableIntervalOrWhole(m_width);
    // An unchanged width interval returns the last pair without measuring again.
    if (m_hasLast && width.m_lower == m_lastWidth.m_lower && width.m_upper == m_lastWidth.m_upper) {
      low = m_lastLow;
      high = m_lastHigh;
      return;
    }
    const int32_t floor = m_kind == Kind::StaticText ? 1 : 0;
    // Example: for wrapped text with a width interval of [0, 300], the widths measured are 1 and
    // 300. The two heights are then sorted, since a narrower width can give the taller height.
    const int32_t lowWidth = std::max(floor, ClampToInt32(width.m_lower));
    const int32_t highWidth = std::max(lowWidth, ClampToInt32(width.m_upper));
    const int32_t atLow = HeightAt(lowWidth, false);
    const int32_t atHigh = HeightAt(highWidth, true);
    m_lastLow = std::min(atLow, atHigh);
    m_lastHigh = std::max(atLow, atHigh);
    m_lastWidth = width;
    m_hasLast = true;
    low = m_lastLow;
    high = m_lastHigh;
  }

 private:
  int32_t HeightAt(int32_t width, bool highEnd) {
    // Either an exact width match, or a width between two cached neighbours whose heights are
    // equal. Example: with the cache {100: 40, 300: 40}, asking for 200 returns 40 without
    // measuring.
    auto above = m_cache.lower_bound(width);
    if (above != m_cache.end()) {
      if (above->first == width) {
        return above->second;
      }
      // Equal heights at both neighbours are taken as equal in between.
      if (above != m_cache.begin() && std::prev(above)->second == above->second) {
        return above->second;
      }
    }
    const int32_t height = Measure(width, highEnd);
    m_cache[width] = height;
    return height;
  }

  int32_t Measure(int32_t width, bool highEnd) {
    switch (m_kind) {
      case Kind::Container:
        // The Container kind is created only for a nested UIAlignmentContainer.
        return static_cast<UIAlignmentContainer*>(m_element)->GetHeightForWidth(width);
      case Kind::StaticText: {
        auto* text = dynamic_cast<UIZarnStaticTextLayout*>(m_element);
        // The high end asks HeightForWidth; the low end measures the text at the width less the
        // horizontal inset, clamped to at least 1.
        if (highEnd) {
          return text->HeightForWidth(width);
        }
        const int64_t available = int64_t{width} - text->GetHorizontalInset();
        return text->MeasureText(static_cast<int32_t>(
            std::clamp<int64_t>(available, 1, std::numeric_limits<int32_t>::max())));
      }
      case Kind::Element:
      default: {
        // Moves the element for the question; the pass puts it back unless it applies.
        const Box2i frame = m_element->GetFrameBox();
        m_element->SetFrame(frame.m_x0, frame.m_y0, SaturateToInt32(int64_t{frame.m_x0} + width),
                            frame.m_y1, kAnchorNear, kAnchorNear);
        return Metric(m_element, UIElementMetric::PreferredHeightForWidth);
      }
    }
  }

  LayoutSolver* m_solver;
  UIElement* m_element;
  Kind m_kind;
  std::string m_widthName;
  // 0 until the first call resolves m_widthName.
  uint16_t m_width = 0;
  bool m_widthLookedUp = false;
  // Whole width to measured height, kept for the life of the relation that holds this object.
  std::map<int32_t, int32_t> m_cache;
  bool m_hasLast = false;
  LayoutInterval m_lastWidth;
  int32_t m_lastLow = 0;
  int32_t m_lastHigh = 0;
};

// A frame taken at the start of a pass, and whether the element was locked for it.
struct SavedFrame {
  UIElement* element = nullptr;
  Box2i frame;
  UIAlignmentContainer* locked = nullptr;
};

// Puts back (when only measuring) every saved frame and releases every lock, on every way
// out of the pass.
class EndOfPass {
 public:
  explicit EndOfPass(bool apply) : m_apply(apply) {}
  EndOfPass(const EndOfPass&) = delete;
  EndOfPass& operator=(const EndOfPass&) = delete;
  // In a measuring pass the frame is restored before the change check, so the unlock reports no
  // change unless restoring failed.
  ~EndOfPass() {
    for (const SavedFrame& saved : m_saved) {
      if (!m_apply) {
        saved.element->SetFrame(saved.frame.m_x0, saved.frame.m_y0, saved.frame.m_x1,
                                saved.frame.m_y1, kAnchorNear, kAnchorNear);
      }
      if (saved.locked != nullptr) {
        const Box2i now = saved.element->GetFrameBox();
        const bool changed = now.m_x0 != saved.frame.m_x0 || now.m_y0 != saved.frame.m_y0 ||
                             now.m_x1 != saved.frame.m_x1 || now.m_y1 != saved.frame.m_y1;
        saved.locked->UnlockConstraints(changed);
      }
    }
  }

  // A linear scan keeps each element saved and locked once, so each lock gets exactly one unlock.
  void Save(UIElement* element) {
    for (const SavedFrame& saved : m_saved) {
      if (saved.element == element) {
        return;  // Named twice: saved (and locked) once.
      }
    }
    m_saved.push_back({element, element->GetFrameBox(), nullptr});
    // A nested container stays locked until the destructor unlocks it.
    if (auto* nested = dynamic_cast<UIAlignmentContainer*>(element)) {
      nested->LockConstraints();
      m_saved.back().locked = nested;
    }
  }

 private:
  bool m_apply;
  std::vector<SavedFrame> m_saved;
};

// The relations of one pass, with the labels the diagnostics show.
class PassBuilder {
 public:
  PassBuilder(LayoutSolver& solver, const UIAlignmentMethodConstraints& method)
      : m_solver(solver), m_method(method) {}

  uint16_t Var(std::string_view element, int32_t metric) {
    return UIAlignmentMethodConstraints::VariableFor(m_solver, CXStringArgument(element), metric);
  }

  // In this pass x is the constrained variable and y, z are the variables it is related to; 0
  // means none.
  Relation Make(uint16_t x,
                RelationKind kind,
                double d,
                int16_t priority,
                const CXString& label,
                uint16_t y = 0,
                uint16_t z = 0) const {
    Relation relation;
    relation.m_x = x;
    relation.m_y = y;
    relation.m_z = z;
    relation.m_kind = kind;
    relation.m_constant = d;
    relation.m_priority = priority;
    relation.m_label = label;
    return relation;
  }

  void Add(const Relation& relation) { m_solver.AddRelation(relation); }

  // An intrinsic relation of the named element: its override added to the priority.
  void AddIntrinsic(Relation relation, std::string_view name, bool reportMark = true) {
    m_method.ApplyPriorityOverride(relation, CXStringArgument(name));
    if (!reportMark) {
      relation.m_flags &= static_cast<uint8_t>(~LayoutSolver::kReportMark);
    }
    m_solver.AddRelation(relation);
  }

 private:
  LayoutSolver& m_solver;
  const UIAlignmentMethodConstraints& m_method;
};

// The labels a pass gives its relations, shown by the solver's diagnostics; made once.
struct PassLabels {
  CXString constraint{"constraint"};
  CXString parentMetrics{"parent metrics"};
  CXString relationship{"relationship metrics"};
  CXString invisible{"invisible element"};
  CXString minSize{"min size"};
  CXString fullSize{"full size"};
  CXString dynamicHeight{"CXStaticText dynamic height"};
  CXString staticHeight{"CXStaticText static height"};
  CXString maxSize{"max size"};
};

// Built on first use and shared by every pass.
const PassLabels& Labels() {
  static const PassLabels labels;
  return labels;
}

}  // namespace

void UIAlignmentMethodConstraints::Layout(UILayoutSize& size, uint32_t layoutFlags, bool apply) {
  // Cleared first, so a method without a container reports 0 by 0.
  size = {};
  if (m_container == nullptr) {
    return;
  }
  UIAlignmentContainer& container = *m_container;
  // When the container is not measuring for a given width and has no size yet, the given flags are
  // dropped. Its right and bottom edges are then minimized instead of pinned to 0.
  if (container.GetMeasuringWidth() < 0 && container.GetWidth() < 1 && container.GetHeight() < 1) {
    layoutFlags &= ~(kWidthGiven | kHeightGiven);
  }

  const PassLabels& labels = Labels();
  LayoutSolver solver;
  PassBuilder build(solver, *this);
  // Element names of the rules, in bytewise order, and the element each stands for.
  std::map<std::string, UIElement*, std::less<>> names;
  UIFixedDimensionSet flexible;

  // Every name a rule uses, looked up once; names enter `names` only with a relation.
  std::map<std::string, UIElement*, std::less<>> lookedUp;
  // Results are cached, null ones included; "$" names are never looked up as elements.
  auto lookUp = [&](std::string_view name) -> UIElement* {
    const auto known = lookedUp.find(name);
    if (known != lookedUp.end()) {
      return known->second;
    }
    UIElement* element = name.starts_with('$')
                             ? nullptr
                             : container.FindElementByPath(CXStringArgument(name), false);
    lookedUp.emplace(std::string(name), element);
    return element;
  };
  // Hidden, not maintained, and not the container itself; such an element takes part only through
  // relations with its edges, and its size is pinned to 0 in step 4.
  auto isCollapsed = [&](UIElement* element) {
    return element != nullptr && element != &container && !IsShownForLayout(element) &&
           !container.IsMaintainedElement(element);
  };

  // 1. The rules.
  for (const Constraint& rule : m_constraints) {
    if (!rule.m_enabled) {
      continue;
    }
    const std::string_view leftName = rule.m_leftElement.AsArgument().AsStringView();
    const std::string_view rightName = rule.m_rightElement.AsArgument().AsStringView();
    UIElement* left = lookUp(leftName);
    bool touchesCollapsed = false;
    if (isCollapsed(left)) {
      // A size rule, or a rule between two metrics of the same collapsed element, is dropped; any
      // other rule is kept with its padding dropped.
      if (IsSizeMetric(rule.m_leftMetric) || leftName == rightName) {
        continue;
      }
      touchesCollapsed = true;
    }
    if (!rightName.empty()) {
      UIElement* right = lookUp(rightName);
      if (isCollapsed(right)) {
        if (IsSizeMetric(rule.m_rightMetric)) {
          continue;
        }
        touchesCollapsed = true;
      }
    }
    const uint16_t x = build.Var(leftName, rule.m_leftMetric);
    const uint16_t y = rightName.empty() ? 0 : build.Var(rightName, rule.m_rightMetric);
    // Example: "a.left = b.right + padding" with b collapsed becomes a.left = b.right.
    const double d = rule.m_padding && touchesCollapsed ? 0 : rule.m_constant;
    // Equalities get priority 2 and every other relation kind gets 1.
    build.Add(build.Make(x, rule.m_relation, d, rule.m_relation == RelationKind::Equal ? 2 : 1,
                         labels.constraint, y));
    // emplace keeps the first entry for a name, so a name used by several rules is handled once in
    // the later steps.
    names.emplace(std::string(leftName), left);
    if (!rightName.empty()) {
      names.emplace(std::string(rightName), lookUp(rightName));
    }
    if (rule.m_relation == RelationKind::Flexible && left != nullptr) {
      flexible.insert({left, rule.m_leftMetric});
    }
  }

  // 2. The elements: frames saved and nested containers locked until the pass ends. Hidden
  // elements whose metrics are maintained are clamped and measured like shown ones, so their
  // frames are saved too: a measuring pass leaves every frame as it was.
  auto isManaged = [&](UIElement* element) {
    return element != nullptr && element != &container &&
           (IsShownForLayout(element) || container.IsMaintainedElement(element));
  };
  EndOfPass endOfPass(apply);
  // Every frame is saved before any clamping, so a measuring pass restores the frames as they were
  // before clamping.
  for (const auto& [name, element] : names) {
    if (isManaged(element)) {
      endOfPass.Save(element);
    }
  }
  for (const auto& [name, element] : names) {
    if (isManaged(element)) {
      ClampSizeToLimits(&container, element, flexible);
    }
  }

  // 3. The container's own edges.
  const bool widthGiven =
      (layoutFlags & kWidthGiven) != 0 && container.ParentMayOverrideMinimumWidth();
  const bool heightGiven =
      (layoutFlags & kHeightGiven) != 0 && container.ParentMayOverrideMinimumHeight();
  for (int32_t metric = 0; metric < None; ++metric) {
    const EdgeClass edgeClass = EdgeClassOf(metric);
    if (edgeClass == EdgeClass::Untouched) {
      continue;
    }
    // The plain edge (Bottom or Right) that the safe-area variants of that class follow.
    const int32_t edge = edgeClass == EdgeClass::Bottom ? Bottom : Right;
    const bool pinned = edgeClass == EdgeClass::Pinned ||
                        (edgeClass == EdgeClass::Bottom && heightGiven) ||
                        (edgeClass == EdgeClass::Right && widthGiven);
    const uint16_t variable = build.Var("*", metric);
    // Safe-area bottom and right variants are tied equal to *.bottom or *.right rather than pinned
    // on their own.
    const bool followsEdge = edgeClass != EdgeClass::Pinned && metric != edge;
    if (pinned) {
      double value = 0;
      // While the container is measured for a given width, the right edge is pinned to that width
      // rather than to its current value.
      if (edgeClass == EdgeClass::Right && container.GetMeasuringWidth() >= 0) {
        value = container.GetMeasuringWidth();
      } else {
        value = MetricValue(&container, &container, metric);
      }
      if (value > -kPinLimit && value < kPinLimit) {
        build.Add(
            build.Make(variable, RelationKind::Equal, value, kStructural, labels.parentMetrics));
        continue;
      }
      build.Add(build.Make(variable, value > 0 ? RelationKind::Maximize : RelationKind::Minimize, 0,
                           kStructural, labels.parentMetrics));
    } else {
      // An unpinned edge is minimized at priority 0, so the container takes the smallest size its
      // rules allow.
      build.Add(build.Make(variable, RelationKind::Minimize, 0, 0, labels.parentMetrics));
    }
    if (followsEdge) {
      build.Add(build.Make(variable, RelationKind::Equal, 0, kStructural, labels.parentMetrics,
                           build.Var("*", edge)));
    }
  }

  // 4. Per name: structure, then the element's own sizes.
  for (const auto& [name, element] : names) {
    // "$" variables have no box, so they get no structure or size relations.
    if (name.starts_with('$')) {
      continue;
    }
    const uint16_t left = build.Var(name, Left);
    const uint16_t right = build.Var(name, Right);
    const uint16_t top = build.Var(name, Top);
    const uint16_t bottom = build.Var(name, Bottom);
    const uint16_t width = build.Var(name, Width);
    const uint16_t height = build.Var(name, Height);
    // Ties right, left and width together, and bottom, top and height together.
    build.Add(
        build.Make(right, RelationKind::Equal, 0, kStructural, labels.relationship, left, width));
    build.Add(
        build.Make(bottom, RelationKind::Equal, 0, kStructural, labels.relationship, top, height));
    Relation center = build.Make(build.Var(name, HorizontalCenter), RelationKind::Equal, 0,
                                 kStructural, labels.relationship, left, right);
    // With coefficient 2, the center is related to left and right together; kWeakHold is set on
    // both center relations and on the baseline relation.
    center.m_coefficient = 2;
    center.m_flags |= LayoutSolver::kWeakHold;
    build.Add(center);
    center = build.Make(build.Var(name, VerticalCenter), RelationKind::Equal, 0, kStructural,
                        labels.relationship, top, bottom);
    center.m_coefficient = 2;
    center.m_flags |= LayoutSolver::kWeakHold;
    build.Add(center);
    // The baseline lies this far from the bottom; names without an element use 0.
    const double baselineOffset =
        element != nullptr
            ? static_cast<double>(int64_t{Metric(element, UIElementMetric::Baseline)} -
                                  Metric(element, UIElementMetric::Bottom))
            : 0.0;
    Relation baseline = build.Make(build.Var(name, Baseline), RelationKind::Equal, baselineOffset,
                                   kStructural, labels.relationship, bottom);
    baseline.m_flags |= LayoutSolver::kWeakHold;
    build.Add(baseline);

    // A collapsed element's width and height are pinned to 0 at priority -1 and kept out of the
    // report.
    if (isCollapsed(element)) {
      build.AddIntrinsic(build.Make(width, RelationKind::Equal, 0, kCollapsed, labels.invisible),
                         name, false);
      build.AddIntrinsic(build.Make(height, RelationKind::Equal, 0, kCollapsed, labels.invisible),
                         name, false);
      continue;
    }
    // The container's own name and unresolved names get a minimum of 0 and no preferred or maximum
    // sizes.
    const bool isElement = element != nullptr && element != &container;
    build.AddIntrinsic(
        build.Make(width, RelationKind::GreaterOrEqual,
                   isElement ? InnerSize(element, UIElementMetric::MinimumWidth, false) : 0, 0,
                   labels.minSize),
        name);

    bool heightForWidth = false;
    auto* nested = isElement ? dynamic_cast<UIAlignmentContainer*>(element) : nullptr;
    auto* text = isElement ? dynamic_cast<UIZarnStaticTextLayout*>(element) : nullptr;
    auto measured = [&](HeightRange::Kind kind, int16_t priority, const CXString& label,
                        bool reportMark) {
      Relation relation = build.Make(height, RelationKind::Equal, 0, priority, label);
      // The range follows the solver variable "<name>.width", looked up by name on first use.
      relation.m_extraRange = HeightRange(solver, element, kind, name + ".width");
      build.AddIntrinsic(std::move(relation), name, reportMark);
      heightForWidth = true;
    };
    // First match wins: a nested container whose height varies with width, non-empty word-wrapped
    // text, other text fixed at its minimum height, another element whose height varies with
    // width, then a plain minimum height.
    if (nested != nullptr && nested->DoesVaryHeightBasedOnWidth()) {
      measured(HeightRange::Kind::Container, kPreferredSize, labels.fullSize, false);
    } else if (text != nullptr && text->IsWordWrapped() && !text->GetText().IsEmpty()) {
      measured(HeightRange::Kind::StaticText, 0, labels.dynamicHeight, true);
    } else if (text != nullptr) {
      build.AddIntrinsic(build.Make(height, RelationKind::Equal,
                                    InnerSize(element, UIElementMetric::MinimumHeight, true), 0,
                                    labels.staticHeight),
                         name);
    } else if (isElement && element->DoesVaryHeightBasedOnWidth()) {
      measured(HeightRange::Kind::Element, kPreferredSize, labels.fullSize, false);
    } else {
      build.AddIntrinsic(
          build.Make(height, RelationKind::GreaterOrEqual,
                     isElement ? InnerSize(element, UIElementMetric::MinimumHeight, true) : 0, 0,
                     labels.relationship),
          name);
    }

    if (!isElement) {
      continue;
    }
    const bool fullSizes = (layoutFlags & kPreferFullSizes) != 0;
    const int32_t preferredWidth = InnerSize(element, UIElementMetric::PreferredWidth, false);
    // A preferred size applies only with kPreferFullSizes or when the parent may not override the
    // minimum; a negative preferred size adds nothing.
    if ((fullSizes || !container.ParentMayOverrideMinimumWidth()) && preferredWidth >= 0) {
      build.AddIntrinsic(
          build.Make(width, RelationKind::Equal, preferredWidth, kPreferredSize, labels.fullSize),
          name, false);
    }
    // Elements measured through HeightRange get no preferred height.
    if (!heightForWidth) {
      const int32_t preferredHeight = InnerSize(element, UIElementMetric::PreferredHeight, true);
      if ((fullSizes || !container.ParentMayOverrideMinimumHeight()) && preferredHeight >= 0) {
        build.AddIntrinsic(build.Make(height, RelationKind::Equal, preferredHeight, kPreferredSize,
                                      labels.fullSize),
                           name, false);
      }
    }
    const int32_t maximumWidth = InnerSize(element, UIElementMetric::MaximumWidth, false);
    if (maximumWidth < kMaxSizeLimit) {
      build.AddIntrinsic(
          build.Make(width, RelationKind::LessOrEqual, maximumWidth, 0, labels.maxSize), name);
    }
    const int32_t maximumHeight = InnerSize(element, UIElementMetric::MaximumHeight, true);
    if (maximumHeight < kMaxSizeLimit) {
      build.AddIntrinsic(
          build.Make(height, RelationKind::LessOrEqual, maximumHeight, 0, labels.maxSize), name);
    }
  }

  // 5. Solve.
  solver.SetDiagnostics(container.Describe(), container.IsDebuggingConstraints(),
                        container.GetMeasuringWidth() < 0);
  solver.Solve();

  // Reads the lower bound of "<name>.<metric>" after the solve, clamped to int32.
  auto solved = [&](std::string_view name, int32_t metric) {
    return ClampToInt32(solver
                            .GetVariableInterval(solver.FindVariable([&] {
                              CXStringEdit full{CXStringArgument(name)};
                              full.AppendByte('.');
                              full.AppendArgument(ElementMetricName(metric));
                              return CXString(full.AsArgument());
                            }()))
                            .m_lower);
  };

  // 6. Frames.
  if (apply) {
    for (const auto& [name, element] : names) {
      if (!isManaged(element)) {
        continue;
      }
      // The frame is the solved inset box widened by the insets, in container coordinates.
      const int64_t frameLeft =
          int64_t{solved(name, Left)} - Metric(element, UIElementMetric::InsetLeft);
      const int64_t frameTop =
          int64_t{solved(name, Top)} - Metric(element, UIElementMetric::InsetTop);
      const int64_t frameRight =
          int64_t{solved(name, Right)} + Metric(element, UIElementMetric::InsetRight);
      const int64_t frameBottom =
          int64_t{solved(name, Bottom)} + Metric(element, UIElementMetric::InsetBottom);
      UIElement* parent = element->GetParent();
      UIElement* ancestor = parent;
      // Adapter parents are skipped; an element whose nearest non-adapter ancestor is not the
      // container is not framed here.
      while (ancestor != nullptr && ancestor->IsAdapter()) {
        ancestor = ancestor->GetParent();
      }
      if (ancestor != &container) {
        continue;  // Solved, but placed by its own parent.
      }
      // The corners are converted from container coordinates into the parent's coordinates before
      // framing; the flexible set goes to ApplyClampedFrame.
      const Vector2i nearCorner = parent->ConvertPointFromAncestor(
          Vector2i(SaturateToInt32(frameLeft), SaturateToInt32(frameTop)), &container);
      const Vector2i farCorner = parent->ConvertPointFromAncestor(
          Vector2i(SaturateToInt32(frameRight), SaturateToInt32(frameBottom)), &container);
      ApplyClampedFrame(container, *element,
                        Box2i(nearCorner.m_x, nearCorner.m_y, farCorner.m_x, farCorner.m_y),
                        flexible);
    }
  }

  // 7. The container's size; the end of the pass follows as endOfPass goes.
  size.width =
      std::max(0, ClampToInt32(solver.GetVariableInterval(solver.FindVariable("*.width")).m_lower));
  size.height = std::max(
      0, ClampToInt32(solver.GetVariableInterval(solver.FindVariable("*.height")).m_lower));
}
