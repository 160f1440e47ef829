// The commands that read the site history: history rebuild, status, report.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <system_error>

#include "app/HistoryReport.h"
#include "app/LogFile.h"
#include "app/SiteHistoryFolder.h"
#include "app/SiteStatus.h"
#include "cli/Commands.h"
#include "json/QuoteJsonString.h"
#include "text/Paths.h"

namespace corvanel::cli {
namespace {

// The log folder's rule is push's: the folder of the daily push logs.
constexpr std::string_view kLogDirHelp =
    "Folder of the daily push logs and the site history (default: as for push)";

std::string Json(std::string_view utf8) { return json::QuoteJsonString(utf8); }

std::string JsonNumber(const std::optional<std::int64_t>& value) {
  return value.has_value() ? std::to_string(*value) : "null";
}

// Local time as ISO 8601 without an offset: the history keeps the wall clock.
std::string IsoTime(history::LocalSeconds time) {
  std::string text = history::TimeText(time);
  text[10] = 'T';
  return text;
}

history::LocalDay Today(const CliEnvironment& environment) {
  const app::SystemClock system;
  const app::Clock& clock = environment.clock != nullptr ? *environment.clock : system;
  return history::DayOf(app::LocalSecondsOf(clock.Now()));
}

// Text padded with spaces to `width` columns, on the left or the right.
// The texts here are ASCII (addresses, names, numbers) or are counted by
// their characters, which is close enough for a terminal's table.
std::size_t Columns(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Pad(std::string_view text, std::size_t width, bool right) {
  const std::size_t columns = Columns(text);
  const std::string fill(width > columns ? width - columns : 0, ' ');
  return right ? fill + std::string(text) : std::string(text) + fill;
}

// `right` says which columns are numbers, set to the right.
void WriteTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right,
                Console& console) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Columns(row[c]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += "  ";
      line += Pad(row[c], widths[c], c < right.size() && right[c]);
    }
    while (line.ends_with(' ')) line.pop_back();
    console.Out(line);
  }
}

std::string Count(const std::optional<std::int64_t>& value) {
  return value.has_value() ? std::to_string(*value) : "-";
}

void WriteStatusTable(const std::vector<app::TargetStatus>& statuses, Console& console) {
  std::vector<std::vector<std::string>> rows = {{"site", "target", "today", "7 days", "30 days",
                                                 "all", "quota left", "told", "backlog",
                                                 "empty in"}};
  std::string lastSite;
  for (const app::TargetStatus& status : statuses) {
    const bool sameSite = status.site == lastSite;
    lastSite = status.site;
    std::optional<std::int64_t> backlog;
    if (status.backlog.has_value()) backlog = status.backlog->Total();
    std::string emptyIn = "-";
    if (status.daysToEmpty.has_value()) {
      emptyIn = std::to_string(*status.daysToEmpty) + (*status.daysToEmpty == 1 ? " day" : " days");
    } else if (backlog.value_or(0) > 0) {
      emptyIn = "nothing accepted in 7 days";
    }
    rows.push_back({sameSite ? "" : PrintableUtf8(status.site), PrintableUtf8(status.target),
                    std::to_string(status.acceptedToday), std::to_string(status.acceptedWeek),
                    std::to_string(status.acceptedMonth), std::to_string(status.acceptedAll),
                    Count(status.quota),
                    status.quotaTime.has_value() ? history::TimeText(*status.quotaTime) : "-",
                    Count(backlog), emptyIn});
  }
  WriteTable(rows, {false, false, true, true, true, true, true, false, true, false}, console);
  bool heading = false;
  for (const app::TargetStatus& status : statuses) {
    if (status.failures.empty()) continue;
    if (!heading) {
      console.Out("");
      console.Out("failures in the last 7 days, by reason:");
      heading = true;
    }
    for (const app::TargetStatus::Failure& failure : status.failures) {
      console.Out("  " + PrintableUtf8(status.site) + " " + PrintableUtf8(status.target) + ": " +
                  PrintableUtf8(failure.reason) + " " + std::to_string(failure.count) +
                  (failure.count == 1 ? " time" : " times") + ", last " +
                  history::TimeText(failure.lastTime));
    }
  }
}

