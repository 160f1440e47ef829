#include "cli/Cli.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <initializer_list>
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
#include "crawler/CrawlPace.h"
#include "crawler/CrawlSite.h"
#include "submit/Bing.h"
#include "submit/IndexNow.h"

namespace corvanel::cli {
namespace {

constexpr std::string_view kProgram = "corvanel-cli";

constexpr std::string_view kExitCodes =
    "Exit codes: 0 every URL accepted or already done today, by every target, 1 a URL failed or "
    "was not sent, the crawl's start page gave no page, or a push log or the report could not "
    "be written, 2 bad input, 129, 130, 141, 143 stopped by SIGHUP, SIGINT, SIGPIPE (standard "
    "output closed), SIGTERM.";

constexpr std::string_view kDepthHelp =
    "Crawl as the window does instead of the whole site, to this depth: page levels and the "
    "fan-out at the top";

CLI::Option* AddDepth(
    CLI::App& command, int& depth,
    std::string_view help = "Crawl depth: page levels and the fan-out at the top") {
  // A deeper crawl fetches nothing more on any real site, and the window
  // crawls no deeper either.
  const CLI::Validator atMost(
      [](std::string& typed) -> std::string {
        int value = 0;
        if (!CLI::detail::lexical_cast(typed, value) || value <= crawler::kMaxDepth) return {};
        return "the crawl depth can be at most " + std::to_string(crawler::kMaxDepth);
      },
      "N");
  return command
      .add_option("--depth", depth,
                  std::string(help) + " (at most " + std::to_string(crawler::kMaxDepth) + ")")
      ->capture_default_str()
      ->check(atMost);
}

CLI::Option* AddSitemap(CLI::App& command, std::optional<std::string>& sitemap) {
  return command.add_option(
      "--sitemap", sitemap,
      "Take the addresses from this sitemap (an http(s) address or a file: XML, gzip or plain "
      "text; sitemap indexes followed) instead of crawling; the site address is not added");
}

// A CLI11 check that takes the crawl's own words for what is wrong.
template <typename Parse>
CLI::Validator PaceCheck(Parse parse, std::string name) {
  return CLI::Validator(
      [parse](std::string& typed) {
        const auto checked = parse(typed);
        return checked ? std::string() : checked.Error();
      },
      std::move(name));
}

// How hard a crawl presses the site, and the bounds on what a site or a
// sitemap may cost, for the few who need more.
void AddCrawlTuning(CLI::App& command, CrawlTuning& tuning) {
  command
      .add_option("--connections", tuning.connections,
                  "Pages fetched at once while crawling (1 to 32); fewer is gentler on a site "
                  "that throttles crawlers")
      ->capture_default_str()
      ->check(PaceCheck(crawler::ParseConnections, "N"));
  command
      .add_option("--max-rate", tuning.maxRate,
                  "At most this many page requests per second while crawling (0.01 to 1000; "
                  "default: no limit)")
      ->check(PaceCheck(crawler::ParseMaxRate, "RATE"));
  command
      .add_option("--max-page-size", tuning.maxPageMegabytes,
                  "Read at most this many MB of a crawled page; its links come from that part")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  command
      .add_option("--page-time-limit", tuning.pageTimeLimitSeconds,
                  "Give up a crawled page after this many seconds, redirects included")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600));
  command
      .add_option("--sitemap-limit", tuning.sitemapLimitMegabytes,
                  "Read at most this many MB of a sitemap and the sitemaps it names, all told")
      ->capture_default_str()
      ->check(CLI::Range(1, 4096));
}

