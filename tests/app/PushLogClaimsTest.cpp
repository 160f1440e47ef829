// What runs sharing one push log tell each other beyond the entries: the
// claims of what each is sending, the room reserved for what it will write,
// appends that write nothing twice, and entries held back by a failure until
// a write succeeds.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "app/LogFile.h"
#include "app/PushLogTestSupport.h"
#include "text/Paths.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvanel::app {
namespace {

using namespace push_log_testing;
using Claimed = PushLog::Claimed;

std::vector<Claimed> ClaimOf(PushLog& log, const std::vector<std::string_view>& urls) {
  Expected<std::vector<Claimed>, FileError> claimed = log.Claim(urls);
  EXPECT_TRUE(claimed) << (claimed ? "" : claimed.Error().message);
  return claimed ? *claimed : std::vector<Claimed>{};
}

// Two logs of one folder stand for two processes: each claims for itself.
TEST_F(PushLogTest, ClaimsTellWhatAnotherRunIsSending) {
  PushLog first(m_dir, m_clock);
  PushLog second(m_dir, m_clock);
  first.Load();
  second.Load();

  EXPECT_EQ(ClaimOf(first, {"u1", "u2"}), (std::vector{Claimed::kYes, Claimed::kYes}));
  EXPECT_EQ(ClaimOf(second, {"u1", "u3"}), (std::vector{Claimed::kElsewhere, Claimed::kYes}));

  // Once accepted and logged, a URL is done rather than claimed.
  ASSERT_FALSE(first.Append(PushLog::EntryFor("u1")).has_value());
  EXPECT_EQ(ClaimOf(second, {"u1", "u2"}), (std::vector{Claimed::kDone, Claimed::kElsewhere}));

  // A new claim takes the place of the earlier ones of the same run...
  EXPECT_EQ(ClaimOf(first, {"u4"}), (std::vector{Claimed::kYes}));
  EXPECT_EQ(ClaimOf(second, {"u2", "u3"}), (std::vector{Claimed::kYes, Claimed::kYes}));
  // ...and a run that ends gives up its claims.
  first.ReleaseClaims();
  EXPECT_EQ(ClaimOf(second, {"u4"}), (std::vector{Claimed::kYes}));
  EXPECT_EQ(ClaimOf(first, {"u3", "u4"}), (std::vector{Claimed::kYes, Claimed::kElsewhere}));
}

TEST_F(PushLogTest, ClaimsOfEndedProcessesAndOldClaimsAreVoid) {
  PushLog log(m_dir, m_clock);
  log.Load();
  const std::string host = detail::HostName();
  const std::string now = std::to_string(std::time(nullptr));
  const std::string old = std::to_string(std::time(nullptr) - 10 * 60);
  // No system gives out a process number this high; this test's own runs.
  const std::string gone = "999999996";
  const std::string alive = std::to_string(detail::CurrentProcessId());
  WriteFileBytes(log.ClaimsFileName(),
                 host + " " + gone + " 1 " + now + " https://s/ended\n" +        //
                     host + " " + alive + " 999 " + old + " https://s/old\n" +   //
                     host + " " + alive + " 999 " + now + " https://s/live\n" +  //
                     "elsewhere.example 1 1 " + now + " https://s/other-host\n" +
                     "a line of no claim\n");

  EXPECT_EQ(
      ClaimOf(log, {"https://s/ended", "https://s/old", "https://s/live", "https://s/other-host"}),
      (std::vector{Claimed::kYes, Claimed::kYes, Claimed::kElsewhere, Claimed::kElsewhere}));
  // The void claims are gone from the file, the live ones kept.
  const std::string claims = ReadFileBytes(log.ClaimsFileName());
  EXPECT_EQ(claims.find("ended"), claims.rfind("ended")) << claims;
  EXPECT_NE(claims.find(alive + " 999 " + now + " https://s/live\n"), std::string::npos) << claims;
  EXPECT_EQ(claims.find("a line of no claim"), std::string::npos) << claims;
}

// Claims of days that are over are void, and their files are removed.
TEST_F(PushLogTest, EarlierDaysClaimsAreRemovedOnLoad) {
  fs::path yesterdays;
  {
    // Yesterday's run, which claimed and was ended (killed: its claims stay).
    PushLog log(m_dir, m_clock);
    log.Load();
    ClaimOf(log, {"u1"});
    yesterdays = log.ClaimsFileName();
    const std::string claims = ReadFileBytes(yesterdays);
    log.ReleaseClaims();
    WriteFileBytes(yesterdays, claims);
  }
  ASSERT_TRUE(fs::exists(yesterdays));
  const fs::path indexNows =
      PushLog(m_dir, m_clock, {.nameSuffix = kIndexNowLogSuffix}).ClaimsFileName();
  WriteFileBytes(indexNows, "");

  m_clock.Set(CalendarToAutomationDate(2024, 3, 2, 8, 0, 0));
  PushLog later(m_dir, m_clock);
  later.Load();
  EXPECT_FALSE(fs::exists(yesterdays));
  EXPECT_TRUE(fs::exists(indexNows)) << "another ledger's";
}

TEST_F(PushLogTest, AnAppendWritesOnlyWhatTheOthersDidNot) {
  PushLog first(m_dir, m_clock);
  PushLog second(m_dir, m_clock);
  first.Load();
  second.Load();
  ASSERT_FALSE(first.Append(PushLog::EntryFor("both")).has_value());
  // The second took the same URL at the same moment: its append takes in the
  // first's entry and writes nothing.
  ASSERT_FALSE(second.Append(PushLog::EntryFor("both")).has_value());
  ASSERT_FALSE(first.AppendEntriesFor({"a", "b"}).has_value());
  ASSERT_FALSE(second.AppendEntriesFor({"b", "c", "a"}).has_value());
  EXPECT_EQ(ReadFileBytes(first.FileName()), Entries({"both", "a", "b", "c"}));
  EXPECT_EQ(second.Text(), ReadFileBytes(first.FileName()));
}

TEST_F(PushLogTest, EntriesThatFailedAreWrittenByTheNextAppendOrFlush) {
  PushLog log(m_dir, m_clock);
  fs::create_directory(log.FileName());  // a folder where the file should be
  log.Load();
  EXPECT_TRUE(log.AppendEntriesFor({"a", "b"}).has_value());
  EXPECT_TRUE(log.Append(PushLog::EntryFor("c")).has_value());
  EXPECT_EQ(log.UnwrittenCount(), 3u);
  EXPECT_TRUE(log.Flush().has_value()) << "still no file to write";

  fs::remove(log.FileName());
  EXPECT_FALSE(log.Flush().has_value());
  EXPECT_EQ(log.UnwrittenCount(), 0u);
  EXPECT_EQ(ReadFileBytes(log.FileName()), Entries({"a", "b", "c"}));
  EXPECT_FALSE(log.Flush().has_value());
  EXPECT_EQ(ReadFileBytes(log.FileName()), Entries({"a", "b", "c"})) << "written once";
}

#ifdef __linux__
// The room for a batch's entries is taken from the disk before the batch is
// sent, so a disk that fills meanwhile cannot lose what it accepts.
TEST_F(PushLogTest, AClaimReservesRoomForItsEntries) {
  PushLog log(m_dir, m_clock);
  log.Load();
  const std::vector<std::string> urls = Numbered(std::string(200, 'p') + "/", 0, 100);
  const std::vector<std::string_view> views(urls.begin(), urls.end());
  ClaimOf(log, views);
  struct stat info {};
  ASSERT_EQ(stat(log.FileName().c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0) << "reserved, not written";
  EXPECT_GE(static_cast<std::uint64_t>(info.st_blocks) * 512, 100u * 214u);
}
#endif

struct EditedCase {
  const char* name;
  std::string bytes;  // today's file
  std::string url;    // local text, as a list holds it
};
void PrintTo(const EditedCase& c, std::ostream* os) { *os << c.name; }

class EditedLogTest : public PushLogTest, public testing::WithParamInterface<EditedCase> {};

// "新闻" in code page 936 and in UTF-8.
const std::string kNewsLocal = "\xD0\xC2\xCE\xC5";
const std::string kNewsUtf8 = "\xE6\x96\xB0\xE9\x97\xBB";
const std::string kBom = "\xEF\xBB\xBF";

TEST_P(EditedLogTest, CountsTheSameUrlsAndAppendsInTheCodePage) {
  const EditedCase& c = GetParam();
  PushLog log(m_dir, m_clock);
  WriteFileBytes(log.FileName(), c.bytes);
  EXPECT_TRUE(log.Load().empty());
  EXPECT_TRUE(log.Holds(c.url));
  EXPECT_FALSE(log.Holds("https://s/" + kNewsLocal + "x"));
  ASSERT_FALSE(log.Append(PushLog::EntryFor("https://s/" + kNewsLocal + "2")).has_value());
  EXPECT_EQ(ReadFileBytes(log.FileName()), c.bytes + "\r\n>https://s/" + kNewsLocal + "2<");
  // And read again by a run started later.
  PushLog again(m_dir, m_clock);
  again.Load();
  EXPECT_TRUE(again.Holds(c.url));
  EXPECT_TRUE(again.Holds("https://s/" + kNewsLocal + "2"));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditedLogTest,
    testing::Values(
        EditedCase{"BomBeforeAnEntryWithoutLineBreak", kBom + ">https://s/a<", "https://s/a"},
        EditedCase{"BomBeforeTheFirstLineBreak", kBom + "\r\n>https://s/a<", "https://s/a"},
        EditedCase{"ResavedAsUtf8WithBom",
                   kBom + "\r\n>https://s/a<\r\n>https://s/" + kNewsUtf8 + "<",
                   "https://s/" + kNewsLocal},
        EditedCase{"ResavedAsUtf8WithoutBom", "\r\n>https://s/" + kNewsUtf8 + "<",
                   "https://s/" + kNewsLocal},
        EditedCase{"CodePageAsWritten", "\r\n>https://s/" + kNewsLocal + "<",
                   "https://s/" + kNewsLocal}),
    [](const testing::TestParamInfo<EditedCase>& info) { return info.param.name; });

TEST_F(PushLogTest, AFileBeyondItsBoundIsReadUpToItAndSaidSo) {
  PushLog log(m_dir, m_clock, {.maxFileBytes = 32});
  WriteFileBytes(log.FileName(), Entries({"https://s/1", "https://s/2", "https://s/3"}));
  const std::vector<FileError> problems = log.Load();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].code, FileError::Code::kTooLarge);
  EXPECT_NE(problems[0].message.find("larger than 32 bytes"), std::string::npos)
      << problems[0].message;
  EXPECT_TRUE(log.Holds("https://s/1"));
  EXPECT_TRUE(log.Holds("https://s/2"));
  EXPECT_FALSE(log.Holds("https://s/3")) << "beyond the bound";
}

}  // namespace
}  // namespace corvanel::app
