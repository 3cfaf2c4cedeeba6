// TextPromptSheet.h - the program's one dialog: a modal sheet over an owner element with a
// message, up to three buttons, optionally one or two text entries, a longer text or a
// choice list; it sizes itself to its message and reports the answer to its owner as a named
// message and to an optional completion callback.
//
// The sheet closes and destroys itself once answered; the owner is held weakly. Threads: the
// GUI thread.
#pragma once

#include "window/CXUIWindowable.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class TextPromptTextView;
class UIEditTextControl;
class UIPopupMenuButton;
class UIPushButton;
class UIZarnStaticText;

class TextPromptSheet : public CXUIWindowable {
 public:
  // The pressed button (0 OK, 1 Cancel, 2 third) and the collected texts.
  using CompletionCallback =
      std::function<void(int32_t button, const std::vector<CXString>& texts)>;
  // Makes the view of the longer-text slot; the sheet makes it live and owns it from then on.
  using TextViewMaker = TextPromptTextView* (*)();
  using Choices = std::map<CXString, CXString>;

  static constexpr int32_t kOkButton = 0;
  static constexpr int32_t kCancelButton = 1;
  static constexpr int32_t kThirdButton = 2;

  // owner may be null: then the sheet is neither modal nor tells anyone but its callback.
  explicit TextPromptSheet(UIElement* owner);

  // The ready-made forms: each builds, fills and shows a sheet and returns it.
  static TextPromptSheet* ShowMessage(UIElement* owner, CXStringArgument message);
  // A title that is empty hides its button.
  static TextPromptSheet* ShowQuestion(UIElement* owner,
                                       CXStringArgument message,
                                       CXStringArgument confirmMessage,
                                       CXStringArgument okTitle,
                                       CXStringArgument cancelTitle);
  static TextPromptSheet* ShowChoicePrompt(UIElement* owner,
                                           CXStringArgument message,
                                           const Choices& choices,
                                           CXStringArgument currentKey,
                                           CXStringArgument confirmMessage);

  // Puts a maker in force for the sheets made from now on and answers the one it replaces.
  static TextPromptSheet::TextViewMaker ExchangeTextViewMaker(TextViewMaker maker);

  // ---- UIElement ----
  // The buttons' "click" and "UIEditTextControl::enter" finish the sheet; a changed text
  // enables OK only while there is text.
  int32_t HandleMessage(CXMessage& message) override;
  // Makes the message text, the entries, the choice list, the text view and the buttons.
  void Create() override;
  void Destroy() override;
  // Every size wish is the sheet's current size: it sizes itself.
  int32_t GetMetric(UIElementMetric code, void* context) override;
  // Showing lays out, focuses the entry and opens the sheet over the owner's window.
  void SetVisible(bool visible) override;

  // Collects the texts, hides, tells the owner and the callback, then closes the sheet.
  virtual void Finish(int32_t button);

  void SetCompletionCallback(CompletionCallback callback) { m_callback = std::move(callback); }
  // Empty names send nothing.
  void SetConfirmMessage(CXStringArgument name) { m_confirmMessage = CXString(name); }
  void SetCancelMessage(CXStringArgument name) { m_cancelMessage = CXString(name); }
  // Each shows its button only for a non-empty title and lays out again.
  void SetOkButtonTitle(CXStringArgument title);
  void SetCancelButtonTitle(CXStringArgument title);
  void SetThirdButtonTitle(CXStringArgument title);
  void SetMessageText(CXStringArgument message);
  // Puts the text, all of it selected, into the first entry and shows it; OK is enabled only
  // for a non-empty text.
  void ShowTextEntry(CXStringArgument text);
  // Fills the choice list in key order, selects the current key's entry and shows the list.
  void SetChoices(const Choices& choices, CXStringArgument currentKey);
  // The first entry's text, or the text view's when only the view shows.
  CXString GetEnteredText();
  // -1 until the sheet finished. The owner reads it while it handles the sheet's message.
  int32_t GetPressedButton() const { return m_pressedButton; }
  // Sizes the sheet to its message and places everything; at most two passes.
  void Relayout();

 protected:
  ~TextPromptSheet() override;

 private:
  friend class TextPromptSheetTestApi;

  // The texts of the visible entry elements, in order, and the chosen key.
  std::vector<CXString> CollectTexts();
  void SetButtonTitle(UIPushButton* button, CXStringArgument title);
  void UpdateOkEnabled();
  // One pass; answers the width the OK button needs to start 24 from the left, or 0.
  int32_t LayoutPass(int32_t width, bool firstPass);

  bool m_showing = false;
  CXSafePointer<UIElement> m_owner;
  CXString m_confirmMessage;
  CXString m_cancelMessage;
  Choices m_choices;
  CompletionCallback m_callback;
  // Children, destroyed in Destroy.
  UIZarnStaticText* m_messageText = nullptr;
  UIEditTextControl* m_textbox = nullptr;
  UIEditTextControl* m_textboxB = nullptr;
  UIPopupMenuButton* m_choicesPopupMenuButton = nullptr;
  TextPromptTextView* m_textView = nullptr;
  UIPushButton* m_okayButton = nullptr;
  UIPushButton* m_cancelButton = nullptr;
  UIPushButton* m_thirdButton = nullptr;
  int32_t m_pressedButton = -1;
};
