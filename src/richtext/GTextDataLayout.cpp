// GTextDataLayout.cpp - breaking the document into lines, measuring characters, stepping
// through UTF-8 text with CR LF pairs, and telling the views which lines changed.
//
// A layout walks the text once from the first line it is asked for (a word that moves down
// is scanned again on its new line), and notes for each line start how far it had read to
// settle it, so an edit relays from a line no changed byte can move. Below the edited
// paragraph it stops as soon as a paragraph starts where the shifted old table has the same
// line: the rest of the table is then moved as a block instead of being measured again, and
// the dirty range and serial end as a pass to the end would leave them.
#include "richtext/GTextData.h"

#include "richtext/GTextCharacterClasses.h"

#include "foundation/CXUnicode.h"
#include "graphics/GeometryMath.h"
#include "graphics/UTF8CharacterStarts.h"

#include <algorithm>
#include <cmath>

namespace {

// The most bytes a UTF-8 decoder reads for one character.
constexpr int64_t kLongestCharacter = 4;

bool IsDigitCode(uint32_t c) {
  return c >= '0' && c <= '9';
}

// Whether a segment that began with `first` ends before `current`.
bool BreaksBetween(uint32_t first, uint32_t current, bool atPunctuation) {
  // A blank on either side always ends the segment, whatever the punctuation option says.
  if (IsBlankCode(first) || IsBlankCode(current)) {
    return true;
  }
  if (!atPunctuation) {
    return false;
  }
  // A segment opened by an ASCII character that is not a letter or '_' (controls, digits,
  // punctuation, DEL) ends before any next character, except that a digit after a digit-led
  // segment continues it: "(a" splits between the two characters, "12" stays together.
  if (first <= 0x40 || (first >= '[' && first <= '^') || first == '`' ||
      (first >= '{' && first <= 0x7F)) {
    return !(IsDigitCode(first) && IsDigitCode(current));
  }
  // A segment opened by a letter, '_' or a non-ASCII character ends only before a separator.
  return IsSeparatorCode(current);
}

}  // namespace

// ---- Characters ----

bool GTextData::IsLineBreakPair(uint8_t a, uint8_t b) {
  // Both orders count as one two-byte break, so LF CR is handled like CR LF everywhere below.
  return (a == '\n' && b == '\r') || (a == '\r' && b == '\n');
}

// Out of range gives '.' with length 1, so callers that only compare against blanks or breaks need
// no bounds check.
uint32_t GTextData::CharAt(TextPosition p, int64_t& length) const {
  const int64_t textLength = GetLength();
  length = 1;
  if (p < 0 || p >= textLength) {
    return '.';
  }
  const char* text = m_text.GetData();
  const uint8_t byte = static_cast<uint8_t>(text[p]);
  // For a break pair the value is the first byte and length is 2, so stepping by length skips the
  // whole pair.
  if (p + 1 < textLength && IsLineBreakPair(byte, static_cast<uint8_t>(text[p + 1]))) {
    length = 2;
    return byte;
  }
  if (byte <= '~') {
    return byte;
  }
  // Decoding starts at the character's lead byte, so a position inside a multibyte character
  // yields that character with the bytes left in it: for p at the second byte of a three-byte
  // character, first is p - 1, decoded is 3 and length is 2.
  const int64_t first = CharacterStartAtOrBefore(text, p);
  uint32_t codePoint = 0;
  int64_t decoded = 0;
  if (!DecodeUTF8CodePoint(m_text.GetView(first, textLength), codePoint, decoded) ||
      decoded - (p - first) <= 0) {
    return '.';  // Undecodable, or a stray continuation byte behind a whole character.
  }
  length = decoded - (p - first);
  return codePoint;
}

