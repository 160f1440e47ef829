#include "app/RunReport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "loopback/TempDir.h"
#include "text/Codepage.h"

namespace corvanel::app {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunReportTest, WritesOneJsonObjectPerUrlInUtf8) {
  loopback::TempDir temp;
  const std::filesystem::path file = temp.Write("report.jsonl", "old content\n");
  auto report = RunReport::Create(file);
  ASSERT_TRUE(report) << report.Error().message;

  report.Value()->Record({.kind = UrlOutcome::Kind::kAccepted,
                          .url = text::Utf8ToAnsi("http://s.cn/新闻/1.html"),
                          .success = "1",
                          .remain = "12",
                          .status = 200,
                          .attempts = 2});
  report.Value()->Record({.kind = UrlOutcome::Kind::kRejected,
                          .url = "http://s.cn/\"q\"\\\x01",
                          .error = "400",
                          .message = text::Utf8ToAnsi("站点错误\r\nnext"),
                          .status = 400,
                          .attempts = 1});
  report.Value()->Record({.kind = UrlOutcome::Kind::kNotSent, .url = "http://s.cn/3"});
  const std::string bytes = loopback::ReadFileBytes(file);

  ASSERT_TRUE(bytes.ends_with("\n"));
  const std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 3u) << "the old content is gone";
  std::vector<nlohmann::json> records;
  for (const std::string& line : lines) {
    records.push_back(nlohmann::json::parse(line, nullptr, false));
    ASSERT_TRUE(records.back().is_object()) << line;
  }
  EXPECT_EQ(records[0]["url"], "http://s.cn/新闻/1.html");
  EXPECT_EQ(records[0]["outcome"], "accepted");
  // The answer's numbers as numbers, and null for what it lacked.
  EXPECT_EQ(records[0]["success"], 1);
  EXPECT_EQ(records[0]["remain"], 12);
  EXPECT_TRUE(records[0]["error"].is_null());
  EXPECT_EQ(records[0]["message"], "");
  EXPECT_EQ(records[0]["status"], 200);
  EXPECT_EQ(records[0]["attempts"], 2);
  EXPECT_EQ(records[0]["target"], "interface");
  EXPECT_EQ(records[1]["url"], "http://s.cn/\"q\"\\\x01");
  EXPECT_EQ(records[1]["outcome"], "rejected");
  EXPECT_EQ(records[1]["error"], 400);
  EXPECT_TRUE(records[1]["success"].is_null());
  EXPECT_EQ(records[1]["message"], "站点错误\r\nnext");
  EXPECT_EQ(records[1]["status"], 400);
  EXPECT_EQ(records[2]["outcome"], "not-sent");
  EXPECT_EQ(records[2]["attempts"], 0);
  const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  for (const nlohmann::json& record : records) {
    EXPECT_TRUE(std::regex_match(record["time"].get<std::string>(), stamp)) << record["time"];
  }
  EXPECT_EQ(report.Value()->FailedWrites(), 0);
}

TEST(RunReportTest, AnswersThatAreNoNumbersStayTexts) {
  loopback::TempDir temp;
  const std::filesystem::path file = temp.Path() / "report.jsonl";
  auto report = RunReport::Create(file);
  ASSERT_TRUE(report);
  for (const char* remain : {"-3", "007", "1.5", "12 left", "99999999999999999999"}) {
    report.Value()->Record({.kind = UrlOutcome::Kind::kRejected, .remain = remain});
  }
  std::vector<nlohmann::json> remains;
  for (const std::string& line : Lines(loopback::ReadFileBytes(file))) {
    remains.push_back(nlohmann::json::parse(line)["remain"]);
  }
  EXPECT_EQ(remains,
            (std::vector<nlohmann::json>{-3, "007", "1.5", "12 left", "99999999999999999999"}));
}

