// UIEditTextControlTest.cpp - the rich-edit text field: commands and their status, the limit
// and the input filter, programmatic and typed changes, line ends, the password kept off the
// clipboard, Enter and Escape reaching the default and cancel buttons, Tab, the wheel, the
// font and the metrics.
#include "controls/UIEditTextControl.h"

#include "controls/UIPushButton.h"
#include "window/CXUIWindowable.h"
#include "window/RunMessageLoop.h"
#include "window/support/NamedTestLock.h"
#include "window/support/TestClipboard.h"
#include "window/support/WindowTestSupport.h"
#include "graphics/support/TestDib.h"
#include "ui/support/TestControls.h"
#include "concurrency/CXMessagePost.h"
#include "foundation/CXStringUTF16.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the wheel input that reaches it from a child.
class WheelHost : public TestHostWindow {
 public:
  // Keeps only the vertical line count of each wheel input, in arrival order, so a test can
  // compare the whole list against what one notch should give.
  void ScrollWheel(const UIScrollInput& input) override { wheel.push_back(input.lineDelta.m_y); }
  std::vector<int32_t> wheel;
};

// A field made as pages make it: created (under the holding window), then added to its
// parent.
class EditFixture {
 public:
  // The order matters: the multi-line choice is set before Create so the window is made with it,
  // and the frame is set only after the field is added to the host. Every message the field sends
  // is recorded by name before the optional onMessage hook sees it; without a hook the handler
  // answers kMessageNotHandled.
  explicit EditFixture(bool multiLine = false) {
    host = new WheelHost();
    host->Create();
    host->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);
    edit = new UIEditTextControl();
    edit->SetMultiLine(multiLine);
    edit->Create();
    host->AddChild(edit, nullptr);
    edit->SetFrame(10, 10, 210, 100, kAnchorNear, kAnchorNear);
    edit->AddMessageHandler([this](CXMessage& message) {
      seen.emplace_back(message.GetName().GetData());
      if (onMessage) {
        return onMessage(message);
      }
      return kMessageNotHandled;
    });
  }
  // Only the host is destroyed here; the field was added to it as a child.
  ~EditFixture() { host->Destroy(); }
  EditFixture(const EditFixture&) = delete;
  EditFixture& operator=(const EditFixture&) = delete;

  HWND Window() const { return edit->GetHWND(); }
  // Counts exact name matches among everything recorded since construction, so counts keep growing
  // across a test's steps.
  int Count(const char* name) const {
    int count = 0;
    for (const std::string& message : seen) {
      count += message == name ? 1 : 0;
    }
    return count;
  }
  // Sends the command straight to the field's handler and returns its answer, which the tests
  // compare with 0, -10, -11 or kMessageNotHandled.
  int32_t Command(const char* name) {
    CXMessage command(name, nullptr);
    return edit->HandleMessage(command);
  }
  // Asks the field about a command without running it: the command name travels as the string
  // parameter of an "update-command-status" message.
  int32_t Status(const char* name) {
    CXMessageStringParam status("update-command-status", nullptr, name);
    return edit->HandleMessage(status);
  }
  // Reads through the window, not the control's stored text, so tests can compare the two; text
  // past 255 characters would be cut off by the 256-unit buffer.
  std::wstring WindowText() const {
    wchar_t text[256] = {};
    ::GetWindowTextW(Window(), text, 256);
    return text;
  }
  // What the user types, one character at a time.
  void Type(const wchar_t* text) const {
    // Each character goes as a WM_CHAR with a repeat count of 1, sent synchronously, so its effect
    // is complete when Type returns.
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
      ::SendMessageW(Window(), WM_CHAR, *c, 1);
    }
  }

  // The program's own window layer: the hidden holding window hands a parked field's
  // notifications on to it, as in the program.
  ScopedWindowLayer services;
  WheelHost* host = nullptr;
  UIEditTextControl* edit = nullptr;
  std::vector<std::string> seen;
  // When set, decides the answer to every message the field sends; tests set it midway to react to
  // notifications.
  std::function<int32_t(CXMessage&)> onMessage;
};

