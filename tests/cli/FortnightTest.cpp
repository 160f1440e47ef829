#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/CliFixture.h"
#include "history/LocalDays.h"
#include "text/Paths.h"
#ifndef _WIN32
#include "common/HeadlessChromium.h"
#endif

// A fortnight of daily runs on a site larger than its quota: the plan spends
// every day's quota on what the engine lacks, newest first, and the site
// history, status and the report tell it as it was.
namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::kToken;
using cli_testing::Outcome;

constexpr int kOldPages = 1200;
constexpr int kNewPerDay = 5;
constexpr int kQuota = 100;
constexpr int kDays = 14;

std::string Date(int day) { return history::DayText(history::DayFromCivil(2024, 3, 1) + day - 1); }

class FortnightTest : public CliTest {
 protected:
  // The site's sitemap on `day` (1 is 2024-03-01): the old pages, modified
  // on days before the fortnight, and five new pages for each day so far.
  std::vector<std::string> Sitemap(int day) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset>";
    std::vector<std::string> pages;
    for (int i = 0; i < kOldPages; ++i) {
      pages.push_back("http://s.cn/page-" + std::to_string(i) + ".html");
      xml +=
          "<url><loc>" + pages.back() + "</loc><lastmod>" + Date(-(i % 400)) + "</lastmod></url>";
    }
    for (int d = 1; d <= day; ++d) {
      for (int k = 0; k < kNewPerDay; ++k) {
        pages.push_back("http://s.cn/new-" + std::to_string(d) + "-" + std::to_string(k) + ".html");
        xml += "<url><loc>" + pages.back() + "</loc><lastmod>" + Date(d) + "</lastmod></url>";
      }
    }
    loopback::WriteFileBytes(SitemapFile(), xml + "</urlset>\n");
    return pages;
  }
  std::filesystem::path SitemapFile() const { return m_files.Path() / "sitemap.xml"; }

  void MorningOf(int day) { m_clock.Set(app::CalendarToAutomationDate(2024, 3, day, 6, 30, 0)); }

  Outcome PushDay(std::vector<std::string> more = {}) {
    std::vector<std::string> args = Push({"--token", kToken, "--sitemap", SitemapFile().string()});
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  }

  nlohmann::json Status(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"status", "--json"};
    args.insert(args.end(), more.begin(), more.end());
    const Outcome status = RunCli(args);
    EXPECT_EQ(status.code, kExitOk) << status.err;
    const nlohmann::json parsed = nlohmann::json::parse(status.out, nullptr, false);
    for (const auto& target : parsed["targets"]) {
      if (target["target"] == "interface") return target;
    }
    ADD_FAILURE() << status.out;
    return {};
  }
};

TEST_F(FortnightTest, EveryDaysQuotaGoesToWhatTheEngineLacksNewestFirst) {
  demo::StandInInterface& standIn = StandIn(kQuota);
  std::set<std::string> accepted;
  std::size_t requestsBefore = 0;
  std::int64_t lastBacklog = -1;
  for (int day = 1; day <= kDays; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    MorningOf(day);
    standIn.NewDay();
    const std::vector<std::string> pages = Sitemap(day);
    const std::size_t acceptedBefore = standIn.AcceptedUrls().size();
    const Outcome run = PushDay();
    EXPECT_EQ(run.code, kExitOk) << "waiting for tomorrow's quota is no failure\n" << run.err;

    const std::vector<std::string> all = standIn.AcceptedUrls();
    const std::vector<std::string> today(all.begin() + static_cast<std::ptrdiff_t>(acceptedBefore),
                                         all.end());
    for (const std::string& url : today) {
      EXPECT_TRUE(accepted.insert(url).second) << url << " accepted twice";
    }
    // Today's new pages go first.
    for (int k = 0; k < kNewPerDay; ++k) {
      const std::string fresh =
          "http://s.cn/new-" + std::to_string(day) + "-" + std::to_string(k) + ".html";
      EXPECT_TRUE(accepted.contains(fresh)) << fresh << " waits";
    }
    // The quota is spent, and at most one request follows its end.
    const std::size_t requests = standIn.RequestCount() - requestsBefore;
    requestsBefore = standIn.RequestCount();
    const std::size_t expected = std::min<std::size_t>(kQuota, pages.size() - acceptedBefore);
    EXPECT_EQ(today.size(), expected);
    EXPECT_LE(requests, today.size() + 1);

    // status says what is left, and it shrinks.
    const nlohmann::json status = Status();
    const auto waiting = static_cast<std::int64_t>(pages.size() - accepted.size());
    EXPECT_EQ(status["accepted"]["today"], today.size());
    EXPECT_EQ(status["accepted"]["all"], accepted.size());
    EXPECT_EQ(status["backlog"]["total"], waiting);
    if (lastBacklog > 0) {
      EXPECT_LT(waiting, lastBacklog);
    }
    lastBacklog = waiting;
    EXPECT_EQ(status["quota"]["left"], kQuota - static_cast<int>(today.size()));
    if (waiting > 0) {
      EXPECT_EQ(status["quota"]["told"], Date(day) + "T06:30:00");
      EXPECT_TRUE(status["days_to_empty"].is_number());
    }
    if (day == 13) {
      EXPECT_EQ(waiting, 0) << "the whole site within 13 days";
    }
  }

  // A second run on the last day sends nothing: the quota that is left and
  // the plan agree there is nothing to do.
  const std::size_t requests = standIn.RequestCount();
  const Outcome again = PushDay();
  EXPECT_EQ(again.code, kExitOk) << again.err;
  EXPECT_EQ(standIn.RequestCount(), requests);

  // The table a person reads.
  const Outcome table = RunCli({"status"});
  EXPECT_EQ(table.code, kExitOk);
  EXPECT_NE(table.out.find("interface"), std::string::npos) << table.out;
}

