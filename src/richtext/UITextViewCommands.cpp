// UITextViewCommands.cpp - the messages the rich-text view control answers: edit commands,
// command status, drag and drop of text, find, the two indentation commands, shortcut keys
// and the contextual menu.
#include "richtext/UITextView.h"

#include "window/CXMenu.h"
#include "window/CXOSSoup.h"
#include "ui/UIAlignmentParent.h"
#include "ui/UICustomControlDropTarget.h"
#include "concurrency/CXMessage.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Pairs a localisation key, which is turned into the item title, with the command name the item
// sends; each command name here is one that HandleCommand answers.
struct MenuEntry {
  const char* titleKey;
  const char* command;
};

// The order of the entries is the order of the items in the contextual menu; CommandStatus gives
// every one of these commands a status.
const MenuEntry kContextMenu[] = {
    {"$generic_cut", "edit-cut"},
    {"$generic_copy", "edit-copy"},
    {"$generic_paste", "edit-paste"},
    {"$generic_delete", "edit-clear"},
    {"$generic_selectall", "edit-select-all"},
};

// Both values differ from 0 (handled) and kMessageNotHandled. kRefused means a change was blocked
// by read-only or by the pre-change message; kUnavailable means the command has nothing to act on,
// such as no undo step, an empty selection or an empty search string.
constexpr int32_t kRefused = -10;
constexpr int32_t kUnavailable = -11;

bool Is(const CXString& name, const char* text) {
  return name.EqualsArgument(text);
}

}  // namespace

// Gates every command that alters text. The read-only test comes first, so a read-only view never
// sends the pre-change message.
bool UITextView::MayChange() {
  return !IsReadOnly() && SendTextPreChange();
}

// Appearance changes are handled before the null check so colours update even without a view or
// document. Every later branch needs both. Commands are tried before status queries and key
// actions, and anything unanswered reaches the base class.
int32_t UITextView::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  if (Is(name, "UIAppearance::changed")) {
    ApplyStyleSheetColors();
    return UICustomControl::HandleMessage(message);
  }
  // Everything below dereferences m_view or m_document.
  if (m_view == nullptr || m_document == nullptr) {
    return UICustomControl::HandleMessage(message);
  }
  if (Is(name, "ntex-scroll-changed")) {
    OnScrollChanged();
    return 0;
  }
  if (Is(name, "Drag-Enter") || Is(name, "Drag-Within") || Is(name, "Drag-Receive")) {
    return HandleDrag(message);
  }
  // Any result other than kMessageNotHandled ends the message here, so kRefused and kUnavailable
  // are not passed on to the base class.
  const int32_t command = HandleCommand(name);
  if (command != kMessageNotHandled) {
    return command;
  }
  // A status query carries the command name as its string; a query of another message type, or an
  // unknown command, falls through to the base class.
  if (Is(name, "update-command-status")) {
    if (auto* query = dynamic_cast<CXMessageStringParam*>(&message)) {
      const int32_t status = CommandStatus(query->GetString());
      if (status != kMessageNotHandled) {
        return status;
      }
    }
  } else if (Is(name, "action-event")) {
    const int32_t answer = HandleKeyAction(message);
    if (answer != kMessageNotHandled) {
      return answer;
    }
  }
  return UICustomControl::HandleMessage(message);
}

// Copy, select-all and the two find commands skip MayChange because they leave the text unchanged.
// ReplaceSelection with a null buffer and length 0 deletes the selection.
int32_t UITextView::HandleCommand(const CXString& name) {
  GTextData& document = *m_document;
  if (Is(name, "edit-undo") || Is(name, "edit-redo")) {
    if (!MayChange()) {
      return kRefused;
    }
    if (Is(name, "edit-undo")) {
      document.Undo();
    } else {
      document.Redo();
    }
    m_view->ShowCaret();
    return 0;
  }
  if (Is(name, "edit-cut")) {
    if (!MayChange()) {
      return kRefused;
    }
    // Copying must come before the deletion, which empties the selection.
    document.CopySelection();
    document.ReplaceSelection(nullptr, 0, false);
    return 0;
  }
  if (Is(name, "edit-copy")) {
    document.CopySelection();
    return 0;
  }
  if (Is(name, "edit-paste")) {
    if (!MayChange()) {
      return kRefused;
    }
    document.Paste();
    return 0;
  }
  if (Is(name, "edit-clear")) {
    if (!MayChange()) {
      return kRefused;
    }
    document.ReplaceSelection(nullptr, 0, false);
    return 0;
  }
  if (Is(name, "edit-select-all")) {
    document.SetSelection(0, document.GetLength(), false);
    return 0;
  }
  if (Is(name, "edit-shift-left") || Is(name, "edit-shift-right")) {
    if (!MayChange()) {
      return kRefused;
    }
    if (Is(name, "edit-shift-left")) {
      ShiftLeft();
    } else {
      ShiftRight();
    }
    return 0;
  }
  if (Is(name, "find-next")) {
    return FindNext();
  }
  // An empty selection returns kUnavailable and keeps the previous search string.
  if (Is(name, "find-from-selection")) {
    GTextData::TextPosition start = 0;
    GTextData::TextPosition end = 0;
    document.GetSelection(start, end);
    if (start >= end) {
      return kUnavailable;
    }
    m_findText = document.GetTextRange(start, end);
    return 0;
  }
  return kMessageNotHandled;
}

