#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "cli/CliFixture.h"

// Push runs end to end: activity lines, summary, exit code and the push log.
// Most push runs are written as data in scenarios/ (see its README.md); these
// need what a scenario file cannot say: two runs, a stop, the demo, a table.
namespace corvanel::cli {
namespace {

using cli_testing::Accepted;
using cli_testing::CliTest;
using cli_testing::kTime;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;
using loopback::Response;

TEST_F(CliTest, PushFromStandardInputSkipsWhatTodaysLogHolds) {
  StandIn();
  m_stdin.str("http://s.cn/a\r\nhttp://s.cn/b\r\n");
  const Outcome first = RunCli(Push({"--token", kToken, "--urls", "-"}));
  EXPECT_EQ(first.code, kExitOk) << first.err;

  m_stdin.clear();
  m_stdin.str("http://s.cn/b\n\nhttp://s.cn/c\n");
  const Outcome second = RunCli(Push({"--token", kToken, "--urls", "-"}));

  EXPECT_EQ(second.code, kExitOk);
  EXPECT_EQ(Lines(second.out)[0], kTime + "\thttp://s.cn/b今日已推送成功,无需重复提交");
  EXPECT_EQ(Lines(second.err)[0],
            "found 2, sent 1, accepted 1, already done today 1, failed 0, quota left 7");
  EXPECT_EQ(m_standIn->AcceptedUrls(),
            (std::vector<std::string>{"http://s.cn/a", "http://s.cn/b", "http://s.cn/c"}));
}

TEST_F(CliTest, StopEndsTheRunWithItsOwnExitCode) {
  StandIn();
  std::stop_source stop;
  stop.request_stop();
  m_environment.stop = stop.get_token();
  m_stdin.str("http://s.cn/a\n");

  const Outcome push = RunCli(Push({"--token", kToken, "--urls", "-"}));
  EXPECT_EQ(push.code, kExitStopped);
  EXPECT_EQ(Lines(push.err)[0], "stopped before the end of the list");
  EXPECT_EQ(m_standIn->RequestCount(), 0u);

  const Outcome crawl = RunCli({"crawl", "--site", "http://127.0.0.1:1/"});
  EXPECT_EQ(crawl.code, kExitStopped);
  EXPECT_EQ(crawl.out, "");
}

TEST_F(CliTest, DemoPushesTheSampleSiteEndToEnd) {
  const Outcome outcome = RunCli({"demo"});

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  const std::vector<std::string> activity = Lines(outcome.out);
  ASSERT_EQ(activity.size(), 60u) << "two entries for each of the 30 pages";
  EXPECT_TRUE(activity[0].ends_with("开始推送"));
  EXPECT_TRUE(activity[1].ends_with("推送成功"));
  EXPECT_EQ(Lines(outcome.err).back(),
            "found 30, sent 30, accepted 30, already done today 0, failed 0, quota left 70");
  EXPECT_EQ(PushLogBytes(), "") << "the demo's log is its own, not the program's";
}

TEST_F(CliTest, DemoWithASmallQuotaShowsOverQuota) {
  const Outcome outcome = RunCli({"demo", "--quota", "10"});
  EXPECT_EQ(outcome.code, kExitFailed);
  const std::vector<std::string> err = Lines(outcome.err);
  ASSERT_GE(err.size(), 2u);
  EXPECT_EQ(err[err.size() - 2],
            "found 30, sent 11, accepted 10, already done today 0, failed 1, not sent 19, quota "
            "left 0")
      << "the demo stops sending as a push does";
  EXPECT_EQ(err.back(), "last failure: HTTP 400, error 400: over quota");
}

struct RetryCase {
  const char* name;
  std::vector<Response> answers;
  std::vector<std::string> more;  // further arguments
  std::size_t requests;
  int code;
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RetryTest : public CliTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, RetriesNoAnswerAndServerErrorsOnly) {
  const RetryCase& c = GetParam();
  demo::StandInInterface& interface = Scripted(c.answers);
  m_stdin.str("http://s.cn/a\n");
  std::vector<std::string> args = {
      "push",    "--site", "http://s.cn/", "--endpoint", interface.Endpoint(),
      "--token", kToken,   "--urls",       "-"};
  args.insert(args.end(), c.more.begin(), c.more.end());
  const Outcome outcome = RunCli(args);

  EXPECT_EQ(interface.RequestCount(), c.requests);
  EXPECT_EQ(outcome.code, c.code) << outcome.err;
  EXPECT_EQ(Lines(outcome.err)[0].find("sent 1,"), std::string("found 1, ").size())
      << "counted once: " << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RetryTest,
    testing::Values(
        RetryCase{
            "ServerErrorThenAccepted", {Response::WithStatus(500), Accepted()}, {}, 2, kExitOk},
        RetryCase{"NoAnswerThenAccepted", {Response::Close(), Accepted()}, {}, 2, kExitOk},
        RetryCase{"ServerErrorsTwiceRetried",
                  {Response::WithStatus(502), Response::WithStatus(503), Response::WithStatus(500),
                   Accepted()},
                  {},
                  3,
                  kExitFailed},
        RetryCase{
            "ClientErrorNotRetried", {Response::WithStatus(404), Accepted()}, {}, 1, kExitFailed},
        RetryCase{"NoRetryFlag",
                  {Response::WithStatus(500), Accepted()},
                  {"--no-retry"},
                  1,
                  kExitFailed}),
    [](const testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::cli
