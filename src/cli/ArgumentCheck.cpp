/*
 * Finds mistyped names before CLI11 reads the arguments, so that the message can suggest the name
 * meant. The walk goes from left to right and steps down into each subcommand it meets; long
 * options are looked up in the command reached so far and in those above it. The messages carry
 * the path of commands walked, and what the walk leaves alone is left to CLI11.
 */
#include "cli/ArgumentCheck.h"

#include <CLI/CLI.hpp>

#include "cli/DidYouMean.h"

namespace corvanel::cli {
namespace {

const CLI::App* Subcommand(const CLI::App& command, const std::string& name) {
  // With a filter CLI11 searches the subcommands defined; without one it would give those already
  // parsed, and nothing is parsed yet.
  const std::vector<const CLI::App*> found =
      command.get_subcommands([&name](const CLI::App* sub) { return sub->get_name() == name; });
  return found.empty() ? nullptr : found.front();
}

std::vector<std::string> SubcommandNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
  }
  return names;
}

// The option of `command` or of a command above it (the program's own
// options may follow a command) named --name.
const CLI::Option* LongOption(const CLI::App& command, const std::string& name) {
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) {
    for (const CLI::Option* option : at->get_options()) {
      const std::vector<std::string>& names = option->get_lnames();
      if (std::find(names.begin(), names.end(), name) != names.end()) return option;
    }
  }
  return nullptr;
}

std::vector<std::string> LongOptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) {
    for (const CLI::Option* option : at->get_options()) {
      // CLI11 keeps the names without their dashes; they are put back so that the suggestion reads
      // as it is typed.
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
  }
  return names;
}

}  // namespace

std::optional<std::string> UnknownArgument(const CLI::App& app,
                                           std::span<const text::Utf8Text> args) {
  const CLI::App* command = &app;
  std::string path = app.get_name();
  bool asksForHelp = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // What follows a bare "--" is plain values, not names to check.
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version") asksForHelp = true;
    if (arg.starts_with("--") && arg.size() > 2) {
      // For "--site=x" the "=" is at 6, so 4 characters are taken: "site". Without an "=", the
      // length is far beyond the end and the rest of the argument is taken.
      const std::string name = arg.substr(2, arg.find('=') - 2);
      const CLI::Option* option = LongOption(*command, name);
      if (option == nullptr) {
        return path + ": unknown option --" + name +
               DidYouMeanNote("--" + name, LongOptionNames(*command)) + " (see " + path +
               " --help)";
      }
      // Its value, which may itself begin with "-", is CLI11's to read.
      if (option->get_expected_max() > 0 && arg.find('=') == std::string::npos) ++i;
      continue;
    }
    if (arg.starts_with("-") && arg.size() > 1) continue;  // short options: CLI11 knows them
    // From here on, options and further commands are looked up from this subcommand.
    if (const CLI::App* sub = Subcommand(*command, arg)) {
      command = sub;
      path += " " + arg;
      continue;
    }
    // A stray word is an unknown command only where a command must follow; elsewhere it is a
    // value, which CLI11 judges.
    if (command->get_require_subcommand_min() > 0) {
      return path + ": unknown command " + arg + DidYouMeanNote(arg, SubcommandNames(*command)) +
             " (see " + path + " --help)";
    }
  }
  // The arguments ended before a required command was named. Asking for help or the version is
  // complete without one.
  if (command->get_require_subcommand_min() > 0 && !asksForHelp) {
    std::string names;
    for (const std::string& name : SubcommandNames(*command)) {
      names += (names.empty() ? "" : ", ") + name;
    }
    return path + ": name a command: " + names + " (see " + path + " --help)";
  }
  return std::nullopt;
}

std::vector<text::Utf8Text> WithHelpCommand(std::span<const text::Utf8Text> args) {
  // "help push" becomes "push --help", and "help" alone becomes "--help". The word counts only in
  // first place, so it can still be a value further on.
  if (args.empty() || args.front() != "help") return {args.begin(), args.end()};
  std::vector<text::Utf8Text> asked(args.begin() + 1, args.end());
  asked.push_back("--help");
  return asked;
}

}  // namespace corvanel::cli
