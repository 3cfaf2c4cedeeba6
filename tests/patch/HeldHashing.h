// HeldHashing.h - holds the side hashing of chosen files in tests, so that a run or a reader
// waits for it for as long as the test needs, whatever the speed of the machine.
#pragma once

#include "patch/PatchChecksums.h"
#include "foundation/CXString.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// While it lives, a FileChecksumBatch thread about to hash a file whose path ends in the
// suffix (any file for an empty suffix) waits until that hashing is stopped, or until releaseAfter
// has passed (a bound, so that a run that never stops it still ends and the test can fail). Create
// it before the batches that are to be held and let it go once they are gone.
class HeldHashing {
 public:
  HeldHashing(std::string suffix, DWORD releaseAfterMilliseconds)
      : m_counts(std::make_shared<Counts>()) {
    FileChecksumBatch::SetHashStartHook(
        [counts = m_counts, suffix = std::move(suffix), releaseAfterMilliseconds](
            const CXString& path, const std::atomic<bool>& stop) {
          const std::string_view text = path.AsArgument().AsStringView();
          if (text.size() < suffix.size() ||
              text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return;
          }
          ++counts->held;
          const ULONGLONG due = ::GetTickCount64() + releaseAfterMilliseconds;
          while (!stop.load() && ::GetTickCount64() < due) {
            ::Sleep(1);
          }
          if (stop.load()) {
            ++counts->stopped;
          }
        });
  }
  ~HeldHashing() { FileChecksumBatch::SetHashStartHook({}); }

  HeldHashing(const HeldHashing&) = delete;
  HeldHashing& operator=(const HeldHashing&) = delete;

  // How many holds began, and how many of them ended because their hashing was stopped.
  int Held() const { return m_counts->held.load(); }
  int Stopped() const { return m_counts->stopped.load(); }

 private:
  struct Counts {
    std::atomic<int> held{0};
    std::atomic<int> stopped{0};
  };
  std::shared_ptr<Counts> m_counts;  // Shared with the hook, which may outlive this object.
};