// The whole-site crawl (the default without --depth, --urls and --sitemap)
// and the registered form. Its bounds and judgement go with no other source.
void AddWholeSite(CLI::App& command, WholeSiteArgs& args,
                  std::initializer_list<CLI::Option*> otherSources) {
  std::vector<CLI::Option*> own;
  own.push_back(command.add_flag(
      "--whole-site", args.wholeSite,
      "Crawl the whole site (the default without --depth, --urls and --sitemap): every page "
      "linked from another, each fetched once, links resolved as a browser resolves them, "
      "robots.txt read for the interface's spider; only pages worth indexing are listed"));
  own.push_back(
      command.add_option("--max-pages", args.maxPages, "Whole site: fetch at most this many pages")
          ->capture_default_str()
          ->check(CLI::Range(std::size_t{1}, std::size_t{10'000'000})));
  own.push_back(command
                    .add_option("--max-depth", args.maxDepth,
                                "Whole site: follow links at most this many levels from the "
                                "start page (default: no limit)")
                    ->check(CLI::Range(0, 1'000'000)));
  own.push_back(command.add_flag("--include-subdomains", args.includeSubdomains,
                                 "Whole site: also the pages of the site's subdomains"));
  own.push_back(command.add_flag(
      "--all-addresses", args.allAddresses,
      "Whole site: list every address of the site found, whatever its answer (404s, "
      "redirects, noindex, images...), instead of only the pages worth indexing"));
  own.push_back(command
                    .add_option("--push-type", args.pushTypes,
                                "Whole site: also list 200 answers of this media type "
                                "(application/pdf); repeat for more")
                    ->allow_extra_args(false));
  for (CLI::Option* option : own) {
    for (CLI::Option* other : otherSources) option->excludes(other);
  }
  command.add_option("--canonical-host", args.canonicalHost,
                     "Rewrite every address to this host, the one the site is registered under "
                     "(www.example.com or example.com)");
  command.add_flag("--https", args.https, "Rewrite every http:// address to https://");
  command
      .add_option("--strip-query", args.stripQuery,
                  "Drop this query parameter from every address ('utm_*' drops every utm_ one); "
                  "repeat for more")
      ->allow_extra_args(false);
}

// Every command that sends: the proxy, and its user and password.
void AddProxy(CLI::App& command, ProxyArgs& proxy) {
  // No value is ever shown: a proxy address may hold a password.
  command.add_option(
      "--proxy", proxy.proxy,
      "Send every request through this proxy: http://, https://, socks4://, "
      "socks5:// or socks5h:// and HOST:PORT, its USER:PASSWORD@ in it or in --proxy-user-file "
      "(default: the variables http_proxy, https_proxy, all_proxy and no_proxy, "
      "as curl reads them)");
  command.add_option("--proxy-user-file", proxy.userFile,
                     "Read the proxy's USER:PASSWORD from this file (its first line)");
}

