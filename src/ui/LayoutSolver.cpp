// LayoutSolver.cpp - interval constraint solver behind the constraint layout method.
#include "ui/LayoutSolver.h"

#include "graphics/GeometryMath.h"
#include "foundation/CXStringFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>

namespace {

using Relation = LayoutSolver::Relation;

constexpr double kExtraRangeLimit = 500000.0;
// A single-variable equality leaves just under a pixel of room, so that an integral
// variable still rounds to the constant.
constexpr double kEqualHalfWidth = 0.49999999;
// Lower may pass upper by this much before the bounds count as contradicting.
constexpr double kConflictSlack = 1.5;
constexpr int32_t kMaxSweeps = 129;
// Narrowing halves a wide interval; from this width on it shrinks by 1/16 per step.
constexpr double kHalvingWidth = 4.0;
constexpr size_t kMaxRelations = 0x10000;
constexpr size_t kMaxVariables = 0x10000;

bool IsDisabled(const Relation& relation) {
  return (relation.m_flags & LayoutSolver::kDisabled) != 0;
}

// x REL d alone: no other variable and no callable.
bool IsPlainSingleVariable(const Relation& relation) {
  return relation.m_y == 0 && relation.m_z == 0 && !relation.m_extraRange;
}

// Which sides of an interval a kind moves, and to what, for the right-hand side [a, b].
// The strict kinds step by a whole pixel.
struct BoundStep {
  bool m_movesLower = false;
  double m_lower = 0;
  bool m_movesUpper = false;
  double m_upper = 0;
};

BoundStep StepFor(RelationKind kind, double a, double b) {
  switch (kind) {
    case RelationKind::Less:
      return {false, 0, true, b - 1};
    case RelationKind::LessOrEqual:
      return {false, 0, true, b};
    case RelationKind::Equal:
      return {true, a, true, b};
    case RelationKind::GreaterOrEqual:
      return {true, a, false, 0};
    case RelationKind::Greater:
      return {true, a + 1, false, 0};
    default:
      return {};
  }
}

// The interval that kind with the constant d leaves of pair; used by pruning on scratch
// intervals, where no reasons are kept.
void ApplyToInterval(LayoutInterval& pair, RelationKind kind, double d) {
  if (std::isnan(d)) {
    return;  // No bound at all.
  }
  const BoundStep step = StepFor(kind, d, d);
  if (step.m_movesLower) {
    pair.m_lower = std::max(pair.m_lower, step.m_lower);
  }
  if (step.m_movesUpper) {
    pair.m_upper = std::min(pair.m_upper, step.m_upper);
  }
}

// The sign of a variable's coefficient when the relation is written t*x - y - z/g = d.
int CoefficientSign(const Relation& relation, uint16_t variable) {
  if (variable == relation.m_x) {
    return relation.m_coefficient > 0 ? 1 : -1;
  }
  if (variable == relation.m_y) {
    return -1;
  }
  return relation.m_divisor > 0 ? -1 : 1;
}

// Relations without a callable first; then by the number of variables; then equalities.
int RelationOrder(const Relation& relation) {
  const int variables = relation.m_y == 0 ? 0 : (relation.m_z == 0 ? 1 : 2);
  return (relation.m_extraRange ? 100 : 0) + variables * 10 +
         (relation.m_kind == RelationKind::Equal ? 0 : 1);
}

// Among equally narrow open variables: one with a preference first, then one with a narrowing
// target, so that a dropped preferred size is reached before variables that merely follow it
// (an edge tied to the size) pull towards 0.
int TieRank(const LayoutSolver::Variable& variable) {
  if (variable.m_preference != 0) {
    return 0;
  }
  return (variable.m_flags & LayoutSolver::kHasNarrowingTarget) != 0 ? 1 : 2;
}

// A variable that settles towards a dropped preferred size but has lost every bound on one
// side (its minimum was dropped as well) goes before the others of its split order, however
// wide: narrowed after them, it would take whatever they left it, down to the initial limit
// (a container edge minimised first left such a child a width far below 0).
bool IsUnboundedTowardsTarget(const LayoutSolver::Variable& variable) {
  return variable.m_preference == 0 &&
         (variable.m_flags & LayoutSolver::kHasNarrowingTarget) != 0 &&
         (variable.m_lower <= LayoutSolver::kInitialLower ||
          variable.m_upper >= LayoutSolver::kInitialUpper);
}

}  // namespace

