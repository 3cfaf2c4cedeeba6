// DorvaneWindowStreamPage.h - page 3 of the wizard: the patch stream chosen at sign-in, and
// a choice sheet to pick another of the account's streams. With the set-stream option it is
// the last page.
//
// The choice lives in the window's settings record, which the window saves when it closes.
// Ownership: made by the window like every page. Threads: the GUI thread.
#pragma once

#include "wizard/DorvaneWindowPage.h"

#include <cstdint>

class UIPushButton;
class UIZarnStaticText;

// The message the choice sheet answers with, carrying the chosen stream id.
inline constexpr const char* kUserSelectedPatchStream = "user-selected-patch-stream";

class DorvaneWindowStreamPage : public DorvaneWindowPage {
 public:
  explicit DorvaneWindowStreamPage(DorvaneWindow* window);

  // ---- UIElement ----
  void Create() override;
  void LayoutChildren() override;
  // Next, back, the choice sheet and its answer.
  int32_t HandleMessage(CXMessage& message) override;

 protected:
  ~DorvaneWindowStreamPage() override;

 private:
  friend class DorvaneWindowStreamPageTestApi;

  void ShowStreamName();
  // Takes the id when the settings' stream list holds it; anything else changes nothing.
  void SelectStream(const CXString& id);

  // Children: the element tree destroys them; null until Create.
  UIZarnStaticText* m_prompt = nullptr;
  UIZarnStaticText* m_streamName = nullptr;
  UIPushButton* m_next = nullptr;
  UIPushButton* m_back = nullptr;
  UIPushButton* m_changeStream = nullptr;
};