GTextData::TextPosition GTextData::PrevCharStart(TextPosition p) const {
  if (p <= 0) {
    return 0;
  }
  const char* text = m_text.GetData();
  // Starts from the last byte before p, clamped to the text, and walks back over continuation
  // bytes to the lead byte.
  int64_t q = std::min(p, GetLength()) - 1;
  while (q > 0 && !IsUTF8LeadByte(static_cast<uint8_t>(text[q]))) {
    --q;
  }
  // Landing on the second byte of a break pair moves to its first: in "a\r\n" with p = 3, q stops
  // at 2 and then moves to 1.
  if (q > 0 && IsLineBreakPair(static_cast<uint8_t>(text[q - 1]), static_cast<uint8_t>(text[q]))) {
    --q;
  }
  return q;
}

GTextData::TextPosition GTextData::NextCharStart(TextPosition p) const {
  const int64_t length = GetLength();
  // Positions before the text go to 0 and positions at or past the end stay at the length.
  if (p < 0) {
    return 0;
  }
  if (p >= length) {
    return length;
  }
  const char* text = m_text.GetData();
  int64_t q = p + 1;
  // The second byte of a break pair is skipped before searching for the next character start.
  if (q < length && IsLineBreakPair(static_cast<uint8_t>(text[p]), static_cast<uint8_t>(text[q]))) {
    ++q;
  }
  return NextCharacterStart(text, length, q);
}

bool GTextData::IsWordBreak(TextPosition position,
                            int64_t distance,
                            const ntexi_style& style) const {
  // A zero distance is the segment's own first character, and hidden text never breaks; otherwise
  // the character `distance` bytes back is compared with the one at `position` by the same rule
  // the layout uses.
  if (distance == 0 || (style.m_flags & GTextDataStyleFlags::Hidden) != 0) {
    return false;
  }
  int64_t length = 0;
  const uint32_t first = CharAt(position - distance, length);
  const uint32_t current = CharAt(position, length);
  return BreaksBetween(first, current, (m_flags & GTextDataOptionFlags::BreakAtPunctuation) != 0);
}

// ---- Character cursor ----

GTextData::CharIterator::CharIterator(const GTextData& document, TextPosition position)
    : m_document(&document),
      m_position(std::clamp<int64_t>(position, 0, document.GetLength())),
      m_run(document.FindRun(m_position)) {
  // Sync finds the run for the clamped position and decodes the character there.
  Sync();
}

const GTextData::ntexi_style& GTextData::CharIterator::GetStyle() const {
  return m_document->GetStyle(m_document->m_runs[static_cast<size_t>(m_run)].m_style);
}

void GTextData::CharIterator::Sync() {
  const std::vector<RunEntry>& runs = m_document->m_runs;
  // The last run entry is the end marker, so the highest real run index is size - 2.
  const int64_t last = static_cast<int64_t>(runs.size()) - 2;
  const TextPosition p = std::min(m_position, m_document->GetLength());
  // The run may have to move either way, since Previous copies the cursor and then moves its
  // position backwards; m_crossedRun records that a run boundary was passed.
  while (m_run > 0 && runs[static_cast<size_t>(m_run)].m_start > p) {
    --m_run;
    m_crossedRun = true;
  }
  while (m_run < last && runs[static_cast<size_t>(m_run + 1)].m_start <= p) {
    ++m_run;
    m_crossedRun = true;
  }
  // At the end the cursor reads code point 0 with length 0, so Next leaves it where it is.
  if (m_position >= m_document->GetLength()) {
    m_codePoint = 0;
    m_length = 0;
    return;
  }
  if ((GetStyle().m_flags & GTextDataStyleFlags::EmbeddedObject) != 0) {
    m_codePoint = 0;
    m_length = 1;  // No extent hook: an object covers one byte.
    return;
  }
  int64_t length = 0;
  m_codePoint = static_cast<int32_t>(m_document->CharAt(m_position, length));
  m_length = length;
}

void GTextData::CharIterator::Next() {
  m_position = std::min(m_position + m_length, m_document->GetLength());
  // The flag is cleared first so that it reports only the step just taken.
  m_crossedRun = false;
  Sync();
}

GTextData::CharIterator GTextData::CharIterator::Previous() const {
  CharIterator previous = *this;
  previous.m_crossedRun = false;
  previous.m_position = m_document->PrevCharStart(m_position);
  previous.Sync();
  return previous;
}

// ---- Measuring ----

