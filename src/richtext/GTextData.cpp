// GTextData.cpp - construction, content, styles and runs, line lookups, options, events and
// views of the rich-text document.
#include "richtext/GTextData.h"

#include "concurrency/CXGenericEventKinds.h"
#include "foundation/CXGenericEvent.h"

#include <algorithm>
#include <cstring>

// ---- Style records ----

GTextData::ntexi_style::ntexi_style(const ntexi_style& other)
    : m_fontName(other.m_fontName),
      m_flags(other.m_flags),
      m_size(other.m_size),
      m_textColor(other.m_textColor),
      m_backgroundColor(other.m_backgroundColor),
      m_tabStops(other.m_tabStops),
      m_tabInterval(other.m_tabInterval),
      m_firstLineIndent(other.m_firstLineIndent),
      m_continuationIndent(other.m_continuationIndent),
      m_pairs(other.m_pairs),
      m_lineHeight(other.m_lineHeight),
      m_ascent(other.m_ascent),
      m_resolved(other.m_resolved) {}

// The width cache is not copied but cleared, so no widths measured for the old style remain after
// the assignment.
GTextData::ntexi_style& GTextData::ntexi_style::operator=(const ntexi_style& other) {
  if (this == &other) {
    return *this;
  }
  m_fontName = other.m_fontName;
  m_flags = other.m_flags;
  m_size = other.m_size;
  m_textColor = other.m_textColor;
  m_backgroundColor = other.m_backgroundColor;
  m_tabStops = other.m_tabStops;
  m_tabInterval = other.m_tabInterval;
  m_firstLineIndent = other.m_firstLineIndent;
  m_continuationIndent = other.m_continuationIndent;
  m_pairs = other.m_pairs;
  m_lineHeight = other.m_lineHeight;
  m_ascent = other.m_ascent;
  m_resolved = other.m_resolved;
  m_widthCache.clear();
  return *this;
}

// The line height, ascent, resolved state and width cache are left out of the comparison. Styles
// that differ only there intern to one entry.
bool GTextData::ntexi_style::SameAs(const ntexi_style& other) const {
  return m_fontName == other.m_fontName && m_flags == other.m_flags && m_size == other.m_size &&
         CXColor::Equals(m_textColor, other.m_textColor) &&
         CXColor::Equals(m_backgroundColor, other.m_backgroundColor) &&
         m_tabInterval == other.m_tabInterval && m_firstLineIndent == other.m_firstLineIndent &&
         m_continuationIndent == other.m_continuationIndent && m_pairs == other.m_pairs &&
         m_tabStops == other.m_tabStops;
}

// ---- Construction ----

std::atomic<int64_t> GTextData::s_made{0};
// Construction and destruction counters. Relaxed order is enough, since each is only a count.
std::atomic<int64_t> GTextData::s_deleted{0};

GTextData::GTextData() : GTextData(Seams()) {}

// The measurer falls back to GetFontMeasure when the seams give none. The insertion style is
// filled and resolved first, because ResetStyles interns it as style 0 of the single run.
GTextData::GTextData(const Seams& seams)
    : m_undo(seams.undoClock),
      m_measure(seams.measure != nullptr ? seams.measure : &GetFontMeasure()) {
  m_insertionStyle.m_tabInterval = 12;
  m_insertionStyle.m_fontName = "Times New Roman";
  m_insertionStyle.m_size = 12;
  ResolveRunFont(m_insertionStyle);
  ResetStyles();
  LayoutLines(-1);
  s_made.fetch_add(1, std::memory_order_relaxed);
}

GTextData::~GTextData() {
  // The events hold pointers into m_serials, so they are deleted before the members go.
  DeleteEvents();  // The events watch m_serials.
  s_deleted.fetch_add(1, std::memory_order_relaxed);
}

