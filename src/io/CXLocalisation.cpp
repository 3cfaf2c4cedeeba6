// CXLocalisation.cpp - the localisation table, argument filling and reference expansion.
#include "io/CXLocalisation.h"

#include "io/CXPath.h"
#include "datanodes/DNValue.h"
#include "foundation/CXMutex.h"
#include "foundation/CXStringEdit.h"
#include "foundation/CXStringFormat.h"
#include "foundation/CXStringUTF16.h"
#include "foundation/CXTextUtilities.h"
#include "foundation/CXUnicode.h"

#include <windows.h>

#include <cwchar>
#include <map>
#include <string_view>
#include <utility>

namespace {

// The single instance lives behind GetTable; LookupLocalisedString and LoadLocalisationTable are
// the only code here that lock it.
struct LocalisationTable {
  CXMutex lock;                        // A leaf: nothing else is locked or called while it is held.
  std::map<CXString, CXString> texts;  // Guarded by lock.
};

// Made on first use (thread-safe) and kept until exit: texts may be looked up from static
// destructors.
LocalisationTable& GetTable() {
  // A pointer that is never deleted, not a static object: no destructor runs at exit, so a lookup
  // from another static's destructor still finds a live map.
  static LocalisationTable* table = new LocalisationTable;
  return *table;
}

// One part of a reference: the key (no name), or an argument, named or not.
struct ReferencePart {
  // Empty for the key and for unnamed arguments; both views point into the text that was parsed.
  std::string_view name;
  std::string_view value;
};

// Parses the reference whose "$(" is at start. False when the text ends before its ')';
// otherwise end is the index of that ')'.
bool ParseReference(std::string_view text,
                    size_t start,
                    std::vector<ReferencePart>& parts,
                    size_t& end) {
  // Cleared because ExpandLocalisedReferences reuses one vector for every reference it parses.
  parts.clear();
  // Skips the "$(" itself.
  size_t i = start + 2;
  // The key: parentheses in it are not counted, the first ')' ends the reference.
  const size_t keyStart = i;
  while (i < text.size() && text[i] != ',' && text[i] != ')') {
    ++i;
  }
  if (i >= text.size()) {
    return false;
  }
  // The key is always parts[0], so callers can index it without checking.
  parts.push_back({std::string_view(), text.substr(keyStart, i - keyStart)});
  if (text[i] == ')') {
    end = i;
    return true;
  }
  ++i;  // Past the ','.
  for (;;) {
    const size_t argumentStart = i;
    size_t equals = std::string_view::npos;
    // Counts nested parentheses, so in "$(k,x=(1,2),y)" the argument "x=(1,2)" is kept whole: its
    // ',' and ')' are at depth 1.
    int depth = 0;
    while (i < text.size()) {
      const char byte = text[i];
      if (byte == '(') {
        ++depth;
      } else if (byte == ')') {
        if (depth == 0) {
          break;
        }
        --depth;
      } else if (byte == ',' && depth == 0) {
        break;
      } else if (byte == '=' && depth == 0 && equals == std::string_view::npos) {
        equals = i;
      }
      ++i;
    }
    // The text ran out inside an argument, for example an unbalanced "(" that swallowed the
    // closing ')'.
    if (i >= text.size()) {
      return false;
    }
    const std::string_view argument = text.substr(argumentStart, i - argumentStart);
    if (equals == std::string_view::npos) {
      parts.push_back({std::string_view(), argument});
    } else {
      const size_t nameLength = equals - argumentStart;
      // For "x=5" at argumentStart 4 with '=' at 5: nameLength is 1, the name is "x" and the value
      // is "5".
      parts.push_back({argument.substr(0, nameLength), argument.substr(nameLength + 1)});
    }
    if (text[i] == ')') {
      end = i;
      return true;
    }
    ++i;  // Past the ','.
  }
}

// Passes an explicit length because a view into the middle of a text is not zero-terminated.
CXStringArgument ArgumentOf(std::string_view view) {
  return CXStringArgument(view.data(), static_cast<int64_t>(view.size()));
}

// "en_US" gives "en-US", "fil_PH" gives "fil-PH"; other lengths give the empty string.
CXString NormaliseLanguageCode(const CXString& code) {
  // Characters are taken by position only; the separator at index 2 or 3 is never checked, so
  // "en.US" also gives "en-US".
  const char* text = code.GetData();
  switch (code.GetLength()) {
    case 5:
      return FormatString("%c%c-%c%c", text[0], text[1], text[3], text[4]);
    case 6:
      return FormatString("%c%c%c-%c%c", text[0], text[1], text[2], text[4], text[5]);
    default:
      return CXString();
  }
}

}  // namespace

// Returns a copy made under the lock, so the result stays valid if the table is reloaded later.
CXString LookupLocalisedString(const CXString& key) {
  LocalisationTable& table = GetTable();
  CXMutexLocker locker(&table.lock);
  const auto found = table.texts.find(key);
  return found != table.texts.end() ? found->second : key;
}

