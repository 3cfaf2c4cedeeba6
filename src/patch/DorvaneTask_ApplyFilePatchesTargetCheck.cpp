// DorvaneTask_ApplyFilePatchesTargetCheck.cpp - whether an operation list can be applied to
// the target folder as it stands, checked before anything is changed.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/PatchChecksums.h"
#include "io/CXFileSystem.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"
#include "io/CXStreamDigest.h"
#include "io/CXStreamFile.h"

#include <windows.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Room for the data file and the new files, with a margin.
constexpr uint64_t kSpaceMarginBytes = 100000000;
// Every operation weighs this much more than its effort in the checks' progress.
constexpr uint64_t kCheckWeightBytes = 4096;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

// Whether the checks compare the operation's source with its source-checksum.
bool HashesSource(const PatchOperation& operation) {
  return (operation.command == PatchOperation::COMMAND_CREATE_FILE ||
          operation.command == PatchOperation::COMMAND_EDIT_FILE ||
          operation.command == PatchOperation::COMMAND_MOVE_FILE) &&
         !operation.sourceChecksum.IsEmpty() && !operation.sourceFilepath.IsEmpty();
}

// What comparing an operation's source with its source-checksum found.
enum class SourceComparison {
  Matches,
  Differs,  // Or could not be read; the reason says which.
  Stopped,  // The wait for its hash was given up.
};

// Compares the source of the operation hashed in slot of the batch with what the operation
// expects, with the reason when it differs. Blocks: until the batch has hashed that file or
// stopped answers true.
SourceComparison CompareSource(const PatchOperation& operation,
                               FileChecksumBatch& checksums,
                               size_t slot,
                               const std::function<bool()>& stopped,
                               CXString& reason) {
  if (!checksums.WaitFor(slot, stopped)) {
    return SourceComparison::Stopped;
  }
  const CXString& source = checksums.GetPath(slot);
  CXString computed;
  uint64_t size = 0;
  if (!checksums.Get(slot, computed, size)) {
    reason = Localise1Path("$dorvane_task_failed_checksum", source);
    return SourceComparison::Differs;
  }
  if (!computed.Equals(operation.sourceChecksum)) {
    CXLocalisationArguments arguments;
    PushLocalisationPathStrStrArguments(arguments, source, operation.sourceChecksum, computed);
    reason = LocaliseWithArguments("$dorvane_task_checksum_mismatch", arguments);
    return SourceComparison::Differs;
  }
  return SourceComparison::Matches;
}

}  // namespace

bool DorvaneTask_ApplyFilePatches::FinishSourceChecks() {
  const std::function<bool()> cancelled = [this] { return IsStopRequested(); };
  for (const PendingSourceCheck& check : m_pendingSourceChecks) {
    // A cancel wins over every comparison not made before it.
    const SourceComparison comparison =
        IsStopRequested() ? SourceComparison::Stopped
                          : CompareSource(m_operations[check.operation], *m_sourceChecksums,
                                          check.slot, cancelled, m_sourceCheckFailure);
    if (comparison == SourceComparison::Stopped) {
      CancelDeferredChecks();
    }
    if (comparison != SourceComparison::Matches) {
      break;
    }
  }
  m_pendingSourceChecks.clear();
  m_sourceChecksums.reset();  // Stops hashing what no one will compare.
  return m_sourceCheckFailure.IsEmpty() && !m_cancelBeforeChecks;
}

