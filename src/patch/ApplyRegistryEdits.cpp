// ApplyRegistryEdits.cpp - applying and taking back the configured registry edits.
#include "patch/ApplyRegistryEdits.h"

#include "patch/FolderOperations.h"
#include "io/CXPath.h"
#include "datanodes/DNValue.h"
#include "foundation/CXMD5.h"
#include "foundation/CXScopedHandle.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXUnicode.h"

#include <cstring>
#include <vector>

namespace {

// Value names are at most 16383 units; the first read has room for the usual ones.
constexpr DWORD kInitialNameUnits = 2048;
// Starting size of the value-data buffer in ResolveIterativeKey; it doubles together with the name
// buffer on each ERROR_MORE_DATA, so 4096 becomes 8192, then 16384, until kLargestDataBytes stops
// the growth.
constexpr DWORD kInitialDataBytes = 4096;
// The highest decimal name ResolveIterativeKey will offer, inclusive; candidates run from the
// key's value count up to this.
constexpr int32_t kLastIterativeName = 32766;
// A value larger than this ends the search rather than growing the buffers further.
constexpr size_t kLargestDataBytes = size_t{1} << 26;

// Pairs an upper-case root abbreviation with its predefined handle; FindRoot compares the
// upper-cased entry text against name.
struct RootName {
  const char* name;
  HKEY root;
};

const RootName kRoots[] = {
    {"HKCR", HKEY_CLASSES_ROOT},  {"HKCC", HKEY_CURRENT_CONFIG}, {"HKCU", HKEY_CURRENT_USER},
    {"HKLM", HKEY_LOCAL_MACHINE}, {"HKU", HKEY_USERS},
};

// Takes the text by value so upper-casing leaves the caller's copy alone; "hkcu" becomes "HKCU"
// and yields HKEY_CURRENT_USER, while any unlisted or empty text yields nullptr, which ApplyEntry
// treats as an entry to pass over.
HKEY FindRoot(CXString text) {
  text.MakeUpper();
  for (const RootName& row : kRoots) {
    if (text == row.name) {
      return row.root;
    }
  }
  return nullptr;
}

// Reads one text child of the entry, with an empty string as the fallback handed to GetString.
CXString EntryText(const DNValueRef& entry, const char* key) {
  return FindChildValue(entry, key)->GetString(CXString());
}

// The number of non-empty components of a key path.
int CountKeyComponents(CXStringArgument path) {
  // Runs of separators and leading or trailing ones add nothing: for "\Software\\Foo\" the count
  // rises only at 'S' and 'F', giving 2.
  int count = 0;
  bool inComponent = false;
  for (int64_t i = 0; i < path.GetLength(); ++i) {
    const bool separator = path.GetData()[i] == '\\';
    if (!separator && !inComponent) {
      ++count;
    }
    inComponent = !separator;
  }
  return count;
}

// Whether the REG_SZ data (with or without its terminating zero) is exactly the text.
bool StringDataEquals(const std::vector<uint8_t>& data, DWORD size, const CXStringUTF16& text) {
  // size is in bytes, so an odd last byte is dropped by the division; for "ab" stored with its
  // zero, 6 bytes give 3 units, the trailing zero brings it to 2, and 4 bytes are compared.
  size_t units = size / 2;
  const uint16_t* stored = reinterpret_cast<const uint16_t*>(data.data());
  if (units > 0 && stored[units - 1] == 0) {
    --units;
  }
  const size_t wanted = static_cast<size_t>(text.GetUnitCount());
  return units == wanted &&
         (wanted == 0 || std::memcmp(stored, static_cast<const uint16_t*>(text), wanted * 2) == 0);
}

// Removes one value, or the key itself when the name is empty; an empty path is refused so a root
// is never the target.
void DeleteEntry(HKEY root,
                 const CXString& path,
                 CXString name,
                 const CXString& rawValue,
                 const CXStringVariableMap& variables) {
  if (path.IsEmpty()) {
    LogFormatted1Str("ApplyRegistryEdits> not deleting '%s' at a registry root", name);
    return;
  }
  if (EqualsNoCase(name, kIterativeKeyName)) {
    // Only a value that depends on this installation can be told apart from the texts other
    // installations put into the same key.
    name.Clear();
    const CXString value = ExpandStringVariables(rawValue, variables);
    // The comparison ignores case, so an expansion that changes only letter case counts as no
    // variable at all; the lookup runs without create, so it yields an existing value's name or
    // nothing, and nothing means nothing is deleted.
    if (!EqualsNoCase(value, rawValue)) {
      name = ResolveIterativeKey(root, path, value, false);
    }
    if (name.IsEmpty()) {
      return;
    }
  }
  const CXStringUTF16 widePath(path);
  if (name.IsEmpty()) {
    // A path with one component names a key directly below the root: "Software" counts 1 and is
    // refused, "Software\Foo" counts 2 and may go.
    if (CountKeyComponents(path) < 2) {
      LogFormatted1Str("ApplyRegistryEdits> not deleting the top-level key %s", path);
      return;
    }
    // A key that still has sub-keys stays.
    static_cast<void>(::RegDeleteKeyExW(root, widePath.c_str(), KEY_WOW64_64KEY, 0));
    return;
  }
  // KEY_SET_VALUE is the only access RegDeleteValueW needs here.
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(root, widePath.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &opened) !=
      ERROR_SUCCESS) {
    return;  // No key, no value to delete.
  }
  const CXScopedRegKey key(opened);
  const CXStringUTF16 wideName(name);
  static_cast<void>(::RegDeleteValueW(key.Get(), wideName.c_str()));  // Gone already is fine.
}