TEST(UIEditTextControl, CommandsAndTheirStatus) {
  EditFixture fixture;
  ASSERT_NE(fixture.Window(), nullptr);
  // Each row resets the text and selection on the same fixture, then asks only for the command's
  // status.
  struct Case {
    const char* name;
    const char* text;
    int64_t selectFrom;
    int64_t selectTo;
    const char* command;
    int32_t status;
  };
  // Rows with text or a selection to act on expect 0, and the same commands with nothing to act on
  // expect -11; paste answers 0 even with no text, and redo and unknown commands answer
  // kMessageNotHandled.
  const Case cases[] = {
      {"select all with text", "hello", 0, 0, "edit-select-all", 0},
      {"select all without text", "", 0, 0, "edit-select-all", -11},
      {"copy with a selection", "hello", 1, 3, "edit-copy", 0},
      {"copy without a selection", "hello", 2, 2, "edit-copy", -11},
      {"cut with a selection", "hello", 0, 5, "edit-cut", 0},
      {"clear without a selection", "hello", 4, 4, "edit-clear", -11},
      {"paste always", "", 0, 0, "edit-paste", 0},
      {"undo has no history", "hello", 0, 0, "edit-undo", -11},
      {"redo is not handled", "hello", 0, 0, "edit-redo", kMessageNotHandled},
      {"other commands go on", "hello", 0, 0, "edit-frobnicate", kMessageNotHandled},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    fixture.edit->SetText(row.text);
    fixture.edit->SetSelection(row.selectFrom, row.selectTo);
    EXPECT_EQ(fixture.Status(row.command), row.status);
  }
  // Select all selects every byte, never less than the UTF-16 length.
  fixture.edit->SetText("h\xC3\xA9llo");
  EXPECT_EQ(fixture.Command("edit-select-all"), 0);
  int64_t start = -1;
  int64_t end = -1;
  fixture.edit->GetSelection(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_GE(end, 5);  // 6 bytes: at least the 5 units, the whole text.
  // A negative start and an end before the start are mended.
  fixture.edit->SetSelection(-4, -9);
  // (-4, -9) becomes an empty selection at the start, 0 to 0.
  fixture.edit->GetSelection(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
  // Run as a command rather than asked for status, undo answers 0 here.
  EXPECT_EQ(fixture.Command("edit-undo"), 0);
}

// Each row builds a fresh field holding "before", 6 bytes, so a refused text shows up as a length
// of 6, while an accepted one has the byte length of the text that was set.
TEST(UIEditTextControl, LimitCountsCodePoints) {
  // 32767 equals 0x7FFF, the limit the window reports, so these strings sit exactly at the limit
  // and one past it.
  const std::string a32767(32767, 'a');
  const std::string a32768(32768, 'a');
  std::string e32767;
  // 32767 two-byte characters make 65534 bytes; accepting them shows that the limit is counted in
  // characters, not bytes.
  for (int i = 0; i < 32767; ++i) {
    e32767 += "\xC3\xA9";
  }
  const std::string e32768 = e32767 + "\xC3\xA9";
  struct Case {
    const char* name;
    const std::string* text;
    bool unlimited;
    bool accepted;
  };
  const Case cases[] = {
      {"at the limit", &a32767, false, true},
      {"one past the limit", &a32768, false, false},
      {"two-byte characters at the limit", &e32767, false, true},
      {"two-byte characters past the limit", &e32768, false, false},
      {"unlimited", &a32768, true, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EditFixture fixture;
    fixture.edit->SetText("before");
    if (row.unlimited) {
      fixture.edit->SetUnlimitedLength();
    }
    // A limited field reports 0x7FFF, which is 32767; after SetUnlimitedLength it reports
    // 0x800000.
    EXPECT_EQ(::SendMessageW(fixture.Window(), EM_GETLIMITTEXT, 0, 0),
              row.unlimited ? 0x800000 : 0x7FFF);
    fixture.edit->SetText(
        CXStringArgument(row.text->data(), static_cast<int64_t>(row.text->size())));
    const CXString text = fixture.edit->GetText();
    // GetLength counts bytes, so it matches row.text->size() when the text went in.
    EXPECT_EQ(text.GetLength(), row.accepted ? static_cast<int64_t>(row.text->size()) : 6);
  }
}

TEST(UIEditTextControl, InputModesFilterText) {
  struct Case {
    int32_t mode;
    const char* text;
    bool accepted;
  };
  // Integer takes a leading minus, but not one inside the number, and no point; decimal takes one
  // point and the empty string; currency takes a dollar sign and a minus in either order before
  // the digits, but refuses a dollar inside, a doubled minus and three decimals; the unknown mode
  // 7 takes anything.
  const Case cases[] = {
      {kEditInputAny, "anything at all", true},
      {kEditInputInteger, "-123", true},
      {kEditInputInteger, "12-3", false},
      {kEditInputInteger, "1.5", false},
      {kEditInputDecimal, "-1.5", true},
      {kEditInputDecimal, "1.5.", false},
      {kEditInputDecimal, "", true},
      {kEditInputCurrency, "$-12.50", true},
      {kEditInputCurrency, "-$.5", true},
      {kEditInputCurrency, "12.345", false},
      {kEditInputCurrency, "1$2", false},
      {kEditInputCurrency, "--1", false},
      {7, "x", true},
  };
  EditFixture fixture;
  for (const Case& row : cases) {
    SCOPED_TRACE(std::to_string(row.mode) + " " + row.text);
    // The mode is switched on one field; AcceptsText judges a string on its own, without typing
    // it.
    fixture.edit->SetInputMode(row.mode);
    EXPECT_EQ(fixture.edit->AcceptsText(row.text), row.accepted);
  }
}

TEST(UIEditTextControl, TypedTextPassesTheFilterOrIsUndone) {
  EditFixture fixture;
  fixture.edit->SetInputMode(kEditInputInteger);
  // Refused into an empty field: the field stays empty.
  fixture.Type(L"x");
  EXPECT_EQ(fixture.WindowText(), L"");
  EXPECT_TRUE(fixture.edit->GetText().IsEmpty());

  fixture.edit->SetText("12");
  EXPECT_EQ(fixture.Count("UIEditTextControl::text-changed"), 0);  // Set, not typed.

  fixture.edit->SetSelection(2, 2);
  // "a" is typed at the end of "12"; the integer filter undoes it in both the window and the
  // stored text, and the undone change sends no text-changed.
  fixture.Type(L"a");
  EXPECT_STREQ(fixture.edit->GetText().GetData(), "12");
  EXPECT_EQ(fixture.WindowText(), L"12");
  EXPECT_EQ(fixture.Count("UIEditTextControl::text-changed"), 0);

  fixture.edit->SetSelection(2, 2);
  // A typed digit that passes is kept and gives exactly one text-changed.
  fixture.Type(L"3");
  EXPECT_STREQ(fixture.edit->GetText().GetData(), "123");
  EXPECT_EQ(fixture.Count("UIEditTextControl::text-changed"), 1);

  // A handler that sets the text from the notification causes no second one.
  fixture.onMessage = [&fixture](CXMessage& message) {
    // Setting the text inside the notification goes through SetText, which sends no notification
    // of its own.
    if (message.GetName().Equals("UIEditTextControl::text-changed")) {
      fixture.edit->SetText("7");
    }
    return 0;
  };
  fixture.edit->SetSelection(3, 3);
  fixture.Type(L"4");
  // One more than before: the typed "4" notified and the handler's SetText did not, and the
  // handler's "7" is what remains.
  EXPECT_EQ(fixture.Count("UIEditTextControl::text-changed"), 2);
  EXPECT_STREQ(fixture.edit->GetText().GetData(), "7");
}

TEST(UIEditTextControl, LineEndsAreCRLFInTheWindowAndLFOutside) {
  EditFixture fixture(true);
  // A bare LF and a CRLF both come back from GetText as a single LF.
  fixture.edit->SetText("one\ntwo\r\nthree");
  EXPECT_STREQ(fixture.edit->GetText().GetData(), "one\ntwo\nthree");
  // The window holds no bare LF.
  const std::wstring shown = fixture.WindowText();
  // Every LF in the window must follow a CR; the ASSERT stops the loop before it would read
  // shown[-1] if the text began with an LF.
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == L'\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(shown[i - 1], L'\r');
    }
  }
  // Converting the line ends is still part of a programmatic set, so no text-changed is sent.
  EXPECT_EQ(fixture.Count("UIEditTextControl::text-changed"), 0);
  // Without a window the stored text is the answer.
  auto* detached = new UIEditTextControl();
  detached->SetText("a\nb");
  EXPECT_STREQ(detached->GetText().GetData(), "a\nb");
  detached->Destroy();
}

// Holds Ctrl or Shift down in the thread's key state while it lives.
class HeldKey {
 public:
  // 0x80 is the high bit that marks a key as down in the keyboard state array.
  explicit HeldKey(int key) : m_key(key) { Set(0x80); }
  ~HeldKey() { Set(0); }
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;

 private:
  // Reads the whole thread key state, changes one entry and writes it back, so other keys keep
  // their state. Because the tests send their key messages on this same thread, the field's
  // key-state reads see the held key. The destructor writes 0, so the key ends up released
  // whatever its state was before.
  void Set(BYTE state) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[m_key] = state;
    ::SetKeyboardState(keys);
  }
  int m_key;
};