// Run list invariant: entry 0 starts at 0, and the last entry is the kEndMarker sentinel that
// closes the final run. m_runCache is reset because old indices no longer apply.
void GTextData::ResetStyles() {
  m_styles.clear();
  m_runs.clear();
  m_runCache = 0;
  InternStyle(m_insertionStyle);
  m_runs.push_back(RunEntry{0, 0});
  m_runs.push_back(RunEntry{kEndMarker, 0});
}

// Null bytes or a negative length give empty text. Identical content returns at once and keeps the
// undo history. Any other text clears it, since the snapshots describe the old text, and resets
// styles, selection and anchor to 0.
void GTextData::SetText(const char* bytes, int64_t length) {
  if (bytes == nullptr || length < 0) {
    length = 0;
  }
  // When the length is 0, memcmp is skipped, because bytes may be null.
  if (length == m_text.GetLength() &&
      (length == 0 || std::memcmp(bytes, m_text.GetData(), static_cast<size_t>(length)) == 0)) {
    return;
  }
  m_undo.Clear();
  m_text.Assign(bytes, length);
  ResetStyles();
  m_selectionStart = 0;
  m_selectionEnd = 0;
  m_anchor = 0;
  MarkLinesDirty(0);
  MarkLinesDirty(kEndMarker);
  m_changedUpTo = kEndMarker;
  LayoutLines(-1);
  RaiseEvent(kSelectionChangedEvent);
}

// The position is clamped: -3 gives the whole text, and a position past the end gives an empty
// view.
CXStringArgument GTextData::GetTextFrom(TextPosition p) const {
  p = std::clamp<int64_t>(p, 0, GetLength());
  return m_text.GetView(p, GetLength());
}

// Both ends are clamped, and an empty or inverted range such as 5 to 2 gives an empty string.
CXString GTextData::GetTextRange(TextPosition from, TextPosition to) const {
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, GetLength());
  if (from >= to) {
    return CXString();
  }
  return CXString::FromBytes(m_text.GetData() + from, to - from);
}

// The search starts at from and wraps to the start. In "abcab", searching for "ab" from 2 finds 3;
// from 4, which is past lastStart 3, the search starts at 0 and finds 0. An empty needle, a needle
// longer than the text, or no match gives -1.
GTextData::TextPosition GTextData::FindText(TextPosition from, CXStringArgument needle) const {
  const int64_t n = needle.GetLength();
  const int64_t length = GetLength();
  if (n == 0 || n > length) {
    return -1;
  }
  const int64_t lastStart = length - n;
  int64_t start = std::max<int64_t>(from, 0);
  if (start > lastStart) {
    start = 0;
  }
  const char* text = m_text.GetData();
  int64_t p = start;
  do {
    if (std::memcmp(text + p, needle.GetData(), static_cast<size_t>(n)) == 0) {
      return p;
    }
    // After lastStart the search wraps to 0; it stops when it comes back to start.
    p = p == lastStart ? 0 : p + 1;
  } while (p != start);
  return -1;
}

// ---- Selection ----

void GTextData::GetSelection(TextPosition& start, TextPosition& end) const {
  start = m_selectionStart;
  end = m_selectionEnd;
}

// The caret is the end that is not the anchor. When the start is the anchor, or the selection is
// empty, it is the end.
GTextData::TextPosition GTextData::GetCaret() const {
  return m_selectionStart != m_anchor ? m_selectionStart : m_selectionEnd;
}

