// The site history's costs that users wait for (figures in bench/README.md):
//
//   history_bench make DIR ROWS        a history of ROWS addresses at one target
//                                      (made once; kept for the runs below), and
//                                      a year of days for four targets
//   history_bench plan DIR N           a push of N addresses planned against it:
//                                      half of them known (accepted before, up to
//                                      date), half new; today's quota is spent, so
//                                      nothing is sent and all the new ones go to
//                                      the backlog. Prints wall and CPU time and
//                                      the peak memory of the process.
//
// Run without arguments (as scripts/bench.sh runs every program) it makes a
// small history in a temporary folder and plans 100,000 addresses against it.
// bench/history/run_history_bench.sh runs the goals' sizes and the status,
// report and push figures.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/InterfaceChannel.h"
#include "app/PushEngine.h"
#include "app/SiteHistoryFolder.h"
#include "history/Sqlite.h"
#include "loopback/TempDir.h"
#include "support/CpuTime.h"

namespace {

using namespace corvanel;
namespace fs = std::filesystem;

constexpr std::string_view kSite = "https://www.example.com";

std::string Known(long long i) {
  char url[96];
  std::snprintf(url, sizeof url, "https://www.example.com/page/%010lld.html", i);
  return url;
}

std::string Fresh(long long i) {
  char url[96];
  std::snprintf(url, sizeof url, "https://www.example.com/new/%010lld.html", i);
  return url;
}

long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "history_bench: %s\n", what.c_str());
  return 1;
}

int Make(const fs::path& folder, long long rows) {
  fs::create_directories(folder);
  auto opened = app::OpenSiteHistory(folder);
  if (!opened) return Fail(opened.Error().message);
  history::SiteHistory& site = *opened->history;
  const history::LocalSeconds now = app::LocalSecondsOf(app::SystemClock().Now());
  const history::LocalDay today = history::DayOf(now);
  std::vector<history::TargetId> targets;
  for (const char* name : {"interface", "fast", "indexnow", "bing"}) {
    targets.push_back(*site.Target(kSite, name));
  }
  opened->history.reset();

  // Straight into the table, in key order, in one transaction: the history
  // a site of this size would have after years of runs.
  auto database = history::Database::Open(folder / "corvanel-history.sqlite3");
  if (!database) return Fail(database.Error().message);
  database->SetBusyTimeout(60000);
  database->Execute("PRAGMA synchronous = OFF");
  auto transaction = history::Transaction::Begin(*database);
  if (!transaction) return Fail(transaction.Error().message);
  auto insert = database->Prepare(
      "INSERT INTO addresses(target, url, first_seen, last_sent, last_accepted, accepted_day, "
      "times_accepted, last_outcome, lastmod) VALUES(?1, ?2, ?3, ?4, ?4, ?5, 1, 'accepted', ?3)");
  if (!insert) return Fail(insert.Error().message);
  for (long long i = 0; i < rows; ++i) {
    const history::LocalSeconds accepted = now - (i % 365 + 1) * history::kSecondsPerDay;
    insert->Bind(1, targets[0])
        .Bind(2, std::string_view(Known(i)))
        .Bind(3, accepted - 30 * history::kSecondsPerDay)
        .Bind(4, accepted)
        .Bind(5, history::DayOf(accepted));
    if (auto problem = insert->Run()) return Fail(problem->message);
  }
  auto day = database->Prepare(
      "INSERT OR REPLACE INTO days(target, day, sent, accepted, remain, remain_time, "
      "backlog_over_quota, backlog_cap, backlog_deferred) VALUES(?1, ?2, ?3, ?3, ?4, ?5, ?6, 0, 0)");
  auto failure = database->Prepare(
      "INSERT OR REPLACE INTO failures(target, day, reason, count, last_time) "
      "VALUES(?1, ?2, 'over quota', 1, ?3)");
  for (std::size_t t = 0; t < targets.size(); ++t) {
    for (int d = 1; d <= 365; ++d) {
      const std::int64_t accepted = t == 0 ? 100000 : 100;
      day->Bind(1, targets[t])
          .Bind(2, today - d)
          .Bind(3, accepted)
          .Bind(4, std::int64_t{0})
          .Bind(5, history::DayStart(today - d) + 8 * 3600)
          .Bind(6, std::int64_t{1000} * d);
      if (auto problem = day->Run()) return Fail(problem->message);
      failure->Bind(1, targets[t]).Bind(2, today - d).Bind(3, history::DayStart(today - d));
      if (auto problem = failure->Run()) return Fail(problem->message);
    }
  }
  if (auto problem = transaction->Commit()) return Fail(problem->message);
  std::printf("made %lld rows in %s\n", rows, folder.string().c_str());
  return 0;
}

