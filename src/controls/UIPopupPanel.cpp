// UIPopupPanel.cpp - the transient panel: closing at deactivation, its painted content.
#include "controls/UIPopupPanel.h"

#include "controls/NativeControlSupport.h"
#include "graphics/ZarnGraf.h"
#include "concurrency/CXMessage.h"

#include <memory>

// The fill, then the frame, then the children: children paint over the frame.
void UIPopupPanelContent::Paint(ZarnGraf& graf) {
  const Box2i box(0, 0, GetWidth(), GetHeight());
  graf.FillRect(box, graf.GetColor(0));
  graf.FrameRect(box, CXColor(0.0f, 0.0f, 0.0f, 1.0f));
  PaintChildren(graf);
}

UIPopupPanelContent* UIPopupPanel::CreateContent() {
  auto* content = new UIPopupPanelContent();
  content->Create();
  content->SetScrollDirections(false, false);
  AddChild(content, nullptr);
  content->SetFrame(0, 0, 0, 0, kAnchorStretch, kAnchorStretch);
  return content;
}

int32_t UIPopupPanel::HandleMessage(CXMessage& message) {
  if (message.GetName().Equals("deactivate") && message.GetSender() == this) {
    // The panel hides the nearest ancestor that is a CXUIWindow, if there is one. Only the panel's
    // own "deactivate" takes this path.
    for (UIElement* walk = GetParent(); walk != nullptr; walk = walk->GetParent()) {
      if (auto* window = dynamic_cast<CXUIWindow*>(walk)) {
        window->SetVisible(false);
        break;
      }
    }
    // "Close" is posted rather than handled here, so the panel is not closed while this handler is
    // still running.
    PostMessageToSelf(this, std::make_unique<CXMessage>("Close", this));
    return 0;
  }
  return CXUIWindowable::HandleMessage(message);
}
