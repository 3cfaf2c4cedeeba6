// UIWindowLayer.cpp - the windowless default of the window layer and its registration.
#include "ui/UIWindowLayer.h"

#include "ui/UIElement.h"

namespace {

UIWindowLayer* g_layer = nullptr;  // Set at start-up; the registrant keeps it alive.

}  // namespace

bool UIWindowLayer::IsWindow(UIElement* /*element*/) {
  return false;
}

bool UIWindowLayer::OpenSheet(CXUIWindowable* /*windowable*/, UIElement* /*owner*/) {
  return false;
}

bool UIWindowLayer::OpenForWindowable(
    CXUIWindowable* /*windowable*/,
    const std::function<void(CXUIWindowable*)>& /*windowCreated*/) {
  return false;
}

void UIWindowLayer::BringToFront(UIElement* /*window*/) {}

void UIWindowLayer::MoveNativeWindow(UIElement* /*window*/, const Box2i& /*frame*/) {}

Box2i UIWindowLayer::GetFrameRect(UIElement* window) {
  return window != nullptr ? window->GetFrameBox() : Box2i::Empty();
}

void UIWindowLayer::ApplyWindowAttributes(CXUIWindowable* /*windowable*/,
                                          const UIWindowAttributes& /*attributes*/) {}

void UIWindowLayer::ApplyContentMinimumSize(CXUIWindowable* /*windowable*/,
                                            int32_t /*width*/,
                                            int32_t /*height*/) {}

UIWindowLayer& UIWindowLayer::Get() {
  static UIWindowLayer windowless;
  return g_layer != nullptr ? *g_layer : windowless;
}

void UIWindowLayer::Set(UIWindowLayer* layer) {
  g_layer = layer;
}
