// FolderOperations.cpp - folder size, folder-path creation and folder chains.
#include "patch/FolderOperations.h"

#include "io/CXDirectoryIterator.h"
#include "io/CXFileSystem.h"
#include "io/CXPath.h"
#include "foundation/CXString.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXTime.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <vector>

namespace {

uint64_t FileSize(const CXString& path) {
  const CXStringUTF16 nativePath = CXFileSystem::ToNativePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(nativePath.c_str(), GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

constexpr int kStagingNameAttempts = 16;

// Makes the names of folders beside a chain differ within one monotonic tick.
std::atomic<int32_t> g_stagingCounter{0};

CXString StagingCandidate(const CXString& folder) {
  const int64_t now = static_cast<int64_t>(CXTime::GetMonotonicTime(1000000000));
  CXString path = folder;
  AppendPathComponent(path, FormatString("chain-%lld-%d.tmp", now, ++g_stagingCounter));
  return path;
}

// The first free name in folder under which make (a creation or move to that path)
// succeeds; empty when make fails otherwise or the names run out.
CXString TakeStagingName(const CXString& folder,
                         const std::function<CXResult(const CXString& path)>& make) {
  for (int attempt = 0; attempt < kStagingNameAttempts; ++attempt) {
    const CXString path = StagingCandidate(folder);
    const CXResult made = make(path);
    if (made == CXResult::OK) {
      return path;
    }
    if (made != CXResult::AlreadyExists) {
      break;
    }
  }
  return CXString();
}

// A new empty folder under a free name in folder; empty when none can be made.
CXString CreateStagingFolder(const CXString& folder) {
  return TakeStagingName(folder,
                         [](const CXString& path) { return CXFileSystem::CreateFolder(path); });
}

// Moves source under a free name in folder and gives that path; empty when it cannot.
CXString MoveToStaging(const CXString& folder, const CXString& source) {
  return TakeStagingName(
      folder, [&source](const CXString& path) { return CXFileSystem::Move(path, source); });
}

CXString ChildPath(const CXString& folder, const CXString& name) {
  CXString path = folder;
  AppendPathComponent(path, name);
  return path;
}

// Removes a staged folder that holds names[first..] inside it, one in the other.
void RemoveStagedChain(const CXString& piece, const std::vector<CXString>& names, size_t first) {
  std::vector<CXString> chain{piece};
  for (size_t i = first; i < names.size(); ++i) {
    chain.push_back(ChildPath(chain.back(), names[i]));
  }
  const FolderChainRemover remove = [](const CXString& path, const CXString&) {
    return CXFileSystem::Delete(path);
  };
  if (!RemoveFolderChain(chain, remove)) {
    for (auto folder = chain.rbegin(); folder != chain.rend(); ++folder) {
      static_cast<void>(CXFileSystem::Delete(*folder));
    }
  }
}

}  // namespace

uint64_t CalculateFolderSize(CXStringArgument folder) {
  uint64_t total = 0;
  std::vector<CXString> pending{CXString(folder)};
  while (!pending.empty()) {
    const CXString current = std::move(pending.back());
    pending.pop_back();
    CXDirectoryIterator entries;
    if (entries.Begin(current) != CXResult::OK) {
      continue;  // Gone or unreadable: it adds nothing.
    }
    for (; entries.IsValid(); entries.Next()) {
      if (entries.IsReparsePoint()) {
        continue;
      }
      if (entries.IsFolder()) {
        pending.push_back(entries.GetPath());
      } else {
        total += FileSize(entries.GetPath());
      }
    }
  }
  return total;
}

bool CreateFolderPath(CXStringArgument path) {
  CXString existing(path);
  std::vector<CXString> missing;  // Innermost first.
  while (!existing.IsEmpty() && !CXFileSystem::IsFolder(existing)) {
    missing.push_back(existing);
    const CXString parent = GetParentPath(existing);
    if (parent == existing) {
      break;
    }
    existing = parent;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    const CXResult result = CXFileSystem::CreateFolder(*folder);
    if (result != CXResult::OK && result != CXResult::AlreadyExists) {
      return false;
    }
  }
  return CXFileSystem::IsFolder(path);
}

bool CreateFolderChain(const CXString& parent,
                       const std::vector<CXString>& names,
                       std::vector<CXString>& created) {
  created.clear();
  // piece: the staged folder that holds names[next..] one inside the other.
  CXString piece;
  size_t next = names.size();
  while (next > 0) {
    const CXString folder = CreateStagingFolder(parent);
    if (folder.IsEmpty()) {
      break;
    }
    if (!piece.IsEmpty() &&
        CXFileSystem::Move(ChildPath(folder, names[next]), piece) != CXResult::OK) {
      static_cast<void>(CXFileSystem::Delete(folder));
      break;
    }
    piece = folder;
    --next;
  }
  if (next == 0 && !piece.IsEmpty() &&
      CXFileSystem::Move(ChildPath(parent, names[0]), piece) == CXResult::OK) {
    CXString path = parent;
    for (const CXString& name : names) {
      AppendPathComponent(path, name);
      created.push_back(path);
    }
    return true;
  }
  if (!piece.IsEmpty()) {
    RemoveStagedChain(piece, names, next + 1);
  }
  return names.empty();
}

bool RemoveFolderChain(const std::vector<CXString>& chain, const FolderChainRemover& remove) {
  if (chain.empty()) {
    return true;
  }
  const CXString folder = GetParentPath(chain[0]);
  // staged[i] is the folder made as chain[i], now beside the others and without chain[i + 1].
  std::vector<CXString> staged;
  CXString piece = MoveToStaging(folder, chain[0]);
  if (piece.IsEmpty()) {
    return false;
  }
  staged.push_back(piece);
  for (size_t i = 1; i < chain.size(); ++i) {
    piece = MoveToStaging(folder, ChildPath(staged.back(), GetLastPathComponent(chain[i])));
    if (piece.IsEmpty()) {
      break;  // Gone, or held: the folder above it stays non-empty and is put back.
    }
    staged.push_back(piece);
  }
  size_t kept = staged.size();
  while (kept > 0 && remove(staged[kept - 1], chain[kept - 1]) == CXResult::OK) {
    --kept;
  }
  // What stays goes back together, innermost first, then into its place.
  for (size_t i = kept; i-- > 1;) {
    static_cast<void>(
        CXFileSystem::Move(ChildPath(staged[i - 1], GetLastPathComponent(chain[i])), staged[i]));
  }
  if (kept > 0) {
    static_cast<void>(CXFileSystem::Move(chain[0], staged[0]));
  }
  return true;
}

CXString NormaliseTargetPath(CXStringArgument path) {
  int64_t length = path.GetLength();
  while (length > 0 && path.GetData()[length - 1] == '/') {
    --length;
  }
  return CXString::FromBytes(path.GetData(), length);
}

CXString GetKnownFolderPath(const GUID& folderId) {
  PWSTR text = nullptr;
  CXString path;
  if (SUCCEEDED(::SHGetKnownFolderPath(folderId, KF_FLAG_DONT_VERIFY, nullptr, &text))) {
    path = CXFileSystem::FromNativePath(text);
  }
  ::CoTaskMemFree(text);  // Also after a failure, which may leave a block.
  return path;
}