TEST(UIEditTextControl, PasswordNeverReachesTheClipboard) {
  // The clipboard is shared by the whole system, so the named lock keeps other tests off it
  // meanwhile.
  ClipboardTestLock clipboardLock;
  ASSERT_TRUE(clipboardLock.IsHeld());
  EditFixture fixture;
  fixture.edit->SetText("secret");
  fixture.edit->SetPasswordMode(true);
  // '*' is the password character the field sets when password mode is on.
  EXPECT_EQ(::SendMessageW(fixture.Window(), EM_GETPASSWORDCHAR, 0, 0), '*');
  struct Case {
    const char* name;
    std::function<void()> attempt;
  };
  // Tries each way of copying or cutting: the field's two commands, which answer -10, the raw
  // WM_COPY and WM_CUT messages, the shortcuts sent as a key-down followed by their control
  // character (0x03 for Ctrl+C, 0x18 for Ctrl+X), and Shift+Delete.
  const Case cases[] = {
      {"copy command", [&] { EXPECT_EQ(fixture.Command("edit-copy"), -10); }},
      {"cut command", [&] { EXPECT_EQ(fixture.Command("edit-cut"), -10); }},
      {"WM_COPY", [&] { ::SendMessageW(fixture.Window(), WM_COPY, 0, 0); }},
      {"WM_CUT", [&] { ::SendMessageW(fixture.Window(), WM_CUT, 0, 0); }},
      {"Ctrl+C",
       [&] {
         HeldKey ctrl(VK_CONTROL);
         ::SendMessageW(fixture.Window(), WM_KEYDOWN, 'C', 1);
         ::SendMessageW(fixture.Window(), WM_CHAR, 0x03, 1);
       }},
      {"Ctrl+X",
       [&] {
         HeldKey ctrl(VK_CONTROL);
         ::SendMessageW(fixture.Window(), WM_KEYDOWN, 'X', 1);
         ::SendMessageW(fixture.Window(), WM_CHAR, 0x18, 1);
       }},
      {"Shift+Delete",
       [&] {
         HeldKey shift(VK_SHIFT);
         ::SendMessageW(fixture.Window(), WM_KEYDOWN, VK_DELETE, 1);
       }},
  };
  // Before each attempt the clipboard gets a known value and the whole secret is selected.
  // Afterwards the clipboard must still hold that value and the text must be whole, so a cut that
  // removed the text without copying it would also fail.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    PutOnClipboard(L"keep");
    fixture.edit->SetSelection(0, 6);
    row.attempt();
    EXPECT_EQ(ClipboardText(), L"keep");
    EXPECT_STREQ(fixture.edit->GetText().GetData(), "secret");
  }
  fixture.edit->SetSelection(0, 6);
  // Even with the whole text selected, password mode answers -11 for copy and cut, the same answer
  // given above when there is nothing to act on.
  EXPECT_EQ(fixture.Status("edit-copy"), -11);
  EXPECT_EQ(fixture.Status("edit-cut"), -11);

  // Shown again, the same text copies.
  fixture.edit->SetPasswordMode(false);
  // Leaving password mode clears the password character to 0, and the same selection then copies
  // the real text.
  EXPECT_EQ(::SendMessageW(fixture.Window(), EM_GETPASSWORDCHAR, 0, 0), 0);
  fixture.edit->SetSelection(0, 6);
  EXPECT_EQ(fixture.Status("edit-copy"), 0);
  EXPECT_EQ(fixture.Command("edit-copy"), 0);
  EXPECT_EQ(ClipboardText(), L"secret");
}

