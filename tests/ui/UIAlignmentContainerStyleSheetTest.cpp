// UIAlignmentContainerStyleSheetTest.cpp - the container's style sheet: rules by "#"-joined
// class names, later rules winning key by key, and text-style names answering alone.
#include "ui/UIAlignmentContainerStyleSheet.h"

#include "datanodes/DNTranslator.h"
#include "datanodes/DNValue.h"
#include "io/TextConfig.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Registers the data-node translators before parsing the text, then builds the sheet from the
// values of the "stylesheet" and "text-styles" children; Adopt takes over the new sheet without
// adding a reference.
CXRefPtr<CXStyleSheet> SheetFromText(const char* text) {
  InitialiseDNTranslators();
  const DNValueRef description = TextConfig::ReadFromString(CXString(CXStringArgument(text)));
  return CXRefPtr<CXStyleSheet>::Adopt(new CXStyleSheetUIAlignmentContainer(
      description->FindChild(DNData::FromString("stylesheet"))->GetValue(),
      description->FindChild(DNData::FromString("text-styles"))->GetValue()));
}

// Adds the names in the order given, so each row's query lists its class names exactly as written.
CXStyleSheet::Query QueryOf(std::initializer_list<const char*> names) {
  CXStyleSheet::Query query;
  for (const char* name : names) {
    query.AddName(CXString(CXStringArgument(name)));
  }
  return query;
}

// -1 marks a key the lookup did not return, distinct from every value the descriptions here set,
// which are all positive.
constexpr int32_t kAbsent = -1;

int32_t IntOf(const CXStyleSheet::ValueMap& values, const char* name) {
  const CXString key{CXStringArgument(name)};
  // Checks HasKey first so a missing key yields kAbsent instead of whatever GetInt returns for it.
  return values.HasKey(key) ? values.GetInt(key) : kAbsent;
}

constexpr char kDescription[] =
    "stylesheet\n"
    "{\n"
    "  \"hyperlink#desktop\"\n"
    "  {\n"
    "    text-color 1\n"
    "    underline 1\n"
    "  }\n"
    "  hyperlink\n"
    "  {\n"
    "    text-color 2\n"
    "  }\n"
    "  link\n"
    "  {\n"
    "    text-color 9\n"
    "  }\n"
    "}\n"
    "text-styles\n"
    "{\n"
    "  Title\n"
    "  {\n"
    "    size 20\n"
    "  }\n"
    "}\n";

// Trace for hyperlink plus desktop: "hyperlink#desktop" gives text-color 1 and underline 1, then
// the later "hyperlink" rule replaces only text-color with 2, leaving 2, 1 and no size.
TEST(CXStyleSheetUIAlignmentContainer, RulesApplyWhenAllTheirNamesMatch) {
  const CXRefPtr<CXStyleSheet> sheet = SheetFromText(kDescription);
  const struct {
    const char* name;
    CXStyleSheet::Query query;
    int32_t textColor;
    int32_t underline;
    int32_t size;
  } cases[] = {
      // Both hyperlink rules match: the later one's colour, the earlier one's other keys.
      {"HyperlinkOnDesktop", QueryOf({"hyperlink", "desktop"}), 2, 1, kAbsent},
      {"LinkIsNotHyperlink", QueryOf({"link", "desktop"}), 9, kAbsent, kAbsent},
      {"HyperlinkWithoutDesktop", QueryOf({"hyperlink"}), 2, kAbsent, kAbsent},
      // A text-style name answers that style alone, none of the rules.
      {"TextStyleName", QueryOf({"Title", "hyperlink", "desktop"}), kAbsent, kAbsent, 20},
      {"NoMatch", QueryOf({"button", "desktop"}), kAbsent, kAbsent, kAbsent},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CXStyleSheet::ValueMap values = sheet->Lookup(row.query);
    EXPECT_EQ(IntOf(values, "text-color"), row.textColor);
    EXPECT_EQ(IntOf(values, "underline"), row.underline);
    EXPECT_EQ(IntOf(values, "size"), row.size);
  }
  // The description holds rules, so the sheet reports content even though one query matches none.
  EXPECT_FALSE(sheet->IsEmpty());
}

TEST(CXStyleSheetUIAlignmentContainer, EmptyDescriptionAnswersNothing) {
  // The text has neither a "stylesheet" nor a "text-styles" section, so every query comes back
  // empty.
  const CXRefPtr<CXStyleSheet> sheet = SheetFromText("other 1\n");
  EXPECT_TRUE(sheet->Lookup(QueryOf({"hyperlink", "desktop"})).IsEmpty());
}

// "a##b" splits into "a", an empty name and "b"; no query name is empty, so x never appears, while
// "a#b" matches and gives y 2.
TEST(CXStyleSheetUIAlignmentContainer, RuleWithEmptyNameInTheMiddleNeverMatches) {
  const CXRefPtr<CXStyleSheet> sheet = SheetFromText(
      "stylesheet\n{\n  \"a##b\"\n  {\n    x 1\n  }\n  \"a#b\"\n  {\n    y 2\n  }\n}\n");
  const CXStyleSheet::ValueMap values = sheet->Lookup(QueryOf({"a", "b"}));
  EXPECT_EQ(IntOf(values, "x"), kAbsent);
  EXPECT_EQ(IntOf(values, "y"), 2);
}

}  // namespace