// The two arguments may come in either order and are clamped to the text. An empty selection puts
// the anchor there. A range containing neither end as the anchor moves it to hi: with the anchor
// at 5, (2,3) sets anchor 3 and caret 2, while (5,9) keeps anchor 5 with caret 9.
void GTextData::SetSelection(TextPosition a, TextPosition b, bool rememberCaretX) {
  const int64_t length = GetLength();
  const TextPosition lo = std::clamp<int64_t>(std::min(a, b), 0, length);
  const TextPosition hi = std::clamp<int64_t>(std::max(a, b), 0, length);
  if (lo == hi) {
    m_anchor = lo;
  } else if (lo != m_anchor && hi != m_anchor) {
    m_anchor = hi;
  }
  // The anchor is updated before this check, so it can change even when the range stays the same.
  if (lo == m_selectionStart && hi == m_selectionEnd) {
    return;
  }
  // With deferred layout, views are not asked to hide the caret or refresh. RememberCaretX is
  // still sent.
  const bool deferred = (m_flags & GTextDataOptionFlags::LayoutDeferred) != 0;
  if (!deferred) {
    NotifyViews(&GTextDataView::HideCaret);
  }
  m_selectionStart = lo;
  m_selectionEnd = hi;
  if (!deferred) {
    NotifyViews(&GTextDataView::Refresh);
  }
  if (rememberCaretX) {
    NotifyViews(&GTextDataView::RememberCaretX);
  }
  TakeInsertionStyleFromText();
  RaiseEvent(kSelectionChangedEvent);
}

// The insertion style is taken from the run holding the position PrevCharStart gives for the
// selection start.
void GTextData::TakeInsertionStyleFromText() {
  if ((m_flags & GTextDataOptionFlags::FixedInsertionStyle) != 0) {
    return;
  }
  int64_t run = FindRun(PrevCharStart(m_selectionStart));
  // An embedded object never gives its style to typed text: take the following run's.
  while (run + 1 < static_cast<int64_t>(m_runs.size()) - 1 &&
         (GetStyle(m_runs[static_cast<size_t>(run)].m_style).m_flags &
          GTextDataStyleFlags::EmbeddedObject) != 0) {
    // The condition on run + 1 stops this before the end sentinel, so the last real run is used
    // even when it is an embedded object.
    ++run;
  }
  m_insertionStyle = GetStyle(m_runs[static_cast<size_t>(run)].m_style);
}

// ---- Styles and runs ----

void GTextData::SetInsertionStyle(const ntexi_style& style) {
  // The style is resolved, like every style the document keeps.
  m_insertionStyle = style;
  ResolveRunFont(m_insertionStyle);
}

// A linear search, so equal styles always share one index. CoalesceRuns can then compare runs by
// index, and indices stay valid until ResetStyles.
int64_t GTextData::InternStyle(const ntexi_style& style) {
  for (size_t i = 0; i < m_styles.size(); ++i) {
    if (m_styles[i]->SameAs(style)) {
      return static_cast<int64_t>(i);
    }
  }
  auto copy = std::make_unique<ntexi_style>(style);
  ResolveRunFont(*copy);
  m_styles.push_back(std::move(copy));
  return static_cast<int64_t>(m_styles.size()) - 1;
}

// The cached run is checked first. Otherwise a binary search runs over the entries before the
// sentinel. With starts {0, 4, 9, end}, p = 6 gives the first start above 6 at index 2, so run 1.
int64_t GTextData::FindRun(TextPosition p) const {
  p = std::clamp<int64_t>(p, 0, GetLength());
  const int64_t count = static_cast<int64_t>(m_runs.size());
  // Clamping to count − 2 keeps i + 1 at most the sentinel.
  int64_t i = std::clamp<int64_t>(m_runCache, 0, count - 2);
  const auto startOf = [this](int64_t index) { return m_runs[static_cast<size_t>(index)].m_start; };
  if (startOf(i) <= p && startOf(i + 1) > p) {
    return i;
  }
  // The last entry whose start is at or before p (the entry at 0 always qualifies).
  const auto it =
      std::upper_bound(m_runs.begin(), m_runs.end() - 1, p,
                       [](TextPosition value, const RunEntry& run) { return value < run.m_start; });
  i = std::max<int64_t>(0, (it - m_runs.begin()) - 1);
  m_runCache = i;
  return i;
}

const GTextData::ntexi_style& GTextData::StyleAt(TextPosition p) const {
  return GetStyle(m_runs[static_cast<size_t>(FindRun(p))].m_style);
}

