// GTextData.h - the rich-text document: UTF-8 text, style runs, the line table its layout
// fills, the selection, the edit history and the change events.
//
// The document draws nothing and knows no window. Views attach through GTextDataView and
// are told when to hide the caret, refresh, remember the caret x, scroll the caret into
// view, repaint changed lines and update their scroll range. All positions are byte offsets
// into the text (TextPosition); a CR LF or LF CR pair counts as one character.
//
// Threads: GUI thread only.
#pragma once

#include "concurrency/CXGenericEventSource.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXStringEdit.h"
#include "graphics/CXColor.h"
#include "graphics/CXTextStyle.h"
#include "graphics/CXTextStyleCache.h"
#include "richtext/CXUndoBuffer.h"
#include "richtext/GTextMeasure.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The document's option word.
struct GTextDataOptionFlags {
  static constexpr uint32_t AutoIndent = 0x1;
  static constexpr uint32_t SingleLine = 0x2;
  static constexpr uint32_t LayoutDeferred = 0x4;
  static constexpr uint32_t Modified = 0x8;
  static constexpr uint32_t BreakAtPunctuation = 0x80;
  static constexpr uint32_t FixedLayoutWidth = 0x100;
  static constexpr uint32_t TypedControlCharacters = 0x200;
  static constexpr uint32_t StrikeUnderTabs = 0x800;
  static constexpr uint32_t FixedInsertionStyle = 0x2000;
  static constexpr uint32_t Silent = 0x4000;
  static constexpr uint32_t PlainText = 0x8000;
  static constexpr uint32_t SoftTabs = 0x10000;
};

// Flag bits of a style record.
struct GTextDataStyleFlags {
  static constexpr uint32_t Bold = 0x1;
  static constexpr uint32_t Italic = 0x2;
  static constexpr uint32_t Underline = 0x4;
  static constexpr uint32_t Strikethrough = 0x10000;
  static constexpr uint32_t Hidden = 0x20000;
  static constexpr uint32_t EmbeddedObject = 0x40000;
};

// Which fields SetSelectionStyle takes from its source.
struct GTextDataStyleMask {
  static constexpr uint32_t FontName = 0x01;
  static constexpr uint32_t Flags = 0x02;
  static constexpr uint32_t Size = 0x04;
  static constexpr uint32_t TextColor = 0x08;
  static constexpr uint32_t ToggleFlags = 0x20;  // Target flags XOR source flags; replaces 0x02.
  static constexpr uint32_t BackgroundColor = 0x40;
  static constexpr uint32_t Tabs = 0x80;
  static constexpr uint32_t Indents = 0x100;
  static constexpr uint32_t Pairs = 0x200;
};

// Modifier bits of caret movement.
struct GTextDataKeyModifiers {
  static constexpr uint32_t LineEdge = 0x1;  // Home and End.
  static constexpr uint32_t Extend = 0x2;    // Shift.
  static constexpr uint32_t Page = 0x8;
  static constexpr uint32_t Word = 0x10;  // Ctrl.
};

// What a view of the document is told. The document keeps the view's address until the
// view detaches, which it must do before it dies.
class GTextDataView {
 public:
  virtual ~GTextDataView() = default;
  // Before a change.
  virtual void HideCaret() = 0;
  // After a change, unless layout is deferred.
  virtual void Refresh() = 0;
  // After the caret moved.
  virtual void RememberCaretX() = 0;
  // After a text change.
  virtual void ScrollCaretIntoView() = 0;
  // Line entries changed; the view repaints them at its next turn.
  virtual void LinesChanged() = 0;
  // The layout width or height changed.
  virtual void NotifyScrollChanged() = 0;
};

class GTextData : public CXGenericEventSource {
 public:
  using TextPosition = int64_t;

  // Ends the run list; as the end of a line range it stands for every line to the end.
  static constexpr int64_t kEndMarker = INT64_MAX - 100;

  // Event types.
  static constexpr int kTextChangedEvent = 0;
  static constexpr int kSelectionChangedEvent = 1;
  static constexpr int kLinesChangedEvent = 2;

  // Longest run of leading blanks that auto-indent copies.
  static constexpr int64_t kMaxAutoIndent = 253;

  // A style: character attributes, paragraph attributes and what is derived from them.
  struct ntexi_style {
    ntexi_style() = default;
    // Copies everything but the width cache, which starts empty.
    ntexi_style(const ntexi_style& other);
    ntexi_style& operator=(const ntexi_style& other);