void AddExclude(CLI::App& command, std::vector<std::string>& patterns) {
  command
      .add_option("--exclude", patterns,
                  "Leave out every address this regular expression matches anywhere (letter case "
                  "ignored); repeat for more")
      ->allow_extra_args(false);
}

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
  app.footer(std::string(kExitCodes));
  // How much is said, and how: before or after the command.
  app.fallthrough();
  CLI::Option* quiet =
      app.add_flag("-q,--quiet", m_args.console.quiet,
                   "Say only the problems and the summary: no activity lines, no progress");
  app.add_flag("-v,--verbose", m_args.console.verbose,
               "Also say each page fetched, on a terminal too")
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

  CrawlArgs& crawlArgs = m_args.crawl;
  CLI::App* crawl = app.add_subcommand(
      "crawl",
      "Crawl the whole site (or to --depth, or read --sitemap) and print the list a push would "
      "submit, one address per line.");
  CLI::Option* crawlSite = crawl->add_option(
      "--site", crawlArgs.site, "The site's address to crawl, e.g. https://www.example.com/");
  CLI::Option* crawlSitemap = AddSitemap(*crawl, crawlArgs.sitemap);
  crawlSite->excludes(crawlSitemap);
  CLI::Option* crawlDepth = AddDepth(*crawl, crawlArgs.depth, kDepthHelp)->excludes(crawlSitemap);
  AddWholeSite(*crawl, crawlArgs.wholeSite, {crawlDepth, crawlSitemap});
  AddExclude(*crawl, crawlArgs.excludes);
  AddCrawlTuning(*crawl, crawlArgs.tuning);
  crawl
      ->add_flag("--explain", crawlArgs.explain,
                 "Whole site: instead of the list, print every address found with its status, "
                 "what became of it (listed, redirect, not-200, noindex, robots-txt, "
                 "excluded...) and the address listed for it")
      ->excludes(crawlDepth)
      ->excludes(crawlSitemap);
  AddProxy(*crawl, crawlArgs.proxy);
  crawl->add_option("--sitemap-out", crawlArgs.sitemapOut,
                    "Also write the list to this file as a sitemap (UTF-8 XML); past 50,000 "
                    "addresses the sitemaps go to FILE-1.xml, FILE-2.xml... beside it and FILE "
                    "becomes their index");
  crawl->footer(
      "Exit codes: 0 the list was printed, 1 the start page gave no page or the sitemap file "
      "could not be written, 2 bad input, 130 stopped by SIGINT or SIGTERM.");

  PushArgs& pushArgs = m_args.push;
  CLI::App* push = app.add_subcommand(
      "push",
      "Crawl the whole site (or to --depth, or read --urls or --sitemap) and submit every address "
      "not accepted today; one activity line per step on standard output, a summary on "
      "standard error.");
  push->add_option("--site", pushArgs.site, "The site's address, as the interface knows it")
      ->required();
  // No default is shown for the token anywhere, so --help never prints one.
  CLI::Option* token =
      push->add_option("--token", pushArgs.token, "The interface's access token for the site");
  CLI::Option* tokenFile =
      push->add_option("--token-file", pushArgs.tokenFile,
                       "Read the token from this file (its first line), instead of --token");
  token->excludes(tokenFile);
  CLI::Option* pushDepth = AddDepth(*push, pushArgs.depth, kDepthHelp);
  push->add_option("--endpoint", pushArgs.endpoint,
                   "The submission interface (default: " + environment.submitEndpoint + ")");
  push->add_option("--log-dir", pushArgs.logDir,
                   "Folder of the daily push log (default: the program's own folder, shared with "
                   "the window)");
  CLI::Option* urls =
      push->add_option("--urls", pushArgs.urls,
                       "Push the addresses in this file, one per line (\"-\" reads standard "
                       "input), instead of crawling; the site address is not added");
  push->add_option("--urls-encoding", pushArgs.urlsEncoding,
                   "How the --urls list is written: utf-8 (lines that are not are refused) or "
                   "gbk (code page 936)")
      ->capture_default_str()
      ->check(CLI::IsMember({"utf-8", "gbk"}));
  CLI::Option* pushSitemap = AddSitemap(*push, pushArgs.sitemap);
  // One source of addresses: the crawl (its --depth), --urls or --sitemap.
  urls->excludes(pushSitemap);
  pushDepth->excludes(urls)->excludes(pushSitemap);
  AddWholeSite(*push, pushArgs.wholeSite, {pushDepth, urls, pushSitemap});
  AddExclude(*push, pushArgs.excludes);
  AddCrawlTuning(*push, pushArgs.tuning);
  AddProxy(*push, pushArgs.proxy);
  push->add_option("--skip-days", pushArgs.skipDays,
                   "Also skip the addresses accepted on this many days before today, as the site "
                   "history (or, without one, the push logs of the folder) says (0: today only)")
      ->capture_default_str()
      ->check(CLI::Range(0, 366));
  push->add_option("--plan", pushArgs.planText,
                   "Spend each target's quota on what it lacks first: never accepted by it "
                   "(newest <lastmod> first), then modified since, then what --repush-after says "
                   "is due; what does not fit waits in the site history's backlog for the next "
                   "run. \"--plan off\" sends the list in its own order (default: on for "
                   "the whole-site crawl and --sitemap, off for --depth and --urls)")
      ->expected(0, 1)
      ->check(CLI::IsMember({"on", "off"}));
  push->add_option("--max", pushArgs.max,
                   "Send at most this many addresses to each target in this run; the rest wait "
                   "for the next (needs the plan)")
      ->check(CLI::PositiveNumber);
  push->add_option("--repush-after", pushArgs.repushAfter,
                   "Also send again what a target accepted this many days ago or longer, the "
                   "longest ago first, after everything it lacks (needs the plan)")
      ->check(CLI::Range(1, 3660));
  push->add_flag("--keep-going", pushArgs.keepGoing,
                 "After the interface answers \"over quota\", or has not answered 3 requests in "
                 "a row, try every remaining address all the same, as the window does (default: "
                 "send nothing more)");
  push->add_flag("--no-retry", pushArgs.noRetry,
                 "Do not retry a submission that got no answer or a server error (default: retry "
                 "twice, after 1 s and 3 s)");
  push->add_option("--report", pushArgs.report,
                   "Write a JSON Lines record of the run to this file, one object per address "
                   "as the run goes, and its summary last");
  push->add_flag("--report-append", pushArgs.reportAppend,
                 "Add this run's records after the report's earlier runs instead of replacing "
                 "them; each run ends with its summary record");
  push->add_option("--batch", pushArgs.batch,
                   "Send this many addresses per request to the interface, one per line (1 to "
                   "2000)")
      ->capture_default_str()
      ->check(CLI::Range(1, 2000));
  push->add_option("--fast", pushArgs.fast,
                   "Also send the first N addresses of the list that the fast-indexing channel "
                   "has not taken today to it (the interface's own small daily quota, 10 by "
                   "default), in batches as --batch says")
      ->check(CLI::Range(1, 100000));
  // No default or value is ever shown for the key, as for the token.
  CLI::Option* indexNowKey = push->add_option(
      "--indexnow-key", pushArgs.indexNowKey,
      "Also push the list to IndexNow with this key (see the indexnow-key command); without a "
      "token, only to IndexNow");
  CLI::Option* indexNowKeyFile = push->add_option(
      "--indexnow-key-file", pushArgs.indexNowKeyFile,
      "Read the IndexNow key from this file (its first line), instead of --indexnow-key");
  indexNowKey->excludes(indexNowKeyFile);
  // These two need a key from either option; RunPush says so.
  push->add_option(
      "--indexnow-endpoint", pushArgs.indexNowEndpoint,
      "The IndexNow endpoint (default: " + std::string(submit::kIndexNowEndpoint) + ")");
  push->add_option("--key-location", pushArgs.keyLocation,
                   "Where the site serves the key file (default: the site's root, KEY.txt)");
  CLI::Option* bingKey = push->add_option(
      "--bing-key", pushArgs.bingKey,
      "Also push the list to Bing's URL Submission API with this API key (Bing Webmaster "
      "Tools, Settings, API Access); without a token, only there and to IndexNow");
  CLI::Option* bingKeyFile = push->add_option(
      "--bing-key-file", pushArgs.bingKeyFile,
      "Read the Bing API key from this file (its first line), instead of --bing-key");
  bingKey->excludes(bingKeyFile);
  push->add_option(
      "--bing-endpoint", pushArgs.bingEndpoint,
      "The Bing API's base address (default: " + std::string(submit::kBingEndpoint) + ")");
  push->footer(
      "Without --token and --token-file the token comes from the environment variable "
      "CORVANEL_TOKEN. With --indexnow-key or --bing-key and no token at all, only IndexNow and "
      "Bing are pushed.\n" +
      std::string(kExitCodes));

  app.add_subcommand(
         "indexnow-key",
         "Print a new random IndexNow key, and the name and content of the file the site must "
         "serve at its root for it.")
      ->footer("Exit code: 0.");

  // The log folder's rule is push's: the folder of the daily push logs.
  const std::string logDirHelp =
      "Folder of the daily push logs and the site history (default: as for push)";
  HistoryArgs& historyArgs = m_args.history;
  CLI::App* historyCommand = app.add_subcommand(
      "history", "The site history: corvanel-history.sqlite3 beside the daily push logs.");
  historyCommand->require_subcommand(1);
  CLI::App* rebuild = historyCommand->add_subcommand(
      "rebuild",
      "Make the site history's acceptances again from the daily push logs of the folder (what "
      "they do not hold, such as quotas and failures, is kept); doing it twice changes nothing.");
  rebuild->add_option("--log-dir", historyArgs.logDir, logDirHelp);

  StatusArgs& statusArgs = m_args.status;
  CLI::App* status = app.add_subcommand(
      "status",
      "Show per site and target what was accepted today, in 7 and 30 days and in all, the quota "
      "left when it was last told, the backlog and when it will be empty, and the failures.");
  status->add_option("--site", statusArgs.site, "Only this site (any of its addresses)");
  status->add_option("--log-dir", statusArgs.logDir, logDirHelp);
  status->add_flag("--json", statusArgs.json, "Write one JSON object instead of a table");

  ReportArgs& reportArgs = m_args.report;
  CLI::App* report = app.add_subcommand(
      "report",
      "Write the site history as one HTML page with charts (accepted per day, quota left, "
      "backlog, failures by reason) and the tables behind them, needing nothing else to show.");
  report->add_option("--html", reportArgs.html, "The page to write")->required();
  report->add_option("--days", reportArgs.days, "Days the page covers, today the last")
      ->capture_default_str()
      ->check(CLI::Range(1, 3660));
  report->add_option("--site", reportArgs.site, "Only this site (any of its addresses)");
  report->add_option("--log-dir", reportArgs.logDir, logDirHelp);

  DemoArgs& demoArgs = m_args.demo;
  CLI::App* demo = app.add_subcommand(
      "demo",
      "Serve a sample site and a stand-in submission interface on 127.0.0.1 and push the site "
      "to it, with a temporary push log: no internet needed.");
  AddDepth(*demo, demoArgs.depth);
  demo->add_option("--quota", demoArgs.quota, "The stand-in interface's daily quota")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  demo->add_flag("--serve", demoArgs.serve,
                 "Only serve them, with stand-ins of IndexNow and Bing, printing their "
                 "addresses, the token and the keys, until stopped (Ctrl+C): for pushing to "
                 "them from the window or another corvanel-cli");
  demo->footer("Exit codes: as push's (corvanel-cli help push).");

  AddScheduleCommand(app, m_args.schedule);
  AddRunCommand(app, m_args.run);
  AddConfigCommand(app, m_args.config);
  AddSecretCommand(app, m_args.secret);
}