// RegCreateKeyExW opens the key if it exists and creates it, with any missing keys above it,
// otherwise; a failure is logged and the entry dropped.
void SetEntry(HKEY root,
              const CXString& path,
              CXString name,
              const CXString& type,
              const CXString& value) {
  const CXStringUTF16 widePath(path);
  HKEY created = nullptr;
  const LONG createError =
      ::RegCreateKeyExW(root, widePath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &created, nullptr);
  if (createError != ERROR_SUCCESS) {
    LogFormatted1Str("ApplyRegistryEdits> cannot create the key %s", path);
    return;
  }
  const CXScopedRegKey key(created);
  LONG error = ERROR_SUCCESS;
  if (type == "STRING") {
    if (EqualsNoCase(name, kIterativeKeyName)) {
      // With create, a value already holding exactly this text keeps its name, so applying the
      // same list twice does not add a second copy; otherwise the first free number is used.
      name = ResolveIterativeKey(root, path, value, true);
      if (name.IsEmpty()) {
        LogFormatted1Str("ApplyRegistryEdits> no free value name in %s", path);
        return;
      }
    }
    const CXStringUTF16 wideName(name);
    const CXStringUTF16 wideValue(value);
    // The byte count includes the terminating zero: "abc" is 3 units, so 3*2+2 = 8 bytes.
    const DWORD bytes = static_cast<DWORD>(wideValue.GetUnitCount() * 2 + 2);
    error = ::RegSetValueExW(key.Get(), wideName.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(wideValue.c_str()), bytes);
  } else {
    const CXStringUTF16 wideName(name);
    // Only DWORD entries reach this branch, since ApplyEntry rejects other types; a negative parse
    // result wraps in the cast, -1 being stored as 0xFFFFFFFF.
    const DWORD number = static_cast<DWORD>(ParseInt32(value));
    error = ::RegSetValueExW(key.Get(), wideName.c_str(), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof(number));
  }
  if (error != ERROR_SUCCESS) {
    LogFormatted1Str("ApplyRegistryEdits> cannot set a value in %s", path);
  }
}

// Resolves the root and type, expands path and name, and hands the entry to DeleteEntry or
// SetEntry; the value stays unexpanded for deletion because DeleteEntry compares it with its own
// expansion.
void ApplyEntry(const DNValueRef& entry,
                const CXStringVariableMap& variables,
                RegistryEditMode mode) {
  const HKEY root = FindRoot(EntryText(entry, "root"));
  if (root == nullptr) {
    return;
  }
  CXString type = EntryText(entry, "type");
  type.MakeUpper();
  // The type is forced before validation, so in Undo even an entry with an unknown type is deleted
  // at its path and name.
  if (mode == RegistryEditMode::Undo) {
    type = "DELETE";
  }
  if (type != "DELETE" && type != "STRING" && type != "DWORD") {
    return;
  }
  const CXString path = ExpandStringVariables(EntryText(entry, "path"), variables);
  const CXString name = ExpandStringVariables(EntryText(entry, "name"), variables);
  const CXString rawValue = EntryText(entry, "value");
  if (type == "DELETE") {
    DeleteEntry(root, path, name, rawValue, variables);
    return;
  }
  SetEntry(root, path, name, type, ExpandStringVariables(rawValue, variables));
}

}  // namespace