int Plan(const fs::path& folder, long long count) {
  // Today's quota is spent, as the target said this morning.
  {
    auto opened = app::OpenSiteHistory(folder);
    if (!opened) return Fail(opened.Error().message);
    const history::TargetId target = *opened->history->Target(kSite, "interface");
    opened->history->RecordRemain(target, app::LocalSecondsOf(app::SystemClock().Now()), 0);
  }
  text::TextList urls;
  urls.reserve(static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) {
    // Known ones spread over the whole table, and as many new ones.
    urls.push_back(i % 2 == 0 ? Known(i * 10) : Fresh(i));
  }
  const long before = PeakMegabytes();
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuSeconds();

  const app::SystemClock clock;
  app::PushLog log(folder, clock);
  app::PushEngine engine(log, clock, app::DateLocale::English(),
                         {.submitEndpoint = "http://127.0.0.1:1/urls"});
  app::RunPlan plan{.source = app::ListSource{std::move(urls)},
                    .persistence = app::Persistence::kStopSending,
                    .targets = {app::InterfaceChannel::Make(1)},
                    .quotaPlan = app::QuotaPlan{}};
  app::RunListener quiet;
  engine.LoadPushLog(quiet, plan);
  const app::FixedRunInput input(std::string(kSite) + "/", "token", "0");
  const app::RunSummary summary = engine.PushRun(input, std::move(plan), quiet);

  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const app::TargetSummary& target = summary.targets.front();
  std::printf(
      "planned %lld addresses: %.2f s wall, %.2f s CPU, peak %ld MB (%ld MB before the run); "
      "up to date %d, waiting %d, sent %d\n",
      count, wall, ProcessCpuSeconds() - cpu, PeakMegabytes(), before, target.upToDate,
      target.waitingOverQuota + target.waitingCap + target.waitingDeferred, target.sent);
  return 0;
}

// N accepted addresses recorded as --batch 2000 records them: the history's
// own share of a push.
int Write(const fs::path& folder, long long count) {
  auto opened = app::OpenSiteHistory(folder);
  if (!opened) return Fail(opened.Error().message);
  history::SiteHistory& site = *opened->history;
  const history::TargetId target = *site.Target(kSite, "interface");
  std::vector<std::string> urls;
  for (long long i = 0; i < count; ++i) urls.push_back(Fresh(i));
  const auto start = std::chrono::steady_clock::now();
  const history::LocalSeconds now = app::LocalSecondsOf(app::SystemClock().Now());
  for (long long from = 0; from < count; from += 2000) {
    std::vector<history::SiteHistory::Sent> sent;
    for (long long i = from; i < std::min(count, from + 2000); ++i) {
      sent.push_back({.url = urls[static_cast<std::size_t>(i)]});
    }
    if (auto problem = site.RecordSent(target, now, sent, 1000)) return Fail(problem->message);
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("recorded %lld acceptances: %.1f ms, %.2f us each\n", count, wall * 1000,
              wall * 1e6 / static_cast<double>(count));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 4) return Make(argv[2], std::stoll(argv[3]));
  if (mode == "plan" && argc == 4) return Plan(argv[2], std::stoll(argv[3]));
  if (mode == "write" && argc == 4) return Write(argv[2], std::stoll(argv[3]));
  if (mode.empty() || mode.starts_with("--")) {
    loopback::TempDir folder;
    if (const int code = Make(folder.Path(), 1000000)) return code;
    return Plan(folder.Path(), 100000);
  }
  std::fprintf(stderr, "usage: history_bench make DIR ROWS | plan DIR ADDRESSES\n");
  return 2;
}
