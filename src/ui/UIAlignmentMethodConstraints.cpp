// UIAlignmentMethodConstraints.cpp - constraint rules from text, element metrics, solver
// variables and priority overrides.
#include "ui/UIAlignmentMethodConstraints.h"

#include "ui/UIAlignmentContainer.h"
#include "ui/UIElement.h"
#include "graphics/Box2i.h"
#include "datanodes/Vector2i.h"
#include "foundation/CXNumeric.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXTextUtilities.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

using Constraint = UIAlignmentMethodConstraints::Constraint;

// The keyword that marks a padding rule; ReadPadding drops its length from the front of the text
// to reach the optional " + N" or " - N".
constexpr std::string_view kPaddingWord = "padding";

// Writes the message with the whole rule text as its single string argument, so each caller's
// message holds one %s.
void LogRule(const char* message, std::string_view rule) {
  LogFormatted1Str(message, rule);
}

// An optional "-" and digits, nothing else, within the 32-bit range. A number beyond that
// range is refused rather than read as 0, which would silently move an edge.
bool ReadNumber(std::string_view text, int32_t& value) {
  if (!IsIntegerText(text, true)) {
    return false;
  }
  // The syntax was checked first, so the int64 minimum fallback only matters if parsing still
  // fails, and it lies below the int32 range, so the check below refuses it. Example: "2147483648"
  // parses to 2147483648, which is above INT32_MAX and is refused.
  const int64_t wide = ParseInt64(text, std::numeric_limits<int64_t>::min());
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  value = static_cast<int32_t>(wide);
  return true;
}

// First-occurrence split: everything before the separator and everything after it.
bool SplitAt(std::string_view text,
             std::string_view separator,
             std::string_view& before,
             std::string_view& after) {
  // Only the first separator counts: "a.b.c" split at "." gives "a" and "b.c".
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) {
    return false;
  }
  before = text.substr(0, at);
  after = text.substr(at + separator.size());
  return true;
}

bool IsFreeVariable(std::string_view side) {
  // A lone "$" is not a variable; it falls through to element.metric parsing, which fails because
  // it has no ".".
  return side.size() >= 2 && side[0] == '$';
}

// One side of a rule: a "$" variable or element.metric. The left side needs a non-empty
// element; the right side accepts an empty one.
bool ReadSide(std::string_view side,
              bool isLeft,
              std::string_view rule,
              CXString& element,
              int32_t& metric) {
  if (IsFreeVariable(side)) {
    // The "$" stays part of the stored name, and VariableFor later uses that name unchanged as the
    // solver variable.
    element = CXString(CXStringArgument(side));
    metric = UIAlignmentMethod::kFreeVariable;
    return true;
  }
  std::string_view name;
  std::string_view metricName;
  if (!SplitAt(side, ".", name, metricName)) {
    LogRule(isLeft ? "UIAlignmentMethodConstraints::Constraint::LoadString> invalid syntax; "
                     "left element and metric expected: %s"
                   : "UIAlignmentMethodConstraints::Constraint::LoadString> invalid syntax; "
                     "right element and metric expected: %s",
            rule);
    return false;
  }
  // Only the left side needs an element name; ".left" on the right is accepted and leaves
  // m_rightElement empty.
  if (isLeft && name.empty()) {
    LogRule(
        "UIAlignmentMethodConstraints::Constraint::LoadString> invalid syntax; left element "
        "expected: %s",
        rule);
    return false;
  }
  element = CXString(CXStringArgument(name));
  metric = UIAlignmentMethod::ParseElementMetric(metricName);
  // ParseElementMetric answers None for an unknown metric name, and that rejects the rule.
  if (metric == UIAlignmentMethod::None) {
    LogRule("UIAlignmentMethodConstraints::Constraint::LoadString> invalid syntax: %s", rule);
    return false;
  }
  return true;
}

