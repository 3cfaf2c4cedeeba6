// CXPath.h - the framework's path form and the helpers that take paths apart and join them.
//
// A path is UTF-8 with '/' as its only separator: "X:/..." is a drive path, "//server/..."
// a network path, anything else (a single leading '/' and a bare "C:" included) relative.
// Paths are not normalised on the way in. Stateless free functions; none fails.
#pragma once

#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"
#include "foundation/CXStringUTF16.h"

#include <cstdint>

class CXStringEdit;

// Joins with exactly one '/' when the path is not empty: one leading '/' of the component
// is dropped and one is added unless the path already ends in '/'. "a" + "" gives "a/".
void AppendPathComponent(CXString& path, CXStringArgument component);
// The text after the last '/' (the whole path when there is none; "" after a trailing '/').
CXString GetLastPathComponent(CXStringArgument path);
// Removes and returns the last component, and the '/' before it unless a root remains, so
// repeated calls walk up to the root and stop there.
CXString PopLastPathComponent(CXString& path);
// The path without its last component and separator: "C:/a" gives "C:", "/a" gives "/";
// a root or the empty path give "".
CXString GetParentPath(CXStringArgument path);

// Whether the path ends in '.' and the extension (one leading '.' of which is ignored),
// ASCII letters compared without case.
bool PathHasExtension(CXStringArgument path, const char* extension);
// Replaces the extension of the last component, or removes it for null or "" (one leading
// '.' of the extension is ignored). A name that is only an extension (".profile") loses it.
void SetPathExtension(CXString& path, const char* extension);
// The extension of the last component without its '.', ASCII letters lowered; "" for none.
CXString GetPathExtension(CXStringArgument path);

// A drive path ("X:/") or a network path ("//").
bool IsAbsolutePath(CXStringArgument path);
// Exactly "X:/", or "//" followed by at most a server and a share, each optionally
// followed by one '/'.
bool IsRootPath(CXStringArgument path);
// "C:/" becomes "C:".
void StripTrailingSlashes(CXString& path);

// Resolves "." and "..", folds runs of '/' and drops trailing ones, and keeps the drive or
// network prefix. False when a ".." climbed above the start: the surplus ".." then stay at
// the front of the path ("C:/.." and "../a" stay as they are). A relative path loses a
// single leading '/'; a path without '/' (other than "." and "..") is left alone.
bool NormalisePath(CXString& path);
bool NormalisePathEdit(CXStringEdit& path);

// A file name that Windows accepts for the text: control bytes, every byte of a non-ASCII
// character, / : \ " * < > ? | and a leading '.' become '_'; a reserved device name gets a
// leading '_' and a trailing '.' a trailing '_'. The empty text gives "Untitled".
CXString MakeValidFileName(CXStringArgument text);
// "CON", "PRN", "AUX", "NUL", "COM1" to "COM9" or "LPT1" to "LPT9", alone or before a '.',
// ASCII letters compared without case.
bool IsReservedDeviceName(CXStringArgument name);

// The rest of the path after the folder and its '/' (compared byte-wise, case-sensitive);
// "" when the path is not inside the folder. Any path relative to "" is the whole path.
CXString MakeRelativePath(CXStringArgument path, CXString folder);
// "file:///C%3a/a%20b" for "C:/a b", "file://srv/a%20b" for "//srv/a b"; "" for a relative
// path.
CXString PathToFileURL(CXStringArgument path);

// The conversions at the operating-system boundary. File-system operations hand paths to
// Windows only through ToNativePath.
namespace CXFileSystem {

// Absolute paths of at least this many bytes get the long-path prefix.
inline constexpr int64_t kLongPathThreshold = 230;

// '\' separators; a long absolute path gets "\\?\" (drive) or "\\?\UNC\" (network) in front.
CXString ToWindowsPath(CXStringArgument path);
void ToWindowsPath(CXStringArgument path, CXString& windowsPath);
// ToWindowsPath as UTF-16, for the Win32 call.
CXStringUTF16 ToNativePath(CXStringArgument path);
// Back to the framework's form: the long-path prefix goes ("\\?\UNC\" in either case gives
// "//"), '\' becomes '/', and the text ends at its first zero byte.
CXString FromWindowsPath(CXStringArgument windowsPath);
// FromWindowsPath of UTF-16 text up to its zero unit; broken surrogates become '?'. Null
// gives "".
CXString FromNativePath(const uint16_t* text);
CXString FromNativePath(const wchar_t* text);

}  // namespace CXFileSystem
