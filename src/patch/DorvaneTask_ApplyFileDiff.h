// DorvaneTask_ApplyFileDiff.h - a task that makes one file from a source and a binary diff,
// on a thread of its own, without control file, checks or rollback.
//
// Ownership: the creator deletes it; deletion waits for the body. The task owns its three
// streams and deletes them with itself.
#pragma once

#include "patch/DorvaneTask.h"
#include "concurrency/CXThread.h"
#include "foundation/CXMutex.h"

#include <cstdint>
#include <memory>

class CXStream;

// Threads: the owner's thread sets the streams, starts, polls and deletes; the body runs on
// the task's thread and touches the streams only while it runs. m_lock guards the status.
class DorvaneTask_ApplyFileDiff : public DorvaneTask, public CXThread {
 public:
  DorvaneTask_ApplyFileDiff();
  // Blocks: until the body has ended (it does not stop early).
  ~DorvaneTask_ApplyFileDiff() override;

  using DorvaneTask::Start;  // The base: answers true and does nothing.

  // Takes the streams: the source read from its position, the diff read from its position
  // to its size, the output written from its position. Progress is measured against the
  // diff's size. Only while no body runs.
  void SetStreams(std::unique_ptr<CXStream> source,
                  std::unique_ptr<CXStream> diff,
                  std::unique_ptr<CXStream> output);

  // Starts the body when the three streams are set; otherwise nothing happens.
  void Proceed() override;
  // Sets the stop request while the body runs; the body finishes its file all the same.
  void Cancel() override;
  void GetStatus(DorvaneTaskStatus& status) override;

 private:
  using CXThread::Start;  // Proceed starts the body.

  // State 3 while the records are applied (progress never falls), then the output is
  // closed: state 4 when the diff applied, state 5 with the applier's error text and result
  // when it did not.
  void Proc() override;

  std::unique_ptr<CXStream> m_source;
  std::unique_ptr<CXStream> m_diff;
  std::unique_ptr<CXStream> m_output;
  uint64_t m_progressTotal = 0;  // Diff bytes; 0 for an empty diff.
  CXRecursiveMutex m_lock;
  DorvaneTaskStatus m_status;  // Guarded by m_lock.
};