CommandLine::~CommandLine() = default;

void CommandLine::Parse(std::span<const text::Utf8Text> args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  m_app->parse(reversed);
  // What parsing alone cannot say: whether --depth was typed.
  for (const auto& [name, wholeSite] :
       {std::pair{"crawl", &m_args.crawl.wholeSite}, std::pair{"push", &m_args.push.wholeSite}}) {
    wholeSite->depthGiven = m_app->get_subcommand(name)->get_option("--depth")->count() > 0;
  }
}

int CommandLine::ParseAndRun(std::span<const text::Utf8Text> args, std::ostream& out,
                             std::ostream& err) {
  CLI::App& app = *m_app;
  const CliEnvironment& environment = m_environment;
  const auto command = [&app](std::string_view name) {
    return app.get_subcommand(std::string(name));
  };
  CLI::App* crawl = command("crawl");
  CLI::App* push = command("push");
  CLI::App* indexNowKeyCommand = command("indexnow-key");
  CLI::App* schedule = command("schedule");
  CLI::App* runCommand = command("run");
  CLI::App* configCommand = command("config");
  CLI::App* secretCommand = command("secret");
  const CrawlArgs& crawlArgs = m_args.crawl;
  const PushArgs& pushArgs = m_args.push;
  const DemoArgs& demoArgs = m_args.demo;
  const ScheduleArgs& scheduleArgs = m_args.schedule;
  CLI::App* rebuild = command("history")->get_subcommand("rebuild");
  CLI::App* status = command("status");
  CLI::App* report = command("report");
  const HistoryArgs& historyArgs = m_args.history;
  const StatusArgs& statusArgs = m_args.status;
  const ReportArgs& reportArgs = m_args.report;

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

  // Exactly one source of addresses; CLI11 has refused both already.
  if (crawl->parsed() && !crawlArgs.site.has_value() && !crawlArgs.sitemap.has_value()) {
    err << ErrorLine(app, "--site or --sitemap is required") << '\n' << std::flush;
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
    // What reads a token, a key or a proxy's password holds it in memory,
    // where a core file would hand it on.
    if (crawl->parsed() || push->parsed() || runCommand->parsed() || secretCommand->parsed()) {
      app::ForbidCoreFiles();
    }
    if (crawl->parsed()) return RunCrawl(crawlArgs, console, environment);
    if (push->parsed()) return RunPush(pushArgs, console, environment);
    if (indexNowKeyCommand->parsed()) return RunIndexNowKey(console);
    if (schedule->parsed()) return RunSchedule(scheduleArgs, console, environment);
    if (rebuild->parsed()) return RunHistoryRebuild(historyArgs, console, environment);
    if (status->parsed()) return RunStatus(statusArgs, console, environment);
    if (report->parsed()) return RunReport(reportArgs, console, environment);
    if (runCommand->parsed()) return RunSites(m_args.run, console, environment);
    if (configCommand->parsed()) return RunConfigCheck(m_args.config, console, environment);
    if (secretCommand->parsed()) return RunSecretSet(m_args.secret, console, environment);
    return RunDemo(demoArgs, console, environment);
  } catch (const std::exception& error) {
    // Nothing below should raise; if something does, say so rather than die.
    err << kProgram << ": " << error.what() << '\n' << std::flush;
    return kExitFailed;
  }
}

}  // namespace corvanel::cli
