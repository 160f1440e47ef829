#include "app/PushLog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "app/DateTimeFormat.h"
#include "common/FixedClock.h"
#include "loopback/TempDir.h"
#include "text/Text.h"

namespace corvanel::app {
namespace {

namespace fs = std::filesystem;
using loopback::ReadFileBytes;
using loopback::WriteFileBytes;
using testing_fixtures::FixedClock;

std::string Entries(std::initializer_list<std::string_view> urls) {
  std::string bytes;
  for (std::string_view url : urls) bytes += "\r\n" + PushLog::EntryFor(url);
  return bytes;
}

// The URLs of a log made only of whole entries; a piece of another form
// (a torn entry) fails the test.
std::vector<std::string> UrlsOf(const std::string& bytes) {
  std::vector<std::string> urls;
  EXPECT_TRUE(bytes.empty() || bytes.starts_with("\r\n")) << testing::PrintToString(bytes);
  text::TextList pieces = text::Split(bytes, "\r\n");
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    EXPECT_TRUE(piece.size() >= 2 && piece.front() == '>' && piece.back() == '<')
        << "torn entry " << testing::PrintToString(piece);
    if (piece.size() >= 2) urls.push_back(piece.substr(1, piece.size() - 2));
  }
  return urls;
}

std::vector<std::string> Numbered(std::string_view stem, int from, int to) {
  std::vector<std::string> urls;
  for (int i = from; i < to; ++i)
    urls.push_back("https://s/" + std::string(stem) + std::to_string(i));
  return urls;
}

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

// What the engine does with each URL of a list: send it unless the log holds
// it, and log it once accepted (every URL is accepted here).
int PushList(const fs::path& dir, const FixedClock& clock, const std::vector<std::string>& urls,
             int startSignal) {
  PushLog log(dir, clock);
  if (!log.Load().empty()) return 2;
  char go;
  if (startSignal >= 0 && read(startSignal, &go, 1) != 1) return 3;
  for (const std::string& url : urls) {
    if (!log.Holds(url) && log.Append(PushLog::EntryFor(url)).has_value()) return 4;
  }
  return log.Flush().has_value() ? 5 : 0;
}

class PushLogTest : public testing::Test {
 protected:
  loopback::TempDir m_temp;
  const fs::path& m_dir = m_temp.Path();
  FixedClock m_clock{CalendarToAutomationDate(2024, 3, 1, 23, 59, 0)};
};

TEST_F(PushLogTest, FileIsNamedByTheLocalDate) {
  PushLog log(m_dir, m_clock);
  // 2024-03-01推送成功日志.txt, UTF-8 on disk.
  EXPECT_EQ(
      log.FileName(),
      m_dir /
          "2024-03-01\xE6\x8E\xA8\xE9\x80\x81\xE6\x88\x90\xE5\x8A\x9F\xE6\x97\xA5\xE5\xBF\x97.txt");
}

TEST_F(PushLogTest, FirstEntriesCreateTheFile) {
  PushLog log(m_dir, m_clock);
  EXPECT_TRUE(log.Load().empty());
  EXPECT_EQ(log.Text(), "");
  EXPECT_FALSE(fs::exists(log.FileName())) << "loading creates nothing";
  EXPECT_FALSE(log.Append(PushLog::EntryFor("https://s/a")).has_value());
  EXPECT_EQ(ReadFileBytes(log.FileName()), "\r\n>https://s/a<");
  EXPECT_FALSE(log.Append(PushLog::EntryFor("https://s/b")).has_value());
  EXPECT_EQ(ReadFileBytes(log.FileName()), "\r\n>https://s/a<\r\n>https://s/b<");
  EXPECT_EQ(log.Text(), "\r\n>https://s/a<\r\n>https://s/b<");
  EXPECT_FALSE(log.Flush().has_value());
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
      << "no temporary or lock file stays behind";
}

TEST_F(PushLogTest, EarlierFileOfTheDayIsKept) {
  PushLog first(m_dir, m_clock);
  WriteFileBytes(first.FileName(), "\r\n>https://s/old<");
  PushLog log(m_dir, m_clock);
  log.Load();
  EXPECT_TRUE(log.Holds("https://s/old"));
  EXPECT_FALSE(log.Holds("https://s/ol"));
  log.Append(PushLog::EntryFor("https://s/new"));
  EXPECT_EQ(ReadFileBytes(log.FileName()), "\r\n>https://s/old<\r\n>https://s/new<");
}

TEST_F(PushLogTest, SkipTestNeedsTheWholeEntry) {
  PushLog log(m_dir, m_clock);
  log.Append(PushLog::EntryFor("https://s/a"));
  EXPECT_TRUE(log.Holds("https://s/a"));
  EXPECT_FALSE(log.Holds("https://s/"));
  EXPECT_FALSE(log.Holds("https://S/a"));
}

// The bytes after a zero byte stay in the file and count for the skip test:
// entries appended after such a byte (a crash can leave zeros) are real.
TEST_F(PushLogTest, ZeroByteKeepsTheBytesAfterIt) {
  PushLog log(m_dir, m_clock);
  const std::string_view old("\r\n>a<\0\r\n>b<", 11);
  WriteFileBytes(log.FileName(), old);
  EXPECT_TRUE(log.Load().empty());
  EXPECT_TRUE(log.Holds("a"));
  EXPECT_TRUE(log.Holds("b"));
  EXPECT_FALSE(log.Append(PushLog::EntryFor("c")).has_value());
  EXPECT_EQ(ReadFileBytes(log.FileName()), std::string(old) + "\r\n>c<");
}

// Another process's appends reach a loaded log without a new load: the skip
// test takes them in, and an append lands after them instead of erasing them.
TEST_F(PushLogTest, OtherProcessesAppendsAreTakenIn) {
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
TEST_F(PushLogTest, AppendWaitsForTheLockHolder) {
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
TEST_F(PushLogTest, TwoProcessesAtOnceShareTheLog) {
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
TEST_F(PushLogTest, KillDuringAppendsLeavesAWholeLog) {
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

TEST_F(PushLogTest, FolderAtTheLogsName) {
  PushLog log(m_dir, m_clock);
  fs::create_directory(log.FileName());
  const std::vector<FileError> problems = log.Load();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].code, FileError::Code::kCannotRead);
  EXPECT_NE(problems[0].message.find(log.FileName().string()), std::string::npos);
  EXPECT_FALSE(log.Holds("a"));

  const std::optional<FileError> error = log.Append(PushLog::EntryFor("a"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, FileError::Code::kCannotWrite);
  EXPECT_TRUE(log.Holds("a")) << "kept in memory, so not sent again";

  // Once the folder is gone, the next append writes the held entry too.
  fs::remove(log.FileName());
  EXPECT_FALSE(log.Append(PushLog::EntryFor("b")).has_value());
  EXPECT_EQ(ReadFileBytes(log.FileName()), Entries({"a", "b"}));

  PushLog missing(m_dir / "no-such-folder", m_clock);
  const std::optional<FileError> error2 = missing.Append(PushLog::EntryFor("a"));
  ASSERT_TRUE(error2.has_value());
  EXPECT_EQ(error2->code, FileError::Code::kCannotWrite);
}

TEST_F(PushLogTest, ReadOnlyFolderReportsEveryAppend) {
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

TEST_F(PushLogTest, SymbolicLinkIsWrittenThrough) {
  PushLog log(m_dir, m_clock);
  const fs::path elsewhere = m_dir / "kept";
  fs::create_directory(elsewhere);
  FixedClock tomorrow(CalendarToAutomationDate(2024, 3, 2, 8, 0, 0));
  const fs::path todayName = log.FileName();
  const fs::path tomorrowName = PushLog(m_dir, tomorrow).FileName();
  fs::create_symlink(elsewhere / "today.txt", todayName);
  fs::create_symlink("kept/tomorrow.txt", tomorrowName);

  log.Load();
  EXPECT_FALSE(log.Append(PushLog::EntryFor("a")).has_value());
  m_clock.Set(CalendarToAutomationDate(2024, 3, 2, 0, 1, 0));
  EXPECT_FALSE(log.Append(PushLog::EntryFor("b")).has_value());  // the rewrite after midnight

  EXPECT_TRUE(fs::is_symlink(todayName));
  EXPECT_TRUE(fs::is_symlink(tomorrowName));
  EXPECT_EQ(ReadFileBytes(elsewhere / "today.txt"), Entries({"a"}));
  EXPECT_EQ(ReadFileBytes(elsewhere / "tomorrow.txt"), Entries({"a", "b"}));
}

// As before, the first append after midnight gives the new day's file the
// whole text; what another process already wrote there stays, after it.
TEST_F(PushLogTest, AfterMidnightTheNewDaysFileGetsTheWholeText) {
  PushLog log(m_dir, m_clock);
  log.Load();
  log.Append(PushLog::EntryFor("a"));
  const fs::path yesterday = log.FileName();

  FixedClock later(CalendarToAutomationDate(2024, 3, 2, 0, 0, 30));
  PushLog other(m_dir, later);  // started after midnight
  other.Load();
  other.Append(PushLog::EntryFor("x"));

  m_clock.Set(CalendarToAutomationDate(2024, 3, 2, 0, 1, 0));
  EXPECT_TRUE(log.Holds("x")) << "the new day's entries are taken in";
  EXPECT_FALSE(log.Append(PushLog::EntryFor("b")).has_value());
  EXPECT_NE(log.FileName(), yesterday);
  EXPECT_EQ(ReadFileBytes(yesterday), Entries({"a"}));
  EXPECT_EQ(ReadFileBytes(log.FileName()), Entries({"a", "x", "b"}));
  EXPECT_TRUE(log.Holds("a"));

  // The other process follows the replaced file and appends after it.
  EXPECT_TRUE(other.Holds("b"));
  other.Append(PushLog::EntryFor("y"));
  EXPECT_EQ(ReadFileBytes(log.FileName()), Entries({"a", "x", "b", "y"}));
  EXPECT_TRUE(log.Holds("y"));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
}

TEST_F(PushLogTest, StaleTemporaryFilesAreRemovedOnLoad) {
  PushLog log(m_dir, m_clock);
  const pid_t gone = Spawn([] { return 0; });
  ExitCodeOf(gone);
  const std::string name = log.FileName().filename().string();
  const fs::path stale = m_temp.Write(name + ".tmp-" + std::to_string(gone) + "-3", "x");
  const fs::path otherDay =
      m_temp.Write("2023-12-31" + name.substr(10) + ".tmp-" + std::to_string(gone) + "-0", "x");
  const fs::path live = m_temp.Write(name + ".tmp-" + std::to_string(getppid()) + "-0", "x");
  const fs::path foreign = m_temp.Write("notes.txt.tmp-" + std::to_string(gone) + "-0", "x");
  log.Load();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(otherDay));
  EXPECT_TRUE(fs::exists(live)) << "its process may still be writing";
  EXPECT_TRUE(fs::exists(foreign)) << "not this program's";
}

struct History {
  const char* name;
  int days;
  bool yesterday;
  bool twoDaysAgo;
};

TEST_F(PushLogTest, HistoryDaysAreSkippedToo) {
  const History rows[] = {
      {"today only", 0, false, false},
      {"one day back", 1, true, false},
      {"two days back", 2, true, true},
  };
  FixedClock yesterday(CalendarToAutomationDate(2024, 2, 29, 12, 0, 0));
  FixedClock twoDaysAgo(CalendarToAutomationDate(2024, 2, 28, 12, 0, 0));
  WriteFileBytes(PushLog(m_dir, yesterday).FileName(), Entries({"y"}));
  WriteFileBytes(PushLog(m_dir, twoDaysAgo).FileName(), Entries({"t"}));
  for (const History& row : rows) {
    SCOPED_TRACE(row.name);
    PushLog log(m_dir, m_clock, {.historyDays = row.days});
    EXPECT_TRUE(log.Load().empty());
    EXPECT_EQ(log.Holds("y"), row.yesterday);
    EXPECT_EQ(log.Holds("t"), row.twoDaysAgo);
    EXPECT_EQ(log.Text(), "") << "past days are not today's text";
  }
  EXPECT_EQ(ReadFileBytes(PushLog(m_dir, yesterday).FileName()), Entries({"y"}));

  // An unreadable past day is a problem like today's, and the rest still counts.
  FixedClock threeDaysAgo(CalendarToAutomationDate(2024, 2, 27, 12, 0, 0));
  fs::create_directory(PushLog(m_dir, threeDaysAgo).FileName());
  PushLog log(m_dir, m_clock, {.historyDays = 3});
  const std::vector<FileError> problems = log.Load();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].code, FileError::Code::kCannotRead);
  EXPECT_TRUE(log.Holds("t"));
}

}  // namespace
}  // namespace corvanel::app
