// UIEditTextControl.cpp - the rich-edit text field: window, font, filter, commands, keys.
#include "controls/UIEditTextControl.h"

#include "controls/NativeControlSupport.h"
#include "controls/UITextControlFactories.h"
#include "window/CXUIWindowable.h"
#include "ui/UICustomControlBase.h"
#include "concurrency/CXMessage.h"
#include "foundation/CXGlobal.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXTextUtilities.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cmath>
#include <string>

namespace {

// The factory for UX descriptions; it lives here so that every program using the control
// registers it (a holder in a file of its own would be left out of the static library).
CXGlobal<CXUIElementFactory_Native_CXEditText> g_editTextFactory;

// Set while a field reads its own window text (GUI thread).
bool g_readingOwnText = false;

constexpr DWORD kSingleLineStyle =
    WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kMultiLineStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP |
                                  ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE;
constexpr UINT_PTR kSubclassId = 1;
constexpr int kFaceUnits = 31;  // LF_FACESIZE less the terminator.

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The filter of one input mode over the UTF-8 bytes.
bool AcceptsForMode(int32_t mode, CXStringArgument text) {
  const char* data = text.GetData();
  const int64_t length = text.GetLength();
  switch (mode) {
    case kEditInputDecimal:
    case kEditInputInteger: {
      bool dot = false;
      for (int64_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (IsDigit(c) || (c == '-' && i == 0)) {
          continue;
        }
        if (c == '.' && mode == kEditInputDecimal && !dot) {
          dot = true;
          continue;
        }
        return false;
      }
      return true;
    }
    case kEditInputCurrency: {
      bool dot = false;
      bool minus = false;
      bool dollar = false;
      bool started = false;  // A digit or the '.' was seen.
      int decimals = 0;
      for (int64_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (IsDigit(c)) {
          started = true;
          if (dot && ++decimals > 2) {
            return false;
          }
        } else if (c == '.' && !dot) {
          dot = true;
          started = true;
        } else if (c == '-' && !minus && !started) {
          minus = true;
        } else if (c == '$' && !dollar && !started) {
          dollar = true;
        } else {
          return false;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

CXString WithLineEnds(CXStringArgument text, const char* lineEnd) {
  CXStringEdit normalised;
  NormaliseLineEndings(normalised, text, lineEnd);
  return FromEdit(normalised);
}

// The messages that hand out the text or its length to whoever sends them, from this thread,
// another one or another process.
bool IsTextRead(UINT message) {
  switch (message) {
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case EM_GETLINE:
    case EM_GETSELTEXT:
    case EM_GETTEXTRANGE:
    case EM_GETTEXTEX:
    case EM_STREAMOUT:
      return true;
    default:
      return false;
  }
}

// A read answered with no characters. Buffers are emptied only where their address is
// surely valid here: this thread's own, or carried across by the system (the window-text
// and line messages). A rich edit message from elsewhere may carry any address at all.
LRESULT AnswerEmptyRead(UINT message, WPARAM wParam, LPARAM lParam, bool fromElsewhere) {
  wchar_t* buffer = nullptr;
  switch (message) {
    case WM_GETTEXT:
      buffer = wParam > 0 ? reinterpret_cast<wchar_t*>(lParam) : nullptr;
      break;
    case EM_GETLINE:  // The first unit holds the buffer's size.
      buffer = lParam != 0 && *reinterpret_cast<const WORD*>(lParam) > 0
                   ? reinterpret_cast<wchar_t*>(lParam)
                   : nullptr;
      break;
    case EM_GETSELTEXT:
      buffer = fromElsewhere ? nullptr : reinterpret_cast<wchar_t*>(lParam);
      break;
    case EM_GETTEXTRANGE:
      buffer =
          fromElsewhere || lParam == 0 ? nullptr : reinterpret_cast<TEXTRANGEW*>(lParam)->lpstrText;
      break;
    case EM_GETTEXTEX: {
      const auto* request = reinterpret_cast<const GETTEXTEX*>(wParam);
      if (!fromElsewhere && request != nullptr && request->cb >= sizeof(wchar_t)) {
        buffer = reinterpret_cast<wchar_t*>(lParam);  // A zero unit ends either code page.
      }
      break;
    }
    default:
      break;  // EM_STREAMOUT calls nothing back; WM_GETTEXTLENGTH has no buffer.
  }
  if (buffer != nullptr) {
    buffer[0] = L'\0';
  }
  return 0;
}

// Whole steps of sum + delta; the fraction stays in sum.
Vector2 TakeWholeSteps(Vector2& sum, Vector2 delta) {
  sum.m_x += delta.m_x;
  sum.m_y += delta.m_y;
  const Vector2 whole(std::trunc(sum.m_x), std::trunc(sum.m_y));
  sum.m_x -= whole.m_x;
  sum.m_y -= whole.m_y;
  return whole;
}

}  // namespace

UIEditTextControl::UIEditTextControl() {
  m_fontStyle.SetFontName(CXString("Segoe UI"));
  m_fontStyle.SetSize(12);
}

UIEditTextControl::~UIEditTextControl() = default;

// ---- Text ----

bool UIEditTextControl::AcceptsText(CXStringArgument text) const {
  const CXStringEdit edit(text);
  if (edit.CountCodePoints() > m_textLimit) {
    return false;
  }
  return AcceptsForMode(m_inputMode, text);
}

void UIEditTextControl::SetText(CXStringArgument text) {
  if (!AcceptsText(text) || m_text.EqualsArgument(text)) {
    return;
  }
  m_text = CXString(text);
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  // The window's own change notification must not look like typing.
  HoldNotifications(1);
  const CXString windowText = WithLineEnds(m_text.AsArgument(), "\r\n");
  const CXStringUTF16 wide(windowText.AsArgument());
  ::SetWindowTextW(window, wide.c_str());
  ::SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  HoldNotifications(-1);
}

CXString UIEditTextControl::GetText() {
  if (const HWND window = GetHWND()) {
    g_readingOwnText = true;
    const CXString windowText = ReadWindowTextUTF8(window);
    g_readingOwnText = false;
    m_text = WithLineEnds(windowText.AsArgument(), "\n");
  }
  return m_text;
}

void UIEditTextControl::SetSelection(int64_t start, int64_t end) {
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  start = start < 0 ? 0 : start;
  end = end < start ? start : end;
  ::SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void UIEditTextControl::GetSelection(int64_t& start, int64_t& end) {
  start = 0;
  end = 0;
  if (const HWND window = GetHWND()) {
    DWORD from = 0;
    DWORD to = 0;
    ::SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                   reinterpret_cast<LPARAM>(&to));
    start = from;
    end = to;
  }
}

void UIEditTextControl::SetPasswordMode(bool on) {
  if (on == m_password) {
    return;
  }
  m_password = on;
  if (const HWND window = GetHWND()) {
    ::SendMessageW(window, EM_SETPASSWORDCHAR, on ? '*' : 0, 0);
    ::InvalidateRect(window, nullptr, TRUE);
  }
}

void UIEditTextControl::SetUnlimitedLength() {
  m_textLimit = kUnlimitedTextLimit;
  if (const HWND window = GetHWND()) {
    ::SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(m_textLimit), 0);
  }
}

void UIEditTextControl::SetEditable(bool editable) {
  m_editable = editable;
  ApplyEditable();
}

void UIEditTextControl::ApplyEditable() {
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  ::SendMessageW(window, EM_SETREADONLY, m_editable ? FALSE : TRUE, 0);
  // Read-only text stands on the face colour, as in a read-only edit control, so that it is
  // not taken for a field to type in; an editable field has the window colour again.
  ::SendMessageW(window, EM_SETBKGNDCOLOR, m_editable ? TRUE : FALSE,
                 m_editable ? 0 : static_cast<LPARAM>(::GetSysColor(COLOR_3DFACE)));
}

// ---- Messages and commands ----

int32_t UIEditTextControl::Notify(const char* name) {
  CXMessage message(name, this);
  return HandleMessage(message);
}

int32_t UIEditTextControl::HandleMessage(CXMessage& message) {
  const CXString& name = message.GetName();
  const HWND window = GetHWND();
  auto send = [window](UINT windowMessage) {
    if (window != nullptr) {
      ::SendMessageW(window, windowMessage, 0, 0);
    }
  };
  if (name.Equals("edit-select-all")) {
    const CXString text = GetText();
    SetSelection(0, text.GetLength());  // Bytes, never fewer than UTF-16 units.
    return 0;
  }
  if (name.Equals("edit-copy") || name.Equals("edit-cut")) {
    if (m_password) {
      return kCommandRefused;  // A password never reaches the clipboard.
    }
    send(name.Equals("edit-copy") ? WM_COPY : WM_CUT);
    return 0;
  }
  if (name.Equals("edit-paste")) {
    const CXString before = m_text;
    send(WM_PASTE);
    ApplyFont();                        // Pasted formatting gives way to the control's own font.
    const CXString pasted = GetText();  // Now the stored text too.
    if (!AcceptsText(pasted.AsArgument())) {
      // A paste the filter refuses leaves the previous text, in the window as in the field.
      SetText(before.AsArgument());
      return 0;
    }
    m_text = CXString();
    SetText(pasted.AsArgument());
    return 0;
  }
  if (name.Equals("edit-clear")) {
    send(WM_CLEAR);
    return 0;
  }
  if (name.Equals("edit-undo")) {
    send(WM_UNDO);
    return 0;
  }
  if (name.Equals("update-command-status")) {
    const auto* status = dynamic_cast<const CXMessageStringParam*>(&message);
    const CXString command = status != nullptr ? status->GetString() : CXString();
    if (command.Equals("edit-select-all")) {
      return GetText().IsEmpty() ? kCommandUnavailable : 0;
    }
    if (command.Equals("edit-copy") || command.Equals("edit-cut") || command.Equals("edit-clear")) {
      if (m_password && !command.Equals("edit-clear")) {
        return kCommandUnavailable;
      }
      int64_t start = 0;
      int64_t end = 0;
      GetSelection(start, end);
      return end > start ? 0 : kCommandUnavailable;
    }
    if (command.Equals("edit-paste")) {
      return 0;
    }
    if (command.Equals("edit-undo")) {
      return window != nullptr && ::SendMessageW(window, EM_CANUNDO, 0, 0) != 0
                 ? 0
                 : kCommandUnavailable;
    }
    if (command.Equals("edit-redo")) {
      return kMessageNotHandled;
    }
  }
  return CXUIControl::HandleMessage(message);
}

void UIEditTextControl::FocusGained() {
  Notify("UIEditTextControl::text-opened");
}

void UIEditTextControl::FocusLost() {
  Notify("UIEditTextControl::text-closed");
}

// ---- Metrics ----

int32_t UIEditTextControl::GetMetric(UIElementMetric code, void* context) {
  switch (code) {
    case UIElementMetric::PaddingLeft:
    case UIElementMetric::PaddingRight:
      return 8;
    case UIElementMetric::PaddingTop:
    case UIElementMetric::PaddingBottom:
      return 10;
    case UIElementMetric::Baseline:
      return GetFrameBox().m_y0 + 17;
    case UIElementMetric::MinimumWidth:
      return 32;
    case UIElementMetric::MinimumHeight:
    case UIElementMetric::MaximumHeight:
    case UIElementMetric::PreferredHeight:
      return 21;
    case UIElementMetric::PreferredWidth:
      return 0;
    default:
      return CXUIControl::GetMetric(code, context);
  }
}

// ---- Window and font ----

void UIEditTextControl::CreateNativeControl() {
  ::LoadLibraryW(L"riched20.dll");  // Stays loaded: it owns the window class.
  const Box2i frame = GetFrameBox();
  // Made empty: the text modes can only be set on an empty control.
  const HWND window = ::CreateWindowExW(
      0, L"RichEdit20W", L"", m_multiLine ? kMultiLineStyle : kSingleLineStyle, frame.m_x0,
      frame.m_y0, GetWidth(), GetHeight(), GetParentWindowForCreation(), nullptr,
      ::GetModuleHandleW(nullptr), static_cast<UIElement*>(this));
  if (window == nullptr) {
    return;
  }
  SetHWND(window);
  ::SetWindowSubclass(window, &NativeUIElementSubclassProc, kSubclassId, 0);
  ::SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(m_textLimit), 0);
  ::SendMessageW(window, EM_SETUNDOLIMIT, 0, 0);
  const LRESULT mask = ::SendMessageW(window, EM_GETEVENTMASK, 0, 0);
  ::SendMessageW(window, EM_SETEVENTMASK, 0, mask | ENM_CHANGE);
  ::SendMessageW(window, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
  ::SendMessageW(window, EM_SETTEXTMODE, TM_MULTICODEPAGE, 0);
  const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  ::SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle & ~(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE));
  if (m_password) {
    ::SendMessageW(window, EM_SETPASSWORDCHAR, '*', 0);
  }
  if (!m_editable) {
    ApplyEditable();
  }
  if (!m_text.IsEmpty()) {
    HoldNotifications(1);
    const CXString windowText = WithLineEnds(m_text.AsArgument(), "\r\n");
    const CXStringUTF16 wide(windowText.AsArgument());
    ::SetWindowTextW(window, wide.c_str());
    HoldNotifications(-1);
  }
}

void UIEditTextControl::SetTextStyle(const CXTextStyle& style) {
  m_fontStyle.MergeFrom(style);
  CXUIControl::SetTextStyle(style);
}

void UIEditTextControl::ApplyFont() {
  const HWND window = GetHWND();
  if (window == nullptr) {
    return;
  }
  CHARFORMATW format = {};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK |
                  CFM_OFFSET | CFM_FACE | CFM_COLOR | CFM_SIZE;
  const uint8_t flags = m_fontStyle.GetFlags();
  format.dwEffects = ((flags & CXTextStyle::kBold) != 0 ? CFE_BOLD : 0) |
                     ((flags & CXTextStyle::kItalic) != 0 ? CFE_ITALIC : 0) |
                     ((flags & CXTextStyle::kUnderline) != 0 ? CFE_UNDERLINE : 0) |
                     ((flags & CXTextStyle::kStrikethrough) != 0 ? CFE_STRIKEOUT : 0);
  format.yHeight = (m_fontStyle.GetSize() + 1) * 15;
  format.yOffset = 0;
  format.crTextColor = CXColor::ToCOLORREF(m_fontStyle.GetColor());
  // The face is UTF-8 inside; the control takes it wide.
  const CXStringUTF16 face(m_fontStyle.GetFontName().AsArgument());
  const wchar_t* units = face.c_str();
  for (int i = 0; i < kFaceUnits && units[i] != L'\0'; ++i) {
    format.szFaceName[i] = units[i];
  }
  ::SendMessageW(window, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

// ---- Window messages ----

LRESULT UIEditTextControl::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    if (wParam == IDOK) {
      Notify("UIEditTextControl::enter");
      return 0;
    }
    switch (HIWORD(wParam)) {
      case EN_SETFOCUS:
        FocusGained();
        return 0;
      case EN_KILLFOCUS:
        FocusLost();
        return 0;
      case EN_CHANGE:
        HandleTextChange();
        return 0;
      default:
        break;
    }
  }
  return CXUIControl::HandleWindowMessage(message, wParam, lParam);  // Focus messages too.
}

void UIEditTextControl::HandleTextChange() {
  ApplyFont();
  const CXString before = m_text;
  const CXString now = GetText();
  if (now == before) {
    return;
  }
  if (!AcceptsText(now.AsArgument())) {
    // Put the previous text back, silently. The stored text is the refused one now, so
    // even an empty previous text is set again.
    ApplyFont();
    SetText(before.AsArgument());
    return;
  }
  if (HoldNotifications(0) <= 0) {
    Notify("UIEditTextControl::text-changed");
  }
}

bool UIEditTextControl::HandleDialogCharacter(const char* message, const char* hotkey) {
  CXSafePointer<UIElement> self(this);
  CXSafePointer<UIElement> windowable(CXUIWindowable::FindEnclosingWindowable(this));
  int32_t answer = Notify(message);
  if (self.Get() == nullptr) {
    return true;
  }
  if (answer == kMessageNotHandled && windowable.Get() != nullptr) {
    CXMessage command(hotkey, this);
    answer = windowable.Get()->RouteCommand(kRouteToChildren, &command);
  }
  return answer != kMessageNotHandled;
}

bool UIEditTextControl::IsCopyOrCut(UINT message, WPARAM wParam) const {
  switch (message) {
    case WM_COPY:
    case WM_CUT:
      return true;
    case WM_CHAR:
      return wParam == 0x03 || wParam == 0x18;  // Ctrl+C, Ctrl+X.
    case WM_KEYDOWN: {
      const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
      const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
      return (ctrl && (wParam == 'C' || wParam == 'X' || wParam == VK_INSERT)) ||
             (shift && wParam == VK_DELETE);
    }
    default:
      return false;
  }
}

void UIEditTextControl::HandleWheel(WPARAM wParam, LPARAM lParam) {
  POINT point = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  ::ScreenToClient(GetHWND(), &point);
  const Box2i frame = GetFrameBox();
  const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
  UINT linesPerNotch = 0;
  if (!::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &linesPerNotch, 0)) {
    linesPerNotch = 1;
  }
  UIScrollInput input;
  input.position = Vector2i(point.x + frame.m_x0, point.y + frame.m_y0);
  input.kind = UIScrollInput::kWheel;
  const Vector2 pixels = TakeWholeSteps(m_wheelPixels, Vector2(0.0f, notches * 16.0f));
  const Vector2 lines =
      TakeWholeSteps(m_wheelLines, Vector2(0.0f, static_cast<float>(linesPerNotch) * notches));
  input.pixelDelta = Vector2i(static_cast<int32_t>(pixels.m_x), static_cast<int32_t>(pixels.m_y));
  input.lineDelta = Vector2i(static_cast<int32_t>(lines.m_x), static_cast<int32_t>(lines.m_y));
  ScrollWheel(input);  // The parent's turn: a surrounding scroll frame scrolls.
}

LRESULT UIEditTextControl::CallDefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      LRESULT code = CXUIControl::CallDefaultProcedure(message, wParam, lParam) & ~DLGC_WANTTAB;
      const auto* keyMessage = reinterpret_cast<const MSG*>(lParam);
      if (keyMessage != nullptr && keyMessage->message == WM_KEYDOWN) {
        if (keyMessage->wParam == VK_TAB) {
          code &= ~DLGC_WANTALLKEYS;  // Tab always moves the focus.
        } else if (keyMessage->wParam == VK_RETURN || keyMessage->wParam == VK_ESCAPE) {
          code |= DLGC_WANTALLKEYS;  // Enter and Escape come here as characters.
        }
      }
      return code;
    }
    case WM_CHAR:
      if (wParam == VK_RETURN &&
          HandleDialogCharacter("UIEditTextControl::enter", "win32-enter-hotkey")) {
        return 0;
      }
      if (wParam == VK_ESCAPE &&
          HandleDialogCharacter("UIEditTextControl::escape-key", "win32-escape-hotkey")) {
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      if (!m_multiLine) {
        CXSafePointer<UIElement> self(this);
        HandleWheel(wParam, lParam);
        if (self.Get() == nullptr) {
          return 0;
        }
      }
      break;
    default:
      break;
  }
  if (m_password && IsCopyOrCut(message, wParam)) {
    return 0;  // A password never reaches the clipboard.
  }
  if (m_password && IsTextRead(message) && !g_readingOwnText) {
    // Nor does anyone else read it: the rich edit control would hand out the clear text.
    // Only this thread may still measure and read the window text (Tab selects all of it);
    // the field's own read can happen inside a message sent from elsewhere (typing), hence
    // the flag.
    const bool fromElsewhere = ::InSendMessage() != FALSE;
    if (fromElsewhere || (message != WM_GETTEXT && message != WM_GETTEXTLENGTH)) {
      return AnswerEmptyRead(message, wParam, lParam, fromElsewhere);
    }
  }
  return CXUIControl::CallDefaultProcedure(message, wParam, lParam);
}