// There is no split at 0, at the end of the text, or at an existing boundary. The new entry copies
// the style, so the text looks the same until it is restyled.
void GTextData::SplitRunAt(TextPosition p) {
  if (p <= 0 || p >= GetLength()) {
    return;
  }
  const int64_t i = FindRun(p);
  if (m_runs[static_cast<size_t>(i)].m_start == p) {
    return;
  }
  m_runs.insert(m_runs.begin() + i + 1, RunEntry{p, m_runs[static_cast<size_t>(i)].m_style});
}

// The walk goes backwards, so erasing an entry does not shift those still to visit. last + 1 lets
// the run after the range merge with it, and the clamp to size − 2 keeps the sentinel out. With
// {0:A, 4:B, 9:B, end}, the entry at 9 is erased.
void GTextData::CoalesceRuns(int64_t first, int64_t last) {
  // Entries [first, last] and their neighbours: an entry whose start repeats its
  // predecessor's replaces it; an entry whose style repeats its predecessor's goes.
  first = std::max<int64_t>(first, 1);
  last = std::min<int64_t>(last + 1, static_cast<int64_t>(m_runs.size()) - 2);
  for (int64_t i = last; i >= first; --i) {
    RunEntry& previous = m_runs[static_cast<size_t>(i - 1)];
    const RunEntry& entry = m_runs[static_cast<size_t>(i)];
    if (entry.m_start == previous.m_start) {
      previous.m_style = entry.m_style;
      m_runs.erase(m_runs.begin() + i);
    } else if (entry.m_style == previous.m_style) {
      m_runs.erase(m_runs.begin() + i);
    }
  }
  if (m_runs[0].m_start != 0) {
    m_runs[0].m_start = 0;
  }
  // Erasures shift indices, so the cache is reset.
  m_runCache = 0;
}

// The callback first changes the insertion style, with the empty range at the selection end,
// unless the insertion style is fixed. A non-empty selection is then split at both ends so it
// covers whole runs. Each run is restyled and coalesced, line run indices are refreshed, and
// layout is invalidated from the settled line at or before the selection start. MarkChanged runs
// even when only the insertion style changed.
void GTextData::ApplyStyleToSelection(
    const std::function<void(TextPosition from, TextPosition to, ntexi_style& style)>& callback) {
  if ((m_flags & GTextDataOptionFlags::FixedInsertionStyle) == 0) {
    callback(m_selectionEnd, m_selectionEnd, m_insertionStyle);
    ResolveRunFont(m_insertionStyle);
  }
  if (m_selectionStart < m_selectionEnd) {
    SplitRunAt(m_selectionStart);
    SplitRunAt(m_selectionEnd);
    const int64_t first = FindRun(m_selectionStart);
    int64_t i = first;
    // The loop stops at the entry the split made at the selection end, or at the sentinel when the
    // selection runs to the end of the text.
    for (; m_runs[static_cast<size_t>(i)].m_start < m_selectionEnd; ++i) {
      ntexi_style copy = GetStyle(m_runs[static_cast<size_t>(i)].m_style);
      // The range of the last run is capped at the text length rather than the sentinel's start.
      const TextPosition to = std::min(m_runs[static_cast<size_t>(i + 1)].m_start, GetLength());
      callback(m_runs[static_cast<size_t>(i)].m_start, to, copy);
      m_runs[static_cast<size_t>(i)].m_style = InternStyle(copy);
    }
    CoalesceRuns(first, i);
    // Line entries keep run indices: bring them in line with the changed list.
    for (LineEntry& line : m_lines) {
      // Coalescing may have shifted run indices, so each line looks its run up again.
      line.m_run = FindRun(line.m_start);
    }
    MarkLinesDirty(LineOfPosition(m_selectionEnd));
    MarkLinesDirty(LineOfPosition(m_selectionStart));
    m_changedUpTo = std::max(m_changedUpTo, m_selectionEnd);
    InvalidateLayout(SettledLineAtOrBefore(LineOfPosition(m_selectionStart), m_selectionStart));
  }
  MarkChanged();
  if ((m_flags & GTextDataOptionFlags::LayoutDeferred) == 0) {
    NotifyViews(&GTextDataView::Refresh);
  }
}

