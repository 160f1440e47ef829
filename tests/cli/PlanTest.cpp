#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "app/PushEngine.h"
#include "cli/CliFixture.h"
#include "demo/StandInBing.h"
#include "history/LocalDays.h"

// The quota plan of a push: each target's order, its cap, its backlog with
// the reasons, and what it takes from the site history.
namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;

class PlanTest : public CliTest {
 protected:
  // A sitemap of (address, lastmod) pairs; an empty date gives no <lastmod>.
  std::string Sitemap(const std::vector<std::pair<std::string, std::string>>& pages) {
    std::string xml = "<urlset>";
    for (const auto& [url, date] : pages) {
      xml += "<url><loc>http://s.cn/" + url + "</loc>";
      if (!date.empty()) xml += "<lastmod>" + date + "</lastmod>";
      xml += "</url>";
    }
    return m_files.Write("sitemap.xml", xml + "</urlset>").string();
  }
  void On(int day, int hour = 6) {
    m_clock.Set(app::CalendarToAutomationDate(2024, 3, day, hour, 0, 0));
    if (m_standIn) m_standIn->NewDay();
  }
  // What the stand-in accepted since the last look, without the site's host.
  std::vector<std::string> Sent() {
    const std::vector<std::string> all = m_standIn->AcceptedUrls();
    std::vector<std::string> fresh;
    for (std::size_t i = m_seen; i < all.size(); ++i) fresh.push_back(all[i].substr(12));
    m_seen = all.size();
    return fresh;
  }
  std::vector<nlohmann::json> Report(const std::string& file) {
    std::vector<nlohmann::json> lines;
    for (const std::string& line : Lines(loopback::ReadFileBytes(file))) {
      lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
  }

  std::size_t m_seen = 0;
};

TEST_F(PlanTest, NewestFirstThenWhatChangedAndNothingElse) {
  StandIn(100);
  On(1);
  std::string sitemap = Sitemap(
      {{"old", "2024-01-01"}, {"undated", ""}, {"newer", "2024-02-20"}, {"newest", "2024-02-29"}});
  ASSERT_EQ(RunCli(Push({"--token", kToken, "--sitemap", sitemap})).code, kExitOk);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"newest", "newer", "old", "undated"}));

  // The next day: one page changed since it was accepted, one is new; the
  // rest is up to date and is not sent again.
  On(2);
  sitemap = Sitemap({{"old", "2024-03-02"},
                     {"undated", ""},
                     {"newer", "2024-02-20"},
                     {"newest", "2024-02-29"},
                     {"fresh", "2024-03-01"}});
  const std::string report = (m_files.Path() / "report.jsonl").string();
  const Outcome second =
      RunCli(Push({"--token", kToken, "--sitemap", sitemap, "--report", report}));
  ASSERT_EQ(second.code, kExitOk) << second.err;
  EXPECT_EQ(Sent(), (std::vector<std::string>{"fresh", "old"}));
  EXPECT_EQ(Lines(second.err).front(),
            "found 5, sent 2, accepted 2, already done today 0, failed 0, up to date 3, quota "
            "left 98");
  std::vector<std::string> outcomes;
  for (const nlohmann::json& line : Report(report)) {
    if (line.contains("url")) outcomes.push_back(line["outcome"].get<std::string>());
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"up-to-date", "up-to-date", "up-to-date",
                                                "accepted", "accepted"}));

  // --plan off: the list's own order, everything not done today.
  On(3);
  ASSERT_EQ(RunCli(Push({"--token", kToken, "--sitemap", sitemap, "--plan", "off"})).code, kExitOk);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"old", "undated", "newer", "newest", "fresh"}));
}

TEST_F(PlanTest, TheCapAndTheQuotaLeaveABacklogThatTheNextRunStartsWith) {
  StandIn(3);
  On(1);
  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\nhttp://s.cn/c\nhttp://s.cn/d\nhttp://s.cn/e\n");
  const std::string report = (m_files.Path() / "report.jsonl").string();
  const Outcome capped =
      RunCli(Push({"--token", kToken, "--urls", "-", "--max", "2", "--report", report}));
  EXPECT_EQ(capped.code, kExitOk) << "what waits for --max is no failure\n" << capped.err;
  EXPECT_EQ(Sent(), (std::vector<std::string>{"a", "b"}));
  const std::vector<std::string> err = Lines(capped.err);
  EXPECT_EQ(err.back(), "backlog: 3 waiting for the next run (beyond --max: 3)");
  std::vector<std::string> reasons;
  for (const nlohmann::json& line : Report(report)) {
    if (line.contains("url") && line["outcome"] == "not-sent") {
      reasons.push_back(line["reason"].get<std::string>());
    }
  }
  EXPECT_EQ(reasons, (std::vector<std::string>{"cap", "cap", "cap"}));
  const nlohmann::json summary = Report(report).back()["summary"];
  EXPECT_EQ(summary["targets"][0]["backlog"]["cap"], 3);
  EXPECT_EQ(summary["exit"], 0);

  // Later that day a run of another list: the backlog comes along, and the
  // quota (3, one left) cuts it; the interface is not asked past it.
  On(1, 12);
  m_standIn->NewDay();  // a quota of 3 for this part of the test
  m_stdin.clear();
  m_stdin.str("http://s.cn/f\n");
  const Outcome second = RunCli(Push({"--token", kToken, "--urls", "-", "--plan"}));
  EXPECT_EQ(second.code, kExitOk) << second.err;
  EXPECT_EQ(Sent(), (std::vector<std::string>{"f", "c", "d"}))
      << "found today first, then the backlog in its order";
  EXPECT_EQ(m_standIn->RequestCount(), 5u) << "no request once the quota said 0";
  EXPECT_EQ(Lines(second.err).back(), "backlog: 1 waiting for the next run (over quota: 1)");

  // The next day the last one goes.
  On(2);
  m_stdin.clear();
  m_stdin.str("");
  const Outcome third = RunCli(Push({"--token", kToken, "--urls", "-", "--plan"}));
  EXPECT_EQ(third.code, kExitOk) << third.err;
  EXPECT_EQ(Sent(), (std::vector<std::string>{"e"}));
  const Outcome status = RunCli({"status", "--json"});
  EXPECT_EQ(nlohmann::json::parse(status.out)["targets"][0]["backlog"]["total"], 0);
}

