/*
 * Writes the --help texts, the manual page and the bash and zsh completions from one source, the
 * CLI11 command tree, so that a new option shows up in all of them. KindOf and ValueName settle
 * what an option's value is and what it is called, and OptionText adds the notes that help and the
 * manual page share. Around these, each format has its own escaping and layout. WriteDocs picks a
 * format for the build, while the parser calls HelpFormatter whenever it prints help.
 */
#include "cli/CommandDocs.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>
#include <vector>

namespace corvanel::cli {
namespace {

constexpr std::string_view kProgram = "corvanel-cli";

bool EndsWith(std::string_view text, std::string_view end) { return text.ends_with(end); }

// An option whose value names a file or a folder: the shells then offer
// file names after it.
enum class ValueKind { kNone, kFile, kFolder, kOther };

// The kind follows from the option's name, not from its type. A new option that takes a path has
// to end in -dir, -file or -out, or be added to kFiles, for the shells to offer files after it.
ValueKind KindOf(const CLI::Option& option) {
  const std::string name = option.get_name();
  if (option.get_expected_max() == 0) return ValueKind::kNone;  // a flag
  if (EndsWith(name, "-dir")) return ValueKind::kFolder;
  static constexpr std::string_view kFiles[] = {"--urls", "--sitemap", "--report", "--config"};
  if (EndsWith(name, "-file") || EndsWith(name, "-out") ||
      std::find(std::begin(kFiles), std::end(kFiles), name) != std::end(kFiles)) {
    return ValueKind::kFile;
  }
  return ValueKind::kOther;
}

// The word shown for an option's value: FILE, DIR, N, NUMBER, or the
// option's own last word (--site: SITE).
std::string ValueName(const CLI::Option& option) {
  switch (KindOf(option)) {
    case ValueKind::kNone:
      return {};
    case ValueKind::kFile:
      return "FILE";
    case ValueKind::kFolder:
      return "DIR";
    case ValueKind::kOther:
      break;
  }
  // A check's own name for the value (N, RATE, HH:MM), else the type's.
  const std::string full = option.get_type_name();
  // CLI11 appends the description of a check to the type after a colon, so "UINT:N" gives N. The
  // part after the first colon may hold another, as in "TEXT:HH:MM". A list of allowed words such
  // as "{auto,always,never}" is not all capitals and is passed over.
  const std::size_t colon = full.find(':');
  if (colon != std::string::npos) {
    const std::string named = full.substr(colon + 1);
    if (!named.empty() &&
        named.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ:") == std::string::npos) {
      return named;
    }
  }
  // Without a colon this takes the whole text, as npos is then the length.
  const std::string type = full.substr(0, colon);
  if (type == "INT" || type == "UINT") return "N";
  if (type == "FLOAT") return "NUMBER";
  // A name the option was given (type_name("NAME")), not one of the parser's.
  if (!type.empty() && type != "TEXT" && type != "BOOLEAN" && type != "ENUM") return type;
  // Names for which the last word would say too little: --strip-query gets NAME, where the rule at
  // the end would make it QUERY.
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"--exclude", "PATTERN"}, {"--site", "URL"}, {"--strip-query", "NAME"}};
  for (const auto& [option_name, value] : kNames) {
    if (option.get_name() == option_name) return std::string(value);
  }
  std::string name = option.get_name();
  if (EndsWith(name, "endpoint") || EndsWith(name, "proxy") || EndsWith(name, "location")) {
    return "URL";
  }
  // The last word of the name in capitals: "--log-level" would give LEVEL. With a single word, the
  // last dash is the second of the two in front.
  name = name.substr(name.find_last_of('-') + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

// What a command lists: every option but --help (said once, for all).
std::vector<const CLI::Option*> Options(const CLI::App& command) {
  // An option without a long name is left out as well, so OptionNamesRoff has at least one name to
  // write for those listed here.
  return command.get_options([&command](const CLI::Option* option) {
    return option != command.get_help_ptr() && !option->get_lnames().empty();
  });
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
  // A filter that takes everything gives the commands defined; without a filter CLI11 would give
  // those parsed.
  return app.get_subcommands([](const CLI::App*) { return true; });
}

// A command's own footer: CLI11 hands every command the program's footer
// when it is made, which says the program's exit codes, not the command's.
std::string OwnFooter(const CLI::App& command) {
  const CLI::App* parent = command.get_parent();
  // The texts are compared, so a command given the same footer as its parent also counts as having
  // none. The program has no parent and keeps its own.
  if (parent != nullptr && parent->get_footer() == command.get_footer()) return {};
  return command.get_footer();
}

std::vector<std::string> FooterParagraphs(const CLI::App& command) {
  std::vector<std::string> paragraphs;
  std::istringstream lines(OwnFooter(command));
  for (std::string line; std::getline(lines, line);) {
    // Each line is a paragraph of its own; blank lines are dropped.
    if (!line.empty()) paragraphs.push_back(line);
  }
  return paragraphs;
}

// ---- roff

// Text for a roff input line: backslashes escaped, a leading control
// character neutralised, and the dashes of an option name (a word that
// starts with "-") written as minus signs, so that a name copied from the
// page is the name typed.
std::string Roff(std::string_view text) {
  std::string out;
  bool inOption = false;
  char previous = ' ';
  for (const char c : text) {
    // A dash starts an option name unless a letter or digit stands before it, and from then on
    // every dash up to a space, quote, comma or closing bracket is a minus. In "--dry-run,
    // well-known" the first three are written as \- and the one in "well-known" stays a hyphen.
    if (c == '-' && (inOption || !std::isalnum(static_cast<unsigned char>(previous)))) {
      inOption = true;
      out += "\\-";
    } else {
      if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == ',' || c == ')') {
        inOption = false;
      }
      if (c == '\\') {
        // \e prints a backslash; a bare one would start a roff escape.
        out += "\\e";
      } else {
        out.push_back(c);
      }
    }
    previous = c;
  }
  // \& has no width, but it keeps roff from reading the line as a request. The front of the text
  // alone is looked at, so the text is expected to be one line.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string OptionNamesRoff(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += "\\fB\\-" + name + "\\fR, ";
  for (const std::string& name : option.get_lnames()) {
    // The dashes pass through Roff and become minus signs, while the font changes around them are
    // roff already and must not be escaped.
    names += "\\fB" + Roff("--" + name) + "\\fR";
    const std::string value = ValueName(option);
    if (!value.empty()) names += "=\\fI" + value + "\\fR";
    names += ", ";
  }
  // Drops the last ", ". An option with no name at all would make the size wrap around; the
  // options listed by Options have a long name.
  names.resize(names.size() - 2);
  return names;
}

// The option's description and what --help says beside it in words: that
// it is required, may be repeated, excludes another, and its default.
std::string OptionText(const CLI::Option& option) {
  std::string text = option.get_description();
  std::vector<std::string> notes;
  if (option.get_required()) notes.push_back("required");
  const bool takesValue = KindOf(option) != ValueKind::kNone;
  // A note is left out when the description already uses the word, so that nothing is said twice.
  // The same goes for the default below.
  if (option.get_expected_max() > 1 && text.find("repeat") == std::string::npos) {
    notes.push_back("repeatable");
  }
  const std::string fallback = option.get_default_str();
  // A flag's default is not shown, as it has no value to type.
  if (!fallback.empty() && text.find("default") == std::string::npos && takesValue) {
    notes.push_back("default " + fallback);
  }
  std::vector<std::string> excluded;
  for (const CLI::Option* other : option.get_excludes()) excluded.push_back(other->get_name());
  // CLI11 keeps the excluded options in a set ordered by address; sorting by name makes the text
  // the same from one build to the next.
  std::sort(excluded.begin(), excluded.end());
  if (!excluded.empty()) {
    std::string note = "not with ";
    for (std::size_t i = 0; i < excluded.size(); ++i) {
      // Three names come out as "not with --a, --b or --c", two as "not with --a or --b".
      note += (i == 0 ? "" : i + 1 == excluded.size() ? " or " : ", ") + excluded[i];
    }
    notes.push_back(note);
  }
  if (!notes.empty()) {
    // The notes share one bracket: " (required; repeatable)".
    text += " (";
    for (std::size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? "" : "; ") + notes[i];
    text += ")";
  }
  return text;
}

// Fixed sections stand around those made from the command tree. A heading's tag and its text are
// told apart by line alone: .TP takes the next input line as the tag and what follows as the
// description, so the names must stay on one line.
std::string ManPage(const CLI::App& app, const DocInfo& info) {
  std::ostringstream page;
  page << ".\\\" Made at build time from corvanel-cli's own --help texts.\n"
       << ".TH CORVANEL-CLI 1 \"" << info.date << "\" \"corvanel-cli " << info.version
       << "\" \"User Commands\"\n"
       << ".SH NAME\n"
       << "corvanel-cli \\- push a web site's page addresses to a search engine's "
          "URL-submission interface\n"
       << ".SH SYNOPSIS\n"
       << ".B corvanel-cli\n.I COMMAND\n.RI [ OPTIONS ]\n.br\n"
       << ".B corvanel-cli\n.BR \\-\\-help \" | \" \\-\\-version\n"
       << ".SH DESCRIPTION\n"
       << Roff(app.get_description()) << "\n"
       << ".PP\n"
       << "Every command takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR: its own options and "
          "exit codes.\n";
  page << ".SH OPTIONS\n";
  for (const CLI::Option* option : Options(app)) {
    page << ".TP\n" << OptionNamesRoff(*option) << "\n" << Roff(OptionText(*option)) << "\n";
  }
  page << ".SH COMMANDS\n";
  for (const CLI::App* command : Commands(app)) {
    page << ".SS \"" << kProgram << " " << command->get_name() << "\"\n"
         << Roff(command->get_description()) << "\n";
    for (const CLI::Option* option : Options(*command)) {
      page << ".TP\n" << OptionNamesRoff(*option) << "\n" << Roff(OptionText(*option)) << "\n";
    }
    // Only a command's own footer appears here; the program's is written once, under EXIT STATUS.
    for (const std::string& paragraph : FooterParagraphs(*command)) {
      page << ".PP\n" << Roff(paragraph) << "\n";
    }
  }
  const std::vector<std::string> footer = FooterParagraphs(app);
  // Without a footer the heading is left out too, rather than standing over nothing.
  if (!footer.empty()) {
    page << ".SH \"EXIT STATUS\"\n";
    for (const std::string& paragraph : footer) page << Roff(paragraph) << "\n.PP\n";
  }
  page << ".SH FILES\n"
       << ".TP\n.I ~/.local/state/corvanel/\n"
       << "The daily push logs of a user whose program folder cannot be written "
          "($XDG_STATE_HOME/corvanel when that is set), shared with the window.\n"
       << ".TP\n.I /var/lib/corvanel/\n"
       << "The daily push logs of runs as root and of the system timers.\n"
       << ".SH \"SEE ALSO\"\n"
       << ".BR corvanel (1),\n.BR systemd.timer (5),\n.BR crontab (5)\n"
       << ".PP\n"
       << "/usr/share/doc/corvanel\\-cli/README.md and docs/SCHEDULING.md beside it.\n";
  return page.str();
}

// ---- shells

std::string Join(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

std::vector<std::string> OptionWords(const CLI::App& command) {
  std::vector<std::string> words;
  // Unlike Options this keeps --help, which the shells should offer as well.
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_snames()) words.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) words.push_back("--" + name);
  }
  return words;
}

