// CXFileSystem.h - file-system operations on paths in the framework's form.
//
// Stateless free functions, callable from any thread; each converts its paths with
// CXFileSystem::ToNativePath (io/CXPath.h) just before the Win32 call. Destination first.
#pragma once

#include "io/CXPath.h"
#include "foundation/CXResult.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <windows.h>

#include <cstdint>
#include <vector>

// One mounted volume path.
struct CXVolumeInfo {
  CXString root;  // Ends in '/': "C:/", or a folder mount point such as "D:/mnt/disk/".
  bool writable = false;
  bool removable = false;  // A removable or CD-ROM drive.
  bool hotPluggable = false;
  CXString fileSystemName;  // Lower-cased: "ntfs", "fat32".
  CXString label;
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;  // All free bytes, whatever the caller's quota.
};

// DeleteFile, CopyFile and ReplaceFile share their names with Win32 macros. <windows.h> is
// always included before this namespace (above), so every use expands the same way.
namespace CXFileSystem {

// A file's backup during ReplaceFile is its path with this appended.
inline constexpr const char* kBackupSuffix = ".abku";
// Permission texts: this prefix and a security descriptor in SDDL (revision 1).
inline constexpr const char* kPermissionPrefix = "w32acl:";
// The older prefix, accepted and ignored.
inline constexpr const char* kLegacyPermissionPrefix = "win32:";

// Errors that say the path is not there give false; any other error is logged and the path
// counts as existing, so callers that must create it rely on the creating call's own code.
bool Exists(CXStringArgument path);
// False when the attributes cannot be read.
bool IsFolder(CXStringArgument path);
// The entry's own attributes (GetFileAttributesW: a link at the end of the path is not
// followed, so a junction or symbolic link shows FILE_ATTRIBUTE_REPARSE_POINT);
// INVALID_FILE_ATTRIBUTES when they cannot be read.
DWORD GetAttributes(CXStringArgument path);
// The path as the file system names it: every existing component in its long form (a short
// 8.3 name spelt out), through GetLongPathNameW. longPath is cleared first; NotFound when the
// path does not exist, the mapped error of any other failure.
[[nodiscard]] CXResult GetLongPath(CXStringArgument path, CXString& longPath);

// One folder, parents not created. AlreadyExists, InvalidArgument (name too long),
// OutOfResources (disk full); AccessDenied for any other failure.
[[nodiscard]] CXResult CreateFolder(CXStringArgument path);
// A file, through the run-time library; its errno is mapped.
[[nodiscard]] CXResult DeleteFile(CXStringArgument path);
// A file or an empty folder. NotFound when missing; AccessDenied for a folder that cannot be
// removed (also one that is not empty); Busy when the run-time library reports EBADF.
[[nodiscard]] CXResult Delete(CXStringArgument path);
// DeleteTree of the normalised path.
[[nodiscard]] CXResult DeleteRecursive(CXStringArgument path);
// A file, or a folder with everything in it, files before their folders. A junction or
// symbolic link is removed as a link and never entered, also when it is the path itself.
// AccessDenied, touching nothing, for an empty path or a root. The walk goes on past
// failures; the result is OK when the path itself went, else the first failure.
[[nodiscard]] CXResult DeleteTree(CXStringArgument path);

// Renames a file or folder on one volume. AlreadyExists when the destination exists; another
// volume gives Failed.
[[nodiscard]] CXResult Move(CXStringArgument destination, CXStringArgument source);
// AlreadyExists (nothing written) when the destination exists. A failed copy removes the
// partial destination. Permissions are copied on request; their failure does not count.
[[nodiscard]] CXResult CopyFile(CXStringArgument destination,
                                CXStringArgument source,
                                bool copyPermissions);
// Copies a folder tree (without permissions). Stops at the first failure and leaves what was
// copied; a file that exists at the destination is AlreadyExists.
[[nodiscard]] CXResult CopyFolder(CXStringArgument destination, CXStringArgument source);
// Puts the replacement in the target's place, keeping the old target under its backup name
// meanwhile. On failure the old target is back and the replacement is deleted.
[[nodiscard]] CXResult ReplaceFile(CXStringArgument target, CXStringArgument replacement);
// Renames the backup to the path when only the backup is there (an interrupted ReplaceFile).
[[nodiscard]] CXResult RestoreBackup(CXStringArgument path);
// Creates an empty file under a name nobody holds: the wanted name made valid, then "-1" to
// "-499" before the extension, then random "temp-" names; the file is created exclusively,
// so two callers never get the same path. The empty string (logged) on failure.
CXString CreateUniqueFileName(CXStringArgument folder, CXStringArgument wantedName);

// "w32acl:" and the owner, group, DACL, SACL and attribute parts in SDDL. The text is
// cleared first; AccessDenied when the process lacks the security privilege.
[[nodiscard]] CXResult GetFilePermissions(CXStringArgument path, CXString& text);
// Applies a "w32acl:" text. The empty text and "win32:" texts do nothing; any other text is
// InvalidArgument.
[[nodiscard]] CXResult SetFilePermissions(CXStringArgument path, CXStringArgument text);
// Opens the path with the access and ACCESS_SYSTEM_SECURITY, enabling SeSecurityPrivilege
// in the process token first (it stays enabled). AccessDenied when it cannot be enabled.
[[nodiscard]] CXResult OpenWithSecurityPrivilege(CXStringArgument path,
                                                 DWORD access,
                                                 CXScopedHandle& handle);

// The target of a shell link (".lnk" is added when missing); empty on failure. Both leave
// COM initialised on the calling thread.
CXString GetShortcutTarget(CXStringArgument linkPath);
// Failed when the link cannot be made or saved.
[[nodiscard]] CXResult CreateShortcut(CXStringArgument linkPath, CXStringArgument targetPath);

[[nodiscard]] CXResult SetCurrentFolder(CXStringArgument path);
// The running program's file; empty on failure.
CXString GetExecutablePath();
// The user's local application-data folder joined with the sub-path, which is created (one
// level); empty on failure.
CXString GetLocalAppDataFolder(CXStringArgument subPath);
// Ends in '/'; empty on failure.
CXString GetTemporaryFolder();

// Appends one record per mount path; removable drives without a medium are left out. The
// process error mode is changed while it runs (no dialog for empty drives) and restored.
void EnumerateVolumes(std::vector<CXVolumeInfo>& volumes);
// The root of the mounted volume that holds the path, as enumerated; empty for a relative
// path or when none holds it.
CXString GetVolumeRoot(CXStringArgument path);
// GetVolumeRoot over a given list: ASCII case ignored, the longest matching mount path wins
// (on equal lengths the later record).
CXString FindVolumeRoot(CXStringArgument path, const std::vector<CXVolumeInfo>& volumes);

}  // namespace CXFileSystem
