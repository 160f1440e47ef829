#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <istream>
#include <map>
#include <mutex>
#include <stop_token>
#include <streambuf>
#include <string>
#include <thread>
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

  // The first run read to the end of the stream and left its end-of-file flag set. str() replaces
  // the text but not the flags, so without clear() the second run would read nothing.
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

// A list must be what it says it is: UTF-8 unless told GBK. A line in GBK
// read as UTF-8 would be sent with "?" for each Chinese character, as
// another address; it is refused with its number instead.
TEST_F(CliTest, AListThatIsNotUtf8IsRefusedWithTheLineUnlessToldItIsGbk) {
  StandIn();
  // "新闻" in code page 936.
  const std::string gbk = "http://s.cn/\xD0\xC2\xCE\xC5";
  m_stdin.str("http://s.cn/a\n\n" + gbk + "\n");
  const Outcome refused = RunCli(Push({"--token", kToken, "--urls", "-"}));
  EXPECT_EQ(refused.code, kExitUsage);
  EXPECT_EQ(refused.err,
            "corvanel-cli push: --urls: standard input: line 3 is not UTF-8; for a list written "
            "in GBK (code page 936) give --urls-encoding gbk\n");
  EXPECT_EQ(m_standIn->RequestCount(), 0u);

  m_stdin.clear();
  m_stdin.str("http://s.cn/a\n\n" + gbk + "\n");
  const Outcome told = RunCli(Push({"--token", kToken, "--urls", "-", "--urls-encoding", "gbk"}));
  EXPECT_EQ(told.code, kExitOk) << told.err;
  EXPECT_EQ(m_standIn->AcceptedUrls(),
            (std::vector<std::string>{"http://s.cn/a", "http://s.cn/新闻"}));
}

// A character the code page lacks stays in the address, percent-encoded:
// the same address, sent and logged so.
TEST_F(CliTest, ACharacterTheCodePageLacksIsSentAndLoggedPercentEncoded) {
  StandIn();
  m_stdin.str("http://s.cn/a😀b.html\n");
  const Outcome push = RunCli(Push({"--token", kToken, "--urls", "-"}));
  EXPECT_EQ(push.code, kExitOk) << push.err;
  EXPECT_EQ(m_standIn->AcceptedUrls(),
            (std::vector<std::string>{"http://s.cn/a%F0%9F%98%80b.html"}));
  EXPECT_EQ(PushLogBytes(), "\r\n>http://s.cn/a%F0%9F%98%80b.html<");
}

#ifndef _WIN32
// A list or a secret's file must be a file: a device or a pipe is refused at
// once, named, instead of read until the memory is gone or waited for.
TEST_F(CliTest, DevicesAndPipesAreRefusedAsInputs) {
  StandIn();
  const std::filesystem::path fifo = m_files.Path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& input : {std::string("/dev/zero"), fifo.string()}) {
    for (const std::string option : {"--urls", "--token-file", "--indexnow-key-file"}) {
      std::vector<std::string> args = {option, input};
      if (option != "--token-file") args.insert(args.end(), {"--token", kToken});
      if (option != "--urls") args.insert(args.end(), {"--urls", "-"});
      const Outcome outcome = RunCli(Push(args));
      EXPECT_EQ(outcome.code, kExitUsage) << option << " " << input;
      EXPECT_EQ(outcome.err, "corvanel-cli push: " + option + ": cannot read " + input +
                                 ": not a regular file\n");
    }
  }
  EXPECT_EQ(m_standIn->RequestCount(), 0u);
}
#endif

