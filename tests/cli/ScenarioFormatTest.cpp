#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Scenario.h"

// The reader of the scenario files: what a well-formed file means, and the
// file and line a malformed one is refused with.
namespace corvanel::cli::scenarios {
namespace {

TEST(ScenarioFormat, ReadsEverySection) {
  const std::string text =
      "--- about\r\n"  // a checkout's "\r\n" is not part of the bytes
      "What it shows.\n"
      "\n"
      "--- page / status=404 type=text/plain\n"
      "<a href=\"{site}x\">x</a>\n"
      "--- page /raw escaped\n"
      "a\\tb\\r\\n\n"
      "c\\x41\\\\\n"
      "--- answer 503\n"
      "--- answer 200\n"
      "{\"remain\":9}\n"
      "--- answer close\n"
      "--- file urls.txt escaped\n"
      "http://s.cn/a\\r\\n\n"
      "--- env\n"
      "CORVANEL_TOKEN=x=y\n"
      "--- log escaped\n"
      "\\r\\n>http://s.cn/a<\n"
      "--- stdin\n"
      "one\n"
      "\n"
      "two\n"
      "\n"
      "\n"
      "--- command\n"
      "push --site \"a b\" \"\" --exclude news\\d+\n"
      "  --endpoint {endpoint}\n"
      "--- expect-exit\n"
      "1\n"
      "--- expect-stdout unordered\n"
      "b\n"
      "a\n"
      "--- expect-stderr includes\n"
      "found 1\n"
      "--- expect-log\n"
      "--- expect-submitted\n"
      "http://s.cn/a\n";
  Expected<Scenario, ScenarioError> parsed = ParseScenario("t.scenario", text);
  ASSERT_TRUE(parsed) << parsed.Error().message;
  const Scenario& s = parsed.Value();

  EXPECT_EQ(s.about, "What it shows.\n");
  ASSERT_EQ(s.pages.size(), 2u);
  EXPECT_EQ(s.pages[0].path, "/");
  EXPECT_EQ(s.pages[0].status, 404);
  EXPECT_EQ(s.pages[0].contentType, "text/plain");
  EXPECT_EQ(s.pages[0].body, "<a href=\"{site}x\">x</a>\n");
  EXPECT_EQ(s.pages[1].status, 200);
  EXPECT_EQ(s.pages[1].contentType, "text/html; charset=utf-8");
  EXPECT_EQ(s.pages[1].body, "a\tb\r\ncA\\");
  EXPECT_FALSE(s.standInToken.has_value());
  ASSERT_EQ(s.answers.size(), 3u);
  EXPECT_EQ(s.answers[0].status, 503);
  EXPECT_EQ(s.answers[0].body, "");
  EXPECT_EQ(s.answers[0].contentType, "") << "no body, no type";
  EXPECT_EQ(s.answers[1].body, "{\"remain\":9}\n");
  EXPECT_EQ(s.answers[1].contentType, "application/json");
  EXPECT_TRUE(s.answers[2].close);
  ASSERT_EQ(s.files.size(), 1u);
  EXPECT_EQ(s.files[0], (std::pair<std::string, std::string>{"urls.txt", "http://s.cn/a\r\n"}));
  EXPECT_EQ(s.environment.at("CORVANEL_TOKEN"), "x=y");
  EXPECT_EQ(s.pushLog, "\r\n>http://s.cn/a<");
  EXPECT_EQ(s.stdinBytes, "one\n\ntwo\n") << "blank lines before a header are dropped";
  EXPECT_EQ(s.command, (std::vector<std::string>{"push", "--site", "a b", "", "--exclude",
                                                 "news\\d+", "--endpoint", "{endpoint}"}));
  EXPECT_EQ(s.exitCode, 1);
  ASSERT_TRUE(s.out.has_value());
  EXPECT_EQ(s.out->match, ExpectedText::Match::kUnordered);
  EXPECT_EQ(s.out->bytes, "b\na\n");
  ASSERT_TRUE(s.err.has_value());
  EXPECT_EQ(s.err->match, ExpectedText::Match::kIncludes);
  EXPECT_EQ(s.pushLogAfter, "") << "present and empty";
  EXPECT_EQ(s.submitted, (std::vector<std::string>{"http://s.cn/a"}));
}

TEST(ScenarioFormat, LeavesWhatIsNotGivenUnchecked) {
  Expected<Scenario, ScenarioError> parsed =
      ParseScenario("t.scenario", "--- command\n--version\n--- expect-exit\n0\n--- stand-in\n");
  ASSERT_TRUE(parsed) << parsed.Error().message;
  EXPECT_FALSE(parsed->out.has_value());
  EXPECT_FALSE(parsed->err.has_value());
  EXPECT_FALSE(parsed->pushLog.has_value()) << "no push log before the run";
  EXPECT_FALSE(parsed->pushLogAfter.has_value());
  EXPECT_FALSE(parsed->submitted.has_value());
  EXPECT_EQ(parsed->standInToken, "s3cr3t-TOKEN");
  EXPECT_EQ(parsed->standInQuota, 10);
}

TEST(ScenarioFormat, FillsKnownPlaceholdersOnly) {
  const Placeholders values{{"site", "http://127.0.0.1:5/"}, {"files", "/tmp/f"}};
  EXPECT_EQ(Fill("{site}a {files}/u {\"remain\":1} {x} {site", values),
            "http://127.0.0.1:5/a /tmp/f/u {\"remain\":1} {x} {site");
}

struct MalformedCase {
  const char* name;
  std::string text;
  const char* error;  // the whole message
};
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedScenarioTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedScenarioTest, IsRefusedNamingFileAndLine) {
  Expected<Scenario, ScenarioError> parsed = ParseScenario("dir/bad.scenario", GetParam().text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.Error().message, GetParam().error);
}

const std::string kMinimal = "--- command\n--version\n--- expect-exit\n0\n";

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedScenarioTest,
    testing::Values(
        MalformedCase{"TextBeforeTheFirstHeader", "\nhello\n" + kMinimal,
                      "dir/bad.scenario:2: text before the first \"--- \" section header"},
        MalformedCase{"UnknownSection", kMinimal + "--- stdout\n",
                      "dir/bad.scenario:5: unknown section \"stdout\""},
        MalformedCase{"HeaderWithoutAName", kMinimal + "---\n",
                      "dir/bad.scenario:5: a section header without a name"},
        MalformedCase{"SecondSingleSection", kMinimal + "\n--- command\nhelp\n",
                      "dir/bad.scenario:6: a second \"--- command\" section"},
        MalformedCase{"UnknownOption", "--- stdin crlf\n" + kMinimal,
                      "dir/bad.scenario:1: \"crlf\" is not an option of \"--- stdin\""},
        MalformedCase{"PageWithoutPath", kMinimal + "--- page\n",
                      "dir/bad.scenario:5: \"--- page\" needs a value"},
        MalformedCase{"PageStatusNotAStatus", kMinimal + "--- page / status=20\n",
                      "dir/bad.scenario:5: \"20\" is not an HTTP status"},
        MalformedCase{"AnswerNotAStatus", kMinimal + "--- answer ok\n",
                      "dir/bad.scenario:5: \"ok\" is not an HTTP status"},
        MalformedCase{"UnknownEscape", "--- stdin escaped\na\nb\\q\n" + kMinimal,
                      "dir/bad.scenario:3: unknown escape \"\\q\" (known: \\r \\n \\t \\\\ \\xHH)"},
        MalformedCase{"ShortHexEscape", "--- log escaped\n\\x4\n" + kMinimal,
                      "dir/bad.scenario:2: unknown escape \"\\x\" (known: \\r \\n \\t \\\\ \\xHH)"},
        MalformedCase{"UnclosedQuote", "--- command\npush\n--site \"a b\n--- expect-exit\n0\n",
                      "dir/bad.scenario:3: a double quote without its closing one"},
        MalformedCase{"UnknownPlaceholder", "--- stdin\n{site}\n{sites}x\n" + kMinimal,
                      "dir/bad.scenario:3: unknown placeholder {sites} (known: {site}, "
                      "{endpoint}, {indexnow}, {logdir}, {files})"},
        MalformedCase{"IndexNowWithoutEndpoint", kMinimal + "--- env\nA={indexnow}\n",
                      "dir/bad.scenario:6: {indexnow} without a \"--- indexnow\" or \"--- "
                      "indexnow-answer\" section"},
        MalformedCase{"EndpointWithoutInterface", kMinimal + "--- env\nA=B\nE={endpoint}\n",
                      "dir/bad.scenario:7: {endpoint} without a \"--- stand-in\" or \"--- "
                      "answer\" section"},
        MalformedCase{"SiteWithoutPages", "--- stdin\n{site}\n" + kMinimal,
                      "dir/bad.scenario:2: {site} without a \"--- page\" section"},
        MalformedCase{"StandInAndAnswers", kMinimal + "--- answer 200\n{}\n--- stand-in\n",
                      "dir/bad.scenario:7: either \"--- stand-in\" or \"--- answer\" sections, "
                      "not both"},
        MalformedCase{"StandInWithABody", kMinimal + "--- stand-in quota=2\ntoken=x\n",
                      "dir/bad.scenario:6: \"--- stand-in\" takes no body"},
        MalformedCase{"NegativeQuota", kMinimal + "--- stand-in quota=-1\n",
                      "dir/bad.scenario:5: the quota is a number from 0: -1"},
        MalformedCase{"ExitNotANumber", "--- command\n--version\n--- expect-exit\nzero\n",
                      "dir/bad.scenario:3: \"--- expect-exit\" holds one number"},
        MalformedCase{"UnorderedAndIncludes", kMinimal + "--- expect-stderr unordered includes\n",
                      "dir/bad.scenario:5: \"unordered\" and \"includes\" exclude each other"},
        MalformedCase{"EnvironmentLineWithoutEquals", kMinimal + "--- env\nCORVANEL_TOKEN\n",
                      "dir/bad.scenario:6: an environment line reads NAME=VALUE"},
        MalformedCase{"FileOutsideTheFolder", kMinimal + "--- file ../x\n",
                      "dir/bad.scenario:5: a file's name is relative and stays below {files}"},
        MalformedCase{"SubmittedWithoutInterface", kMinimal + "--- expect-submitted\n",
                      "dir/bad.scenario:5: \"--- expect-submitted\" without an interface to "
                      "submit to"},
        MalformedCase{"NoCommand", "--- expect-exit\n0\n\n",
                      "dir/bad.scenario:3: no \"--- command\" section"},
        MalformedCase{"Empty", "", "dir/bad.scenario:1: no \"--- command\" section"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::cli::scenarios
