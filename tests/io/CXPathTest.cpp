/*
 * Tests the path helpers, which work on forward-slash paths with drive roots such as "C:/" or
 * network roots such as "//server/share". They also test conversion between that form and the
 * Windows backslash and UTF-16 forms. The tables pin down edge cases: empty strings, trailing
 * slashes, roots that cannot be popped or climbed above, case-insensitive extensions and reserved
 * device names. NormalisePath and NormalisePathEdit run over one shared table, so both entry
 * points must agree. The conversion tests fix the length at which the long-path prefix starts.
 */
#include "io/CXPath.h"

#include "foundation/CXStringEdit.h"

#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// Builds a path from a computed std::string rather than a literal.
CXString Path(const std::string& text) {
  return CXString(CXStringArgument(text));
}

TEST(CXPath, AppendPathComponentJoinsWithOneSeparator) {
  const struct {
    const char* path;
    const char* component;
    const char* expected;
  } cases[] = {
      {"a", "b", "a/b"},     {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
      {"a/", "//b", "a//b"}, {"", "/b", "b"},    {"", "/x", "x"},
      {"a", "", "a/"},       {"", "", ""},       {"C:/", "x", "C:/x"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.path) + " + " + row.component);
    CXString path = row.path;
    // Only one separator is dropped when both sides bring one, so "a/" + "//b" gives "a//b". With
    // an empty path, the component's leading slash is dropped, so "" + "/b" is the relative "b".
    // An empty component leaves a trailing "/".
    AppendPathComponent(path, row.component);
    EXPECT_EQ(Text(path), row.expected);
  }
}

