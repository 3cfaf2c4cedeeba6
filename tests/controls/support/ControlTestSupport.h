// ControlTestSupport.h - a live host window for control tests, a recorder of the messages a
// control sends to itself, and delivery of what it posted.
#pragma once

#include "ui/support/TestControls.h"
#include "graphics/CXImage.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXMessagePost.h"
#include "foundation/CXGlobal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A host that counts its children's bounds notifications.
class CountingTestHost : public TestHostWindow {
 public:
  void NotifyChildBoundsChanged() override { ++boundsChanged; }
  int boundsChanged = 0;
};

// Window services and a live 300 x 200 host for the test; the host and its children are
// destroyed at the end.
class ControlHost {
 public:
  ControlHost() {
    host = new CountingTestHost();
    host->Create();
    host->SetFrame(0, 0, 300, 200, kAnchorNear, kAnchorNear);
  }
  ~ControlHost() { host->Destroy(); }
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  // Makes the control live inside the host at the frame.
  template <class T>
  T* Add(T* control, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    static_cast<UIElement*>(control)->Create();  // Not a static Create of the control's.
    host->AddChild(control, nullptr);
    control->SetFrame(left, top, right, bottom, kAnchorNear, kAnchorNear);
    return control;
  }

  TestWindowServices services;
  CountingTestHost* host = nullptr;
};

// Records the names of the messages that reach an element's handlers; answers "preclick"
// with preclickAnswer and everything else with 0.
class MessageRecorder {
 public:
  explicit MessageRecorder(UIElement* element) {
    element->AddMessageHandler([this](CXMessage& message) {
      names.emplace_back(message.GetName().GetData());
      return message.GetName().Equals("preclick") ? preclickAnswer : 0;
    });
  }
  std::vector<std::string> names;
  int32_t preclickAnswer = 0;
};

// Delivers everything the element's appearance instance has queued for posting.
inline void DeliverPosted(UIElement* element) {
  CXMessagePost* post = element->GetAppearance(nullptr).GetInstance()->GetMessagePost();
  ASSERT_NE(post, nullptr);
  while (post->DeliverOne()) {
  }
}

// The bytes of a 2 x 2, 24-bit BMP file of one grey shade.
inline std::array<uint8_t, 70> MakeTestBmpFile(uint8_t shade) {
  std::array<uint8_t, 70> file = {};
  auto put32 = [&file](size_t at, uint32_t value) { std::memcpy(file.data() + at, &value, 4); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  file[26] = 1;
  file[28] = 24;
  put32(34, 16);
  for (size_t i = 54; i < file.size(); ++i) {
    file[i] = shade;
  }
  return file;
}

// A 2 x 2, 24-bit picture of one grey shade, decoded from a BMP file in memory.
inline CXRefPtr<CXImage> MakeTestBmpImage(uint8_t shade) {
  const std::array<uint8_t, 70> file = MakeTestBmpFile(shade);
  CXString type;
  return CXImage::Decode(file.data(), file.size(), type);
}

// Framework start-up's pass over the global holders makes the element factories; shut-down's
// deletes them.
class FactoriesStarted {
 public:
  FactoriesStarted() { CXGlobalBase::InitAll(); }
  ~FactoriesStarted() { CXGlobalBase::DeinitAll(); }
  FactoriesStarted(const FactoriesStarted&) = delete;
  FactoriesStarted& operator=(const FactoriesStarted&) = delete;
};
