// DorvaneEULASheet.h - the licence agreement: a window of its own with the agreement text in
// a scrolling text view, an agree and a decline button.
//
// Agreeing posts "eula-agree" to the owner (held weakly) and closes the sheet; declining or
// the close box only closes it. Threads: the GUI thread.
#pragma once

#include "window/CXUIWindowable.h"
#include "foundation/CXSafePointer.h"
#include "foundation/CXString.h"

#include <cstdint>

class CXMessageTarget;
class UIPushButton;
class UIScrollBar;
class UIScrollFrame;
class UITextView;

class DorvaneEULASheet : public CXUIWindowable {
 public:
  static constexpr int32_t kWidth = 550;
  static constexpr int32_t kHeight = 550;

  // owner receives "eula-agree"; may be null.
  explicit DorvaneEULASheet(CXMessageTarget* owner);

  // ---- UIElement ----
  // Builds the scroll frame with its bar and text view, reads the agreement into the view,
  // and places the two buttons at the bottom right.
  void Create() override;
  // The buttons' "click".
  int32_t HandleMessage(CXMessage& message) override;

 protected:
  ~DorvaneEULASheet() override;

 private:
  friend class DorvaneEULASheetTestApi;

  UIPushButton* MakeButton(const char* titleKey, int32_t left, int32_t right);

  CXSafePointer<CXMessageTarget> m_owner;
  // Children: the element tree destroys them.
  UIScrollFrame* m_scrollFrame = nullptr;
  UIScrollBar* m_scrollBar = nullptr;
  UITextView* m_textView = nullptr;
  UIPushButton* m_agreeButton = nullptr;
  UIPushButton* m_declineButton = nullptr;
};

// <application folder>/data/<the localised "$dorvane_eula_filename">.
CXString GetAgreementFilePath();
// The file's bytes as they are; empty when it cannot be opened. A file that shrinks while
// it is read gives what was read.
CXString ReadAgreementFile(const CXString& path);