// The mask picks the fields copied from source; tabs and indents are copied in pairs. ToggleFlags
// takes precedence over Flags and XORs: a target with Bold|Italic, toggled with Bold, keeps only
// Italic.
void GTextData::SetSelectionStyle(const ntexi_style& source, uint32_t mask) {
  ApplyStyleToSelection([&source, mask](TextPosition, TextPosition, ntexi_style& target) {
    if ((mask & GTextDataStyleMask::FontName) != 0) {
      target.m_fontName = source.m_fontName;
    }
    if ((mask & GTextDataStyleMask::ToggleFlags) != 0) {
      if (source.m_flags != 0) {
        target.m_flags ^= source.m_flags;
      }
    } else if ((mask & GTextDataStyleMask::Flags) != 0) {
      target.m_flags = source.m_flags;
    }
    if ((mask & GTextDataStyleMask::Size) != 0) {
      target.m_size = source.m_size;
    }
    if ((mask & GTextDataStyleMask::TextColor) != 0) {
      target.m_textColor = source.m_textColor;
    }
    if ((mask & GTextDataStyleMask::BackgroundColor) != 0) {
      target.m_backgroundColor = source.m_backgroundColor;
    }
    if ((mask & GTextDataStyleMask::Tabs) != 0) {
      target.m_tabStops = source.m_tabStops;
      target.m_tabInterval = source.m_tabInterval;
    }
    if ((mask & GTextDataStyleMask::Indents) != 0) {
      target.m_firstLineIndent = source.m_firstLineIndent;
      target.m_continuationIndent = source.m_continuationIndent;
    }
    if ((mask & GTextDataStyleMask::Pairs) != 0) {
      target.m_pairs = source.m_pairs;
    }
  });
}

// ---- Lines ----

int64_t GTextData::LineOfPosition(TextPosition p) const {
  const int64_t count = GetLineCount();
  if (count <= 1 || p <= 0 || p < m_lines[1].m_start) {
    return 0;
  }
  if (p >= m_lines[static_cast<size_t>(count - 1)].m_start) {
    return count - 1;
  }
  const auto it = std::upper_bound(
      m_lines.begin(), m_lines.begin() + count, p,
      [](TextPosition value, const LineEntry& line) { return value < line.m_start; });
  return (it - m_lines.begin()) - 1;
}

// last is the byte before the next line's start, but never below first: starts 0 and 10 give 0 to
// 9. Lines out of range collapse to 0 or to the text length.
void GTextData::LineBounds(int64_t line, TextPosition& first, TextPosition& last) const {
  if (line < 0) {
    first = last = 0;
    return;
  }
  if (line >= GetLineCount()) {
    first = last = GetLength();
    return;
  }
  first = m_lines[static_cast<size_t>(line)].m_start;
  last = std::max(first, m_lines[static_cast<size_t>(line + 1)].m_start - 1);
}

// A y above the first line gives -1. A y at or below the top of the extra entry after the last
// line gives the line count. Otherwise the result is the last line whose top is at or before y.
int64_t GTextData::LineAtY(int64_t y) const {
  const int64_t count = GetLineCount();
  if (count <= 0 || y < m_lines[0].m_top) {
    return -1;
  }
  if (y >= m_lines[static_cast<size_t>(count)].m_top) {
    return count;
  }
  const auto it =
      std::upper_bound(m_lines.begin(), m_lines.begin() + count, y,
                       [](int64_t value, const LineEntry& line) { return value < line.m_top; });
  return (it - m_lines.begin()) - 1;
}

// Any pending layout is done first, so the height is current.
int32_t GTextData::GetLayoutHeight() {
  if (m_pendingFirst < m_pendingEnd) {
    LayoutPending();
  }
  return m_layoutHeight;
}

