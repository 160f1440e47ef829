#include "cli/Cli.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/CoreFiles.h"
#include "app/DateTimeFormat.h"
#include "cli/ArgumentCheck.h"
#include "cli/Commands.h"
#include "cli/Process.h"

namespace corvanel::cli {
namespace {

constexpr std::string_view kProgram = "corvanel-cli";

// The one line a parse error gets, naming the subcommand it happened in.
std::string ErrorLine(const CLI::App& app, std::string_view message) {
  std::string line(kProgram);
  for (const CLI::App* command : app.get_subcommands()) line += " " + command->get_name();
  line += ": ";
  line += message;
  line += " (see --help)";
  return line;
}

// Unexpected arguments are named without their values: the value after a
// mistyped "--tokne" is the token.
std::string UnexpectedArguments(const std::vector<std::string>& extras) {
  std::string names;
  int values = 0;
  for (const std::string& extra : extras) {
    if (extra.starts_with("-")) {
      names += (names.empty() ? "" : " ") + extra.substr(0, extra.find('='));
    } else {
      ++values;
    }
  }
  std::string message = "unexpected arguments: " + names;
  if (values > 0) {
    message += (names.empty() ? "" : " and ") + std::to_string(values) + " value" +
               (values > 1 ? "s" : "") + " (not shown)";
  }
  return message;
}

// The console's style from -q, -v, --color and --timestamps.
ConsoleStyle Style(const ConsoleArgs& args, const CliEnvironment& environment) {
  ConsoleStyle style;
  style.quiet = args.quiet;
  style.verbose = args.verbose;
  const auto variable = [&](std::string_view name) {
    return environment.getEnv ? environment.getEnv(name).value_or("") : std::string();
  };
  style.colour =
      args.color == "always" || (args.color == "auto" && environment.errIsTerminal &&
                                 variable("NO_COLOR").empty() && variable("TERM") != "dumb");
  if (args.timestamps.has_value()) {
    const app::Clock* clock = environment.clock;
    style.stamp = [clock, system = std::make_shared<app::SystemClock>()] {
      const std::optional<app::CalendarTime> now =
          app::AutomationDateToCalendar((clock != nullptr ? *clock : *system).Now());
      if (!now.has_value()) return std::string();
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d ", now->year, now->month,
                    now->day, now->hour, now->minute, now->second);
      return std::string(text);
    };
  }
  return style;
}

}  // namespace

void RunStop::Ask(int exitCode) {
  int none = 0;
  m_exitCode.compare_exchange_strong(none, exitCode);
  m_source.request_stop();
}

int RunStop::ExitCode() const {
  const int code = m_exitCode.load();
  return code == 0 ? kExitStopped : code;
}

int StopExitCode(const CliEnvironment& environment) {
  return environment.runStop != nullptr ? environment.runStop->ExitCode() : kExitStopped;
}

int Run(std::span<const text::Utf8Text> args, std::ostream& out, std::ostream& err,
        const CliEnvironment& environment) {
  CommandLine line(environment);
  if (environment.docs != DocFormat::kNone) {
    out << WriteDocs(line.App(), environment.docs, {environment.versionText, environment.docsDate});
    return kExitOk;
  }
  return line.ParseAndRun(args, out, err);
}

template <typename Parsed>
void CommandLine::Add(CLI::App* command, int (*run)(const Parsed&, Console&, const CliEnvironment&),
                      const Parsed& args, Secrets secrets) {
  m_commands.push_back(
      {command, [run, &args, this](Console& console) { return run(args, console, m_environment); },
       secrets});
}