RelationKind ConverseRelationKind(RelationKind kind) {
  switch (kind) {
    case RelationKind::Less:
      return RelationKind::Greater;
    case RelationKind::LessOrEqual:
      return RelationKind::GreaterOrEqual;
    case RelationKind::GreaterOrEqual:
      return RelationKind::LessOrEqual;
    case RelationKind::Greater:
      return RelationKind::Less;
    case RelationKind::Maximize:
      return RelationKind::Minimize;
    case RelationKind::Minimize:
      return RelationKind::Maximize;
    default:
      return kind;
  }
}

LayoutInterval IntervalScale(LayoutInterval pair, double coefficient) {
  if (coefficient == 1) {
    return pair;
  }
  double lower = std::min(pair.m_lower, pair.m_upper) * coefficient;
  double upper = std::max(pair.m_lower, pair.m_upper) * coefficient;
  if (coefficient < 0) {
    std::swap(lower, upper);
  }
  return {lower, upper};
}

LayoutInterval IntervalDivide(LayoutInterval pair, double divisor) {
  if (divisor == 1) {
    return pair;
  }
  LayoutInterval result{pair.m_lower / divisor, pair.m_upper / divisor};
  if (divisor < 0) {
    std::swap(result.m_lower, result.m_upper);
  }
  return result;
}

LayoutInterval IntervalAdd(LayoutInterval first, LayoutInterval second) {
  return {first.m_lower + std::min(second.m_lower, second.m_upper),
          first.m_upper + std::max(second.m_lower, second.m_upper)};
}

LayoutInterval IntervalSubtract(LayoutInterval first, LayoutInterval second) {
  return {first.m_lower - std::max(second.m_lower, second.m_upper),
          first.m_upper - std::min(second.m_lower, second.m_upper)};
}

int32_t ClampToInt32(double value) {
  return FloatToInt32(value);
}

