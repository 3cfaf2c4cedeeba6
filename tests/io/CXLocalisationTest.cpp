/*
 * Tests the localisation layer: loading a string table from text configuration, looking keys up,
 * filling numbered $N markers, expanding $(...) references through a caller-supplied resolver, and
 * matching language codes against the user's preferred UI languages. The table persists between
 * loads, since a later load keeps the keys it does not name. For that reason the table tests load
 * their own texts before looking anything up, and the missing-key test uses only keys that no test
 * loads. The reference tests pass their own resolvers instead of using the table.
 */
#include "io/CXLocalisation.h"

#include "io/TextConfig.h"
#include "datanodes/DNData.h"
#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "foundation/CXStringEdit.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The locale texts of a configuration, as the installer wizard has them: one folder per
// language under "locales".
void LoadLocale(const char* configuration, const char* language) {
  InitialiseDNTranslators();
  const DNValueRef config = TextConfig::ReadFromString(configuration);
  // The FindChild chain expects both "locales" and the requested language to be present; every
  // configuration in these tests provides them.
  LoadLocalisationTable(config->FindChild(DNData::FromString("locales"))
                            ->GetValue()
                            ->FindChild(DNData::FromString(language))
                            ->GetValue());
}

// Keeps the given order, so the first text fills $1, the second $2, and so on.
CXLocalisationArguments Arguments(std::initializer_list<const char*> texts) {
  CXLocalisationArguments arguments;
  for (const char* text : texts) {
    arguments.push_back(text);
  }
  return arguments;
}

TEST(CXLocalisation, MissingKeyGivesTheKeyItself) {
  // An unknown key comes back unchanged, and Localise1Str still fills $1 inside it, which gives
  // "$no_such_key_x".
  EXPECT_EQ(Text(LookupLocalisedString("$no_such_key")), "$no_such_key");
  EXPECT_EQ(Text(Localise1Str("$no_such_key_$1", "x")), "$no_such_key_x");
}

TEST(CXLocalisation, TableComesFromTheLocaleTexts) {
  LoadLocale(
      "locales {\n"
      "  en {\n"
      "    \"$greeting\" \"Hello, $1!\"\n"
      "    \"$lines\" \"one\r\ntwo\rthree\n\rfour\"\n"
      "    \"$Case\" \"upper\"\n"
      "  }\n"
      "  de { \"$greeting\" \"Hallo, $1!\" }\n"
      "}\n",
      "en");
  EXPECT_EQ(Text(LookupLocalisedString("$greeting")), "Hello, $1!");
  // CRLF, a lone CR and LF followed by CR each become a single "\n".
  EXPECT_EQ(Text(LookupLocalisedString("$lines")), "one\ntwo\nthree\nfour");
  EXPECT_EQ(Text(LookupLocalisedString("$case")), "$case");  // Keys match exactly.
  EXPECT_EQ(Text(Localise1Str("$greeting", "Ada")), "Hello, Ada!");

  // A later load replaces texts and keeps the keys it does not name.
  LoadLocale("locales { de { \"$greeting\" \"Hallo, $1!\" } }", "de");
  EXPECT_EQ(Text(LookupLocalisedString("$greeting")), "Hallo, $1!");
  // "$Case" came only from the earlier "en" load, and it survives the "de" load.
  EXPECT_EQ(Text(LookupLocalisedString("$Case")), "upper");
}