TEST(CXPath, LastComponentAndParent) {
  const struct {
    const char* path;
    const char* last;
    const char* parent;
  } cases[] = {
      {"a/b", "b", "a"},
      {"abc", "abc", ""},
      {"/abc", "abc", "/"},
      {"a/", "", "a"},
      {"/", "", "/"},
      {"", "", ""},
      {"C:/a/b", "b", "C:/a"},
      {"C:/abc", "abc", "C:"},
      {"C:/", "", ""},
      {"a/b/", "", "a/b"},
      {"//server/share/x", "x", "//server/share"},
      {"//server/share", "share", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    // A trailing slash makes the last component empty and the parent the path without that slash.
    // A drive root's parent loses its slash: "C:/abc" gives "C:", while "/abc" gives "/". Both
    // "C:/" and "//server/share" have an empty parent.
    EXPECT_EQ(Text(GetLastPathComponent(row.path)), row.last);
    EXPECT_EQ(Text(GetParentPath(row.path)), row.parent);
  }
}

TEST(CXPath, PopLastPathComponentStopsAtRoot) {
  const struct {
    const char* path;
    const char* popped;
    const char* left;
  } cases[] = {
      {"a/b/c", "c", "a/b"}, {"C:/x", "x", "C:/"}, {"abc", "abc", ""},
      {"a/b/", "", "a/b"},   {"C:/", "", "C:/"},   {"//server/share/x", "x", "//server/share/"},
      {"/x", "x", ""},       {"", "", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    CXString path = row.path;
    // Unlike GetParentPath, popping keeps the root's slash: "C:/x" leaves "C:/" and
    // "//server/share/x" leaves "//server/share/". "/x" is not treated as a root, so it leaves "".
    // At a root, popping returns "" and changes nothing.
    EXPECT_EQ(Text(PopLastPathComponent(path)), row.popped);
    EXPECT_EQ(Text(path), row.left);
  }

  CXString path = "C:/a/bcdefghij";
  EXPECT_EQ(Text(PopLastPathComponent(path)), "bcdefghij");
  EXPECT_EQ(Text(PopLastPathComponent(path)), "a");
  // The third pop finds only the root, so it returns "" and "C:/" stays, which means a loop of
  // pops ends there.
  EXPECT_EQ(Text(PopLastPathComponent(path)), "");
  EXPECT_EQ(Text(path), "C:/");
}

TEST(CXPath, PathHasExtension) {
  const struct {
    const char* path;
    const char* extension;
    bool expected;
  } cases[] = {
      {"x.LNK", "lnk", true},    {"x.lnk", ".LNK", true},   {"x.lnk", "nk", false},
      {"x.", "", true},          {"x", "", false},          {"lnk", "lnk", false},
      {".lnk", "lnk", true},     {"x.lnk", nullptr, false}, {"x.", nullptr, true},
      {"a.lnk/b", "lnk", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.path) + " " + (row.extension ? row.extension : "(null)"));
    // Case is ignored and a leading dot in the extension is optional. There must be a dot right
    // before the whole extension, so "nk" fails on "x.lnk" and a bare "lnk" has none. A name like
    // ".lnk" counts as all extension. An empty or null extension matches only a name ending in
    // ".". Dots in folder names do not count.
    EXPECT_EQ(PathHasExtension(row.path, row.extension), row.expected);
  }
}

TEST(CXPath, SetAndGetPathExtension) {
  const struct {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"a.txt", "bak", "a.bak"},
      {"a", ".bak", "a.bak"},
      {"a.txt", "", "a"},
      {"a.txt", nullptr, "a"},
      {"a.txt", ".", "a"},
      {"dir.old/file", "x", "dir.old/file.x"},
      {"a.b/c", "d", "a.b/c.d"},
      {".profile", "x", ".x"},
      {"a.tar.gz", "zip", "a.tar.zip"},
      {"", "x", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.path) + " " + (row.extension ? row.extension : "(null)"));
    CXString path = row.path;
    // Only the last extension of the last component changes: "a.tar.gz" becomes "a.tar.zip". An
    // empty, null or "." extension removes it. ".profile" is treated as all extension, so it
    // becomes ".x". An empty path stays empty.
    SetPathExtension(path, row.extension);
    EXPECT_EQ(Text(path), row.expected);
  }

  const struct {
    const char* path;
    const char* extension;
  } extensions[] = {
      {"A.TXT", "txt"}, {"file.", ""},      {"dir.old/file", ""},
      {"", ""},         {"a.tar.GZ", "gz"}, {".Profile", "profile"},
  };
  for (const auto& row : extensions) {
    SCOPED_TRACE(row.path);
    // Returns the extension without its dot and in lower case: "A.TXT" gives "txt". A trailing dot
    // or an extension-free name gives "".
    EXPECT_EQ(Text(GetPathExtension(row.path)), row.extension);
  }
}

TEST(CXPath, AbsoluteAndRootForms) {
  const struct {
    const char* path;
    bool absolute;
    bool root;
  } cases[] = {
      {"C:/", true, true},
      {"z:/", true, true},
      {"C:", false, false},
      {"C:/x", true, false},
      {"1:/", false, false},
      {"C:\\", false, false},
      {"/x", false, false},
      {"", false, false},
      {"//", true, true},
      {"//server", true, true},
      {"//server/", true, true},
      {"//server/share", true, true},
      {"//server/share/", true, true},
      {"//server/share/x", true, false},
      {"//server/share//", true, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    // Absolute means a letter drive followed by "/", or a "//" prefix. "/x", "C:", "C:\\" and
    // "1:/" are not absolute. Roots are "X:/" and "//" with at most a server and a share,
    // optionally followed by one slash; anything deeper, including "//server/share//", is not a
    // root.
    EXPECT_EQ(IsAbsolutePath(row.path), row.absolute);
    EXPECT_EQ(IsRootPath(row.path), row.root);
  }
}

TEST(CXPath, StripTrailingSlashes) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {{"C:/", "C:"}, {"a//", "a"}, {"/", ""}, {"a", "a"}, {"a/b", "a/b"}, {"", ""}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    CXString path = row.path;
    // Every trailing slash goes, including a root's: "C:/" becomes "C:" and "/" becomes "".
    StripTrailingSlashes(path);
    EXPECT_EQ(Text(path), row.expected);
  }
}

