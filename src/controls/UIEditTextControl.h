// UIEditTextControl.h - the text-entry field: a native rich-edit control holding plain text in
// one font, single- or multi-line, optionally masked as a password, with an input filter,
// the edit commands, and Enter, Escape, focus and change messages.
//
// A password never reaches the clipboard: copy and cut are refused in password mode, by
// command, by window message and by key; nor does anyone else read it through the window's
// text messages. Threads: the GUI thread.
#pragma once

#include "controls/ZarnTextEditInterface.h"
#include "ui/CXUIControl.h"
#include "graphics/CXTextStyle.h"
#include "datanodes/Vector2.h"
#include "foundation/CXString.h"

#include <windows.h>

#include <cstdint>

enum UIEditTextControlInputMode : int32_t {
  kEditInputAny = 0,
  kEditInputDecimal = 1,
  kEditInputInteger = 2,
  kEditInputCurrency = 3,
};

class UIEditTextControl : public CXUIControl, public ZarnTextEditInterface {
 public:
  static constexpr int64_t kDefaultTextLimit = 0x7FFF;
  static constexpr int64_t kUnlimitedTextLimit = 0x800000;

  // Answers of the edit commands beyond 0 (done) and -2 (not handled).
  static constexpr int32_t kCommandRefused = -10;
  static constexpr int32_t kCommandUnavailable = -11;

  // Single-line, no password, any text, 32767 characters, no window yet.
  UIEditTextControl();

  // ---- ZarnTextEditInterface ----
  // Through the input filter; a refused or unchanged text changes nothing. Sends no
  // "UIEditTextControl::text-changed".
  void SetText(CXStringArgument text) override;
  // The window's text (line ends as LF) when there is a window, else the stored text.
  CXString GetText() override;
  void SetSelection(int64_t start, int64_t end) override;
  void GetSelection(int64_t& start, int64_t& end) override;
  void SetPasswordMode(bool on) override;

  // Takes effect when the window is made.
  void SetMultiLine(bool on) { m_multiLine = on; }
  bool IsMultiLine() const { return m_multiLine; }
  bool IsPasswordMode() const { return m_password; }
  void SetInputMode(int32_t mode) { m_inputMode = mode; }
  int64_t GetTextLimit() const { return m_textLimit; }
  void SetUnlimitedLength();
  // Read-only also looks it (the face colour behind the text); kept for a re-created window.
  void SetEditable(bool editable);
  bool IsEditable() const { return m_editable; }
  // Whether the filter lets the text in: the limit in code points, then the input mode.
  bool AcceptsText(CXStringArgument text) const;

  // ---- UIElement ----
  // The edit commands and "update-command-status"; everything else as the base.
  int32_t HandleMessage(CXMessage& message) override;
  int32_t GetMetric(UIElementMetric code, void* context) override;

  // ---- CXUIControl ----
  void FocusGained() override;
  void FocusLost() override;
  // Also kept for the native font, which follows the explicit style only.
  void SetTextStyle(const CXTextStyle& style) override;
  void CreateNativeControl() override;
  void ApplyFont() override;

  // ---- NativeUIElement ----
  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT CallDefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  ~UIEditTextControl() override;

 private:
  // Sends a message named for this class to itself; the answer.
  int32_t Notify(const char* name);
  // Enter or Escape typed: the message, else the windowable's hotkey command; whether taken.
  bool HandleDialogCharacter(const char* message, const char* hotkey);
  void HandleTextChange();
  void HandleWheel(WPARAM wParam, LPARAM lParam);
  // Copy and cut keys and messages, swallowed while a password shows.
  bool IsCopyOrCut(UINT message, WPARAM wParam) const;
  // The read-only flag and look of the window, from m_editable.
  void ApplyEditable();

  bool m_multiLine = false;
  bool m_password = false;
  bool m_editable = true;
  int32_t m_inputMode = kEditInputAny;
  CXString m_text;  // LF line ends.
  int64_t m_textLimit = kDefaultTextLimit;
  CXTextStyle m_fontStyle;  // The explicit style: what the native font shows.
  Vector2 m_wheelPixels;    // Fractions of wheel steps not yet handed on.
  Vector2 m_wheelLines;
};
