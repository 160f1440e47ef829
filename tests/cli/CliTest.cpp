#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/DateTimeFormat.h"
#include "app/PushLog.h"
#include "common/FixedClock.h"
#include "common/SitemapFixtures.h"
#include "demo/DemoSite.h"
#include "demo/StandInInterface.h"
#include "loopback/LoopbackServer.h"
#include "loopback/TempDir.h"
#include "text/Codepage.h"

namespace corvanel::cli {
namespace {

using testing_fixtures::FixedClock;
using testing_fixtures::Gzip;
using testing_fixtures::UrlSet;

using loopback::LoopbackServer;
using loopback::ReadFileBytes;
using loopback::RecordedRequest;
using loopback::Response;
using std::chrono::milliseconds;

// Several tests search both output streams for this exact text to prove that the token is not
// printed, so it must stay a text that no ordinary message contains.
constexpr const char* kToken = "s3cr3t-TOKEN";
// The fixture's clock stands at 15:07:09, which is 03:07:09 with the PM designator in front. It
// must change together with m_clock and locale.pm. It is compared with the output as UTF-8,
// although the locale itself gets the designators in the ANSI code page.
const std::string kTime = "下午,03:07:09";

// Splits at "\n" only: a final line break adds no empty element, a blank line in the middle does,
// and a "\r" would stay in the line. "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines,
// so callers that index the result need output to be there.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The code starts at -1 and is overwritten by the result of cli::Run; the two texts are complete
// copies taken after the run has returned.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

Response Accepted() { return Response::Ok("{\"remain\":9,\"success\":1}", "application/json"); }

// The addresses go into the XML as they are, without escaping, so they must not contain "&" or
// "<".
std::string SitemapIndex(const std::vector<std::string>& locs) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const std::string& loc : locs) xml += "  <sitemap><loc>" + loc + "</loc></sitemap>\n";
  return xml + "</sitemapindex>\n";
}

// Every line of a report, parsed; a line that is not one JSON object fails the test.
std::vector<nlohmann::json> ReportRecords(const std::string& bytes) {
  // An empty report passes here and gives no records, so a caller has to compare the records with
  // what it expects to notice a report that was not filled.
  EXPECT_TRUE(bytes.empty() || bytes.ends_with("\n")) << "the last line is whole";
  std::vector<nlohmann::json> records;
  for (const std::string& line : Lines(bytes)) {
    // With exceptions turned off, a broken line parses to a discarded value instead of throwing.
    // The check below then fails and prints the line, and the remaining lines are still read.
    records.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_TRUE(records.back().is_object()) << line;
  }
  return records;
}

// Collects one field of each record in order, so that a whole column can be compared at once.
// Strings are taken without quotes and other values as JSON text, so the number 200 becomes "200".
// The records are const, and operator[] on a const object requires the key to exist: ask only for
// fields that each record has.
std::vector<std::string> Field(const std::vector<nlohmann::json>& records, const char* name) {
  std::vector<std::string> values;
  for (const nlohmann::json& record : records) {
    values.push_back(record[name].is_string() ? record[name].get<std::string>()
                                              : record[name].dump());
  }
  return values;
}

// The environment holds pointers to m_stdin and m_clock, and its getEnv captures this, so these
// members must live as long as runs are made. Tests may change m_variables, m_stdin and
// m_environment up to the moment they call RunCli.
class CliTest : public testing::Test {
 protected:
  CliTest() {
    m_environment.submitEndpoint = "http://127.0.0.1:1/urls";
    m_environment.versionText = "9.8.7";
    m_environment.programDir = m_programDir.Path();
    // Variables come from m_variables, not from the process, so a CORVANEL_TOKEN set on the
    // developer's machine cannot change a result. The map is searched at each call, which lets a
    // test fill it after construction. An absent name gives nullopt, which differs from a variable
    // set to empty text.
    m_environment.getEnv = [this](std::string_view name) -> std::optional<std::string> {
      const auto found = m_variables.find(std::string(name));
      if (found == m_variables.end()) return std::nullopt;
      return found->second;
    };
    m_environment.in = &m_stdin;
    m_environment.clock = &m_clock;
    app::DateLocale locale = app::DateLocale::English();
    locale.am = text::Utf8ToAnsi("上午");
    locale.pm = text::Utf8ToAnsi("下午");
    m_environment.locale = locale;
    // Retries as the program makes them, without the seconds of waiting.
    m_environment.retryDelays = {milliseconds(1), milliseconds(1)};
  }

