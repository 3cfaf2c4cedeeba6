// GTextDataEdit.cpp - replacing the selection with style runs, lines and the history kept
// in step; deleting characters; line breaks; caret positions; word and line ranges; the
// document's undo action and compound edits.
#include "richtext/GTextData.h"

#include "richtext/GTextCharacterClasses.h"

#include "io/CXStream.h"

#include <algorithm>
#include <vector>

// ---- Replacing ----

bool GTextData::ContinuesUndoGroup(TextPosition s, TextPosition e, int64_t n) const {
  if (n == 0) {
    return m_lastEditKind == 1 && m_lastEditPosition == e && e - s <= 1;
  }
  return m_lastEditKind == 0 && m_lastEditPosition == s && n <= 1;
}

// Step through the runs of a replacement of [s, e) by n bytes: split at e, drop the runs
// inside, move the later starts and give the new bytes the insertion style.
void GTextData::ReplaceRuns(TextPosition s,
                            TextPosition e,
                            int64_t n,
                            int64_t firstRun,
                            int64_t& insertAt) {
  const int64_t delta = n - (e - s);
  if (e < GetLength()) {
    SplitRunAt(e);
  }
  int64_t i = firstRun;
  if (m_runs[static_cast<size_t>(i)].m_start < s) {
    ++i;
  }
  insertAt = i;
  while (m_runs[static_cast<size_t>(i)].m_start < e) {
    if (m_runs[static_cast<size_t>(i + 1)].m_start > e) {
      m_runs[static_cast<size_t>(i)].m_start = s + n;  // Its run goes on past the edit.
      ++i;
    } else {
      m_runs.erase(m_runs.begin() + i);
    }
  }
  const int64_t endMarker = static_cast<int64_t>(m_runs.size()) - 1;
  for (int64_t j = i; j < endMarker; ++j) {
    m_runs[static_cast<size_t>(j)].m_start += delta;
  }
  if (n > 0) {
    const int64_t style = InternStyle(m_insertionStyle);
    m_runs.insert(m_runs.begin() + insertAt, RunEntry{s, style});
  }
  CoalesceRuns(insertAt, insertAt + 2);
}