// Appends what the control streams out to the std::wstring the cookie names.
DWORD CALLBACK CollectStreamedText(DWORD_PTR cookie, LPBYTE bytes, LONG count, LONG* taken) {
  // count is in bytes; dividing by sizeof(wchar_t) turns it into UTF-16 units, since the stream is
  // asked for SF_UNICODE text.
  reinterpret_cast<std::wstring*>(cookie)->append(reinterpret_cast<const wchar_t*>(bytes),
                                                  static_cast<size_t>(count) / sizeof(wchar_t));
  *taken = count;
  return 0;
}

// One text read sent to the window: its answer and what it left in the caller's buffer (up to
// the first zero unit; the buffers start zeroed).
struct TextRead {
  LRESULT answer = -1;
  std::wstring text;
};

// Sends one kind of text read to the window, as a reader outside the control would, with a
// 256-unit buffer zeroed first, and returns what came back; each message needs its own request
// layout.
TextRead ReadWith(HWND window, UINT message) {
  TextRead read;
  wchar_t buffer[256] = {};
  switch (message) {
    case EM_GETLINE:
      // EM_GETLINE takes the buffer size in characters in its first WORD and overwrites it with
      // the line; 255 leaves room for the terminating zero.
      reinterpret_cast<WORD*>(buffer)[0] = 255;
      read.answer = ::SendMessageW(window, message, 0, reinterpret_cast<LPARAM>(buffer));
      // If the first unit still holds 255, nothing was copied, so it is cleared rather than read
      // back as a character.
      if (buffer[0] == 255) {
        buffer[0] = L'\0';  // Untouched: only the size is there.
      }
      break;
    case EM_GETSELTEXT:
      ::SendMessageW(window, EM_SETSEL, 0, -1);
      read.answer = ::SendMessageW(window, message, 0, reinterpret_cast<LPARAM>(buffer));
      break;
    case EM_GETTEXTRANGE: {
      // A range from 0 to -1 asks for the whole text.
      TEXTRANGEW range = {{0, -1}, buffer};
      read.answer = ::SendMessageW(window, message, 0, reinterpret_cast<LPARAM>(&range));
      break;
    }
    case EM_GETTEXTEX: {
      // cb is the buffer size in bytes (512), and code page 1200 asks for UTF-16.
      GETTEXTEX request = {sizeof(buffer), GT_DEFAULT, 1200, nullptr, nullptr};
      read.answer = ::SendMessageW(window, message, reinterpret_cast<WPARAM>(&request),
                                   reinterpret_cast<LPARAM>(buffer));
      break;
    }
    case EM_STREAMOUT: {
      // The cookie is the address of read.text, which CollectStreamedText appends to.
      EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&read.text), 0, &CollectStreamedText};
      read.answer =
          ::SendMessageW(window, message, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
      // Returns early because the streamed text is already in read.text; falling through would
      // overwrite it with the empty buffer.
      return read;
    }
    default:  // WM_GETTEXT; WM_GETTEXTLENGTH ignores the buffer.
      // wParam 256 is the buffer's size in characters.
      read.answer = ::SendMessageW(window, message, 256, reinterpret_cast<LPARAM>(buffer));
      break;
  }
  read.text = buffer;
  return read;
}