TEST(RunReportTest, TheSummaryIsTheLastLineAndAppendingKeepsEarlierRuns) {
  loopback::TempDir temp;
  const std::filesystem::path file = temp.Write("report.jsonl", "{\"earlier\":1}\n");
  auto report = RunReport::Create(file, RunReport::Mode::kAppend);
  ASSERT_TRUE(report);
  report.Value()->Record({.kind = UrlOutcome::Kind::kAccepted, .url = "http://s.cn/"});
  RunSummary summary;
  summary.found = 3;
  summary.excluded = 1;
  TargetSummary& target = summary.targets.emplace_back();
  target.name = "interface";
  target.sent = 2;
  target.accepted = 1;
  target.notSent = 1;
  target.quotaLeft = 0;
  target.stopped = StopReason::kQuotaSpent;
  target.waitingOverQuota = 1;
  report.Value()->Summarize(summary, 0);

  const std::vector<std::string> lines = Lines(loopback::ReadFileBytes(file));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"earlier\":1}") << "an earlier run stays";
  const nlohmann::json last = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(last["summary"]["end"], "finished");
  EXPECT_EQ(last["summary"]["found"], 3);
  EXPECT_EQ(last["summary"]["excluded"], 1);
  EXPECT_EQ(last["summary"]["exit"], 0);
  const nlohmann::json& one = last["summary"]["targets"][0];
  EXPECT_EQ(one["target"], "interface");
  EXPECT_EQ(one["sent"], 2);
  EXPECT_EQ(one["not_sent"], 1);
  EXPECT_EQ(one["quota_left"], 0);
  EXPECT_EQ(one["stopped"], "quota-spent");
  EXPECT_EQ(one["backlog"]["over-quota"], 1);
  EXPECT_TRUE(last["time"].is_string());
}

TEST(RunReportTest, FileThatCannotBeCreatedIsAnError) {
  loopback::TempDir temp;
  auto report = RunReport::Create(temp.Path() / "missing-folder" / "report.jsonl");
  ASSERT_FALSE(report);
  EXPECT_EQ(report.Error().code, AppError::Code::kCannotWrite);
}

TEST(RunReportTest, FullDiskIsCounted) {
#ifdef _WIN32
  GTEST_SKIP() << "no way to fill a disk here without filling it";
#else
  loopback::TempDir temp;
  auto report = RunReport::Create(temp.Path() / "report.jsonl");
  ASSERT_TRUE(report);
  // A file that may not grow stands in for a full disk.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit tiny = before;
  tiny.rlim_cur = 8;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  report.Value()->Record({.kind = UrlOutcome::Kind::kAccepted, .url = "http://s.cn/"});
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(report.Value()->FailedWrites(), 1);
  EXPECT_EQ(loopback::ReadFileBytes(report.Value()->File()), "") << "no torn line";
#endif
}

// A report goes to a file: a device or a pipe given in its place is refused
// before anything is written (or waited for).
TEST(RunReportTest, DevicesAndPipesAreRefused) {
#ifdef _WIN32
  const std::vector<std::filesystem::path> places = {"NUL"};
#else
  loopback::TempDir temp;
  const std::filesystem::path fifo = temp.Path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::filesystem::path> places = {"/dev/full", "/dev/null", fifo};
#endif
  for (const std::filesystem::path& place : places) {
    auto report = RunReport::Create(place);
    ASSERT_FALSE(report) << place;
    EXPECT_NE(report.Error().message.find("not a regular file"), std::string::npos)
        << report.Error().message;
  }
}

struct ZoneCase {
  const char* name;
  const char* tz;  // POSIX TZ, no time zone files needed
  const char* expected;
};
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.name; }

// The C runtime's time zone from TZ, as each system's runtime is told.
void SetTimeZone(const char* tz) {
#ifdef _WIN32
  _putenv_s("TZ", tz == nullptr ? "" : tz);
  _tzset();
#else
  if (tz != nullptr) {
    setenv("TZ", tz, 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
#endif
}

class LocalIso8601Test : public testing::TestWithParam<ZoneCase> {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) m_saved = tz;
  }
  void TearDown() override { SetTimeZone(m_saved ? m_saved->c_str() : nullptr); }
  std::optional<std::string> m_saved;
};

TEST_P(LocalIso8601Test, WritesTheOffset) {
  SetTimeZone(GetParam().tz);
  EXPECT_EQ(LocalIso8601(1709276829), GetParam().expected);  // 2024-03-01 07:07:09 UTC
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalIso8601Test,
    testing::Values(ZoneCase{"Utc", "UTC0", "2024-03-01T07:07:09+00:00"},
                    ZoneCase{"East", "CST-8", "2024-03-01T15:07:09+08:00"},
                    ZoneCase{"WestHalfHour", "NST3:30", "2024-03-01T03:37:09-03:30"},
                    ZoneCase{"DateChanges", "XST-17", "2024-03-02T00:07:09+17:00"}),
    [](const testing::TestParamInfo<ZoneCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::app
