// CLI11 with the commands' wording of a bad command line, and without an exception leaving this file.
#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>

namespace command_line {
namespace {

// The names of an unknown option as the problem names them, without dashes: "--name=value" is one,
// "-xy" two, as short options run together.
void AddUnknownNames(const std::string& argument, std::vector<std::string>& names) {
  const std::size_t start = argument.find_first_not_of('-');
  if (start == std::string::npos) {
    names.push_back("-");
    return;
  }
  const std::string name = argument.substr(start, argument.find('=') - start);
  if (start > 1 || name.empty()) {
    names.push_back(name.empty() ? argument.substr(start) : name);
    return;
  }
  for (const char letter : name) names.emplace_back(1, letter);
}

std::string UnknownOptions(const std::vector<std::string>& names) {
  if (names.size() == 1) return "Unknown option '" + names.front() + "'.";
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return "Unknown options: " + list + ".";
}

// A value that does not fit the option: missing after one that takes a value, given to a flag. CLI11
// names the option first: "--port: 1 required TEXT missing", "json was given a disallowed flag override".
std::string ValueProblem(const CLI::App& app, const CLI::ParseError& error) {
  const std::string text = error.what();
  constexpr char FlagValue[] = " was given a disallowed flag override";
  if (const std::size_t end = text.find(FlagValue); end != std::string::npos)
    return "Unexpected value after '--" + text.substr(0, end) + "'.";
  const std::string name = text.substr(0, text.find(": "));
  return app.get_option_no_throw(name) ? "Missing value after '" + name + "'." : text;
}

}  // namespace

Arguments ArgumentsOf(int argc, char** argv, int skip) {
  Arguments arguments;
  for (int i = skip; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

bool Parse(Command& app, const Arguments& arguments, std::string& problem) {
  for (CLI::Option* option : app.get_options()) option->disable_flag_override();
  // CLI11 takes "--port=" as "--port" followed by the next argument; it means an empty value.
  std::vector<std::string> reversed;
  bool options = true;
  for (const std::string& argument : arguments) {
    if (argument == "--") options = false;
    if (options && argument.size() > 3 && argument.compare(0, 2, "--") == 0 && argument.back() == '=' &&
        argument.find('=') == argument.size() - 1) {
      reversed.push_back(argument.substr(0, argument.size() - 1));
      reversed.emplace_back();
      continue;
    }
    reversed.push_back(argument);
  }
  std::reverse(reversed.begin(), reversed.end());
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& error) {
    problem = ValueProblem(app, error);
    return false;
  } catch (const CLI::ParseError& error) {
    problem = error.what();
    return false;
  }
  std::vector<std::string> unknown;
  for (const std::string& left : app.remaining())
    if (left != "--" && left.size() > 1 && left.front() == '-') AddUnknownNames(left, unknown);
  if (!unknown.empty()) {
    problem = UnknownOptions(unknown);
    return false;
  }
  return true;
}

int SplitAreaCommand(const Arguments& arguments, const char* area, const char* usage, std::string& command,
                     Arguments& after) {
  const auto usageError = [&](const std::string& problem) {
    std::fprintf(stderr, "kv5300 %s: %s\n\n%s", area, problem.c_str(), usage);
    return 2;
  };
  // Options before the command are the area's; the command and everything after it are the command's.
  std::size_t first = 0;
  while (first < arguments.size() && arguments[first].size() > 1 && arguments[first].front() == '-' &&
         arguments[first] != "--")
    ++first;
  const bool ended = first < arguments.size() && arguments[first] == "--";
  Command parser;
  bool help = false;
  parser.add_flag("-h,--help", help);
  std::string problem;
  if (!Parse(parser, Arguments(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(first)), problem))
    return usageError(problem);
  const auto rest = arguments.begin() + static_cast<std::ptrdiff_t>(first + (ended ? 1 : 0));
  if (rest == arguments.end()) {
    if (!help) return usageError("missing command");
    std::fputs(usage, stdout);
    return 0;
  }
  command = *rest;
  after.assign(rest + 1, arguments.end());
  return -1;
}

}  // namespace command_line