void WriteStatusJson(const std::vector<app::TargetStatus>& statuses, Console& console) {
  std::string json = "{\"targets\":[";
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const app::TargetStatus& status = statuses[i];
    if (i > 0) json += ",";
    json += "{\"site\":" + Json(status.site) + ",\"target\":" + Json(status.target) +
            ",\"accepted\":{\"today\":" + std::to_string(status.acceptedToday) +
            ",\"7_days\":" + std::to_string(status.acceptedWeek) +
            ",\"30_days\":" + std::to_string(status.acceptedMonth) +
            ",\"all\":" + std::to_string(status.acceptedAll) + "},\"quota\":";
    json += status.quota.has_value()
                ? "{\"left\":" + std::to_string(*status.quota) + ",\"told\":" +
                      Json(status.quotaTime.has_value() ? IsoTime(*status.quotaTime) : "") + "}"
                : "null";
    json += ",\"backlog\":";
    if (status.backlog.has_value()) {
      json += "{\"total\":" + std::to_string(status.backlog->Total()) +
              ",\"over-quota\":" + std::to_string(status.backlog->overQuota) +
              ",\"cap\":" + std::to_string(status.backlog->cap) +
              ",\"deferred\":" + std::to_string(status.backlog->deferred) + "}";
    } else {
      json += "null";
    }
    json += ",\"days_to_empty\":" + JsonNumber(status.daysToEmpty) + ",\"failures\":[";
    for (std::size_t f = 0; f < status.failures.size(); ++f) {
      const app::TargetStatus::Failure& failure = status.failures[f];
      if (f > 0) json += ",";
      json += "{\"reason\":" + Json(failure.reason) +
              ",\"count\":" + std::to_string(failure.count) +
              ",\"last\":" + Json(IsoTime(failure.lastTime)) + "}";
    }
    json += "]}";
  }
  json += "]}";
  console.Out(json);
}

}  // namespace

CLI::App* AddHistoryCommand(CLI::App& app, HistoryArgs& args) {
  CLI::App* history = app.add_subcommand(
      "history", "The site history: corvanel-history.sqlite3 beside the daily push logs.");
  history->require_subcommand(1);
  CLI::App* rebuild = history->add_subcommand(
      "rebuild",
      "Make the site history's acceptances again from the daily push logs of the folder (what "
      "they do not hold, such as quotas and failures, is kept); doing it twice changes nothing.");
  rebuild->add_option("--log-dir", args.logDir, std::string(kLogDirHelp));
  return rebuild;
}

CLI::App* AddStatusCommand(CLI::App& app, StatusArgs& args) {
  CLI::App* status = app.add_subcommand(
      "status",
      "Show per site and target what was accepted today, in 7 and 30 days and in all, the quota "
      "left when it was last told, the backlog and when it will be empty, and the failures.");
  status->add_option("--site", args.site, "Only this site (any of its addresses)");
  status->add_option("--log-dir", args.logDir, std::string(kLogDirHelp));
  status->add_flag("--json", args.json, "Write one JSON object instead of a table");
  return status;
}

CLI::App* AddReportCommand(CLI::App& app, ReportArgs& args) {
  CLI::App* report = app.add_subcommand(
      "report",
      "Write the site history as one HTML page with charts (accepted per day, quota left, "
      "backlog, failures by reason) and the tables behind them, needing nothing else to show.");
  report->add_option("--html", args.html, "The page to write")->required();
  report->add_option("--days", args.days, "Days the page covers, today the last")
      ->capture_default_str()
      ->check(CLI::Range(1, 3660));
  report->add_option("--site", args.site, "Only this site (any of its addresses)");
  report->add_option("--log-dir", args.logDir, std::string(kLogDirHelp));
  return report;
}

std::unique_ptr<history::SiteHistory> OpenHistoryOf(std::string_view command,
                                                    const std::optional<text::Utf8Text>& logDir,
                                                    Console& console,
                                                    const CliEnvironment& environment) {
  const std::string prefix = "corvanel-cli " + std::string(command) + ": ";
  const std::filesystem::path folder =
      logDir.has_value() ? text::PathFromUtf8(*logDir) : environment.defaultLogDir;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    console.Err(prefix + "--log-dir: not a folder: " + PrintableUtf8(text::PathToUtf8(folder)));
    return nullptr;
  }
  history::Result<history::SiteHistory::Opened> opened = app::OpenSiteHistory(folder);
  if (!opened) {
    console.Err(prefix +
                "the site history cannot be used: " + PrintableUtf8(opened.Error().message));
    return nullptr;
  }
  WarnAboutHistory(*opened, prefix, console);
  return std::move(opened->history);
}

