// UIAlignmentMethod.h - base of a container's layout methods, and the element metrics that
// constraint rules name: their text names, solver flags and padding edges.
//
// Threads: the GUI thread (the name table is built once, on first use).
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

// The size a layout method reports for its container.
struct UILayoutSize {
  friend bool operator==(const UILayoutSize& a, const UILayoutSize& b) = default;

  int32_t width = 0;
  int32_t height = 0;
};

class UIAlignmentMethod {
 public:
  // What a rule measures on an element, in the coordinates of the container laid out. The
  // values are the positions in the name table; None stands for "no such metric", and
  // rules use -1 (kFreeVariable) for a "$" variable instead of an element metric.
  enum ElementMetricEnum : int32_t {
    Top = 0,
    Bottom = 1,
    Baseline = 2,
    TopPadding = 3,
    BottomPadding = 4,
    Left = 5,
    Right = 6,
    LeftPadding = 7,
    RightPadding = 8,
    Width = 9,
    Height = 10,
    ContentWidth = 11,
    ContentHeight = 12,
    HorizontalCenter = 13,
    VerticalCenter = 14,
    SafeLeft = 15,
    SafeTop = 16,
    SafeRight = 17,
    SafeBottom = 18,
    LeftSafeTop = 19,
    LeftSafeBottom = 20,
    TopSafeLeft = 21,
    TopSafeRight = 22,
    RightSafeTop = 23,
    RightSafeBottom = 24,
    BottomSafeLeft = 25,
    BottomSafeRight = 26,
    None = 27,
  };
  static constexpr int32_t kFreeVariable = -1;
  // Split orders given to the solver: horizontal quantities are narrowed first, then
  // vertical ones, then free variables.
  static constexpr uint8_t kHorizontalSplitOrder = 0;
  static constexpr uint8_t kVerticalSplitOrder = 1;
  static constexpr uint8_t kFreeVariableSplitOrder = 2;

  UIAlignmentMethod() = default;
  UIAlignmentMethod(const UIAlignmentMethod&) = delete;
  UIAlignmentMethod& operator=(const UIAlignmentMethod&) = delete;
  virtual ~UIAlignmentMethod() = default;

  // Layout flags of a pass.
  static constexpr uint32_t kPreferFullSizes = 1u << 0;
  static constexpr uint32_t kWidthGiven = 1u << 1;
  static constexpr uint32_t kHeightGiven = 1u << 2;

  // One pass over the container's children: reports the size the container needs for the
  // flags and, when apply is set, also gives every child its frame.
  virtual void Layout(UILayoutSize& size, uint32_t layoutFlags, bool apply) = 0;

  // The name table in the form ParseEnumValue reads: the enumeration's name, the 27 metric
  // names in value order, then an empty terminator.
  static const CXString* ElementMetricNames();
  // The metric a name denotes, ignoring ASCII case. None for an empty name, and for an
  // unlisted one after the log line "ParseEnumValue> unknown ...".
  static int32_t ParseElementMetric(CXStringArgument name);
  // The metric's name; empty outside 0 to 26.
  static const CXString& ElementMetricName(int32_t metric);
  // The solver variable flags of a metric; kFreeVariable gives the free-variable answers
  // (split order 2, not integral). Other values outside 0 to 26 answer as free variables.
  static uint8_t ElementMetricSplitOrder(int32_t metric);
  static bool IsElementMetricIntegral(int32_t metric);
  // The metric the keyword "padding" measures from: the padded edge of the same side for
  // the edge families (top, bottom, left, right and their safe-area forms), the metric
  // itself for every other one.
  static int32_t ElementMetricPaddingEdge(int32_t metric);
};
