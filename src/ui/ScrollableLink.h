// ScrollableLink.h - rings of scroll links that share one range and one position per axis.
//
// Each owner (a Scrollable) embeds one link per axis; linked rings keep equal copies of the
// range, and updates walk the ring from the link they start at. Threads: the GUI thread.
#pragma once

class ScrollableLink;

// The owner of scroll links: reports its extent and hears about shared changes.
class Scrollable {
 public:
  virtual ~Scrollable() = default;

  // The owner's extent along the link's axis; false (and nothing written) when it has none.
  virtual bool GetScrollRange(ScrollableLink& link, double& lower, double& upper, double& page);
  virtual void ScrollRangeChanged(ScrollableLink& link);
  virtual void ScrollPositionChanged(ScrollableLink& link);
};

class ScrollableLink {
 public:
  // A ring of one; range, page and position 0; clamped.
  explicit ScrollableLink(Scrollable* owner);
  // Leaves its ring; the owner must Detach earlier, while its Scrollable part exists.
  ~ScrollableLink();
  ScrollableLink(const ScrollableLink&) = delete;
  ScrollableLink& operator=(const ScrollableLink&) = delete;

  // Recomputes the ring's shared range from every owner and holds the positions inside it
  // (unless this link is unclamped).
  void UpdateRange();
  // Moves the whole ring, inside one autolayout batch.
  void SetPosition(double position);
  void ScrollBy(double delta) { SetPosition(m_position + delta); }
  // Joins b's ring into a's, right after a, then updates the range from a. Nothing when
  // they share a ring already.
  static void Link(ScrollableLink& a, ScrollableLink& b);
  // Leaves the ring; both the rest and this link are recomputed.
  void Unlink();
  // Clears the owner, then unlinks.
  void Detach();

  Scrollable* GetOwner() const { return m_owner; }
  double GetLower() const { return m_lower; }
  double GetUpper() const { return m_upper; }
  double GetPage() const { return m_page; }
  double GetPosition() const { return m_position; }
  bool IsUnclamped() const { return m_unclamped; }
  void SetUnclamped(bool unclamped) { m_unclamped = unclamped; }
  ScrollableLink* GetNext() const { return m_next; }
  bool IsAlone() const { return m_next == this; }

 private:
  bool IsInRingOf(const ScrollableLink& other) const;

  ScrollableLink* m_next;
  ScrollableLink* m_previous;
  Scrollable* m_owner;  // Null once detached.
  double m_upper = 0.0;
  double m_lower = 0.0;
  double m_page = 0.0;
  double m_position = 0.0;
  bool m_unclamped = false;
};
