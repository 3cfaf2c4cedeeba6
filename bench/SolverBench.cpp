// SolverBench.cpp - time per fill-and-solve of a row of children laid out by constraints.
//
// Each child is placed after its neighbour with a gap, at the container's top, with the
// relations a constraint layout pass makes for it: its edges tied to its size, a minimum,
// a preferred and a maximum size; the container hugs the row. The goal of the layout is a
// full relayout of a 40-child page within one 60 Hz frame (16 ms), and growth no worse than
// quadratic: the ratio of per-child cost at 400 children to that at 40 should stay near or
// below 10.
#include "ui/LayoutSolver.h"

#include "BenchTiming.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

volatile double g_sink = 0;  // Keeps the results, so the work is not dropped.

class RowBuilder {
 public:
  explicit RowBuilder(LayoutSolver& solver) : m_solver(solver) {}

  // x REL y + z + d; an empty name is no variable.
  void Add(const std::string& x,
           RelationKind kind,
           const std::string& y,
           const std::string& z,
           double d,
           int16_t priority) {
    LayoutSolver::Relation relation;
    relation.m_x = Variable(x);
    relation.m_y = y.empty() ? 0 : Variable(y);
    relation.m_z = z.empty() ? 0 : Variable(z);
    relation.m_kind = kind;
    relation.m_constant = d;
    relation.m_priority = priority;
    m_solver.AddRelation(relation);
  }

 private:
  uint16_t Variable(const std::string& name) {
    const bool vertical =
        name.ends_with(".top") || name.ends_with(".bottom") || name.ends_with(".height");
    return m_solver.GetVariable(name, vertical ? 1 : 0, true);
  }

  LayoutSolver& m_solver;
};

// Fills the solver as a layout pass would for `children` children in a row, solves, and
// returns the container's width.
double SolveRow(int children) {
  LayoutSolver solver;
  RowBuilder row(solver);
  const std::string last = "c" + std::to_string(children - 1);
  // Rules, in description order.
  for (int index = 0; index < children; ++index) {
    const std::string name = "c" + std::to_string(index);
    if (index == 0) {
      row.Add(name + ".left", RelationKind::Equal, "*.left", "", 12, 2);
    } else {
      row.Add(name + ".left", RelationKind::Equal, "c" + std::to_string(index - 1) + ".right", "",
              8, 2);
    }
    row.Add(name + ".top", RelationKind::Equal, "*.top", "", 10, 2);
    row.Add("*.bottom", RelationKind::GreaterOrEqual, name + ".bottom", "", 10, 1);
  }
  row.Add("*.right", RelationKind::GreaterOrEqual, last + ".right", "", 12, 1);
  // Container edges.
  row.Add("*.left", RelationKind::Equal, "", "", 0, 1000);
  row.Add("*.top", RelationKind::Equal, "", "", 0, 1000);
  row.Add("*.right", RelationKind::Minimize, "", "", 0, 0);
  row.Add("*.bottom", RelationKind::Minimize, "", "", 0, 0);
  // Per element: structure, then minimum, preferred and maximum sizes.
  for (int index = -1; index < children; ++index) {
    const std::string name = index < 0 ? "*" : "c" + std::to_string(index);
    row.Add(name + ".right", RelationKind::Equal, name + ".left", name + ".width", 0, 1000);
    row.Add(name + ".bottom", RelationKind::Equal, name + ".top", name + ".height", 0, 1000);
    const double minimumWidth = index < 0 ? 0 : 40;
    const double minimumHeight = index < 0 ? 0 : 24;
    row.Add(name + ".width", RelationKind::GreaterOrEqual, "", "", minimumWidth, 0);
    row.Add(name + ".height", RelationKind::GreaterOrEqual, "", "", minimumHeight, 0);
    if (index >= 0) {
      row.Add(name + ".width", RelationKind::Equal, "", "", 120, -100);
      row.Add(name + ".height", RelationKind::Equal, "", "", 24, -100);
      row.Add(name + ".width", RelationKind::LessOrEqual, "", "", 400, 0);
    }
  }
  solver.Solve();
  return solver.GetVariableInterval(solver.GetVariable("*.width", 0, true)).m_lower;
}

}  // namespace

int main() {
  const int sizes[] = {40, 400};
  double perChild[2] = {0, 0};
  for (int which = 0; which < 2; ++which) {
    const int children = sizes[which];
    const int rounds = children <= 40 ? 20 : 3;
    double width = 0;
    const double seconds = BestSeconds(rounds, [&] { width = SolveRow(children); });
    g_sink = width;
    perChild[which] = seconds / children;
    std::printf("%4d children: %9.3f ms per solve (container width %.0f)\n", children,
                seconds * 1000, width);
  }
  std::printf("per-child cost, 400 against 40: %.1fx (10x is quadratic growth)\n",
              perChild[1] / perChild[0]);
  return 0;
}