TEST_F(FortnightTest, AHistoryMadeAgainFromTheDailyFilesPlansTheSameNextDay) {
  demo::StandInInterface& standIn = StandIn(kQuota);
  for (int day = 1; day <= 4; ++day) {
    MorningOf(day);
    standIn.NewDay();
    Sitemap(day);
    ASSERT_EQ(PushDay().code, kExitOk);
  }
  const nlohmann::json before = Status();

  // The same folder twice: one keeps its history, the other's is moved
  // aside as a damaged one would be and made again from the daily files.
  loopback::TempDir temp;
  const std::filesystem::path copy = temp.Path() / "copy";
  std::filesystem::copy(m_programDir.Path(), copy, std::filesystem::copy_options::recursive);
  std::filesystem::rename(copy / "corvanel-history.sqlite3", copy / "corvanel-history.old.sqlite3");
  std::filesystem::remove(copy / "corvanel-history.sqlite3-wal");
  std::filesystem::remove(copy / "corvanel-history.sqlite3-shm");
  const nlohmann::json rebuilt = Status({"--log-dir", copy.string()});
  EXPECT_EQ(rebuilt["accepted"], before["accepted"]);

  MorningOf(5);
  Sitemap(5);
  standIn.NewDay();
  const std::size_t keptFrom = standIn.AcceptedUrls().size();
  ASSERT_EQ(PushDay().code, kExitOk);
  const std::vector<std::string> all = standIn.AcceptedUrls();
  const std::vector<std::string> kept(all.begin() + static_cast<std::ptrdiff_t>(keptFrom),
                                      all.end());

  standIn.NewDay();
  const std::size_t madeFrom = standIn.AcceptedUrls().size();
  ASSERT_EQ(PushDay({"--log-dir", copy.string()}).code, kExitOk);
  const std::vector<std::string> again = standIn.AcceptedUrls();
  const std::vector<std::string> made(again.begin() + static_cast<std::ptrdiff_t>(madeFrom),
                                      again.end());
  EXPECT_EQ(made, kept) << "the same addresses in the same order";
  EXPECT_EQ(Status({"--log-dir", copy.string()})["accepted"], Status()["accepted"]);
}

#ifndef _WIN32
// The report of the fortnight, as a browser shows it.
TEST_F(FortnightTest, TheReportShowsTheFortnight) {
  if (!testing_fixtures::ChromiumProgram()) {
    GTEST_SKIP() << "no Chromium: scripts/install-deps.sh installs it";
  }
  demo::StandInInterface& standIn = StandIn(kQuota);
  for (int day = 1; day <= kDays; ++day) {
    MorningOf(day);
    standIn.NewDay();
    Sitemap(day);
    ASSERT_EQ(PushDay().code, kExitOk);
  }
  MorningOf(kDays);
  const std::filesystem::path page = m_files.Path() / "report.html";
  ASSERT_EQ(RunCli({"report", "--html", page.string(), "--days", std::to_string(kDays)}).code,
            kExitOk);
  const testing_fixtures::BrowserRun dom = testing_fixtures::RunChromium(page, {"--dump-dom"});
  ASSERT_EQ(dom.code, 0) << dom.log;
  EXPECT_EQ(testing_fixtures::PageProblems(dom.log), std::vector<std::string>{});
  for (int day = 1; day <= kDays; ++day) {
    const int accepted = day <= 12 ? kQuota : day == 13 ? 65 : kNewPerDay;
    EXPECT_NE(dom.out.find("data-day=\"" + Date(day) + "\" data-value=\"" +
                           std::to_string(accepted) + "\""),
              std::string::npos)
        << "accepted on day " << day;
  }
  const std::filesystem::path shot = m_files.Path() / "report.png";
  const testing_fixtures::BrowserRun picture = testing_fixtures::RunChromium(
      page, {"--window-size=1040,1400", "--hide-scrollbars", "--screenshot=" + shot.string()});
  ASSERT_EQ(picture.code, 0) << picture.log;
  EXPECT_GT(testing_fixtures::PixelsOfColour(shot, "#2563C9"), 5000);
  // The picture the README shows is made by this test on request.
  if (const char* keep = std::getenv("CORVANEL_REPORT_SCREENSHOT")) {
    std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
  }
}
#endif

}  // namespace
}  // namespace corvanel::cli
