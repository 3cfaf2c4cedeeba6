// DorvaneWindowPage.cpp - posting the page flow's messages.
#include "wizard/DorvaneWindowPage.h"

#include "controls/NativeControlSupport.h"
#include "controls/UIPushButton.h"
#include "io/CXLocalisation.h"
#include "concurrency/CXMessage.h"

#include <memory>

namespace {

// Global state used only on the GUI thread and shared by the three functions below; null means no
// override is in force.
DorvaneWizardPageMaker g_pageMaker = nullptr;  // The GUI thread's; null: MakeWizardPage.

}  // namespace

DorvaneWizardPageMaker ExchangeWizardPageMaker(DorvaneWizardPageMaker maker) {
  // Read through GetWizardPageMaker, so with no override the answer is &MakeWizardPage, never
  // null; passing it back later puts MakeWizardPage in force explicitly.
  const DorvaneWizardPageMaker previous = GetWizardPageMaker();
  g_pageMaker = maker;
  return previous;
}

DorvaneWizardPageMaker GetWizardPageMaker() {
  return g_pageMaker != nullptr ? g_pageMaker : &MakeWizardPage;
}

DorvaneWindowPage::DorvaneWindowPage(DorvaneWindow* window) : m_window(window) {}

DorvaneWindowPage::~DorvaneWindowPage() = default;

void DorvaneWindowPage::PostNextPage() {
  PostToSelf("next-page");
}

void DorvaneWindowPage::PostPreviousPage() {
  PostToSelf("prev-page");
}

void DorvaneWindowPage::PostToSelf(CXStringArgument name) {
  // The page is both the target and the sender of the message.
  PostMessageToSelf(this, std::make_unique<CXMessage>(name, this));
}

UIPushButton* DorvaneWindowPage::AddPageButton(const char* titleKey) {
  auto* button = new UIPushButton();
  static_cast<UIElement*>(button)->Create();
  // Inserted before the current first child, so each later button precedes earlier ones in the
  // child list.
  AddChild(button, GetFirstChild());
  button->SetTitle(LookupLocalisedString(CXString(titleKey)));
  return button;
}
