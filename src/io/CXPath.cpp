// CXPath.cpp - path helpers and the conversions to and from the Windows form.
#include "io/CXPath.h"

#include "io/CXPercentCoding.h"
#include "foundation/CXStringEdit.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

bool IsAsciiLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Only ASCII letters change, so the bytes of multibyte UTF-8 characters pass through untouched.
char ToAsciiUpper(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

char ToAsciiLower(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// A bare "C:" or "C:a" fails the third-byte test and counts as relative.
bool IsDrivePath(std::string_view path) {
  return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '/';
}

bool IsNetworkPath(std::string_view path) {
  return path.size() >= 2 && path[0] == '/' && path[1] == '/';
}

// The last-separator scan: steps down from the last byte while above index 0 and the byte
// is not a stop byte; index 0 itself is never skipped, only tested by the caller.
size_t ScanBackTo(std::string_view path, bool stopAtDot) {
  // The path must not be empty, since size() - 1 would wrap around; both callers return early on
  // empty input.
  size_t i = path.size() - 1;
  while (i > 0 && path[i] != '/' && !(stopAtDot && path[i] == '.')) {
    --i;
  }
  return i;
}

// Where the last component starts; the length for a path ending in '/'.
size_t LastComponentStart(std::string_view path) {
  if (path.empty()) {
    return 0;
  }
  const size_t i = ScanBackTo(path, false);
  // Index 0 comes back even when it is not '/', so "abc" gives 0. "/abc" gives 1 because the '/'
  // at 0 is tested here. "a/b" gives 2, and "a/" gives 2, its length.
  return path[i] == '/' ? i + 1 : i;
}

// The index of the '.' that starts the last component's extension, or npos.
size_t ExtensionDot(std::string_view path) {
  if (path.empty()) {
    return std::string_view::npos;
  }
  const size_t i = ScanBackTo(path, true);
  // The scan stops at whichever of '/' and '.' comes last. "a.b/c" gives npos because the scan
  // meets the '/' first, "a/b.txt" gives 3, and ".profile" reaches index 0 and gives 0.
  return path[i] == '.' ? i : std::string_view::npos;
}

// Null gives an empty view, and only one dot goes, so "..x" gives ".x".
std::string_view SkipOneDot(const char* extension) {
  std::string_view view = extension != nullptr ? std::string_view(extension) : std::string_view();
  if (!view.empty() && view[0] == '.') {
    view.remove_prefix(1);
  }
  return view;
}

CXStringArgument ArgumentOf(std::string_view view) {
  return CXStringArgument(view.data(), static_cast<int64_t>(view.size()));
}

// AppendPathComponent on an edit buffer.
void AppendComponent(CXStringEdit& path, std::string_view component) {
  if (!component.empty() && component[0] == '/') {
    component.remove_prefix(1);
  }
  // An empty buffer gets no separator, so joining "" and "a" gives "a". A component left empty
  // still adds the '/'.
  if (!path.IsEmpty() && path.GetData()[path.GetLength() - 1] != '/') {
    path.AppendByte('/');
  }
  path.AppendArgument(ArgumentOf(component));
}

// PopLastPathComponent on an edit buffer, without returning the component.
void PopComponent(CXStringEdit& path) {
  const std::string_view view = path.AsArgument().AsStringView();
  if (view.empty()) {
    return;
  }
  // Cutting to the start keeps the separator. "C:/a/b" becomes "C:/a/" and then "C:/a" below.
  // "C:/a" becomes "C:/", a root, and keeps it. "/a" becomes "/", which is not a root, and so ends
  // as "".
  const size_t start = LastComponentStart(view);
  static_cast<void>(path.SetLength(static_cast<int64_t>(start)));  // Shrinking cannot fail.
  // The start != 0 test keeps SetLength from being given -1 when the whole text was one component.
  if (start != 0 && !IsRootPath(path.AsArgument())) {
    static_cast<void>(path.SetLength(static_cast<int64_t>(start) - 1));
  }
}

void ReplaceBytes(CXStringEdit& text, char from, char to) {
  char* data = text.GetData();
  for (int64_t i = 0; i < text.GetLength(); ++i) {
    if (data[i] == from) {
      data[i] = to;
    }
  }
}

}  // namespace

void AppendPathComponent(CXString& path, CXStringArgument component) {
  CXStringEdit edit = CXStringEdit::FromString(path);
  AppendComponent(edit, component.AsStringView());
  AssignEdit(path, edit);
}

CXString GetLastPathComponent(CXStringArgument path) {
  const std::string_view view = path.AsStringView();
  return CXString(ArgumentOf(view.substr(LastComponentStart(view))));
}

CXString PopLastPathComponent(CXString& path) {
  // This is taken before the edit, since PopComponent cuts the component out of the text.
  CXString popped = GetLastPathComponent(path);
  CXStringEdit edit = CXStringEdit::FromString(path);
  PopComponent(edit);
  AssignEdit(path, edit);
  return popped;
}

CXString GetParentPath(CXStringArgument path) {
  const std::string_view view = path.AsStringView();
  // Roots have no parent here: "C:/" and "//srv/share" give "".
  if (view.empty() || IsRootPath(path)) {
    return CXString();
  }
  // k is where the last component starts, and stepping back one drops its separator. At k == 1 the
  // only separator is a leading '/', which is kept. Traces: "C:/a" goes 3 to 2 and gives "C:";
  // "a/b" goes 2 to 1 and gives "a"; "/a" stays 1 and gives "/"; "a" stays 0 and gives "".
  size_t k = LastComponentStart(view);
  if (k > 1) {
    --k;
  }
  return CXString(ArgumentOf(view.substr(0, k)));
}

bool PathHasExtension(CXStringArgument path, const char* extension) {
  const std::string_view view = path.AsStringView();
  const std::string_view wanted = SkipOneDot(extension);
  // The byte before the tail must be '.', and the size test keeps that index inside the view:
  // "a.TXT" with ".txt" checks index 5 - 3 - 1 = 1. A null or empty extension matches any path
  // ending in '.'.
  if (view.size() < wanted.size() + 1 || view[view.size() - wanted.size() - 1] != '.') {
    return false;
  }
  const std::string_view tail = view.substr(view.size() - wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (ToAsciiLower(tail[i]) != ToAsciiLower(wanted[i])) {
      return false;
    }
  }
  return true;
}

void SetPathExtension(CXString& path, const char* extension) {
  // view reads path's own text, so the new edit is built from it before AssignEdit replaces that
  // text.
  const std::string_view view = path.AsArgument().AsStringView();
  if (view.empty()) {
    return;
  }
  const std::string_view wanted = SkipOneDot(extension);
  const size_t dot = ExtensionDot(view);
  // With no dot, substr(0, npos) keeps the whole path, so "a/b" with "md" gives "a/b.md".
  // "a/b.txt" (dot 3) gives "a/b.md", and ".profile" (dot 0) gives ".md".
  CXStringEdit edit(ArgumentOf(view.substr(0, dot)));
  if (!wanted.empty()) {
    edit.AppendByte('.');
    edit.AppendArgument(ArgumentOf(wanted));
  }
  AssignEdit(path, edit);
}

CXString GetPathExtension(CXStringArgument path) {
  const std::string_view view = path.AsStringView();
  const size_t dot = ExtensionDot(view);
  if (dot == std::string_view::npos) {
    return CXString();
  }
  CXString extension(ArgumentOf(view.substr(dot + 1)));
  extension.MakeLower();
  return extension;
}

bool IsAbsolutePath(CXStringArgument path) {
  const std::string_view view = path.AsStringView();
  return IsDrivePath(view) || IsNetworkPath(view);
}

bool IsRootPath(CXStringArgument path) {
  const std::string_view view = path.AsStringView();
  if (IsDrivePath(view)) {
    return view.size() == 3;
  }
  if (!IsNetworkPath(view)) {
    return false;
  }
  // The server, then the share, each with at most one '/' after it.
  size_t i = 2;
  // Each pass skips one name and then one '/' if there is one. "//srv/share/" reaches 12, its
  // length, and is a root. "//srv/share/x" stops at 12 of 13 and is not. "//" and "//srv" end at
  // their length and are roots.
  for (int part = 0; part < 2; ++part) {
    while (i < view.size() && view[i] != '/') {
      ++i;
    }
    if (i < view.size()) {
      ++i;
    }
  }
  return i == view.size();
}

void StripTrailingSlashes(CXString& path) {
  const std::string_view view = path.AsArgument().AsStringView();
  size_t length = view.size();
  // Every trailing '/' goes, so "/" and "//" become "".
  while (length > 0 && view[length - 1] == '/') {
    --length;
  }
  if (length != view.size()) {
    path.Truncate(static_cast<int64_t>(length));
  }
}

bool NormalisePath(CXString& path) {
  CXStringEdit edit = CXStringEdit::FromString(path);
  const bool resolved = NormalisePathEdit(edit);
  // The path is reassigned only when normalising changed it.
  if (!path.EqualsArgument(edit.AsArgument())) {
    AssignEdit(path, edit);
  }
  return resolved;
}

bool NormalisePathEdit(CXStringEdit& path) {
  // view reads path's buffer, which stays untouched until the final AssignEdit. The result is
  // built in a separate output buffer, so view stays valid while the loop runs.
  const std::string_view view = path.AsArgument().AsStringView();
  if (view == ".") {
    path.Clear();
    return true;
  }
  if (view == "..") {
    path.Clear();
    return false;
  }
  // Without a '/' there is nothing to fold or resolve, so "a", "..." and "a.." come back as they
  // are.
  if (view.find('/') == std::string_view::npos) {
    return true;
  }

  CXStringEdit output;
  size_t position = 0;  // The start of the work copy within view.
  if (IsDrivePath(view)) {
    // The drive prefix keeps its '/' ("C:/"). A network prefix stops before the '/' after the
    // server ("//srv"), and AppendComponent later adds that '/' back.
    output.Append(view.data(), 3);
    position = 3;
  } else if (IsNetworkPath(view)) {
    const size_t serverEnd = view.find('/', 2);
    if (serverEnd == std::string_view::npos) {
      return true;  // "//" or "//server": nothing below the server to resolve.
    }
    output.Append(view.data(), static_cast<int64_t>(serverEnd));
    position = serverEnd + 1;
  }

  bool resolved = true;
  while (position < view.size()) {
    std::string_view component;
    if (view[position] == '/') {
      component = view.substr(position, 1);
      ++position;
    } else {
      const size_t end = std::min(view.find('/', position), view.size());
      component = view.substr(position, end - position);
      position = end;
    }
    // Skipping every following '/' folds runs and leaves a trailing '/' matched by no component,
    // so "a//b/" gives "a/b".
    while (position < view.size() && view[position] == '/') {
      ++position;
    }

    if (component == ".") {
      continue;
    }
    if (component != "..") {
      AppendComponent(output, component);
      continue;
    }
    // A ".." with nothing to pop, or at a root, is kept and the result is marked unresolved.
    // "C:/.." stays "C:/..", "../a" stays "../a", and "//srv/.." stays as it is, since "//srv"
    // counts as a root.
    if (output.IsEmpty() || IsRootPath(output.AsArgument())) {
      AppendComponent(output, "..");
      resolved = false;
      continue;
    }
    const std::string_view current = output.AsArgument().AsStringView();
    // A last component of ".." can only be one kept above, so resolved is already false. Popping
    // it and adding "../.." climbs one level further: ".." followed by another ".." becomes
    // "../..", and "C:/.." becomes "C:/../..".
    const bool poppingParent = current.substr(LastComponentStart(current)) == "..";
    PopComponent(output);
    if (poppingParent) {
      AppendComponent(output, "../..");
    }
  }
  path.AssignEdit(output);
  return resolved;
}

CXString MakeValidFileName(CXStringArgument text) {
  // The size minus one leaves the string's terminating zero out of the search.
  static constexpr char kForbidden[] = "/:\\\"*<>?|";
  const std::string_view view = text.AsStringView();
  CXStringEdit name;
  for (const char byte : view) {
    const uint8_t value = static_cast<uint8_t>(byte);
    // Every byte from 0x7f up is replaced on its own, so a two-byte UTF-8 character gives "__".
    // The dot rule looks only at the first output byte, so ".." gives "_." here and then "_._"
    // below.
    const bool replace = value < 0x20 || value > 0x7e ||
                         std::memchr(kForbidden, byte, sizeof(kForbidden) - 1) != nullptr ||
                         (byte == '.' && name.IsEmpty());
    name.AppendByte(replace ? '_' : byte);
  }
  // Only empty text gets here, since each input byte adds one output byte.
  if (name.IsEmpty()) {
    name.AppendArgument("Untitled");
  }
  CXStringEdit result;
  // The test runs on the replaced name, so "con.txt" gives "_con.txt" and "CON.x" gives "_CON.x".
  if (IsReservedDeviceName(name.AsArgument())) {
    result.AppendByte('_');
  }
  result.AppendArgument(name.AsArgument());
  // result is never empty here, so its last byte can be read.
  if (result.GetData()[result.GetLength() - 1] == '.') {
    result.AppendByte('_');
  }
  return FromEdit(result);
}

bool IsReservedDeviceName(CXStringArgument name) {
  static constexpr const char* kReservedNames[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
  };
  const std::string_view view = name.AsStringView();
  size_t length = 0;
  // The device part is the first 3 or 4 bytes, either ending the name or followed by '.'.
  // "com1.txt" takes "com1", and "con" and "con." take "con". "CONX" takes "CONX", which is not
  // listed, and "COM10" takes nothing.
  if (view.size() < 3) {
    return false;
  }
  if (view.size() == 3 || view[3] == '.') {
    length = 3;
  } else if (view.size() == 4 || view[4] == '.') {
    length = 4;
  } else {
    return false;
  }
  // The array holds at most 4 bytes and no terminator; the view carries the length for the compare
  // against each listed name.
  char upper[4];
  for (size_t i = 0; i < length; ++i) {
    upper[i] = ToAsciiUpper(view[i]);
  }
  const std::string_view taken(upper, length);
  for (const char* reserved : kReservedNames) {
    if (taken == reserved) {
      return true;
    }
  }
  return false;
}

CXString MakeRelativePath(CXStringArgument path, CXString folder) {
  if (path.IsEmpty()) {
    return CXString();
  }
  // This makes folder end in '/', so "C:/ab" does not count as inside "C:/a". An empty folder
  // stays empty.
  AppendPathComponent(folder, "");
  const std::string_view view = path.AsStringView();
  const std::string_view prefix = folder.AsArgument().AsStringView();
  // For "C:/a/b" in "C:/a" the prefix is "C:/a/" and the result is "b". The folder itself, "C:/a",
  // is shorter than the prefix and gives "".
  if (view.substr(0, prefix.size()) != prefix) {
    return CXString();
  }
  return CXString(ArgumentOf(view.substr(prefix.size())));
}

CXString PathToFileURL(CXStringArgument path) {
  const std::string_view view = path.AsStringView();
  if (!IsAbsolutePath(path)) {
    return CXString();
  }
  const CXString encoded = PercentEncode(path, "/");
  return CXString::Concatenate(IsNetworkPath(view) ? "file:" : "file:///", encoded);
}

namespace CXFileSystem {

CXString ToWindowsPath(CXStringArgument path) {
  CXString windowsPath;
  ToWindowsPath(path, windowsPath);
  return windowsPath;
}

void ToWindowsPath(CXStringArgument path, CXString& windowsPath) {
  std::string_view view = path.AsStringView();
  CXStringEdit edit;
  // The threshold counts UTF-8 bytes, not characters, and a relative path never gets the prefix.
  if (path.GetLength() >= kLongPathThreshold && IsAbsolutePath(path)) {
    if (IsNetworkPath(view)) {
      edit.AppendArgument("\\\\?\\UNC\\");
      // The prefix takes the place of the leading "//", so "//srv/share/x" ends as
      // "\\?\UNC\srv\share\x".
      view.remove_prefix(2);
    } else {
      edit.AppendArgument("\\\\?\\");
    }
  }
  edit.AppendArgument(ArgumentOf(view));
  // The prefixes contain no '/', so only the path's own separators are turned.
  ReplaceBytes(edit, '/', '\\');
  AssignEdit(windowsPath, edit);
}

CXStringUTF16 ToNativePath(CXStringArgument path) {
  const CXString windowsPath = ToWindowsPath(path);
  return CXStringUTF16(windowsPath);
}

CXString FromWindowsPath(CXStringArgument windowsPath) {
  std::string_view view = windowsPath.AsStringView();
  // With no zero byte, find gives npos and substr keeps all of the text.
  view = view.substr(0, view.find('\0'));
  CXStringEdit edit;
  if (view.substr(0, 4) == "\\\\?\\") {
    const std::string_view rest = view.substr(4);
    if (rest.size() >= 4 && ToAsciiUpper(rest[0]) == 'U' && ToAsciiUpper(rest[1]) == 'N' &&
        ToAsciiUpper(rest[2]) == 'C' && rest[3] == '\\') {
      edit.AppendArgument("//");
      view = rest.substr(4);
    } else {
      view = rest;
    }
  }
  edit.AppendArgument(ArgumentOf(view));
  ReplaceBytes(edit, '\\', '/');
  return FromEdit(edit);
}

CXString FromNativePath(const uint16_t* text) {
  if (text == nullptr || text[0] == 0) {
    return CXString();
  }
  const CXString utf8 = CXStringUTF16::FromWideText(text).ToUTF8();
  return FromWindowsPath(utf8);
}

CXString FromNativePath(const wchar_t* text) {
  // On Windows wchar_t is 16 bits wide, so the same units are read through the uint16_t overload.
  return FromNativePath(reinterpret_cast<const uint16_t*>(text));
}

}  // namespace CXFileSystem
