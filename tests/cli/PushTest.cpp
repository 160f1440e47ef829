#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "cli/CliFixture.h"

// Push runs end to end: activity lines, summary, exit code and the push log.
namespace corvanel::cli {
namespace {

using cli_testing::Accepted;
using cli_testing::CliTest;
using cli_testing::kTime;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;
using loopback::Response;

TEST_F(CliTest, PushFromAFileWritesActivityLinesSummaryAndLog) {
  StandIn();
  const std::filesystem::path urls =
      m_files.Write("urls.txt", "http://s.cn/a\r\n\r\nhttp://other.cn/x\nhttp://s.cn/b\n");
  const Outcome outcome = RunCli(Push({"--token", kToken, "--urls", urls.string()}));

  EXPECT_EQ(outcome.code, kExitFailed) << "the foreign address was not accepted";
  EXPECT_EQ(Lines(outcome.out),
            (std::vector<std::string>{
                kTime + "\thttp://s.cn/a开始推送", kTime + "\thttp://s.cn/a推送成功",
                kTime + "\thttp://other.cn/x开始推送", kTime + "\thttp://other.cn/x推送失败",
                kTime + "\thttp://s.cn/b开始推送", kTime + "\thttp://s.cn/b推送成功"}));
  EXPECT_EQ(Lines(outcome.err),
            (std::vector<std::string>{"found 3, sent 3, accepted 2, already done today 0, failed "
                                      "1, quota left 8",
                                      "last failure: HTTP 200"}));
  EXPECT_EQ(PushLogBytes(), "\r\n>http://s.cn/a<\r\n>http://s.cn/b<")
      << "the program's folder is the default log folder";
}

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

TEST_F(CliTest, OverQuotaInTheMiddleStopsSending) {
  StandIn(/*quota=*/2);
  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\nhttp://s.cn/c\nhttp://s.cn/d\nhttp://s.cn/e\n");
  const Outcome outcome = RunCli(Push({"--token", kToken, "--urls", "-"}));

  EXPECT_EQ(outcome.code, kExitFailed);
  EXPECT_EQ(m_standIn->RequestCount(), 3u) << "no request after the over-quota answer";
  const std::vector<std::string> out = Lines(outcome.out);
  ASSERT_EQ(out.size(), 8u) << outcome.out;
  EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()),
            (std::vector<std::string>{kTime + "\thttp://s.cn/c推送失败",
                                      kTime + "\t接口返回错误400：over quota",
                                      kTime + "\t今日配额已用完，其余2条未推送"}));
  EXPECT_EQ(
      Lines(outcome.err)[0],
      "found 5, sent 3, accepted 2, already done today 0, failed 1, not sent 2, quota left 0");
}

TEST_F(CliTest, KeepGoingTriesEveryUrlAfterOverQuota) {
  StandIn(/*quota=*/2);
  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\nhttp://s.cn/c\nhttp://s.cn/d\n");
  const Outcome outcome = RunCli(Push({"--token", kToken, "--urls", "-", "--keep-going"}));

  EXPECT_EQ(outcome.code, kExitFailed);
  EXPECT_EQ(m_standIn->RequestCount(), 4u);
  EXPECT_EQ(outcome.out.find("今日配额已用完"), std::string::npos);
  EXPECT_EQ(Lines(outcome.err)[0],
            "found 4, sent 4, accepted 2, already done today 0, failed 2, quota left 0");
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

TEST_F(CliTest, RetryIsOneActivityLine) {
  demo::StandInInterface& interface = Scripted({Response::WithStatus(503), Accepted()});
  m_stdin.str("http://s.cn/a\n");
  const Outcome outcome = RunCli({"push", "--site", "http://s.cn/", "--endpoint",
                                  interface.Endpoint(), "--token", kToken, "--urls", "-"});
  EXPECT_EQ(Lines(outcome.out),
            (std::vector<std::string>{kTime + "\thttp://s.cn/a开始推送",
                                      kTime + "\thttp://s.cn/a推送暂时失败(HTTP 503),第1次重试",
                                      kTime + "\thttp://s.cn/a推送成功"}));
}

}  // namespace
}  // namespace corvanel::cli
