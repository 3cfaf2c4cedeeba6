// PatchDataParts.cpp - checking and joining part files, and the prompt for a missing part.
#include "patch/PatchDataParts.h"

#include "patch/DorvaneTaskTexts.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "io/CXStream.h"
#include "io/CXStreamCopy.h"
#include "io/CXStreamFile.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXWorkerHost.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXEvent.h"
#include "foundation/CXMutex.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXStringFormat.h"
#include "foundation/DynamicReferenceCount.h"

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr char kPartMagic[4] = {'D', 'o', 'r', 'v'};
constexpr uint32_t kPartVersion = 0;

struct PromptHookState {
  CXMutex lock;
  PatchDataPartPromptHook hook;  // Guarded by lock.
};

PromptHookState& GetPromptHookState() {
  static PromptHookState state;
  return state;
}

uint32_t ReadUInt32BE(CXStream* stream) {
  uint8_t bytes[4] = {};
  if (stream->Read(bytes, sizeof(bytes)) != sizeof(bytes)) {
    return 0;  // A short read counts as 0; the stream's result records it.
  }
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// One question put to the main thread. The waiting thread may give up (cancelled) and
// return while the job is still queued; the job then finds the request abandoned and asks
// nothing.
//
// Ownership: reference-counted; the waiting thread and the queued job each hold one.
// Threads: the job writes the answer on the main thread; the waiting thread reads it after
// m_done is set.
class PatchDataPartRequest : public DynamicReferenceCount {
 public:
  PatchDataPartRequest(CXString folder, int32_t place)
      : m_folder(std::move(folder)), m_place(place) {}

  // Main thread.
  void Run() {
    if (m_abandoned.load(std::memory_order_acquire)) {
      return;
    }
    CXString answer;
    PromptForPatchDataPart(answer, m_folder, m_place);
    CXMutexLocker locker(&m_lock);
    m_answer = answer;
  }
  // The job is gone, run or not: the waiter may read the answer.
  void Complete() { m_done.Set(); }
  void Abandon() { m_abandoned.store(true, std::memory_order_release); }

  bool IsDone() { return m_done.IsSet(); }
  // Blocks: at most the given time.
  bool WaitForDone(int64_t milliseconds) {
    return m_done.WaitUntil(CXDeadlineAfterMilliseconds(milliseconds));
  }
  CXString GetAnswer() {
    CXMutexLocker locker(&m_lock);
    return m_answer;
  }

 private:
  ~PatchDataPartRequest() override = default;

  const CXString m_folder;
  const int32_t m_place;
  std::atomic<bool> m_abandoned{false};
  CXEvent m_done;  // Set once the job has run or was dropped unrun.
  CXMutex m_lock;
  CXString m_answer;  // Guarded by m_lock.
};

// What the worker host holds for the job: every copy shares it, and the last copy to go
// (after the job ran, or when the host dropped it unrun) completes the request, so the
// waiter never waits for a job that no longer exists.
class PatchDataPartJobHold : public DynamicReferenceCount {
 public:
  explicit PatchDataPartJobHold(CXRefPtr<PatchDataPartRequest> request)
      : m_request(std::move(request)) {}

  PatchDataPartRequest* GetRequest() const { return m_request.Get(); }

 private:
  ~PatchDataPartJobHold() override { m_request->Complete(); }

  CXRefPtr<PatchDataPartRequest> m_request;
};

// Puts the question on the main thread and waits for its answer; empty when the user gave
// none, when the job could not be queued or was dropped, or when cancelled meanwhile.
CXString AskForPatchDataPart(const CXString& folder,
                             int32_t place,
                             const PatchDataCancelCheck& isCancelled) {
  if (isCancelled && isCancelled()) {
    return CXString();
  }
  CXWorkerHost* host = CXWorkerHost::GetGlobal();
  const CXRefPtr<PatchDataPartRequest> request =
      CXRefPtr<PatchDataPartRequest>::Adopt(new PatchDataPartRequest(folder, place));
  {
    const CXRefPtr<PatchDataPartJobHold> hold =
        CXRefPtr<PatchDataPartJobHold>::Adopt(new PatchDataPartJobHold(request));
    // The request is the work group, so a waiter on the main thread runs this job first.
    if (!host->QueueMain(request.Get(), [hold] { hold->GetRequest()->Run(); })) {
      return CXString();
    }
  }
  if (CXThread::IsMainThread()) {
    // The main thread answers the question itself, inside the wait.
    host->WaitForGroup(request.Get());
  } else {
    // The main thread may be blocked in destroying the task that runs this join: then the
    // job never runs, and only the cancel ends the wait.
    while (!request->WaitForDone(kPromptWaitSliceMilliseconds)) {
      if (isCancelled && isCancelled()) {
        request->Abandon();
        return CXString();
      }
    }
  }
  if (!request->IsDone() || (isCancelled && isCancelled())) {
    return CXString();
  }
  return request->GetAnswer();
}

}  // namespace