TEST(CXLocalisation, NumberedArgumentsAreFilled) {
  const struct {
    const char* name;
    const char* text;
    CXLocalisationArguments arguments;
    const char* expected;
  } cases[] = {
      {"TenBeforeOne", "$1 of $10",
       Arguments({"a", "b", "c", "d", "e", "f", "g", "h", "i", "tenth"}), "a of tenth"},
      {"NoArguments", "$1 of $2", Arguments({}), "$1 of $2"},
      {"MissingMarker", "only $2", Arguments({"a", "b", "c"}), "only b"},
      {"Repeated", "$1-$1", Arguments({"x"}), "x-x"},
      // A later argument that brings in a lower marker is filled by the later pass.
      {"LowerMarkerInAnArgument", "[$2]", Arguments({"one", "two and $1"}), "[two and one]"},
      {"HigherMarkerInAnArgumentStays", "[$1]", Arguments({"has $2", "two"}), "[has $2]"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    CXStringEdit text(CXStringArgument(row.text));
    // The expected rows imply that markers are filled from the highest number down. "$10" is
    // replaced before "$1" could match its first two characters. A lower marker brought in by an
    // argument is still filled, but a higher one is left as text.
    SubstituteLocalisationArguments(text, row.arguments);
    EXPECT_EQ(Text(text), row.expected);
  }
}

TEST(CXLocalisation, WrappersFormatTheirArguments) {
  LoadLocale(
      "locales { en {\n"
      "  \"$copy\" \"Copying $1 to $2\"\n"
      "  \"$one\" \"File $1\"\n"
      "  \"$pair\" \"$1 + $2\"\n"
      "} }",
      "en");
  // Path wrappers turn forward slashes into backslashes before inserting the argument.
  EXPECT_EQ(Text(Localise2Path("$copy", "C:/a/b.txt", "D:/c")), "Copying C:\\a\\b.txt to D:\\c");
  EXPECT_EQ(Text(Localise1Path("$one", "C:/x y/z")), "File C:\\x y\\z");
  EXPECT_EQ(Text(Localise2Str("$pair", "left", "right")), "left + right");

  CXLocalisationArguments arguments;
  // Both values are written in decimal with their sign; 8589934592 is 2^33, so it checks that
  // values beyond 32 bits are not truncated.
  PushLocalisationInt64Int64Arguments(arguments, -5, 8589934592);
  EXPECT_EQ(Text(LocaliseWithArguments("$pair", arguments)), "-5 + 8589934592");
  arguments.clear();
  // Pushes three arguments in order, converting only the first one to backslash form.
  PushLocalisationPathStrStrArguments(arguments, "C:/p", "s", "t");
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(Text(arguments[0]), "C:\\p");
  EXPECT_EQ(Text(arguments[2]), "t");
}

// A resolver over a fixed table that records the references it was asked for.
struct TableResolver {
  std::map<std::string, std::string> texts;
  std::vector<std::string> asked;

  // The lambda captures this, so it must not outlive the resolver. It records every reference,
  // even unknown ones. A false return leaves the reference text in place, as the "Refused" row
  // shows. The guard is ignored.
  CXLocalisedStringResolver Get() {
    return [this](const CXString& reference, CXStringEdit& text,
                  const CXLocalisedStringRecursionGuard*) {
      asked.push_back(Text(reference));
      const auto found = texts.find(Text(reference));
      if (found == texts.end()) {
        return false;
      }
      text.AppendArgument(found->second);
      return true;
    };
  }
};

TEST(CXLocalisation, ReferencesAreExpanded) {
  const struct {
    const char* name;
    const char* text;
    const char* expected;
    const char* asked;  // The references the resolver saw, joined by '|'.
  } cases[] = {
      {"Plain", "a $(k) b", "a K-TEXT b", "$(k)"},
      {"NamedAndUnnamed", "$(args,x=1,y)", "x is 1, second is y, first is $0", "$(args)"},
      {"FirstUnnamedFillsZero", "$(args,y)", "x is $(x), second is $1, first is y", "$(args)"},
      {"EscapeKeepsItsText", "$(ESCAPE,a(b,c)d)", "a(b,c)d", ""},
      {"EscapeWithTwoArgumentsIsAReference", "$(ESCAPE,a,b)", "$(ESCAPE,a,b)", "$(ESCAPE)"},
      {"Unterminated", "x $(k", "x $(k", ""},
      {"Refused", "$(unknown) and $(k)", "$(unknown) and K-TEXT", "$(unknown)|$(k)"},
      {"InsertedTextIsNotSearched", "$(nested)", "see $(k)", "$(nested)"},
      {"NestedParenthesesInArguments", "$(args,x=f(1,2),z)",
       "x is f(1,2), second is z, first is $0", "$(args)"},
      {"NoReference", "plain $ text (k)", "plain $ text (k)", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TableResolver resolver;
    resolver.texts = {{"$(k)", "K-TEXT"},
                      {"$(args)", "x is $(x), second is $1, first is $0"},
                      {"$(nested)", "see $(k)"}};
    CXString text = row.text;
    // The resolver receives only "$(name)". Named arguments fill $(name) in the answer. Unnamed
    // arguments fill the $N of their position in the list, counting named ones too: in
    // "$(args,x=1,y)", y is at position 1 and fills $1. An "$(ESCAPE,...)" with exactly one
    // argument gives that argument verbatim without asking the resolver. Nested parentheses in
    // arguments are balanced, and unterminated references are kept.
    ExpandLocalisedReferences(text, resolver.Get(), nullptr);
    EXPECT_EQ(Text(text), row.expected);
    std::string asked;
    for (const std::string& reference : resolver.asked) {
      asked += (asked.empty() ? "" : "|") + reference;
    }
    // An empty string means the resolver was never asked.
    EXPECT_EQ(asked, row.asked);
  }
}

// A resolver that expands its own answer with a guard stops at a reference to itself.
TEST(CXLocalisation, RecursionGuardStopsSelfReference) {
  const std::map<std::string, std::string> texts = {{"$(a)", "A[$(b)]"}, {"$(b)", "B[$(a)]"}};
  int calls = 0;
  CXLocalisedStringResolver resolver;
  resolver = [&](const CXString& reference, CXStringEdit& text,
                 const CXLocalisedStringRecursionGuard* guard) {
    ++calls;
    const auto found = texts.find(Text(reference));
    if (found == texts.end()) {
      return false;
    }
    // Chains onto the caller's guard so that the chain holds every reference currently being
    // expanded.
    const CXLocalisedStringRecursionGuard inner(guard, reference);
    CXString answer = found->second.c_str();
    // The resolver is captured by reference, so the lambda reaches itself through it. $(a) expands
    // $(b), whose "$(a)" is already in the chain and stays as text; that accounts for exactly two
    // calls.
    ExpandLocalisedReferences(answer, resolver, &inner);
    text.AppendArgument(answer);
    return true;
  };
  CXString text = "$(a)";
  ExpandLocalisedReferences(text, resolver, nullptr);
  EXPECT_EQ(Text(text), "A[B[$(a)]]");
  EXPECT_EQ(calls, 2);

  // The guard's own key is left alone without asking the resolver.
  const CXLocalisedStringRecursionGuard guard(nullptr, "$(k)");
  CXString same = "x $(k) y";
  // "$(k)" is absent from the table anyway. The unchanged call count is what shows that the
  // guard's key is skipped before the resolver is asked.
  ExpandLocalisedReferences(same, resolver, &guard);
  EXPECT_EQ(Text(same), "x $(k) y");
  EXPECT_EQ(calls, 2);
}

TEST(CXLocalisation, UILanguagesMatchInTheUsersOrder) {
  const std::vector<CXString> codes = {"en_US", "de", "fr-FR", "fil_PH", "pt_BR"};
  const struct {
    const char* name;
    std::vector<CXString> preferred;
    std::vector<std::string> expected;
  } cases[] = {
      {"UsersOrder", {"fr-FR", "en-US"}, {"fr-FR", "en-US"}},
      {"CaseIgnored", {"EN-us"}, {"en-US"}},
      {"SixCharacters", {"fil-PH"}, {"fil-PH"}},
      {"TwoCharactersNeverMatch", {"de", "pt-BR"}, {"pt-BR"}},
      {"NothingPreferred", {}, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> matches;
    // The results follow the preferred list's order and use the configuration code with "_" turned
    // into "-". The match ignores case. Two-character codes such as "de" never match.
    for (const CXString& code : MatchUILanguages(codes, row.preferred)) {
      matches.push_back(Text(code));
    }
    EXPECT_EQ(matches, row.expected);
  }
}

// The system's own first preferred language, offered in the configuration's spelling.
TEST(CXLocalisation, PreferredUILanguagesComeFromTheSystem) {
  ULONG count = 0;
  ULONG length = 0;
  // The first call, with a null buffer, asks only for the buffer length in characters.
  ASSERT_TRUE(::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length));
  std::vector<wchar_t> names(length + 1);
  ASSERT_TRUE(::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &length));
  std::string first;
  // The buffer holds a null-separated list, so stopping at the first null keeps only the first
  // name. The cast to char assumes that name is ASCII.
  for (const wchar_t* unit = names.data(); *unit != 0; ++unit) {
    first += static_cast<char>(*unit);
  }
  if (first.size() != 5) {
    GTEST_SKIP() << "first preferred language " << first << " has no five-character form";
  }
  std::string spelled = first;
  // Turns a name like "en-US" into the configuration's "en_US" spelling; "xx_YY" comes first so
  // that the order of the result follows the system list, not the argument list.
  spelled[2] = '_';
  const std::vector<CXString> matches =
      MatchPreferredUILanguages({CXString("xx_YY"), CXString(spelled.c_str())});
  ASSERT_FALSE(matches.empty());
  EXPECT_EQ(Text(matches[0]), first);
}

}  // namespace
