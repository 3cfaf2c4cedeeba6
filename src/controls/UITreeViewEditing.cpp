// UITreeViewEditing.cpp - opening an editor over a row part and closing it, at once or queued
// for after the current event, with or without taking its value.
#include "controls/UITreeView.h"

#include <absl/cleanup/cleanup.h>

#include <utility>

void UITreeView::OpenEditor(int32_t row, int32_t part) {
  if (m_editor.Get() != nullptr || row < 0 || row >= GetRowCount() || part == -1) {
    return;
  }
  UIElement::BeginAutolayoutBatch();
  absl::Cleanup endBatch = [] { UIElement::EndAutolayoutBatch(); };
  m_editedRow = row;
  m_editedPart = part;
  UIElement* editor = CreateEditor(row, part);
  m_editor = editor;
  if (editor == nullptr) {
    EditorNotCreated(row);
    return;
  }
  const CXSafePointer<UIElement> alive(this);
  if (UIElement* element = GetRowUIElement(row, false)) {
    CXMessageIntParam opened("UITreeView::opened-edit-control", this, part);
    static_cast<void>(element->HandleMessage(opened));
    if (alive.Get() == nullptr || m_editor.Get() != editor) {
      return;  // The row element's handler ended the view or the editor.
    }
  }
  AddChild(editor, GetFirstChild());
  editor->SetFocus();
  if (alive.Get() != nullptr && m_editor.Get() == editor) {
    ScrollRectIntoView(editor->GetFrameBox(), true);
  }
}

void UITreeView::CloseEditor(const CXSafePointer<UIElement>& editorReference,
                             bool clearEditedRow,
                             bool cancelled) {
  UIElement* editor = editorReference.Get();
  if (editor == nullptr || editor != m_editor.Get()) {
    return;  // Closed already, or another editor is open now.
  }
  const CXSafePointer<UIElement> alive(this);
  if (!cancelled) {
    CommitEdit(m_editedRow, m_editedPart, editor);
    if (alive.Get() == nullptr || m_editor.Get() != editor) {
      return;
    }
  }
  const bool hadFocus = editor->HasFocus();
  m_editor = nullptr;  // Its focus loss while it goes finds no editor to close.
  editor->Destroy();
  if (alive.Get() == nullptr) {
    return;
  }
  if (hadFocus) {
    SetFocus();
  }
  Invalidate();
  if (UIElement* element = GetRowUIElement(m_editedRow, false)) {
    CXMessageIntParam closed("UITreeView::closed-edit-control", this, m_editedPart);
    static_cast<void>(element->HandleMessage(closed));
    if (alive.Get() == nullptr) {
      return;
    }
  }
  if (clearEditedRow) {
    m_editedRow = -1;
    m_editedPart = -1;
  }
}

void UITreeView::PostCloseEdit(bool cancelled) {
  if (m_editor.Get() == nullptr) {
    return;
  }
  // Either may be gone when the item runs: a late or second close then does nothing.
  const CXSafePointer<UIElement> view(this);
  const CXSafePointer<UIElement> editor(m_editor.Get());
  static_cast<void>(QueueForThisThread([view, editor, cancelled] {
    if (auto* alive = static_cast<UITreeView*>(view.Get())) {
      alive->CloseEditor(editor, false, cancelled);
    }
  }));
}

void UITreeView::PostCommitEdit() {
  PostCloseEdit(false);
}

void UITreeView::PostCancelEdit() {
  PostCloseEdit(true);
}