// Standard input from a pipe: no length to ask for and no seeking, the bytes
// coming a few at a time, lines cut across reads.
TEST_F(CliTest, ListFromAPipeIsReadToItsEnd) {
  // Only underflow() is overridden, so the seek functions keep the streambuf default and report
  // failure, as a pipe would.
  class Trickle : public std::streambuf {
   public:
    explicit Trickle(std::string bytes) : m_bytes(std::move(bytes)) {}

   protected:
    int_type underflow() override {
      if (m_at == m_bytes.size()) return traits_type::eof();
      // Hands out up to 7 bytes per call. The first piece is the 3-byte mark and "http", so the
      // first address is already cut across two reads.
      const std::size_t piece = std::min<std::size_t>(7, m_bytes.size() - m_at);
      char* begin = m_bytes.data() + m_at;
      setg(begin, begin, begin + piece);
      m_at += piece;
      // to_int_type keeps a byte such as 0xFF apart from eof(), which a plain char conversion
      // could confuse. The byte is returned but not consumed; setg left the read position on it.
      return traits_type::to_int_type(*begin);
    }

   private:
    std::string m_bytes;
    std::size_t m_at = 0;
  };
  StandIn();
  // A UTF-8 byte order mark. The last check below expects the first address without it.
  std::string list = "\xEF\xBB\xBF";
  for (int i = 0; i < 4000; ++i) {
    list += "http://s.cn/page-" + std::to_string(i) + "\r\n";
    // One line longer than any block a read takes.
    if (i == 2000) list += "http://s.cn/long?" + std::string(100000, 'x') + "\n";
  }
  // The 4000 numbered lines, the long one and this one make the 4002 that the summary must report
  // as found.
  list += "http://s.cn/last";  // no line break after the last line
  Trickle pipe(list);
  std::istream in(&pipe);
  // The environment holds a pointer only, so the stream and its buffer must stay alive until
  // RunCli returns.
  m_environment.in = &in;

  const Outcome push = RunCli(Push({"--token", kToken, "--urls", "-"}));
  ASSERT_FALSE(Lines(push.err).empty());
  // The exit code is not checked: the list is far longer than the quota, and this test is about
  // reading.
  EXPECT_TRUE(Lines(push.err)[0].starts_with("found 4002, ")) << push.err;
  ASSERT_FALSE(m_standIn->AcceptedUrls().empty());
  EXPECT_EQ(m_standIn->AcceptedUrls()[0], "http://s.cn/page-0");
}

// A file is sized from its first block's lines: lines that turn much longer
// or much shorter after it are all read, whatever the guess.
TEST_F(CliTest, ListFileWhoseLinesChangeLengthAfterTheFirstBlockIsReadWhole) {
  StandIn();
  const std::string shortLines = [] {
    std::string lines;
    for (int i = 0; i < 12000; ++i) lines += "http://s.cn/" + std::to_string(i) + "\n";
    return lines;
  }();
  const std::string longLines = [] {
    std::string lines;
    for (int i = 0; i < 300; ++i) {
      lines += "http://s.cn/long-" + std::to_string(i) + "?" + std::string(900, 'x') + "\n";
    }
    return lines;
  }();
  for (const std::string& list : {shortLines + longLines, longLines + shortLines}) {
    const std::string file = m_files.Write("list.txt", list).string();
    const Outcome push = RunCli(Push({"--token", kToken, "--urls", file, "--no-retry"}));
    ASSERT_FALSE(Lines(push.err).empty());
    EXPECT_TRUE(Lines(push.err)[0].starts_with("found 12300, ")) << Lines(push.err)[0];
  }
}

// The stop is requested before the run starts, which makes the outcome independent of timing: no
// request may go out at all.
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

  // The same token is still in the environment, so the crawl is stopped as well, before it prints
  // an address.
  const Outcome crawl = RunCli({"crawl", "--site", "http://127.0.0.1:1/"});
  EXPECT_EQ(crawl.code, kExitStopped);
  EXPECT_EQ(crawl.out, "");
}

// Each page gives a start entry and a success entry, 30 x 2 = 60 lines, beginning with the first
// page's pair. The 30 accepted pages leave 70 of a quota of 100.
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

// The eleventh request is the one refused, and sending ends there: 10 accepted, 1 failed and 19
// not sent make up the 30 found.
TEST_F(CliTest, DemoWithASmallQuotaShowsOverQuota) {
  const Outcome outcome = RunCli({"demo", "--quota", "10"});
  EXPECT_EQ(outcome.code, kExitFailed);
  const std::vector<std::string> err = Lines(outcome.err);
  ASSERT_GE(err.size(), 2u);
  // The summary is the line before the last one, because a run with a failure adds the reason
  // after it.
  EXPECT_EQ(err[err.size() - 2],
            "found 30, sent 11, accepted 10, already done today 0, failed 1, not sent 19, quota "
            "left 0")
      << "the demo stops sending as a push does";
  EXPECT_EQ(err.back(), "last failure: HTTP 400, error 400: over quota");
}

// A stream buffer that another thread may read while the command writes.
// (The lock is recursive: stringbuf's xsputn calls overflow.)
class SharedBuffer : public std::stringbuf {
 public:
  // Returns a copy made under the lock, so the caller can split it into lines while the command
  // goes on writing.
  std::string Snapshot() {
    const std::lock_guard lock(m_mutex);
    return str();
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::lock_guard lock(m_mutex);
    return std::stringbuf::xsputn(s, n);
  }
  int_type overflow(int_type c) override {
    const std::lock_guard lock(m_mutex);
    return std::stringbuf::overflow(c);
  }