// 0 enables a command and kUnavailable disables it. Only read-only is tested, not the pre-change
// message, which HandleCommand sends when the command runs. The shift commands are enabled even
// with no selection, since ShiftLines always acts on at least the caret's line.
int32_t UITextView::CommandStatus(const CXString& command) {
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  const bool selected = end > start;
  if (Is(command, "edit-undo")) {
    return m_document->CanUndo() ? 0 : kUnavailable;
  }
  if (Is(command, "edit-redo")) {
    return m_document->CanRedo() ? 0 : kUnavailable;
  }
  if (Is(command, "edit-cut") || Is(command, "edit-clear")) {
    return !IsReadOnly() && selected ? 0 : kUnavailable;
  }
  if (Is(command, "edit-copy")) {
    return selected ? 0 : kUnavailable;
  }
  if (Is(command, "edit-paste")) {
    return !IsReadOnly() && m_document->CanPaste() ? 0 : kUnavailable;
  }
  if (Is(command, "edit-select-all")) {
    return 0;
  }
  if (Is(command, "edit-shift-left") || Is(command, "edit-shift-right")) {
    return IsReadOnly() ? kUnavailable : 0;
  }
  return kMessageNotHandled;
}

// Read-only refuses all three drag phases. Only the drop itself also asks MayChange, so the
// pre-change message is sent once per drop rather than on every move.
int32_t UITextView::HandleDrag(CXMessage& message) {
  auto* drag = dynamic_cast<CXMessageDrag*>(&message);
  const CXString& name = message.GetName();
  if (Is(name, "Drag-Receive")) {
    if (!MayChange()) {
      return kRefused;
    }
  } else if (IsReadOnly()) {
    return kRefused;
  }
  if (drag == nullptr || drag->drag == nullptr) {
    return kMessageNotHandled;
  }
  CXOSSoup& data = *drag->drag;
  // The drag is accepted as soon as any item offers TEXT. Items without it are not checked
  // further.
  if (Is(name, "Drag-Enter")) {
    for (int32_t item = 0; item < data.GetItemCount(); ++item) {
      if (data.HasFormat(item, "TEXT")) {
        return 0;
      }
    }
    return kMessageNotHandled;
  }
  // While dragging, the caret is collapsed at the point under the pointer, so the drop inserts
  // there.
  if (Is(name, "Drag-Within")) {
    const GTextData::TextPosition p = m_view->HitTest(drag->point);
    m_document->SetSelection(p, p, true);
    return 0;
  }
  // Every item with TEXT is inserted in turn at the current selection. Items of size 0, or whose
  // read fails, are skipped.
  for (int32_t item = 0; item < data.GetItemCount(); ++item) {
    const uint32_t size = data.GetDataSize(item, "TEXT");
    if (size == 0) {
      continue;
    }
    std::vector<char> bytes(size);
    if (data.GetData(item, "TEXT", bytes.data(), size) != 0) {
      continue;
    }
    // The size counts the terminator and any padding of the block: only the text counts.
    const auto length =
        static_cast<int64_t>(std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin());
    // For example, an 8-byte block holding three characters, a terminator and padding gives a
    // length of 3. A block with no zero byte is inserted whole.
    m_document->ReplaceSelection(bytes.data(), length, false);
  }
  return 0;
}

// Only key presses are handled. Delete is answered before Ctrl is tested, so Ctrl+Delete is
// swallowed too. Ctrl+X goes through HandleCommand so the read-only and pre-change gate applies.
// Ctrl+A and Ctrl+C do not change text and act directly. Any other Ctrl key, Ctrl+V included, goes
// back to HandleMessage unanswered.
int32_t UITextView::HandleKeyAction(CXMessage& message) {
  auto* event = dynamic_cast<CXMessageUserActionEvent*>(&message);
  if (event == nullptr || event->kind != CXMessageUserActionEvent::kKeyPressed) {
    return kMessageNotHandled;
  }
  const bool ctrl = (event->modifiers.flags & UIInputModifiers::kCtrl) != 0;
  if (event->code == VK_DELETE) {
    return 0;  // The key path deletes; this route never does.
  }
  if (!ctrl) {
    return kMessageNotHandled;
  }
  switch (event->code) {
    case 'A':
      m_document->SetSelection(0, m_document->GetLength(), false);
      return 0;
    case 'X':
      return HandleCommand(CXString("edit-cut"));
    case 'C':
      m_document->CopySelection();
      return 0;
    default:
      return kMessageNotHandled;
  }
}