void GTextData::ReplaceSelection(const char* bytes, int64_t length, bool keepSelected) {
  if (bytes == nullptr || length < 0) {
    length = 0;
  }
  const TextPosition s = m_selectionStart;
  const TextPosition e = m_selectionEnd;
  const int64_t n = length;
  if (n == 0 && s == e) {
    return;
  }
  // Bytes from the document itself would move under the edit.
  CXStringEdit copy;
  const char* textBegin = m_text.GetData();
  if (n > 0 && bytes >= textBegin && bytes < textBegin + m_text.GetLength()) {
    copy.Assign(bytes, n);
    bytes = copy.GetData();
  }

  if (!m_inUndo && m_compoundDepth == 0) {
    if (!ContinuesUndoGroup(s, e, n) && !m_undo.IsBusy()) {
      m_undo.NewGroup();
    }
    m_lastEditKind = n == 0 ? 1 : 0;
    m_lastEditPosition = n == 0 ? s : s + n;
  }

  auto snapshot = std::make_unique<CXStreamDynamicBuffer>();
  CXStream* stream = snapshot.get();
  StreamWriteUInt64BE(stream, static_cast<uint64_t>(s));
  StreamWriteUInt64BE(stream, static_cast<uint64_t>(e));
  StreamWriteUInt64BE(stream, static_cast<uint64_t>(n));
  stream->Write(m_text.GetData() + s, static_cast<uint64_t>(e - s));
  // The history keeps many of these and counts each by its size: no page of spare room.
  snapshot->ShrinkToFit();
  if (m_inUndo) {
    m_pendingInverse = std::move(snapshot);
  } else {
    m_undo.Record(snapshot.release(),
                  [this](CXUndoBuffer::ActionEnum action, CXStreamDynamicBuffer* a,
                         CXStreamDynamicBuffer*) { return UndoAction(action, a); });
  }

  NotifyViews(&GTextDataView::HideCaret);
  const int64_t delta = n - (e - s);
  const int64_t textLength = GetLength();

  // The line of s, found before line entries inside the replaced bytes collapse onto s (and
  // before the first of entries that an earlier deferred edit collapsed there).
  int64_t lineOfStart = LineOfPosition(s);
  while (lineOfStart > 0 && m_lines[static_cast<size_t>(lineOfStart - 1)].m_start == s) {
    --lineOfStart;
  }

  // Runs. Lines that start in the changed part are found on the old starts.
  const int64_t firstRun = FindRun(s);
  const int64_t firstRemappedLine = LineOfPosition(m_runs[static_cast<size_t>(firstRun)].m_start);
  const size_t runsBefore = m_runs.size();
  int64_t insertAt = -1;
  int64_t extended = -1;
  if (s == e && s > 0) {
    // Typing that continues the run before the caret in its own style moves the later starts
    // and nothing else.
    const int64_t style = InternStyle(m_insertionStyle);
    const int64_t before =
        m_runs[static_cast<size_t>(firstRun)].m_start < s ? firstRun : firstRun - 1;
    if (m_runs[static_cast<size_t>(before)].m_style == style) {
      extended = before;
    }
  }
  if (extended >= 0) {
    const int64_t endMarker = static_cast<int64_t>(m_runs.size()) - 1;
    for (int64_t j = extended + 1; j < endMarker; ++j) {
      m_runs[static_cast<size_t>(j)].m_start += delta;
    }
    insertAt = extended + 1;
  } else {
    ReplaceRuns(s, e, n, firstRun, insertAt);
  }
  const int64_t runDelta = static_cast<int64_t>(m_runs.size()) - static_cast<int64_t>(runsBefore);

  // Lines: entries inside the replaced bytes collapse onto s, later ones move by delta. Their
  // run indices follow the changed run list.
  const int64_t lastRun = static_cast<int64_t>(m_runs.size()) - 2;
  const auto fixRun = [this, lastRun](LineEntry& entry, int64_t guess) {
    int64_t run = std::clamp<int64_t>(guess, 0, lastRun);
    while (run > 0 && m_runs[static_cast<size_t>(run)].m_start > entry.m_start) {
      --run;
    }
    while (run < lastRun && m_runs[static_cast<size_t>(run + 1)].m_start <= entry.m_start) {
      ++run;
    }
    entry.m_run = run;
  };
  const int64_t lineCount = static_cast<int64_t>(m_lines.size());
  if (extended >= 0) {
    // No run entry came or went: the later lines only move.
    for (int64_t li = LineOfPosition(s) + 1; li < lineCount - 1; ++li) {
      m_lines[static_cast<size_t>(li)].m_start += delta;
    }
    m_lines.back().m_start = textLength + delta;
  }
  for (int64_t li = extended >= 0 ? lineCount : firstRemappedLine; li < lineCount; ++li) {
    LineEntry& entry = m_lines[static_cast<size_t>(li)];
    if (li == lineCount - 1) {
      entry.m_start = textLength + delta;  // The sentinel holds the length.
      fixRun(entry, entry.m_run + runDelta);
    } else if (entry.m_start <= s) {
      fixRun(entry, entry.m_run);
    } else if (entry.m_start <= e) {
      entry.m_start = s;
      fixRun(entry, insertAt);
    } else {
      entry.m_start += delta;
      fixRun(entry, entry.m_run + runDelta);
    }
  }

  m_text.Replace(s, e - s, CXStringArgument(bytes, n));

  m_selectionEnd = s + n;
  m_anchor = s + n;
  if (!keepSelected) {
    m_selectionStart = s + n;
  }

  // Everything up to the end of the new bytes must be laid out again before layout may
  // stop early.
  if (m_changedUpTo != kEndMarker) {
    TextPosition changed = m_changedUpTo;
    if (changed >= e) {
      changed += delta;
    } else if (changed > s) {
      changed = s + n;
    }
    m_changedUpTo = std::max(changed, s + n);
  }
  MarkLinesDirty(lineOfStart);
  MarkLinesDirty(LineOfPosition(s + n));
  // A line start further up can hang on the changed bytes (a word that moved down because of
  // what followed it): layout starts above every such line.
  InvalidateLayout(SettledLineAtOrBefore(lineOfStart - 1, s));
  if ((m_flags & GTextDataOptionFlags::LayoutDeferred) == 0) {
    NotifyViews(&GTextDataView::Refresh);
  }
  NotifyViews(&GTextDataView::RememberCaretX);
  MarkChanged();
  RaiseEvent(kSelectionChangedEvent);
  NotifyViews(&GTextDataView::ScrollCaretIntoView);
}

