// UIAnimation.cpp - the animation tick and the sine easing curve.
#include "ui/UIAnimation.h"

#include "ui/UIElement.h"
#include "concurrency/CXTaskHost.h"

#include <cmath>
#include <utility>

// Every Start and tick reads the time through this pointer; UIAnimationTestApi can replace it.
CXTime (*UIAnimation::s_clock)() = &CXTime::Now;

UIAnimation::UIAnimation() : CXTask("UIAnimation") {}

UIAnimation::~UIAnimation() = default;

double UIAnimation::SineEase(double t) {
  // Single-precision pi, widened: the curve's historical constants.
  constexpr double kPi = 3.1415927410125732;
  constexpr double kHalfPi = 1.5707963705062866;
  return (std::sin(t * kPi - kHalfPi) + 1.0) * 0.5;
}

void UIAnimation::SetTrack(uint64_t key, std::unique_ptr<UIAnimationTrack> track) {
  // Assigning into the map destroys any track the key held before.
  m_tracks[key] = std::move(track);
}

void UIAnimation::Start() {
  // The clock base is taken before attaching, so the first tick measures from Start.
  m_lastTickTime = s_clock().GetMilliseconds();
  // A second Start on an animation that is already hosted only re-bases the clock.
  if (GetHost() == nullptr) {
    CXTaskHost::GetCurrent()->AttachTask(this);
  }
}

void UIAnimation::Run() {
  const int64_t now = s_clock().GetMilliseconds();
  bool done = true;
  if (m_paused) {
    m_lastTickTime = now;  // Nothing advances while paused.
    done = false;
  } else if (now == m_lastTickTime) {
    done = false;
  } else {
    // Milliseconds to seconds: 16 ms gives 0.016.
    const double elapsed = static_cast<double>(now - m_lastTickTime) * 0.001;
    m_lastTickTime = now;
    for (auto track = m_tracks.begin(); track != m_tracks.end();) {
      bool finished = true;
      double value = 0;
      track->second->Step(elapsed, value, finished);
      if (!finished) {
        done = false;
      } else if (value == 0) {
        track = m_tracks.erase(track);
        continue;
      }
      ++track;
    }
  }
  if (m_notifyNext || !done) {
    m_notifyNext = false;
    if (m_changed) {
      // The layout the callback causes runs once, when the batch closes.
      UIElement::BeginAutolayoutBatch();
      m_changed();
      UIElement::EndAutolayoutBatch();
    }
  }
  // With no tracks, or all of them finished, a non-paused tick detaches the task; a later Start
  // attaches it again.
  if (done) {
    if (CXTaskHost* host = GetHost()) {
      host->DetachTask(this);
    }
  }
}
