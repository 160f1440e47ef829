#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <tuple>

#include "app/PushEngine.h"
#include "app/PushLog.h"
#include "app/RunReport.h"
#include "cli/Commands.h"
#include "cli/ConsoleListener.h"
#include "cli/OptionGroups.h"
#include "cli/Process.h"
#include "cli/PushTargets.h"
#include "crawler/Sitemap.h"
#include "text/Codepage.h"
#include "text/Files.h"
#include "text/Numbers.h"
#include "text/Paths.h"
#include "web/Proxy.h"

namespace corvanel::cli {
namespace {

int UsageError(Console& console, std::string_view message) {
  console.Err("corvanel-cli push: " + std::string(message));
  return kExitUsage;
}

// A list of addresses holds at most this much: two million addresses of
// 128 bytes, far past any day's quota.
constexpr std::uint64_t kMaxUrlListBytes = std::uint64_t{256} << 20;
// A file holding a secret (a token, a key, a proxy's user) is one line.
constexpr std::uint64_t kMaxSecretFileBytes = std::uint64_t{64} << 10;

// Why an input of the command line is refused, for a person.
struct InputRefusal {
  std::string message;
};

// A secret's file, a regular one within its bound; else why it cannot be
// read, naming the file.
Expected<std::string, InputRefusal> ReadSecretFile(const std::string& file) {
  Expected<std::string, text::FileProblem> bytes =
      text::ReadInputFile(text::PathFromUtf8(file), kMaxSecretFileBytes);
  if (!bytes) return InputRefusal{"cannot read " + PrintableUtf8(bytes.Error().message)};
  return std::move(*bytes);
}

// How the lines of a --urls list are written.
enum class ListEncoding {
  kUtf8,  // as everything else the command line takes
  kGbk    // code page 936, as the window's texts and the push log
};

// Whether `line` is well-formed UTF-8.
bool IsUtf8(std::string_view line) {
  if (text::IsAscii(line)) return true;
  for (std::size_t i = 0; i < line.size();) {
    const int length = text::Utf8SequenceAt(line, i);
    if (length <= 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// One address per line; a byte-order mark before the first (in UTF-8), a
// carriage return before each line break and empty lines are dropped. The
// list is local text: a UTF-8 line is converted, with a character the code
// page lacks percent-encoded so the address stays the same address; a line
// that is not UTF-8 is refused with its number rather than sent with "?" in
// it. At most kMaxUrlListBytes are read. The list, or why there is none.
Expected<text::TextList, InputRefusal> UrlLines(std::istream& in, ListEncoding encoding) {
  text::TextList urls;
  std::streambuf* source = in.rdbuf();
  if (source == nullptr) return urls;
  std::string problem;
  long long lineNumber = 0;
  std::uint64_t read = 0;
  // Read a block at a time into one buffer, a line cut by a block's end
  // carried over: a list of a day's quota is never held twice.
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::string buffer(kBlock, '\0');
  std::size_t held = 0;  // bytes of an unfinished line at the buffer's start
  bool first = true;
  // A file tells its length: the list is sized once, for as many lines as the
  // first block's density promises, instead of doubling through copies.
  const std::streamoff start = source->pubseekoff(0, std::ios::cur, std::ios::in);
  const std::streamoff last =
      start < 0 ? std::streamoff{-1}
                : std::streamoff(source->pubseekoff(0, std::ios::end, std::ios::in));
  if (last >= 0) source->pubseekpos(start, std::ios::in);
  const auto length = static_cast<std::size_t>(last > start ? last - start : 0);
  bool sized = false;
  const auto take = [&](std::string_view line) {
    ++lineNumber;
    if (!problem.empty()) return;
    if (first) {
      if (encoding == ListEncoding::kUtf8) line = crawler::SkipUtf8Bom(line);
      first = false;
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return;
    if (encoding == ListEncoding::kGbk) {
      urls.emplace_back(line);
    } else if (IsUtf8(line)) {
      urls.push_back(text::Utf8UrlToAnsi(line));
    } else {
      problem = "line " + std::to_string(lineNumber) +
                " is not UTF-8; for a list written in GBK (code page 936) give "
                "--urls-encoding gbk";
    }
  };
  for (;;) {
    // A line longer than the buffer makes it grow.
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);
    const std::streamsize got =
        source->sgetn(buffer.data() + held, static_cast<std::streamsize>(buffer.size() - held));
    if (got <= 0) break;
    read += static_cast<std::uint64_t>(got);
    if (read > kMaxUrlListBytes) {
      return InputRefusal{"larger than " + std::to_string(kMaxUrlListBytes) +
                          " bytes, the bound of a list"};
    }
    const std::string_view bytes(buffer.data(), held + static_cast<std::size_t>(got));
    if (!sized && length > bytes.size()) {
      sized = true;
      const auto lines = static_cast<double>(std::count(bytes.begin(), bytes.end(), '\n'));
      // An eighth more, for lines a little shorter than the first ones; never
      // more than lines of 16 bytes could fill (an address is longer), so a
      // first block of short lines cannot make a long file reserve far more
      // than it holds.
      const double expected =
          lines / static_cast<double>(bytes.size()) * static_cast<double>(length) * 1.125;
      urls.reserve(static_cast<std::size_t>(std::min(expected, static_cast<double>(length) / 16)) +
                   1);
    }
    std::size_t begin = 0;
    for (std::size_t end = bytes.find('\n'); end != std::string_view::npos;
         end = bytes.find('\n', begin)) {
      take(bytes.substr(begin, end - begin));
      begin = end + 1;
    }
    held = bytes.size() - begin;
    std::memmove(buffer.data(), buffer.data() + begin, held);
  }
  if (held > 0) take(std::string_view(buffer.data(), held));
  if (!problem.empty()) return InputRefusal{problem};
  return urls;
}

// The token file's first line, without its line break.
text::Text TokenFromFile(std::string_view bytes) {
  bytes = crawler::SkipUtf8Bom(bytes);
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return text::Utf8ToAnsi(line);
}

// A file name as a shell word: left bare when it is plainly safe, else in
// single quotes, so the chmod line of the warning can be pasted as it is.
std::string ShellWord(std::string_view name) {
  // A name that begins with "-" would be read by chmod as an option.
  const std::string word = name.starts_with("-") ? "./" + std::string(name) : std::string(name);
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789/._-+:@%,") == std::string_view::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

// The token file should be private to its owner: the token is the site's key
// to the interface, and whoever may change the file, or put another in its
// place, chooses the token the run sends. Only warnings, so a schedule keeps
// running.
void WarnWhenOthersCanRead(const std::string& tokenFile, Console& console,
                           std::string_view what = "the token file",
                           std::string_view command = "push") {
  const FileExposure exposure = ExposureOf(text::PathFromUtf8(tokenFile));
  const std::string warning = "corvanel-cli " + std::string(command) + ": warning: ";
  const std::string name = std::string(what) + " " + PrintableUtf8(tokenFile);
  if (exposure.othersRead || exposure.othersWrite) {
    const std::string may = exposure.othersRead && exposure.othersWrite ? "read and changed"
                            : exposure.othersRead                       ? "read"
                                                                        : "changed";
    console.Err(warning + name + " can be " + may +
                " by other users; make it private with: chmod 600 " +
                PrintableUtf8(ShellWord(tokenFile)));
  }
  if (exposure.folderWritable) {
    const std::string folder = text::PathToUtf8(exposure.folder);
    console.Err(warning + "other users can write the folder " + PrintableUtf8(folder) + " of " +
                name +
                ", and so put a file of theirs in its place; keep it in a folder of your "
                "own, or make this one yours alone with: chmod go-w " +
                PrintableUtf8(ShellWord(folder)));
  }
}

std::string Count(long long value) { return std::to_string(value); }

// Why no answer came, naming this program's own bound when one ended it.
std::string NoAnswerWhy(web::RequestFailure failure) {
  switch (failure) {
    case web::RequestFailure::kTooLarge:
    case web::RequestFailure::kTimeLimit:
      return "no answer within this program's bound: " + std::string(web::DescribeFailure(failure));
    case web::RequestFailure::kOtherOrigin:
      return "redirected to another site, whose answer does not count";
    default:
      return "no answer";
  }
}

// Why a target stopped sending, as its summary line says it ("" for a reason
// the counts say well enough).
// `proxied`: the run's requests go through a proxy, which a silence may be.
std::string StoppedLine(const app::TargetSummary& target, const app::RunPlan& plan, bool proxied) {
  const std::string who = TargetInWords(target.name);
  switch (target.stopped) {
    case app::StopReason::kNoAnswer:
      return who + " did not answer " + Count(plan.maxSilentRequests) + " requests in a row" +
             (proxied ? "; " + std::string(kProxyUnreachableCheck) : std::string());
    case app::StopReason::kLedgerUnwritable:
      return "what is accepted now would not be remembered and would be sent again";
    case app::StopReason::kTooManyRequests:
      return std::string("too many requests") + (target.lastStatus == 429 ? " (HTTP 429)" : "") +
             "; try again later";
    case app::StopReason::kTokenRefused:
      return std::string("the token was refused") +
             (target.lastStatus == 401 ? " (HTTP 401)" : "") + "; check " +
             std::string(SecretOptions(target.name));
    case app::StopReason::kKeyRefused: {
      // The answer's own words, where the key was refused before any URL
      // was sent (no "last failure" line says them then).
      std::string said;
      if (!target.lastError.empty()) said = "error " + Printable(target.lastError);
      if (!target.lastMessage.empty()) {
        said += (said.empty() ? "" : ": ") + Printable(target.lastMessage);
      }
      return "the key was refused" + (said.empty() ? std::string() : " (" + said + ")") +
             "; check " + std::string(SecretOptions(target.name)) +
             " (the key the search engine issued)";
    }
    case app::StopReason::kKeyFileNotServed:
      // Where the file must be, the key itself masked as in the activity line.
      return "the key is not valid (HTTP 403); the site must serve the key, alone in a text "
             "file, at " +
             (target.stopNote.empty() ? std::string("the key location")
                                      : PrintableUtf8(target.stopNote));
    case app::StopReason::kProxyRefused:
      return "the proxy refused the requests (HTTP 407): it wants a user and password, or does "
             "not take the ones it was given; " +
             std::string(kProxyRefusedCheck);
    case app::StopReason::kSiteNotVerified:
      return "the site is not verified for this key";
    case app::StopReason::kQuotaSpent:  // "not sent" and the quota say it
    case app::StopReason::kNone:
      break;
  }
  return {};
}

// A target's lines of the summary: its counts (after `counts`, which the
// interface's line begins with the list's), its last failure, its file's
// trouble, and why it stopped.
void WriteTargetSummary(const app::TargetSummary& target, std::string counts,
                        const app::RunPlan& plan, bool proxied, Console& console) {
  const std::string_view label = TargetLabel(target.name);
  const std::string named = label.empty() ? std::string() : std::string(label) + " ";
  counts += "sent " + Count(target.sent);
  if (target.largestBatch > 1) {
    counts += " in " + Count(target.requests) + (target.requests == 1 ? " request" : " requests");
  }
  counts += ", accepted " + Count(target.accepted) + ", already done today " +
            Count(target.alreadyDone - target.alreadyEarlier);
  if (target.alreadyEarlier > 0) {
    counts += ", already accepted on an earlier day " + Count(target.alreadyEarlier);
  }
  counts += ", failed " + Count(target.failed);
  if (target.notSent > 0) counts += ", not sent " + Count(target.notSent);
  if (target.upToDate > 0) counts += ", up to date " + Count(target.upToDate);
  if (target.hasQuota) {
    counts += ", quota left " +
              (target.quotaLeft.has_value() ? Count(*target.quotaLeft) : std::string("unknown"));
  }
  console.Err(counts);
  if (target.failed > 0) {
    std::string why = target.lastStatus == 0 ? NoAnswerWhy(target.lastFailure)
                                             : "HTTP " + Count(target.lastStatus);
    if (target.lastStatus == web::kProxyAuthenticationRequired) why += " from the proxy";
    if (!target.lastError.empty()) why += ", error " + Printable(target.lastError);
    if (!target.lastMessage.empty()) why += ": " + Printable(target.lastMessage);
    console.Err(named + "last failure: " + why);
  }
  if (target.ledgerFailures > 0) {
    console.Err("the " + named + "push log could not be written (" + Count(target.ledgerFailures) +
                " times): " + PrintableUtf8(target.ledgerProblem));
  } else if (!target.ledgerProblem.empty()) {
    console.Err("the " + named +
                "push log could not be written: " + PrintableUtf8(target.ledgerProblem));
  }
  if (target.unwritten > 0) {
    console.Err(Count(target.unwritten) + " accepted addresses are not in the " + named +
                "push log and will be sent again by the next run");
  }
  if (const std::string why = StoppedLine(target, plan, proxied); !why.empty()) {
    console.Err(named + "sending stopped: " + why);
  }
  const int waiting = target.waitingOverQuota + target.waitingCap + target.waitingDeferred;
  if (waiting > 0) {
    std::string reasons;
    for (const auto& [number, why] : {std::pair{target.waitingOverQuota, "over quota"},
                                      std::pair{target.waitingCap, "beyond --max"},
                                      std::pair{target.waitingDeferred, "deferred"}}) {
      if (number == 0) continue;
      reasons += (reasons.empty() ? "" : ", ") + std::string(why) + ": " + Count(number);
    }
    console.Err(named + "backlog: " + Count(waiting) + " waiting for the next run (" + reasons +
                ")");
  }
}

void WriteSummary(const app::RunSummary& summary, const app::RunPlan& plan, bool proxied,
                  Console& console) {
  if (summary.end == app::RunSummary::End::kStopped) {
    console.Err("stopped before the end of the list");
  }
  std::string counts = "found " + Count(summary.found);
  if (summary.excluded > 0) counts += ", excluded " + Count(summary.excluded);
  // The interface's counts follow the list's on its line; every other
  // target has lines of its own.
  const bool interface = !summary.targets.empty() && TargetLabel(summary.targets[0].name).empty();
  if (!interface) console.Err(counts);
  for (const app::TargetSummary& target : summary.targets) {
    const std::string_view label = TargetLabel(target.name);
    WriteTargetSummary(target, label.empty() ? counts + ", " : std::string(label) + ": ", plan,
                       proxied, console);
  }
}

int ExitCodeFor(const app::RunSummary& summary, int reportFailures,
                const CliEnvironment& environment) {
  if (summary.end != app::RunSummary::End::kFinished) return StopExitCode(environment);
  if (reportFailures > 0) return kExitFailed;
  // Done only when every target took or already had every URL; with the
  // plan, what waits for the quota of a later day (or --max) is done for today.
  for (const app::TargetSummary& target : summary.targets) {
    if (target.failed > 0 || target.ledgerFailures > 0 || target.unwritten > 0) return kExitFailed;
    const bool waitsForItsTurn = target.planned && (target.stopped == app::StopReason::kNone ||
                                                    target.stopped == app::StopReason::kQuotaSpent);
    if (target.notSent > 0 && !waitsForItsTurn) return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

std::optional<web::ProxySettings> ProxyFor(const ProxyArgs& args, std::string_view command,
                                           Console& console, const CliEnvironment& environment) {
  const auto refuse = [&](std::string_view message) {
    console.Err("corvanel-cli " + std::string(command) + ": " + std::string(message));
    return std::nullopt;
  };
  web::ProxySettings proxy = web::ProxyFromEnvironment(environment.getEnv);
  if (args.proxy.has_value()) {
    if (!web::IsProxyAddress(*args.proxy)) {
      return refuse(
          "--proxy: give the proxy as http://, https://, socks4://, socks5:// or socks5h:// "
          "followed by its host and port");
    }
    proxy = web::OneProxy(*args.proxy, proxy.noProxy);
  }
  if (args.userFile.has_value()) {
    // The password is a secret as the token is: read from a private file.
    const Expected<std::string, InputRefusal> bytes = ReadSecretFile(*args.userFile);
    if (!bytes) return refuse("--proxy-user-file: " + bytes.Error().message);
    const std::string line = text::AnsiToUtf8(TokenFromFile(*bytes));
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      return refuse("--proxy-user-file: its first line must be USER:PASSWORD");
    }
    proxy.user = line.substr(0, colon);
    proxy.password = line.substr(colon + 1);
    WarnWhenOthersCanRead(*args.userFile, console, "the proxy user file", command);
  }
  return proxy;
}

int PushHeadless(HeadlessRun run, Console& console, const CliEnvironment& environment) {
  const app::SystemClock systemClock;
  const app::Clock& clock = environment.clock != nullptr ? *environment.clock : systemClock;
  const app::FixedRunInput input(run.site, run.token, run.depth);
  {
    // The window's checks come before anything is fetched or written.
    ConsoleListener checks(console, "push", CrawlProgress::Lines::kLiveOnly);
    if (!app::CheckRunInput(input, run.plan, checks)) return kExitUsage;
  }

  std::unique_ptr<app::RunReport> report;
  if (run.reportFile.has_value()) {
    app::Result<std::unique_ptr<app::RunReport>> created =
        app::RunReport::Create(*run.reportFile, run.reportAppend ? app::RunReport::Mode::kAppend
                                                                 : app::RunReport::Mode::kReplace);
    if (!created) return UsageError(console, "--report: " + PrintableUtf8(created.Error().message));
    report = std::move(created.Value());
  }

  ConsoleListener listener(console, "push", CrawlProgress::Lines::kLiveOnly, report.get());
  listener.FollowTargets(run.plan.targets);
  listener.Proxied(web::Proxied(run.proxy));
  // Every other target's daily file is made beside this one, under the same rules.
  // The skip days are the engine's: from the site history, else the files.
  app::PushLog pushLog(run.logDir, clock);
  run.plan.skipDays = run.skipDays;
  web::TransportSettings transport = environment.transport;
  transport.proxy = run.proxy;
  if (console.Style().verbose) {
    std::vector<std::string> secrets = run.keys;
    secrets.insert(secrets.end(), {run.token, run.proxy.password});
    transport.watcher = RequestLines(console, std::move(secrets));
  }
  app::PushEngine engine(pushLog, clock, environment.locale.value_or(app::DateLocale::User()),
                         {.submitEndpoint = run.endpoint, .transport = std::move(transport)});
  for (const app::FileError& problem : engine.LoadPushLog(listener, run.plan)) {
    console.Err("corvanel-cli push: warning: " + PrintableUtf8(problem.message));
  }
  // Handed over: the list is not copied. The rest of the plan stays for the summary.
  const app::RunSummary summary =
      engine.PushRun(input, std::move(run.plan), listener, environment.stop);
  console.EndStatus();
  listener.SayUnshownWarnings();
  if (summary.end == app::RunSummary::End::kNoList) {
    // A crawl that could not start is a failed run; an unreadable sitemap is bad input.
    const int code = listener.CrawlFailed()              ? kExitFailed
                     : environment.stop.stop_requested() ? StopExitCode(environment)
                                                         : kExitUsage;
    if (report) report->Summarize(summary, code);
    if (environment.stop.stop_requested() && !listener.CrawlFailed()) {
      console.Err("corvanel-cli push: stopped while reading the sitemap");
    }
    return code;
  }
  WriteSummary(summary, run.plan, web::Proxied(run.proxy), console);
  // The summary's line is the report's last, with the exit code it tells.
  if (report) report->Summarize(summary, ExitCodeFor(summary, report->FailedWrites(), environment));
  const int reportFailures = report ? report->FailedWrites() : 0;
  if (reportFailures > 0) {
    console.Err("the report could not be written whole (" + Count(reportFailures) +
                " lines lost): " + PrintableUtf8(text::PathToUtf8(report->File())));
  }
  return ExitCodeFor(summary, reportFailures, environment);
}

// Whether `address` is an http(s) address with a host, as a request needs.
bool IsWebAddress(std::string_view address) {
  const auto lower = [](std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return folded;
  };
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (address.size() > scheme.size() && lower(address.substr(0, scheme.size())) == scheme) {
      const char first = address[scheme.size()];
      return first != '/' && first != '?' && first != '#' &&
             address.find_first_of(" \t\r\n") == std::string_view::npos;
    }
  }
  return false;
}

// Whether a file can be made in `folder`: what the day's first entry does.
bool CanWriteIn(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path probe =
        folder / (".corvanel-write-check-" + std::to_string(std::rand()));
    std::error_code error;
    if (std::filesystem::exists(probe, error)) continue;
    bool made = false;
    {
      std::ofstream file(probe, std::ios::binary);
      made = static_cast<bool>(file);
    }
    std::filesystem::remove(probe, error);
    return made;
  }
  return false;
}

CLI::App* AddPushCommand(CLI::App& app, PushArgs& args, const CliEnvironment& environment) {
  CLI::App* push = app.add_subcommand(
      "push",
      "Crawl the whole site (or to --depth, or read --urls or --sitemap) and submit every address "
      "not accepted today; one activity line per step on standard output, a summary on "
      "standard error.");
  push->add_option("--site", args.site, "The site's address, as the interface knows it")
      ->required();
  AddTargetOptions(*push, args, environment);
  push->add_option("--log-dir", args.logDir,
                   "Folder of the daily push log (default: the program's own folder, shared with "
                   "the window)");
  AddSources(*push, args.source, ListOption::kTaken);
  AddExclude(*push, args.excludes);
  AddCrawlBounds(*push, args.tuning);
  AddProxy(*push, args.proxy);
  push->add_option("--skip-days", args.skipDays,
                   "Also skip the addresses accepted on this many days before today, as the site "
                   "history (or, without one, the push logs of the folder) says (0: today only)")
      ->capture_default_str()
      ->check(CLI::Range(0, 366));
  push->add_option("--plan", args.planText,
                   "Spend each target's quota on what it lacks first: never accepted by it "
                   "(newest <lastmod> first), then modified since, then what --repush-after says "
                   "is due; what does not fit waits in the site history's backlog for the next "
                   "run. \"--plan off\" sends the list in its own order (default: on for "
                   "the whole-site crawl and --sitemap, off for --depth and --urls)")
      ->expected(0, 1)
      ->check(CLI::IsMember({"on", "off"}));
  push->add_option("--max", args.max,
                   "Send at most this many addresses to each target in this run; the rest wait "
                   "for the next (needs the plan)")
      ->check(CLI::PositiveNumber);
  push->add_option("--repush-after", args.repushAfter,
                   "Also send again what a target accepted this many days ago or longer, the "
                   "longest ago first, after everything it lacks (needs the plan)")
      ->check(CLI::Range(1, 3660));
  push->add_flag("--keep-going", args.keepGoing,
                 "After the interface answers \"over quota\", or has not answered 3 requests in "
                 "a row, try every remaining address all the same, as the window does (default: "
                 "send nothing more)");
  push->add_flag("--no-retry", args.noRetry,
                 "Do not retry a submission that got no answer or a server error (default: retry "
                 "twice, after 1 s and 3 s)");
  push->add_option("--report", args.report,
                   "Write a JSON Lines record of the run to this file, one object per address "
                   "as the run goes, and its summary last");
  push->add_flag("--report-append", args.reportAppend,
                 "Add this run's records after the report's earlier runs instead of replacing "
                 "them; each run ends with its summary record");
  push->footer(
      "Without --token and --token-file the token comes from the environment variable "
      "CORVANEL_TOKEN. With --indexnow-key or --bing-key and no token at all, only IndexNow and "
      "Bing are pushed.\n" +
      std::string(kPushExitCodes));
  return push;
}

int RunPush(const PushArgs& args, Console& console, const CliEnvironment& environment) {
  // What can be checked before anything is fetched is checked first: the
  // addresses requests will go to.
  for (const auto& [name, address] : {std::pair{"--endpoint", args.endpoint},
                                      std::pair{"--indexnow-endpoint", args.indexNowEndpoint},
                                      std::pair{"--bing-endpoint", args.bingEndpoint}}) {
    if (address.has_value() && !IsWebAddress(*address)) {
      return UsageError(console, std::string(name) + ": not an http:// or https:// address: " +
                                     PrintableUtf8(*address));
    }
  }
  HeadlessRun run;
  run.site =
      text::Utf8UrlToAnsi(args.site);  // an address: what the code page lacks, percent-encoded
  run.depth = text::FormatInteger(args.source.depth);
  run.endpoint = args.endpoint.value_or(environment.submitEndpoint);
  ApplyCrawlTuning(args.tuning, run.plan);
  run.skipDays = args.skipDays;

  // The token never appears in what is printed, errors included.
  if (args.token.has_value()) {
    run.token = text::Utf8ToAnsi(*args.token);
  } else if (args.tokenFile.has_value()) {
    const Expected<std::string, InputRefusal> bytes = ReadSecretFile(*args.tokenFile);
    if (!bytes) return UsageError(console, "--token-file: " + bytes.Error().message);
    run.token = TokenFromFile(*bytes);
    WarnWhenOthersCanRead(*args.tokenFile, console);
  } else if (environment.getEnv) {
    run.token = text::Utf8ToAnsi(environment.getEnv("CORVANEL_TOKEN").value_or(""));
  }

  std::optional<web::ProxySettings> proxy = ProxyFor(args.proxy, "push", console, environment);
  if (!proxy.has_value()) return kExitUsage;
  run.proxy = std::move(*proxy);

  // A key is the site's secret as the token is: read from a private file
  // as the token may be, and refused without being shown.
  PushArgs resolved = args;
  for (const auto& [file, key, option, what] :
       {std::tuple{&args.indexNowKeyFile, &resolved.indexNowKey, "--indexnow-key-file",
                   "the IndexNow key file"},
        std::tuple{&args.bingKeyFile, &resolved.bingKey, "--bing-key-file", "the Bing key file"}}) {
    if (!file->has_value()) continue;
    const Expected<std::string, InputRefusal> bytes = ReadSecretFile(**file);
    if (!bytes) return UsageError(console, std::string(option) + ": " + bytes.Error().message);
    *key = text::AnsiToUtf8(TokenFromFile(*bytes));
    WarnWhenOthersCanRead(**file, console, what);
  }
  for (const std::optional<text::Utf8Text>& key : {resolved.indexNowKey, resolved.bingKey}) {
    if (key.has_value()) run.keys.push_back(text::Utf8ToAnsi(*key));
  }
  app::RunTargets targets;
  for (const PushTargetRow& row : PushTargetTable()) {
    TargetFromArgs made = row.make(resolved);
    if (!made.error.empty()) return UsageError(console, made.error);
    if (made.target) targets.push_back(std::move(made.target));
  }
  // Without a token, only the targets that need none, when there are any.
  const auto needsToken = [](const auto& target) { return target->NeedsToken(); };
  if (run.token.empty() && !std::all_of(targets.begin(), targets.end(), needsToken)) {
    std::erase_if(targets, [](const auto& target) { return target->Name() == "interface"; });
  }
  run.plan.targets = std::move(targets);

  run.logDir =
      args.logDir.has_value() ? text::PathFromUtf8(*args.logDir) : environment.defaultLogDir;
  std::error_code error;
  if (!std::filesystem::is_directory(run.logDir, error)) {
    return UsageError(console,
                      "--log-dir: not a folder: " + PrintableUtf8(text::PathToUtf8(run.logDir)));
  }
  // Before the crawl, not after the first URL accepted and not remembered.
  if (!CanWriteIn(run.logDir)) {
    return UsageError(console, "--log-dir: cannot write in " +
                                   PrintableUtf8(text::PathToUtf8(run.logDir)) +
                                   ": what is accepted would not be remembered");
  }

  const SourceArgs& source = args.source;
  if (source.urls.has_value()) {
    const ListEncoding encoding =
        source.urlsEncoding == "gbk" ? ListEncoding::kGbk : ListEncoding::kUtf8;
    Expected<text::TextList, InputRefusal> list = text::TextList{};
    std::string name = "standard input";
    if (*source.urls == "-") {
      std::istringstream empty;
      list = UrlLines(environment.in != nullptr ? *environment.in : empty, encoding);
    } else {
      // A regular file only: a device or a pipe could feed the list without
      // end, or leave the run waiting.
      const std::filesystem::path path = text::PathFromUtf8(*source.urls);
      if (const std::optional<text::FileProblem> problem = text::InputFileProblem(path)) {
        return UsageError(console, "--urls: cannot read " + PrintableUtf8(problem->message));
      }
      std::ifstream file(path, std::ios::binary);
      if (!file) return UsageError(console, "--urls: cannot read " + PrintableUtf8(*source.urls));
      name = PrintableUtf8(*source.urls);
      list = UrlLines(file, encoding);
    }
    if (!list) return UsageError(console, "--urls: " + name + ": " + list.Error().message);
    run.plan.source = app::ListSource{std::move(*list)};
  } else if (source.sitemap.has_value()) {
    run.plan.source = app::SitemapSource{*source.sitemap};
  }

  if (!ApplyWholeSite(source.wholeSite, run.plan, "push", console)) return kExitUsage;

  std::optional<text::TextList> excludes = ExcludePatterns(args.excludes, "push", console);
  if (!excludes.has_value()) return kExitUsage;
  run.plan.excludePatterns = std::move(*excludes);
  run.plan.persistence =
      args.keepGoing ? app::Persistence::kKeepSending : app::Persistence::kStopSending;
  if (!args.noRetry) run.plan.retryDelays = environment.retryDelays;
  if (args.report.has_value()) run.reportFile = text::PathFromUtf8(*args.report);
  if (args.reportAppend && !args.report.has_value()) {
    return UsageError(console, "--report-append needs --report FILE");
  }
  run.reportAppend = args.reportAppend;

  // The plan is the default of a sitemap and of the whole-site crawl, the
  // sources that know the whole site; --max and --repush-after ask for it.
  const bool wantsPlan = args.max > 0 || args.repushAfter.has_value();
  bool plan = std::holds_alternative<app::SitemapSource>(run.plan.source) ||
              std::holds_alternative<app::WholeSiteSource>(run.plan.source) || wantsPlan;
  if (args.planText.has_value()) {
    plan = *args.planText != "off";
    if (!plan && wantsPlan) {
      return UsageError(console, "--max and --repush-after need the plan; leave out --plan off");
    }
  }
  if (plan) {
    run.plan.quotaPlan = app::QuotaPlan{.most = args.max, .repushAfterDays = args.repushAfter};
  }
  return PushHeadless(std::move(run), console, environment);
}

}  // namespace corvanel::cli