// Holds the normalised text and whether every ".." could be resolved.
struct NormaliseCase {
  const char* path;
  const char* expected;
  bool resolved;
};

// A ".." that would climb above the start or above a root is kept, and the result is false:
// "a/../../b" gives "../b". Repeated slashes collapse except for the network prefix, and a leading
// single "/" is dropped. Under a network path, ".." cannot climb above "//server/share", so
// "//server/x/.." stays.
const NormaliseCase kNormaliseCases[] = {
    {".", "", true},
    {"..", "", false},
    {"x..y", "x..y", true},
    {"abc", "abc", true},
    {"C:", "C:", true},
    {"a/./b/../c", "a/c", true},
    {"C:/a/../b/", "C:/b", true},
    {"C:/a/..", "C:/", true},
    {"C:/..", "C:/..", false},
    {"C://a", "C:/a", true},
    {"../a", "../a", false},
    {"a/../../b", "../b", false},
    {"../../a", "../../a", false},
    {"a//b", "a/b", true},
    {"a/b/", "a/b", true},
    {"/a/b", "a/b", true},
    {"./a/.", "a", true},
    {"a/..", "", true},
    {"//server/share/x/../y", "//server/share/y", true},
    {"//server/share/x/..", "//server/share/", true},
    {"//server/share/..", "//server/share/..", false},
    {"//server/x/..", "//server/x/..", false},
    {"//server", "//server", true},
    {"//", "//", true},
};

TEST(CXPath, NormalisePathResolvesDots) {
  for (const NormaliseCase& row : kNormaliseCases) {
    SCOPED_TRACE(row.path);
    CXString path = row.path;
    EXPECT_EQ(NormalisePath(path), row.resolved);
    EXPECT_EQ(Text(path), row.expected);
  }
}

TEST(CXPath, NormalisePathEditMatchesString) {
  for (const NormaliseCase& row : kNormaliseCases) {
    SCOPED_TRACE(row.path);
    CXStringEdit path(CXStringArgument(row.path));
    EXPECT_EQ(NormalisePathEdit(path), row.resolved);
    // The edit must end with the same text and the same result as NormalisePath for every row.
    EXPECT_EQ(std::string(path.AsArgument().AsStringView()), row.expected);
  }
}

TEST(CXPath, NormalisePathOfLongPath) {
  // Longer than the edit's inline buffer, so the output grows onto the heap.
  std::string path = "C:/";
  std::string expected = "C:/";
  for (int i = 0; i < 100; ++i) {
    // Each round adds "dirN/./skip/../", which normalises to "dirN/".
    path += "dir" + std::to_string(i) + "/./skip/../";
    expected += "dir" + std::to_string(i) + "/";
  }
  // A normalised path has no trailing slash, as the "a/b/" row shows.
  expected.pop_back();
  CXString text = Path(path);
  EXPECT_TRUE(NormalisePath(text));
  EXPECT_EQ(Text(text), expected);
}

TEST(CXPath, MakeValidFileName) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a:b", "a_b"},
      {".hidden", "_hidden"},
      {"..x", "_.x"},
      {"con", "_con"},
      {"Com1.log", "_Com1.log"},
      {"aux.dat", "_aux.dat"},
      {"nul.tar.gz", "_nul.tar.gz"},
      {"name.", "name._"},
      {"x?", "x_"},
      {"/:\\\"*<>?|", "_________"},
      {"a\tb\x7f", "a_b_"},
      {"\xc3\xbc.txt", "__.txt"},
      {"", "Untitled"},
      {nullptr, "Untitled"},
      {"console", "console"},
      {"CONIN$", "CONIN$"},
      {"COM0", "COM0"},
      {"a b-c_d~(1)", "a b-c_d~(1)"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text ? row.text : "(null)");
    // Each invalid character becomes "_": reserved punctuation, controls including tab and DEL,
    // and each byte of a non-ASCII character, so the two-byte "\xc3\xbc" gives "__". Only a
    // leading dot is replaced ("..x" gives "_.x"). A trailing dot gets "_" appended. Reserved
    // device names get a "_" prefix. Empty or null gives "Untitled".
    EXPECT_EQ(Text(MakeValidFileName(row.text)), row.expected);
  }
}

