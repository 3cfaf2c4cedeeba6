// DorvaneWindowPages.cpp - which page serves which index of the wizard, and the stand-in
// for pages not built yet: a next button and nothing else.
#include "wizard/DorvaneWindowPage.h"

#include "wizard/DorvaneWindow.h"
#include "wizard/DorvaneWindowCheckPatchPage.h"
#include "wizard/DorvaneWindowPatchPage.h"
#include "wizard/DorvaneWindowAccountPage.h"
#include "wizard/DorvaneWindowStreamPage.h"
#include "wizard/DorvaneWindowTargetPage.h"
#include "wizard/DorvaneWindowWelcomePage.h"
#include "controls/UIPushButton.h"
#include "concurrency/CXMessage.h"
#include "io/CXLocalisation.h"

namespace {

class DorvaneWindowPlaceholderPage : public DorvaneWindowPage {
 public:
  using DorvaneWindowPage::DorvaneWindowPage;

  void Create() override {
    DorvaneWindowPage::Create();
    m_next = new UIPushButton();
    static_cast<UIElement*>(m_next)->Create();
    AddChild(m_next, GetFirstChild());
    m_next->SetTitle(LookupLocalisedString(CXString("$dorvane_target_next")));
    m_next->SetButtonKind(1);
    m_next->SetVisible(true);
  }

  void LayoutChildren() override {
    DorvaneWindowPage::LayoutChildren();
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    m_next->SetFrame(width - 124, height - 44, width - 24, height - 20, kAnchorNear, kAnchorNear);
  }

  int32_t HandleMessage(CXMessage& message) override {
    if (message.GetName() == "click" && message.GetSender() == m_next) {
      PostNextPage();
      return 0;
    }
    return DorvaneWindowPage::HandleMessage(message);
  }

 private:
  UIPushButton* m_next = nullptr;  // A child: the element tree destroys it.
};

}  // namespace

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
