#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/RunContract.h"
#include "cli/Cli.h"
#include "cli/Console.h"
#include "crawler/CrawlPace.h"
#include "crawler/CrawlSite.h"
#include "crawler/Sitemap.h"
#include "history/SiteHistory.h"
#include "text/Text.h"
#include "web/Types.h"

namespace CLI {
class App;
}

// The subcommands behind Run, after their arguments were parsed. Arguments
// here are still UTF-8 as typed.
namespace corvanel::cli {

// How hard a crawl presses the site, and the bounds a user may need to
// raise, in the units they are typed in: shared by "crawl" and "push".
struct CrawlTuning {
  int connections = crawler::kDefaultConnections;
  double maxRate = crawler::kNoRateLimit;
  int maxPageMegabytes = static_cast<int>(crawler::kDefaultMaxPageBytes >> 20);
  int pageTimeLimitSeconds = crawler::kDefaultPageTimeLimitSeconds;
  int sitemapLimitMegabytes = static_cast<int>(crawler::kDefaultMaxSitemapTotalBytes >> 20);
};

// The whole-site crawl's bounds and judgement, and the registered form,
// shared by "crawl" and "push".
struct WholeSiteArgs {
  bool wholeSite = false;   // --whole-site, which is the default anyway
  bool depthGiven = false;  // --depth was typed: the depth crawl, not the whole site
  std::size_t maxPages = crawler::kDefaultMaxPages;
  int maxDepth = crawler::kUnlimitedDepth;
  bool includeSubdomains = false;
  bool allAddresses = false;
  std::vector<text::Utf8Text> pushTypes;
  std::optional<text::Utf8Text> canonicalHost;
  bool https = false;
  std::vector<text::Utf8Text> stripQuery;
};

// The proxy of a command that sends, as typed.
struct ProxyArgs {
  std::optional<text::Utf8Text> proxy;     // --proxy URL
  std::optional<text::Utf8Text> userFile;  // --proxy-user-file FILE: "user:password"
};

// Where a list's addresses come from, as typed: shared by "crawl" and "push"
// (a crawl takes no --urls).
struct SourceArgs {
  int depth = 5;
  std::optional<text::Utf8Text> urls;
  std::string urlsEncoding = "utf-8";  // or "gbk": how the --urls list is written
  std::optional<text::Utf8Text> sitemap;
  WholeSiteArgs wholeSite;
};

struct CrawlArgs {
  std::optional<text::Utf8Text> site;
  SourceArgs source;
  std::optional<text::Utf8Text> sitemapOut;  // write the list there as sitemap files too
  std::vector<text::Utf8Text> excludes;
  CrawlTuning tuning;
  bool explain = false;  // a table of every address and its verdict instead of the list
  ProxyArgs proxy;
};

struct PushArgs {
  text::Utf8Text site;
  std::optional<text::Utf8Text> token;
  std::optional<text::Utf8Text> tokenFile;
  std::optional<text::Utf8Text> endpoint;
  std::optional<text::Utf8Text> logDir;
  SourceArgs source;
  std::vector<text::Utf8Text> excludes;
  CrawlTuning tuning;
  int skipDays = 0;
  // --plan: "on" (also when given bare), "off", or nullopt for the source's
  // default (on for a sitemap).
  std::optional<text::Utf8Text> planText;
  int max = 0;  // --max; 0: none
  std::optional<int> repushAfter;
  bool keepGoing = false;
  bool noRetry = false;
  std::optional<text::Utf8Text> report;
  ProxyArgs proxy;
  bool reportAppend = false;
  int batch = 1;  // URLs per request to the interface
  // Also the first this many to the interface's fast-indexing channel.
  std::optional<int> fast;
  std::optional<text::Utf8Text> indexNowKey;
  std::optional<text::Utf8Text> indexNowKeyFile;
  std::optional<text::Utf8Text> indexNowEndpoint;
  std::optional<text::Utf8Text> keyLocation;
  std::optional<text::Utf8Text> bingKey;
  std::optional<text::Utf8Text> bingKeyFile;
  std::optional<text::Utf8Text> bingEndpoint;
};

struct HistoryArgs {
  std::optional<text::Utf8Text> logDir;
};

struct StatusArgs {
  std::optional<text::Utf8Text> site;
  std::optional<text::Utf8Text> logDir;
  bool json = false;
};

struct ReportArgs {
  text::Utf8Text html;
  int days = 30;
  std::optional<text::Utf8Text> site;
  std::optional<text::Utf8Text> logDir;
};

struct DemoArgs {
  int depth = 5;
  int quota = 100;
  // Only serve the sample site and the stand-in, until stopped, for another
  // program (the window, a second corvanel-cli) to push to.
  bool serve = false;
};

struct ScheduleArgs {
  std::optional<text::Utf8Text> at;  // HH:MM
  std::optional<text::Utf8Text> config;
  bool remove = false;
};

// "schedule": its options declared on `app`, and its work.
CLI::App* AddScheduleCommand(CLI::App& app, ScheduleArgs& args);
int RunSchedule(const ScheduleArgs& args, Console& console, const CliEnvironment& environment);
// "06:30" as hour and minute; nullopt unless HH:MM (or H:MM) of a real time.
std::optional<std::pair<int, int>> ParseTimeOfDay(std::string_view typed);

struct RunArgs {
  std::optional<text::Utf8Text> config;
  std::vector<text::Utf8Text> sites;  // only these, by name
  int jobs = 1;
  std::optional<text::Utf8Text> logDir;
};
struct ConfigArgs {
  std::optional<text::Utf8Text> config;
};
struct SecretArgs {
  std::string site;
  std::string target;
};

// "run", "config check", "secret set": their options, declared on `app`, and
// their work (RunCommand.cpp).
CLI::App* AddRunCommand(CLI::App& app, RunArgs& args);
CLI::App* AddConfigCommand(CLI::App& app, ConfigArgs& args);
CLI::App* AddSecretCommand(CLI::App& app, SecretArgs& args);
int RunSites(const RunArgs& args, Console& console, const CliEnvironment& environment);
int RunConfigCheck(const ConfigArgs& args, Console& console, const CliEnvironment& environment);
int RunSecretSet(const SecretArgs& args, Console& console, const CliEnvironment& environment);

// The program's own options, which any command takes.
struct ConsoleArgs {
  bool quiet = false;
  bool verbose = false;
  text::Utf8Text color = "auto";
  std::optional<text::Utf8Text> timestamps;
};

// Every command's arguments, where parsing puts them.
struct CommandArgs {
  ConsoleArgs console;
  CrawlArgs crawl;
  PushArgs push;
  DemoArgs demo;
  ScheduleArgs schedule;
  HistoryArgs history;
  StatusArgs status;
  ReportArgs report;
  RunArgs run;
  ConfigArgs config;
  SecretArgs secret;
};

// The whole command line: the commands, their options and where each value
// goes. Run makes one for each command line; a run of a configuration file
// one for each site.
class CommandLine {
 public:
  explicit CommandLine(const CliEnvironment& environment);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  CLI::App& App() { return *m_app; }
  CommandArgs& Args() { return m_args; }
  // Parses `args` (after the program's name) into Args(); raises CLI11's
  // errors (and CLI::Success for --help and --version).
  void Parse(std::span<const text::Utf8Text> args);
  // Parses `args` and runs the command: Run's work.
  int ParseAndRun(std::span<const text::Utf8Text> args, std::ostream& out, std::ostream& err);

