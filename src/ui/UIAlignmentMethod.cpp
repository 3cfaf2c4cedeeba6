// UIAlignmentMethod.cpp - the element metric names and flags of constraint rules.
#include "ui/UIAlignmentMethod.h"

#include "foundation/CXEnumNames.h"

namespace {

struct MetricFlags {
  uint8_t splitOrder;
  bool integral;
};

// Short aliases so that each row of the flag table fits on one line.
constexpr uint8_t kH = UIAlignmentMethod::kHorizontalSplitOrder;
constexpr uint8_t kV = UIAlignmentMethod::kVerticalSplitOrder;

// In value order. Only the two centres are fractional: they are halves of a sum.
constexpr MetricFlags kMetricFlags[UIAlignmentMethod::None] = {
    {kV, true},  {kV, true}, {kV, true}, {kV, true}, {kV, true}, {kH, true}, {kH, true},
    {kH, true},  {kH, true}, {kH, true}, {kV, true}, {kH, true}, {kV, true}, {kH, false},
    {kV, false}, {kH, true}, {kV, true}, {kH, true}, {kV, true}, {kV, true}, {kV, true},
    {kH, true},  {kH, true}, {kV, true}, {kV, true}, {kH, true}, {kH, true},
};

// Both -1 (kFreeVariable) and None fall outside this range, so neither one indexes kMetricFlags,
// whose 27 entries follow the metrics in value order.
bool IsListedMetric(int32_t metric) {
  return metric >= 0 && metric < UIAlignmentMethod::None;
}

}  // namespace

const CXString* UIAlignmentMethod::ElementMetricNames() {
  // Built once, on the first call; the enumeration's name comes first and an empty string ends the
  // table, the layout that the enum helpers read.
  static const CXString kNames[] = {
      "UIAlignmentMethod::ElementMetricEnum",
      "top",
      "bottom",
      "baseline",
      "top-padding",
      "bottom-padding",
      "left",
      "right",
      "left-padding",
      "right-padding",
      "width",
      "height",
      "content-width",
      "content-height",
      "horizontal-center",
      "vertical-center",
      "safeleft",
      "safetop",
      "saferight",
      "safebottom",
      "left-safetop",
      "left-safebottom",
      "top-safeleft",
      "top-saferight",
      "right-safetop",
      "right-safebottom",
      "bottom-safeleft",
      "bottom-saferight",
      "",
  };
  return kNames;
}

int32_t UIAlignmentMethod::ParseElementMetric(CXStringArgument name) {
  return ParseEnumValue(ElementMetricNames(), CXString(name));
}

const CXString& UIAlignmentMethod::ElementMetricName(int32_t metric) {
  return EnumValueName(ElementMetricNames(), metric);
}

uint8_t UIAlignmentMethod::ElementMetricSplitOrder(int32_t metric) {
  // Example: LeftSafeTop (19) answers the vertical order, the side of its safe edge, and
  // TopSafeLeft (21) answers the horizontal one. Unlisted values, -1 included, get the
  // free-variable order.
  return IsListedMetric(metric) ? kMetricFlags[metric].splitOrder : kFreeVariableSplitOrder;
}

bool UIAlignmentMethod::IsElementMetricIntegral(int32_t metric) {
  // Unlisted values answer false, and so do the two centres, the only listed metrics that are
  // fractional.
  return IsListedMetric(metric) && kMetricFlags[metric].integral;
}

int32_t UIAlignmentMethod::ElementMetricPaddingEdge(int32_t metric) {
  // Each side's plain edge and its safe-area forms map to that side's padded edge; for example,
  // SafeTop and RightSafeTop both give TopPadding. Width, a padded edge itself or an unlisted
  // value comes back unchanged.
  switch (metric) {
    case Top:
    case SafeTop:
    case LeftSafeTop:
    case RightSafeTop:
      return TopPadding;
    case Bottom:
    case SafeBottom:
    case LeftSafeBottom:
    case RightSafeBottom:
      return BottomPadding;
    case Left:
    case SafeLeft:
    case TopSafeLeft:
    case BottomSafeLeft:
      return LeftPadding;
    case Right:
    case SafeRight:
    case TopSafeRight:
    case BottomSafeRight:
      return RightPadding;
    default:
      return metric;
  }
}
