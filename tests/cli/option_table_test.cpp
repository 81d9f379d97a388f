/*
 * Drives the table-based option parser and its help text with a small table of three options. The
 * function of each option writes into a Settings object and logs the option's name there, so a
 * test can read back what was applied and in which order. Refusals arrive as ArgumentError, and
 * whatever was applied before one stays in the Settings. Arguments that are not options are
 * refused unless the caller passes a vector to collect them.
 */
#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Problem = cli::ArgumentError::Problem;

struct Settings {
  std::vector<std::string> names;  // the options applied, in order
  std::string path;
  int count = 0;
  bool verbose = false;
};

// A null value name marks a switch. An option with a value name needs a value, and that name, such
// as FILE, becomes the detail of the refusal when the value is missing.
const cli::OptionTable<Settings> kTable = {
    {"Input:",
     {
         {"path", "FILE", "where to read\nfrom, on two lines",
          [](Settings& s, const std::string& v) {
            s.names.push_back("path");
            s.path = v;
          }},
         {"count", "N", "how many",
          [](Settings& s, const std::string& v) {
            // The name is logged before the value is checked, so a refused value still counts as
            // applied: "--path p --count 3" leaves two names behind.
            s.names.push_back("count");
            if (v != "1" && v != "2") {
              throw cli::BadValue("1 or 2, not '" + v + "'");
            }
            // Only "1" and "2" get this far, so std::stoi cannot throw.
            s.count = std::stoi(v);
          }},
     }},
    {"Output:",
     {
         {"verbose", nullptr, "say more",
          [](Settings& s, const std::string& v) {
            s.names.push_back("verbose");
            // Turns true only for an empty string, which lets a test see that a switch is handed
            // no value.
            s.verbose = v.empty();
          }},
     }},
};

TEST(OptionTable, AppliesOptionsInOrderWithTheirValues) {
  Settings settings;
  // The path is set three times, to "a b", to the empty text after "--path=" and to "--x"; the
  // last one wins because each call overwrites the field.
  cli::ParseArguments(
      kTable, {"--verbose", "--path", "a b", "--count=2", "--path=", "--path", "--x"}, settings);
  EXPECT_EQ(settings.names, (std::vector<std::string>{"verbose", "path", "count", "path", "path"}));
  EXPECT_EQ(settings.path, "--x") << "the argument after an option wanting a value is its value";
  EXPECT_EQ(settings.count, 2);
  EXPECT_TRUE(settings.verbose) << "a switch gets no value";
}

// One refused argument list and the error it must give. The detail depends on the problem: a
// suggested option if one is close, the name of the missing value, or the BadValue text; otherwise
// it is empty.
struct BadCase {
  std::vector<std::string> args;
  Problem problem;
  std::string argument;
  std::string detail;
  std::size_t applied;  // options applied before the refusal
};

TEST(OptionTable, RefusesWithTheProblemAndTheArgument) {
  const BadCase cases[] = {
      {{"--verbose", "stray"}, Problem::kNotAnOption, "stray", "", 1},
      {{"-v"}, Problem::kNotAnOption, "-v", "", 0},
      {{"--colour"}, Problem::kUnknownOption, "--colour", "", 0},
      {{"--colour=red"}, Problem::kUnknownOption, "--colour", "", 0},
      {{"--"}, Problem::kUnknownOption, "--", "", 0},
      {{"--Path", "x"}, Problem::kUnknownOption, "--Path", "--path", 0},
      {{"--verbsoe"}, Problem::kUnknownOption, "--verbsoe", "--verbose", 0},
      {{"--path"}, Problem::kNeedsValue, "--path", "FILE", 0},
      {{"--verbose=yes"}, Problem::kTakesNoValue, "--verbose", "", 0},
      {{"--verbose="}, Problem::kTakesNoValue, "--verbose", "", 0},
      {{"--path", "p", "--count", "3"}, Problem::kBadValue, "--count", "1 or 2, not '3'", 2},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Settings settings;
    try {
      cli::ParseArguments(kTable, c.args, settings);
      ADD_FAILURE() << "accepted";
    } catch (const cli::ArgumentError& error) {
      EXPECT_EQ(error.problem(), c.problem);
      EXPECT_EQ(error.argument(), c.argument);
      EXPECT_EQ(error.detail(), c.detail);
    }
    EXPECT_EQ(settings.names.size(), c.applied);
  }
}

TEST(OptionTable, OperandsAreCollectedInOrderWhenThePlaceIsGiven) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> operands;
    std::vector<std::string> applied;
  } cases[] = {
      {{"a", "--verbose", "b"}, {"a", "b"}, {"verbose"}},
      {{"--path", "a", "b"}, {"b"}, {"path"}},
      {{"-v", "--count=1"}, {"-v"}, {"count"}},
      {{"--verbose", "--", "--path", "--", "x"}, {"--path", "--", "x"}, {"verbose"}},
      {{"--path", "--", "b"}, {"b"}, {"path"}},
      {{"--"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Settings settings;
    std::vector<std::string> operands;
    // With a vector for operands, "-v" is collected instead of refused. The first free-standing
    // "--" ends the options, so a later "--path" or "--" is an operand, but a "--" straight after
    // --path is that option's value.
    cli::ParseArguments(kTable, c.args, settings, &operands);
    EXPECT_EQ(operands, c.operands);
    EXPECT_EQ(settings.names, c.applied);
  }
}

TEST(OptionTable, OptionsStillRefusedBesideOperands) {
  Settings settings;
  std::vector<std::string> operands;
  try {
    cli::ParseArguments(kTable, {"a", "--colour", "b"}, settings, &operands);
    ADD_FAILURE() << "accepted";
  } catch (const cli::ArgumentError& error) {
    EXPECT_EQ(error.problem(), Problem::kUnknownOption);
    EXPECT_EQ(error.argument(), "--colour");
  }
  // Parsing stops at the refusal: "a" was already collected, "b" is not reached.
  EXPECT_EQ(operands, std::vector<std::string>{"a"});
}

TEST(OptionTable, HelpAlignsEveryLineUnderItsGroup) {
  // The longest left part of the whole table sets the column: "--path FILE" has 11 characters, so
  // with 2 spaces on either side descriptions start after 15, in the Output group too.
  EXPECT_EQ(cli::OptionHelp(kTable),
            "Input:\n"
            "  --path FILE  where to read\n"
            "               from, on two lines\n"
            "  --count N    how many\n"
            "\n"
            "Output:\n"
            "  --verbose    say more\n");
}

TEST(OptionTable, HelpWithoutHeadings) {
  // A null heading prints no heading line. The option functions may be null here because the table
  // is used for help only and nothing is applied.
  const cli::OptionTable<Settings> table = {
      {nullptr, {{"a", nullptr, "first", nullptr}, {"longer-name", "X", "second", nullptr}}}};
  EXPECT_EQ(cli::OptionHelp(table),
            "  --a              first\n"
            "  --longer-name X  second\n");
}

}  // namespace