bool DorvaneTask_ApplyFilePatches::FinishDeferredChecks() {
  if (FinishSourceChecks() && m_pendingDataChecksum != nullptr) {
    if (IsStopRequested() ||
        !m_pendingDataChecksum->WaitFor(0, [this] { return IsStopRequested(); })) {
      CancelDeferredChecks();
    } else {
      CXString computed;
      uint64_t hashedSize = 0;
      if (!m_pendingDataChecksum->Get(0, computed, hashedSize) || hashedSize != m_pendingDataSize) {
        // Not hashed whole as it was opened: read again, as the operations read it.
        CXStreamFile file;
        computed = file.Open(m_pendingDataChecksum->GetPath(0), CXStreamFileMode::ReadExisting)
                       ? ComputeStreamMD5Hex(&file, m_pendingDataSize)
                       : CXString();
      }
      m_dataCheckFailed = !computed.Equals(m_dataFileChecksum);
    }
  }
  // Compared, or the run ends now: the data file is let go either way.
  m_pendingDataChecksum.reset();
  if (m_cancelBeforeChecks) {
    SetFailureTexts(LookupLocalisedString("$dorvane_task_patch_cancelled"), CXString());
    return false;
  }
  if (!m_sourceCheckFailure.IsEmpty()) {
    SetFailureTexts(LookupLocalisedString("$dorvane_task_patch_not_viable"), m_sourceCheckFailure);
    return false;
  }
  if (m_dataCheckFailed) {
    SetFailureTexts(LookupLocalisedString("$dorvane_task_installation_data_checksum"), CXString());
    return false;
  }
  return true;
}

bool DorvaneTask_ApplyFilePatches::MayMakeLastingChange() {
  if (IsStopRequested()) {
    CancelDeferredChecks();
  }
  return FinishDeferredChecks();
}

void DorvaneTask_ApplyFilePatches::DropDeferredChecks() {
  m_pendingSourceChecks.clear();
  m_sourceChecksums.reset();
  m_pendingDataChecksum.reset();
}

void DorvaneTask_ApplyFilePatches::CancelDeferredChecks() {
  if (!m_cancelBeforeChecks) {
    AppendDetailsLog("DorvaneTask_ApplyFilePatches::Proc> patch cancelled by user");
  }
  m_cancelBeforeChecks = true;
}