double GTextData::ControlCharWidth(const ntexi_style& style, double x, uint32_t character) {
  // Only a tab has a width here; other control characters take no room.
  if (character != '\t') {
    return 0.0;
  }
  // The first explicit stop right of x wins, so the stops must be in ascending order.
  for (const int32_t stop : style.m_tabStops) {
    if (stop > x) {
      return stop - x;
    }
  }
  const int64_t interval = style.m_tabInterval;
  if (interval <= 0) {
    return 0.0;  // No interval: a tab past the last stop takes no room.
  }
  // Past the last stop, tabs fall on a grid of `interval` counted from the last stop (or from 0):
  // with the last stop at 100, interval 40 and x = 130, offset is 30, remainder 30 and the width
  // 10, reaching 140.
  const int64_t last = style.m_tabStops.empty() ? 0 : style.m_tabStops.back();
  const int64_t offset = static_cast<int64_t>(std::ceil(x)) - last;
  // The double modulo keeps the remainder in [0, interval); an x exactly on a grid point gets a
  // full interval.
  const int64_t remainder = ((offset % interval) + interval) % interval;
  return static_cast<double>(interval - remainder);
}

double GTextData::MeasureRunChar(ntexi_style& style, uint32_t character, uint32_t next) {
  if ((style.m_flags & GTextDataStyleFlags::Hidden) != 0) {
    return 0.0;
  }
  // Characters below 32 are passed on as no following character, matching the cache key.
  return m_measure->CharacterWidth(style.m_resolved, character, next < 32 ? 0 : next, m_fontCache);
}

double GTextData::CachedCharWidth(ntexi_style& style, uint32_t character, uint32_t next) {
  if (next < 32) {
    next = 0;
  }
  // The key packs the character in the high 32 bits and the following character in the low 32
  // bits, so a pair-dependent width is cached per pair.
  const uint64_t key = (static_cast<uint64_t>(character) << 32) | next;
  const auto found = style.m_widthCache.find(key);
  if (found != style.m_widthCache.end()) {
    return found->second;
  }
  // Stored as float and returned from that float, so a first measurement and a later cache hit
  // give the same width.
  const float width = static_cast<float>(MeasureRunChar(style, character, next));
  style.m_widthCache.emplace(key, width);
  return width;
}

double GTextData::CharWidth(const CharIterator& cursor, double x) {
  ntexi_style& style =
      *m_styles[static_cast<size_t>(m_runs[static_cast<size_t>(cursor.GetRun())].m_style)];
  // Hidden text, an embedded object and the end position take no width.
  if ((style.m_flags & (GTextDataStyleFlags::Hidden | GTextDataStyleFlags::EmbeddedObject)) != 0 ||
      cursor.AtEnd()) {
    return 0.0;
  }
  const uint32_t c = static_cast<uint32_t>(cursor.GetCodePoint());
  if (c == '\t') {
    return ControlCharWidth(style, x, c);
  }
  // Line breaks are invisible and take no room.
  if (c == '\r' || c == '\n') {
    return 0.0;
  }
  int64_t length = 0;
  const TextPosition after = cursor.GetPosition() + cursor.GetLength();
  // The following character is decoded so the width can depend on the pair.
  const uint32_t next = after < GetLength() ? CharAt(after, length) : 0;
  return CachedCharWidth(style, c, next);
}

void GTextData::MatchTextStyleToRun(const ntexi_style& run, CXTextStyle& style) {
  uint8_t flags = 0;
  if ((run.m_flags & GTextDataStyleFlags::Bold) != 0) {
    flags |= CXTextStyle::kBold;
  }
  if ((run.m_flags & GTextDataStyleFlags::Italic) != 0) {
    flags |= CXTextStyle::kItalic;
  }
  if ((run.m_flags & GTextDataStyleFlags::Underline) != 0) {
    flags |= CXTextStyle::kUnderline;
  }
  if ((run.m_flags & GTextDataStyleFlags::Strikethrough) != 0) {
    flags |= CXTextStyle::kStrikethrough;
  }
  // Only name, size and flags decide the font; color is always copied but never forces a new font.
  bool changed = false;
  if (!(style.GetFontName() == run.m_fontName)) {
    style.SetFontName(run.m_fontName);
    changed = true;
  }
  if (style.GetSize() != run.m_size) {
    style.SetSize(run.m_size);
    changed = true;
  }
  if (style.GetFlags() != flags) {
    style.SetFlags(flags);
    changed = true;
  }
  style.SetColor(run.m_textColor);
  // Releasing the font makes the measurer build a new one for the changed name, size or flags.
  if (changed) {
    style.ReleaseFont();
  }
}

