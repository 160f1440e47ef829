#include "app/PushLog.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "app/DateTimeFormat.h"
#include "app/LogFile.h"
#include "app/PushLogTestSupport.h"
#include "common/FixedClock.h"
#include "loopback/TempDir.h"
#include "text/Paths.h"
#include "text/Text.h"

namespace corvanel::app {
namespace {

// A process that runs for the whole test, other than this one where the
// system tells.
long RunningProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getppid());
#endif
}

using namespace push_log_testing;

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
// The lock between two handles of one file, each as another process has it:
// an append waits while the other holds the lock, then lands after its entry.
TEST_F(PushLogTest, AppendWaitsForTheLockHolderOnAnotherHandle) {
  PushLog log(m_dir, m_clock);
  log.Load();
  std::atomic<bool> appended{false};
  std::thread waiting;
  {
    Expected<LogFile, FileError> held = LogFile::OpenToAppend(log.FileName());
    ASSERT_TRUE(held.HasValue());
    ASSERT_FALSE(held->Lock().has_value());
    waiting = std::thread([&] {
      EXPECT_FALSE(log.Append(PushLog::EntryFor("waiting")).has_value());
      appended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(appended) << "the append went past the lock";
    EXPECT_EQ(ReadFileBytes(log.FileName()), "");
    EXPECT_FALSE(held->Append(Entries({"holder"})).has_value());
  }  // closing ends the lock
  waiting.join();
  EXPECT_EQ(ReadFileBytes(log.FileName()), Entries({"holder", "waiting"}));
}

// Two logs of one folder, as two programs have them, push at the same moment
// from two threads: every URL ends in the file, whole.
TEST_F(PushLogTest, TwoWritersAtOnceShareTheLog) {
  const std::vector<std::string> first = Numbered("one/", 0, 300);
  const std::vector<std::string> second = Numbered("two/", 0, 300);
  std::atomic<int> ready{0};
  const auto bothReady = [&ready] {
    ++ready;
    while (ready < 2) std::this_thread::yield();
    return true;
  };
  int codes[2] = {-1, -1};
  std::thread a([&] { codes[0] = PushList(m_dir, m_clock, first, bothReady); });
  std::thread b([&] { codes[1] = PushList(m_dir, m_clock, second, bothReady); });
  a.join();
  b.join();
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 0);
  const std::vector<std::string> logged = UrlsOf(ReadFileBytes(PushLog(m_dir, m_clock).FileName()));
  std::set<std::string> expected(first.begin(), first.end());
  expected.insert(second.begin(), second.end());
  EXPECT_EQ(std::set<std::string>(logged.begin(), logged.end()), expected);
  EXPECT_EQ(logged.size(), expected.size()) << "different lists: nothing twice";
}

TEST_F(PushLogTest, FolderAtTheLogsName) {
  PushLog log(m_dir, m_clock);
  fs::create_directory(log.FileName());
  const std::vector<FileError> problems = log.Load();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].code, FileError::Code::kCannotRead);
  EXPECT_NE(problems[0].message.find(text::PathToUtf8(log.FileName())), std::string::npos);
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

TEST_F(PushLogTest, SymbolicLinkIsWrittenThrough) {
  PushLog log(m_dir, m_clock);
  const fs::path elsewhere = m_dir / "kept";
  fs::create_directory(elsewhere);
  FixedClock tomorrow(CalendarToAutomationDate(2024, 3, 2, 8, 0, 0));
  const fs::path todayName = log.FileName();
  const fs::path tomorrowName = PushLog(m_dir, tomorrow).FileName();
  std::error_code linkError;
  fs::create_symlink(elsewhere / "today.txt", todayName, linkError);
  if (linkError) {
    GTEST_SKIP() << "this system does not let a user make symbolic links: " << linkError.message();
  }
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
  // No system gives out a process number this high.
  constexpr long gone = 999999996;
  const std::string name = text::PathToUtf8(log.FileName().filename());
  const fs::path stale = m_temp.Write(name + ".tmp-" + std::to_string(gone) + "-3", "x");
  const fs::path otherDay =
      m_temp.Write("2023-12-31" + name.substr(10) + ".tmp-" + std::to_string(gone) + "-0", "x");
  const fs::path live =
      m_temp.Write(name + ".tmp-" + std::to_string(RunningProcessId()) + "-0", "x");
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
