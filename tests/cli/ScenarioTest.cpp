#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "cli/Scenario.h"
#include "demo/StandInIndexNow.h"
#include "text/Paths.h"

// The runner of tests/cli/scenarios/*.scenario: each file is one test, run
// in-process against the real loopback server and stand-in interface. The
// folder is listed when the tests are listed, so a new file is a new test.
namespace corvanel::cli::scenarios {
namespace {

using cli_testing::Lines;

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Whether `wanted` are whole lines of `lines`, in this order.
bool HoldsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto at = lines.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, lines.end(), line);
    if (at == lines.end()) return false;
    ++at;
  }
  return true;
}

void ExpectText(const char* stream, const std::string& actual, const ExpectedText& expected,
                const Placeholders& values) {
  const std::string wanted = Fill(expected.bytes, values);
  switch (expected.match) {
    case ExpectedText::Match::kExact:
      EXPECT_EQ(actual, wanted) << stream;
      break;
    case ExpectedText::Match::kUnordered:
      EXPECT_EQ(Sorted(Lines(actual)), Sorted(Lines(wanted))) << stream << ":\n" << actual;
      break;
    case ExpectedText::Match::kIncludes:
      EXPECT_TRUE(HoldsInOrder(Lines(actual), Lines(wanted)))
          << stream << " lacks, in this order:\n"
          << wanted << "it holds:\n"
          << actual;
      break;
  }
}

loopback::Response PageResponse(const Page& page, const Placeholders& values) {
  loopback::Response response =
      loopback::Response::WithStatus(page.status, Fill(page.body, values));
  response.headerLines.push_back("Content-Type: " + page.contentType);
  return response;
}

loopback::Response ScriptedResponse(const Answer& answer) {
  if (answer.close) return loopback::Response::Close();
  loopback::Response response = loopback::Response::WithStatus(answer.status, answer.body);
  if (!answer.contentType.empty())
    response.headerLines.push_back("Content-Type: " + answer.contentType);
  return response;
}

