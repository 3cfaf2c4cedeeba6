// DorvaneWindowPages.cpp - which page serves which index of the wizard.
#include "wizard/DorvaneWindowPage.h"

#include "wizard/DorvaneWindowAccountPage.h"
#include "wizard/DorvaneWindowCheckPatchPage.h"
#include "wizard/DorvaneWindowPatchPage.h"
#include "wizard/DorvaneWindowStreamPage.h"
#include "wizard/DorvaneWindowTargetPage.h"
#include "wizard/DorvaneWindowWelcomePage.h"

// Each case allocates with new and hands ownership to the caller, who must still create the page.
// An index outside 0 to 5, such as 6 or -1, falls to default and yields null, so callers must
// check the result before using it.
DorvaneWindowPage* MakeWizardPage(int32_t index, DorvaneWindow* window) {
  switch (index) {
    case DorvaneWindowPage::kWelcomePage:
      return new DorvaneWindowWelcomePage(window);
    case DorvaneWindowPage::kTargetPage:
      return new DorvaneWindowTargetPage(window);
    case DorvaneWindowPage::kAccountPage:
      return new DorvaneWindowAccountPage(window);
    case DorvaneWindowPage::kStreamPage:
      return new DorvaneWindowStreamPage(window);
    case DorvaneWindowPage::kCheckPatchPage:
      return new DorvaneWindowCheckPatchPage(window);
    case DorvaneWindowPage::kPatchPage:
      return new DorvaneWindowPatchPage(window);
    default:
      return nullptr;
  }
}