bool DorvaneTask_ApplyFilePatches::CheckTarget(CXString& reason) {
  uint64_t effort = 0;
  uint64_t weighted = 0;
  for (const PatchOperation& operation : m_operations) {
    effort += static_cast<uint64_t>(operation.estimatedEffort);
    weighted += static_cast<uint64_t>(operation.estimatedEffort) + kCheckWeightBytes;
  }

  // Every volume that holds the target counts, a volume mounted inside another's tree too.
  std::vector<CXVolumeInfo> volumes;
  CXFileSystem::EnumerateVolumes(volumes);
  CXString target = m_targetPath;
  target.MakeLower();
  const uint64_t needed = SaturatingAdd(SaturatingAdd(effort, effort), kSpaceMarginBytes);
  for (const CXVolumeInfo& volume : volumes) {
    CXString root = volume.root;
    root.MakeLower();
    if (!MakeRelativePath(target, root).IsEmpty() && volume.freeBytes < needed) {
      reason = LookupLocalisedString("$dorvane_task_insufficient_space");
      return false;
    }
  }

  // The sources are hashed side by side, in list order, ahead of the loop that compares
  // them; the loop still reports the first operation that fails. Nothing changes the target
  // during the checks, so a file named again is hashed once: sourceSlots gives each hashing
  // operation, in list order, its file's place in the batch.
  // A source that is a file now may be compared after the checks, while the operations
  // run: they never write over a file that was there before the run, so its hash is the
  // same whenever it is taken. A missing source is compared here (a file the operations make
  // could stand there later).
  std::vector<CXString> sources;
  std::vector<size_t> sourceSlots;
  std::vector<bool> slotMayWait;
  std::unordered_map<std::string, size_t> slotOfSource;
  for (const PatchOperation& operation : m_operations) {
    if (HashesSource(operation)) {
      CXString source = m_targetPath;
      AppendPathComponent(source, operation.sourceFilepath);
      const auto [slot, added] =
          slotOfSource.try_emplace(std::string(source.AsArgument().AsStringView()), sources.size());
      if (added) {
        const DWORD attributes =
            m_deferSourceChecks ? CXFileSystem::GetAttributes(source) : INVALID_FILE_ATTRIBUTES;
        slotMayWait.push_back(attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
        sources.push_back(std::move(source));
      }
      sourceSlots.push_back(slot->second);
    }
  }
  const size_t sourceCount = sources.size();
  std::unique_ptr<FileChecksumBatch> sourceChecksums;
  if (sourceCount > 0) {
    sourceChecksums = std::make_unique<FileChecksumBatch>(
        std::move(sources), FileChecksumBatch::ThreadsFor(sourceCount));
    if (m_deferSourceChecks) {
      sourceChecksums->WantAll();
    }
  }
  size_t sourceIndex = 0;
  FileChecksumMemo destinationChecksums;
  // Comparisons left for later, in list order. A failure found meanwhile is reported only
  // when none of them, all of earlier operations, fails first.
  std::vector<PendingSourceCheck> pending;
  // Whether the source hashed in slot is what operation index expects; false with the
  // reason otherwise, the cancel's when the wait for the hash was given up.
  const std::function<bool()> cancelled = [this] { return IsStopRequested(); };
  const auto sourceMatches = [&](size_t index, size_t slot, CXString& why) {
    switch (CompareSource(m_operations[index], *sourceChecksums, slot, cancelled, why)) {
      case SourceComparison::Matches:
        return true;
      case SourceComparison::Stopped:
        why = LookupLocalisedString("$dorvane_task_cancelled");
        return false;
      default:
        return false;
    }
  };
  const auto failWith = [&](const CXString& text) {
    for (const PendingSourceCheck& check : pending) {
      if (!sourceMatches(check.operation, check.slot, reason)) {
        return false;
      }
    }
    reason = text;
    return false;
  };

  uint64_t done = 0;
  for (size_t index = 0; index < m_operations.size(); ++index) {
    const PatchOperation& operation = m_operations[index];
    if (IsStopRequested()) {
      return failWith(LookupLocalisedString("$dorvane_task_cancelled"));
    }
    if (weighted != 0) {
      CXRecursiveMutexLocker locker(&m_lock);
      m_status.state = DorvaneTaskState::Transferring;
      m_status.progress = static_cast<float>(done) / static_cast<float>(weighted);
    }
    done += static_cast<uint64_t>(operation.estimatedEffort) + kCheckWeightBytes;

    CXString destination = m_targetPath;
    AppendPathComponent(destination, operation.destinationFilepath);
    switch (operation.command) {
      case PatchOperation::COMMAND_CREATE_FOLDER:
      case PatchOperation::COMMAND_DELETE_FOLDER:
        if (CXFileSystem::Exists(destination) && !CXFileSystem::IsFolder(destination)) {
          return failWith(Localise1Path("$dorvane_task_plain_file_unexpected", destination));
        }
        break;
      case PatchOperation::COMMAND_DELETE_FILE:
        if (CXFileSystem::Exists(destination) && CXFileSystem::IsFolder(destination)) {
          return failWith(Localise1Path("$dorvane_task_folder_unexpected", destination));
        }
        break;
      case PatchOperation::COMMAND_CREATE_FILE:
      case PatchOperation::COMMAND_EDIT_FILE:
      case PatchOperation::COMMAND_MOVE_FILE: {
        if (HashesSource(operation)) {
          const size_t slot = sourceSlots[sourceIndex++];
          if (slotMayWait[slot]) {
            pending.push_back({index, slot});
          } else {
            CXString mismatch;
            if (!sourceMatches(index, slot, mismatch)) {
              return failWith(mismatch);
            }
          }
        }
        // An edit or move in place replaces its own source: nothing to test there.
        if (!operation.destinationFilepath.Equals(operation.sourceFilepath) &&
            CXFileSystem::Exists(destination)) {
          if (operation.destinationChecksum.IsEmpty()) {
            return failWith(Localise1Path("$dorvane_task_filepath_occupied", destination));
          }
          CXString computed;
          const bool hashed = destinationChecksums.Get(destination, computed, cancelled);
          if (!hashed && IsStopRequested()) {
            return failWith(LookupLocalisedString("$dorvane_task_cancelled"));
          }
          if (!hashed || !computed.Equals(operation.destinationChecksum)) {
            return failWith(Localise1Path("$dorvane_task_filepath_occupied_mismatch", destination));
          }
        }
        break;
      }
      default:
        break;
    }
  }
  reason.Clear();
  m_pendingSourceChecks = std::move(pending);
  if (!m_pendingSourceChecks.empty()) {
    m_sourceChecksums = std::move(sourceChecksums);
  }
  return true;
}