TEST(CXPath, IsReservedDeviceName) {
  const struct {
    const char* name;
    bool reserved;
  } cases[] = {
      {"nul.tar.gz", true}, {"LPT1", true},     {"lpt9.x", true}, {"AUX", true},   {"PRN.", true},
      {"CoM5", true},       {"console", false}, {"com10", false}, {"COM0", false}, {"LPT0", false},
      {"CONIN$", false},    {"au", false},      {"", false},      {"NUL_", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Case is ignored, and only the part before the first dot is compared, so "nul.tar.gz" is
    // reserved. COM and LPT count only with digits 1 to 9. Longer names such as "NUL_", "console"
    // or "CONIN$" are not reserved.
    EXPECT_EQ(IsReservedDeviceName(row.name), row.reserved);
  }
}

TEST(CXPath, MakeRelativePath) {
  const struct {
    const char* path;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"C:/d/f.txt", "C:/d", "f.txt"},     {"C:/d/f.txt", "C:/d/", "f.txt"},
      {"C:/d/e/f.txt", "C:/d", "e/f.txt"}, {"C:/d/f.txt", "c:/d", ""},
      {"C:/dx/f.txt", "C:/d", ""},         {"C:/d", "C:/d", ""},
      {"C:/d/f.txt", "", "C:/d/f.txt"},    {"", "C:/d", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.path) + " in " + row.folder);
    // Returns the remainder below the folder, whether or not the folder has a trailing slash. The
    // match is case-sensitive and must end at a component boundary, so "C:/dx" is not inside
    // "C:/d". The folder itself, a mismatch or an empty path gives "". An empty folder returns the
    // path unchanged.
    EXPECT_EQ(Text(MakeRelativePath(row.path, row.folder)), row.expected);
  }
}

TEST(CXPath, PathToFileURL) {
  const struct {
    const char* path;
    const char* url;
  } cases[] = {
      {"C:/a b", "file:///C%3a/a%20b"},
      {"//srv/a b", "file://srv/a%20b"},
      {"C:/\xc3\xbc/x+y", "file:///C%3a/%c3%bc/x%2by"},
      {"a b", ""},
      {"/x", ""},
      {"", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Text(PathToFileURL(row.path)), row.url);
  }
}

TEST(CXFileSystemPath, ToWindowsPathAddsLongPathPrefixFromThreshold) {
  const std::string drive229 = "C:/" + std::string(226, 'x');
  const std::string drive230 = "C:/" + std::string(227, 'x');
  const std::string network230 = "//srv/sh/" + std::string(221, 'y');
  const std::string relative300 = "rel/" + std::string(296, 'z');
  // 229 characters get no prefix and 230 do, so 230 is the first length that takes "\\?\". A
  // network path takes "\\?\UNC\" in place of its leading slashes. Relative paths never get the
  // prefix, even at 300 characters.
  ASSERT_EQ(drive229.size(), 229u);
  ASSERT_EQ(drive230.size(), 230u);
  ASSERT_EQ(network230.size(), 230u);
  const struct {
    const char* name;
    std::string path;
    std::string expected;
  } cases[] = {
      {"Drive", "C:/a/b", "C:\\a\\b"},
      {"ShortNetwork", "//srv/sh/x", "\\\\srv\\sh\\x"},
      {"Relative", "a/b", "a\\b"},
      {"Drive229", drive229, "C:\\" + std::string(226, 'x')},
      {"Drive230", drive230, "\\\\?\\C:\\" + std::string(227, 'x')},
      {"Network230", network230, "\\\\?\\UNC\\srv\\sh\\" + std::string(221, 'y')},
      {"Relative300", relative300, "rel\\" + std::string(296, 'z')},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Text(CXFileSystem::ToWindowsPath(CXStringArgument(row.path))), row.expected);
    CXString assigned = "old";
    // The overload that writes into an existing string must replace its old content entirely.
    CXFileSystem::ToWindowsPath(CXStringArgument(row.path), assigned);
    EXPECT_EQ(Text(assigned), row.expected);
  }
}

