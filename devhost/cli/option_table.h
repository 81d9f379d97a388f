#pragma once

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "nearest_name.h"

// A command line read against a table of options; the help text is made from
// the same table.
namespace cli {

// One option: a switch `--name`, or `--name VALUE` and `--name=VALUE`.
template <class Target>
struct Option {
  const char* name;   // without the dashes
  const char* value;  // placeholder of the value in the help; null: a switch
  const char* help;   // its lines in the help, split by '\n'
  // Stores the value (empty for a switch); throws BadValue to refuse it.
  void (*apply)(Target& target, const std::string& value);
};

// Options under one heading of the help.
template <class Target>
struct OptionGroup {
  const char* heading;  // null: none
  std::vector<Option<Target>> options;
};

template <class Target>
using OptionTable = std::vector<OptionGroup<Target>>;

// A value an option refuses; the message says why.
class BadValue : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Why a command line is refused. Each program words it in its own messages.
class ArgumentError : public std::runtime_error {
 public:
  enum class Problem { kNotAnOption, kUnknownOption, kNeedsValue, kTakesNoValue, kBadValue };

  ArgumentError(Problem problem, std::string argument, std::string detail);

  Problem problem() const { return problem_; }
  // The stray argument (kNotAnOption), otherwise the option as `--name`.
  const std::string& argument() const { return argument_; }
  // kNeedsValue: the value's placeholder; kBadValue: why the value is refused;
  // kUnknownOption: the option it most likely meant as `--name`, or empty.
  const std::string& detail() const { return detail_; }

 private:
  Problem problem_;
  std::string argument_;
  std::string detail_;
};

// The refusal in the words devhost and its tools use: "unknown option --x"
// (with "did you mean --y?" where one is close), "--x needs a value",
// "--x wants ...".
std::string RefusalText(const ArgumentError& error);

// " (did you mean --y?)" for an unknown option close to one of the table's; else empty.
std::string DidYouMean(const ArgumentError& error);

// One argument taken apart: `--name`, `--name=value`, or not an option.
struct Argument {
  bool is_option = false;
  std::string name;  // without the dashes
  bool has_value = false;
  std::string value;
};
Argument SplitArgument(const std::string& argument);

// What the help shows of an option.
struct OptionText {
  const char* name;
  const char* value;
  const char* help;
};
struct GroupText {
  const char* heading;
  std::vector<OptionText> options;
};
// One line per option, continuation lines and every help aligned in one
// column; a blank line between groups.
std::string OptionHelp(const std::vector<GroupText>& groups);

template <class Target>
std::string NearestOption(const OptionTable<Target>& table, const std::string& name) {
  std::vector<std::string> names;
  for (const OptionGroup<Target>& group : table) {
    for (const Option<Target>& option : group.options) {
      names.emplace_back(option.name);
    }
  }
  const std::string nearest = NearestName(names, name);
  return nearest.empty() ? nearest : "--" + nearest;
}

template <class Target>
const Option<Target>* FindOption(const OptionTable<Target>& table, const std::string& name) {
  for (const OptionGroup<Target>& group : table) {
    for (const Option<Target>& option : group.options) {
      if (name == option.name) {
        return &option;
      }
    }
  }
  return nullptr;
}

// Applies the arguments after the program name in order; throws ArgumentError.
// Given `operands`, the arguments that are not options go there in order
// instead of being refused, and so does everything after a "--".
template <class Target>
void ParseArguments(const OptionTable<Target>& table, const std::vector<std::string>& args,
                    Target& target, std::vector<std::string>* operands = nullptr) {
  using Problem = ArgumentError::Problem;
  for (auto arg = args.begin(); arg != args.end(); ++arg) {
    if (operands != nullptr && *arg == "--") {
      operands->insert(operands->end(), std::next(arg), args.end());
      return;
    }
    Argument given = SplitArgument(*arg);
    if (!given.is_option) {
      if (operands == nullptr) {
        throw ArgumentError(Problem::kNotAnOption, *arg, "");
      }
      operands->push_back(*arg);
      continue;
    }
    const std::string flag = "--" + given.name;
    const Option<Target>* option = FindOption(table, given.name);
    if (option == nullptr) {
      throw ArgumentError(Problem::kUnknownOption, flag, NearestOption(table, given.name));
    }
    if (option->value == nullptr && given.has_value) {
      throw ArgumentError(Problem::kTakesNoValue, flag, "");
    }
    if (option->value != nullptr && !given.has_value) {
      if (std::next(arg) == args.end()) {
        throw ArgumentError(Problem::kNeedsValue, flag, option->value);
      }
      given.value = *++arg;
    }
    try {
      option->apply(target, given.value);
    } catch (const BadValue& refused) {
      throw ArgumentError(Problem::kBadValue, flag, refused.what());
    }
  }
}

template <class Target>
std::string OptionHelp(const OptionTable<Target>& table) {
  std::vector<GroupText> groups;
  for (const OptionGroup<Target>& group : table) {
    groups.push_back({group.heading, {}});
    for (const Option<Target>& option : group.options) {
      groups.back().options.push_back({option.name, option.value, option.help});
    }
  }
  return OptionHelp(groups);
}

}  // namespace cli