// The same read sent from a thread of its own, while this thread takes sent messages.
TextRead ReadFromAnotherThread(HWND window, UINT message) {
  TextRead read;
  std::atomic<bool> done{false};
  // The reader thread's SendMessageW waits until this thread, which owns the window, takes the
  // sent message; the loop below lets it do so.
  std::thread reader([&] {
    read = ReadWith(window, message);
    // Set only after read is filled, and read is used only after join, so the assignment is
    // complete before the caller sees it.
    done = true;
  });
  // Each turn waits up to 10 ms for a sent message and lets PeekMessageW deliver it; the cap of
  // 500 turns bounds the waiting to about five seconds.
  for (int turns = 0; !done && turns < 500; ++turns) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    MSG pending;
    ::PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);  // Delivers the sent messages.
  }
  reader.join();
  return read;
}

TEST(UIEditTextControl, PasswordAnswersNoReaderButItsOwnThreadsWindowText) {
  EditFixture plain;
  EditFixture password;
  plain.edit->SetText("secret");
  password.edit->SetText("secret");
  password.edit->SetPasswordMode(true);
  const struct {
    const char* name;
    UINT message;
    bool ownThreadReads;  // This thread still gets the window text of a password.
  } cases[] = {
      {"WM_GETTEXT", WM_GETTEXT, true},
      {"WM_GETTEXTLENGTH", WM_GETTEXTLENGTH, true},
      {"EM_GETLINE", EM_GETLINE, false},
      {"EM_GETSELTEXT", EM_GETSELTEXT, false},
      {"EM_GETTEXTRANGE", EM_GETTEXTRANGE, false},
      {"EM_GETTEXTEX", EM_GETTEXTEX, false},
      {"EM_STREAMOUT", EM_STREAMOUT, false},
  };
  // Each message is tried first against a plain field as a control, then against the password
  // field from this thread and from another.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // WM_GETTEXTLENGTH only answers a number, so no text is expected from it even when the read
    // succeeds.
    const bool lengthOnly = row.message == WM_GETTEXTLENGTH;
    // The plain field answers every reader, so each read below could have leaked.
    for (const TextRead& read : {ReadWith(plain.Window(), row.message),
                                 ReadFromAnotherThread(plain.Window(), row.message)}) {
      // On failure the message shows how much text came back.
      EXPECT_EQ(read.text.find(L"secret") != std::wstring::npos, !lengthOnly) << read.text.size();
      EXPECT_NE(read.answer, 0);
    }
    const TextRead own = ReadWith(password.Window(), row.message);
    // Only WM_GETTEXT and WM_GETTEXTLENGTH answer on the field's own thread; every EM_ read
    // answers 0.
    EXPECT_EQ(own.answer != 0, row.ownThreadReads);
    EXPECT_EQ(own.text.find(L"secret") != std::wstring::npos, row.ownThreadReads && !lengthOnly);
    // From another thread every read answers 0 and leaves the zeroed buffer empty.
    const TextRead elsewhere = ReadFromAnotherThread(password.Window(), row.message);
    EXPECT_EQ(elsewhere.answer, 0);
    EXPECT_EQ(elsewhere.text, L"");
  }
  // Still the field's text, and its own reads still work.
  EXPECT_STREQ(password.edit->GetText().GetData(), "secret");
}

