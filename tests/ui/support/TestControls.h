// TestControls.h - window services for control tests (a hidden holding window, a stand-in
// top-level window element with remembered focus), a native control over a Win32 class,
// and a custom control that records the input it is routed.
#pragma once

#include "concurrency/CXMessage.h"
#include "graphics/ZarnGraf.h"
#include "ui/CXUIControl.h"
#include "ui/UIAppearanceFamilies.h"
#include "ui/UICustomControl.h"
#include "ui/UIWindowServices.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// A custom control that stands for a top-level window: its window is a child of the holding
// window and the services treat it as the enclosing window of everything below it.
class TestHostWindow : public UICustomControl {
 public:
  explicit TestHostWindow(const char* name = "host") { SetName(name); }
  UIAppearanceImplementationKey ChooseAppearanceImplementation(UIAppearanceImplementationKey,
                                                               UIElement*) override {
    return &UIAppearanceWin32_Implementation;
  }
  bool IsActive() override { return true; }
  bool IsShown() override { return IsVisible(); }
  std::vector<std::string> routedCommands;
  int32_t RouteCommand(int32_t kind, CXMessage* query) override {
    if (query != nullptr) {
      routedCommands.emplace_back(query->GetName().GetData());
    }
    return UICustomControl::RouteCommand(kind, query);
  }
};

// A live host of 300 x 200 at the origin.
inline TestHostWindow* MakeTestHost() {
  auto* host = new TestHostWindow();
  host->Create();
  host->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);
  return host;
}

// Registered for the life of a test; puts the default back when it goes.
class TestWindowServices : public UIWindowServices {
 public:
  TestWindowServices() {
    m_holder = ::CreateWindowExW(0, L"STATIC", L"holder", WS_POPUP, 0, 0, 400, 300, nullptr,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
    UIWindowServices::Set(this);
  }
  ~TestWindowServices() override {
    UIWindowServices::Set(nullptr);
    ::DestroyWindow(m_holder);
  }
  TestWindowServices(const TestWindowServices&) = delete;
  TestWindowServices& operator=(const TestWindowServices&) = delete;

  HWND GetHoldingWindow() override { return m_holder; }
  UIElement* FindEnclosingWindow(UIElement* element) override {
    for (UIElement* walk = element != nullptr ? element->GetParent() : nullptr; walk != nullptr;
         walk = walk->GetParent()) {
      if (dynamic_cast<TestHostWindow*>(walk) != nullptr) {
        return walk;
      }
    }
    return nullptr;
  }
  void SetRememberedFocus(UIElement* /*window*/, UIElement* element) override {
    remembered = element;
  }
  UIElement* GetRememberedFocus(UIElement* /*window*/) override { return remembered; }

  UIElement* remembered = nullptr;

 private:
  HWND m_holder = nullptr;
};

// A native control over a system window class ("EDIT", "BUTTON"...).
class TestNativeControl : public CXUIControl {
 public:
  explicit TestNativeControl(const wchar_t* className, const char* name = "native")
      : m_className(className) {
    SetName(name);
  }

  void CreateNativeControl() override {
    const Box2i frame = GetFrameBox();
    const HWND window = ::CreateWindowExW(
        0, m_className, L"", WS_CHILD | WS_TABSTOP | WS_VISIBLE, frame.m_x0, frame.m_y0, GetWidth(),
        GetHeight(), GetParentWindowForCreation(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
    SetHWND(window);
  }

  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back(message);
    return CXUIControl::HandleWindowMessage(message, wParam, lParam);
  }

  std::vector<UINT> messages;

 private:
  const wchar_t* m_className;
};

// One routed mouse event as a child saw it.
struct TestMouseRecord {
  std::string control;
  int32_t x = 0;
  int32_t y = 0;
  int32_t kind = 0;
  friend bool operator==(const TestMouseRecord&, const TestMouseRecord&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const TestMouseRecord& record) {
  return out << record.control << " (" << record.x << ", " << record.y << ") kind " << record.kind;
}

// A custom control that records mouse, hover and action events into a shared journal and
// fills its box with one colour when painted.
class TestCustomControl : public UICustomControl {
 public:
  TestCustomControl(const char* name,
                    int32_t windowKind,
                    std::vector<TestMouseRecord>* mouse = nullptr,
                    std::vector<std::string>* journal = nullptr)
      : m_mouse(mouse), m_journal(journal) {
    SetName(name);
    SetWindowKind(windowKind);
    RefreshAppearance(this, &UIAppearanceWin32_Implementation, nullptr);
  }

  LRESULT HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back(message);
    return UICustomControl::HandleWindowMessage(message, wParam, lParam);
  }
  void MouseEvent(Vector2i point, const UIInputModifiers& modifiers, int32_t kind) override {
    if (m_mouse != nullptr) {
      m_mouse->push_back({GetNameText().GetData(), point.m_x, point.m_y, kind});
    }
    if (onMouse) {
      onMouse(kind);  // May destroy this control.
      return;
    }
    UICustomControl::MouseEvent(point, modifiers, kind);
  }
  void MouseEntered(Vector2i point) override {
    Note("entered " + std::string(GetNameText().GetData()) + " " + std::to_string(point.m_x) + "," +
         std::to_string(point.m_y));
    UICustomControl::MouseEntered(point);
  }
  void MouseExited() override {
    Note("exited " + std::string(GetNameText().GetData()));
    UICustomControl::MouseExited();
  }
  int32_t HandleMessage(CXMessage& message) override {
    if (message.GetName().Equals("action-event")) {
      const auto& action = static_cast<const CXMessageUserActionEvent&>(message);
      Note("action " + std::to_string(action.kind) + " code " + std::to_string(action.code));
    }
    return UICustomControl::HandleMessage(message);
  }
  bool KeyEvent(const UIKeyInput& input) override {
    Note("key " + std::string(input.text.GetData()) + " flags " +
         std::to_string(input.modifiers.flags));
    return takesKeys || UICustomControl::KeyEvent(input);
  }
  void FocusGained() override {
    Note("focus gained " + std::string(GetNameText().GetData()));
    UICustomControl::FocusGained();
  }
  void FocusLost() override {
    Note("focus lost " + std::string(GetNameText().GetData()));
    UICustomControl::FocusLost();
  }
  void SetWindowActive(bool active) override {
    Note(std::string(GetNameText().GetData()) + (active ? " active" : " inactive"));
    UICustomControl::SetWindowActive(active);
  }
  void Paint(ZarnGraf& graf) override {
    if (fill.m_a > 0) {
      graf.FillRect(Box2i(0, 0, GetWidth(), GetHeight()), fill);
      PaintChildren(graf);
      return;
    }
    UICustomControl::Paint(graf);
  }

  void RecordMouseInto(std::vector<TestMouseRecord>* mouse) { m_mouse = mouse; }

  CXColor fill = CXColor(0, 0, 0, 0);  // Transparent: the standard background.
  std::vector<UINT> messages;
  std::function<void(int32_t)> onMouse;
  bool takesKeys = false;

 private:
  void Note(const std::string& line) {
    if (m_journal != nullptr) {
      m_journal->push_back(line);
    }
  }

  std::vector<TestMouseRecord>* m_mouse;
  std::vector<std::string>* m_journal;
};