// Reads and runs one scenario file; every failure names the file.
void RunScenarioFile(const std::filesystem::path& file) {
  SCOPED_TRACE(file.string());
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file.string() << ": cannot be read";
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Expected<Scenario, ScenarioError> parsed = ParseScenario(file.string(), text);
  ASSERT_TRUE(parsed) << parsed.Error().message;
  const Scenario& scenario = parsed.Value();

  loopback::TempDir programDir;
  loopback::TempDir files;
  const testing_fixtures::FixedClock clock{2024, 3, 1, 15, 7, 9};
  Placeholders values{{"logdir", programDir.Path().string()}, {"files", files.Path().string()}};

  std::unique_ptr<loopback::LoopbackServer> site;
  if (!scenario.pages.empty()) {
    site = std::make_unique<loopback::LoopbackServer>();
    values["site"] = site->Url("/");
    for (const Page& page : scenario.pages) {
      site->Route(page.path, [&page, &values](const loopback::RecordedRequest&) {
        return PageResponse(page, values);
      });
    }
  }

  std::unique_ptr<demo::StandInInterface> interface;
  if (scenario.HasInterface()) {
    demo::StandInSettings settings;
    if (scenario.standInToken.has_value()) {
      settings.token = *scenario.standInToken;
      settings.dailyQuota = scenario.standInQuota;
    }
    for (const Answer& answer : scenario.answers)
      settings.script.push_back(ScriptedResponse(answer));
    app::Result<std::unique_ptr<demo::StandInInterface>> started =
        demo::StandInInterface::Start(std::move(settings));
    ASSERT_TRUE(started) << started.Error().message;
    interface = std::move(started.Value());
    values["endpoint"] = interface->Endpoint();
  }

  std::unique_ptr<demo::StandInIndexNow> indexNow;
  if (scenario.HasIndexNow()) {
    demo::StandInIndexNowSettings settings;
    if (scenario.indexNowKey.has_value()) settings.key = *scenario.indexNowKey;
    for (const Answer& answer : scenario.indexNowAnswers)
      settings.script.push_back(ScriptedResponse(answer));
    app::Result<std::unique_ptr<demo::StandInIndexNow>> started =
        demo::StandInIndexNow::Start(std::move(settings));
    ASSERT_TRUE(started) << started.Error().message;
    indexNow = std::move(started.Value());
    values["indexnow"] = indexNow->Endpoint();
  }

  // The files are private, as a careful owner keeps a token: the warning about
  // a file others can read depends on the system's file modes, and
  // ReportAndTokenTest covers it where they exist.
  for (const auto& [name, bytes] : scenario.files) {
    const std::filesystem::path written =
        files.Write(text::PathFromUtf8(name), Fill(bytes, values));
    std::filesystem::permissions(
        written, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  const std::filesystem::path pushLog = app::PushLog(programDir.Path(), clock).FileName();
  if (scenario.pushLog.has_value()) {
    ASSERT_TRUE(loopback::WriteFileBytes(pushLog, Fill(*scenario.pushLog, values)));
  }
  const std::filesystem::path indexNowLog =
      app::PushLog(programDir.Path(), clock, {.nameSuffix = app::kIndexNowLogSuffix}).FileName();
  if (scenario.indexNowLog.has_value()) {
    ASSERT_TRUE(loopback::WriteFileBytes(indexNowLog, Fill(*scenario.indexNowLog, values)));
  }

  CliEnvironment environment;
  cli_testing::SetUpEnvironment(environment, programDir.Path(), clock);
  std::map<std::string, std::string> variables;
  for (const auto& [name, value] : scenario.environment) variables[name] = Fill(value, values);
  environment.getEnv = [&variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  std::istringstream stdinStream(Fill(scenario.stdinBytes, values));
  environment.in = &stdinStream;
  std::vector<std::string> args;
  for (const std::string& word : scenario.command) args.push_back(Fill(word, values));

  const cli_testing::Outcome outcome = cli_testing::RunIn(environment, args);

  EXPECT_EQ(outcome.code, scenario.exitCode) << "exit code; standard error:\n" << outcome.err;
  if (scenario.out.has_value()) ExpectText("standard output", outcome.out, *scenario.out, values);
  if (scenario.err.has_value()) ExpectText("standard error", outcome.err, *scenario.err, values);
  if (scenario.pushLogAfter.has_value()) {
    EXPECT_EQ(loopback::ReadFileBytes(pushLog), Fill(*scenario.pushLogAfter, values))
        << "today's push log";
  }
  if (scenario.submitted.has_value()) {
    std::vector<std::string> bodies;
    for (const loopback::RecordedRequest& request : interface->Requests()) {
      bodies.push_back(request.body);
    }
    std::vector<std::string> wanted;
    for (const std::string& body : *scenario.submitted) wanted.push_back(Fill(body, values));
    EXPECT_EQ(bodies, wanted) << "the bodies the interface received";
  }
  if (scenario.indexNowLogAfter.has_value()) {
    EXPECT_EQ(loopback::ReadFileBytes(indexNowLog), Fill(*scenario.indexNowLogAfter, values))
        << "today's IndexNow ledger";
  }
  if (scenario.indexNowSubmitted.has_value()) {
    std::vector<std::string> bodies;
    for (const loopback::RecordedRequest& request : indexNow->Requests()) {
      bodies.push_back(request.body);
    }
    std::vector<std::string> wanted;
    for (const std::string& body : *scenario.indexNowSubmitted)
      wanted.push_back(Fill(body, values));
    EXPECT_EQ(bodies, wanted) << "the bodies the IndexNow endpoint received";
  }
  for (const auto& [name, bytes] : scenario.filesAfter) {
    EXPECT_EQ(loopback::ReadFileBytes(files.Path() / text::PathFromUtf8(name)), Fill(bytes, values))
        << name;
  }
}

class ScenarioTest : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(ScenarioTest, RunsAsWritten) { RunScenarioFile(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Files, ScenarioTest,
                         testing::ValuesIn(ScenarioFiles(CORVANEL_CLI_SCENARIOS_DIR)),
                         [](const testing::TestParamInfo<std::filesystem::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(ScenarioFolder, HoldsScenarios) {
  EXPECT_GE(ScenarioFiles(CORVANEL_CLI_SCENARIOS_DIR).size(), 1u) << CORVANEL_CLI_SCENARIOS_DIR;
}

// The runner's own proof: a malformed file fails its test with a message that
// names the file and the line.
TEST(ScenarioFolder, AMalformedFileFailsItsTestNamingFileAndLine) {
  const loopback::TempDir folder;
  static std::filesystem::path file;  // static: the statement below may not use a local
  file = folder.Write("broken.scenario", "--- command\nhelp\n\n--- expect-exit\n0\n--- pgae /\n");
  EXPECT_FATAL_FAILURE(RunScenarioFile(file),
                       (file.string() + ":6: unknown section \"pgae\"").c_str());
}

}  // namespace
}  // namespace corvanel::cli::scenarios