TEST(UIEditTextControl, PasteGoesThroughTheFilter) {
  struct Case {
    const char* name;
    const wchar_t* clipboard;
    const char* expected;
  };
  // Each row starts from "5" with that character selected, so accepted clipboard text replaces it
  // and refused text leaves it; the empty-field row starts empty, where the selection from 0 to 1
  // covers nothing.
  const Case cases[] = {
      {"digits are taken", L"789", "789"},
      {"letters are refused", L"12ab", "5"},
      {"letters are refused in an empty field", L"ab", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Held per row, since each row replaces the shared clipboard.
    ClipboardTestLock clipboardLock;
    ASSERT_TRUE(clipboardLock.IsHeld());
    EditFixture fixture;
    fixture.edit->SetInputMode(kEditInputInteger);
    fixture.edit->SetText(row.expected[0] == '\0' ? "" : "5");
    PutOnClipboard(row.clipboard);
    fixture.edit->SetSelection(0, 1);
    EXPECT_EQ(fixture.Command("edit-paste"), 0);
    EXPECT_STREQ(fixture.edit->GetText().GetData(), row.expected);
    // The window must show the same text as the stored one, converted to UTF-16.
    EXPECT_EQ(fixture.WindowText(), CXStringUTF16(CXStringArgument(row.expected)).c_str());
  }
}

TEST(UIEditTextControl, DialogCodeKeepsTabAndTakesEnterAndEscape) {
  for (bool multiLine : {false, true}) {
    SCOPED_TRACE(multiLine ? "multi-line" : "single-line");
    EditFixture fixture(multiLine);
    struct Case {
      WPARAM key;
      bool wantsAll;
    };
    // Tab is not wanted, so dialog navigation keeps it; Enter and Escape ask for all keys, so the
    // field gets them, in single-line and multi-line fields alike.
    for (const Case& row : {Case{VK_TAB, false}, Case{VK_RETURN, true}, Case{VK_ESCAPE, true}}) {
      SCOPED_TRACE(static_cast<int>(row.key));
      MSG key = {};
      key.hwnd = fixture.Window();
      key.message = WM_KEYDOWN;
      key.wParam = row.key;
      // WM_GETDLGCODE gets the key in wParam and the key-down message in lParam, as a dialog
      // manager sends it.
      const LRESULT code =
          ::SendMessageW(fixture.Window(), WM_GETDLGCODE, row.key, reinterpret_cast<LPARAM>(&key));
      EXPECT_EQ(code & DLGC_WANTTAB, 0);
      EXPECT_EQ((code & DLGC_WANTALLKEYS) != 0, row.wantsAll);
    }
  }
}

// An edit field beside default and cancel buttons in a real window.
class UIEditTextControlInWindow : public WindowTest {
 protected:
  // The window is opened before the buttons and the field are added. The field's handler records
  // every message name and answers enterAnswer only for the enter notification, so a row can have
  // a handler take Enter.
  void SetUp() override {
    WindowTest::SetUp();
    content = new CXUIWindowable();
    content->SetFrame(0, 0, 320, 200, 0, 0);
    content->Create();
    ASSERT_NE(CXUIWindow::OpenForWindowable(content, nullptr), nullptr);
    okButton = AddButton(kPushButtonDefault, 100);
    cancelButton = AddButton(kPushButtonCancel, 140);
    edit = new UIEditTextControl();
    edit->Create();
    content->AddChild(edit, nullptr);
    edit->SetFrame(10, 10, 210, 31, kAnchorNear, kAnchorNear);
    edit->AddMessageHandler([this](CXMessage& message) {
      seen.emplace_back(message.GetName().GetData());
      return message.GetName().Equals("UIEditTextControl::enter") ? enterAnswer
                                                                  : kMessageNotHandled;
    });
  }

  // The kind is set after the button is added and framed. Each click is recorded with the button
  // it came from, so a test can tell which button was pressed.
  UIPushButton* AddButton(int32_t kind, int32_t y) {
    auto* button = new UIPushButton();
    button->Create();
    content->AddChild(button, nullptr);
    button->SetFrame(10, y, 110, y + 24, kAnchorNear, kAnchorNear);
    button->SetButtonKind(kind);
    button->AddMessageHandler([this, button](CXMessage& message) {
      if (message.GetName().Equals("click")) {
        clicks.push_back(button);
      }
      return 0;
    });
    return button;
  }

  // Drains posted messages from the OK button's appearance post when it has one, otherwise from
  // the main-thread post, calling DeliverOne until it reports nothing left.
  void DeliverPosted() {
    UIAppearanceInstance* instance = okButton->GetAppearance(nullptr).GetInstance();
    CXMessagePost* post = instance != nullptr ? instance->GetMessagePost() : nullptr;
    if (post == nullptr) {
      post = CXMessagePostTask::GetMainThreadSingleton();
    }
    ASSERT_NE(post, nullptr);
    while (post->DeliverOne()) {
    }
  }

  CXUIWindowable* content = nullptr;
  UIPushButton* okButton = nullptr;
  UIPushButton* cancelButton = nullptr;
  UIEditTextControl* edit = nullptr;
  std::vector<std::string> seen;
  std::vector<UIPushButton*> clicks;
  // With kMessageNotHandled the enter notification goes on to the default button; a row setting 0
  // sees no click.
  int32_t enterAnswer = kMessageNotHandled;
};

TEST_F(UIEditTextControlInWindow, EnterAndEscapePressTheDefaultAndCancelButtons) {
  struct Case {
    const char* name;
    WPARAM key;
    int32_t enterAnswer;
    bool buttonEnabled;
    const char* message;
    int expectedClicks;
  };
  // Enter and Escape press their buttons; a handler answering 0 keeps the default button from
  // being pressed; a disabled default button still gets the notification sent but is not pressed.
  const Case cases[] = {
      {"Enter presses the default button", VK_RETURN, kMessageNotHandled, true,
       "UIEditTextControl::enter", 1},
      {"Escape presses the cancel button", VK_ESCAPE, kMessageNotHandled, true,
       "UIEditTextControl::escape-key", 1},
      {"a handler answering 0 takes Enter", VK_RETURN, 0, true, "UIEditTextControl::enter", 0},
      {"a disabled default button is not pressed", VK_RETURN, kMessageNotHandled, false,
       "UIEditTextControl::enter", 0},
  };
  ASSERT_NE(edit->GetHWND(), nullptr);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    enterAnswer = row.enterAnswer;
    // Enter targets the default button and Escape the cancel button; the target's enabled state is
    // set per row and restored at the end of the row.
    UIPushButton* target = row.key == VK_RETURN ? okButton : cancelButton;
    target->SetEnabled(row.buttonEnabled);
    seen.clear();
    clicks.clear();
    // The loop leaves the key to the field, which gets it as a character.
    MSG key = {};
    key.hwnd = edit->GetHWND();
    key.message = WM_KEYDOWN;
    key.wParam = row.key;
    // false means the loop did not take the key-down, so the WM_CHAR that follows is how the field
    // sees the key.
    EXPECT_FALSE(PreprocessLoopMessage(key));
    EXPECT_EQ(::SendMessageW(edit->GetHWND(), WM_CHAR, row.key, 1), 0);
    // Button clicks are posted, so they are delivered before the checks.
    DeliverPosted();
    // Exactly one notification per key, the enter or escape message and nothing else.
    EXPECT_EQ(seen, std::vector<std::string>{row.message});
    const std::vector<UIPushButton*> expected =
        row.expectedClicks == 1 ? std::vector<UIPushButton*>{target} : std::vector<UIPushButton*>{};
    EXPECT_EQ(clicks, expected);
    target->SetEnabled(true);
  }
  // The parent's OK command is an Enter too.
  seen.clear();
  ::SendMessageW(content->GetHWND(), WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(edit->GetHWND()));
  // A WM_COMMAND with IDOK sent to the content window from the field's window gives the same enter
  // notification.
  EXPECT_EQ(seen, std::vector<std::string>{"UIEditTextControl::enter"});
}