// How far a side's padding edge lies beyond its metric, outwards; 0 for a variable, a
// missing element, the container itself or a metric without a padding edge.
int32_t SidePadding(UIElement* container, const CXString& path, int32_t metric, bool isLeft) {
  if (container == nullptr || metric == UIAlignmentMethod::kFreeVariable) {
    return 0;
  }
  const int32_t edge = UIAlignmentMethod::ElementMetricPaddingEdge(metric);
  // ElementMetricPaddingEdge returns the metric itself when the metric has no padding edge.
  if (edge == metric) {
    return 0;
  }
  UIElement* element = container->FindElementByPath(path, false);
  if (element == nullptr || element == container) {
    return 0;
  }
  // The sign depends on the side so that outward padding comes out positive. Example: for "a.left
  // = b.right + padding", a.left is 50 with PaddingLeft 8, so a.leftPadding is 42 and 50 - 42 = 8.
  // b.right is 200 with PaddingRight 6, so 206 - 200 = 6.
  const int64_t value = UIAlignmentMethodConstraints::MetricValue(container, element, metric);
  const int64_t padded = UIAlignmentMethodConstraints::MetricValue(container, element, edge);
  return SaturateToInt32(isLeft ? value - padded : padded - value);
}

// The part after " + " of a "padding" rule: "padding", "padding + N" or "padding - N".
bool ReadPadding(std::string_view text, int32_t padding, int32_t& constant) {
  if (text == kPaddingWord) {
    constant = padding;
    return true;
  }
  // The caller has already checked that the text starts with "padding". "padding + 4" leaves " +
  // 4", while "paddingX" leaves "X" and is refused.
  const std::string_view rest = text.substr(kPaddingWord.size());
  int32_t number = 0;
  if (rest.starts_with(" + ") && ReadNumber(rest.substr(3), number)) {
    // The sum is done in 64 bits and then saturated. Example: padding 8 with "padding - 3" gives
    // 5.
    constant = SaturateToInt32(int64_t{padding} + number);
    return true;
  }
  if (rest.starts_with(" - ") && ReadNumber(rest.substr(3), number)) {
    constant = SaturateToInt32(int64_t{padding} - number);
    return true;
  }
  return false;
}

}  // namespace

int32_t UIAlignmentMethodConstraints::ElementMetric(UIElement* element, UIElementMetric code) {
  int32_t zeroedContext = 0;
  return element->GetMetric(code, &zeroedContext);
}