CXString LocaliseWithArguments(const CXString& key, const CXLocalisationArguments& arguments) {
  CXStringEdit text = CXStringEdit::FromString(LookupLocalisedString(key));
  SubstituteLocalisationArguments(text, arguments);
  return FromEdit(text);
}

void SubstituteLocalisationArguments(CXStringEdit& text, const CXLocalisationArguments& arguments) {
  // Starts at the last argument, so for an empty list n starts at 0 and the loop body never runs.
  for (size_t n = arguments.size(); n >= 1; --n) {
    const CXString token = FormatString("$%u", static_cast<uint32_t>(n));
    static_cast<void>(text.ReplaceAll(token, arguments[n - 1]));  // A marker may be absent.
  }
}

void LoadLocalisationTable(const DNValueRef& folder) {
  // Read the tree first: data nodes take the ReferenceLock, and the table lock is a leaf.
  std::vector<std::pair<CXString, CXString>> entries;
  for (DNIteratorRef child = folder->Begin(); !child->IsAtEnd(); child->Next()) {
    // A child whose value is not a string is stored as the empty text, and one whose key is not a
    // string is stored under the empty key.
    const CXString value = child->GetValue()->GetData().GetString(CXString());
    CXStringEdit text;
    NormaliseLineEndings(text, value, "\n");
    entries.emplace_back(child->GetKey()->GetString(CXString()), FromEdit(text));
  }
  LocalisationTable& table = GetTable();
  CXMutexLocker locker(&table.lock);
  for (auto& [key, text] : entries) {
    // Assignment overwrites the text of an existing key, so the last load wins.
    table.texts[key] = std::move(text);
  }
}

CXLocalisedStringRecursionGuard::CXLocalisedStringRecursionGuard(
    const CXLocalisedStringRecursionGuard* enclosing,
    CXString key)
    : m_enclosing(enclosing), m_key(std::move(key)) {}

// Walks the chain from this level outwards, so the cost grows with the depth of nesting.
bool CXLocalisedStringRecursionGuard::Contains(const CXString& text) const {
  for (const CXLocalisedStringRecursionGuard* guard = this; guard != nullptr;
       guard = guard->m_enclosing) {
    if (guard->m_key.Equals(text)) {
      return true;
    }
  }
  return false;
}

void ExpandLocalisedReferences(CXString& text,
                               const CXLocalisedStringResolver& resolver,
                               const CXLocalisedStringRecursionGuard* guard) {
  // Returns early so text without any "$(" is never copied.
  if (FindTextInView(text, "$(", 0) < 0) {
    return;
  }
  CXStringEdit working = CXStringEdit::FromString(text);
  std::vector<ReferencePart> parts;
  int64_t start = FindTextInView(working.AsArgument(), "$(", 0);
  while (start >= 0) {
    // The parts are views of this copy, which Replace below leaves alone.
    const CXString reference(working.AsArgument());
    const std::string_view view = reference.AsArgument().AsStringView();
    size_t end = 0;
    // An unparsable "$(" stays in the text; the search resumes two characters later so the same
    // marker is not found again.
    if (!ParseReference(view, static_cast<size_t>(start), parts, end)) {
      start = FindTextInView(working.AsArgument(), "$(", start + 2);
      continue;
    }
    // The index just past ')' in the unchanged copy, which is still the first index after the
    // reference in working until Replace runs.
    const int64_t next = static_cast<int64_t>(end) + 1;  // After the reference, unchanged.
    CXStringEdit replacement;
    // Only the form with exactly one argument is an escape, and a named argument inserts just its
    // value; "$(ESCAPE,a,b)" goes to the resolver under the key "$(ESCAPE)".
    if (parts[0].value == "ESCAPE" && parts.size() == 2) {
      replacement.AppendArgument(ArgumentOf(parts[1].value));
    } else {
      // The arguments are dropped from the key, so "$(greet,Ann)" is resolved and guarded as
      // "$(greet)".
      const CXString key = FormatString("$(%s)", ArgumentOf(parts[0].value));
      if (guard != nullptr && guard->Contains(key)) {
        start = FindTextInView(working.AsArgument(), "$(", next);
        continue;
      }
      // The resolver gets the guard this call received; creating a guard for the key is left to
      // the resolver.
      if (!resolver(key, replacement, guard)) {
        start = FindTextInView(working.AsArgument(), "$(", next);
        continue;
      }
      // Part i, when unnamed, fills "$(i-1)". For "$(greet,Ann,x=5)", "$(x)" becomes "5" and then
      // "$0" becomes "Ann". Going downwards fills "$10" before "$1" could match its start.
      for (size_t i = parts.size() - 1; i >= 1; --i) {
        const CXString token = parts[i].name.empty()
                                   ? FormatString("$%u", static_cast<uint32_t>(i - 1))
                                   : FormatString("$(%s)", ArgumentOf(parts[i].name));
        static_cast<void>(replacement.ReplaceAll(token, ArgumentOf(parts[i].value)));
      }
    }
    // Replaces the whole reference, from "$(" through ')'.
    working.Replace(start, next - start, replacement.AsArgument());
    // For a 10-character reference at index 4 replaced by 3 characters, the search resumes at 7.
    start = FindTextInView(working.AsArgument(), "$(", start + replacement.GetLength());
  }
  // The copy is written back once, after every reference has been handled.
  AssignEdit(text, working);
}