void GTextData::ResolveRunFont(ntexi_style& style) {
  CXTextStyle& resolved = style.m_resolved;
  MatchTextStyleToRun(style, resolved);
  const GTextMeasure::Metrics metrics = m_measure->FontMetrics(resolved, m_fontCache);
  // Line height is ascent plus descent plus internal leading; the ascent is kept for baselines.
  style.m_lineHeight =
      static_cast<int64_t>(metrics.ascent) + metrics.descent + metrics.internalLeading;
  style.m_ascent = metrics.ascent;
}

// ---- Layout ----

struct GTextData::Segment {
  // Position of the segment's first byte, where a line starts when the segment moves down.
  TextPosition start = 0;
  // Bytes added so far; zero means no segment is open.
  int64_t bytes = 0;
  double width = 0.0;
  // Tallest line height and ascent among the segment's characters, merged into the line by commit.
  int64_t height = 0;
  int64_t ascent = 0;
  // First code point, tested by BreaksBetween against each following character.
  uint32_t first = 0;
  int64_t run = 0;  // Run in force at the segment's first character.
};

void GTextData::LayoutLines(int64_t line) {
  const int64_t length = GetLength();
  const char* text = m_text.GetData();
  const bool singleLine = (m_flags & GTextDataOptionFlags::SingleLine) != 0;
  const bool atPunctuation = (m_flags & GTextDataOptionFlags::BreakAtPunctuation) != 0;
  const double layoutWidth = m_layoutWidth;
  // When laying out from a later line the current width is the floor, so a partial pass can only
  // widen a single-line layout.
  double widest = line > 0 ? layoutWidth : 0.0;

  // A layout from scratch, and a single-line one (its width is the widest line), go to the end.
  const bool mayStopEarly = line >= 0 && !singleLine;
  std::vector<LineEntry> fresh;
  int64_t firstIndex = 0;
  TextPosition pos = 0;
  int64_t y = 0;
  bool lineStart = true;
  // End of the bytes read so far; each line start records how far past it this reached.
  TextPosition reach = 0;
  // Resuming keeps entry `line` as it is: new entries start at line + 1, the position, top and
  // read-ahead come from that entry, and no new line start is recorded at it.
  if (line >= 0 && m_lines.size() >= 2) {
    line = std::min(line, GetLineCount() - 1);
    firstIndex = line + 1;
    const LineEntry& from = m_lines[static_cast<size_t>(line)];
    pos = std::min(from.m_start, length);
    y = from.m_top;
    reach = from.m_start + from.m_readAhead;
    lineStart = false;
  }
  int64_t run = FindRun(pos);
  const int64_t lastRun = static_cast<int64_t>(m_runs.size()) - 2;
  const auto styleOf = [this](int64_t index) -> ntexi_style& {
    return *m_styles[static_cast<size_t>(m_runs[static_cast<size_t>(index)].m_style)];
  };
  // Runs are only walked forwards; a scan that goes back resets `run` itself.
  const auto advanceRun = [&] {
    while (run < lastRun && m_runs[static_cast<size_t>(run + 1)].m_start <= pos) {
      ++run;
    }
  };
  // Hidden runs are jumped whole, so they get no width, no segment and no line of their own.
  const auto skipHidden = [&] {
    advanceRun();
    while (pos < length && (styleOf(run).m_flags & GTextDataStyleFlags::Hidden) != 0) {
      pos = std::min(m_runs[static_cast<size_t>(run + 1)].m_start, length);
      advanceRun();
    }
  };
  // The first-line indent applies at position 0 or right after CR or LF, unless the text there is
  // an object; 1 is added as a left margin, so an indent of 20 starts at 21.
  const auto startXOf = [&](TextPosition start, const ntexi_style& style) {
    const bool paragraph = (start == 0 || text[start - 1] == '\r' || text[start - 1] == '\n') &&
                           (style.m_flags & GTextDataStyleFlags::EmbeddedObject) == 0;
    return static_cast<double>(paragraph ? style.m_firstLineIndent : style.m_continuationIndent) +
           1.0;
  };

  double startX = 1.0;
  double committedX = 1.0;
  int64_t lineHeight = 0;
  int64_t lineAscent = 0;
  bool committedOnLine = false;
  Segment segment;
  TextPosition paragraphFrom = -1;  // Where the line-start flag was last set.

  // Adds the open segment to the line: its width to the committed x, its height and ascent to the
  // line's.
  const auto commit = [&] {
    committedX += segment.width;
    lineHeight = std::max(lineHeight, segment.height);
    lineAscent = std::max(lineAscent, segment.ascent);
    if (segment.bytes > 0) {
      committedOnLine = true;
    }
    segment = Segment();
  };
  // Closes the current line and opens one at `start`: y becomes the new line's top, lineAscent is
  // stored as the preceding line's ascent, and read-ahead is how far past `start` reading has
  // reached; the very first entry of a full pass is pinned to start 0 with no ascent or
  // read-ahead.
  const auto record = [&](TextPosition start, int64_t runAtStart) {
    y += lineHeight;
    const bool first = firstIndex + static_cast<int64_t>(fresh.size()) == 0;
    fresh.push_back(LineEntry{first ? 0 : start, y, runAtStart, first ? 0 : lineAscent, 0,
                              first ? 0 : std::max<int64_t>(reach - start, 0)});
    lineHeight = 0;
    lineAscent = 0;
    committedOnLine = false;
  };

  // Resuming mid-text starts at the indent for the kept line's start.
  if (!lineStart) {
    skipHidden();
    startX = committedX = startXOf(pos, styleOf(run));
  }
  while (true) {
    skipHidden();
    if (pos >= length) {
      break;
    }
    ntexi_style& style = styleOf(run);
    const bool object = (style.m_flags & GTextDataStyleFlags::EmbeddedObject) != 0;
    int64_t charLength = 1;
    const uint32_t c = object ? 0 : CharAt(pos, charLength);
    // Decoding c and the character after it (its width depends on it) reads at most this far.
    reach = std::max(reach, pos + charLength + kLongestCharacter);
    const auto widthAt = [&](double x) -> double {
      if (object) {
        return 0.0;
      }
      // Control characters, including CR and LF, are measured by ControlCharWidth, so only tabs
      // take room.
      if (c < 32) {
        return ControlCharWidth(style, x, c);
      }
      int64_t nextLength = 0;
      const uint32_t next = pos + charLength < length ? CharAt(pos + charLength, nextLength) : 0;
      return CachedCharWidth(style, c, next);
    };
    // A first estimate at the current x; it is measured again whenever a new line moves x.
    double width = widthAt(committedX + segment.width);
    const double right = committedX + segment.width + width;
    if (singleLine) {
      widest = std::max(widest, right);
    }
    if (lineStart) {
      // A paragraph starts here. Below everything that changed, a line the old table
      // already holds at this position ends the pass.
      if (mayStopEarly && paragraphFrom > m_changedUpTo) {
        const int64_t old = FindLineStartingAt(firstIndex, pos);
        if (old >= 0) {
          const LineEntry& stored = m_lines[static_cast<size_t>(old)];
          if (stored.m_precedingAscent == lineAscent && stored.m_run == run &&
              stored.m_extra == 0) {
            const int64_t shift = y + lineHeight - stored.m_top;
            FinishLayout(firstIndex, fresh, old, shift, widest, m_layoutHeight + shift);
            return;
          }
        }
      }
      // After recording, x moves to the indent, so the character's width is measured again there.
      record(pos, run);
      lineStart = false;
      startX = committedX = startXOf(pos, style);
      width = widthAt(committedX + segment.width);
    } else if (!singleLine && right > layoutWidth && (segment.bytes > 0 || committedX > startX)) {
      // A committed segment ends the line: its start becomes the next line's start.
      if (committedX != startX) {
        // The line ends before the segment. Scanning goes back to the segment's start on the
        // next line, so each of its characters, and c, is tested against that line's room,
        // and a line is always scanned from a clean start, as a layout from it would.
        const TextPosition segmentStart = segment.bytes > 0 ? segment.start : pos;
        const int64_t segmentRun = segment.bytes > 0 ? segment.run : run;
        record(segmentStart, segmentRun);
        pos = segmentStart;
        run = segmentRun;
        segment = Segment();
        startX = committedX = startXOf(segmentStart, styleOf(segmentRun));
        continue;
      }
      // No break opportunity on this line yet: break the word before c.
      commit();
      record(pos, run);
      startX = committedX = startXOf(pos, style);
      width = widthAt(committedX);
    }
    const int64_t height = object ? 0 : style.m_lineHeight;
    const int64_t ascent = object ? 0 : style.m_ascent;
    const auto add = [&] {
      if (segment.bytes == 0) {
        segment.start = pos;
        segment.first = c;
        segment.run = run;
      }
      segment.bytes += charLength;
      segment.width += width;
      segment.height = std::max(segment.height, height);
      segment.ascent = std::max(segment.ascent, ascent);
      pos += charLength;
    };
    // The break character joins the open segment, so the line owns its break and the next
    // character opens a paragraph.
    if (!object && (c == '\r' || c == '\n')) {
      add();
      commit();
      lineStart = true;
      paragraphFrom = pos;
    } else if (segment.bytes == 0) {
      add();
    } else if (BreaksBetween(segment.first, c, atPunctuation)) {
      // A blank closes the segment it ends; a line break right after it is consumed without
      // entering a segment and still starts a paragraph.
      if (c == ' ' || c == '\t') {
        add();  // The blank stays at the end of the line it follows.
        commit();
        if (pos < length && (text[pos] == '\r' || text[pos] == '\n')) {
          int64_t breakLength = 1;
          CharAt(pos, breakLength);
          pos += breakLength;
          lineStart = true;
          paragraphFrom = pos;
        }
      } else {
        // Any other break opens a new segment at c, which can move down whole on overflow.
        commit();
        add();
      }
    } else {
      add();
    }
  }

  // A last segment counts like a committed one, so a tall word at the end keeps its height.
  commit();
  // The sentinel's run and the end-of-text line height come from the run at the text end.
  const int64_t endRun = FindRun(length);
  const ntexi_style& endStyle = styleOf(endRun);
  int64_t lastAscent = 0;
  // Text ending in a line break (or empty text) gets a last, empty line with the end style's
  // height.
  if (lineStart) {
    record(length, endRun);
    y += endStyle.m_lineHeight;
    lastAscent = endStyle.m_ascent;
  } else if (committedOnLine) {
    y += lineHeight;
    lastAscent = lineAscent != 0 ? lineAscent : endStyle.m_ascent;
  } else {
    y += endStyle.m_lineHeight;
    lastAscent = endStyle.m_ascent;
  }
  // The sentinel holds the length, the total height and the read-ahead past the end.
  fresh.push_back(
      LineEntry{length, y, endRun, lastAscent, 0, std::max<int64_t>(reach - length, 0)});
  FinishLayout(firstIndex, fresh, -1, 0, widest, y);
}

