// DorvaneTask_ApplyFilePatchesTargetCheck.cpp - whether an operation list can be applied to
// the target folder as it stands, checked before anything is changed.
#include "patch/DorvaneTask_ApplyFilePatches.h"

#include "patch/PatchChecksums.h"
#include "io/CXFileSystem.h"
#include "io/CXLocalisation.h"
#include "io/CXPath.h"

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

}  // namespace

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
  std::vector<CXString> sources;
  std::vector<size_t> sourceSlots;
  std::unordered_map<std::string, size_t> slotOfSource;
  for (const PatchOperation& operation : m_operations) {
    if (HashesSource(operation)) {
      CXString source = m_targetPath;
      AppendPathComponent(source, operation.sourceFilepath);
      const auto [slot, added] =
          slotOfSource.try_emplace(std::string(source.AsArgument().AsStringView()), sources.size());
      if (added) {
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
  }
  size_t sourceIndex = 0;
  FileChecksumMemo destinationChecksums;

  uint64_t done = 0;
  for (const PatchOperation& operation : m_operations) {
    if (IsStopRequested()) {
      reason = LookupLocalisedString("$dorvane_task_cancelled");
      return false;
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
          reason = Localise1Path("$dorvane_task_plain_file_unexpected", destination);
          return false;
        }
        break;
      case PatchOperation::COMMAND_DELETE_FILE:
        if (CXFileSystem::Exists(destination) && CXFileSystem::IsFolder(destination)) {
          reason = Localise1Path("$dorvane_task_folder_unexpected", destination);
          return false;
        }
        break;
      case PatchOperation::COMMAND_CREATE_FILE:
      case PatchOperation::COMMAND_EDIT_FILE:
      case PatchOperation::COMMAND_MOVE_FILE: {
        if (HashesSource(operation)) {
          const size_t slot = sourceSlots[sourceIndex++];
          const CXString& source = sourceChecksums->GetPath(slot);
          CXString computed;
          uint64_t size = 0;
          if (!sourceChecksums->Get(slot, computed, size)) {
            reason = Localise1Path("$dorvane_task_failed_checksum", source);
            return false;
          }
          if (!computed.Equals(operation.sourceChecksum)) {
            CXLocalisationArguments arguments;
            PushLocalisationPathStrStrArguments(arguments, source, operation.sourceChecksum,
                                                computed);
            reason = LocaliseWithArguments("$dorvane_task_checksum_mismatch", arguments);
            return false;
          }
        }
        // An edit or move in place replaces its own source: nothing to test there.
        if (!operation.destinationFilepath.Equals(operation.sourceFilepath) &&
            CXFileSystem::Exists(destination)) {
          if (operation.destinationChecksum.IsEmpty()) {
            reason = Localise1Path("$dorvane_task_filepath_occupied", destination);
            return false;
          }
          CXString computed;
          if (!destinationChecksums.Get(destination, computed) ||
              !computed.Equals(operation.destinationChecksum)) {
            reason = Localise1Path("$dorvane_task_filepath_occupied_mismatch", destination);
            return false;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  reason.Clear();
  return true;
}
