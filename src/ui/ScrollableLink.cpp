// ScrollableLink.cpp - range updates, positions, joining and leaving scroll rings.
#include "ui/ScrollableLink.h"

#include "ui/UIElement.h"

#include <algorithm>

namespace {

// Equal values stay; a NaN on either side counts as different.
bool Differs(double a, double b) {
  return !(a == b);
}

}  // namespace

// Returning false makes UpdateRange skip this owner entirely, so a plain Scrollable adds nothing
// to the shared range.
bool Scrollable::GetScrollRange(ScrollableLink& /*link*/,
                                double& /*lower*/,
                                double& /*upper*/,
                                double& /*page*/) {
  return false;
}

void Scrollable::ScrollRangeChanged(ScrollableLink& /*link*/) {}

void Scrollable::ScrollPositionChanged(ScrollableLink& /*link*/) {}

ScrollableLink::ScrollableLink(Scrollable* owner)
    : m_next(this), m_previous(this), m_owner(owner) {}

ScrollableLink::~ScrollableLink() {
  if (!IsAlone()) {
    // The owner is cleared first, so recomputing the rest of the ring neither asks this owner for
    // its extent nor tells it of changes once its Scrollable part is gone.
    m_owner = nullptr;
    Unlink();
  }
}

// Walks other's ring once. It costs one step per member.
bool ScrollableLink::IsInRingOf(const ScrollableLink& other) const {
  const ScrollableLink* walk = &other;
  do {
    if (walk == this) {
      return true;
    }
    walk = walk->m_next;
  } while (walk != &other);
  return false;
}

void ScrollableLink::UpdateRange() {
  // The totals start at zero, so the shared range always includes 0. Owners reporting [5, 50] and
  // [20, 80] give [0, 80].
  double upper = 0.0;
  double lower = 0.0;
  double page = 0.0;
  ScrollableLink* link = this;
  do {
    if (link->m_owner != nullptr) {
      // The owner receives the running totals as its defaults. An owner that returns true without
      // writing leaves the totals as they were.
      double reportedLower = lower;
      double reportedUpper = upper;
      double reportedPage = page;
      if (link->m_owner->GetScrollRange(*link, reportedLower, reportedUpper, reportedPage)) {
        upper = std::max(upper, reportedUpper);
        lower = std::min(lower, reportedLower);
        page = std::max(page, reportedPage);
      }
    }
    link = link->m_next;
  } while (link != this);

  double position = m_position;
  bool clamped = false;
  // Only the unclamped flag of the link UpdateRange started from decides whether clamping happens.
  if (!m_unclamped) {
    if (position > upper) {
      position = upper;
      clamped = true;
    } else if (position < lower) {
      position = lower;
      clamped = true;
    }
  }

  link = this;
  do {
    ScrollableLink* next = link->m_next;  // An owner told of a change may not relink.
    if (Differs(link->m_upper, upper) || Differs(link->m_lower, lower) ||
        Differs(link->m_page, page)) {
      link->m_upper = upper;
      link->m_lower = lower;
      link->m_page = page;
      if (link->m_owner != nullptr) {
        link->m_owner->ScrollRangeChanged(*link);
      }
    }
    // Every position ends inside the new range, so no view stays scrolled past its content.
    double target = link->m_position;
    // When the starting link's position had to move, every link takes that one clamped position.
    // Otherwise each link is clamped on its own.
    if (clamped) {
      target = position;
    } else if (!m_unclamped) {
      if (target > upper) {
        target = upper;
      } else if (target < lower) {
        target = lower;
      }
    }
    if (Differs(link->m_position, target)) {
      link->m_position = target;
      if (link->m_owner != nullptr) {
        link->m_owner->ScrollPositionChanged(*link);
      }
    }
    link = next;
  } while (link != this);
}

void ScrollableLink::SetPosition(double position) {
  UIElement::BeginAutolayoutBatch();
  if (!m_unclamped) {
    // Clamps against this link's copy of the range. With a range of 0 to 100, 130 becomes 100 and
    // -5 becomes 0; a NaN ends as the lower bound.
    position = position > m_upper ? m_upper : std::max(m_lower, position);
  }
  ScrollableLink* link = this;
  do {
    ScrollableLink* next = link->m_next;
    if (Differs(link->m_position, position)) {
      link->m_position = position;
      if (link->m_owner != nullptr) {
        link->m_owner->ScrollPositionChanged(*link);
      }
    }
    link = next;
  } while (link != this);
  UIElement::EndAutolayoutBatch();
}

void ScrollableLink::Link(ScrollableLink& a, ScrollableLink& b) {
  // Splicing a link into its own ring would split the ring, so shared membership returns early.
  if (&a == &b || b.IsInRingOf(a)) {
    return;
  }
  // a, b, the rest of b's ring, then the rest of a's.
  ScrollableLink* aNext = a.m_next;
  // With rings a, x and b, y, the result is a, b, y, x.
  ScrollableLink* bLast = b.m_previous;
  a.m_next = &b;
  b.m_previous = &a;
  bLast->m_next = aNext;
  aNext->m_previous = bLast;
  a.UpdateRange();
}

void ScrollableLink::Unlink() {
  if (IsAlone()) {
    return;
  }
  // The pointers are rewired before any recomputation, so the departing owner's extent no longer
  // counts toward its old ring.
  ScrollableLink* formerNext = m_next;
  m_previous->m_next = m_next;
  m_next->m_previous = m_previous;
  m_next = this;
  m_previous = this;
  // The rest of the ring recomputes from the old next. This link then recomputes on its own, from
  // its owner alone, or to zeros once detached.
  formerNext->UpdateRange();
  UpdateRange();
}

void ScrollableLink::Detach() {
  m_owner = nullptr;
  Unlink();
}
