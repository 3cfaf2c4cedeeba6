// DorvaneWindowPage.h - the base of the wizard's pages: a custom control placed in the
// wizard window's page frame, one at a time, that moves the wizard on by posting
// "next-page" or "prev-page" to itself; the page leaves them unanswered, so they reach the
// window, its parent.
//
// Ownership: made by the window, destroyed through Destroy when another page replaces it or
// the window closes. Threads: the GUI thread; work on other threads reports back by posting
// messages to the page.
#pragma once

#include "ui/UICustomControl.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>

class DorvaneWindow;
class UIPushButton;

class DorvaneWindowPage : public UICustomControl {
 public:
  // The page index of each page, in the order the wizard walks them.
  static constexpr int32_t kWelcomePage = 0;
  static constexpr int32_t kTargetPage = 1;
  static constexpr int32_t kAccountPage = 2;
  static constexpr int32_t kStreamPage = 3;
  static constexpr int32_t kCheckPatchPage = 4;
  static constexpr int32_t kPatchPage = 5;

  explicit DorvaneWindowPage(DorvaneWindow* window);

  // True while an operation the page started is still running (a sign-in, a lookup, a task):
  // closing then asks first, and a handed-over command line is refused.
  virtual bool IsBusy() { return false; }
  // Tells work the page started to stop at its next step, without waiting for it; the page's
  // Destroy still waits. The window calls it as it starts to close, since hiding a window
  // may itself take a while.
  virtual void StopWork() {}

  DorvaneWindow* GetWizard() const { return m_window; }

 protected:
  ~DorvaneWindowPage() override;

  // Posts "next-page" / "prev-page" to the page itself, due now.
  void PostNextPage();
  void PostPreviousPage();
  // Posts a message of that name, the page its sender, to the page itself.
  void PostToSelf(CXStringArgument name);
  // A push button made live as the page's new first child, titled with the localised key;
  // not yet shown.
  UIPushButton* AddPageButton(const char* titleKey);

 private:
  DorvaneWindow* m_window;  // Not owned; outlives the page.
};

// The page of an index (see the constants above), made with new and not yet created; null
// for any other index.
DorvaneWindowPage* MakeWizardPage(int32_t index, DorvaneWindow* window);

// What the window calls to make a page: MakeWizardPage unless another maker is in force.
using DorvaneWizardPageMaker = DorvaneWindowPage* (*)(int32_t index, DorvaneWindow* window);
// Puts a maker in force (null restores MakeWizardPage) and answers the one it replaces.
DorvaneWizardPageMaker ExchangeWizardPageMaker(DorvaneWizardPageMaker maker);
// The maker in force.
DorvaneWizardPageMaker GetWizardPageMaker();