    // Equal for interning: the derived fields do not count.
    bool SameAs(const ntexi_style& other) const;

    CXString m_fontName;
    uint32_t m_flags = 0;  // GTextDataStyleFlags.
    uint16_t m_size = 0;   // Pixels.
    CXColor m_textColor{0.0f, 0.0f, 0.0f, 1.0f};
    CXColor m_backgroundColor{1.0f, 1.0f, 1.0f, 0.0f};
    std::vector<int32_t> m_tabStops;  // Ascending pixels.
    int32_t m_tabInterval = 0;        // Tab spacing after the last stop.
    int32_t m_firstLineIndent = 0;
    int32_t m_continuationIndent = 0;
    std::vector<std::pair<int32_t, int32_t>> m_pairs;  // Carried along, never read here.
    int64_t m_lineHeight = 0;                          // Derived: ascent + descent + leading.
    int64_t m_ascent = 0;                              // Derived.
    CXTextStyle m_resolved;                            // Derived font description.
    // Measured widths by (character << 32 | following character).
    absl::flat_hash_map<uint64_t, float> m_widthCache;
  };

  // Which style applies from which position.
  struct RunEntry {
    TextPosition m_start = 0;
    int64_t m_style = 0;  // Index into the style table.
  };

  struct LineEntry {
    TextPosition m_start = 0;
    int64_t m_top = 0;
    int64_t m_run = 0;  // Index into the run list of the run in force at m_start.
    int64_t m_precedingAscent = 0;
    int64_t m_extra = 0;
    // Bytes from m_start on that layout had read when it settled this start: an edit at or
    // after m_start + m_readAhead cannot move it. Shifts with m_start when an edit moves the
    // line, and is no part of what views see, so equality leaves it out.
    int64_t m_readAhead = 0;
    bool operator==(const LineEntry& other) const {
      return m_start == other.m_start && m_top == other.m_top && m_run == other.m_run &&
             m_precedingAscent == other.m_precedingAscent && m_extra == other.m_extra;
    }
  };

  // A character cursor: the character under it, its byte length and the run it lies in.
  class CharIterator {
   public:
    CharIterator(const GTextData& document, TextPosition position);

    TextPosition GetPosition() const { return m_position; }
    int32_t GetCodePoint() const { return m_codePoint; }
    int64_t GetLength() const { return m_length; }
    const ntexi_style& GetStyle() const;
    int64_t GetRun() const { return m_run; }
    bool CrossedRun() const { return m_crossedRun; }
    bool AtEnd() const { return m_length == 0; }

    void Next();
    // A cursor one character back (a CR LF or LF CR pair is one character).
    CharIterator Previous() const;

   private:
    void Sync();

    const GTextData* m_document;
    TextPosition m_position;
    int32_t m_codePoint = 0;
    int64_t m_length = 0;
    int64_t m_run = 0;
    bool m_crossedRun = false;
  };

  // What a document can be given instead of the real fonts and clock.
  struct Seams {
    GTextMeasure* measure = nullptr;  // Null: GetFontMeasure.
    CXUndoBuffer::Clock undoClock;    // Empty: CXTime::Now.
  };

  GTextData();
  explicit GTextData(const Seams& seams);
  ~GTextData() override;

  // ---- Content ----
  // Replaces the whole text, which takes the insertion style; clears the history and the
  // selection. Nothing happens when the bytes equal the current text.
  void SetText(const char* bytes, int64_t length);
  int64_t GetLength() const { return m_text.GetLength(); }
  CXStringArgument GetText() const { return m_text.AsArgument(); }
  CXStringArgument GetTextFrom(TextPosition p) const;
  CXString GetTextRange(TextPosition from, TextPosition to) const;
  // Byte-exact search from `from`, wrapping to 0; -1 when absent or the needle is empty.
  TextPosition FindText(TextPosition from, CXStringArgument needle) const;

