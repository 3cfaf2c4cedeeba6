// ntex.h - the view of one GTextData inside a host element: geometry, scrolling, hit test,
// caret, selection highlight, keyboard and mouse editing, and painting.
//
// The view owns no text. It places the document's lines (laid out in document pixels) at
// its origin in host coordinates and asks its host to repaint what changed. Threads: the
// GUI thread only.
#pragma once

#include "richtext/GTextData.h"
#include "graphics/Box2i.h"
#include "graphics/CXColor.h"
#include "graphics/CXTextStyle.h"
#include "graphics/ZarnRegion.h"
#include "datanodes/Vector2i.h"

#include <cstdint>
#include <utility>
#include <vector>

class UIElement;
class ZarnGraf;

// Option bits of a view.
struct ntexFlags {
  static constexpr uint32_t Unfocused = 0x10;
  static constexpr uint32_t CaretNeverShown = 0x20;
  static constexpr uint32_t NoVerticalScroll = 0x40;
  static constexpr uint32_t NoHorizontalScroll = 0x80;
  static constexpr uint32_t NoBackground = 0x400;
  static constexpr uint32_t ReadOnly = 0x2000;
  static constexpr uint32_t NoScrollNotification = 0x8000;
  static constexpr uint32_t CaretHidden = Unfocused | CaretNeverShown;
};

class ntex final : public GTextDataView {
 public:
  // Milliseconds of the monotonic clock; tests put in their own.
  using Clock = uint64_t (*)();
  static Clock ExchangeClock(Clock clock);

  // Clicks closer than this in both axes and sooner than kMultiClickMilliseconds count on.
  static constexpr int32_t kMultiClickDistance = 2;
  static constexpr int64_t kMultiClickMilliseconds = 400;
  static constexpr int64_t kBlinkMilliseconds = 560;
  // Longest stretch of one run handed to the text drawing at once.
  static constexpr int64_t kMaxDrawnBytes = 2048;

  explicit ntex(const Box2i& frame);
  ~ntex() override;
  ntex(const ntex&) = delete;
  ntex& operator=(const ntex&) = delete;

  // ---- Binding ----
  void SetHost(UIElement* host) { m_host = host; }
  UIElement* GetHost() const { return m_host; }
  void SetDocument(GTextData* document);
  GTextData* GetDocument() const { return m_document; }