// Builds the four variables once; TARGETPATHKEY hashes the normalised target in its own form
// rather than its Windows form.
CXStringVariableMap MakeRegistryEditVariables(CXStringArgument targetPath,
                                              CXStringArgument anchorFile,
                                              CXStringArgument installationId) {
  const CXString target = NormaliseTargetPath(targetPath);
  CXString anchorPath = target;
  AppendPathComponent(anchorPath, anchorFile);
  CXStringVariableMap variables;
  variables["TARGETPATH"] = CXFileSystem::ToWindowsPath(target);
  variables["ANCHORPATH"] = CXFileSystem::ToWindowsPath(anchorPath);
  variables["TARGETPATHKEY"] =
      FormatStrStr("%s-%s", installationId, ComputeMD5Hex(MakeValidFileName(target)));
  // The folder size in bytes is shifted down by 10 and truncated, so 5000 bytes gives "4".
  variables["INSTALLSIZE"] = FormatString("%llu", CalculateFolderSize(target) >> 10);
  return variables;
}

// With count 3, Undo visits indices 2, 1, 0, taking edits back in the reverse of the order they
// were applied; with count 0 the loop body never runs, so count - 1 is never evaluated.
void ApplyRegistryEdits(const DNValueRef& edits,
                        CXStringArgument targetPath,
                        CXStringArgument anchorFile,
                        CXStringArgument installationId,
                        RegistryEditMode mode) {
  const CXStringVariableMap variables =
      MakeRegistryEditVariables(targetPath, anchorFile, installationId);
  const uint32_t count = edits->GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t index = mode == RegistryEditMode::Undo ? count - 1 - i : i;
    ApplyEntry(edits->GetChildAtIndex(index)->GetValue(), variables, mode);
  }
}

// Opens the key read-only, enumerates every value, and returns the first REG_SZ whose data equals
// the text; the names of all other values are collected for the free-name search.
CXString ResolveIterativeKey(HKEY root,
                             CXStringArgument keyPath,
                             CXStringArgument text,
                             bool create) {
  const CXStringUTF16 widePath(keyPath);
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(root, widePath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) !=
      ERROR_SUCCESS) {
    return CXString();
  }
  const CXScopedRegKey key(opened);
  const CXStringUTF16 wanted(text);
  std::vector<wchar_t> name(kInitialNameUnits);
  std::vector<uint8_t> data(kInitialDataBytes);
  std::vector<CXString> taken;
  // When the loop ends, index equals the number of values enumerated.
  DWORD index = 0;
  for (;;) {
    DWORD nameUnits = static_cast<DWORD>(name.size());
    DWORD dataBytes = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    const LONG error = ::RegEnumValueW(key.Get(), index, name.data(), &nameUnits, nullptr, &type,
                                       data.data(), &dataBytes);
    // The same index is retried with both buffers doubled; once data has reached kLargestDataBytes
    // the error falls to the break, so values past that one are never seen and a free-name search
    // starts from that index.
    if (error == ERROR_MORE_DATA && data.size() < kLargestDataBytes) {
      name.resize(name.size() * 2);
      data.resize(data.size() * 2);
      continue;  // The same index again.
    }
    if (error != ERROR_SUCCESS) {
      break;  // ERROR_NO_MORE_ITEMS at the end of the list.
    }
    const CXString valueName = CXStringUTF16::FromWideText(name.data()).ToUTF8();
    if (type == REG_SZ && StringDataEquals(data, dataBytes, wanted)) {
      return valueName;
    }
    // Values of other kinds count as taken too: a new text must not replace them.
    taken.push_back(valueName);
    ++index;
  }
  if (!create) {
    return CXString();
  }
  // Values named "0", "2" and "5" leave index 3 and taken holding those three, so "3" is tried
  // first and returned; each candidate is checked against every taken name.
  for (int32_t n = static_cast<int32_t>(index); n <= kLastIterativeName; ++n) {
    const CXString candidate = FormatInt("%d", n);
    bool isTaken = false;
    for (const CXString& takenName : taken) {
      isTaken = isTaken || takenName == candidate;
    }
    if (!isTaken) {
      return candidate;
    }
  }
  return CXString();
}
