// The push log shared by processes at once: separate programs (forked
// here) append, wait for each other's lock, are killed mid-append. POSIX only:
// the lock of the Windows build is tested between threads, each with its own
// handle, in PushLogTest.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "app/LogFile.h"
#include "app/PushLogTestSupport.h"

namespace corvanel::app {
namespace {

using namespace push_log_testing;

// A child process running `body`; its exit code is the body's result. The
// child leaves with _exit so it runs none of the parent's clean-up.
pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A push that starts once a byte arrives on `startSignal`.
int PushList(const fs::path& dir, const FixedClock& clock, const std::vector<std::string>& urls,
             int startSignal) {
  return push_log_testing::PushList(dir, clock, urls, [startSignal] {
    char go;
    return startSignal < 0 || read(startSignal, &go, 1) == 1;
  });
}

using PushLogProcessTest = PushLogTest;

TEST_F(PushLogProcessTest, OtherProcessesAppendsAreTakenIn) {
  PushLog log(m_dir, m_clock);
  log.Load();
  ASSERT_FALSE(log.Append(PushLog::EntryFor("mine-1")).has_value());
  ASSERT_EQ(ExitCodeOf(Spawn([&] {
              return PushList(m_dir, m_clock, {"theirs-1", "theirs-2"}, -1);
            })),
            0);
  EXPECT_TRUE(log.Holds("theirs-2"));
  ASSERT_EQ(ExitCodeOf(Spawn([&] { return PushList(m_dir, m_clock, {"theirs-3"}, -1); })), 0);
  ASSERT_FALSE(log.Append(PushLog::EntryFor("mine-2")).has_value());
  EXPECT_EQ(ReadFileBytes(log.FileName()),
            Entries({"mine-1", "theirs-1", "theirs-2", "theirs-3", "mine-2"}));
  EXPECT_EQ(log.Text(), ReadFileBytes(log.FileName()));
  EXPECT_TRUE(log.Holds("theirs-3"));
}

// An append waits while another process holds the log's lock, and then
// puts its entry after what that process appended.
TEST_F(PushLogProcessTest, AppendWaitsForTheLockHolder) {
  PushLog log(m_dir, m_clock);
  // The child starts first: a forked copy of the holder's open file would
  // hold its lock too.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  const pid_t child = Spawn([&] { return PushList(m_dir, m_clock, {"waiting"}, start[0]); });
  close(start[0]);
  {
    Expected<LogFile, FileError> held = LogFile::OpenToAppend(log.FileName());
    ASSERT_TRUE(held.HasValue());
    ASSERT_FALSE(held->Lock().has_value());
    ASSERT_EQ(write(start[1], "g", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ReadFileBytes(log.FileName()), "") << "the child went past the lock";
    ASSERT_FALSE(held->Append(Entries({"holder"})).has_value());
  }  // closing ends the lock
  close(start[1]);
  EXPECT_EQ(ExitCodeOf(child), 0);
  EXPECT_EQ(ReadFileBytes(log.FileName()), Entries({"holder", "waiting"}));
}

struct TwoRuns {
  const char* name;
  std::vector<std::string> first;
  std::vector<std::string> second;
};

// Two processes push at the same moment. Every URL ends in the log, nothing
// is lost or torn, and with overlapping lists (walked in opposite orders) a URL
// is logged twice only where both sent it before either logged it.
TEST_F(PushLogProcessTest, TwoProcessesAtOnceShareTheLog) {
  std::vector<std::string> overlap = Numbered("both/", 0, 300);
  std::vector<std::string> reversed(overlap.rbegin(), overlap.rend());
  const TwoRuns runs[] = {
      {"different lists", Numbered("one/", 0, 300), Numbered("two/", 0, 300)},
      {"the same list", overlap, reversed},
  };
  for (const TwoRuns& run : runs) {
    SCOPED_TRACE(run.name);
    loopback::TempDir dir;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const pid_t a = Spawn([&] { return PushList(dir.Path(), m_clock, run.first, start[0]); });
    const pid_t b = Spawn([&] { return PushList(dir.Path(), m_clock, run.second, start[0]); });
    ASSERT_EQ(write(start[1], "go", 2), 2);
    close(start[0]);
    close(start[1]);
    EXPECT_EQ(ExitCodeOf(a), 0);
    EXPECT_EQ(ExitCodeOf(b), 0);

    PushLog log(dir.Path(), m_clock);
    const std::vector<std::string> logged = UrlsOf(ReadFileBytes(log.FileName()));
    std::map<std::string, int> times;
    for (const std::string& url : logged) ++times[url];
    std::set<std::string> all(run.first.begin(), run.first.end());
    all.insert(run.second.begin(), run.second.end());
    EXPECT_EQ(times.size(), all.size());
    for (const std::string& url : all) EXPECT_GE(times[url], 1) << url;
    const std::size_t twice = logged.size() - times.size();
    const std::size_t shared = run.first.size() + run.second.size() - all.size();
    EXPECT_LE(twice, shared / 2);
  }
}

// A push killed at random moments: what it reported as logged is in the
// file, the file holds whole entries only, and the next push goes on where the
// last one stopped without logging anything twice.
TEST_F(PushLogProcessTest, KillDuringAppendsLeavesAWholeLog) {
  const std::vector<std::string> urls = Numbered("k/", 0, 20000);
  std::mt19937 random(7);
  PushLog log(m_dir, m_clock);
  std::size_t reported = 0;
  for (int trial = 0; trial < 12; ++trial) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = Spawn([&] {
      close(done[0]);
      PushLog mine(m_dir, m_clock);
      mine.Load();
      for (std::size_t i = 0; i < urls.size(); ++i) {
        if (mine.Holds(urls[i])) continue;
        if (mine.Append(PushLog::EntryFor(urls[i])).has_value()) return 4;
        const std::uint32_t index = static_cast<std::uint32_t>(i);
        if (write(done[1], &index, sizeof index) != sizeof index) return 5;
      }
      return 0;
    });
    close(done[1]);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(500, 20000)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::uint32_t index;
    while (read(done[0], &index, sizeof index) == sizeof index)
      reported = std::max<std::size_t>(reported, index + 1);
    close(done[0]);

    const std::vector<std::string> logged = UrlsOf(ReadFileBytes(log.FileName()));
    ASSERT_GE(logged.size(), reported) << "trial " << trial;
    ASSERT_EQ(logged, std::vector<std::string>(urls.begin(), urls.begin() + logged.size()))
        << "trial " << trial;
  }
  EXPECT_GT(reported, 0u);
}

TEST_F(PushLogProcessTest, ReadOnlyFolderReportsEveryAppend) {
  const fs::path folder = m_dir / "read-only";
  fs::create_directory(folder);
  fs::permissions(m_dir, fs::perms::all);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  // As a user the folder's permissions bind (root passes them by).
  const int code = ExitCodeOf(Spawn([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    PushLog log(folder, m_clock);
    if (!log.Load().empty()) return 2;
    for (const char* url : {"a", "b"}) {
      const std::optional<FileError> error = log.Append(PushLog::EntryFor(url));
      if (!error || error->code != FileError::Code::kCannotWrite) return 3;
      if (!log.Holds(url)) return 4;
    }
    return 0;
  }));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace corvanel::app
