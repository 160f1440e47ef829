/*
 * Puts a history into the program's folder, as daily files, as records written through the
 * history's own interface, or both, then runs the command line and compares its exit code, output
 * and files with exact numbers. The daily files hold accepted addresses only; quotas told and
 * failures exist only in the records. The numbers hold while the fixture's clock stands on
 * 2024-03-01, since "today" and the 7 and 30 day spans count back from it. The browser test goes
 * furthest: it parses the rendered page back into numbers and compares these with what it
 * recorded.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/SiteHistoryFolder.h"
#include "cli/CliFixture.h"
#include "text/Paths.h"
#ifndef _WIN32
#include <regex>
#include <set>
#include <tuple>

#include "common/HeadlessChromium.h"
#endif

// The commands that read the site history: status, report --html, history
// rebuild, on a log folder of daily files and runs' records.
namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::Lines;
using cli_testing::Outcome;

// Both helpers write to the program's folder, which the commands read when no --log-dir is given,
// so a test calls them before RunCli. A failed ASSERT inside a helper ends only that helper; the
// test that called it runs on.
class HistoryCommandsTest : public CliTest {
 protected:
  // The interface's daily file of 2024-MM-DD in the program's folder.
  void DailyFile(int month, int day, const std::vector<std::string>& urls,
                 std::string_view suffix = app::kPushLogSuffix) {
    // The text takes 10 characters and its terminator, 11 of the 16 bytes, for months and days of
    // up to two digits.
    char date[16];
    std::snprintf(date, sizeof date, "2024-%02d-%02d", month, day);
    std::string bytes;
    for (const std::string& url : urls) bytes += "\r\n>" + url + "<";
    // The suffix picks the target: the same day written with another suffix is a file of its own,
    // counted for another target. The constant is in the ANSI code page, so it is converted before
    // it joins a UTF-8 name.
    m_programDir.Write(text::PathFromUtf8(date + text::AnsiToUtf8(suffix)), bytes);
  }

  // What runs wrote beside the files: a quota told and failures.
  void RecordRuns() {
    // The history is open only until this helper returns, so the command that follows opens it
    // afresh.
    auto opened = app::OpenSiteHistory(m_programDir.Path());
    ASSERT_TRUE(opened) << opened.Error().message;
    history::SiteHistory& site = *opened->history;
    const history::TargetId interface = *site.Target("http://s.cn", "interface");
    const history::LocalSeconds morning =
        history::DayStart(history::DayFromCivil(2024, 3, 1)) + 10 * 3600;
    using V = history::SiteHistory::Verdict;
    // Two reasons, one of them twice, so that grouping by reason shows as counts of 2 and 1. The
    // third holds markup, which the table must print as it is and the report must escape. Being
    // rejected, none of the three adds to the accepted counts.
    const history::SiteHistory::Sent failed[] = {
        {.url = "http://s.cn/x", .verdict = V::kRejected, .reason = "over quota"},
        {.url = "http://s.cn/y", .verdict = V::kRejected, .reason = "over quota"},
        {.url = "http://s.cn/z", .verdict = V::kRejected, .reason = "<b>not_valid</b>"},
    };
    // A true result is an error. The 42 is the quota left, told at 10:00 on 2024-03-01.
    ASSERT_FALSE(site.RecordSent(interface, morning, failed, 42));
  }
};

TEST_F(HistoryCommandsTest, StatusShowsEachTargetsDaysQuotaAndFailures) {
  DailyFile(2, 20, {"http://s.cn/old-1", "http://s.cn/old-2"});
  DailyFile(2, 27, {"http://s.cn/week"});
  DailyFile(3, 1, {"http://s.cn/today-1", "https://other.cn/a", "http://s.cn/today-2"});
  DailyFile(3, 1, {"http://s.cn/today-1"}, app::kIndexNowLogSuffix);
  RecordRuns();

  const Outcome table = RunCli({"status"});
  ASSERT_EQ(table.code, kExitOk) << table.err;
  EXPECT_EQ(Lines(table.out),
            (std::vector<std::string>{
                "site              target     today  7 days  30 days  all  quota left  told"
                "                 backlog  empty in",
                "http://s.cn       indexnow       1       1        1    1           -  -"
                "                          -  -",
                "                  interface      2       3        5    5          42  "
                "2024-03-01 10:00:00        -  -",
                "https://other.cn  interface      1       1        1    1           -  -"
                "                          -  -",
                "",
                "failures in the last 7 days, by reason:",
                "  http://s.cn interface: over quota 2 times, last 2024-03-01 10:00:00",
                "  http://s.cn interface: <b>not_valid</b> 1 time, last 2024-03-01 10:00:00",
            }));

  const Outcome json = RunCli({"status", "--json", "--site", "http://s.cn/any/page"});
  ASSERT_EQ(json.code, kExitOk) << json.err;
  const nlohmann::json status = nlohmann::json::parse(json.out);
  ASSERT_EQ(status["targets"].size(), 2u);
  // Targets come in the table's order, indexnow before interface, hence index 1.
  const nlohmann::json& interface = status["targets"][1];
  EXPECT_EQ(interface["site"], "http://s.cn");
  EXPECT_EQ(interface["target"], "interface");
  EXPECT_EQ(interface["accepted"],
            nlohmann::json::parse(R"({"today":2,"7_days":3,"30_days":5,"all":5})"));
  EXPECT_EQ(interface["quota"]["left"], 42);
  EXPECT_EQ(interface["quota"]["told"], "2024-03-01T10:00:00");
  EXPECT_TRUE(interface["backlog"].is_null());
  EXPECT_EQ(interface["failures"][0]["reason"], "over quota");
  EXPECT_EQ(interface["failures"][0]["count"], 2);

  // A well-formed site without history is an answer, not an error; an address without a scheme is
  // a usage error, and a log folder that does not exist is a failure.
  const Outcome none = RunCli({"status", "--site", "http://elsewhere.cn"});
  EXPECT_EQ(none.code, kExitOk);
  EXPECT_EQ(none.out, "nothing pushed for this site in this folder yet\n");
  EXPECT_EQ(RunCli({"status", "--site", "elsewhere"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"status", "--log-dir", (m_programDir.Path() / "none").string()}).code,
            kExitFailed);
}

TEST_F(HistoryCommandsTest, RebuildTwiceAnswersAsBefore) {
  DailyFile(2, 27, {"http://s.cn/a", "http://s.cn/b"});
  DailyFile(3, 1, {"http://s.cn/a"});
  RecordRuns();
  // Taken after RecordRuns, so it includes the quota and the failures. No daily file holds these,
  // so equal output later means the rebuild carried them over.
  const std::string before = RunCli({"status", "--json"}).out;

  const Outcome first = RunCli({"history", "rebuild"});
  EXPECT_EQ(first.code, kExitOk) << first.err;
  EXPECT_EQ(
      Lines(first.err),
      std::vector<std::string>{"site history made again from 2 daily files: " +
                               text::PathToUtf8(m_programDir.Path() / "corvanel-history.sqlite3")});
  EXPECT_EQ(RunCli({"status", "--json"}).out, before);
  // A second rebuild must not count the same files again.
  ASSERT_EQ(RunCli({"history", "rebuild"}).code, kExitOk);
  EXPECT_EQ(RunCli({"status", "--json"}).out, before);
}

TEST_F(HistoryCommandsTest, ADamagedHistoryIsSaidOnceAndMadeAgain) {
  DailyFile(3, 1, {"http://s.cn/a"});
  // An SQLite file begins with a fixed header text, so these bytes cannot be opened as a database.
  m_programDir.Write("corvanel-history.sqlite3", std::string(4096, '#'));
  const Outcome status = RunCli({"status", "--json"});
  EXPECT_EQ(status.code, kExitOk);
  EXPECT_EQ(Lines(status.err),
            std::vector<std::string>{
                "corvanel-cli status: warning: the site history was damaged; moved aside as " +
                text::PathToUtf8(m_programDir.Path() / "corvanel-history.damaged-1.sqlite3") +
                " and made again from the daily files"});
  // The warning went to the error stream, so the output still parses as JSON; the one acceptance
  // comes from the daily file.
  EXPECT_EQ(nlohmann::json::parse(status.out)["targets"][0]["accepted"]["all"], 1);
}

TEST_F(HistoryCommandsTest, ReportIsOnePageWithTheNumbersInItsCharts) {
  DailyFile(2, 29, {"http://s.cn/a", "http://s.cn/b", "http://s.cn/c"});
  DailyFile(3, 1, {"http://s.cn/d"});
  RecordRuns();
  const std::string page = (m_files.Path() / "report.html").string();
  const Outcome written = RunCli({"report", "--html", page, "--days", "7"});
  ASSERT_EQ(written.code, kExitOk) << written.err;
  EXPECT_EQ(written.err, "report written: " + page + "\n");
  const std::string html = loopback::ReadFileBytes(page);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  // Seven days ending today run from 02-24 to 03-01, six days of February and one of March.
  // Attribute order and spacing are part of what is compared.
  for (const std::string_view piece : {
           "data-target=\"interface\" data-day=\"2024-02-29\" data-value=\"3\"",
           "data-target=\"interface\" data-day=\"2024-03-01\" data-value=\"1\"",
           "<circle class=\"point\" data-target=\"interface\" data-day=\"2024-03-01\" "
           "data-value=\"42\"",
           "data-reason=\"over quota\" data-value=\"2\"",
           "2024-02-24 to 2024-03-01 (7 days)",
       }) {
    EXPECT_NE(html.find(piece), std::string::npos) << piece;
  }
  // Text from outside is shown, never taken as markup; nothing is fetched.
  EXPECT_EQ(html.find("<b>not_valid"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;not_valid&lt;/b&gt;"), std::string::npos);
  for (const std::string_view outside : {"<script", "src=", "href=", "@import", "url("}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }

  EXPECT_EQ(RunCli({"report"}).code, kExitUsage) << "--html is required";
  EXPECT_EQ(RunCli({"report", "--html", page, "--days", "0"}).code, kExitUsage);
}

#ifndef _WIN32
// What a browser makes of the page: it renders without a complaint, its
// charts hold the history's numbers, and its picture shows them.
TEST_F(HistoryCommandsTest, ReportRendersInABrowserWithTheHistorysNumbers) {
  if (!testing_fixtures::ChromiumProgram()) {
    GTEST_SKIP() << "no Chromium: scripts/install-deps.sh installs it";
  }
  std::set<std::tuple<std::string, std::string, std::string>> expected;  // target, day, value
  {
    // This block closes its history before RecordRuns opens the same one.
    auto opened = app::OpenSiteHistory(m_programDir.Path());
    ASSERT_TRUE(opened);
    history::SiteHistory& site = *opened->history;
    const history::TargetId interface = *site.Target("http://s.cn", "interface");
    const history::TargetId indexNow = *site.Target("http://s.cn", "indexnow");
    const history::LocalDay first = history::DayFromCivil(2024, 2, 24);
    for (int d = 0; d < 7; ++d) {
      const history::LocalSeconds time = history::DayStart(first + d) + 8 * 3600;
      std::vector<std::string> urls;
      // Day d gets 10 + 3d addresses, 10 on the first and 28 on the last. With fewer than 100 a
      // day, the d * 100 offset keeps every address distinct across days.
      for (int i = 0; i < 10 + 3 * d; ++i)
        urls.push_back("http://s.cn/" + std::to_string(d * 100 + i));
      std::vector<history::SiteHistory::Sent> sent;
      for (const std::string& url : urls) sent.push_back({.url = url});
      // The quota left falls from 90 on the first day to 72 on the last, told at 08:00.
      ASSERT_FALSE(site.RecordSent(interface, time, sent, 100 - 10 - 3 * d));
      ASSERT_FALSE(site.RecordSent(indexNow, time, std::span(sent).first(5)));
      const std::string day = history::DayText(first + d);
      expected.insert({"interface", day, std::to_string(urls.size())});
      expected.insert({"indexnow", day, "5"});
    }
  }
  // Its quota of 42 is told at 10:00 on the last day, after the 72 of 08:00, so 42 is the value
  // the chart must show for that day. Its rejections leave the expected bars unchanged.
  RecordRuns();
  const std::filesystem::path page = m_files.Path() / "report.html";
  ASSERT_EQ(RunCli({"report", "--html", page.string(), "--days", "7"}).code, kExitOk);

  const testing_fixtures::BrowserRun dom = testing_fixtures::RunChromium(page, {"--dump-dom"});
  ASSERT_EQ(dom.code, 0) << dom.log;
  EXPECT_EQ(testing_fixtures::PageProblems(dom.log), std::vector<std::string>{});
  std::vector<std::string> charts;
  // In this regex dialect [^] matches any character, line breaks included, which a dot would not;
  // the lazy repeat stops at the first closing tag, so each match is one chart.
  const std::regex chart("<svg class=\"chart\" data-chart=\"([a-z]+)\"[^]*?</svg>");
  for (std::sregex_iterator it(dom.out.begin(), dom.out.end(), chart), end; it != end; ++it) {
    charts.push_back((*it)[1]);
  }
  EXPECT_EQ(charts, (std::vector<std::string>{"accepted", "quota", "backlog", "failures"}));
  std::smatch accepted;
  ASSERT_TRUE(
      std::regex_search(dom.out, accepted, std::regex("data-chart=\"accepted\"[^]*?</svg>")));
  // A named copy, because the iterator below keeps pointing into the string it searches.
  const std::string bars = accepted.str();
  std::set<std::tuple<std::string, std::string, std::string>> drawn;
  const std::regex bar(
      "<rect class=\"bar\" data-target=\"([a-z]+)\" data-day=\"([0-9-]+)\" "
      "data-value=\"([0-9]+)\"");
  for (std::sregex_iterator it(bars.begin(), bars.end(), bar), end; it != end; ++it) {
    drawn.insert({(*it)[1], (*it)[2], (*it)[3]});
  }
  // Equality works both ways: a missing bar, a wrong value and a bar too many all fail. Seven days
  // for two targets make 14 entries.
  EXPECT_EQ(drawn, expected);
  EXPECT_NE(dom.out.find("data-chart=\"quota\""), std::string::npos);
  EXPECT_NE(dom.out.find("data-day=\"2024-03-01\" data-value=\"42\""), std::string::npos)
      << "the quota told today";

  const std::filesystem::path shot = m_files.Path() / "report.png";
  const testing_fixtures::BrowserRun picture = testing_fixtures::RunChromium(
      page, {"--window-size=1000,1500", "--screenshot=" + shot.string()});
  ASSERT_EQ(picture.code, 0) << picture.log;
  // Both targets' colours are drawn, each in bars of some size.
  EXPECT_GT(testing_fixtures::PixelsOfColour(shot, "#2563C9"), 5000);
  // Five addresses a day against 10 to 28 for the interface give smaller bars, hence the lower
  // bound.
  EXPECT_GT(testing_fixtures::PixelsOfColour(shot, "#E07B24"), 1000);
}
#endif

}  // namespace
}  // namespace corvanel::cli
