// ApplyDiffFromStream.cpp - the binary diff applier.
#include "patch/ApplyDiffFromStream.h"

#include "io/CXStream.h"
#include "io/CXStreamCopy.h"
#include "foundation/CXLog.h"
#include "foundation/CXString.h"
#include "foundation/CXStringFormat.h"

#include <cstdint>

namespace {

constexpr uint8_t kCommandReplace = 0x00;
constexpr uint8_t kCommandCopy = 0x01;

// A length that did not arrive whole reads as 0; the diff's result tells.
uint32_t ReadLength(CXStream* diff) {
  uint8_t bytes[4];
  if (diff->Read(bytes, sizeof(bytes)) != sizeof(bytes)) {
    return 0;
  }
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

// Counts are printed as 32-bit signed values, as the log has always shown them.
CXResult CopyRecordBytes(CXStream* output,
                         CXStream* from,
                         uint32_t count,
                         const CXStreamProgressCallback& progress,
                         CXString& errorText) {
  const CXResult result = CopyStream(output, from, count, progress);
  if (result != CXResult::OK) {
    errorText = FormatIntInt("ApplyDiffFromStream> copy(%d) returned %d",
                             static_cast<int32_t>(count), static_cast<int32_t>(result));
  }
  return result;
}

}  // namespace

CXResult ApplyDiffFromStream(CXStream* source,
                             CXStream* output,
                             CXStream* diff,
                             CXString& errorText,
                             const std::function<void()>& afterRecord,
                             const std::function<bool()>& stopped) {
  errorText.Clear();
  // Made once: the copy asks it after each of its pieces, and a record is copied as one.
  CXStreamProgressCallback progress;
  if (stopped) {
    progress = [&stopped](const CXStreamProgressCallbackData&) { return !stopped(); };
  }
  for (;;) {
    if (static_cast<uint64_t>(diff->GetPosition()) >= diff->GetSize()) {
      LogFormatted2Int("ApplyDiffFromStream> total: tell=%d (size=%d)",
                       static_cast<int32_t>(output->GetPosition()),
                       static_cast<int32_t>(output->GetSize()));
      return CXResult::OK;
    }
    uint8_t command = 0;
    if (diff->Read(&command, 1) != 1) {
      command = 0;  // The diff's result ends the run after this empty record.
    }
    if (command == kCommandCopy) {
      const uint32_t count = ReadLength(diff);
      const CXResult result = CopyRecordBytes(output, source, count, progress, errorText);
      if (result != CXResult::OK) {
        return result;
      }
    } else if (command == kCommandReplace) {
      const uint32_t skip = ReadLength(diff);
      const uint32_t count = ReadLength(diff);
      // Not checked here: a skip past the end fails the next copy from the source.
      source->Seek(skip, CXStreamSeekOrigin::Relative);
      const CXResult result = CopyRecordBytes(output, diff, count, progress, errorText);
      if (result != CXResult::OK) {
        return result;
      }
    } else {
      errorText = FormatInt("ApplyDiffFromStream> unknown command: %d", command);
      return CXResult::BadData;
    }
    const CXResult diffResult = diff->GetResult();
    if (diffResult != CXResult::OK) {
      errorText = FormatInt("ApplyDiffFromStream> error on input stream: %d",
                            static_cast<int32_t>(diffResult));
      return diffResult;
    }
    if (afterRecord) {
      afterRecord();
    }
  }
}
