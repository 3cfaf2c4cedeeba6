// DorvaneTask_ApplyFilePatchesPayload.cpp - the installation data: its reader and the
// create-file payload records.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/DorvaneTaskTexts.h"
#include "patch/PatchChecksums.h"
#include "io/CXLocalisation.h"
#include "io/CXStreamCopy.h"
#include "io/CXStreamDigest.h"
#include "io/CXStreamFile.h"
#include "io/CXStreamProcessorWrapper.h"
#include "io/CXStreamSubfile.h"
#include "io/StreamProcessor.h"

CXString ReadBackMD5Hex(CXStream* target, uint64_t size) {
  // The hash must cover the target from its first byte, whatever position the write left it at.
  target->Seek(0, CXStreamSeekOrigin::Absolute);
  return ComputeStreamMD5Hex(target, size);
}

// Any earlier data file and reader are closed before the new file is taken over.
void DorvaneTask_ApplyFilePatches::AdoptInstallationData(std::unique_ptr<CXStreamFile> file) {
  CloseInstallationData();
  m_dataFile = std::move(file);
  m_dataFile->Control(CXStreamControlCode::ReadBufferSize, kPatchFileBufferSize);
  // The reader gets only the file's raw pointer, so m_dataFile has to stay held while m_reader
  // reads through the inflater.
  m_reader = std::make_unique<CXStreamProcessorWrapper>(m_dataFile.get(), m_inflater.get());
}

// Reads one record from the installation data: a big-endian 64-bit size, that many payload bytes,
// then a sized checksum string. The payload is copied into target and hashed on the way; on a
// match the hash is kept in m_resultChecksum.
bool DorvaneTask_ApplyFilePatches::CopyPayload(CXStream* target, CXString& errorText) {
  errorText.Clear();
  m_resultChecksum.Clear();
  CXStream* data = m_reader.get();
  if (data == nullptr) {
    errorText = LocaliseWithIntArgument("$dorvane_task_failed_read_datastreamsize",
                                        static_cast<int32_t>(CXResult::WrongState));
    return false;
  }
  int64_t size = 0;
  StreamReadInt64BE(data, size);
  // Closing the range (also on every failure below) leaves the reader at the end of the
  // record's data, whatever the copy took.
  CXStreamSubfile record;
  record.Open(data, static_cast<uint64_t>(size));
  if (data->GetResult() != CXResult::OK) {
    errorText = LocaliseWithIntArgument("$dorvane_task_failed_read_datastreamsize",
                                        static_cast<int32_t>(data->GetResult()));
    return false;
  }
  m_recordStage = PayloadRecordStage::Begun;  // The data is consumed by the time this returns.
  CXString hashed;
  bool hashedWhileWriting = false;
  CXResult copied = CXResult::OK;
  {
    DigestingWriteStream hashing(target);
    copied = CopyStream(&hashing, &record, static_cast<uint64_t>(size), StopWhenOperationStopped());
    // A cancel returns false with errorText left empty, unlike every other failure.
    if (copied == CXResult::Cancelled) {
      record.Abandon();  // The run ends: the rest of the record is not read.
      return false;
    }
    if (copied == CXResult::OK) {
      copied = hashing.FinishWriting();
    }
    // If the digest cannot hand over its hex, the payload is read back from target further down
    // instead.
    hashedWhileWriting = copied == CXResult::OK && hashing.TakeHex(hashed);
  }
  if (copied != CXResult::OK) {
    errorText = LocaliseWithIntArgument("$dorvane_task_copy_failed", static_cast<int32_t>(copied));
    return false;
  }
  // Closing the range moves the reader past the payload, so the checksum string can be read next.
  record.Close();
  if (data->GetResult() != CXResult::OK) {
    errorText = LocaliseWithIntArgument("$dorvane_task_error_on_stream",
                                        static_cast<int32_t>(data->GetResult()));
    return false;
  }
  CXString checksum;
  StreamReadSizedString(data, checksum);
  if (data->GetResult() != CXResult::OK) {
    errorText = LocaliseWithIntArgument("$dorvane_task_failed_read_checksum",
                                        static_cast<int32_t>(data->GetResult()));
    return false;
  }
  // Set before the comparison: even on a mismatch the whole record has been consumed.
  m_recordStage = PayloadRecordStage::Complete;
  const CXString computed =
      hashedWhileWriting ? hashed : ReadBackMD5Hex(target, static_cast<uint64_t>(size));
  if (!computed.Equals(checksum)) {
    errorText =
        LocaliseWithArguments("$dorvane_task_result_checksum_mismatch", {checksum, computed});
    return false;
  }
  // Cleared at the start, so after any failure it stays empty.
  m_resultChecksum = computed;
  return true;
}