CommandLine::CommandLine(const CliEnvironment& environment)
    : m_environment(environment), m_app(std::make_unique<CLI::App>()) {
  CLI::App& app = *m_app;
  app.description(
      "Pushes a web site's page addresses to the search engine's URL-submission "
      "interface, without the window.");
  app.name(std::string(kProgram));
  app.formatter(MakeHelpFormatter());
  app.set_version_flag("-V,--version", std::string(kProgram) + " " + environment.versionText);
  app.require_subcommand(1);
  app.footer(std::string(kPushExitCodes));
  // How much is said, and how: before or after the command.
  app.fallthrough();
  CLI::Option* quiet =
      app.add_flag("-q,--quiet", m_args.console.quiet,
                   "Say only the problems and the summary: no activity lines, no progress");
  app.add_flag("-v,--verbose", m_args.console.verbose,
               "Also say each page fetched, on a terminal too, and each request made with its "
               "answer and time (tokens and keys as ***)")
      ->excludes(quiet);
  app.add_option("--color", m_args.console.color,
                 "Problems in colour on a terminal: auto (unless NO_COLOR is set), always or never")
      ->type_name("WHEN")
      ->capture_default_str()
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_option("--timestamps", m_args.console.timestamps,
                 "Put the local date and time before every line, as ISO 8601 "
                 "(2027-01-04T06:30:01): iso")
      ->type_name("FORM")
      ->check(CLI::IsMember({"iso"}));

  Add(AddCrawlCommand(app, m_args.crawl), &RunCrawl, m_args.crawl, Secrets::kHeld);
  Add(AddPushCommand(app, m_args.push, environment), &RunPush, m_args.push, Secrets::kHeld);
  m_commands.push_back(
      {AddIndexNowKeyCommand(app), [](Console& console) { return RunIndexNowKey(console); }});
  Add(AddHistoryCommand(app, m_args.history), &RunHistoryRebuild, m_args.history);
  Add(AddStatusCommand(app, m_args.status), &RunStatus, m_args.status);
  Add(AddReportCommand(app, m_args.report), &RunReport, m_args.report);
  Add(AddDemoCommand(app, m_args.demo), &RunDemo, m_args.demo);
  Add(AddScheduleCommand(app, m_args.schedule), &RunSchedule, m_args.schedule);
  Add(AddRunCommand(app, m_args.run), &RunSites, m_args.run, Secrets::kHeld);
  Add(AddConfigCommand(app, m_args.config), &RunConfigCheck, m_args.config);
  Add(AddSecretCommand(app, m_args.secret), &RunSecretSet, m_args.secret, Secrets::kHeld);
}

CommandLine::~CommandLine() = default;

void CommandLine::Parse(std::span<const text::Utf8Text> args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  m_app->parse(reversed);
}

int CommandLine::ParseAndRun(std::span<const text::Utf8Text> args, std::ostream& out,
                             std::ostream& err) {
  CLI::App& app = *m_app;
  const CliEnvironment& environment = m_environment;
  // `help COMMAND`, then every command and option name checked before
  // CLI11 reads them: a mistyped one is named as such, with the name meant.
  const std::vector<text::Utf8Text> given = WithHelpCommand(args);
  if (const std::optional<std::string> unknown = UnknownArgument(app, given)) {
    err << *unknown << '\n' << std::flush;
    return kExitUsage;
  }

  try {
    Parse(given);
  } catch (const CLI::Success& success) {  // --help, --version
    return app.exit(success, out, err);
  } catch (const CLI::ExtrasError&) {
    err << ErrorLine(app, UnexpectedArguments(app.remaining(true))) << '\n' << std::flush;
    return kExitUsage;
  } catch (const CLI::ParseError& error) {
    err << ErrorLine(app, error.what()) << '\n' << std::flush;
    return kExitUsage;
  }

  try {
    Console console(
        out, err, environment.errIsTerminal,
        environment.outIsTerminal ? Console::OutPace::kEveryLine : Console::OutPace::kGathered);
    if (environment.runStop != nullptr) {
      // A reader that went away (`| head`) ends the run as SIGPIPE would,
      // but through the same stop as Ctrl+C: the summary, the log whole.
      console.OnOutputLost([stop = environment.runStop] {
        if (TakeBrokenPipeSignal()) stop->Ask(kExitBrokenPipe);
      });
    }
    console.SetStyle(Style(m_args.console, environment));
    for (const Runnable& command : m_commands) {
      if (!command.command->parsed()) continue;
      // A token, a key or a proxy's password held in memory is not to be
      // handed on in a core file.
      if (command.secrets == Secrets::kHeld) app::ForbidCoreFiles();
      return command.run(console);
    }
    return kExitUsage;  // a command is required: parsing has said so already
  } catch (const std::exception& error) {
    // Nothing below should raise; if something does, say so rather than die.
    err << kProgram << ": " << error.what() << '\n' << std::flush;
    return kExitFailed;
  }
}

}  // namespace corvanel::cli
