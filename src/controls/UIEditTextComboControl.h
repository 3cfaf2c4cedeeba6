// UIEditTextComboControl.h - a text entry on a native combo box: the user types into its edit
// child, and the control reports focus, accepted changes and Return, Escape, Tab and
// Shift+Tab as "UIEditTextComboControl::..." messages to itself.
//
// The edit child's window procedure is replaced while the control owns the window and put back
// before the window goes. Threads: the GUI thread.
#pragma once

#include "ui/CXUIControl.h"
#include "foundation/CXString.h"

#include <windows.h>

#include <cstdint>

class UIEditTextComboControl : public CXUIControl {
 public:
  // The limit starts where the edit field's does.
  static constexpr int64_t kDefaultTextLimit = 0x7FFF;

  UIEditTextComboControl() = default;

  // Nothing when the text is over the limit or unchanged; otherwise stored and shown (with
  // CR LF line ends) without a "text-changed".
  void SetText(CXStringArgument text);
  // The window's text (line ends as LF) when there is a window, which also becomes the stored
  // text; else the stored text.
  CXString GetText();
  // Largest number of code points; a longer typed text is put back.
  void SetTextLimit(int64_t limit) { m_textLimit = limit; }
  int64_t GetTextLimit() const { return m_textLimit; }
  bool AcceptsText(CXStringArgument text) const;
  // The combo box's edit child; null when there is none.
  HWND GetEditWindow() const { return m_editWindow; }

  // The edit child's replacement procedure: Tab, Return and Escape become messages.
  static LRESULT CALLBACK EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- CXUIControl ----
  void CreateNativeControl() override;
  void DestroyNativeWindow() override;
  void FocusGained() override;
  void FocusLost() override;

  // ---- NativeUIElement ----
  // Focus and edit-change notifications of the combo box.
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  ~UIEditTextComboControl() override;

  // Puts another procedure where the edit child's own one was saved; the one it replaces.
  // For wrappers that watch what reaches the edit child.
  WNDPROC SwapSavedEditProcedure(WNDPROC procedure);

 private:
  // Sends a message to itself with the control as sender; the answer.
  int32_t Notify(const char* name);
  void HandleTextChange();

  WNDPROC m_previousEditProc = nullptr;
  HWND m_editWindow = nullptr;  // Not owned: a child of the combo box.
  CXString m_text;              // LF line ends.
  int64_t m_textLimit = kDefaultTextLimit;
};