  // ---- Selection and editing ----
  void GetSelection(TextPosition& start, TextPosition& end) const;
  TextPosition GetCaret() const;
  TextPosition GetAnchor() const { return m_anchor; }
  // Moves the fixed end of the selection (clamped to the text); the selection stays.
  void SetAnchor(TextPosition p) { m_anchor = std::clamp<int64_t>(p, 0, GetLength()); }
  void SetSelection(TextPosition a, TextPosition b, bool rememberCaretX);
  void ReplaceSelection(const char* bytes, int64_t length, bool keepSelected);
  // -1 deletes backwards, +1 forwards.
  void DeleteCharacter(int direction);
  void InsertLineBreak();
  // The first CR LF, LF CR, CR or LF of the text as it stands; LF without one.
  void GetLineBreak(CXStringEdit& out) const;
  TextPosition NextCaretPosition(TextPosition p, uint32_t modifiers) const;
  TextPosition PreviousCaretPosition(TextPosition p, uint32_t modifiers) const;
  void WordRangeAt(TextPosition p, TextPosition& start, TextPosition& end) const;
  void ExpandToWords(TextPosition& start, TextPosition& end) const;
  void ExpandToLines(TextPosition& start, TextPosition& end) const;
  // Whether a word segment that began `distance` bytes before `position` ends before the
  // character at `position`.
  bool IsWordBreak(TextPosition position, int64_t distance, const ntexi_style& style) const;

  // ---- Clipboard (GTextDataClipboard.cpp) ----
  // The selection as "TEXT" and "RTF" on the clipboard; nothing when it is empty.
  void CopySelection();
  // Whether the clipboard offers "TEXT".
  bool CanPaste() const;
  // Replaces the selection by the clipboard's "RTF", else its "TEXT"; nothing when neither
  // can be read.
  void Paste();
  // The selection cut at run boundaries, hidden runs left out, as plain bytes and as RTF.
  void BuildSelectionCopies(CXString& text, CXString& rtf) const;

  // ---- History ----
  void Undo();
  void Redo();
  bool CanUndo() const { return m_undo.CanUndo(); }
  bool CanRedo() const { return m_undo.CanRedo(); }
  void ClearUndo() { m_undo.Clear(); }
  void BeginCompoundEdit();
  void EndCompoundEdit();
  const CXUndoBuffer& GetUndoBuffer() const { return m_undo; }

  // ---- Styles and runs ----
  const ntexi_style& GetInsertionStyle() const { return m_insertionStyle; }
  void SetInsertionStyle(const ntexi_style& style);
  int64_t InternStyle(const ntexi_style& style);
  const ntexi_style& GetStyle(int64_t index) const { return *m_styles[static_cast<size_t>(index)]; }
  int64_t GetStyleCount() const { return static_cast<int64_t>(m_styles.size()); }
  const std::vector<RunEntry>& GetRuns() const { return m_runs; }
  // The index of the run entry covering p (clamped to the text).
  int64_t FindRun(TextPosition p) const;
  // The style in force at p.
  const ntexi_style& StyleAt(TextPosition p) const;
  void ApplyStyleToSelection(
      const std::function<void(TextPosition from, TextPosition to, ntexi_style& style)>& callback);
  void SetSelectionStyle(const ntexi_style& source, uint32_t mask);

  // ---- Lines and layout ----
  const std::vector<LineEntry>& GetLines() const { return m_lines; }
  int64_t GetLineCount() const { return static_cast<int64_t>(m_lines.size()) - 1; }
  int64_t LineOfPosition(TextPosition p) const;
  void LineBounds(int64_t line, TextPosition& first, TextPosition& last) const;
  int64_t LineAtY(int64_t y) const;
  int32_t GetLayoutHeight();
  int32_t GetLayoutWidth() const { return m_layoutWidth; }
  int32_t GetRequestedWidth() const { return m_requestedWidth; }
  void SetLayoutWidth(int32_t width);
  // From a line to the end; a negative line lays out everything from scratch.
  void LayoutLines(int64_t line);
  // -2: everything; else the pending range grows to include the line.
  void InvalidateLayout(int64_t line);
  // The last line at or before `line` whose start no change from `changed` on can move: a
  // layout from it after such a change equals a layout from scratch.
  int64_t SettledLineAtOrBefore(int64_t line, TextPosition changed) const;
  void LayoutPending();
  void MarkLinesDirty(int64_t line);
  void PushDirtyLinesToViews();
  std::pair<int64_t, int64_t> GetDirtyLines() const { return {m_dirtyFirst, m_dirtyEnd}; }
  std::pair<int64_t, int64_t> GetPendingLines() const { return {m_pendingFirst, m_pendingEnd}; }
  bool IsLastVisibleLine(int64_t line) const;

