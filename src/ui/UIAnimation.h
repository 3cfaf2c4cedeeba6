// UIAnimation.h - a set of animation tracks advanced with the elapsed time, telling its owner
// after each step; and the sine easing curve.
//
// A task of the calling thread's host from Start until a tick finds every track finished.
// Owns its tracks. Threads: the GUI thread.
#pragma once

#include "concurrency/CXTask.h"
#include "foundation/CXTime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// One animated quantity.
class UIAnimationTrack {
 public:
  UIAnimationTrack() = default;
  UIAnimationTrack(const UIAnimationTrack&) = delete;
  UIAnimationTrack& operator=(const UIAnimationTrack&) = delete;
  virtual ~UIAnimationTrack() = default;

  // Advances by elapsedSeconds. Called with finished set and value 0; a track that goes on
  // clears finished. A finished track that leaves value at 0 is removed.
  virtual void Step(double elapsedSeconds, double& value, bool& finished) = 0;
};

class UIAnimation final : public CXTask {
 public:
  UIAnimation();
  ~UIAnimation() override;

  // (1 - cos(pi t)) / 2 with pi in single precision: 0 at 0, 0.5 at 0.5, 1 at 1.
  static double SineEase(double t);

  // Replaces the track under the key.
  void SetTrack(uint64_t key, std::unique_ptr<UIAnimationTrack> track);
  bool HasTrack(uint64_t key) const { return m_tracks.count(key) != 0; }
  size_t GetTrackCount() const { return m_tracks.size(); }

  // Called inside an autolayout batch after each step that moved something (and while
  // paused); may be empty.
  void SetChangedCallback(std::function<void()> callback) { m_changed = std::move(callback); }
  // A paused animation re-bases its clock on every tick and advances nothing.
  void SetPaused(bool paused) { m_paused = paused; }
  // The next tick calls the changed callback even when nothing moved.
  void NotifyNext() { m_notifyNext = true; }

  // Takes the current time as the last tick's and attaches to the calling thread's host.
  void Start();

  // One step: advances every track by the time since the last tick.
  void Run() override;

 private:
  friend class UIAnimationTestApi;  // Replaces the clock the tick reads.

  static CXTime (*s_clock)();

  std::function<void()> m_changed;
  std::map<uint64_t, std::unique_ptr<UIAnimationTrack>> m_tracks;
  int64_t m_lastTickTime = 0;  // CXTime milliseconds.
  bool m_paused = false;
  bool m_notifyNext = false;
};