int16_t AddPriorityOverride(int32_t priority, int32_t priorityOverride) {
  const int64_t sum = static_cast<int64_t>(priority) + priorityOverride;
  return static_cast<int16_t>(std::clamp<int64_t>(sum, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

static_assert(sizeof(LayoutSolver::Variable) == 32);
static_assert(sizeof(LayoutSolver::ReasonNode) == 4);

LayoutSolver::LayoutSolver() {
  m_relations.reserve(256);
  m_variables.reserve(256);
  m_variables.emplace_back();
}

uint16_t LayoutSolver::GetVariable(CXStringArgument name, uint8_t splitOrder, bool integral) {
  const auto found = m_names.find(name.AsStringView());
  if (found != m_names.end()) {
    return found->second;
  }
  if (m_variables.size() >= kMaxVariables) {
    LogFormatted1Str("LayoutSolver::GetVariable> no variable index left for '%s'", name);
    return 0;
  }
  Variable variable;
  variable.m_splitOrder = splitOrder;
  variable.m_flags = integral ? kIntegral : 0;
  m_variables.push_back(variable);
  const auto index = static_cast<uint16_t>(m_variables.size() - 1);
  m_names.emplace(CXString(name), index);
  return index;
}

uint16_t LayoutSolver::FindVariable(CXStringArgument name) const {
  const auto found = m_names.find(name.AsStringView());
  return found != m_names.end() ? found->second : 0;
}

void LayoutSolver::AddRelation(const Relation& relation) {
  if (m_relations.size() >= kMaxRelations) {
    LogFormatted1Str("LayoutSolver::AddRelation> relation list full, dropped '%s'",
                     relation.m_label);
    return;
  }
  m_relations.push_back(relation);
}

LayoutInterval LayoutSolver::GetVariableInterval(uint16_t index) const {
  if (index == 0 || index >= m_variables.size()) {
    return {0, 0};
  }
  return {m_variables[index].m_lower, m_variables[index].m_upper};
}

LayoutInterval LayoutSolver::GetVariableIntervalOrWhole(uint16_t index) const {
  if (index == 0 || index >= m_variables.size()) {
    return {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  }
  return {m_variables[index].m_lower, m_variables[index].m_upper};
}

CXString LayoutSolver::VariableName(uint16_t index) const {
  if (index == 0) {
    return CXString("<nil>");
  }
  for (const auto& [name, variable] : m_names) {
    if (variable == index) {
      return name;
    }
  }
  return CXString("<err>");
}

void LayoutSolver::ResetBounds() {
  ResetVariableBounds();
}

void LayoutSolver::Clear() {
  m_names.clear();
  m_variables.clear();
  m_relations.clear();
  m_reasonPool.clear();
  m_freeReasons = kNoReason;
  m_variables.emplace_back();
}

void LayoutSolver::SetDiagnostics(CXString containerDescription,
                                  bool reportEveryDrop,
                                  bool reportUnmeasuredDrop) {
  m_containerDescription = std::move(containerDescription);
  m_reportEveryDrop = reportEveryDrop;
  m_reportUnmeasuredDrop = reportUnmeasuredDrop;
}

// ---- Reasons ----

uint16_t LayoutSolver::NewReason(uint16_t relation) {
  uint16_t node = m_freeReasons;
  if (node != kNoReason) {
    m_freeReasons = m_reasonPool[node].m_next;
  } else {
    if (m_reasonPool.size() >= kMaxReasonNodes) {
      return kNoReason;  // Pool full: this reason goes unrecorded.
    }
    node = static_cast<uint16_t>(m_reasonPool.size());
    m_reasonPool.emplace_back();
  }
  m_reasonPool[node] = {relation, kNoReason};
  return node;
}

void LayoutSolver::FreeReasons(uint16_t& head) {
  if (head == kNoReason) {
    return;
  }
  uint16_t tail = head;
  while (m_reasonPool[tail].m_next != kNoReason) {
    tail = m_reasonPool[tail].m_next;
  }
  m_reasonPool[tail].m_next = m_freeReasons;
  m_freeReasons = head;
  head = kNoReason;
}

void LayoutSolver::AppendReason(uint16_t& head, uint16_t relation) {
  uint16_t* link = &head;
  while (*link != kNoReason) {
    if (m_reasonPool[*link].m_relation == relation) {
      return;
    }
    link = &m_reasonPool[*link].m_next;
  }
  // NewReason may grow the pool, so the link is found again afterwards.
  const uint16_t node = NewReason(relation);
  if (node == kNoReason) {
    return;
  }
  link = &head;
  while (*link != kNoReason) {
    link = &m_reasonPool[*link].m_next;
  }
  *link = node;
}

void LayoutSolver::ResetVariableBounds() {
  for (Variable& variable : m_variables) {
    variable.m_lower = kInitialLower;
    variable.m_upper = kInitialUpper;
    variable.m_lowerReasons = kNoReason;
    variable.m_upperReasons = kNoReason;
    // The single-variable bits describe the reason lists, which are now empty.
    variable.m_flags &= static_cast<uint8_t>(~(kLowerSingleVariable | kUpperSingleVariable));
  }
  m_reasonPool.clear();
  m_freeReasons = kNoReason;
}

// ---- Propagation ----

bool LayoutSolver::ApplyBound(uint16_t index,
                              RelationKind kind,
                              double a,
                              double b,
                              uint16_t relation,
                              bool singleVariable) {
  if (!(a <= b)) {
    return false;  // An empty right-hand side, or not a number.
  }
  const BoundStep step = StepFor(kind, a, b);
  Variable& variable = m_variables[index];
  const double oldLower = variable.m_lower;
  const double oldUpper = variable.m_upper;
  auto update = [&](double& bound, uint16_t& reasons, uint8_t singleFlag, double limit,
                    bool tightens) {
    if (tightens) {
      bound = limit;
      if (m_trackReasons) {
        FreeReasons(reasons);
        reasons = NewReason(relation);
        variable.m_flags = static_cast<uint8_t>(singleVariable ? (variable.m_flags | singleFlag)
                                                               : (variable.m_flags & ~singleFlag));
      }
      return;
    }
    if (limit != bound || !m_trackReasons) {
      return;
    }
    // A bound held by a single-variable relation is not blamed on relations between
    // variables that merely meet it.
    if (!singleVariable && (variable.m_flags & singleFlag) != 0) {
      return;
    }
    AppendReason(reasons, relation);
    if (singleVariable) {
      variable.m_flags |= singleFlag;
    }
  };
  if (step.m_movesLower) {
    update(variable.m_lower, variable.m_lowerReasons, kLowerSingleVariable, step.m_lower,
           step.m_lower > variable.m_lower);
  }
  if (step.m_movesUpper) {
    update(variable.m_upper, variable.m_upperReasons, kUpperSingleVariable, step.m_upper,
           step.m_upper < variable.m_upper);
  }
  return variable.m_lower != oldLower || variable.m_upper != oldUpper;
}

LayoutInterval LayoutSolver::SingleVariableRange(const Relation& relation) const {
  const double d = relation.m_constant;
  if (relation.m_extraRange) {
    double p = 0;
    double q = 0;
    relation.m_extraRange(p, q);
    p = std::clamp(p, -kExtraRangeLimit, kExtraRangeLimit);
    q = std::clamp(q, -kExtraRangeLimit, kExtraRangeLimit);
    return {d + std::min(p, q), d + std::max(p, q)};
  }
  // An integral variable takes the constant itself: the half pixel either side would
  // otherwise reach the variables tied to it, whose own rounding then no longer adds up
  // (a 120-wide child placed after another one ended 119 wide).
  if (relation.m_kind == RelationKind::Equal && d != 0 &&
      (m_variables[relation.m_x].m_flags & kIntegral) == 0) {
    return {d - kEqualHalfWidth, d + kEqualHalfWidth};
  }
  return {d, d};
}

bool LayoutSolver::Revise(uint16_t relationIndex, int32_t sweep) {
  // Copies, not references: the extra range may look variables up and so grow the list.
  const Relation& relation = m_relations[relationIndex];
  const RelationKind kind = relation.m_kind;
  const RelationKind converse = ConverseRelationKind(kind);
  const uint16_t x = relation.m_x;
  const uint16_t y = relation.m_y;
  const uint16_t z = relation.m_z;
  const double d = relation.m_constant;
  const double t = relation.m_coefficient;
  const double g = relation.m_divisor;

  auto apply = [&](uint16_t variable, RelationKind appliedKind, LayoutInterval rhs,
                   bool singleVariable) {
    if (ApplyBound(variable, appliedKind, rhs.m_lower, rhs.m_upper, relationIndex,
                   singleVariable)) {
      m_variables[variable].m_lastChangeSweep = sweep + 1;
      m_sweepChanged = true;
      QueueRelationsOf(variable, relationIndex);
    }
    const Variable& applied = m_variables[variable];
    return applied.m_lower > applied.m_upper + kConflictSlack;
  };
  auto bounds = [this](uint16_t variable) {
    return LayoutInterval{m_variables[variable].m_lower, m_variables[variable].m_upper};
  };

  if (y == 0) {
    return apply(x, kind, SingleVariableRange(relation), true);
  }
  if (z == 0) {
    const LayoutInterval yBounds = bounds(y);
    if (apply(x, kind, {yBounds.m_lower + d, yBounds.m_upper + d}, false)) {
      return true;
    }
    const LayoutInterval xBounds = bounds(x);
    return apply(y, converse, {xBounds.m_lower - d, xBounds.m_upper - d}, false);
  }

  const LayoutInterval zQuotient = IntervalDivide(bounds(z), g);
  const double zMin = std::min(zQuotient.m_lower, zQuotient.m_upper);
  const double zMax = std::max(zQuotient.m_lower, zQuotient.m_upper);
  LayoutInterval yBounds = bounds(y);
  if (apply(x, kind, IntervalDivide({d + zMin + yBounds.m_lower, d + zMax + yBounds.m_upper}, t),
            false)) {
    return true;
  }
  const LayoutInterval xScaled = IntervalScale(bounds(x), t);
  if (apply(y, converse, {xScaled.m_lower - d - zMax, xScaled.m_upper - d - zMin}, false)) {
    return true;
  }
  yBounds = bounds(y);
  return apply(
      z, converse,
      IntervalScale({xScaled.m_lower - d - yBounds.m_upper, xScaled.m_upper - d - yBounds.m_lower},
                    g),
      false);
}

void LayoutSolver::IndexRelationsByVariable() {
  const size_t variables = m_variables.size();
  m_relationsOfStart.assign(variables + 1, 0);
  auto forEachVariable = [this](auto&& visit) {
    for (size_t index = 0; index < m_relations.size(); ++index) {
      const Relation& relation = m_relations[index];
      visit(relation.m_x, index);
      if (relation.m_y != 0 && relation.m_y != relation.m_x) {
        visit(relation.m_y, index);
      }
      if (relation.m_z != 0 && relation.m_z != relation.m_x && relation.m_z != relation.m_y) {
        visit(relation.m_z, index);
      }
    }
  };
  forEachVariable([this](uint16_t variable, size_t) { ++m_relationsOfStart[variable + 1]; });
  for (size_t variable = 0; variable < variables; ++variable) {
    m_relationsOfStart[variable + 1] += m_relationsOfStart[variable];
  }
  m_relationsOf.resize(m_relationsOfStart[variables]);
  std::vector<uint32_t> filled(m_relationsOfStart.begin(), m_relationsOfStart.end() - 1);
  forEachVariable([this, &filled](uint16_t variable, size_t index) {
    m_relationsOf[filled[variable]++] = static_cast<uint16_t>(index);
  });
  const size_t words = (m_relations.size() + 63) / 64;
  m_dueNow.assign(words, 0);
  m_dueNext.assign(words, 0);
  m_alwaysDue.assign(words, 0);
  for (size_t index = 0; index < m_relations.size(); ++index) {
    if (m_relations[index].m_extraRange) {
      m_alwaysDue[index / 64] |= uint64_t{1} << (index % 64);
    }
  }
}

void LayoutSolver::QueueRelationsOf(uint16_t variable, uint16_t revising) {
  if (variable + size_t{1} >= m_relationsOfStart.size()) {
    return;  // Made by a callable during the solve: no relation names it.
  }
  for (uint32_t entry = m_relationsOfStart[variable]; entry < m_relationsOfStart[variable + 1];
       ++entry) {
    const uint16_t index = m_relationsOf[entry];
    const uint64_t bit = uint64_t{1} << (index % 64);
    m_dueNext[index / 64] |= bit;
    if (index > revising) {
      m_dueNow[index / 64] |= bit;
    }
  }
}

bool LayoutSolver::Propagate(uint16_t narrowed) {
  // After a narrowing from a settled state only the narrowed variable counts as moved: every
  // other relation was revised after its variables last changed, so revising it again changes
  // nothing, and skipping it gives the same bounds and reasons as a full first sweep.
  const bool everything = narrowed == 0 || !m_settled;
  for (Variable& variable : m_variables) {
    variable.m_lastChangeSweep = everything ? 0 : -1;
  }
  std::fill(m_dueNow.begin(), m_dueNow.end(), 0);
  std::fill(m_dueNext.begin(), m_dueNext.end(), 0);
  if (everything) {
    for (size_t index = 0; index < m_relations.size(); ++index) {
      m_dueNow[index / 64] |= uint64_t{1} << (index % 64);
    }
  } else {
    // Every relation of the narrowed variable, the first one included.
    m_variables[narrowed].m_lastChangeSweep = 0;
    QueueRelationsOf(narrowed, 0);
    m_dueNow.swap(m_dueNext);
  }
  m_settled = false;
  if (m_relations.empty()) {
    m_settled = true;
    return false;
  }
  for (int32_t sweep = 0; sweep < kMaxSweeps; ++sweep) {
    m_sweepChanged = false;
    for (size_t word = 0; word < m_dueNow.size(); ++word) {
      m_dueNow[word] |= m_alwaysDue[word];
    }
    // Relations in list order, as a walk over the whole list would reach them; a change
    // queues the later relations of the moved variable into this sweep and all of them into
    // the next. The test below decides, as such a walk would, whether each is revised.
    for (size_t word = 0; word < m_dueNow.size(); ++word) {
      while (m_dueNow[word] != 0) {
        const int bit = std::countr_zero(m_dueNow[word]);
        m_dueNow[word] &= m_dueNow[word] - 1;
        const size_t index = word * 64 + static_cast<size_t>(bit);
        const Relation& relation = m_relations[index];
        if (IsDisabled(relation)) {
          continue;
        }
        // The first sweep revises everything that may have moved; later ones only relations
        // whose variables moved in the sweep before (x) or since (y, z), and those with a
        // callable, whose range may follow variables the relation does not name.
        const int32_t xChange = m_variables[relation.m_x].m_lastChangeSweep;
        const bool due =
            (sweep == 0 && (everything || xChange >= 0)) || xChange == sweep ||
            (relation.m_y != 0 && m_variables[relation.m_y].m_lastChangeSweep >= sweep) ||
            (relation.m_z != 0 && m_variables[relation.m_z].m_lastChangeSweep >= sweep) ||
            static_cast<bool>(relation.m_extraRange);
        if (due && Revise(static_cast<uint16_t>(index), sweep)) {
          return true;
        }
      }
    }
    if (!m_sweepChanged) {
      m_settled = true;
      break;
    }
    m_dueNow.swap(m_dueNext);
    std::fill(m_dueNext.begin(), m_dueNext.end(), 0);
  }
  return false;
}

// ---- Preparing the problem ----

void LayoutSolver::DisableRelationsOutsideVariables() {
  const size_t count = m_variables.size();
  for (Relation& relation : m_relations) {
    if (relation.m_x >= count || relation.m_y >= count || relation.m_z >= count) {
      relation.m_flags |= kDisabled;
    }
  }
}

void LayoutSolver::PrepareMarkers() {
  for (Relation& relation : m_relations) {
    if (IsDisabled(relation)) {
      continue;
    }
    Variable& variable = m_variables[relation.m_x];
    switch (relation.m_kind) {
      case RelationKind::Maximize:
        variable.m_preference = static_cast<int8_t>(std::min(variable.m_preference + 1, 127));
        relation.m_flags |= kDisabled;
        break;
      case RelationKind::Minimize:
        variable.m_preference = static_cast<int8_t>(std::max(variable.m_preference - 1, -128));
        relation.m_flags |= kDisabled;
        break;
      case RelationKind::Flexible: {
        relation.m_flags |= kDisabled;
        const uint16_t x = relation.m_x;
        for (Relation& other : m_relations) {
          if (other.m_x == x && other.m_y == 0 && other.m_z == 0) {
            other.m_kind = RelationKind::GreaterOrEqual;
            other.m_constant = 0;
            other.m_extraRange = nullptr;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  for (Relation& relation : m_relations) {
    if (relation.m_coefficient == 0 || relation.m_divisor == 0) {
      relation.m_flags |= kDisabled;
    }
  }
}

void LayoutSolver::DropRelation(Relation& relation) {
  relation.m_flags |= kDisabled;
  if (relation.m_kind != RelationKind::Equal || !IsPlainSingleVariable(relation) ||
      std::isnan(relation.m_constant)) {
    return;
  }
  // Every interval lies inside the initial one, so a farther target narrows alike.
  Variable& variable = m_variables[relation.m_x];
  variable.m_flags |= kHasNarrowingTarget;
  variable.m_narrowingTarget =
      static_cast<float>(std::clamp(relation.m_constant, kInitialLower, kInitialUpper));
}

void LayoutSolver::PruneSingleVariableRelations() {
  std::vector<uint16_t> single;
  for (size_t index = 0; index < m_relations.size(); ++index) {
    if (IsPlainSingleVariable(m_relations[index])) {
      single.push_back(static_cast<uint16_t>(index));
    }
  }
  std::stable_sort(single.begin(), single.end(), [this](uint16_t first, uint16_t second) {
    return m_relations[first].m_x < m_relations[second].m_x;
  });
  size_t begin = 0;
  while (begin < single.size()) {
    size_t end = begin + 1;
    while (end < single.size() && m_relations[single[end]].m_x == m_relations[single[begin]].m_x) {
      ++end;
    }
    for (size_t a = begin; a < end; ++a) {
      for (size_t b = begin; b < end; ++b) {
        Relation& first = m_relations[single[a]];
        Relation& second = m_relations[single[b]];
        if (a == b || IsDisabled(first) || IsDisabled(second) ||
            first.m_priority < second.m_priority) {
          continue;
        }
        LayoutInterval scratch{kInitialLower, kInitialUpper};
        ApplyToInterval(scratch, first.m_kind, first.m_constant);
        const LayoutInterval afterFirst = scratch;
        ApplyToInterval(scratch, second.m_kind, second.m_constant);
        const bool implied =
            scratch.m_lower == afterFirst.m_lower && scratch.m_upper == afterFirst.m_upper;
        const bool contradicts = scratch.m_lower > scratch.m_upper + kConflictSlack;
        if (implied || contradicts) {
          DropRelation(second);
        }
      }
    }
    begin = end;
  }
}

void LayoutSolver::Compact() {
  std::vector<bool> keep(m_variables.size(), false);
  keep[0] = true;
  for (const Relation& relation : m_relations) {
    if (IsDisabled(relation)) {
      continue;
    }
    if ((relation.m_flags & kWeakHold) == 0) {
      keep[relation.m_x] = true;
    }
    keep[relation.m_y] = true;
    keep[relation.m_z] = true;
  }
  for (Relation& relation : m_relations) {
    if (!IsDisabled(relation) && (relation.m_flags & kWeakHold) != 0 && !keep[relation.m_x]) {
      relation.m_flags |= kDisabled;
    }
  }
  std::erase_if(m_relations, [](const Relation& relation) { return IsDisabled(relation); });

  std::vector<uint16_t> renumbered(m_variables.size(), 0);
  size_t kept = 0;
  for (size_t index = 0; index < m_variables.size(); ++index) {
    if (!keep[index]) {
      continue;
    }
    renumbered[index] = static_cast<uint16_t>(kept);
    m_variables[kept] = m_variables[index];
    ++kept;
  }
  m_variables.resize(kept);
  for (auto entry = m_names.begin(); entry != m_names.end();) {
    if (!keep[entry->second]) {
      entry = m_names.erase(entry);
      continue;
    }
    entry->second = renumbered[entry->second];
    ++entry;
  }
  for (Relation& relation : m_relations) {
    relation.m_x = renumbered[relation.m_x];
    relation.m_y = renumbered[relation.m_y];
    relation.m_z = renumbered[relation.m_z];
  }
}

void LayoutSolver::SortRelations() {
  std::stable_sort(m_relations.begin(), m_relations.end(),
                   [](const Relation& first, const Relation& second) {
                     return RelationOrder(first) < RelationOrder(second);
                   });
}

// ---- Search ----

bool LayoutSolver::Relax(uint16_t conflicting) {
  // (variable, upper side) pairs whose bounds fed the conflict, breadth first.
  std::deque<std::pair<uint16_t, bool>> queue{{conflicting, true}, {conflicting, false}};
  std::vector<bool> visited(m_variables.size() * 2, false);
  int32_t lowest = std::numeric_limits<int32_t>::max();
  std::vector<uint16_t> candidates;
  while (!queue.empty()) {
    const auto [variable, upperSide] = queue.front();
    queue.pop_front();
    const Variable& bounds = m_variables[variable];
    for (uint16_t node = upperSide ? bounds.m_upperReasons : bounds.m_lowerReasons;
         node != kNoReason; node = m_reasonPool[node].m_next) {
      const uint16_t relationIndex = m_reasonPool[node].m_relation;
      const Relation& relation = m_relations[relationIndex];
      if (relation.m_priority < lowest) {
        lowest = relation.m_priority;
        candidates.assign(1, relationIndex);
      } else if (relation.m_priority == lowest) {
        candidates.push_back(relationIndex);
      }
      const int variableSign = CoefficientSign(relation, variable);
      for (const uint16_t other : {relation.m_x, relation.m_y, relation.m_z}) {
        if (other == 0) {
          continue;
        }
        // Opposite signs move together: other's same side supported this bound.
        bool side = upperSide;
        if (other != variable && CoefficientSign(relation, other) == variableSign) {
          side = !upperSide;
        }
        const size_t key = static_cast<size_t>(other) * 2 + (side ? 1 : 0);
        if (!visited[key]) {
          visited[key] = true;
          queue.emplace_back(other, side);
        }
      }
    }
  }
  if (candidates.empty()) {
    return false;
  }
  DropRelation(m_relations[candidates.front()]);
  return true;
}

void LayoutSolver::Narrow(Variable& variable) {
  double target = 0;
  if (variable.m_preference < 0) {
    target = variable.m_lower;
  } else if (variable.m_preference > 0) {
    target = variable.m_upper;
  } else {
    const double point =
        (variable.m_flags & kHasNarrowingTarget) != 0 ? variable.m_narrowingTarget : 0.0;
    target = std::min(variable.m_upper, std::max(variable.m_lower, point));
  }
  double below = target - variable.m_lower;
  double above = variable.m_upper - target;
  if (variable.m_upper > variable.m_lower + kHalvingWidth) {
    below *= 0.5;
    above *= 0.5;
  } else {
    below = below * 15 * 0.0625;
    above = above * 15 * 0.0625;
  }
  variable.m_lower = target - below;
  variable.m_upper = target + above;
}

LayoutSolver::Scan LayoutSolver::ScanVariables() const {
  Scan scan;
  for (size_t index = 1; index < m_variables.size(); ++index) {
    const Variable& variable = m_variables[index];
    if (variable.m_lower >= variable.m_upper + kConflictSlack) {
      if (scan.m_conflicting == 0) {
        scan.m_conflicting = static_cast<uint16_t>(index);
      }
      continue;
    }
    if (variable.m_upper < variable.m_lower + 1) {
      continue;  // Settled.
    }
    if (scan.m_open == 0) {
      scan.m_open = static_cast<uint16_t>(index);
      continue;
    }
    // Smallest split order, then one left unbounded while it has a target, then the
    // narrowest, then the tie rank; else the lowest index.
    const Variable& best = m_variables[scan.m_open];
    const double width = variable.m_upper - variable.m_lower;
    const double bestWidth = best.m_upper - best.m_lower;
    bool better = false;
    if (variable.m_splitOrder != best.m_splitOrder) {
      better = variable.m_splitOrder < best.m_splitOrder;
    } else if (IsUnboundedTowardsTarget(variable) != IsUnboundedTowardsTarget(best)) {
      better = IsUnboundedTowardsTarget(variable);
    } else if (width != bestWidth) {
      better = width < bestWidth;
    } else {
      better = TieRank(variable) < TieRank(best);
    }
    if (better) {
      scan.m_open = static_cast<uint16_t>(index);
    }
  }
  return scan;
}

void LayoutSolver::Solve() {
  DisableRelationsOutsideVariables();
  PrepareMarkers();
  PruneSingleVariableRelations();
  Compact();
  SortRelations();
  IndexRelationsByVariable();

  uint16_t narrowed = 0;
  for (;;) {
    static_cast<void>(Propagate(narrowed));  // The scan below finds any conflict it stopped at.
    narrowed = 0;
    const Scan scan = ScanVariables();
    if (scan.m_conflicting != 0 && Relax(scan.m_conflicting)) {
      ResetVariableBounds();
      continue;
    }
    if (scan.m_open == 0) {
      break;
    }
    Narrow(m_variables[scan.m_open]);
    narrowed = scan.m_open;
  }

  // Integral variables end on the whole number nearest their middle, halves away from zero.
  for (Variable& variable : m_variables) {
    if ((variable.m_flags & kIntegral) == 0) {
      continue;
    }
    const double middle = (variable.m_lower + variable.m_upper) * 0.5;
    const double rounded = middle > 0 ? std::floor(middle + 0.5) : std::ceil(middle - 0.5);
    variable.m_lower = rounded;
    variable.m_upper = rounded;
  }
}