int64_t GTextData::FindLineStartingAt(int64_t from, TextPosition start) const {
  // Starts must be in ascending order for the binary search; with equal starts it finds the first.
  const int64_t count = static_cast<int64_t>(m_lines.size()) - 1;  // The sentinel never matches.
  if (from >= count) {
    return -1;
  }
  const auto it = std::lower_bound(
      m_lines.begin() + from, m_lines.begin() + count, start,
      [](const LineEntry& entry, TextPosition value) { return entry.m_start < value; });
  if (it == m_lines.begin() + count || it->m_start != start) {
    return -1;
  }
  return it - m_lines.begin();
}

bool GTextData::SetLineEntry(int64_t index, const LineEntry& entry) {
  bool grown = false;
  if (index >= static_cast<int64_t>(m_lines.size())) {
    m_lines.resize(static_cast<size_t>(index + 1));
    grown = true;
  }
  LineEntry& stored = m_lines[static_cast<size_t>(index)];
  // An equal entry only takes the new m_readAhead and marks nothing.
  if (!grown && stored == entry) {
    stored.m_readAhead = entry.m_readAhead;  // Unseen by views: no repaint for it.
    return false;
  }
  stored = entry;
  // The line before is marked too, since its extent ends at this entry's start.
  MarkLinesDirty(index - 1);
  MarkLinesDirty(index);
  RaiseEvent(kLinesChangedEvent);
  return true;
}

