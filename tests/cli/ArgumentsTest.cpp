#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "demo/DemoSite.h"

// Arguments, usage errors, the input checks and --help.
namespace corvanel::cli {
namespace {

using cli_testing::Accepted;
using cli_testing::CliTest;
using cli_testing::kTime;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* named;  // what the one error line must name
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public CliTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, OneLineNamingTheArgumentAndExitCode2) {
  const UsageCase& c = GetParam();
  m_files.Write("empty.txt", "");
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg.starts_with("FILES")) arg = m_files.Path().string() + arg.substr(5);
  }
  const Outcome outcome = RunCli(args);
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.out, "");
  const std::vector<std::string> lines = Lines(outcome.err);
  ASSERT_EQ(lines.size(), 1u) << outcome.err;
  EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
  EXPECT_EQ(outcome.err.find(kToken), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageTest,
    testing::Values(
        UsageCase{"NoCommand", {}, "corvanel-cli: name a command: crawl, push, "},
        UsageCase{
            "UnknownCommand", {"psuh"}, "corvanel-cli: unknown command psuh (did you mean push?)"},
        UsageCase{"UnknownCommandAfterHelp",
                  {"help", "crawk"},
                  "corvanel-cli: unknown command crawk (did you mean crawl?)"},
        UsageCase{"UnknownSubcommand",
                  {"config", "chek"},
                  "corvanel-cli config: unknown command chek (did you mean check?)"},
        UsageCase{"UnknownOptionNamedBeforeARequiredOne",
                  {"push", "--stie", "http://s.cn/"},
                  "corvanel-cli push: unknown option --stie (did you mean --site?)"},
        UsageCase{"EndpointNotAnAddress",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--endpoint", "notaurl"},
                  "corvanel-cli push: --endpoint: not an http:// or https:// address: notaurl"},
        UsageCase{"IndexNowEndpointWithoutHost",
                  {"push", "--site", "http://s.cn/", "--indexnow-key", "abcdefgh12",
                   "--indexnow-endpoint", "https:///indexnow"},
                  "--indexnow-endpoint: not an http:// or https:// address"},
        UsageCase{"UnknownOptionFarFromAny",
                  {"crawl", "--zzzzzz"},
                  "corvanel-cli crawl: unknown option --zzzzzz (see corvanel-cli crawl --help)"},
        UsageCase{"CrawlWithoutSite", {"crawl"}, "--site"},
        UsageCase{"CrawlSiteWithoutHttp", {"crawl", "--site", "www.s.cn"}, "--site"},
        UsageCase{
            "DepthNotANumber", {"crawl", "--site", "http://s.cn/", "--depth", "abc"}, "--depth"},
        UsageCase{"DepthBeyondTheLimit",
                  {"crawl", "--site", "http://s.cn/", "--depth", "1001"},
                  "--depth: the crawl depth can be at most 1000"},
        UsageCase{"NoConnections",
                  {"crawl", "--site", "http://s.cn/", "--connections", "0"},
                  "--connections: connections must be a whole number from 1 to 32"},
        UsageCase{"RateTooHigh",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--max-rate", "1e9"},
                  "--max-rate"},
        UsageCase{"SkipDaysNegative",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--skip-days", "-1"},
                  "--skip-days"},
        UsageCase{"ExcludeTooLarge",
                  {"crawl", "--site", "http://s.cn/", "--exclude",
                   std::string(1000, '(') + "a" + std::string(1000, ')')},
                  "--exclude: too large for the regular expression engine"},
        UsageCase{"PageTimeLimitZero",
                  {"crawl", "--site", "http://s.cn/", "--page-time-limit", "0"},
                  "--page-time-limit"},
        UsageCase{"SitemapLimitTooLarge",
                  {"crawl", "--sitemap", "s.xml", "--sitemap-limit", "5000"},
                  "--sitemap-limit"},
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
                  "unknown option --tokne (did you mean --token?)"},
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
        UsageCase{"BatchTooLarge",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--batch", "2001"},
                  "--batch"},
        UsageCase{"BatchZero",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--batch", "0"},
                  "--batch"},
        UsageCase{"IndexNowEndpointWithoutKey",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--indexnow-endpoint",
                   "http://127.0.0.1:1/indexnow"},
                  "--indexnow-key"},
        UsageCase{"KeyLocationWithoutKey",
                  {"push", "--site", "http://s.cn/", "--token", kToken, "--key-location",
                   "http://s.cn/k.txt"},
                  "--indexnow-key"},
        UsageCase{"IndexNowKeyTooShort",
                  {"push", "--site", "http://s.cn/", "--indexnow-key", "s3cr3t"},
                  "--indexnow-key: a key is 8 to 128 characters"},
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
                              "corvanel-cli push: --site: the address holds no \"http\" "
                              "(URL链接有误,请检查！ 检查：是否带有http或https)\n"},
                    InputCase{"NoToken",
                              {"push", "--site", "http://s.cn/"},
                              "corvanel-cli push: no token: give --token, --token-file or "
                              "CORVANEL_TOKEN (Token未填写！)\n"},
                    InputCase{"EmptyToken",
                              {"push", "--site", "http://s.cn/", "--token", ""},
                              "corvanel-cli push: no token: give --token, --token-file or "
                              "CORVANEL_TOKEN (Token未填写！)\n"}),
    [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

struct HelpCase {
  const char* name;
  std::vector<std::string> args;
  const char* expected;  // text the output must hold
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpTest : public CliTest, public testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, PrintsToStandardOutputAndExitsZero) {
  m_variables["CORVANEL_TOKEN"] = kToken;
  const Outcome outcome = RunCli(GetParam().args);
  EXPECT_EQ(outcome.code, kExitOk);
  EXPECT_NE(outcome.out.find(GetParam().expected), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find(kToken), std::string::npos);
  EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Flags, HelpTest,
    testing::Values(HelpCase{"Program", {"--help"}, "Usage: corvanel-cli [OPTIONS] SUBCOMMAND"},
                    HelpCase{"Crawl", {"crawl", "--help"}, "Usage: corvanel-cli crawl"},
                    HelpCase{"Push", {"push", "--help"}, "CORVANEL_TOKEN"},
                    HelpCase{
                        "PushWithToken", {"push", "--token", kToken, "--help"}, "--token-file"},
                    HelpCase{"Demo", {"demo", "--help"}, "--quota"},
                    HelpCase{"IndexNowKey", {"indexnow-key", "--help"}, "file the site must"},
                    HelpCase{"Version", {"--version"}, "corvanel-cli 9.8.7\n"},
                    HelpCase{"ShortVersion", {"-V"}, "corvanel-cli 9.8.7\n"},
                    HelpCase{"HelpCommand", {"help", "push"}, "CORVANEL_TOKEN"},
                    HelpCase{"HelpAlone", {"help"}, "Usage: corvanel-cli"},
                    // Values by their names, defaults in words, the command's own exit codes.
                    HelpCase{"ValueNames", {"push", "--help"}, "  --depth=N   "},
                    HelpCase{"DefaultInWords", {"push", "--help"}, "(default 4)"},
                    HelpCase{"CrawlsOwnExitCodes",
                             {"crawl", "--help"},
                             "Exit codes: 0 the list was printed, 1 the start page"}),
    [](const testing::TestParamInfo<HelpCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::cli

namespace corvanel::cli {
namespace {

// What --help never shows: the parser's own types and ranges, or another
// command's exit codes.
using cli_testing::CliTest;
TEST_F(CliTest, HelpShowsNoParserTypesAndOnlyItsOwnExitCodes) {
  for (const char* command : {"crawl", "push", "run", "schedule", "demo"}) {
    const cli_testing::Outcome outcome = RunCli({command, "--help"});
    ASSERT_EQ(outcome.code, kExitOk) << command;
    for (const char* parserText :
         {"=INT", ":INT", "FLOAT", "TEXT", " in [1", "Excludes:", "REQUIRED"}) {
      EXPECT_EQ(outcome.out.find(parserText), std::string::npos) << command << ": " << parserText;
    }
    const bool pushCodes =
        outcome.out.find("0 every URL accepted or already done today") != std::string::npos;
    EXPECT_EQ(pushCodes, std::string(command) == "push") << command << ":\n" << outcome.out;
  }
}

}  // namespace
}  // namespace corvanel::cli

namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::Lines;
using cli_testing::Outcome;

// -q, --timestamps and --color, before or after the command.
TEST_F(CliTest, QuietSaysOnlyTheSummary) {
  StandIn();
  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\n");
  const Outcome outcome = RunCli(Push({"--token", cli_testing::kToken, "--urls", "-", "-q"}));
  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(Lines(outcome.err),
            (std::vector<std::string>{"found 2, sent 2, accepted 2, already done today 0, "
                                      "failed 0, quota left 8"}));
}

TEST_F(CliTest, TimestampsPutTheDateAndTimeBeforeEveryLine) {
  StandIn();
  m_stdin.str("http://s.cn/a\n");
  std::vector<std::string> args = {"--timestamps", "iso"};
  const std::vector<std::string> push = Push({"--token", cli_testing::kToken, "--urls", "-"});
  args.insert(args.end(), push.begin(), push.end());
  const Outcome outcome = RunCli(args);
  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  // The activity line itself stays as the window writes it, after the stamp.
  EXPECT_EQ(Lines(outcome.out),
            (std::vector<std::string>{
                "2024-03-01T15:07:09 " + cli_testing::kTime + "\thttp://s.cn/a开始推送",
                "2024-03-01T15:07:09 " + cli_testing::kTime + "\thttp://s.cn/a推送成功"}));
  ASSERT_EQ(Lines(outcome.err).size(), 1u);
  EXPECT_TRUE(outcome.err.starts_with("2024-03-01T15:07:09 found 1, sent 1")) << outcome.err;
}

struct ColourCase {
  const char* name;
  std::vector<std::string> options;
  bool terminal;
  const char* noColor;  // NO_COLOR's value, or nullptr
  bool coloured;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourTest : public CliTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTest, ProblemsInRedOnlyWhereAsked) {
  const ColourCase& c = GetParam();
  m_environment.errIsTerminal = c.terminal;
  if (c.noColor != nullptr) m_variables["NO_COLOR"] = c.noColor;
  std::vector<std::string> args = {"push", "--site", "www.s.cn", "--token", cli_testing::kToken};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const Outcome outcome = RunCli(args);
  EXPECT_EQ(outcome.code, kExitUsage);
  EXPECT_EQ(outcome.err.starts_with("\x1b[31mcorvanel-cli push: --site"), c.coloured)
      << outcome.err;
  EXPECT_EQ(outcome.err.find('\x1b') != std::string::npos, c.coloured) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Console, ColourTest,
    testing::Values(ColourCase{"TerminalByDefault", {}, true, nullptr, true},
                    ColourCase{"NotATerminal", {}, false, nullptr, false},
                    ColourCase{"NoColorSet", {}, true, "1", false},
                    ColourCase{"NoColorEmptyIsUnset", {}, true, "", true},
                    ColourCase{"Never", {"--color", "never"}, true, nullptr, false},
                    ColourCase{"AlwaysIntoAFile", {"--color", "always"}, false, nullptr, true}),
    [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvanel::cli

namespace corvanel::cli {
namespace {

// -v: each page fetched is a line of its own even on a terminal, where the
// status line alone shows the crawl otherwise.
TEST_F(CliTest, VerboseNamesEachPageOnATerminalToo) {
  auto site = demo::DemoSite::Start();
  ASSERT_TRUE(site);
  m_environment.errIsTerminal = true;
  const cli_testing::Outcome plain = RunCli({"crawl", "--site", site.Value()->Address()});
  const cli_testing::Outcome verbose = RunCli({"crawl", "--site", site.Value()->Address(), "-v"});
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  ASSERT_EQ(verbose.code, kExitOk) << verbose.err;
  EXPECT_EQ(plain.err.find("page 1: "), std::string::npos) << plain.err;
  EXPECT_NE(verbose.err.find("page 1: " + site.Value()->Address() + " (HTTP 200, "),
            std::string::npos)
      << verbose.err;
}

// -v's request lines: a request that got no answer says why.
TEST_F(CliTest, VerboseSaysWhyARequestGotNoAnswer) {
  m_stdin.str("http://s.cn/a.html\n");
  // The default endpoint, 127.0.0.1:1, takes no connection.
  const cli_testing::Outcome push = RunCli({"push", "-v", "--site", "http://s.cn/", "--token",
                                            cli_testing::kToken, "--urls", "-", "--no-retry"});
  EXPECT_EQ(push.code, kExitFailed) << push.err;
  EXPECT_TRUE(Lines(push.err).at(0).starts_with(
      "request: POST http://127.0.0.1:1/urls?site=http://s.cn/&token=*** (no connection, "))
      << push.err;
}

}  // namespace
}  // namespace corvanel::cli