bool AppendPatchDataPart(CXStream* output,
                         CXStringArgument path,
                         CXStringArgument expectedId,
                         uint32_t place,
                         uint32_t& count,
                         const PatchDataCancelCheck& isCancelled) {
  // Most candidates are missing: passed over without a word, as every rejected one is.
  if (!CXFileSystem::Exists(path)) {
    return false;
  }
  CXStreamFile part;
  if (!part.Open(path, CXStreamFileMode::ReadExisting)) {
    return false;
  }
  CXStream* stream = &part;
  char magic[sizeof(kPartMagic)] = {};
  const bool magicRead = stream->Read(magic, sizeof(magic)) == sizeof(magic);
  if (!magicRead || std::memcmp(magic, kPartMagic, sizeof(magic)) != 0) {
    return false;
  }
  if (ReadUInt32BE(stream) != kPartVersion) {
    return false;
  }
  CXString identifier;
  StreamReadSizedString(stream, identifier);
  if (!identifier.EqualsArgument(expectedId)) {
    return false;
  }
  const uint32_t index = ReadUInt32BE(stream);
  const uint32_t partCount = ReadUInt32BE(stream);
  int64_t length = 0;
  StreamReadInt64BE(stream, length);
  // A header cut short reads as zeros, which could pass for a valid empty part 0.
  if (part.GetResult() != CXResult::OK || index != place) {
    return false;
  }
  if (place != 0 && partCount != count) {
    return false;
  }

  const int64_t start = output->GetPosition();
  CXStreamProgressCallback progress;
  if (isCancelled) {
    progress = [&isCancelled](const CXStreamProgressCallbackData&) { return !isCancelled(); };
  }
  const CXResult copied = CopyStream(output, stream, static_cast<uint64_t>(length), progress);
  if (copied == CXResult::OK) {
    output->Flush(0);
    if (output->GetResult() == CXResult::OK) {
      if (place == 0) {
        count = partCount;
      }
      return true;
    }
  }
  // The next candidate must follow the previous part, not this one's stray bytes.
  output->SetSize(static_cast<uint64_t>(start));
  output->Seek(start, CXStreamSeekOrigin::Absolute);
  return false;
}

bool JoinPatchDataParts(CXStringArgument outputPath,
                        CXString& folder,
                        CXStringArgument expectedId,
                        const JoinProgressCallback& progress,
                        const PatchDataCancelCheck& isCancelled) {
  std::vector<CXVolumeInfo> volumes;
  CXFileSystem::EnumerateVolumes(volumes);
  CXStreamFile output;
  if (!output.Open(outputPath, CXStreamFileMode::CreateOrEmpty)) {
    LogFormatted1Str("JoinPatchDataParts> cannot create %s", outputPath);
    return false;
  }

  uint32_t count = 1;
  for (uint32_t place = 0;; ++place) {
    if (isCancelled && isCancelled()) {
      return false;
    }
    const CXString name = FormatString("patch-%u.bin", place + 1);
    if (progress) {
      progress(static_cast<float>(place) / static_cast<float>(count));
    }

    std::vector<CXString> candidates;
    CXString inFolder = folder;
    AppendPathComponent(inFolder, name);
    candidates.push_back(inFolder);
    for (const CXVolumeInfo& volume : volumes) {
      if (volume.root.IsNotEmpty()) {
        CXString onVolume = volume.root;
        AppendPathComponent(onVolume, name);
        candidates.push_back(onVolume);
      }
    }
    bool appended = false;
    for (const CXString& candidate : candidates) {
      appended = AppendPatchDataPart(&output, candidate, expectedId, place, count, isCancelled);
      if (appended) {
        break;
      }
      if (output.GetResult() != CXResult::OK) {
        // The output itself fails: no part, wherever found, could be appended.
        LogFormatted1Str("JoinPatchDataParts> cannot write %s", outputPath);
        return false;
      }
    }
    while (!appended) {
      const CXString chosen = AskForPatchDataPart(folder, static_cast<int32_t>(place), isCancelled);
      if (chosen.IsEmpty()) {
        return false;
      }
      appended = AppendPatchDataPart(&output, chosen, expectedId, place, count, isCancelled);
      if (appended) {
        CXString chosenFolder = chosen;
        static_cast<void>(PopLastPathComponent(chosenFolder));  // The name is not needed.
        folder = chosenFolder;
      } else if (output.GetResult() != CXResult::OK) {
        LogFormatted1Str("JoinPatchDataParts> cannot write %s", outputPath);
        return false;
      }
    }
    if (place + 1 >= count) {
      output.Close();
      return output.GetResult() == CXResult::OK;
    }
  }
}

void PromptForPatchDataPart(CXString& result, const CXString& folder, int32_t place) {
  PatchDataPartPromptHook hook;
  {
    PromptHookState& state = GetPromptHookState();
    CXMutexLocker locker(&state.lock);
    hook = state.hook;  // A copy: the hook runs without the lock.
  }
  // Without a prompt (no window library set one at start-up) there is no answer.
  result = hook ? hook(folder, place) : CXString();
}

void SetPatchDataPartPromptHook(PatchDataPartPromptHook hook) {
  PromptHookState& state = GetPromptHookState();
  CXMutexLocker locker(&state.lock);
  state.hook = std::move(hook);
}