bool Constraint::LoadString(CXStringArgument text, UIElement* container) {
  const std::string_view rule = text.AsStringView();
  // Each operator includes its spaces, so " < " cannot match inside " <= ". The first table entry
  // found anywhere in the rule wins, not the leftmost match. Example: "a.left >= b.left" matches
  // only " >= ".
  static const struct {
    std::string_view text;
    RelationKind kind;
  } kOperators[] = {
      {" < ", RelationKind::Less},    {" <= ", RelationKind::LessOrEqual},
      {" = ", RelationKind::Equal},   {" >= ", RelationKind::GreaterOrEqual},
      {" > ", RelationKind::Greater},
  };
  std::string_view left;
  std::string_view right;
  bool found = false;
  for (const auto& candidate : kOperators) {
    if (SplitAt(rule, candidate.text, left, right)) {
      m_relation = candidate.kind;
      found = true;
      break;
    }
  }
  // No operator means the rule is refused without any log line.
  if (!found) {
    return false;
  }
  if (!ReadSide(left, true, rule, m_leftElement, m_leftMetric)) {
    return false;
  }

  // " + " is tried before " - ", so "b.right + padding - 2" reads as b.right with "padding - 2".
  std::string_view first;
  std::string_view second;
  if (SplitAt(right, " + ", first, second)) {
    if (!ReadSide(first, false, rule, m_rightElement, m_rightMetric)) {
      return false;
    }
    if (second.starts_with(kPaddingWord)) {
      // The padding is measured once, from the container's current metrics at load time, and fixed
      // into m_constant; later layout changes do not update it.
      const int32_t padding =
          CombinePaddings(SidePadding(container, m_leftElement, m_leftMetric, true),
                          SidePadding(container, m_rightElement, m_rightMetric, false));
      if (!ReadPadding(second, padding, m_constant)) {
        LogFormatted0(
            "UIAlignmentMethodConstraints::Constraint::LoadString> invalid padding syntax");
        return false;
      }
      // Layout reads this flag to drop the constant when the rule touches a collapsed element.
      m_padding = true;
      return true;
    }
    if (!ReadNumber(second, m_constant)) {
      LogRule("UIAlignmentMethodConstraints::Constraint::LoadString> invalid syntax: %s", rule);
      return false;
    }
    return true;
  }
  if (SplitAt(right, " - ", first, second)) {
    if (!ReadSide(first, false, rule, m_rightElement, m_rightMetric)) {
      return false;
    }
    int32_t number = 0;
    if (!ReadNumber(second, number)) {
      LogRule("UIAlignmentMethodConstraints::Constraint::LoadString> invalid syntax: %s", rule);
      return false;
    }
    // The negation is done in 64 bits so that "- -2147483648" saturates to INT32_MAX instead of
    // overflowing.
    m_constant = SaturateToInt32(-int64_t{number});
    return true;
  }
  // A plain number makes the rule compare the left side with a constant, with no right variable.
  if (ReadNumber(right, m_constant)) {
    return true;
  }
  // Strength words are read only after " = "; "a.width < maximize" falls through and is then
  // refused as an element side.
  if (m_relation == RelationKind::Equal) {
    static const struct {
      std::string_view word;
      RelationKind kind;
    } kStrengths[] = {
        {"maximize", RelationKind::Maximize},
        {"minimize", RelationKind::Minimize},
        {"flexible", RelationKind::Flexible},
    };
    for (const auto& strength : kStrengths) {
      if (right == strength.word) {
        m_relation = strength.kind;
        m_constant = 0;
        return true;
      }
    }
  }
  // Otherwise the whole right side must be an element metric or a variable, with constant 0.
  m_constant = 0;
  return ReadSide(right, false, rule, m_rightElement, m_rightMetric);
}

int32_t UIAlignmentMethodConstraints::CombinePaddings(int32_t leftPadding, int32_t rightPadding) {
  // Examples: (8, 4) gives 8; (8, -3) gives 5; (0, 5) gives 5; (0, -3) gives -3; (-2, -5) gives
  // -5.
  if (leftPadding > 0 || rightPadding > 0) {
    if (leftPadding < 0 || rightPadding < 0) {
      return leftPadding + rightPadding;  // Opposite signs: the sum cannot overflow.
    }
    return std::max(leftPadding, rightPadding);
  }
  return std::min(leftPadding, rightPadding);
}