// Names of the options of `command` whose value is of `kind`.
std::vector<std::string> OptionsTaking(const CLI::App& command, ValueKind kind) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    if (KindOf(*option) != kind) continue;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// Joins names as alternatives of a shell case: "--urls|--sitemap". An empty list gives an empty
// pattern, which bash rejects, so BashCompletion tests its option lists before writing a branch.
std::string CasePattern(const std::vector<std::string>& names) {
  std::string pattern;
  for (const std::string& name : names) pattern += (pattern.empty() ? "" : "|") + name;
  return pattern;
}

std::string BashCompletion(const CLI::App& app) {
  std::vector<std::string> commandNames;
  for (const CLI::App* command : Commands(app)) commandNames.push_back(command->get_name());
  std::ostringstream script;
  // _init_completion comes from the bash-completion package. Its -s splits "--name=value", so that
  // $prev holds the option and $cur the value, and the branches on $prev below work for both ways
  // of typing. The loop then takes the first earlier word that is a command name; while there is
  // none, $command stays empty.
  script << "# bash completion for corvanel-cli, made from its own command line.\n"
         << "_corvanel_cli() {\n"
         << "  local cur prev words cword\n"
         << "  _init_completion -s || return\n"
         << "  local command='' i\n"
         << "  for ((i = 1; i < cword; i++)); do\n"
         << "    case ${words[i]} in\n"
         << "      " << CasePattern(commandNames) << ")\n"
         << "        command=${words[i]}\n        break\n        ;;\n"
         << "    esac\n"
         << "  done\n"
         << "  local options\n"
         << "  case $command in\n";
  // No command yet: the command names are offered together with the program's own options.
  script << "    '')\n"
         << "      COMPREPLY=($(compgen -W '" << Join(commandNames) << " " << Join(OptionWords(app))
         << "' -- \"$cur\"))\n"
         << "      return\n      ;;\n";
  for (const CLI::App* command : Commands(app)) {
    script << "    " << command->get_name() << ")\n";
    const std::vector<std::string> files = OptionsTaking(*command, ValueKind::kFile);
    const std::vector<std::string> folders = OptionsTaking(*command, ValueKind::kFolder);
    const std::vector<std::string> others = OptionsTaking(*command, ValueKind::kOther);
    // Flags are in none of the three lists, so after a flag the script goes on to offer options.
    if (!files.empty() || !folders.empty() || !others.empty()) {
      script << "      case $prev in\n";
      if (!files.empty()) script << "        " << CasePattern(files) << ") _filedir; return ;;\n";
      if (!folders.empty()) {
        script << "        " << CasePattern(folders) << ") _filedir -d; return ;;\n";
      }
      // A free value cannot be guessed; returning here keeps option names from being offered in
      // its place.
      if (!others.empty()) script << "        " << CasePattern(others) << ") return ;;\n";
      script << "      esac\n";
    }
    script << "      options='" << Join(OptionWords(*command)) << "'\n      ;;\n";
  }
  // The tail is shared by the commands and uses the $options their branch has set. Options are
  // offered once the word starts with a dash.
  script << "  esac\n"
         << "  [[ $cur == -* ]] || return\n"
         << "  COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         << "  [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
         << "}\n"
         << "complete -F _corvanel_cli corvanel-cli\n";
  return script.str();
}

// A description for a zsh menu: its first clause, with what _arguments
// reads as syntax escaped.
std::string ZshDescription(std::string text) {
  // Each cut works on what the one before has left. A mark within the first 11 characters is
  // ignored, as the cut would leave a stub. "Say only the problems and the summary: no activity
  // lines, no progress" ends before the colon.
  for (const std::string_view cut : {"; ", " (", ": "}) {
    const std::size_t at = text.find(cut);
    if (at != std::string::npos && at > 10) text.resize(at);
  }
  if (!text.empty() && text.back() == '.') text.pop_back();
  std::string escaped;
  for (const char c : text) {
    if (c == '\'') {
      // The text ends up inside single quotes, where a quote cannot be escaped: the string is
      // closed, an escaped quote added and the string opened again.
      escaped += "'\\''";
    } else if (c == '[' || c == ']' || c == ':' || c == '\\') {
      escaped += '\\';
      escaped += c;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Gives one _arguments line per name of the option. For -v and --verbose, which exclude --quiet,
// the first begins with '(--quiet -v --verbose)-v[ and the second differs in the name after the
// bracket.
std::string ZshSpec(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  std::string exclusive;
  for (const CLI::Option* other : option.get_excludes()) {
    // An excluded option is named by its first long name, so it must have one.
    exclusive += (exclusive.empty() ? "" : " ") + ("--" + other->get_lnames().front());
  }
  const bool takesValue = KindOf(option) != ValueKind::kNone;
  const bool repeatable = option.get_expected_max() > 1;
  const std::string description = ZshDescription(option.get_description());
  std::string action;
  // After the colon comes the value's name and then what completes it: _files offers files, and -/
  // limits it to folders. A single space offers nothing but still lets zsh show the name.
  switch (KindOf(option)) {
    case ValueKind::kNone:
      break;
    case ValueKind::kFile:
      action = ":" + ValueName(option) + ":_files";
      break;
    case ValueKind::kFolder:
      action = ":" + ValueName(option) + ":_files -/";
      break;
    case ValueKind::kOther:
      action = ":" + ValueName(option) + ": ";
      break;
  }
  std::string specs;
  // An option with several names lists all of them as exclusive, so that zsh stops offering
  // --quiet once -q is typed.
  const bool group = names.size() > 1;
  for (const std::string& name : names) {
    std::string spec = "'";
    if (repeatable) spec += "*";
    if (group || !exclusive.empty()) {
      std::string all = exclusive;
      if (group) all += (all.empty() ? "" : " ") + Join(names);
      spec += "(" + all + ")";
    }
    spec += name;
    // The "=" lets zsh take the value after it or as the next word. A short name takes its value
    // without one.
    if (takesValue && name.starts_with("--")) spec += "=";
    spec += "[" + description + "]" + action + "'";
    // The backslash continues the _arguments command, so whatever calls this has to write a
    // further line after the last one.
    specs += "    " + spec + " \\\n";
  }
  return specs;
}

std::string ZshCompletion(const CLI::App& app) {
  std::ostringstream script;
  // compinit looks for #compdef in the first line of a completion file, so nothing may be written
  // before it.
  script << "#compdef corvanel-cli\n"
         << "# zsh completion for corvanel-cli, made from its own command line.\n"
         << "_corvanel-cli() {\n"
         << "  local curcontext=$curcontext state line\n"
         << "  local -a commands\n"
         << "  commands=(\n";
  for (const CLI::App* command : Commands(app)) {
    // _describe splits each entry at the first colon into name and description; colons within the
    // description have been escaped.
    script << "    '" << command->get_name() << ":" << ZshDescription(command->get_description())
           << "'\n";
  }
  script << "  )\n"
         << "  _arguments -C \\\n";
  for (const CLI::Option* option : app.get_options()) script << ZshSpec(*option);
  // These two lines end the continued command. The first word sets $state to "command" and gets
  // the list of names; the words after it set it to "argument", where $line[1] tells which
  // command's options apply.
  script << "    '1:command:->command' \\\n"
         << "    '*::argument:->argument'\n"
         << "  case $state in\n"
         << "    command)\n"
         << "      _describe -t commands 'corvanel-cli command' commands\n"
         << "      ;;\n"
         << "    argument)\n"
         << "      case $line[1] in\n";
  for (const CLI::App* command : Commands(app)) {
    script << "        " << command->get_name() << ")\n          _arguments \\\n";
    for (const CLI::Option* option : command->get_options()) {
      std::string spec = ZshSpec(*option);
      std::string indented;
      std::istringstream lines(spec);
      // ZshSpec indents by 4 for the top level; 6 more line the specs up with the _arguments call
      // inside the case.
      for (std::string line; std::getline(lines, line);) indented += "      " + line + "\n";
      script << indented;
    }
    // Closes the command that the backslashes continued, and leaves the function when something
    // was found.
    script << "            && return\n          ;;\n";
  }
  script << "      esac\n"
         << "      ;;\n"
         << "  esac\n"
         << "}\n"
         << "_corvanel-cli \"$@\"\n";
  return script.str();
}

// --help as this program writes it: each option as it is typed, with its
// value's name (--depth=N), its description, and in words whether it is
// required, repeatable, its default and what it excludes; a command's own
// exit codes, not the program's.
class HelpFormatter final : public CLI::Formatter {
 public:
  // Descriptions start at column 30, which Wrapped reads back as column_width_.
  HelpFormatter() { column_width(30); }

  // Called by CLI11 for each option it prints. A positional shows its bare name; any other shows
  // its short names, then its long ones with the value: "-q, --quiet" or "--color=WHEN".
  std::string make_option(const CLI::Option* option, bool positional) const override {
    std::string names;
    if (positional) {
      names = option->get_name(true, false);
    } else {
      for (const std::string& name : option->get_snames()) names += "-" + name + ", ";
      for (const std::string& name : option->get_lnames()) {
        names += "--" + name;
        const std::string value = ValueName(*option);
        if (!value.empty()) names += "=" + value;
        names += ", ";
      }
      // Drops the last ", ", which relies on the option having a short or a long name.
      names.resize(names.size() - 2);
    }
    return Wrapped("  " + names, OptionText(*option));
  }

  std::string make_footer(const CLI::App* app) const override {
    std::string footer;
    for (const std::string& paragraph : FooterParagraphs(*app)) {
      // An indent of 0 sets the paragraph at the left margin, with no name beside it.
      footer += Wrapped("", paragraph, 0);
    }
    return footer;
  }

  std::string make_subcommand(const CLI::App* command) const override {
    return Wrapped("  " + command->get_name(), command->get_description());
  }

 private:
  // The description beside the name, or below it when the name is long,
  // wrapped at 100 columns.
  std::string Wrapped(const std::string& name, const std::string& text) const {
    return Wrapped(name, text, column_width_);
  }
  // Fills lines word by word from `indent` on. With an indent of 0 the name must be empty, as the
  // padding is otherwise a subtraction below zero on an unsigned type.
  static std::string Wrapped(const std::string& name, const std::string& text, std::size_t indent) {
    constexpr std::size_t kWidth = 100;
    std::string out = name;
    // One space at least has to remain between name and text. At an indent of 30 a name of 29
    // characters still fits beside it, and one of 30 puts the text on the next line. "  -q,
    // --quiet" has 13 and gets 17 spaces.
    if (indent > 0 && out.size() + 1 > indent) {
      out += "\n";
      out.append(indent, ' ');
    } else {
      out.append(indent - out.size(), ' ');
    }
    std::size_t column = indent;
    std::istringstream words(text);
    bool first = true;
    // Reading by words turns line breaks and runs of spaces in the text into single spaces.
    for (std::string word; words >> word;) {
      // A line may fill all 100 columns. The first word is placed without a test, and a word too
      // long for a line is not broken but runs past the edge.
      if (!first && column + 1 + word.size() > kWidth) {
        out += "\n";
        out.append(indent, ' ');
        column = indent;
      } else if (!first) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      first = false;
    }
    return out + "\n";
  }
};

}  // namespace

std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter() {
  return std::make_shared<HelpFormatter>();
}

// For kNone the result is an empty text; Run tests for that format first and parses the arguments
// instead.
text::Utf8Text WriteDocs(const CLI::App& app, DocFormat format, const DocInfo& info) {
  switch (format) {
    case DocFormat::kManPage:
      return ManPage(app, info);
    case DocFormat::kBashCompletion:
      return BashCompletion(app);
    case DocFormat::kZshCompletion:
      return ZshCompletion(app);
    case DocFormat::kNone:
      break;
  }
  return {};
}

}  // namespace corvanel::cli