// ---- Options, events, views ----

void GTextData::MarkEverythingForLayout() {
  MarkLinesDirty(0);
  MarkLinesDirty(kEndMarker);
  m_pendingFirst = 0;
  m_pendingEnd = kEndMarker;
  m_changedUpTo = kEndMarker;
  if ((m_flags & GTextDataOptionFlags::LayoutDeferred) == 0) {
    LayoutLines(0);
    m_pendingFirst = m_pendingEnd = 0;
  }
}

// Only a newly set BreakAtPunctuation forces full relayout. SingleLine does so whenever it is
// passed, even if it is already set.
void GTextData::SetFlags(uint32_t bits) {
  if (((bits & ~m_flags) & GTextDataOptionFlags::BreakAtPunctuation) != 0) {
    m_changedUpTo = kEndMarker;  // The next layout must not keep lines broken the old way.
  }
  m_flags |= bits;
  if ((bits & GTextDataOptionFlags::SingleLine) != 0) {
    MarkEverythingForLayout();
  }
}

// Bits that are not set are ignored. Pending layout runs while layout is still deferred, before
// the flags change. Once deferral ends, views receive the dirty lines and the refresh they were
// not sent during deferral.
void GTextData::ClearFlags(uint32_t bits) {
  bits &= m_flags;
  if (bits == 0) {
    return;
  }
  if ((bits & GTextDataOptionFlags::BreakAtPunctuation) != 0) {
    m_changedUpTo = kEndMarker;  // The next layout must not keep lines broken the old way.
  }
  const bool undefer = (bits & GTextDataOptionFlags::LayoutDeferred) != 0;
  if (undefer && m_pendingFirst < m_pendingEnd) {
    LayoutPending();
  }
  m_flags &= ~bits;
  if ((bits & GTextDataOptionFlags::SingleLine) != 0) {
    // m_requestedWidth is applied again before the full relayout.
    SetLayoutWidth(m_requestedWidth);
    MarkEverythingForLayout();
  }
  if (undefer) {
    PushDirtyLinesToViews();
    NotifyViews(&GTextDataView::Refresh);
  }
}

// In Silent mode there is neither an event nor the Modified flag.
void GTextData::MarkChanged() {
  if ((m_flags & GTextDataOptionFlags::Silent) != 0) {
    return;
  }
  RaiseEvent(kTextChangedEvent);
  m_flags |= GTextDataOptionFlags::Modified;
}

// Types 0 to 2 give an event watching that type's serial. Any other type gives an event holding
// false.
CXGenericEvent* GTextData::CreateEvent(int64_t typeIndex) {
  if (typeIndex >= 0 && typeIndex < 3) {
    return new CXGenericEventTimestampVariable(&m_serials[typeIndex]);
  }
  return new CXGenericEventBool(false);
}

int64_t GTextData::GetEventSerial(int type) const {
  if (type < 0 || type >= 3) {
    return 0;
  }
  // The acquire load pairs with the release store in RaiseEvent. Types out of range read as 0.
  return m_serials[type].load(std::memory_order_acquire);
}

void GTextData::RaiseEvent(int type) {
  // A fresh global serial makes every watcher of this type see a change.
  m_serials[type].store(CXGenericEvent::NextSerial(), std::memory_order_release);
}

void GTextData::AttachView(GTextDataView* view) {
  // Null and duplicate views are ignored. DetachView removes the view if present and does nothing
  // otherwise.
  if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
    m_views.push_back(view);
  }
}

void GTextData::DetachView(GTextDataView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void GTextData::NotifyViews(void (GTextDataView::*notification)()) {
  // A copy: a view may detach itself while it is told.
  const std::vector<GTextDataView*> views = m_views;
  // Because the list is copied first, a view attached during the notification is not told this
  // time.
  for (GTextDataView* view : views) {
    (view->*notification)();
  }
}
