// corvanel-cli as a process of its own: what signals and a reader that goes
// away do to a push (POSIX only).
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "app/PushLog.h"
#include "app/PushLogTestSupport.h"
#include "cli/Cli.h"
#include "common/ChildProcess.h"
#include "demo/StandInInterface.h"
#include "loopback/TempDir.h"

namespace corvanel::cli {
namespace {

using app::push_log_testing::UrlsOf;
using testing_fixtures::ChildProcess;

// A push's folder: a list of `count` addresses and a log folder.
struct PushFolder {
  explicit PushFolder(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += "https://www.example.com/" + std::to_string(i) + "\n";
    urls = temp.Write("urls.txt", list);
    logDir = temp.Path() / "log";
    std::filesystem::create_directory(logDir);
  }
  // The push of the list to `interface`, with `more` arguments.
  std::vector<std::string> Push(const demo::StandInInterface& interface,
                                std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {
        "push",         "--site",     "https://www.example.com/", "--urls",
        urls.string(),  "--endpoint", interface.Endpoint(),       "--log-dir",
        logDir.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // The URLs of today's log.
  std::vector<std::string> Logged() const {
    const app::SystemClock clock;
    app::PushLog log(logDir, clock);
    return UrlsOf(loopback::ReadFileBytes(log.FileName()));
  }

  loopback::TempDir temp;
  std::filesystem::path urls;
  std::filesystem::path logDir;
};

struct SignalCase {
  const char* name;
  int signal;  // 0: the reader of standard output goes away
  int exitCode;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalTest : public testing::TestWithParam<SignalCase> {};

// Whatever ends the push early, it ends through the one stop: the summary
// on standard error, the exit code of the reason, and every URL that the
// interface accepted in today's log, each once.
TEST_P(SignalTest, EndsThePushWithTheSummaryAndEveryAcceptedUrlLogged) {
  const SignalCase& c = GetParam();
  auto standIn =
      demo::StandInInterface::Start({.dailyQuota = 100000, .onRequest = [](int) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                     }});
  ASSERT_TRUE(standIn);
  demo::StandInInterface& interface = *standIn.Value();
  const PushFolder folder(200);

  ChildProcess push(CORVANEL_CLI_PROGRAM, folder.Push(interface),
                    {"CORVANEL_TOKEN=" + interface.Token()});
  push.ReadLines(6);
  if (c.signal == 0) {
    push.CloseOut();
  } else {
    push.Signal(c.signal);
  }
  EXPECT_EQ(push.Wait(), c.exitCode) << push.Err();
  EXPECT_NE(push.Err().find("stopped before the end of the list"), std::string::npos) << push.Err();
  EXPECT_NE(push.Err().find("found 200, sent "), std::string::npos) << push.Err();

  const std::vector<std::string> accepted = interface.AcceptedUrls();
  EXPECT_GT(accepted.size(), 0u);
  EXPECT_LT(accepted.size(), 200u) << "stopped early";
  const std::vector<std::string> logged = folder.Logged();
  EXPECT_EQ(std::set<std::string>(logged.begin(), logged.end()),
            std::set<std::string>(accepted.begin(), accepted.end()));
  EXPECT_EQ(logged.size(), accepted.size()) << "each once";
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, SignalTest,
    testing::Values(SignalCase{"ReaderGoesAway", 0, 141}, SignalCase{"Interrupt", SIGINT, 130},
                    SignalCase{"Terminate", SIGTERM, 143}, SignalCase{"HangUp", SIGHUP, 129},
                    SignalCase{"PipeSignal", SIGPIPE, 141}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// kill -9 between two batches: what the interface accepted before is in the
// log, for each batch's entries are written before the next is sent.
TEST(KillTest, KillBetweenBatchesLosesNothingAccepted) {
  std::mutex mutex;
  std::condition_variable thirdArrived;
  bool third = false;
  std::vector<std::string> acceptedBefore;
  demo::StandInInterface* standInPointer = nullptr;
  auto standIn =
      demo::StandInInterface::Start({.dailyQuota = 100000, .onRequest = [&](int request) {
                                       if (request != 3) return;
                                       {
                                         const std::lock_guard lock(mutex);
                                         acceptedBefore = standInPointer->AcceptedUrls();
                                         third = true;
                                       }
                                       thirdArrived.notify_all();
                                       std::this_thread::sleep_for(std::chrono::seconds(2));
                                     }});
  ASSERT_TRUE(standIn);
  demo::StandInInterface& interface = *standIn.Value();
  standInPointer = &interface;
  const PushFolder folder(100);

  ChildProcess push(CORVANEL_CLI_PROGRAM, folder.Push(interface, {"--batch", "20"}),
                    {"CORVANEL_TOKEN=" + interface.Token()});
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(thirdArrived.wait_for(lock, std::chrono::seconds(30), [&] { return third; }));
  }
  push.Signal(SIGKILL);
  EXPECT_EQ(push.Wait(), 128 + SIGKILL);

  EXPECT_EQ(acceptedBefore.size(), 40u) << "two batches";
  EXPECT_EQ(folder.Logged(), acceptedBefore);
}

// A push holds the token: from then on the process makes no core file (and
// another process of the user cannot read its memory). Tried in a child, so
// the test program keeps its own settings.
TEST(SecretTest, APushMakesNoCoreFile) {
  const pid_t child = fork();
  if (child == 0) {
    CliEnvironment environment;
    environment.getEnv = [](std::string_view) { return std::nullopt; };
    std::ostringstream out, err;
    loopback::TempDir folder;
    environment.defaultLogDir = folder.Path();
    cli::Run(std::vector<std::string>{"push", "--site", "http://127.0.0.1:1/", "--token", "s3cret",
                                      "--urls", "-"},
             out, err, environment);
    struct rlimit core {};
    getrlimit(RLIMIT_CORE, &core);
    const bool dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
    _exit(core.rlim_cur == 0 && core.rlim_max == 0 && !dumpable ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct TogetherCase {
  const char* name;
  int runs;
  int batch;
};
void PrintTo(const TogetherCase& c, std::ostream* os) { *os << c.name; }

class TogetherTest : public testing::TestWithParam<TogetherCase> {};

// Runs started together with one list on one folder: each claims what it
// sends, and another defers what is claimed until it is accepted or given
// up. Each URL is sent once (a few at most twice: the requests in flight
// when a claim is made void), and the log holds each URL once.
TEST_P(TogetherTest, RunsAtOnceSendEachUrlOnce) {
  const TogetherCase& c = GetParam();
  auto standIn =
      demo::StandInInterface::Start({.dailyQuota = 100000, .onRequest = [](int) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     }});
  ASSERT_TRUE(standIn);
  demo::StandInInterface& interface = *standIn.Value();
  constexpr int kUrls = 200;
  const PushFolder folder(kUrls);

  std::vector<std::unique_ptr<ChildProcess>> pushes;
  for (int run = 0; run < c.runs; ++run) {
    pushes.push_back(std::make_unique<ChildProcess>(
        CORVANEL_CLI_PROGRAM, folder.Push(interface, {"--batch", std::to_string(c.batch)}),
        std::vector<std::string>{"CORVANEL_TOKEN=" + interface.Token()}));
  }
  for (auto& push : pushes) EXPECT_EQ(push->Wait(), 0) << push->Err();

  std::map<std::string, int> sends;
  for (const std::string& url : interface.AcceptedUrls()) ++sends[url];
  EXPECT_EQ(sends.size(), static_cast<std::size_t>(kUrls));
  int twice = 0;
  for (const auto& [url, times] : sends) twice += times - 1;
  EXPECT_LE(twice, c.runs * c.batch) << "no more than what was in flight";
  const std::vector<std::string> logged = folder.Logged();
  EXPECT_EQ(logged.size(), static_cast<std::size_t>(kUrls)) << "each once";
  EXPECT_EQ(std::set<std::string>(logged.begin(), logged.end()).size(),
            static_cast<std::size_t>(kUrls));
}

INSTANTIATE_TEST_SUITE_P(Runs, TogetherTest,
                         testing::Values(TogetherCase{"TwoOneByOne", 2, 1},
                                         TogetherCase{"ThreeOneByOne", 3, 1},
                                         TogetherCase{"ThreeInBatches", 3, 20}),
                         [](const testing::TestParamInfo<TogetherCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace corvanel::cli
