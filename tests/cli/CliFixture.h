#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/DateTimeFormat.h"
#include "app/PushLog.h"
#include "cli/Cli.h"
#include "common/FixedClock.h"
#include "demo/StandInInterface.h"
#include "loopback/LoopbackServer.h"
#include "loopback/TempDir.h"
#include "text/Codepage.h"

// What the command line's tests share: one run of cli::Run in-process with a
// fixed clock, the Chinese AM/PM designators, a private program folder (the
// default push log folder) and the stand-in submission interface. A named
// namespace, not an anonymous one: GoogleTest wants one fixture type for the
// CliTest suite across all of its files.
namespace corvanel::cli::cli_testing {

inline constexpr const char* kToken = "s3cr3t-TOKEN";
// The activity time stamp of FixedClock{2024, 3, 1, 15, 7, 9} with the
// designators below.
inline const std::string kTime = "下午,03:07:09";

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

inline loopback::Response Accepted() {
  return loopback::Response::Ok("{\"remain\":9,\"success\":1}", "application/json");
}

// The surroundings every command-line test runs in.
inline void SetUpEnvironment(CliEnvironment& environment, const std::filesystem::path& programDir,
                             const app::Clock& clock) {
  environment.submitEndpoint = "http://127.0.0.1:1/urls";
  environment.versionText = "9.8.7";
  environment.defaultLogDir = programDir;
  environment.clock = &clock;
  app::DateLocale locale = app::DateLocale::English();
  locale.am = text::Utf8ToAnsi("上午");
  locale.pm = text::Utf8ToAnsi("下午");
  environment.locale = locale;
  // Retries as the program makes them, without the seconds of waiting.
  environment.retryDelays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
}

inline Outcome RunIn(const CliEnvironment& environment, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Outcome outcome;
  outcome.code = cli::Run(args, out, err, environment);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

class CliTest : public testing::Test {
 protected:
  CliTest() {
    SetUpEnvironment(m_environment, m_programDir.Path(), m_clock);
    m_environment.getEnv = [this](std::string_view name) -> std::optional<std::string> {
      const auto found = m_variables.find(std::string(name));
      if (found == m_variables.end()) return std::nullopt;
      return found->second;
    };
    m_environment.in = &m_stdin;
  }

  Outcome RunCli(std::vector<std::string> args) { return RunIn(m_environment, args); }

  demo::StandInInterface& StandIn(int quota = 10) {
    m_standIn =
        std::move(demo::StandInInterface::Start({.token = kToken, .dailyQuota = quota}).Value());
    return *m_standIn;
  }
  // A stand-in that answers from a script; `onRequest` runs first, with the
  // request's 1-based number.
  demo::StandInInterface& Scripted(std::vector<loopback::Response> answers,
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
    return loopback::ReadFileBytes(app::PushLog(m_programDir.Path(), m_clock).FileName());
  }

  loopback::TempDir m_programDir;
  loopback::TempDir m_files;
  testing_fixtures::FixedClock m_clock{2024, 3, 1, 15, 7, 9};
  std::istringstream m_stdin;
  std::map<std::string, std::string> m_variables;
  CliEnvironment m_environment;
  std::unique_ptr<demo::StandInInterface> m_standIn;
};

}  // namespace corvanel::cli::cli_testing