  Outcome RunCli(std::vector<std::string> args) {
    std::ostringstream out, err;
    Outcome outcome;
    outcome.code = cli::Run(args, out, err, m_environment);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
  }

  // Starts an interface that accepts kToken and takes `quota` addresses before it answers over
  // quota. It shares m_standIn with Scripted: a later call of either replaces the server, and
  // references returned earlier become invalid.
  demo::StandInInterface& StandIn(int quota = 10) {
    m_standIn =
        std::move(demo::StandInInterface::Start({.token = kToken, .dailyQuota = quota}).Value());
    return *m_standIn;
  }
  // A stand-in that answers from a script; `onRequest` runs first, with the
  // request's 1-based number.
  demo::StandInInterface& Scripted(std::vector<Response> answers,
                                   std::function<void(int)> onRequest = {}) {
    m_standIn = std::move(
        demo::StandInInterface::Start({.script = std::move(answers), .onRequest = onRequest})
            .Value());
    return *m_standIn;
  }

  // The arguments of a push of the site http://s.cn/ to the stand-in, logged
  // in the program's folder.
  std::vector<std::string> Push(std::vector<std::string> more) {
    std::vector<std::string> args = {"push", "--site", "http://s.cn/", "--endpoint",
                                     m_standIn->Endpoint()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  std::string PushLogBytes() {
    // Lets PushLog work out the file name from the same folder and clock as the run, so the tests
    // need not know how the name is built. The bytes come back unconverted, which keeps the "\r\n"
    // in front of each entry visible.
    return ReadFileBytes(app::PushLog(m_programDir.Path(), m_clock).FileName());
  }

  loopback::TempDir m_programDir;
  loopback::TempDir m_files;
  // Time stands still, so two runs in one test fall on the same day and the second finds the log
  // of the first.
  FixedClock m_clock{2024, 3, 1, 15, 7, 9};
  std::istringstream m_stdin;
  std::map<std::string, std::string> m_variables;
  CliEnvironment m_environment;
  // Null until a test starts a server. Being the last member it is destroyed first, while the
  // folders, the clock and the environment still exist.
  std::unique_ptr<demo::StandInInterface> m_standIn;
};

TEST_F(CliTest, CrawlPrintsTheListAPushWouldSubmit) {
  auto site = demo::DemoSite::Start();
  ASSERT_TRUE(site);
  const Outcome outcome = RunCli({"crawl", "--site", site.Value()->Address()});

  EXPECT_EQ(outcome.code, kExitOk);
  const std::vector<std::string> printed = Lines(outcome.out);
  const text::TextList pages = site.Value()->PageAddresses();
  // The size and the sets are compared separately: the sets ignore the order in which pages were
  // found, and the size catches an address printed twice, which a set would hide.
  EXPECT_EQ(printed.size(), pages.size());
  EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()),
            std::set<std::string>(pages.begin(), pages.end()));
  const std::vector<std::string> progress = Lines(outcome.err);
  // Stops the test here if lines are missing, because front() and back() on an empty vector are
  // undefined.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_TRUE(progress.front().starts_with("page 1: " + site.Value()->Address() + " (HTTP 200, "))
      << progress.front();
  EXPECT_TRUE(progress.back().ends_with(" pages fetched, " + std::to_string(pages.size()) +
                                        " distinct addresses"))
      << progress.back();
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* named;  // what the one error line must name
};
// GoogleTest finds this overload through the namespace of the type and prints the case's name in
// failure messages. Without it the raw bytes of the struct would be shown. The other case types
// have one for the same reason.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public CliTest, public testing::WithParamInterface<UsageCase> {};