 private:
  std::recursive_mutex m_mutex;
};

TEST_F(CliTest, DemoServeKeepsTheSiteAndStandInUpForAnotherPushUntilStopped) {
  SharedBuffer outBuffer;
  std::ostream out(&outBuffer);
  std::ostringstream err;
  std::stop_source stop;
  CliEnvironment serving = m_environment;
  serving.stop = stop.get_token();
  int code = -1;
  const std::vector<std::string> serve = {"demo", "--serve"};
  std::thread server([&] { code = cli::Run(serve, out, err, serving); });

  std::map<std::string, std::string> printed;
  for (int wait = 0; wait < 1000 && printed.size() < 7; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    printed.clear();
    for (const std::string& line : Lines(outBuffer.Snapshot())) {
      const std::size_t blank = line.find(' ');
      if (blank != std::string::npos) printed[line.substr(0, blank)] = line.substr(blank + 1);
    }
  }
  ASSERT_EQ(printed.size(), 7u) << outBuffer.Snapshot();

  // Every target a push can have, from one crawl.
  const std::vector<std::string> push = {"push",
                                         "--site",
                                         printed["site"],
                                         "--endpoint",
                                         printed["endpoint"],
                                         "--token",
                                         printed["token"],
                                         "--depth",
                                         "1",
                                         "--fast",
                                         "1",
                                         "--indexnow-key",
                                         printed["indexnow-key"],
                                         "--indexnow-endpoint",
                                         printed["indexnow-endpoint"],
                                         "--bing-key",
                                         printed["bing-key"],
                                         "--bing-endpoint",
                                         printed["bing-endpoint"]};
  const Outcome first = RunCli(push);
  EXPECT_EQ(first.code, kExitOk) << first.err;
  const std::vector<std::string> summary = Lines(first.err);
  ASSERT_EQ(summary.size(), 4u) << first.err;
  EXPECT_TRUE(summary[0].starts_with("found ")) << first.err;
  for (const std::string& line : summary) {
    EXPECT_NE(line.find(", failed 0"), std::string::npos) << line;
    EXPECT_EQ(line.find("not sent"), std::string::npos) << line;
  }
  EXPECT_TRUE(summary[1].starts_with("fast channel: sent 1, accepted 1")) << summary[1];
  EXPECT_TRUE(summary[2].starts_with("IndexNow: sent ")) << summary[2];
  EXPECT_TRUE(summary[3].starts_with("Bing: sent ")) << summary[3];
  EXPECT_TRUE(PushLogBytes().find(printed["site"]) != std::string::npos)
      << "the other program's own log took the sample site's pages";
  // A second run the same day sends nothing the targets took.
  const Outcome second = RunCli(push);
  EXPECT_EQ(second.code, kExitOk) << second.err;
  EXPECT_NE(Lines(second.err)[0].find("sent 0, accepted 0"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("IndexNow: sent 0 "), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("Bing: sent 0 "), std::string::npos) << second.err;

  stop.request_stop();
  server.join();
  EXPECT_EQ(code, kExitOk);
  const std::vector<std::string> serverErr = Lines(err.str());
  ASSERT_FALSE(serverErr.empty());
  EXPECT_TRUE(serverErr.back().starts_with("demo: stopped; the stand-in took "))
      << serverErr.back();
  EXPECT_EQ(serverErr.back().find("took 0 "), std::string::npos);
}

// The scripted answers may outnumber the expected requests: an answer left over shows that no
// further request was made.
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
  // The arguments are spelled out because the endpoint is that of the scripted interface.
  std::vector<std::string> args = {
      "push",    "--site", "http://s.cn/", "--endpoint", interface.Endpoint(),
      "--token", kToken,   "--urls",       "-"};
  args.insert(args.end(), c.more.begin(), c.more.end());
  const Outcome outcome = RunCli(args);

  EXPECT_EQ(interface.RequestCount(), c.requests);
  EXPECT_EQ(outcome.code, c.code) << outcome.err;
  // "found 1, " is 9 characters long, so "sent 1," must start at position 9. A retried address is
  // still one address sent, whatever the number of requests.
  EXPECT_EQ(Lines(outcome.err)[0].find("sent 1,"), std::string("found 1, ").size())
      << "counted once: " << outcome.err;
}

// One request and at most two retries are made, so after 502, 503 and 500 the fourth answer is
// never asked for and the run fails. A 404 is final at once, and --no-retry makes a 500 final too.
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
