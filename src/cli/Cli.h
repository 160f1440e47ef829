#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/Clock.h"
#include "app/DateLocale.h"
#include "cli/CommandDocs.h"
#include "text/Text.h"
#include "web/Types.h"

// corvanel-cli: the push run without the window, for servers and daily
// schedules, plus the crawl alone and a self-contained demo.
namespace corvanel::cli {

inline constexpr int kExitOk = 0;         // every URL accepted or already done today
inline constexpr int kExitFailed = 1;     // a URL failed or was not sent, or a file was not written
inline constexpr int kExitUsage = 2;      // bad input: a missing or malformed argument
inline constexpr int kExitStopped = 130;  // SIGINT (Ctrl+C) ended the run early
// A signal that ends a run early gives 128 + its number, as a shell reports
// a program the signal ended: SIGHUP 129, SIGINT 130, SIGPIPE 141, SIGTERM 143.
inline constexpr int kExitSignalBase = 128;
inline constexpr int kExitBrokenPipe = 141;  // standard output closed under the run

// What ends a run early, and the exit code it then gives: the first reason
// asked (a signal, or standard output closed). Safe from any thread.
class RunStop {
 public:
  // Asks the stop; the first code asked is kept.
  void Ask(int exitCode);
  std::stop_token Token() const { return m_source.get_token(); }
  // The first code asked; kExitStopped when none was.
  int ExitCode() const;

 private:
  std::stop_source m_source;
  std::atomic<int> m_exitCode{0};
};

// Everything the command line takes from its surroundings, passed in so that
// tests can set it.
struct CliEnvironment {
  // The default of --endpoint: the build setting.
  text::Utf8Text submitEndpoint;
  // What --version prints after the program's name.
  text::Utf8Text versionText;
  // The default of --log-dir: the folder that holds the executable, so the
  // window and the command line share one log (or, where that cannot be
  // written, the user's state folder: app::DefaultPushLogFolder).
  std::filesystem::path defaultLogDir;
  // Reads an environment variable (CORVANEL_TOKEN); unset: none are set.
  std::function<std::optional<text::Utf8Text>(std::string_view name)> getEnv;
  // Standard input, for "--urls -"; nullptr reads as empty.
  std::istream* in = nullptr;
  // Whether standard error is a terminal: progress then is one live line.
  bool errIsTerminal = false;
  // Whether standard output is a terminal: each line is then flushed at once;
  // to a file or a pipe, lines are gathered for a moment (Console::OutPace).
  bool outIsTerminal = false;
  // Asked by SIGINT, SIGTERM, SIGHUP and SIGPIPE: the run ends promptly, the
  // push log whole.
  std::stop_token stop{};
  // The stop's source and its reason, when the program has one: then a
  // closed standard output stops the run too, and a stopped run exits with
  // the reason's code (else kExitStopped).
  RunStop* runStop = nullptr;
  // nullptr: the system clock.
  const app::Clock* clock = nullptr;
  // nullopt: the user's locale.
  std::optional<app::DateLocale> locale{};
  web::TransportSettings transport{};
  // Waits before the retries of a submission that got no answer or a server
  // error; --no-retry empties it. Tests shorten it.
  std::vector<std::chrono::milliseconds> retryDelays{std::chrono::seconds(1),
                                                     std::chrono::seconds(3)};
  // Set only by the build's documentation step: Run then writes the manual
  // page or a shell completion of the command line to `out` and parses
  // nothing. `docsDate` is the page's date.
  DocFormat docs = DocFormat::kNone;
  text::Utf8Text docsDate;
};

// Runs one command line. `args` are the arguments after the program's name,
// in UTF-8; everything written to `out` and `err` is UTF-8. Returns the exit
// code (see above). Raises nothing.
int Run(std::span<const text::Utf8Text> args, std::ostream& out, std::ostream& err,
        const CliEnvironment& environment);

}  // namespace corvanel::cli