// A usage error must leave standard output empty and write exactly one line to standard error, so
// that a script reading the list does not mistake a message for an address. The text in `named`
// may stand anywhere in that line.
TEST_P(UsageTest, OneLineNamingTheArgumentAndExitCode2) {
  const UsageCase& c = GetParam();
  m_files.Write("empty.txt", "");
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    // The table is built before a fixture and its temporary folder exist, so the cases write FILES
    // for the folder and it is filled in here. The first five characters are dropped:
    // "FILES/s.xml" becomes the folder's path followed by "/s.xml".
    if (arg.starts_with("FILES")) arg = m_files.Path().string() + arg.substr(5);
  }
  const Outcome outcome = RunCli(args);
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.out, "");
  const std::vector<std::string> lines = Lines(outcome.err);
  ASSERT_EQ(lines.size(), 1u) << outcome.err;
  EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
  // Some cases put the token where it does not belong, behind a mistyped option or as a stray
  // value. The error may name the option and count the values, but it must not repeat them.
  EXPECT_EQ(outcome.err.find(kToken), std::string::npos);
}

// Short expected texts pin down only the option, longer ones the wording too. In InvalidExclusion
// the first pattern is valid, so the message has to pick out the second. Each case name becomes
// part of a test name and must therefore be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageTest,
    testing::Values(
        UsageCase{"NoSubcommand", {}, "subcommand"},
        UsageCase{"CrawlWithoutSite", {"crawl"}, "--site"},
        UsageCase{"CrawlSiteWithoutHttp", {"crawl", "--site", "www.s.cn"}, "--site"},
        UsageCase{
            "DepthNotANumber", {"crawl", "--site", "http://s.cn/", "--depth", "abc"}, "--depth"},
        UsageCase{"PushWithoutSite", {"push", "--token", kToken}, "--site"},
        UsageCase{"TwoTokenSources",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--token-file", "f"},
                  "--token-file"},
        UsageCase{"UnreadableTokenFile",
                  {"push", "--site", "http://s.cn/", "--token-file", "/nonexistent/token"},
                  "--token-file"},
        UsageCase{"LogDirMissing",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--log-dir",
                   "/nonexistent/folder"},
                  "--log-dir"},
        UsageCase{"UrlsFileMissing",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--urls", "/nonexistent"},
                  "--urls"},
        UsageCase{"NegativeQuota", {"demo", "--quota", "-1"}, "--quota"},
        UsageCase{
            "UnknownOption", {"push", "--site", "http://s.cn/", "--frobnicate"}, "--frobnicate"},
        UsageCase{"MistypedTokenOption",
                  {"push", "--site", "http://s.cn/", "--tokne", kToken},
                  "--tokne and 1 value (not shown)"},
        UsageCase{"MistypedTokenOptionWithEquals",
                  {"push", "--site", "http://s.cn/", "--tokne=s3cr3t-TOKEN"},
                  "--tokne"},
        UsageCase{"StrayValue", {"crawl", "--site", "http://s.cn/", kToken}, "1 value"},
        UsageCase{"CrawlSiteAndSitemap",
                  {"crawl", "--site", "http://s.cn/", "--sitemap", "FILES/s.xml"},
                  "--sitemap"},
        UsageCase{"CrawlDepthWithSitemap",
                  {"crawl", "--sitemap", "FILES/s.xml", "--depth", "2"},
                  "--sitemap"},
        UsageCase{"UrlsAndSitemap",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--urls", "-", "--sitemap",
                   "FILES/s.xml"},
                  "--sitemap"},
        UsageCase{
            "DepthWithUrls",
            {"push", "--site", "http://s.cn/", "--token", kToken, "--urls", "-", "--depth", "2"},
            "--urls"},
        UsageCase{"SitemapMissing",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--sitemap",
                   "/nonexistent/sitemap.xml"},
                  "--sitemap: /nonexistent/sitemap.xml: cannot be read"},
        UsageCase{"InvalidExclusion",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--urls", "-", "--exclude",
                   "/ok/", "--exclude", "news(["},
                  "--exclude: not a valid regular expression: news(["},
        UsageCase{"EmptyExclusion",
                  {"crawl", "--site", "http://s.cn/", "--exclude", ""},
                  "--exclude: an empty pattern"},
        UsageCase{"ReportInAMissingFolder",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--urls", "-", "--report",
                   "/nonexistent/folder/report.jsonl"},
                  "--report: cannot write /nonexistent/folder/report.jsonl"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

struct InputCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // the window's message, UTF-8, each line ending in "\n"
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class InputMessageTest : public CliTest, public testing::WithParamInterface<InputCase> {};

