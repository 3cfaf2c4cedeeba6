// UITextView.h - the rich-text view control: shows and edits a GTextData through one ntex
// view, shares its scroll position through two scroll rings, and delivers its change
// notifications, coalesced, from its own task turn.
//
// Owns its view, and its document when it made it. Threads: the GUI thread only.
#pragma once

#include "richtext/GTextData.h"
#include "richtext/UTF16UnitJoiner.h"
#include "richtext/ntex.h"
#include "ui/ScrollableLink.h"
#include "ui/UICustomControl.h"
#include "concurrency/CXTask.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <memory>

class CXMenu;

class UITextView : public UICustomControl, public Scrollable, public CXTask {
 public:
  // Deeper "ntex-scroll-changed" handling than this turns further notifications off.
  static constexpr int32_t kMaxScrollNotificationDepth = 3;

  UITextView();
  ~UITextView() override;

  // Builds the view over the document, or over a document of its own when null.
  virtual void Initialise(GTextData* document);

  // ---- UIElement ----
  int32_t HandleMessage(CXMessage& message) override;
  void Create() override;
  void Destroy() override;
  int32_t GetMetric(UIElementMetric code, void* context) override;
  void SetVisible(bool visible) override;
  void LayoutChildren() override;
  void ScrollWheel(const UIScrollInput& input) override;
  void ShownChanged(bool shown) override;

  // ---- Controls ----
  void FocusGained() override;
  void FocusLost() override;
  void SetTextStyle(const CXTextStyle& style) override;
  void BindTextInput() override;
  void UnbindTextInput() override;
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Paint(ZarnGraf& graf) override;
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override;
  bool ContextMenuEvent(Vector2i point, Vector2i screenPoint) override;
  void SetWindowActive(bool active) override;
  bool KeyEvent(const UIKeyInput& input) override;

  // ---- Scrollable ----
  bool GetScrollRange(ScrollableLink& link, double& lower, double& upper, double& page) override;
  void ScrollPositionChanged(ScrollableLink& link) override;

  // ---- CXTask ----
  void Run() override;

  // ---- Configuration ----
  void SetText(CXString text);
  CXString GetText() const;
  CXString GetTextPrefix(int64_t n) const;
  int64_t GetTextLength() const;
  // Every run of CR and LF characters becomes one ';'.
  static CXString JoinLines(CXStringArgument text);
  void SetMultiline(bool multiline);
  bool IsMultiline() const;
  void SetRequiresShiftForNewLine(bool required) { m_requiresShiftForNewLine = required; }
  // Off: the wheel goes whole to the parent (a scroll frame that shares the view's rings).
  void SetScrollsOnWheel(bool on) { m_scrollsOnWheel = on; }
  bool ScrollsOnWheel() const { return m_scrollsOnWheel; }
  void SetEditable(bool editable);
  bool IsReadOnly() const;
  // Whether Tab is the view's own key (a multi-line view that can be edited inserts it); else
  // it goes on to the window's dialog navigation, as in any read-only text box.
  bool KeepsTab() const;
  void SetAcceptsStyles(bool accepts);
  void SetFrameShown(bool shown);
  void SetStyleSheetColors(bool on) { m_styleSheetColors = on; }
  void ApplyTextStyle(const CXTextStyle& style);
  void ApplyStyleSheetColors();
  void SelectPrefix(int64_t n);
  void SetFindText(CXString text) { m_findText = std::move(text); }
  const CXString& GetFindText() const { return m_findText; }

  // Answers whether the host lets a change go ahead.
  bool SendTextPreChange();
  void SyncScrollRings();
  void ShiftLeft();
  void ShiftRight();

  GTextData* GetDocument() const { return m_document; }
  ntex* GetView() const { return m_view.get(); }
  ScrollableLink& GetHorizontalLink() { return m_horizontalLink; }
  ScrollableLink& GetVerticalLink() { return m_verticalLink; }

 private:
  // The answer to an edit command, or kMessageNotHandled when the message is none.
  int32_t HandleCommand(const CXString& name);
  int32_t CommandStatus(const CXString& command);
  int32_t HandleDrag(CXMessage& message);
  int32_t HandleKeyAction(CXMessage& message);
  int32_t FindNext();
  void ShiftLines(bool right);
  void OnScrollChanged();
  // Whether a change may go ahead: not read-only and not vetoed.
  bool MayChange();
  Box2i ViewFrame();
  void FillContextMenu(CXMenu& menu);

  ScrollableLink m_horizontalLink;
  ScrollableLink m_verticalLink;
  std::unique_ptr<ntex> m_view;
  GTextData* m_document = nullptr;
  bool m_multiline = true;
  bool m_requiresShiftForNewLine = false;
  bool m_scrollsOnWheel = true;
  CXString m_findText;
  bool m_ownsDocument = false;
  bool m_frameShown = false;
  bool m_styleSheetColors = false;
  bool m_transparent = false;  // Nothing in this program turns it on.
  int32_t m_scrollDepth = 0;
  bool m_textChangePending = false;
  bool m_selectionChangePending = false;
  UTF16UnitJoiner m_joiner;
};