TEST_F(PlanTest, RepushAfterSendsWhatWasAcceptedLongestAgo) {
  StandIn(100);
  On(1);
  std::string sitemap = Sitemap({{"a", ""}, {"b", ""}});
  ASSERT_EQ(RunCli(Push({"--token", kToken, "--sitemap", sitemap})).code, kExitOk);
  Sent();
  On(5);
  sitemap = Sitemap({{"b", ""}, {"a", ""}, {"c", ""}});
  ASSERT_EQ(RunCli(Push({"--token", kToken, "--sitemap", sitemap})).code, kExitOk);
  EXPECT_EQ(Sent(), std::vector<std::string>{"c"});
  On(12);
  ASSERT_EQ(RunCli(Push({"--token", kToken, "--sitemap", sitemap, "--repush-after", "10"})).code,
            kExitOk);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"b", "a"}))
      << "accepted 11 days ago; c only 7 days ago";
  EXPECT_EQ(
      RunCli(Push({"--token", kToken, "--sitemap", sitemap, "--plan", "off", "--max", "1"})).code,
      kExitUsage);
}

TEST_F(PlanTest, SkipDaysReadTheHistoryNotTheFiles) {
  StandIn(100);
  On(1);
  m_stdin.str("http://s.cn/a\n");
  ASSERT_EQ(RunCli(Push({"--token", kToken, "--urls", "-"})).code, kExitOk);
  Sent();
  // The day's file is gone; the history remembers.
  std::filesystem::remove(app::PushLog(m_programDir.Path(), m_clock).FileName());
  On(2);
  m_stdin.clear();
  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\n");
  const Outcome skipping = RunCli(Push({"--token", kToken, "--urls", "-", "--skip-days", "1"}));
  EXPECT_EQ(skipping.code, kExitOk) << skipping.err;
  EXPECT_EQ(Sent(), std::vector<std::string>{"b"});
}

// A quota read before the first request (Bing's) cuts what is sent, and the
// history keeps it for status and for the next run that day.
TEST_F(PlanTest, AQuotaReadFirstIsKeptAndCutsTheList) {
  auto bing = std::move(demo::StandInBing::Start({.key = "bing-key-1", .dailyQuota = 2}).Value());
  On(1);
  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\nhttp://s.cn/c\n");
  const Outcome run = RunCli({"push", "--site", "http://s.cn/", "--urls", "-", "--plan",
                              "--bing-key", "bing-key-1", "--bing-endpoint", bing->Endpoint()});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(bing->AcceptedUrls(), (std::vector<std::string>{"http://s.cn/a", "http://s.cn/b"}));
  const nlohmann::json status = nlohmann::json::parse(RunCli({"status", "--json"}).out);
  ASSERT_EQ(status["targets"].size(), 1u);
  EXPECT_EQ(status["targets"][0]["target"], "bing");
  EXPECT_EQ(status["targets"][0]["quota"]["left"], 0);
  EXPECT_EQ(status["targets"][0]["backlog"]["over-quota"], 1);
}

// Two runs and the window's run writing one history at once: every
// acceptance is in it, counted once.
TEST_F(PlanTest, RunsAtOnceLoseNoRow) {
  StandIn(100000);
  On(1);
  constexpr int kEach = 200;
  const auto list = [](char who) {
    std::vector<std::string> urls;
    for (int i = 0; i < kEach; ++i)
      urls.push_back("http://s.cn/" + std::string(1, who) + std::to_string(i));
    return urls;
  };
  std::vector<std::thread> runs;
  std::vector<int> codes(2, -1);
  for (int run = 0; run < 2; ++run) {
    runs.emplace_back([&, run] {
      std::string lines;
      for (const std::string& url : list(static_cast<char>('a' + run))) lines += url + "\n";
      const std::filesystem::path file = m_files.Write("list-" + std::to_string(run), lines);
      codes[run] = RunCli(Push({"--token", kToken, "--urls", file.string(), "--plan"})).code;
    });
  }
  // The window's run: its engine, its one target, its own list.
  runs.emplace_back([&] {
    app::PushLog log(m_programDir.Path(), m_clock);
    app::PushEngine engine(log, m_clock, app::DateLocale::English(),
                           {.submitEndpoint = m_standIn->Endpoint()});
    app::RunListener quiet;
    engine.LoadPushLog(quiet);
    text::TextList urls;
    for (const std::string& url : list('w')) urls.push_back(url);
    const app::FixedRunInput input("http://s.cn/", kToken, "0");
    engine.PushRun(input, app::RunPlan{.source = app::ListSource{urls}}, quiet);
  });
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(codes, (std::vector<int>{kExitOk, kExitOk}));
  const nlohmann::json status = nlohmann::json::parse(RunCli({"status", "--json"}).out);
  EXPECT_EQ(status["targets"][0]["accepted"]["today"], 3 * kEach);
}

}  // namespace
}  // namespace corvanel::cli
