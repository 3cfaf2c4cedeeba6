// LoadPatchConfigAndLocaleTest.cpp - the choice of the locale among the configured codes.
#include "wizard/LoadPatchConfigAndLocale.h"

#include "io/CXLocalisation.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The cases give the order: a preferred language matched against codes written with an underscore
// ("fr-FR" picks "fr_FR"), else "en", else the first code, and an empty choice when no codes are
// configured.
TEST(LoadPatchConfigAndLocale, ChoosesPreferredThenEnglishThenFirst) {
  const struct {
    const char* name;
    std::vector<CXString> codes;
    std::vector<CXString> preferred;  // The user's languages, most preferred first.
    const char* chosen;
  } cases[] = {
      {"NoCodes", {}, {"de-DE"}, ""},
      {"NeitherMatches", {"de", "fr"}, {"ja-JP"}, "de"},
      {"EnglishWhenNoneMatches", {"de", "fr", "en"}, {"ja-JP"}, "en"},
      {"PreferredMatch", {"en", "de_DE", "fr_FR"}, {"fr-FR", "de-DE"}, "fr_FR"},
      {"SecondPreferredMatch", {"en", "de_DE"}, {"fr-FR", "de-DE"}, "de_DE"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Chains the two calls, feeding the matches into the choice.
    EXPECT_EQ(Text(ChooseLocaleCode(row.codes, MatchUILanguages(row.codes, row.preferred))),
              row.chosen);
  }
}

}  // namespace
