// A push whose Nth file operation fails, for every N: each open, write,
// flush, rename, lock or reservation of the push log's files in turn fails
// with a full disk, an I/O error or a refused access (an LD_PRELOAD library
// built with the tests, tests/faults). After each, an ordinary run ends with
// every URL the interface accepted in the log exactly once, no entry broken,
// and no URL accepted twice: what the faulty run accepted was remembered.
// Linux only.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/PushLog.h"
#include "app/PushLogTestSupport.h"
#include "common/ChildProcess.h"
#include "demo/StandInInterface.h"
#include "loopback/TempDir.h"

namespace corvanel::cli {
namespace {

using app::push_log_testing::UrlsOf;
using testing_fixtures::ChildProcess;

constexpr int kUrls = 300;
constexpr const char* kErrors[] = {"ENOSPC", "EIO", "EACCES"};

struct FaultCase {
  const char* name;
  int batch;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultInjectionTest : public testing::TestWithParam<FaultCase> {
 protected:
  static std::string List() {
    std::string list;
    for (int i = 0; i < kUrls; ++i) list += "https://www.example.com/" + std::to_string(i) + "\n";
    return list;
  }

  struct Round {
    bool fired = false;
    std::string problem;  // empty when the round is as it must be
  };

  // Round `n`: a push whose nth operation fails (0: none), then an ordinary
  // one, to an interface of the round's own.
  Round Run(int n, int batch) {
    Round round;
    auto standIn = demo::StandInInterface::Start({.dailyQuota = 100000});
    if (!standIn) {
      round.problem = "no stand-in interface";
      return round;
    }
    const demo::StandInInterface& interface = *standIn.Value();
    const std::filesystem::path dir = m_temp.Path() / std::to_string(n);
    const std::filesystem::path logDir = dir / "log";
    std::filesystem::create_directories(logDir);
    const std::filesystem::path list = dir / "urls.txt";
    loopback::WriteFileBytes(list, List());
    const std::filesystem::path count = dir / "count";
    const std::vector<std::string> args = {
        "push",          "--site",     "https://www.example.com/", "--urls",
        list.string(),   "--endpoint", interface.Endpoint(),       "--log-dir",
        logDir.string(), "--batch",    std::to_string(batch)};
    const std::string token = "CORVANEL_TOKEN=" + interface.Token();
    {
      ChildProcess faulty(
          CORVANEL_CLI_PROGRAM, args,
          {token, "LD_PRELOAD=" + std::string(CORVANEL_FILE_FAULTS_LIBRARY),
           "CORVANEL_FAULT_DIR=" + logDir.string(), "CORVANEL_FAULT_AT=" + std::to_string(n),
           "CORVANEL_FAULT_ERRNO=" + std::string(kErrors[n % 3]),
           "CORVANEL_FAULT_COUNT=" + count.string(),
           // The sanitizers' runtime need not come first here.
           "ASAN_OPTIONS=verify_asan_link_order=0"});
      const int code = faulty.Wait();
      if (code != 0 && code != 1) {
        round.problem = "the faulty run ended with " + std::to_string(code) + ": " + faulty.Err();
        return round;
      }
    }
    const std::string counted = loopback::ReadFileBytes(count);
    round.fired = counted.find(" 1") != std::string::npos;
    ChildProcess ordinary(CORVANEL_CLI_PROGRAM, args, {token});
    if (const int code = ordinary.Wait(); code != 0) {
      round.problem = "the ordinary run ended with " + std::to_string(code) + ": " + ordinary.Err();
      return round;
    }

    std::map<std::string, int> accepted;
    for (const std::string& url : interface.AcceptedUrls()) ++accepted[url];
    const app::SystemClock clock;
    app::PushLog log(logDir, clock);
    const std::string bytes = loopback::ReadFileBytes(log.FileName());
    const std::vector<std::string> logged = UrlsOf(bytes);
    const std::set<std::string> once(logged.begin(), logged.end());
    if (accepted.size() != static_cast<std::size_t>(kUrls)) {
      round.problem = std::to_string(accepted.size()) + " URLs accepted";
    } else if (logged.size() != once.size() || once.size() != accepted.size()) {
      round.problem = "the log holds " + std::to_string(logged.size()) + " entries of " +
                      std::to_string(once.size()) + " URLs";
    } else {
      for (const auto& [url, times] : accepted) {
        if (times != 1) round.problem = url + " accepted " + std::to_string(times) + " times";
        if (!once.contains(url)) round.problem = url + " is not in the log";
      }
    }
    if (!round.problem.empty()) round.problem += " (error " + std::string(kErrors[n % 3]) + ")";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);  // some two thousand rounds
    return round;
  }

  loopback::TempDir m_temp;
};

TEST_P(FaultInjectionTest, NoFailingFileOperationLosesOrDoublesAnything) {
  const FaultCase& c = GetParam();
  // Rounds side by side, until one whose fault came after the last operation.
  const unsigned workers = std::max(2u, std::min(6u, std::thread::hardware_concurrency()));
  std::atomic<int> next{1};
  std::atomic<int> end{1 << 30};  // the first round whose fault did not fire
  std::mutex mutex;
  std::vector<std::string> problems;
  int fired = 0;
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (int n = next++; n < end.load(); n = next++) {
        const Round round = Run(n, c.batch);
        const std::lock_guard lock(mutex);
        if (!round.problem.empty())
          problems.push_back("N=" + std::to_string(n) + ": " + round.problem);
        if (round.fired) {
          ++fired;
        } else if (n < end.load()) {
          end = n;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Every N below the end fired (rounds past it ran for nothing).
  EXPECT_GE(fired, end.load() - 1);
  EXPECT_GT(end.load(), 10) << "the run has its file operations";
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Pushes, FaultInjectionTest,
                         testing::Values(FaultCase{"OneByOne", 1}, FaultCase{"InBatches", 40}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace corvanel::cli
