// DorvaneTask_ApplyFileDiff.cpp - the single-file diff task.
#include "patch/DorvaneTask_ApplyFileDiff.h"

#include "patch/ApplyDiffFromStream.h"
#include "io/CXStream.h"
#include "foundation/CXStringFormat.h"

#include <algorithm>

DorvaneTask_ApplyFileDiff::DorvaneTask_ApplyFileDiff() : CXThread("DorvaneTask_ApplyFileDiff") {}

DorvaneTask_ApplyFileDiff::~DorvaneTask_ApplyFileDiff() {
  Stop();  // Before the streams the body uses go.
}

void DorvaneTask_ApplyFileDiff::SetStreams(std::unique_ptr<CXStream> source,
                                           std::unique_ptr<CXStream> diff,
                                           std::unique_ptr<CXStream> output) {
  m_source = std::move(source);
  m_diff = std::move(diff);
  m_output = std::move(output);
  // The diff's size is read once here, before the body runs, so the progress callback divides by a
  // fixed total; a missing or empty diff leaves it 0.
  m_progressTotal = m_diff != nullptr ? m_diff->GetSize() : 0;
}

void DorvaneTask_ApplyFileDiff::Proceed() {
  if (m_source != nullptr && m_diff != nullptr && m_output != nullptr) {
    // With any stream missing the body never runs and the status keeps whatever it held.
    CXThread::Start();
  }
}

void DorvaneTask_ApplyFileDiff::Cancel() {
  RequestStop();
}

void DorvaneTask_ApplyFileDiff::GetStatus(DorvaneTaskStatus& status) {
  CXRecursiveMutexLocker locker(&m_lock);
  status = m_status;
}

void DorvaneTask_ApplyFileDiff::Proc() {
  {
    CXRecursiveMutexLocker locker(&m_lock);
    m_status.state = DorvaneTaskState::Transferring;
    m_status.progress = 0.0f;
    m_status.statusText = "Installing...";  // Not a localisation key.
  }
  CXString errorText;
  const CXResult result =
      ApplyDiffFromStream(m_source.get(), m_output.get(), m_diff.get(), errorText, [this] {
        // An empty diff has no total to divide by, so progress stays at 0 until the end sets 1.
        if (m_progressTotal == 0) {
          return;
        }
        // Progress is the diff's read position over its size: 512 of 2048 bytes gives 0.25.
        const float done =
            static_cast<float>(m_diff->GetPosition()) / static_cast<float>(m_progressTotal);
        CXRecursiveMutexLocker locker(&m_lock);
        m_status.progress = std::max(done, m_status.progress);
      });
  // The output is closed before the final state is published, so a poller that sees Succeeded
  // finds the file finished.
  m_output->Close();

  // A diff that does not apply has made a damaged file: that is a failure, not a success.
  if (result != CXResult::OK) {
    LogFormatted1Str("DorvaneTask_ApplyFileDiff::Proc> %s", errorText);
  }
  CXRecursiveMutexLocker locker(&m_lock);
  m_status.state = result == CXResult::OK ? DorvaneTaskState::Succeeded : DorvaneTaskState::Failed;
  m_status.progress = 1.0f;
  m_status.statusText.Clear();
  if (result != CXResult::OK) {
    m_status.detailsText = errorText;
    // The result code is shown as a number: a result of -12 gives "Result: -12".
    m_status.thirdText = FormatInt("Result: %d", static_cast<int32_t>(result));
  }
}