int32_t UIAlignmentMethodConstraints::MetricValue(UIElement* container,
                                                  UIElement* element,
                                                  int32_t metric) {
  // A metric in range but outside both switches still reaches the default below and yields 0.
  if (element == nullptr || metric < 0 || metric >= None) {
    return 0;
  }
  // Every metric is widened to 64 bits so the edge sums below cannot overflow before they are
  // saturated.
  auto value = [element](UIElementMetric code) -> int64_t { return ElementMetric(element, code); };
  switch (metric) {
    case SafeLeft:
    case SafeTop:
    case SafeRight:
    case SafeBottom:
    case LeftSafeTop:
    case LeftSafeBottom:
    case TopSafeLeft:
    case TopSafeRight:
    case RightSafeTop:
    case RightSafeBottom:
    case BottomSafeLeft:
    case BottomSafeRight:
      // The safe-area metrics follow the element codes 24 to 35 in the same order.
      return ElementMetric(
          element, static_cast<UIElementMetric>(static_cast<int32_t>(UIElementMetric::SafeLeft) +
                                                (metric - SafeLeft)));
    default:
      break;
  }

  // The near corner is the content offset and the far corner is the offset plus the frame size;
  // both are carried into the container, then the insets move the edges inwards.
  const Box2i frame = element->GetFrameBox();
  const Vector2i offset = element->GetContentOffset();
  const Vector2i nearCorner = element->ConvertPointToAncestor(offset, container);
  const Vector2i farCorner = element->ConvertPointToAncestor(
      Vector2i(SaturateToInt32(int64_t{offset.m_x} + frame.m_x1 - frame.m_x0),
               SaturateToInt32(int64_t{offset.m_y} + frame.m_y1 - frame.m_y0)),
      container);
  // Example: near (10, 20), far (110, 60) and insets of 2 give left 12, right 108, top 22, bottom
  // 58, Width 96 and Height 36.
  const int64_t top = nearCorner.m_y + value(UIElementMetric::InsetTop);
  const int64_t bottom = farCorner.m_y - value(UIElementMetric::InsetBottom);
  const int64_t left = nearCorner.m_x + value(UIElementMetric::InsetLeft);
  const int64_t right = farCorner.m_x - value(UIElementMetric::InsetRight);
  switch (metric) {
    case Top:
      return SaturateToInt32(top);
    case Bottom:
      return SaturateToInt32(bottom);
    case Baseline:
      // The baseline is answered in the parent's coordinates; its distance from the frame's
      // bottom carries it to the bottom edge measured here.
      return SaturateToInt32(bottom + value(UIElementMetric::Baseline) - frame.m_y1);
    case TopPadding:
      return SaturateToInt32(top - value(UIElementMetric::PaddingTop));
    case BottomPadding:
      return SaturateToInt32(bottom + value(UIElementMetric::PaddingBottom));
    case Left:
      return SaturateToInt32(left);
    case Right:
      return SaturateToInt32(right);
    case LeftPadding:
      return SaturateToInt32(left - value(UIElementMetric::PaddingLeft));
    case RightPadding:
      return SaturateToInt32(right + value(UIElementMetric::PaddingRight));
    case Width:
    // Width and ContentWidth measure the same inset box here.
    case ContentWidth:
      return SaturateToInt32(right - left);
    case Height:
    case ContentHeight:
      return SaturateToInt32(bottom - top);
    case HorizontalCenter:
      // Integer division truncates: left 12 and right 109 give 60.
      return SaturateToInt32((left + right) / 2);
    case VerticalCenter:
      return SaturateToInt32((top + bottom) / 2);
    default:
      return 0;
  }
}

uint16_t UIAlignmentMethodConstraints::VariableFor(LayoutSolver& solver,
                                                   CXStringArgument elementName,
                                                   int32_t metric) {
  if (metric == kFreeVariable) {
    // A "$" name is used as the variable name unchanged and is never integral.
    return solver.GetVariable(elementName, kFreeVariableSplitOrder, false);
  }
  if (metric < 0 || metric >= None) {
    // 0 means "no variable".
    return 0;
  }
  // Example: element "*" with Width gives "*.<width metric name>", which is the form Layout later
  // looks up.
  CXStringEdit name(elementName);
  name.AppendByte('.');
  name.AppendArgument(ElementMetricName(metric));
  return solver.GetVariable(name.AsArgument(), ElementMetricSplitOrder(metric),
                            IsElementMetricIntegral(metric));
}

bool UIAlignmentMethodConstraints::SetIntrinsicPriorityOverride(CXStringArgument name,
                                                                int32_t value) {
  // The transparent comparator lets the view be looked up without building a temporary string.
  const auto found = m_priorityOverrides.find(name.AsStringView());
  if (found == m_priorityOverrides.end()) {
    m_priorityOverrides.emplace(std::string(name.AsStringView()), value);
  } else if (found->second == value) {
    // An unchanged value reports false and leaves the container's size cache alone.
    return false;
  } else {
    found->second = value;
  }
  // The cache is left alone while the container is measuring.
  if (m_container != nullptr && !m_container->IsMeasuring()) {
    m_container->InvalidateSizeCache();
  }
  return true;
}

void UIAlignmentMethodConstraints::ApplyPriorityOverride(LayoutSolver::Relation& relation,
                                                         CXStringArgument name) const {
  const auto found = m_priorityOverrides.find(name.AsStringView());
  // A name with no override leaves the priority unchanged.
  if (found != m_priorityOverrides.end()) {
    relation.m_priority = AddPriorityOverride(relation.m_priority, found->second);
  }
}