void GTextData::DeleteCharacter(int direction) {
  if (m_selectionStart != m_selectionEnd) {
    ReplaceSelection(nullptr, 0, false);
    RaiseEvent(kSelectionChangedEvent);
    return;
  }
  const TextPosition caret = m_selectionStart;
  const bool softTabs = (m_flags & GTextDataOptionFlags::SoftTabs) != 0;
  if (direction < 0) {
    if (caret <= 0) {
      return;
    }
    CharIterator cursor = CharIterator(*this, caret).Previous();
    if (softTabs && cursor.GetCodePoint() == ' ' && cursor.GetPosition() > 0 &&
        cursor.Previous().GetCodePoint() == ' ') {
      cursor = cursor.Previous();
    }
    m_selectionStart = cursor.GetPosition();
  } else {
    if (caret >= GetLength()) {
      return;
    }
    int64_t length = 0;
    const uint32_t c = CharAt(caret, length);
    TextPosition end = NextCharStart(caret);
    if (softTabs && c == ' ' && end < GetLength() && CharAt(end, length) == ' ') {
      end = NextCharStart(end);
    }
    m_selectionEnd = end;
  }
  ReplaceSelection(nullptr, 0, false);
  RaiseEvent(kSelectionChangedEvent);
}

void GTextData::GetLineBreak(CXStringEdit& out) const {
  out.Clear();
  const char* text = m_text.GetData();
  const int64_t length = GetLength();
  for (int64_t p = 0; p < length; ++p) {
    if (text[p] == '\r' || text[p] == '\n') {
      const bool pair = p + 1 < length && IsLineBreakPair(static_cast<uint8_t>(text[p]),
                                                          static_cast<uint8_t>(text[p + 1]));
      out.Append(text + p, pair ? 2 : 1);
      return;
    }
  }
  out.AppendByte('\n');
}

void GTextData::InsertLineBreak() {
  CXStringEdit insert;
  GetLineBreak(insert);
  if ((m_flags & GTextDataOptionFlags::AutoIndent) != 0) {
    const char* text = m_text.GetData();
    TextPosition p = m_lines[static_cast<size_t>(LineOfPosition(m_selectionStart))].m_start;
    int64_t copied = 0;
    while (p < m_selectionStart && copied < kMaxAutoIndent && (text[p] == ' ' || text[p] == '\t')) {
      insert.AppendByte(text[p]);
      ++p;
      ++copied;
    }
  }
  if (m_compoundDepth == 0 && !m_undo.IsBusy()) {
    m_undo.NewGroup();  // A line break never joins the typing before it.
  }
  ReplaceSelection(insert.GetData(), insert.GetLength(), false);
}

// ---- Caret positions ----

GTextData::TextPosition GTextData::SkipWordBackward(TextPosition p) const {
  int64_t length = 0;
  while (p > 0 && !IsWordCode(CharAt(PrevCharStart(p), length))) {
    p = PrevCharStart(p);
  }
  while (p > 0 && IsWordCode(CharAt(PrevCharStart(p), length))) {
    p = PrevCharStart(p);
  }
  return p;
}

GTextData::TextPosition GTextData::SkipWordForward(TextPosition p) const {
  int64_t length = 0;
  const int64_t textLength = GetLength();
  while (p < textLength && !IsWordCode(CharAt(p, length))) {
    p = NextCharStart(p);
  }
  while (p < textLength && IsWordCode(CharAt(p, length))) {
    p = NextCharStart(p);
  }
  return p;
}

GTextData::TextPosition GTextData::PreviousCaretPosition(TextPosition p, uint32_t modifiers) const {
  p = std::min(p, GetLength());
  if (p <= 0) {
    return 0;
  }
  if ((modifiers & GTextDataKeyModifiers::LineEdge) != 0) {
    const TextPosition lineStart = m_lines[static_cast<size_t>(LineOfPosition(p))].m_start;
    const char* text = m_text.GetData();
    TextPosition q = lineStart;
    while (q < GetLength() && IsBlankCode(static_cast<uint8_t>(text[q]))) {
      ++q;
    }
    return q < p ? q : lineStart;
  }
  if ((modifiers & GTextDataKeyModifiers::Word) != 0) {
    return SkipWordBackward(p);
  }
  return PrevCharStart(p);
}

