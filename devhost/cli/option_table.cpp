/*
 * Does the part of option handling that does not depend on the type the options are applied to:
 * taking an argument apart, wording refusals and laying out the help. ParseArguments in the header
 * calls SplitArgument, looks the name up and throws ArgumentError, which RefusalText or DidYouMean
 * then turns into words. The header's OptionHelp template copies a typed table into plain structs
 * for the one here.
 */
#include "option_table.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace cli {
namespace {

constexpr std::size_t kIndent = 2;
constexpr std::size_t kGap = 2;  // at least this much space before the help column

std::string LeftPart(const OptionText& option) {
  std::string left = std::string(kIndent, ' ') + "--" + option.name;
  if (option.value != nullptr) {
    left += std::string(" ") + option.value;
  }
  return left;
}

}  // namespace

std::string DidYouMean(const ArgumentError& error) {
  if (error.problem() != ArgumentError::Problem::kUnknownOption || error.detail().empty()) {
    return "";
  }
  return " (did you mean " + error.detail() + "?)";
}

// The base class is initialized before the members, so the message is built from both strings
// before they are moved from.
ArgumentError::ArgumentError(Problem problem, std::string argument, std::string detail)
    : std::runtime_error(argument + (detail.empty() ? "" : ": " + detail)),
      problem_(problem),
      argument_(std::move(argument)),
      detail_(std::move(detail)) {}

Argument SplitArgument(const std::string& argument) {
  Argument split;
  // The one short form everybody tries first.
  if (argument == "-h") {
    split.is_option = true;
    split.name = "help";
    return split;
  }
  if (argument.rfind("--", 0) != 0) {
    return split;
  }
  split.is_option = true;
  split.name = argument.substr(2);
  // The first '=' splits, so --a=b=c gives the name a and the value b=c, and --a= counts as having
  // a value, an empty one. The value is copied out before erase cuts it off the name.
  if (const std::size_t equals = split.name.find('='); equals != std::string::npos) {
    split.has_value = true;
    split.value = split.name.substr(equals + 1);
    split.name.erase(equals);
  }
  return split;
}

// Works in two passes, as the column depends on the widest left part: "  --port N" is 10 wide and
// asks for column 12. The padding in the second pass cannot go below zero, since column is at
// least left.size() + kGap for every option.
std::string OptionHelp(const std::vector<GroupText>& groups) {
  std::size_t column = 0;
  for (const GroupText& group : groups) {
    for (const OptionText& option : group.options) {
      column = std::max(column, LeftPart(option).size() + kGap);
    }
  }
  std::ostringstream text;
  for (const GroupText& group : groups) {
    if (&group != &groups.front()) {
      text << '\n';
    }
    if (group.heading != nullptr) {
      text << group.heading << '\n';
    }
    for (const OptionText& option : group.options) {
      const std::string left = LeftPart(option);
      std::istringstream help(option.help);
      std::string line;
      bool first = true;
      while (std::getline(help, line)) {
        text << (first ? left + std::string(column - left.size(), ' ') : std::string(column, ' '))
             << line << '\n';
        first = false;
      }
    }
  }
  return text.str();
}

std::string RefusalText(const ArgumentError& error) {
  using Problem = ArgumentError::Problem;
  switch (error.problem()) {
    case Problem::kNotAnOption:
      return "unexpected argument '" + error.argument() + "'";
    case Problem::kUnknownOption:
      return "unknown option " + error.argument() + DidYouMean(error);
    case Problem::kNeedsValue:
      return error.argument() + " needs a value";
    case Problem::kTakesNoValue:
      return error.argument() + " takes no value";
    case Problem::kBadValue:
      break;
  }
  return error.argument() + " wants " + error.detail();
}

}  // namespace cli
