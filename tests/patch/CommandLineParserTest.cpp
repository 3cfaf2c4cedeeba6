// CommandLineParserTest.cpp - arguments against the program's option table and against a
// table with the kinds the program does not use.
#include "patch/CommandLineParser.h"

#include "patch/ProcessCommandLine.h"
#include "foundation/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One option's state after a parse: whether HasOption finds it, and the value GetValue returns for
// it.
struct Expectation {
  const char* option;
  bool present;
  const char* value;  // GetValue with the default "<none>".
};

// understood is what Parse returns for the row; the expectations are checked even when it is
// false, because the parser keeps what it could take.
struct ParseCase {
  const char* name;
  std::vector<const char*> arguments;  // After the program name.
  bool understood;
  std::vector<Expectation> expectations;
};

// Each row gets a fresh parser with the table set and a fixed program name in front as argv[0];
// every expectation is then checked under its own trace.
void RunCases(const CommandLineOption* table, const std::vector<ParseCase>& cases) {
  for (const ParseCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<const char*> argv = {"dorvane.exe"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    CommandLineParser parser;
    parser.SetOptions(table);
    EXPECT_EQ(parser.Parse(static_cast<int>(argv.size()), argv.data()), row.understood);
    for (const Expectation& expectation : row.expectations) {
      SCOPED_TRACE(expectation.option);
      EXPECT_EQ(parser.HasOption(expectation.option), expectation.present);
      EXPECT_EQ(Text(parser.GetValue(expectation.option, "<none>")), expectation.value);
    }
  }
}

TEST(CommandLineParser, ProgramOptions) {
  // A false result still keeps what was parsed: a repeated option keeps its first value, an
  // unknown option is dropped while later ones still count, and "-1" is taken as an option, which
  // leaves escalationstage without a value. Values that come after several options go to them in
  // the order the options came, so target takes A and locale B.
  RunCases(
      CommandLineOptionTable,
      {
          {"ValueThenFlag",
           {"--target", "D:/Apps/Host", "--start"},
           true,
           {{"target", true, "D:/Apps/Host"}, {"start", true, ""}}},
          {"ValuesInOptionOrder",
           {"--target", "--locale", "A", "B"},
           true,
           {{"target", true, "A"}, {"locale", true, "B"}}},
          {"RepeatKeepsFirst", {"--target", "A", "--target", "B"}, false, {{"target", true, "A"}}},
          {"RepeatedFlag", {"--start", "--start"}, false, {{"start", true, ""}}},
          {"NamesAreCaseSensitive", {"--Start"}, false, {{"start", false, "<none>"}}},
          {"NoOneCharacterNames", {"-s"}, false, {{"start", false, "<none>"}}},
          {"EqualsSignIsPartOfName", {"--target=C:/x"}, false, {{"target", false, "<none>"}}},
          {"LoneDashIgnored", {"-", "--uninstall"}, true, {{"uninstall", true, ""}}},
          {"DoubleDashAlone", {"--"}, false, {}},
          {"OptionLeftWithoutValue", {"--target"}, false, {{"target", true, ""}}},
          {"DashValueIsAnOption",
           {"--escalationstage", "-1"},
           false,
           {{"escalationstage", true, ""}}},
          {"EmptyArgumentIsAValue",
           {"--locale", "", "--start"},
           true,
           {{"locale", true, ""}, {"start", true, ""}}},
          {"ValueWithoutOption", {"C:/x"}, false, {{"target", false, "<none>"}}},
          {"UnknownOptionDropped",
           {"--bogus", "--target", "T"},
           false,
           {{"target", true, "T"}, {"bogus", false, "<none>"}}},
      });
}

// Kinds, required and repeatable rows and a catch-all, which the program's own table has none of.
const CommandLineOption kKindsTable[] = {
    {"o", CommandLineOptionKind::NextArgument, ""},
    {"f", CommandLineOptionKind::Flag, ""},
    {"v", CommandLineOptionKind::LaterArgument, ""},
    {"must", CommandLineOptionKind::Flag | CommandLineOptionKind::Required, ""},
    {"many", CommandLineOptionKind::LaterArgument | CommandLineOptionKind::Repeatable, ""},
    {"", CommandLineOptionKind::Repeatable, ""},
    {nullptr, 0, nullptr},
};

// In this table a one-character name is found after either '-' or '--'. An attached value counts
// for the NextArgument and LaterArgument rows, but "-fx" still sets f while failing the parse. A
// missing Required row fails the parse. Arguments that no option takes go to the catch-all row
// named "", whose GetValue gives the first of them, just as the repeatable many gives A of A and
// B.
TEST(CommandLineParser, KindsAndCatchAll) {
  RunCases(kKindsTable,
           {
               {"AttachedValue", {"--must", "-ovalue"}, true, {{"o", true, "value"}}},
               {"NextArgumentEvenWithDash",
                {"-o", "--must"},
                false,
                {{"o", true, "--must"}, {"must", false, "<none>"}}},
               {"NextArgumentMissing", {"--must", "--o"}, false, {{"o", true, ""}}},
               {"FlagWithAttachedValueStillCounts", {"--must", "-fx"}, false, {{"f", true, ""}}},
               {"ShortLaterArgumentAttached",
                {"--must", "-vA", "B"},
                true,
                {{"v", true, "A"}, {"", true, "B"}}},
               {"RequiredMissing", {"-f"}, false, {{"must", false, "<none>"}}},
               {"RepeatableKeepsBoth",
                {"--must", "--many", "--many", "A", "B"},
                true,
                {{"many", true, "A"}}},
               {"CatchAllTakesLeftovers",
                {"x", "--must", "y"},
                true,
                {{"", true, "x"}, {"must", true, ""}}},
           });
}

TEST(CommandLineParser, SetOptionsForgetsEarlierEntries) {
  const char* argv[] = {"dorvane.exe", "--start"};
  CommandLineParser parser;
  parser.SetOptions(CommandLineOptionTable);
  EXPECT_TRUE(parser.Parse(2, argv));
  // Entries stay across parses: the same flag again is a repeat.
  EXPECT_FALSE(parser.Parse(2, argv));
  parser.SetOptions(CommandLineOptionTable);
  // SetOptions drops the entries of earlier parses, so the same flag parses again without counting
  // as a repeat.
  EXPECT_FALSE(parser.HasOption("start"));
  EXPECT_TRUE(parser.Parse(2, argv));
  // FindOption returns the table row itself, here the third one; a prefix such as "sta" finds
  // nothing.
  EXPECT_EQ(parser.FindOption("start"), &CommandLineOptionTable[2]);
  EXPECT_EQ(parser.FindOption("sta"), nullptr);
}

}  // namespace