TEST(UIEditTextControl, WheelScrollsTheParentOnlyForASingleLine) {
  for (bool multiLine : {false, true}) {
    SCOPED_TRACE(multiLine ? "multi-line" : "single-line");
    EditFixture fixture(multiLine);
    // WM_MOUSEWHEEL carries screen coordinates, so a point inside the field is converted first.
    POINT screen = {20, 20};
    ::ClientToScreen(fixture.Window(), &screen);
    ::SendMessageW(fixture.Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                   MAKELPARAM(screen.x, screen.y));
    // One notch of WHEEL_DELTA should arrive as the system's lines-per-notch setting; 1 is used if
    // that setting cannot be read.
    UINT lines = 0;
    if (!::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
      lines = 1;
    }
    // A single-line field passes the notch to the host as one entry; a multi-line field keeps it,
    // so the host sees nothing.
    const std::vector<int32_t> expected =
        multiLine ? std::vector<int32_t>{} : std::vector<int32_t>{static_cast<int32_t>(lines)};
    EXPECT_EQ(fixture.host->wheel, expected);
  }
}

TEST(UIEditTextControl, FontFollowsTheExplicitStyle) {
  struct Case {
    const char* name;
    const char* face;  // UTF-8.
    const wchar_t* shown;
  };
  // The second face has characters outside ASCII, to show that the UTF-8 name reaches the window
  // as UTF-16; the third is 36 characters long and comes back as its first 31, since the face name
  // field holds 32 units including the terminator.
  const Case cases[] = {
      {"plain face", "Tahoma", L"Tahoma"},
      {"face outside ASCII", "F\xC3\xB6nt \xE2\x82\xAC", L"F\u00F6nt \u20AC"},
      {"long face cut to 31 characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
       L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EditFixture fixture;
    CXTextStyle style;
    style.SetFontName(CXString(row.face));
    style.SetSize(20);
    style.SetFlags(CXTextStyle::kBold);
    fixture.edit->SetTextStyle(style);
    fixture.edit->SetText("styled");
    fixture.edit->ApplyFont();
    // Read back after selecting everything, with SCF_SELECTION, so the check covers the font on
    // the text itself.
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    ::SendMessageW(fixture.Window(), EM_SETSEL, 0, -1);
    ::SendMessageW(fixture.Window(), EM_GETCHARFORMAT, SCF_SELECTION,
                   reinterpret_cast<LPARAM>(&format));
    // yHeight is in twips: (20 + 1) * 15 = 315.
    EXPECT_EQ(format.yHeight, (20 + 1) * 15);
    EXPECT_STREQ(format.szFaceName, row.shown);
    EXPECT_NE(format.dwEffects & CFE_BOLD, 0u);
  }
}

TEST(UIEditTextControl, RecreatedWindowTakesTheStoredState) {
  EditFixture fixture;
  fixture.edit->SetText("kept\ntext");
  fixture.edit->SetPasswordMode(true);
  fixture.edit->SetUnlimitedLength();
  // Password mode and the unlimited length are set while the window exists before it is destroyed;
  // the text set while windowless is only stored.
  fixture.edit->DestroySystemContext();
  EXPECT_EQ(fixture.Window(), nullptr);
  fixture.edit->SetText("new");  // Stored only.
  fixture.edit->CreateSystemContext();
  ASSERT_NE(fixture.Window(), nullptr);
  // The new window takes the stored text, the password character and the 0x800000 limit, and
  // rebuilding it sends no text-changed.
  EXPECT_EQ(fixture.WindowText(), L"new");
  EXPECT_EQ(::SendMessageW(fixture.Window(), EM_GETPASSWORDCHAR, 0, 0), '*');
  EXPECT_EQ(::SendMessageW(fixture.Window(), EM_GETLIMITTEXT, 0, 0), 0x800000);
  EXPECT_EQ(fixture.Count("UIEditTextControl::text-changed"), 0);
}

// The field's background, away from the text.
TestRgb PaintedBackground(HWND window) {
  RECT client = {};
  ::GetClientRect(window, &client);
  // Four pixels in from the right edge at half the height, where a short text drawn from the left
  // does not reach.
  return PrintedClientPixel(window, client.right - 4, client.bottom / 2);
}

TEST(UIEditTextControl, ReadOnlyLooksItAndSurvivesANewWindow) {
  EditFixture fixture;
  fixture.edit->SetText("C:\\Games");
  // Plain fields paint COLOR_WINDOW and read-only ones COLOR_3DFACE; if the system colours were
  // equal, the checks below could not tell them apart, so the test stops.
  const TestRgb window = RgbOf(::GetSysColor(COLOR_WINDOW));
  const TestRgb face = RgbOf(::GetSysColor(COLOR_3DFACE));
  ASSERT_NE(window, face);
  EXPECT_TRUE(NearRgb(PaintedBackground(fixture.Window()), window));
  const auto readOnly = [&fixture] {
    return (::SendMessageW(fixture.Window(), EM_GETOPTIONS, 0, 0) & ECO_READONLY) != 0;
  };

  // Turning editing off sets the ECO_READONLY option and paints the face colour; both must survive
  // destroying and recreating the window.
  fixture.edit->SetEditable(false);
  EXPECT_TRUE(readOnly());
  EXPECT_TRUE(NearRgb(PaintedBackground(fixture.Window()), face));
  fixture.edit->DestroySystemContext();
  fixture.edit->CreateSystemContext();
  ASSERT_NE(fixture.Window(), nullptr);
  EXPECT_TRUE(readOnly());
  EXPECT_TRUE(NearRgb(PaintedBackground(fixture.Window()), face));
  // Typing into the read-only field leaves the text as it was.
  fixture.Type(L"x");
  EXPECT_STREQ(fixture.edit->GetText().GetData(), "C:\\Games");

  // Turning editing back on clears both the option and the face colour.
  fixture.edit->SetEditable(true);
  EXPECT_FALSE(readOnly());
  EXPECT_TRUE(NearRgb(PaintedBackground(fixture.Window()), window));
}

TEST(UIEditTextControl, FocusSendsOpenedAndClosed) {
  EditFixture fixture;
  // The focus notifications arrive as WM_COMMAND sent to the host with the field's window in
  // lParam; the field turns them into opened and closed, in that order.
  const HWND parent = fixture.host->GetHWND();
  ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(0, EN_SETFOCUS),
                 reinterpret_cast<LPARAM>(fixture.Window()));
  ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(0, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(fixture.Window()));
  EXPECT_EQ(fixture.seen, (std::vector<std::string>{"UIEditTextControl::text-opened",
                                                    "UIEditTextControl::text-closed"}));
}

TEST(UIEditTextControl, MetricsTable) {
  EditFixture fixture;
  struct Case {
    UIElementMetric code;
    int32_t value;
  };
  // Minimum, maximum and preferred height are all 21, so the field's height is fixed; preferred
  // width is 0.
  const Case cases[] = {
      {UIElementMetric::PaddingLeft, 8},      {UIElementMetric::PaddingRight, 8},
      {UIElementMetric::PaddingTop, 10},      {UIElementMetric::PaddingBottom, 10},
      {UIElementMetric::Baseline, 27},        {UIElementMetric::MinimumWidth, 32},
      {UIElementMetric::MinimumHeight, 21},   {UIElementMetric::MaximumHeight, 21},
      {UIElementMetric::PreferredHeight, 21}, {UIElementMetric::PreferredWidth, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.code));
    EXPECT_EQ(fixture.edit->GetMetric(row.code, nullptr), row.value);
  }
}

}  // namespace