void GTextData::FinishLayout(int64_t firstIndex,
                             std::vector<LineEntry>& fresh,
                             int64_t oldTail,
                             int64_t topShift,
                             double widest,
                             int64_t height) {
  const int64_t freshCount = static_cast<int64_t>(fresh.size());
  // A pass to the end sets each fresh entry and drops every old entry past them.
  if (oldTail < 0) {
    for (int64_t m = 0; m < freshCount; ++m) {
      SetLineEntry(firstIndex + m, fresh[static_cast<size_t>(m)]);
    }
    m_lines.resize(static_cast<size_t>(firstIndex + freshCount));
  } else {
    // Entries of the re-laid part are compared where a pass to the end would compare them;
    // then the old tail moves as a block.
    bool changed = false;
    // Only the fresh entries are compared; the tail is taken as unchanged apart from its top.
    for (int64_t m = 0; m < freshCount; ++m) {
      const int64_t index = firstIndex + m;
      if (index >= static_cast<int64_t>(m_lines.size()) ||
          !(m_lines[static_cast<size_t>(index)] == fresh[static_cast<size_t>(m)])) {
        MarkLinesDirty(index - 1);
        MarkLinesDirty(index);
        changed = true;
      }
    }
    // At most one move of the tail: only when the line count changed.
    const int64_t replaced = oldTail - firstIndex;
    // The table grows or shrinks by the change in line count: with firstIndex 5, oldTail 8 and
    // four fresh entries, three old entries are replaced and one entry is inserted.
    if (freshCount > replaced) {
      m_lines.insert(m_lines.begin() + oldTail, static_cast<size_t>(freshCount - replaced),
                     LineEntry());
    } else if (freshCount < replaced) {
      m_lines.erase(m_lines.begin() + firstIndex + freshCount, m_lines.begin() + oldTail);
    }
    std::copy(fresh.begin(), fresh.end(), m_lines.begin() + firstIndex);
    const int64_t tailFirst = firstIndex + freshCount;
    const int64_t lastIndex = static_cast<int64_t>(m_lines.size()) - 1;
    if (topShift != 0) {
      // The shift includes the sentinel, keeping the total height in step.
      for (int64_t i = tailFirst; i <= lastIndex; ++i) {
        m_lines[static_cast<size_t>(i)].m_top += topShift;
      }
    }
    if (topShift != 0 || tailFirst != oldTail) {
      MarkLinesDirty(tailFirst - 1);
      MarkLinesDirty(lastIndex);
      changed = true;
    }
    if (changed) {
      RaiseEvent(kLinesChangedEvent);
    }
  }
  // Resets the changed range, so a later layout may stop at the first paragraph start it reaches.
  m_changedUpTo = -1;
  bool scrollChanged = false;
  if ((m_flags & GTextDataOptionFlags::SingleLine) != 0) {
    // A single-line layout's width follows its widest line.
    const int32_t width = FloatToInt32(widest);
    if (width != m_layoutWidth) {
      m_layoutWidth = width;
      scrollChanged = true;
    }
  }
  // The height is clamped to what fits in int32.
  const int32_t newHeight = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT32_MAX));
  if (newHeight != m_layoutHeight) {
    m_layoutHeight = newHeight;
    scrollChanged = true;
  }
  if (scrollChanged) {
    NotifyViews(&GTextDataView::NotifyScrollChanged);
  }
}