GTextData::TextPosition GTextData::NextCaretPosition(TextPosition p, uint32_t modifiers) const {
  const int64_t length = GetLength();
  if (p >= length) {
    return length;
  }
  p = std::max<int64_t>(p, 0);
  if ((modifiers & GTextDataKeyModifiers::LineEdge) != 0) {
    const TextPosition next = m_lines[static_cast<size_t>(LineOfPosition(p) + 1)].m_start;
    // Before the line break (the whole CR LF pair) or the space the line was wrapped at.
    const TextPosition last = PrevCharStart(next);
    int64_t charLength = 0;
    if (next > 0 && last >= p && IsBlankCode(CharAt(last, charLength))) {
      return last;
    }
    return next;
  }
  if ((modifiers & GTextDataKeyModifiers::Word) != 0) {
    return SkipWordForward(p);
  }
  return NextCharStart(p);
}

// ---- Word and line ranges ----

void GTextData::WordRangeAt(TextPosition p, TextPosition& start, TextPosition& end) const {
  p = std::clamp<int64_t>(p, 0, GetLength());
  const int64_t line = LineOfPosition(p);
  const TextPosition lineStart = m_lines[static_cast<size_t>(line)].m_start;
  const TextPosition lineEnd = m_lines[static_cast<size_t>(line + 1)].m_start;
  if (lineStart >= lineEnd) {
    start = end = p;
    return;
  }
  TextPosition segmentStart = lineStart;
  while (true) {
    TextPosition q = NextCharStart(segmentStart);
    while (q < lineEnd && !IsWordBreak(q, q - segmentStart, StyleAt(q))) {
      q = NextCharStart(q);
    }
    q = std::min(q, lineEnd);
    if (q >= p || q >= lineEnd) {
      start = segmentStart;
      end = q;
      return;
    }
    segmentStart = q;
  }
}

void GTextData::ExpandToWords(TextPosition& start, TextPosition& end) const {
  TextPosition first = 0;
  TextPosition last = 0;
  WordRangeAt(start, first, last);
  start = first;
  WordRangeAt(end, first, last);
  end = last;
}

void GTextData::ExpandToLines(TextPosition& start, TextPosition& end) const {
  start = m_lines[static_cast<size_t>(LineOfPosition(start))].m_start;
  const int64_t endLine = LineOfPosition(end);
  end = endLine >= GetLineCount() - 1 ? GetLength() + 1
                                      : m_lines[static_cast<size_t>(endLine + 1)].m_start;
}

// ---- History ----

void GTextData::Undo() {
  m_undo.Undo();
}

void GTextData::Redo() {
  m_undo.Redo();
}

void GTextData::BeginCompoundEdit() {
  if (m_compoundDepth > 0) {
    ++m_compoundDepth;
    return;
  }
  m_undo.NewGroup();
  m_compoundDepth = 1;
}

void GTextData::EndCompoundEdit() {
  if (m_compoundDepth <= 0) {
    return;
  }
  if (--m_compoundDepth == 0) {
    m_undo.NewGroup();
  }
}

void* GTextData::UndoAction(CXUndoBuffer::ActionEnum action, CXStreamDynamicBuffer* snapshot) {
  switch (action) {
    case CXUndoBuffer::ActionEnum::Identify:
      return this;
    case CXUndoBuffer::ActionEnum::Discard:
    case CXUndoBuffer::ActionEnum::Merge:
      return nullptr;
    case CXUndoBuffer::ActionEnum::Apply:
      break;
  }
  if (snapshot == nullptr) {
    return nullptr;
  }
  CXStream* stream = snapshot;
  int64_t s = 0;
  int64_t e = 0;
  int64_t n = 0;
  StreamReadInt64BE(stream, s);
  StreamReadInt64BE(stream, e);
  StreamReadInt64BE(stream, n);
  const int64_t count = std::max<int64_t>(0, e - s);
  // A snapshot that does not fit this text is refused rather than applied somewhere else.
  if (snapshot->GetResult() != CXResult::OK || s < 0 || n < 0 || s > GetLength() ||
      n > GetLength() - s || count > static_cast<int64_t>(snapshot->GetSize()) - 24) {
    return nullptr;
  }
  std::vector<char> bytes(static_cast<size_t>(count));
  if (count > 0 && StreamReadBytes(stream, bytes.data(), static_cast<uint64_t>(count)) !=
                       static_cast<uint64_t>(count)) {
    return nullptr;
  }
  m_inUndo = true;
  m_pendingInverse.reset();
  SetSelection(s, s + n, false);
  ReplaceSelection(bytes.data(), count, true);
  SetSelection(e, e, true);
  m_inUndo = false;
  return m_pendingInverse.release();
}