// Searches with a byte comparison at every start from 0 to length-n. It begins one past the
// selection end and wraps, so each start is tried exactly once. With length 10 and n 3, lastStart
// is 7. If end is 4, it tries 5, 6, 7, 0, 1, 2, 3, 4. If end is 7, first becomes 0. When nothing
// matches it returns 0 with the selection unchanged, as it does when the search string is longer
// than the document.
int32_t UITextView::FindNext() {
  const int64_t n = m_findText.GetLength();
  if (n == 0) {
    return kUnavailable;
  }
  const int64_t length = m_document->GetLength();
  if (n > length) {
    return 0;
  }
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  const int64_t lastStart = length - n;
  int64_t first = end + 1;
  if (first > lastStart) {
    first = 0;
  }
  const char* text = m_document->GetText().GetData();
  int64_t candidate = first;
  do {
    if (std::memcmp(text + candidate, m_findText.GetData(), static_cast<size_t>(n)) == 0) {
      m_document->SetSelection(candidate, candidate + n, true);
      m_view->ScrollCaretIntoView();
      return 0;
    }
    candidate = candidate >= lastStart ? 0 : candidate + 1;
  } while (candidate != first);
  return 0;
}

// ---- Indentation ----

void UITextView::ShiftLeft() {
  ShiftLines(false);
}

void UITextView::ShiftRight() {
  ShiftLines(true);
}

// Line numbers rather than positions drive the loop, and each line's bounds are read after the
// edits to the lines above it, so inserted or removed characters do not shift later lines off
// target. Right inserts two spaces at each line start. Left removes one tab, or up to two leading
// spaces.
void UITextView::ShiftLines(bool right) {
  GTextData& document = *m_document;
  document.BeginCompoundEdit();  // The whole shift undoes in one step.
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  document.GetSelection(start, end);
  const int64_t first = document.LineOfPosition(start);
  // Shifting right also indents a line the selection ends at the start of; shifting left
  // leaves it alone.
  const int64_t endLine =
      right ? document.LineOfPosition(end) : (end <= 1 ? 0 : document.LineOfPosition(end - 1));
  // At least the first line is always shifted, even when the selection is empty.
  const int64_t last = std::max(first, endLine);
  for (int64_t line = first; line <= last; ++line) {
    GTextData::TextPosition q = 0;
    GTextData::TextPosition lineEnd = 0;
    document.LineBounds(line, q, lineEnd);
    if (right) {
      document.SetSelection(q, q, false);
      document.ReplaceSelection("  ", 2, false);
      continue;
    }
    const CXStringArgument text = document.GetTextFrom(q);
    int64_t count = 0;
    // A leading tab or single space removes 1 character, two spaces remove 2, and anything else
    // leaves the line as it is.
    if (text.GetLength() > 0 && text.GetData()[0] == '\t') {
      count = 1;
    } else if (text.GetLength() > 0 && text.GetData()[0] == ' ') {
      count = text.GetLength() > 1 && text.GetData()[1] == ' ' ? 2 : 1;
    }
    if (count > 0) {
      document.SetSelection(q, q + count, false);
      document.ReplaceSelection(nullptr, 0, false);
    }
  }
  // Afterwards the selection spans whole lines, from the start of the first line to the end of the
  // last. On the last line of the document it runs to the document length instead of the line
  // bound.
  GTextData::TextPosition selectionStart = 0;
  GTextData::TextPosition ignored = 0;
  document.LineBounds(first, selectionStart, ignored);
  GTextData::TextPosition lastStart = 0;
  GTextData::TextPosition lastEnd = 0;
  document.LineBounds(last, lastStart, lastEnd);
  if (last >= document.GetLineCount() - 1) {
    lastEnd = document.GetLength();
  }
  document.SetSelection(selectionStart, lastEnd, false);
  // There is no early return between Begin and End, so the compound edit is always closed.
  document.EndCompoundEdit();
}

// ---- Contextual menu ----

void UITextView::FillContextMenu(CXMenu& menu) {
  // Titles are localised through the alignment parent lookup with this view as the element.
  for (const MenuEntry& entry : kContextMenu) {
    menu.AddItem(UIAlignmentParent::LocaliseElementString(this, CXString(entry.titleKey)),
                 entry.command, 0);
  }
}

// A right click outside the selection collapses the caret to the click point. A click inside keeps
// the selection so cut and copy act on it. The menu is then offered to this control's own message
// handling as "prepare-contextual-menu"; no branch here answers that name, so it reaches the base
// class. A menu left with no items is not shown, and the menu is released in every case.
bool UITextView::ContextMenuEvent(Vector2i point, Vector2i screenPoint) {
  if (m_view == nullptr) {
    return false;
  }
  const GTextData::TextPosition p = m_view->HitTest(point);
  GTextData::TextPosition start = 0;
  GTextData::TextPosition end = 0;
  m_document->GetSelection(start, end);
  if (p < start || p > end) {
    m_document->SetSelection(p, p, false);
  }
  auto* menu = new CXMenu(this);
  menu->SetPopupState();
  FillContextMenu(*menu);
  {
    CXMessageContextualMenuClick prepare("prepare-contextual-menu", this, menu, 0);
    static_cast<void>(HandleMessage(prepare));
  }
  if (menu->GetItemCount() > 0) {
    static_cast<void>(CXMenu::TrackAsContextualMenu(menu, this, screenPoint));
  }
  menu->Release();
  return true;
}