int64_t GTextData::SettledLineAtOrBefore(int64_t line, TextPosition changed) const {
  line = std::clamp<int64_t>(line, 0, std::max<int64_t>(GetLineCount() - 1, 0));
  while (line > 0) {
    const LineEntry& entry = m_lines[static_cast<size_t>(line)];
    if (entry.m_start + entry.m_readAhead <= changed) {
      break;
    }
    --line;
  }
  return line;
}

void GTextData::InvalidateLayout(int64_t line) {
  // -2 marks the whole document, with no early stop.
  if (line == -2) {
    m_pendingFirst = 0;
    m_pendingEnd = kEndMarker;
    m_changedUpTo = kEndMarker;
  } else {
    line = std::clamp<int64_t>(line, 0, kEndMarker - 1);
    WidenRange(m_pendingFirst, m_pendingEnd, line, line + 1);
  }
  // With layout deferred the range only accumulates until LayoutPending runs.
  if ((m_flags & GTextDataOptionFlags::LayoutDeferred) == 0 && m_pendingFirst < m_pendingEnd) {
    LayoutPending();
  }
}

void GTextData::LayoutPending() {
  if (m_pendingFirst >= m_pendingEnd) {
    return;
  }
  const int64_t first = m_pendingFirst;
  // Only the first pending line is used; the pass itself decides where to stop.
  m_pendingFirst = m_pendingEnd = 0;
  LayoutLines(first);
}