 private:
  // Whether a command reads a token, a key or a proxy's password, which a
  // core file would hand on.
  enum class Secrets { kNone, kHeld };
  // A command that runs when it was the one parsed.
  struct Runnable {
    CLI::App* command = nullptr;
    std::function<int(Console&)> run;
    Secrets secrets = Secrets::kNone;
  };
  template <typename Parsed>
  void Add(CLI::App* command, int (*run)(const Parsed&, Console&, const CliEnvironment&),
           const Parsed& args, Secrets secrets = Secrets::kNone);

  const CliEnvironment& m_environment;
  std::unique_ptr<CLI::App> m_app;
  CommandArgs m_args;
  std::vector<Runnable> m_commands;
};

// Each command declares its options beside its work: Add...Command adds the
// command to `app`, its values parsed into `args`, and returns it.
CLI::App* AddCrawlCommand(CLI::App& app, CrawlArgs& args);
CLI::App* AddPushCommand(CLI::App& app, PushArgs& args, const CliEnvironment& environment);
CLI::App* AddIndexNowKeyCommand(CLI::App& app);
// "history" and its "rebuild", which it returns.
CLI::App* AddHistoryCommand(CLI::App& app, HistoryArgs& args);
CLI::App* AddStatusCommand(CLI::App& app, StatusArgs& args);
CLI::App* AddReportCommand(CLI::App& app, ReportArgs& args);
CLI::App* AddDemoCommand(CLI::App& app, DemoArgs& args);

// What push's exit codes say, which are the program's too.
inline constexpr std::string_view kPushExitCodes =
    "Exit codes: 0 every URL accepted or already done today, by every target, 1 a URL failed or "
    "was not sent, the crawl's start page gave no page, or a push log or the report could not "
    "be written, 2 bad input, 129, 130, 141, 143 stopped by SIGHUP, SIGINT, SIGPIPE (standard "
    "output closed), SIGTERM.";

int RunCrawl(const CrawlArgs& args, Console& console, const CliEnvironment& environment);
int RunPush(const PushArgs& args, Console& console, const CliEnvironment& environment);
int RunDemo(const DemoArgs& args, Console& console, const CliEnvironment& environment);
int RunHistoryRebuild(const HistoryArgs& args, Console& console, const CliEnvironment& environment);
int RunStatus(const StatusArgs& args, Console& console, const CliEnvironment& environment);
int RunReport(const ReportArgs& args, Console& console, const CliEnvironment& environment);

// The site history of --log-dir (the push log's folder rule), or nullptr
// after an error line naming `command`; what opening it did to a damaged
// file, and daily files it could not read, are said on standard error.
std::unique_ptr<history::SiteHistory> OpenHistoryOf(std::string_view command,
                                                    const std::optional<text::Utf8Text>& logDir,
                                                    Console& console,
                                                    const CliEnvironment& environment);
// The warnings of an opened history, each line after `prefix`.
void WarnAboutHistory(const history::SiteHistory::Opened& opened, std::string_view prefix,
                      Console& console);
// Prints a new IndexNow key and the file the site must serve for it.
int RunIndexNowKey(Console& console);

// One push run without the window, shared by "push" and "demo".
struct HeadlessRun {
  text::Text site;  // local text, as the window's boxes give it
  text::Text token;
  text::Text depth;
  app::RunPlan plan;  // its exclusion patterns checked already
  text::Utf8Text endpoint;
  std::filesystem::path logDir;
  int skipDays = 0;  // earlier days whose push logs are skipped too
  std::optional<std::filesystem::path> reportFile;
  web::ProxySettings proxy;   // for every request of the run
  bool reportAppend = false;  // keep the report's earlier runs
  // The targets' keys (local text), never shown: -v's request lines mask
  // them, as they mask the token and the proxy's password.
  std::vector<text::Text> keys;
};

// The proxies of a command that sends: --proxy for every request, else the
// environment's variables as curl reads them; the user and password of
// --proxy-user-file. nullopt, after one error line naming the option (never
// its value, which may hold a password), when one is wrong.
std::optional<web::ProxySettings> ProxyFor(const ProxyArgs& args, std::string_view command,
                                           Console& console, const CliEnvironment& environment);

// Checks the input as the window does, runs, writes the summary; the exit code.
// The run's given list is handed over to the engine.
int PushHeadless(HeadlessRun run, Console& console, const CliEnvironment& environment);

// The exit code of a run that was stopped: what stopped it.
int StopExitCode(const CliEnvironment& environment);

// The plan's pace and bounds from the command line's.
void ApplyCrawlTuning(const CrawlTuning& tuning, app::RunPlan& plan);

// The plan's crawl and registered form from the command line's: the whole
// site unless --depth was given (then the depth crawl, which fails without
// its start page). A list or sitemap source set before is kept. False after
// one error line when an option's value is wrong.
bool ApplyWholeSite(const WholeSiteArgs& args, app::RunPlan& plan, std::string_view command,
                    Console& console);

// The --exclude patterns as local text, each checked; nullopt (after one
// error line on standard error naming the pattern) when one is empty or not a
// valid regular expression.
std::optional<text::TextList> ExcludePatterns(const std::vector<text::Utf8Text>& patterns,
                                              std::string_view command, Console& console);

}  // namespace corvanel::cli