  // ---- Characters ----
  // Code point at p and the bytes to its end; '.' of length 1 outside the text or for an
  // undecodable sequence.
  uint32_t CharAt(TextPosition p, int64_t& length) const;
  TextPosition PrevCharStart(TextPosition p) const;
  TextPosition NextCharStart(TextPosition p) const;
  static bool IsLineBreakPair(uint8_t a, uint8_t b);
  // Width of a tab (or another control character, 0) starting at document x.
  static double ControlCharWidth(const ntexi_style& style, double x, uint32_t character);
  // Width of the character under the cursor when it starts at document x.
  double CharWidth(const CharIterator& cursor, double x);
  // Brings a text style in line with a run's font name, size, style flags and text colour,
  // dropping its made font when name, size or flags changed. Layout and painting both use it.
  static void MatchTextStyleToRun(const ntexi_style& run, CXTextStyle& style);

  // ---- Options, events, views ----
  uint32_t GetFlags() const { return m_flags; }
  void SetFlags(uint32_t bits);
  void ClearFlags(uint32_t bits);
  void MarkChanged();
  CXGenericEvent* CreateEvent(int64_t typeIndex) override;
  // The serial of the last text, selection or line-table change (0 before the first).
  int64_t GetEventSerial(int type) const;
  void AttachView(GTextDataView* view);
  void DetachView(GTextDataView* view);

  CXTextStyleCache& GetFontCache() { return m_fontCache; }

 private:
  friend class CharIterator;
  friend class GTextDataTestApi;  // Reads the counts of documents made and deleted.

  struct Segment;

  // Documents made and deleted in this process; tests find a leaked document with them.
  static std::atomic<int64_t> s_made;
  static std::atomic<int64_t> s_deleted;

  void ResetStyles();
  void ResolveRunFont(ntexi_style& style);
  double MeasureRunChar(ntexi_style& style, uint32_t character, uint32_t next);
  double CachedCharWidth(ntexi_style& style, uint32_t character, uint32_t next);
  void RaiseEvent(int type);
  void WidenRange(int64_t& first, int64_t& end, int64_t a, int64_t b);
  bool SetLineEntry(int64_t index, const LineEntry& entry);
  void FinishLayout(int64_t firstIndex,
                    std::vector<LineEntry>& fresh,
                    int64_t oldTail,
                    int64_t topShift,
                    double widest,
                    int64_t height);
  // The first entry at or after `from` whose start is `start`, or -1.
  int64_t FindLineStartingAt(int64_t from, TextPosition start) const;
  void MarkEverythingForLayout();
  void SplitRunAt(TextPosition p);
  void ReplaceRuns(TextPosition s, TextPosition e, int64_t n, int64_t firstRun, int64_t& insertAt);
  void CoalesceRuns(int64_t first, int64_t last);
  void TakeInsertionStyleFromText();
  bool ContinuesUndoGroup(TextPosition s, TextPosition e, int64_t n) const;
  void* UndoAction(CXUndoBuffer::ActionEnum action, CXStreamDynamicBuffer* snapshot);
  TextPosition SkipWordBackward(TextPosition p) const;
  TextPosition SkipWordForward(TextPosition p) const;
  void NotifyViews(void (GTextDataView::*notification)());

  CXUndoBuffer m_undo;
  bool m_inUndo = false;
  std::unique_ptr<CXStreamDynamicBuffer> m_pendingInverse;
  int32_t m_compoundDepth = 0;
  int32_t m_lastEditKind = -1;  // -1 none, 0 insertion, 1 deletion.
  TextPosition m_lastEditPosition = 0;
  CXTextStyleCache m_fontCache;
  GTextMeasure* m_measure;
  CXStringEdit m_text;
  int64_t m_dirtyFirst = 0;
  int64_t m_dirtyEnd = 0;
  int64_t m_pendingFirst = 0;
  int64_t m_pendingEnd = 0;
  // Layout may stop early only at paragraphs starting after this position: everything
  // before it changed since the last layout.
  TextPosition m_changedUpTo = 0;
  std::vector<LineEntry> m_lines;
  std::vector<std::unique_ptr<ntexi_style>> m_styles;  // Stable addresses.
  std::vector<RunEntry> m_runs;
  int32_t m_layoutWidth = 100;
  int32_t m_layoutHeight = 0;
  TextPosition m_selectionStart = 0;
  TextPosition m_selectionEnd = 0;
  TextPosition m_anchor = 0;
  ntexi_style m_insertionStyle;
  uint32_t m_flags = 0;
  std::vector<GTextDataView*> m_views;
  int32_t m_requestedWidth = 100;
  mutable int64_t m_runCache = 0;
  std::atomic<int64_t> m_serials[3] = {0, 0, 0};
};