void GTextData::SetLayoutWidth(int32_t width) {
  // The requested width is kept even when ignored, since a single-line layout sets its own width.
  m_requestedWidth = width;
  if ((m_flags & GTextDataOptionFlags::SingleLine) != 0 || width == m_layoutWidth) {
    return;
  }
  m_layoutWidth = width;
  m_pendingFirst = 0;
  m_pendingEnd = kEndMarker;
  m_changedUpTo = kEndMarker;
  if ((m_flags & GTextDataOptionFlags::LayoutDeferred) == 0) {
    LayoutPending();
  }
}

void GTextData::WidenRange(int64_t& first, int64_t& end, int64_t a, int64_t b) {
  // An empty range (first >= end) is replaced by [a, b) rather than widened.
  if (first >= end) {
    first = a;
    end = b;
    return;
  }
  first = std::min(first, a);
  end = std::max(end, b);
}

void GTextData::MarkLinesDirty(int64_t line) {
  line = std::max<int64_t>(line, 0);
  // kEndMarker is kept as an open end instead of being stepped past.
  WidenRange(m_dirtyFirst, m_dirtyEnd, line, line >= kEndMarker ? kEndMarker : line + 1);
  // With layout deferred, dirty lines accumulate until they are pushed to the views.
  if ((m_flags & GTextDataOptionFlags::LayoutDeferred) == 0) {
    PushDirtyLinesToViews();
  }
}

void GTextData::PushDirtyLinesToViews() {
  if (m_dirtyFirst >= m_dirtyEnd) {
    return;
  }
  // The range is cleared before the views are told, so a repeat push does nothing.
  m_dirtyFirst = m_dirtyEnd = 0;
  NotifyViews(&GTextDataView::LinesChanged);
}

bool GTextData::IsLastVisibleLine(int64_t line) const {
  if (line < 0 || line >= GetLineCount()) {
    return false;
  }
  const TextPosition end = m_lines[static_cast<size_t>(line + 1)].m_start;
  if (end >= GetLength()) {
    return true;
  }
  // The line counts as the last visible one when every run from its end to the text end is hidden.
  for (int64_t run = FindRun(end); run < static_cast<int64_t>(m_runs.size()) - 1; ++run) {
    if (m_runs[static_cast<size_t>(run)].m_start >= GetLength()) {
      break;
    }
    if ((GetStyle(m_runs[static_cast<size_t>(run)].m_style).m_flags &
         GTextDataStyleFlags::Hidden) == 0) {
      return false;
    }
  }
  return true;
}