  // ---- Geometry and scrolling ----
  void SetFrame(const Box2i& frame);
  void SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom);
  const Box2i& GetContentBox() const { return m_content; }
  Vector2i GetOrigin() const { return m_origin; }
  void GetScrollRange(Box2i& range);
  void GetScrollOffset(int32_t& x, int32_t& y) const;
  void ScrollBy(int32_t dx, int32_t dy);
  void ScrollTo(int32_t x, int32_t y);
  void ScrollRectIntoView(const Box2i& box);
  void ScrollCaretIntoView() override;
  void NotifyScrollChanged() override;

  // ---- Positions and boxes ----
  GTextData::TextPosition HitTest(Vector2i point);
  Box2i CaretRect(GTextData::TextPosition p);
  void GetVisibleLines(int64_t& first, int64_t& last) const;
  void LinesInBox(const Box2i& box, int64_t& first, int64_t& last) const;
  ZarnRegion GetSelectionRegion();
  const ZarnRegion& GetStoredSelectionRegion() const { return m_selectionRegion; }

  // ---- Caret ----
  void ShowCaret();
  void HideCaret() override;
  void ShowCaretIfHidden();
  bool InvalidateCaret();
  void BlinkCaret();
  void RememberCaretX() override;
  bool IsCaretShown() const { return m_caretShown; }
  int64_t GetRememberedCaretX() const { return m_rememberedCaretX; }

  // ---- Repaint ----
  void SetBackgroundColor(const CXColor& color);
  const CXColor& GetBackgroundColor() const { return m_background; }
  uint32_t GetFlags() const { return m_flags; }
  void ChangeFlags(uint32_t set, uint32_t clear);
  void RefreshSelection();
  void Refresh() override { RefreshSelection(); }
  void LinesChanged() override { AddDirtyLines(); }
  void AddDirtyLines();
  bool IsDirty() const { return m_dirty; }
  void InvalidateDirtyLines();
  void InvalidateRect(const Box2i& box);
  void InvalidateRegion(const ZarnRegion& region);
  void InvalidateContent() { InvalidateRect(m_content); }

  // ---- Keyboard and mouse editing ----
  // Answers whether the key was taken.
  bool HandleKey(uint32_t code, uint32_t modifiers);
  void MoveLeft(uint32_t modifiers);
  void MoveRight(uint32_t modifiers);
  void MoveUp(uint32_t modifiers);
  void MoveDown(uint32_t modifiers);
  // The position one line up (down) at the remembered x, and whether the text's edge was hit.
  std::pair<GTextData::TextPosition, bool> PositionAbove(GTextData::TextPosition p,
                                                         uint32_t modifiers);
  std::pair<GTextData::TextPosition, bool> PositionBelow(GTextData::TextPosition p,
                                                         uint32_t modifiers);
  void InsertSoftTab();
  void MouseDown(Vector2i point, uint32_t modifiers);
  void MouseDrag(Vector2i point);
  int32_t GetClickCount() const { return m_clickCount; }

  // ---- Painting ----
  void Paint(ZarnGraf& graf, const Box2i& dirty);
  void PaintLines(ZarnGraf& graf, int64_t first, int64_t last);
  void PaintLine(ZarnGraf& graf, int64_t line);
  void DrawCaret(ZarnGraf& graf);

 private:
  static uint64_t Now();
  // Document x where the line's text starts: 1 plus the indent that applies to it.
  int64_t LineTextStart(int64_t line) const;
  int64_t LineOfPosition(GTextData::TextPosition p) const;
  int64_t LineAtDocumentY(int64_t y) const;
  // The moving end of a selection extended with Shift.
  GTextData::TextPosition MovingEnd() const;
  void MoveVertical(uint32_t modifiers, bool down);
  void AfterCaretKey();
  std::pair<GTextData::TextPosition, bool> PositionVertical(GTextData::TextPosition p,
                                                            uint32_t modifiers,
                                                            bool below);

  // Painting steps.
  void SelectRunStyle(ZarnGraf& graf, const GTextData::ntexi_style& run);
  void FillRunBackground(ZarnGraf& graf,
                         double x0,
                         double x1,
                         int32_t baseline,
                         const GTextData::ntexi_style& run);
  bool DrawRunText(ZarnGraf& graf,
                   const GTextData::ntexi_style& run,
                   GTextData::TextPosition from,
                   GTextData::TextPosition to);
  void DrawStrikeLine(ZarnGraf& graf,
                      double x0,
                      double x1,
                      int32_t baseline,
                      const GTextData::ntexi_style& run);

  UIElement* m_host = nullptr;
  GTextData* m_document = nullptr;
  Vector2i m_origin;
  Box2i m_content;
  GTextData::TextPosition m_dragAnchor = 0;
  bool m_caretShown = false;
  uint64_t m_lastCaretToggle = 0;
  int64_t m_rememberedCaretX = 0;
  Vector2i m_clickPoint;
  uint64_t m_clickTime = 0;
  int32_t m_clickCount = 0;
  int32_t m_insetLeft = 4;
  int32_t m_insetTop = 0;
  int32_t m_insetRight = 4;
  int32_t m_insetBottom = 0;
  CXColor m_background{1.0f, 1.0f, 1.0f, 1.0f};
  ZarnRegion m_selectionRegion;
  bool m_dirty = false;
  uint32_t m_flags = 0;
  // Painting state, valid during a paint.
  double m_penX = 0.0;
  std::vector<int32_t> m_advances;  // Pixels per character of the segment being painted.
  int32_t m_penY = 0;
  CXTextStyle m_drawingStyle;
  bool m_selectedPass = false;
};
