/*
 * Checks how the daily push logs are read back: LedgerEntries() parses bytes into URLs and an
 * offset to go on from, DailyLedgers finds and reads the files, and SiteHistory builds daily
 * counts from them. The fixture writes its ledgers through PushLog itself, so the reader is tested
 * against the format the program really writes. The last test opens the history twice to show that
 * a later opening takes in only what was appended since.
 */
#include "app/DailyLedgers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/PushLogTestSupport.h"
#include "text/Codepage.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace {

using namespace push_log_testing;

// Pairs a file name's ending with the target its entries are counted under. Files with another
// ending aren't listed.
constexpr LedgerName kLedgers[] = {{kPushLogSuffix, "interface"}, {kIndexNowLogSuffix, "indexnow"}};

TEST(LedgerEntriesTest, WholeEntriesOnly) {
  const struct {
    std::string_view name;
    std::string_view bytes;
    // Where the bytes began in the file; the reported end is counted from the file's start, not
    // from the bytes'.
    std::int64_t offset;
    std::vector<std::string> urls;
    // The end of the last whole entry, where the next read starts. "\r\n>a<" is 5 bytes, so a
    // half-written second entry leaves the end at 5 and is read again once complete. A tail read
    // from 40 ends at 45.
    std::int64_t end;
  } cases[] = {
      {"as written", "\r\n>a<\r\n>b<", 0, {"a", "b"}, 10},
      {"a last entry being written", "\r\n>a<\r\n>b", 0, {"a"}, 5},
      {"a tail read from an entry's end", "\r\n>c<", 40, {"c"}, 45},
      {"edited: no first break", ">a<\r\n>b<", 0, {"a", "b"}, 8},
      {"edited: a line that is no entry", "\r\n>a<\r\nnote\r\n>c<", 0, {"a", "c"}, 16},
      {"edited: a trailing break", "\r\n>a<\r\n", 0, {"a"}, 5},
      {"empty", "", 7, {}, 7},
  };
  for (const auto& one : cases) {
    const history::LedgerReader::Entries entries = LedgerEntries(one.bytes, one.offset);
    EXPECT_EQ(entries.urls, one.urls) << one.name;
    EXPECT_EQ(entries.end, one.end) << one.name;
  }
  // Local text in the file, UTF-8 out.
  const std::string local = "\r\n>" + text::Utf8ToAnsi("http://s.cn/新闻") + "<";
  EXPECT_EQ(LedgerEntries(local, 0).urls, std::vector<std::string>{"http://s.cn/新闻"});
}

class DailyLedgersTest : public PushLogTest {
 protected:
  // Accepts `urls` on 2024-03-`day` through the program's own push log.
  void Accept(int day, const std::vector<std::string>& urls,
              std::string_view suffix = kPushLogSuffix) {
    // The clock's day decides which file is written; the hour doesn't matter here.
    FixedClock clock(CalendarToAutomationDate(2024, 3, day, 10, 0, 0));
    PushLog log(m_dir, clock, {.nameSuffix = suffix});
    log.Load();
    // Append() returns something that tests true on failure. An ASSERT in a helper leaves only the
    // helper, so the calling test would still go on.
    for (const std::string& url : urls) ASSERT_FALSE(log.Append(PushLog::EntryFor(url)));
  }
};

TEST_F(DailyLedgersTest, ListsTheDailyFilesOfTheNamedTargetsOnly) {
  Accept(1, {"http://s.cn/a"});
  Accept(2, {"http://s.cn/b"}, kIndexNowLogSuffix);
  m_temp.Write("notes.txt", "\r\n>http://s.cn/x<");
  const std::string suffix = text::AnsiToUtf8(kPushLogSuffix);
  // Near misses that must stay out: a month 13, extra text between the date and the ending, and
  // below them a directory with a perfectly valid ledger name.
  m_temp.Write(text::PathFromUtf8("2024-13-01" + suffix), "\r\n>http://s.cn/x<");
  m_temp.Write(text::PathFromUtf8("2024-03-01.bak" + suffix), "\r\n>http://s.cn/x<");
  fs::create_directory(m_dir / text::PathFromUtf8("2024-03-03" + suffix));

  DailyLedgers ledgers(m_dir, kLedgers);
  std::vector<history::LedgerFile> files = ledgers.Files();
  // Sorted by day so that the checks don't depend on the order in which the directory is listed.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.day < b.day; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "2024-03-01" + suffix);
  EXPECT_EQ(files[0].targetName, "interface");
  EXPECT_EQ(files[0].day, history::DayFromCivil(2024, 3, 1));
  // Three bytes for the break and ">", 13 for the URL and one for "<".
  EXPECT_EQ(files[0].size, 17);
  EXPECT_EQ(files[1].targetName, "indexnow");
  const std::optional<history::LedgerReader::Entries> entries = ledgers.Read(files[0], 0);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->urls, std::vector<std::string>{"http://s.cn/a"});
}

TEST_F(DailyLedgersTest, AHistoryMadeFromThePushLogsCountsEachDay) {
  Accept(1, {"http://s.cn/a", "http://s.cn/b"});
  Accept(2, {"http://s.cn/a"});
  Accept(2, {"http://s.cn/a"}, kIndexNowLogSuffix);
  DailyLedgers ledgers(m_dir, kLedgers);
  history::Result<history::SiteHistory::Opened> opened = history::SiteHistory::Open(m_dir, ledgers);
  ASSERT_TRUE(opened) << opened.Error().message;
  // Two interface files and one for IndexNow.
  EXPECT_EQ(opened->ledgersTakenIn, 3);
  history::SiteHistory& site = *opened->history;
  const history::TargetId interface = *site.Target("http://s.cn", "interface");
  const history::LocalDay march1 = history::DayFromCivil(2024, 3, 1);
  history::Result<std::vector<history::SiteHistory::Day>> days =
      site.Days(interface, march1, march1 + 1);
  ASSERT_TRUE(days);
  ASSERT_EQ(days->size(), 2u);
  EXPECT_EQ((*days)[0].accepted, 2);
  // The IndexNow acceptance on the same day belongs to another target and doesn't raise this
  // count.
  EXPECT_EQ((*days)[1].accepted, 1);

  // Appends after the history was made are taken in when it is opened next.
  Accept(2, {"http://s.cn/c"});
  // Only the file that grew is taken in. The target id obtained from the first opening is used
  // again below, so it has to stay valid across openings.
  opened = history::SiteHistory::Open(m_dir, ledgers);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->ledgersTakenIn, 1);
  days = opened->history->Days(interface, march1 + 1, march1 + 1);
  ASSERT_TRUE(days);
  // The earlier entry plus the new one. Counting the grown file again from its start would give 3.
  EXPECT_EQ(days->front().accepted, 2);
}

}  // namespace
}  // namespace corvanel::app