TEST(CXFileSystemPath, ToNativePathIsUTF16OfWindowsForm) {
  const CXStringUTF16 native = CXFileSystem::ToNativePath("C:/d\xc3\xbc/x");
  // The UTF-8 bytes "\xc3\xbc" must become the single UTF-16 unit U+00FC.
  EXPECT_EQ(std::wcscmp(native.c_str(), L"C:\\d\u00fc\\x"), 0);
}

TEST(CXFileSystemPath, FromWindowsPath) {
  const struct {
    const char* name;
    std::string path;
    const char* expected;
  } cases[] = {
      {"LongDrive", "\\\\?\\C:\\a", "C:/a"},
      {"LongNetworkLowerCase", "\\\\?\\unc\\srv\\sh", "//srv/sh"},
      {"LongNetwork", "\\\\?\\UNC\\srv\\sh\\x", "//srv/sh/x"},
      {"Drive", "C:\\a\\b", "C:/a/b"},
      {"Network", "\\\\srv\\sh", "//srv/sh"},
      {"MixedSeparators", "C:\\a/b", "C:/a/b"},
      {"EndsAtZeroByte", std::string("C:\\a\0junk", 9), "C:/a"},
      {"", "", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Strips "\\?\" and "\\?\UNC\" and restores "//" for network paths; "UNC" may be in any case.
    // Both kinds of separator become "/". The text ends at the first zero byte even when the
    // string is longer.
    EXPECT_EQ(Text(CXFileSystem::FromWindowsPath(CXStringArgument(row.path))), row.expected);
  }
}

TEST(CXFileSystemPath, FromNativePath) {
  EXPECT_EQ(Text(CXFileSystem::FromNativePath(static_cast<const wchar_t*>(nullptr))), "");
  EXPECT_EQ(Text(CXFileSystem::FromNativePath(L"")), "");
  EXPECT_EQ(Text(CXFileSystem::FromNativePath(L"\\\\?\\C:\\d\u00fc")), "C:/d\xc3\xbc");
  const uint16_t loneSurrogate[] = {'C', ':', '\\', 0xDC00, 'x', 0};
  // A lone low surrogate (0xDC00) cannot be converted, so it becomes "?".
  EXPECT_EQ(Text(CXFileSystem::FromNativePath(loneSurrogate)), "C:/?x");
}

TEST(CXFileSystemPath, WindowsFormRoundTripsAbsolutePaths) {
  const std::string paths[] = {
      "C:/",
      "C:/a/b.txt",
      "//srv/sh/x",
      "C:/" + std::string(300, 'x'),
      "//srv/sh/" + std::string(300, 'y'),
      "D:/d\xc3\xbc/" + std::string(240, 'z'),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path.substr(0, 20));
    const CXString windowsPath = CXFileSystem::ToWindowsPath(CXStringArgument(path));
    // Absolute paths, including those past the long-path threshold and non-ASCII ones, must come
    // back unchanged through both the Windows and the UTF-16 forms.
    EXPECT_EQ(Text(CXFileSystem::FromWindowsPath(windowsPath)), path);
    const CXStringUTF16 native = CXFileSystem::ToNativePath(CXStringArgument(path));
    EXPECT_EQ(Text(CXFileSystem::FromNativePath(native.c_str())), path);
  }
}

}  // namespace