std::vector<CXString> MatchUILanguages(const std::vector<CXString>& codes,
                                       const std::vector<CXString>& preferredLanguages) {
  std::vector<CXString> normalised;
  for (const CXString& code : codes) {
    CXString form = NormaliseLanguageCode(code);
    if (form.IsNotEmpty()) {
      normalised.push_back(std::move(form));
    }
  }
  std::vector<CXString> matches;
  // The outer loop runs over the preferred languages, so the result follows the user's order, and
  // break keeps only the first code that matches each language.
  for (const CXString& language : preferredLanguages) {
    for (const CXString& code : normalised) {
      if (EqualsNoCase(code, language)) {
        matches.push_back(code);
        break;
      }
    }
  }
  return matches;
}

std::vector<CXString> MatchPreferredUILanguages(const std::vector<CXString>& codes) {
  ULONG languageCount = 0;
  ULONG length = 0;
  // The first call, with a null buffer, only asks for the needed length in wide characters; a
  // failure means the system cannot tell.
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &languageCount, nullptr, &length)) {
    return std::vector<CXString>();
  }
  // One extra zero beyond the reported length, so the walk below always finds a final empty name.
  std::vector<wchar_t> names(length + 1, L'\0');
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &languageCount, names.data(), &length)) {
    return std::vector<CXString>();
  }
  // Zero-terminated names, ending with an empty one.
  std::vector<CXString> preferred;
  // Each name is followed by its own zero; the step skips over that zero to the start of the next
  // name.
  for (const wchar_t* name = names.data(); *name != L'\0'; name += std::wcslen(name) + 1) {
    preferred.push_back(CXStringUTF16::FromWideText(name).ToUTF8());
  }
  return MatchUILanguages(codes, preferred);
}

void PushLocalisationStrArgument(CXLocalisationArguments& arguments, const CXString& text) {
  arguments.push_back(text);
}

void PushLocalisationStrStrArguments(CXLocalisationArguments& arguments,
                                     const CXString& first,
                                     const CXString& second) {
  arguments.push_back(first);
  arguments.push_back(second);
}

void PushLocalisationPathArgument(CXLocalisationArguments& arguments, CXStringArgument path) {
  // Shown in Windows form so messages name the path as the user sees it.
  arguments.push_back(CXFileSystem::ToWindowsPath(path));
}

void PushLocalisationPathPathArguments(CXLocalisationArguments& arguments,
                                       CXStringArgument first,
                                       CXStringArgument second) {
  arguments.push_back(CXFileSystem::ToWindowsPath(first));
  arguments.push_back(CXFileSystem::ToWindowsPath(second));
}

void PushLocalisationPathStrStrArguments(CXLocalisationArguments& arguments,
                                         CXStringArgument path,
                                         const CXString& first,
                                         const CXString& second) {
  arguments.push_back(CXFileSystem::ToWindowsPath(path));
  arguments.push_back(first);
  arguments.push_back(second);
}

void PushLocalisationInt64Int64Arguments(CXLocalisationArguments& arguments,
                                         int64_t first,
                                         int64_t second) {
  // Cast to long long to match %lld whatever int64_t is defined as.
  arguments.push_back(FormatString("%lld", static_cast<long long>(first)));
  arguments.push_back(FormatString("%lld", static_cast<long long>(second)));
}

CXString Localise1Str(const CXString& key, const CXString& first) {
  CXLocalisationArguments arguments;
  PushLocalisationStrArgument(arguments, first);
  return LocaliseWithArguments(key, arguments);
}

CXString Localise2Str(const CXString& key, const CXString& first, const CXString& second) {
  CXLocalisationArguments arguments;
  PushLocalisationStrStrArguments(arguments, first, second);
  return LocaliseWithArguments(key, arguments);
}

CXString Localise1Path(const CXString& key, CXStringArgument path) {
  CXLocalisationArguments arguments;
  PushLocalisationPathArgument(arguments, path);
  return LocaliseWithArguments(key, arguments);
}

CXString Localise2Path(const CXString& key, CXStringArgument first, CXStringArgument second) {
  CXLocalisationArguments arguments;
  PushLocalisationPathPathArguments(arguments, first, second);
  return LocaliseWithArguments(key, arguments);
}