// Standard error is compared as a whole, so these messages carry no "corvanel-cli push:" in front,
// unlike the warnings and sitemap errors checked further down.
TEST_P(InputMessageTest, ShowsTheWindowsMessageAndExitCode2) {
  const Outcome outcome = RunCli(GetParam().args);
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.err, GetParam().message);
  EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputMessageTest,
    testing::Values(InputCase{"SiteWithoutHttp",
                              {"push", "--site", "HTTP://S.CN/", "--token", kToken},
                              "URL链接有误,请检查！\n检查：是否带有http或https\n"},
                    InputCase{"NoToken", {"push", "--site", "http://s.cn/"}, "Token未填写！\n"},
                    InputCase{"EmptyToken",
                              {"push", "--site", "http://s.cn/", "--token", ""},
                              "Token未填写！\n"}),
    [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// The file mixes "\r\n" and "\n" and has a blank line, yet must give three addresses. The foreign
// address is answered with HTTP 200 but not accepted, so it counts as failed, uses no quota (10 -
// 2 = 8) and stays out of the log. That is also why the last failure reads HTTP 200.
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

  // The first run read to the end of the stream and left its end-of-file flag set. str() replaces
  // the text but not the flag, so without clear() the second run would read nothing.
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

struct TokenCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> variables;
  const char* tokenFile;  // written to FILES/token when not null
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenSourceTest : public CliTest, public testing::WithParamInterface<TokenCase> {};

TEST_P(TokenSourceTest, ReachesTheInterfaceAndIsNeverPrinted) {
  const TokenCase& c = GetParam();
  StandIn();
  m_variables = c.variables;
  std::vector<std::string> more = c.args;
  // Null means that the case has no token file. The path can only be added here, since the
  // temporary folder does not exist when the table is built.
  if (c.tokenFile != nullptr) {
    more.push_back("--token-file");
    more.push_back(m_files.Write("token", c.tokenFile).string());
  }
  m_stdin.str("http://s.cn/a\n");
  more.insert(more.end(), {"--urls", "-"});
  const Outcome outcome = RunCli(Push(more));

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(m_standIn->AcceptedUrls().size(), 1u);
  EXPECT_EQ(outcome.out.find(kToken), std::string::npos);
  EXPECT_EQ(outcome.err.find(kToken), std::string::npos);
}

// In the two "Beats" cases the environment holds a token that the interface refuses, so success
// shows that the option or the file was preferred. The file ending in "\r\n" succeeds only if the
// line break is removed before the token is sent.
INSTANTIATE_TEST_SUITE_P(
    Sources, TokenSourceTest,
    testing::Values(
        TokenCase{"Option", {"--token", kToken}, {}, nullptr},
        TokenCase{"FileWithLineBreak", {}, {}, "s3cr3t-TOKEN\r\n"},
        TokenCase{"Environment", {}, {{"CORVANEL_TOKEN", kToken}}, nullptr},
        TokenCase{
            "OptionBeatsEnvironment", {"--token", kToken}, {{"CORVANEL_TOKEN", "wrong"}}, nullptr},
        TokenCase{"FileBeatsEnvironment", {}, {{"CORVANEL_TOKEN", "wrong"}}, "s3cr3t-TOKEN"}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

// The interface says "not valid", so the word "wrong" could reach standard error only as the token
// itself; that makes the last check meaningful.
TEST_F(CliTest, WrongTokenFailsWithTheInterfacesMessage) {
  StandIn();
  m_stdin.str("http://s.cn/a\n");
  const Outcome outcome = RunCli(Push({"--token", "wrong", "--urls", "-"}));
  EXPECT_EQ(outcome.code, kExitFailed);
  EXPECT_EQ(Lines(outcome.err).back(), "last failure: HTTP 401, error 401: token is not valid");
  EXPECT_EQ(outcome.err.find("wrong"), std::string::npos);
}

TEST_F(CliTest, StopEndsTheRunWithItsOwnExitCode) {
  StandIn();
  std::stop_source stop;
  // The stop is requested before either run begins, and both runs share the token. The push must
  // therefore end without a single request, and the crawl without printing a partial list.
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
  // Ten addresses use up the quota and the eleventh gets the refusal, so 11 are sent and 30 - 11 =
  // 19 are not. The summary is the last line but one, because a failure adds its own line after
  // it.
  EXPECT_EQ(err[err.size() - 2],
            "found 30, sent 11, accepted 10, already done today 0, failed 1, not sent 19, quota "
            "left 0")
      << "the demo stops sending as a push does";
  EXPECT_EQ(err.back(), "last failure: HTTP 400, error 400: over quota");
}

struct HelpCase {
  const char* name;
  std::vector<std::string> args;
  const char* expected;  // text the output must hold
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpTest : public CliTest, public testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, PrintsToStandardOutputAndExitsZero) {
  // With a token in the environment, help that printed the current value of CORVANEL_TOKEN next to
  // its name would be caught by the search below.
  m_variables["CORVANEL_TOKEN"] = kToken;
  const Outcome outcome = RunCli(GetParam().args);
  EXPECT_EQ(outcome.code, kExitOk);
  EXPECT_NE(outcome.out.find(GetParam().expected), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find(kToken), std::string::npos);
  EXPECT_EQ(outcome.err, "");
}

// PushWithToken has no --site and must still succeed: --help wins over the check for required
// options.
INSTANTIATE_TEST_SUITE_P(
    Flags, HelpTest,
    testing::Values(HelpCase{"Program", {"--help"}, "Usage: corvanel-cli [OPTIONS] SUBCOMMAND"},
                    HelpCase{"Crawl", {"crawl", "--help"}, "Usage: corvanel-cli crawl"},
                    HelpCase{"Push", {"push", "--help"}, "CORVANEL_TOKEN"},
                    HelpCase{
                        "PushWithToken", {"push", "--token", kToken, "--help"}, "--token-file"},
                    HelpCase{"Demo", {"demo", "--help"}, "--quota"},
                    HelpCase{"Version", {"--version"}, "corvanel-cli 9.8.7\n"}),
    [](const testing::TestParamInfo<HelpCase>& info) { return info.param.name; });

// With a quota of 2, a and b are accepted, c is refused, and d and e are not sent. That gives two
// lines each for a and b, then start, failure, the interface's message and the closing note for c:
// eight in all.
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

// With --keep-going the refusal of c does not end the run: d is sent too and also fails. All four
// addresses reach the interface, and the note about unsent addresses must not appear.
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

// `requests` counts every try including the first, so 1 means that nothing was repeated.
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
  // "found 1, " is 9 characters long, so "sent 1," must begin at position 9. An address that took
  // several tries still counts as one sent.
  EXPECT_EQ(Lines(outcome.err)[0].find("sent 1,"), std::string("found 1, ").size())
      << "counted once: " << outcome.err;
}

// The environment lists two delays, which allows two retries after the first try. Three server
// errors in a row therefore use up all tries, and the accepting answer behind them is not reached.
// In the cases with one request, that spare answer would turn a wrongful retry into a success and
// so expose it.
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

// The retry adds a single line between start and result, with the cause and the number of the
// retry. The start line is not repeated for the second try.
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

// The sitemap names a twice and does not name the site's own address. Two addresses must arrive,
// so repeats are dropped and the site is not added, and the percent-encoded address reaches both
// the interface and the log unchanged.
TEST_F(CliTest, GzipSitemapFileIsPushedWithoutTheSiteAddress) {
  StandIn();
  const std::filesystem::path sitemap = m_files.Write(
      "sitemap.xml.gz", Gzip(UrlSet({"http://s.cn/a", "http://s.cn/%E6%96%B0", "http://s.cn/a"})));
  const Outcome outcome = RunCli(Push({"--token", kToken, "--sitemap", sitemap.string()}));

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(m_standIn->AcceptedUrls(),
            (std::vector<std::string>{"http://s.cn/a", "http://s.cn/%E6%96%B0"}));
  EXPECT_EQ(PushLogBytes(), "\r\n>http://s.cn/a<\r\n>http://s.cn/%E6%96%B0<");
}

// The index lists part and more, and more lists the index and part again. Both of those entries
// are already read, so each gives a warning in the order listed and no further request. A loop is
// not an error: the exit code stays kExitOk.
TEST_F(CliTest, SitemapIndexThatLoopsIsReadOnceEach) {
  LoopbackServer site;
  site.Route("/index.xml", [&](const RecordedRequest&) {
    return Response::Ok(SitemapIndex({site.Url("/part.xml"), site.Url("/more.xml")}),
                        "application/xml");
  });
  site.Route("/more.xml", [&](const RecordedRequest&) {
    return Response::Ok(SitemapIndex({site.Url("/index.xml"), site.Url("/part.xml")}),
                        "application/xml");
  });
  site.Route("/part.xml", [](const RecordedRequest&) {
    return Response::Ok(UrlSet({"http://s.cn/a", "http://s.cn/b"}), "application/xml");
  });

  const Outcome outcome = RunCli({"crawl", "--sitemap", site.Url("/index.xml")});

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(Lines(outcome.out), (std::vector<std::string>{"http://s.cn/a", "http://s.cn/b"}));
  EXPECT_EQ(site.RequestCount(), 3u) << "each sitemap fetched once";
  EXPECT_EQ(Lines(outcome.err),
            (std::vector<std::string>{"corvanel-cli crawl: warning: " + site.Url("/index.xml") +
                                          ": already read (the index loops)",
                                      "corvanel-cli crawl: warning: " + site.Url("/part.xml") +
                                          ": already read (the index loops)",
                                      "sitemap read, 2 distinct addresses"}));
}

// `command` selects the subcommand and also appears at the start of the expected message, so it
// must be "push" or "crawl".
struct BadSitemapCase {
  const char* name;
  const char* command;
  std::string bytes;
  const char* named;  // after the file's name
};
void PrintTo(const BadSitemapCase& c, std::ostream* os) { *os << c.name; }

class BadSitemapTest : public CliTest, public testing::WithParamInterface<BadSitemapCase> {};

TEST_P(BadSitemapTest, IsBadInputNamingTheSitemapAndLine) {
  const BadSitemapCase& c = GetParam();
  // Started for the crawl cases too, because the request count is read from it at the end. A bad
  // sitemap must be noticed before anything is submitted.
  StandIn();
  const std::string file = m_files.Write("sitemap.xml", c.bytes).string();
  std::vector<std::string> args = {"crawl", "--sitemap", file};
  // The string_view makes this a comparison of text; comparing two const char* would compare
  // addresses.
  if (std::string_view(c.command) == "push") args = Push({"--token", kToken, "--sitemap", file});
  const Outcome outcome = RunCli(args);

  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.out, "");
  const std::vector<std::string> lines = Lines(outcome.err);
  ASSERT_EQ(lines.size(), 1u) << outcome.err;
  const std::string expected =
      "corvanel-cli " + std::string(c.command) + ": --sitemap: " + file + ": " + c.named;
  EXPECT_TRUE(lines[0].starts_with(expected)) << lines[0];
  EXPECT_EQ(m_standIn->RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sitemaps, BadSitemapTest,
    testing::Values(
        BadSitemapCase{"UnclosedElementPush", "push",
                       "<urlset>\n<url><loc>http://s.cn/a</loc>\n</urlset>\n", "line 3: "},
        BadSitemapCase{"UnclosedElementCrawl", "crawl",
                       "<urlset>\n<url><loc>http://s.cn/a</loc>\n</urlset>\n", "line 3: "},
        BadSitemapCase{"Doctype", "push",
                       "<?xml version=\"1.0\"?>\n<!DOCTYPE urlset [<!ENTITY x \"y\">]>\n<urlset/>",
                       "line 2: a DOCTYPE"},
        BadSitemapCase{"BrokenGzip", "push", Gzip(UrlSet({"http://s.cn/a"})).substr(0, 20),
                       "gzip stream ends early"}),
    [](const testing::TestParamInfo<BadSitemapCase>& info) { return info.param.name; });

// A sitemap that cannot be fetched is treated as a bad argument, with exit code kExitUsage rather
// than kExitFailed, and the address is named in the only line.
TEST_F(CliTest, SitemapWithoutAnAnswerIsBadInput) {
  StandIn();
  const std::string address =
      "http://127.0.0.1:" + std::to_string(loopback::UnusedLoopbackPort()) + "/sitemap.xml";
  const Outcome outcome = RunCli(Push({"--token", kToken, "--sitemap", address}));
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.err, "corvanel-cli push: --sitemap: " + address + ": no answer\n");
}

// Both patterns apply, and matching ignores case, so /tag/ also removes /TAG/y. "^$" matches only
// empty text and removes nothing here. Of the four addresses read, two are excluded, and "found"
// counts only the two that remain.
TEST_F(CliTest, ExclusionsRemoveAddressesBeforeTheyAreSent) {
  StandIn();
  m_stdin.str("http://s.cn/a\nhttp://s.cn/tag/x\nhttp://s.cn/b\nhttp://s.cn/TAG/y\n");
  const Outcome outcome =
      RunCli(Push({"--token", kToken, "--urls", "-", "--exclude", "/tag/", "--exclude", "^$"}));

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(m_standIn->AcceptedUrls(),
            (std::vector<std::string>{"http://s.cn/a", "http://s.cn/b"}));
  EXPECT_EQ(
      Lines(outcome.err)[0],
      "found 2, excluded 2, sent 2, accepted 2, already done today 0, failed 0, quota left 8");
}

TEST_F(CliTest, CrawlPrintsTheListWithoutExcludedAddresses) {
  auto site = demo::DemoSite::Start();
  ASSERT_TRUE(site);
  const Outcome all = RunCli({"crawl", "--site", site.Value()->Address()});
  // The dot demands one more character after /news/, so the page at /news/ itself stays in the
  // list while the pages below it go.
  const Outcome some = RunCli({"crawl", "--site", site.Value()->Address(), "--exclude", "/news/."});

  ASSERT_EQ(some.code, kExitOk) << some.err;
  std::vector<std::string> expected;
  for (const std::string& url : Lines(all.out)) {
    if (url.find("/news/") == std::string::npos || url.ends_with("/news/")) expected.push_back(url);
  }
  // If the site had no pages below /news/, both lists would be equal and the comparison would pass
  // even with an --exclude that did nothing.
  ASSERT_LT(expected.size(), Lines(all.out).size()) << "the sample site has news pages";
  EXPECT_EQ(Lines(some.out), expected);
  EXPECT_TRUE(Lines(some.err).back().ends_with(
      ", " + std::to_string(Lines(all.out).size() - expected.size()) + " excluded"))
      << some.err;
}

// The quota of 2 and the prepared log lead one run through each outcome: done is already logged, a
// and b are accepted, the foreign address is rejected, c meets the over-quota answer and d is not
// sent.
TEST_F(CliTest, ReportHasOneRecordPerUrl) {
  StandIn(/*quota=*/2);
  const std::string report = (m_files.Path() / "report.jsonl").string();
  app::PushLog(m_programDir.Path(), m_clock).Append(">http://s.cn/done<");
  m_stdin.str(
      "http://s.cn/done\nhttp://s.cn/a\nhttp://other.cn/x\nhttp://s.cn/b\nhttp://s.cn/c\n"
      "http://s.cn/d\n");
  const Outcome outcome = RunCli(Push({"--token", kToken, "--urls", "-", "--report", report}));

  EXPECT_EQ(outcome.code, kExitFailed);
  const std::vector<nlohmann::json> records = ReportRecords(ReadFileBytes(report));
  EXPECT_EQ(Field(records, "url"),
            (std::vector<std::string>{"http://s.cn/done", "http://s.cn/a", "http://other.cn/x",
                                      "http://s.cn/b", "http://s.cn/c", "http://s.cn/d"}));
  EXPECT_EQ(Field(records, "outcome"),
            (std::vector<std::string>{"already-done", "accepted", "rejected", "accepted",
                                      "rejected", "not-sent"}));
  // The foreign address leaves the remaining quota at 1, and b takes it to 0. Where no number was
  // received, for done, c and d, the field is an empty string. Addresses that were not sent have
  // status 0 and 0 attempts.
  EXPECT_EQ(Field(records, "remain"), (std::vector<std::string>{"", "1", "1", "0", "", ""}));
  EXPECT_EQ(Field(records, "message"),
            (std::vector<std::string>{"", "", "", "", "over quota", ""}));
  EXPECT_EQ(Field(records, "status"),
            (std::vector<std::string>{"0", "200", "200", "200", "400", "0"}));
  EXPECT_EQ(Field(records, "attempts"), (std::vector<std::string>{"0", "1", "1", "1", "1", "0"}));
}

// The third request gets no answer before the stop, which arrives while the run is waiting for it.
// Its record says "failed" with status 0, and the fourth address, which was not reached, has no
// record at all.
TEST_F(CliTest, ReportOfAStoppedRunIsWholeLines) {
  const std::string report = (m_files.Path() / "report.jsonl").string();
  std::stop_source stop;
  m_environment.stop = stop.get_token();
  std::size_t linesBeforeTheThird = 0;
  demo::StandInInterface& interface =
      Scripted({Accepted(), Accepted(), Response::Stall()}, [&](int number) {
        // The callback runs before the answer to each request. At the third one the records of the
        // first two must already be readable in the file, which shows that the report is not held
        // back until the end of the run.
        if (number != 3) return;
        // Written as the run goes: the first two are in the file already.
        linesBeforeTheThird = Lines(ReadFileBytes(report)).size();
        stop.request_stop();
      });
  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\nhttp://s.cn/c\nhttp://s.cn/d\n");

  const Outcome outcome =
      RunCli({"push", "--site", "http://s.cn/", "--endpoint", interface.Endpoint(), "--token",
              kToken, "--urls", "-", "--report", report});

  EXPECT_EQ(outcome.code, kExitStopped);
  EXPECT_EQ(linesBeforeTheThird, 2u);
  EXPECT_EQ(interface.RequestCount(), 3u);
  const std::vector<nlohmann::json> records = ReportRecords(ReadFileBytes(report));
  EXPECT_EQ(Field(records, "outcome"),
            (std::vector<std::string>{"accepted", "accepted", "failed"}));
  EXPECT_EQ(Field(records, "status"), (std::vector<std::string>{"200", "200", "0"}));
}

struct TokenFileCase {
  const char* name;
  const char* file;
  std::filesystem::perms mode;
  bool warned;
};
void PrintTo(const TokenFileCase& c, std::ostream* os) { *os << c.name; }

class TokenFileModeTest : public CliTest, public testing::WithParamInterface<TokenFileCase> {};

TEST_P(TokenFileModeTest, WarnsWhenOthersCanReadIt) {
  const TokenFileCase& c = GetParam();
  StandIn();
  const std::filesystem::path file = m_files.Write(c.file, std::string(kToken) + "\n");
  // Set after writing, since a file that its owner can only read could not be written any more.
  // The given mode replaces the old one completely, so the umask of the machine running the test
  // has no influence.
  std::filesystem::permissions(file, c.mode);
  m_stdin.str("http://s.cn/a\n");
  const Outcome outcome = RunCli(Push({"--token-file", file.string(), "--urls", "-"}));

  EXPECT_EQ(outcome.code, kExitOk) << "a warning only";
  // The suggested command must work when pasted into a shell, so a path with a space is put in
  // single quotes. The whole path is examined, because the temporary folder may contain a space as
  // well.
  const std::string chmodWord =
      file.string().find(' ') == std::string::npos ? file.string() : "'" + file.string() + "'";
  const std::string warning = "corvanel-cli push: warning: the token file " + file.string() +
                              " can be read by other users; make it private with: chmod 600 " +
                              chmodWord;
  const std::vector<std::string> err = Lines(outcome.err);
  // The warning is looked for as one complete line anywhere in standard error, because the summary
  // of the push is written there too.
  EXPECT_EQ(std::find(err.begin(), err.end(), warning) != err.end(), c.warned) << outcome.err;
  EXPECT_EQ(outcome.err.find(kToken), std::string::npos);
  EXPECT_EQ(outcome.out.find(kToken), std::string::npos);
}

using std::filesystem::perms;
// Read permission for the group or for others is enough for a warning, and the push succeeds all
// the same. "my token" makes the path contain a space and so covers the quoted form of the
// command.
INSTANTIATE_TEST_SUITE_P(
    Modes, TokenFileModeTest,
    testing::Values(
        TokenFileCase{"OwnerOnly", "token", perms::owner_read | perms::owner_write, false},
        TokenFileCase{"OwnerReadOnly", "token", perms::owner_read, false},
        TokenFileCase{"GroupCanRead", "token", perms::owner_read | perms::group_read, true},
        TokenFileCase{"OthersCanRead", "token", perms::owner_read | perms::others_read, true},
        TokenFileCase{"NameWithASpace", "my token", perms::owner_read | perms::group_read, true}),
    [](const testing::TestParamInfo<TokenFileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::cli