void WarnAboutHistory(const history::SiteHistory::Opened& opened, std::string_view prefix,
                      Console& console) {
  if (opened.movedAside.has_value()) {
    console.Err(std::string(prefix) + "warning: the site history was damaged; moved aside as " +
                PrintableUtf8(text::PathToUtf8(*opened.movedAside)) +
                " and made again from the daily files");
  }
  for (const std::string& name : opened.unreadable) {
    console.Err(std::string(prefix) + "warning: cannot read the daily file " + PrintableUtf8(name));
  }
}

int RunHistoryRebuild(const HistoryArgs& args, Console& console,
                      const CliEnvironment& environment) {
  std::unique_ptr<history::SiteHistory> siteHistory =
      OpenHistoryOf("history rebuild", args.logDir, console, environment);
  if (!siteHistory) return kExitFailed;
  const std::filesystem::path folder = siteHistory->File().parent_path();
  app::DailyLedgers ledgers(folder, app::TargetLedgers());
  history::Result<history::SiteHistory::Opened> rebuilt = siteHistory->Rebuild(ledgers);
  if (!rebuilt) {
    console.Err("corvanel-cli history rebuild: " + PrintableUtf8(rebuilt.Error().message));
    return kExitFailed;
  }
  WarnAboutHistory(*rebuilt, "corvanel-cli history rebuild: ", console);
  console.Err("site history made again from " + std::to_string(rebuilt->ledgersTakenIn) +
              (rebuilt->ledgersTakenIn == 1 ? " daily file: " : " daily files: ") +
              PrintableUtf8(text::PathToUtf8(siteHistory->File())));
  return rebuilt->unreadable.empty() ? kExitOk : kExitFailed;
}

int RunStatus(const StatusArgs& args, Console& console, const CliEnvironment& environment) {
  std::unique_ptr<history::SiteHistory> siteHistory =
      OpenHistoryOf("status", args.logDir, console, environment);
  if (!siteHistory) return kExitFailed;
  if (args.site.has_value() && history::SiteOf(*args.site).empty()) {
    console.Err("corvanel-cli status: --site: not an http(s) address: " +
                PrintableUtf8(*args.site));
    return kExitUsage;
  }
  history::Result<std::vector<app::TargetStatus>> statuses =
      app::ReadStatus(*siteHistory, Today(environment), args.site);
  if (!statuses) {
    console.Err("corvanel-cli status: " + PrintableUtf8(statuses.Error().message));
    return kExitFailed;
  }
  if (args.json) {
    WriteStatusJson(*statuses, console);
  } else if (statuses->empty()) {
    console.Out(args.site.has_value() ? "nothing pushed for this site in this folder yet"
                                      : "nothing pushed from this folder yet");
  } else {
    WriteStatusTable(*statuses, console);
  }
  return kExitOk;
}

int RunReport(const ReportArgs& args, Console& console, const CliEnvironment& environment) {
  if (args.site.has_value() && history::SiteOf(*args.site).empty()) {
    console.Err("corvanel-cli report: --site: not an http(s) address: " +
                PrintableUtf8(*args.site));
    return kExitUsage;
  }
  std::unique_ptr<history::SiteHistory> siteHistory =
      OpenHistoryOf("report", args.logDir, console, environment);
  if (!siteHistory) return kExitFailed;
  history::Result<std::string> html = app::HistoryReportHtml(
      *siteHistory, {.today = Today(environment), .days = args.days, .site = args.site});
  if (!html) {
    console.Err("corvanel-cli report: " + PrintableUtf8(html.Error().message));
    return kExitFailed;
  }
  // Whole or not at all: a browser showing the old page never sees half a new one.
  const Expected<app::FileState, app::FileError> written =
      app::ReplaceFile(text::PathFromUtf8(args.html), *html);
  if (!written) {
    console.Err("corvanel-cli report: --html: " + PrintableUtf8(written.Error().message));
    return kExitFailed;
  }
  console.Err("report written: " + PrintableUtf8(args.html));
  return kExitOk;
}

}  // namespace corvanel::cli
