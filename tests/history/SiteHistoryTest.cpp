/*
 * Checks the history database on a real file in a temporary directory, with the daily files
 * replaced by a reader that keeps them in memory. A test opens the history, writes through
 * RecordSent or lets opening and rebuilding take in the daily files, and reads back through
 * Lookup, Days and Failures. The directory and the daily files last as long as the test, so a
 * second opening finds what the first one left. Expected times are worked out from kMarch1 rather
 * than the clock, so the date of the run does not matter.
 */
#include "history/SiteHistory.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "history/Schema.h"
#include "loopback/TempDir.h"

namespace corvanel::history {
namespace {

namespace fs = std::filesystem;

const LocalDay kMarch1 = DayFromCivil(2024, 3, 1);
// 43,200 seconds into the day, so the offsets used below, from an hour before to 299 seconds
// after, stay within March 1.
const LocalSeconds kMarch1Noon = DayStart(kMarch1) + 12 * 3600;

// Daily files as data: each "file" a day's accepted addresses, grown by a
// test as a run would grow its file. The reader of the real files is tested
// with them in the app's tests.
class DayFiles final : public LedgerReader {
 public:
  // The first address for a target and day makes the file. Later ones only go on the end, repeats
  // included, so a position read up to earlier still marks the same place.
  void Accept(LocalDay day, std::string url, std::string target = "interface") {
    File& file = m_files[{target, day}];
    file.urls.push_back(std::move(url));
  }
  void Forget(LocalDay day, std::string target = "interface") { m_files.erase({target, day}); }
  // Counts calls of Read alone, not of Files, so a test can tell a file that was merely listed
  // from one that was opened.
  int reads = 0;

  // The size is the number of addresses, the same unit Read uses for its positions. Two accepted
  // addresses give size 2, and a third makes it 3, which is how growth shows.
  std::vector<LedgerFile> Files() override {
    std::vector<LedgerFile> files;
    for (const auto& [key, file] : m_files) {
      files.push_back({.name = key.first + "-" + DayText(key.second),
                       .targetName = key.first,
                       .day = key.second,
                       .size = static_cast<std::int64_t>(file.urls.size())});
    }
    return files;
  }
  // One "byte" per address.
  std::optional<Entries> Read(const LedgerFile& ledger, std::int64_t from) override {
    ++reads;
    // A target and day that Files did not list, or that Forget has dropped, makes at() throw.
    const File& file = m_files.at({ledger.targetName, ledger.day});
    Entries entries;
    // The start must lie between 0 and the number of addresses. With two addresses, from = 1 gives
    // the second alone and from = 2 gives none; end is 2 in both cases, the place where the next
    // reading would start.
    entries.urls.assign(file.urls.begin() + from, file.urls.end());
    entries.end = static_cast<std::int64_t>(file.urls.size());
    return entries;
  }

 private:
  struct File {
    std::vector<std::string> urls;
  };
  std::map<std::pair<std::string, LocalDay>, File> m_files;
};

class SiteHistoryTest : public ::testing::Test {
 protected:
  // The history is moved out to the caller, so m_lastOpened keeps only the facts of the opening,
  // such as ledgersTakenIn and movedAside. A result that is not kept, as in
  // ASSERT_TRUE(OpenHistory()), is closed again at the end of that statement. On failure null
  // comes back and m_lastOpened still describes the opening before.
  std::unique_ptr<SiteHistory> OpenHistory() {
    Result<SiteHistory::Opened> opened = SiteHistory::Open(m_temp.Path(), m_files);
    EXPECT_TRUE(opened) << (opened ? "" : opened.Error().message);
    if (!opened) return nullptr;
    m_lastOpened = std::move(*opened);
    return std::move(m_lastOpened.history);
  }
  // Spells the name out a second time so that tests can write the file before any history exists.
  // The first fixture test holds it against the path the history itself reports.
  fs::path File() const { return m_temp.Path() / "corvanel-history.sqlite3"; }

  // Asks for a batch of one, so front() is the answer for that address. A failed lookup is
  // reported and gives an empty state, which lets the test run on to its other checks.
  SiteHistory::AddressState State(SiteHistory& history, TargetId target, std::string_view url) {
    const std::string_view urls[] = {url};
    Result<std::vector<SiteHistory::AddressState>> states = history.Lookup(target, urls);
    EXPECT_TRUE(states);
    return states ? states->front() : SiteHistory::AddressState{};
  }

  // Declared first and so destroyed last. A history held in a test's local variable is closed
  // before any fixture member goes, and therefore before the directory does.
  loopback::TempDir m_temp;
  DayFiles m_files;
  SiteHistory::Opened m_lastOpened;
};

// The port stays, while user name, password, path, query and fragment are cut. Another scheme, a
// relative address or an empty host gives an empty site.
TEST(SiteOfTest, TheOriginInLowerCase) {
  const struct {
    std::string_view url;
    std::string_view site;
  } cases[] = {
      {"https://www.Example.com/a/b?c#d", "https://www.example.com"},
      {"HTTP://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://user:pw@host.cn", "http://host.cn"},
      {"http://host.cn?q=1", "http://host.cn"},
      {"ftp://host.cn/", ""},
      {"/relative/path", ""},
      {"http:///nohost", ""},
  };
  for (const auto& one : cases) EXPECT_EQ(SiteOf(one.url), one.site) << one.url;
}

TEST(LocalDaysTest, DaysAndTextsRoundTrip) {
  EXPECT_EQ(DayFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DayText(DayFromCivil(2024, 2, 29)), "2024-02-29");
  EXPECT_EQ(DayFromText("2024-03-01"), DayFromCivil(2024, 3, 1));
  EXPECT_EQ(DayFromText("1969-12-31"), -1);
  // One case for each way to fail: a day the month lacks, a month past 12, a month of one digit,
  // the wrong separator, and no text.
  for (const std::string_view bad : {"2024-02-30", "2024-13-01", "2024-3-01", "2024/03/01", ""}) {
    EXPECT_FALSE(DayFromText(bad).has_value()) << bad;
  }
  EXPECT_EQ(TimeText(kMarch1Noon + 62), "2024-03-01 12:01:02");
  // A day's end still belongs to that day; if it were the first second of the next one, this would
  // give March 2.
  EXPECT_EQ(DayOf(DayEnd(kMarch1)), kMarch1);
  // Times before 1970 must round down: one second before the epoch is in day -1, where plain
  // integer division would give day 0.
  EXPECT_EQ(DayOf(-1), -1);
}

TEST_F(SiteHistoryTest, ANewHistoryIsOneSharedFileInWalMode) {
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  EXPECT_EQ(history->File(), File());
  EXPECT_TRUE(fs::exists(File()));
  // A second connection while the first is still open. WAL mode is stored in the database file, so
  // this connection sees it without setting it.
  Result<Database> database = Database::Open(File());
  ASSERT_TRUE(database);
  Result<Statement> mode = database->Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode);
  // The outer value is the Result and the inner one tells whether there is a row; Text may be read
  // only after a step that gave one.
  ASSERT_TRUE(*mode->Step());
  EXPECT_EQ(mode->Text(0), "wal");
  EXPECT_EQ(*database->QueryInt("PRAGMA user_version"), SchemaVersion());
}

TEST_F(SiteHistoryTest, AnAcceptanceCountsOnceADayAndTheDayKeepsItsCounts) {
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  const TargetId target = *history->Target("https://s.cn", "interface");
  using V = SiteHistory::Verdict;
  const SiteHistory::Sent batch[] = {
      {.url = "https://s.cn/a", .verdict = V::kAccepted, .lastModified = kMarch1Noon - 3600},
      {.url = "https://s.cn/b", .verdict = V::kRejected, .reason = "not_valid"},
      {.url = "https://s.cn/c", .verdict = V::kFailed, .reason = "no answer"},
  };
  // RecordSent returns an error or nothing, so false means success. The last argument is the quota
  // left after the batch, which comes back below as the day's remain.
  ASSERT_FALSE(history->RecordSent(target, kMarch1Noon, batch, 7));
  // The same address again that day (another run's list): no second acceptance.
  const SiteHistory::Sent again[] = {{.url = "https://s.cn/a"}};
  // No verdict is given, which counts as accepted. The quota of 6 replaces the 7 recorded a minute
  // earlier.
  ASSERT_FALSE(history->RecordSent(target, kMarch1Noon + 60, again, 6));

  const SiteHistory::AddressState a = State(*history, target, "https://s.cn/a");
  EXPECT_TRUE(a.known);
  EXPECT_EQ(a.timesAccepted, 1);
  // The later sending moves the time of the last acceptance although it adds nothing to the count.
  EXPECT_EQ(a.lastAccepted, kMarch1Noon + 60);
  EXPECT_EQ(a.acceptedDay, kMarch1);
  EXPECT_EQ(a.firstSeen, kMarch1Noon);
  EXPECT_EQ(a.lastModified, kMarch1Noon - 3600) << "kept when the second sending knew none";
  const SiteHistory::AddressState b = State(*history, target, "https://s.cn/b");
  EXPECT_TRUE(b.known);
  EXPECT_FALSE(b.lastAccepted.has_value());
  EXPECT_EQ(b.lastSent, kMarch1Noon);
  EXPECT_FALSE(State(*history, target, "https://s.cn/none").known);

  // The next day it counts again.
  ASSERT_FALSE(history->RecordSent(target, kMarch1Noon + kSecondsPerDay, again));
  EXPECT_EQ(State(*history, target, "https://s.cn/a").timesAccepted, 2);

  Result<std::vector<SiteHistory::Day>> days = history->Days(target, kMarch1, kMarch1 + 1);
  ASSERT_TRUE(days);
  ASSERT_EQ(days->size(), 2u);
  EXPECT_EQ((*days)[0].day, kMarch1);
  // Sendings are counted one by one, acceptances once per address and day: three in the first
  // batch and one in the second make 4 sent, but a was accepted twice and counts 1.
  EXPECT_EQ((*days)[0].sent, 4);
  EXPECT_EQ((*days)[0].accepted, 1);
  EXPECT_EQ((*days)[0].remain, 6);
  EXPECT_EQ((*days)[0].remainTime, kMarch1Noon + 60);
  EXPECT_EQ((*days)[1].accepted, 1);
  EXPECT_FALSE((*days)[1].remain.has_value()) << "a day's quota is that day's alone";

  // Both ends of the range are included, so the same day twice asks for that one day. Rejected and
  // failed addresses both appear, grouped by reason; accepted ones do not.
  Result<std::vector<SiteHistory::Failure>> failures = history->Failures(target, kMarch1, kMarch1);
  ASSERT_TRUE(failures);
  ASSERT_EQ(failures->size(), 2u);
  EXPECT_EQ((*failures)[0].reason, "no answer");
  EXPECT_EQ((*failures)[1].reason, "not_valid");
  EXPECT_EQ((*failures)[1].count, 1);
}

TEST_F(SiteHistoryTest, LookupAnswersInTheOrderAsked) {
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  const TargetId target = *history->Target("http://s.cn", "interface");
  const TargetId other = *history->Target("http://s.cn", "indexnow");
  const SiteHistory::Sent sent[] = {{.url = "http://s.cn/m"}, {.url = "http://s.cn/b"}};
  ASSERT_FALSE(history->RecordSent(target, kMarch1Noon, sent));
  // Neither sorted nor in the order recorded, with unknown addresses between the known ones. An
  // answer in table order, or one that skipped the unknown, would put a state at the wrong index.
  const std::string_view asked[] = {"http://s.cn/z", "http://s.cn/m", "http://s.cn/a",
                                    "http://s.cn/b"};
  Result<std::vector<SiteHistory::AddressState>> states = history->Lookup(target, asked);
  ASSERT_TRUE(states);
  ASSERT_EQ(states->size(), 4u);
  EXPECT_FALSE((*states)[0].known);
  EXPECT_TRUE((*states)[1].known);
  EXPECT_FALSE((*states)[2].known);
  EXPECT_TRUE((*states)[3].known);
  Result<std::vector<SiteHistory::AddressState>> elsewhere = history->Lookup(other, asked);
  ASSERT_TRUE(elsewhere);
  EXPECT_FALSE((*elsewhere)[1].known) << "each target has its own rows";
}

TEST_F(SiteHistoryTest, ANewHistoryTakesInEveryDailyFile) {
  m_files.Accept(kMarch1, "http://s.cn/a");
  m_files.Accept(kMarch1, "http://t.cn/x");
  m_files.Accept(kMarch1 + 1, "http://s.cn/a");
  m_files.Accept(kMarch1 + 1, "http://s.cn/b", "indexnow");
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  // A file is one target on one day: interface on March 1 and 2, and indexnow on March 2. The two
  // sites in the first file do not make it two.
  EXPECT_EQ(m_lastOpened.ledgersTakenIn, 3);

  Result<std::vector<SiteHistory::TargetRow>> targets = history->Targets();
  ASSERT_TRUE(targets);
  std::map<std::pair<std::string, std::string>, TargetId> ids;
  for (const auto& row : *targets) ids[{row.site, row.name}] = row.id;
  ASSERT_EQ(ids.size(), 3u) << "per site of the addresses, and target";
  const TargetId sInterface = ids.at({"http://s.cn", "interface"});
  const SiteHistory::AddressState a = State(*history, sInterface, "http://s.cn/a");
  EXPECT_EQ(a.timesAccepted, 2);
  EXPECT_EQ(a.acceptedDay, kMarch1 + 1);
  // A daily file holds the day but no time, so the end of the day stands for the last acceptance
  // and the start of the day for the first sight.
  EXPECT_EQ(a.lastAccepted, DayEnd(kMarch1 + 1));
  EXPECT_EQ(a.firstSeen, DayStart(kMarch1));
  Result<std::vector<SiteHistory::Day>> days = history->Days(sInterface, kMarch1, kMarch1 + 1);
  ASSERT_TRUE(days);
  ASSERT_EQ(days->size(), 2u);
  EXPECT_EQ((*days)[0].accepted, 1);
  EXPECT_EQ((*days)[0].sent, 1) << "what was accepted was sent";
}

TEST_F(SiteHistoryTest, OpeningTakesInOnlyWhatTheFilesGained) {
  m_files.Accept(kMarch1, "http://s.cn/a");
  ASSERT_TRUE(OpenHistory());
  // The first opening had to read the file, so the count starts again from zero for the second.
  m_files.reads = 0;
  ASSERT_TRUE(OpenHistory());
  EXPECT_EQ(m_files.reads, 0) << "nothing new";

  // A run that appended and was killed before its history write.
  m_files.Accept(kMarch1, "http://s.cn/b");
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  // The file now has size 2 where 1 was taken in before, and that difference alone causes the
  // reading.
  EXPECT_EQ(m_files.reads, 1);
  const TargetId target = *history->Target("http://s.cn", "interface");
  EXPECT_EQ(State(*history, target, "http://s.cn/b").timesAccepted, 1);
  Result<std::vector<SiteHistory::Day>> days = history->Days(target, kMarch1, kMarch1);
  ASSERT_TRUE(days);
  ASSERT_EQ(days->size(), 1u);
  EXPECT_EQ(days->front().accepted, 2);
}

TEST_F(SiteHistoryTest, AnAcceptanceWrittenByTheRunIsNotCountedAgainFromItsFile) {
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  const TargetId target = *history->Target("http://s.cn", "interface");
  const SiteHistory::Sent sent[] = {{.url = "http://s.cn/a"}};
  ASSERT_FALSE(history->RecordSent(target, kMarch1Noon, sent));
  m_files.Accept(kMarch1, "http://s.cn/a");  // the same step's append
  // The new history is opened before the assignment closes the old one, so for a moment two
  // connections share the file. Opening finds a daily file it has not taken in, holding an address
  // already accepted that day.
  history = OpenHistory();
  ASSERT_TRUE(history);
  const SiteHistory::AddressState a = State(*history, target, "http://s.cn/a");
  EXPECT_EQ(a.timesAccepted, 1);
  // The file alone would give the end of the day, which is later than noon, so taking the later of
  // the two times would lose the exact one.
  EXPECT_EQ(a.lastAccepted, kMarch1Noon) << "the run's own time is kept";
  EXPECT_EQ(history->Days(target, kMarch1, kMarch1)->front().accepted, 1);
}

TEST_F(SiteHistoryTest, RebuildTwiceGivesTheSameHistoryAndKeepsWhatFilesDoNotHold) {
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  const TargetId target = *history->Target("http://s.cn", "interface");
  using V = SiteHistory::Verdict;
  const SiteHistory::Sent sent[] = {{.url = "http://s.cn/a"},
                                    {.url = "http://s.cn/b", .verdict = V::kRejected}};
  ASSERT_FALSE(history->RecordSent(target, kMarch1Noon, sent, 40));
  m_files.Accept(kMarch1, "http://s.cn/a");
  m_files.Accept(kMarch1 + 1, "http://s.cn/c");

  // Puts the answers into five rows of text: times accepted, last accepted and last sent for three
  // addresses, then sent, accepted and remain for two days, with -1 for no value. A failed query
  // leaves the list short, which the comparison with the expected rows catches.
  const auto snapshot = [&] {
    std::vector<std::string> rows;
    const std::string_view urls[] = {"http://s.cn/a", "http://s.cn/b", "http://s.cn/c"};
    const Result<std::vector<SiteHistory::AddressState>> states = history->Lookup(target, urls);
    if (!states) return rows;
    for (const auto& state : *states) {
      rows.push_back(std::to_string(state.timesAccepted) + "/" +
                     std::to_string(state.lastAccepted.value_or(-1)) + "/" +
                     std::to_string(state.lastSent.value_or(-1)));
    }
    const Result<std::vector<SiteHistory::Day>> days = history->Days(target, kMarch1, kMarch1 + 1);
    if (!days) return rows;
    for (const auto& day : *days) {
      rows.push_back(std::to_string(day.sent) + "/" + std::to_string(day.accepted) + "/" +
                     std::to_string(day.remain.value_or(-1)));
    }
    return rows;
  };
  Result<SiteHistory::Opened> first = history->Rebuild(m_files);
  ASSERT_TRUE(first) << first.Error().message;
  EXPECT_EQ(first->ledgersTakenIn, 2);
  const std::vector<std::string> once = snapshot();
  ASSERT_TRUE(history->Rebuild(m_files));
  EXPECT_EQ(snapshot(), once);
  // Address a now has the file's end of day as its acceptance but keeps the run's noon as its
  // sending. The rejected b is in no file and survives from the run. Address c comes from its file
  // alone, so it has no sending time. March 1 keeps 2 sent and its quota of 40; March 2 has one
  // acceptance and no quota.
  const std::vector<std::string> expected = {
      "1/" + std::to_string(DayEnd(kMarch1)) + "/" + std::to_string(kMarch1Noon),
      "0/-1/" + std::to_string(kMarch1Noon), "1/" + std::to_string(DayEnd(kMarch1 + 1)) + "/-1",
      "2/1/40", "1/1/-1"};
  EXPECT_EQ(once, expected);

  // An acceptance whose file is gone is forgotten: the files are the ledger.
  m_files.Forget(kMarch1 + 1);
  ASSERT_TRUE(history->Rebuild(m_files));
  EXPECT_EQ(State(*history, target, "http://s.cn/c").timesAccepted, 0);
}

TEST_F(SiteHistoryTest, ADamagedFileIsMovedAsideAndMadeAgainFromTheFiles) {
  m_files.Accept(kMarch1, "http://s.cn/a");
  // Lacks the header that an SQLite database starts with, so it cannot be read as one at all.
  const std::string garbage(8192, 'x');
  ASSERT_TRUE(loopback::WriteFileBytes(File(), garbage));
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  ASSERT_TRUE(m_lastOpened.movedAside.has_value());
  EXPECT_EQ(m_lastOpened.movedAside->filename(), "corvanel-history.damaged-1.sqlite3");
  EXPECT_TRUE(loopback::ReadFileBytes(*m_lastOpened.movedAside) == garbage) << "kept as it was";
  EXPECT_EQ(m_lastOpened.ledgersTakenIn, 1);
  const TargetId target = *history->Target("http://s.cn", "interface");
  EXPECT_EQ(State(*history, target, "http://s.cn/a").timesAccepted, 1);

  // A second damaged file takes the next name.
  history.reset();
  ASSERT_TRUE(loopback::WriteFileBytes(File(), garbage));
  ASSERT_TRUE(OpenHistory());
  EXPECT_EQ(m_lastOpened.movedAside->filename(), "corvanel-history.damaged-2.sqlite3");
}

TEST_F(SiteHistoryTest, ACutShortHistoryIsMovedAsideToo) {
  {
    auto history = OpenHistory();
    ASSERT_TRUE(history);
    const TargetId target = *history->Target("http://s.cn", "interface");
    std::vector<std::string> urls;
    // Enough rows to fill many pages, so that half of the file is still a sizeable piece of a
    // database.
    for (int i = 0; i < 2000; ++i) urls.push_back("http://s.cn/page-" + std::to_string(i));
    std::vector<SiteHistory::Sent> sent;
    for (const std::string& url : urls) sent.push_back({.url = url});
    ASSERT_FALSE(history->RecordSent(target, kMarch1Noon, sent));
  }  // the last connection's close puts the log into the file
  std::string bytes = loopback::ReadFileBytes(File());
  ASSERT_GT(bytes.size(), 32768u);
  // The header at the start survives, unlike in the test above, so the damage lies in the missing
  // pages rather than in an unknown format.
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(loopback::WriteFileBytes(File(), bytes));
  // Only page-7 is in a daily file. That page-8 is unknown afterwards shows the new history was
  // made from the files, not from what was left of the old one.
  m_files.Accept(kMarch1, "http://s.cn/page-7");
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  EXPECT_TRUE(m_lastOpened.movedAside.has_value());
  const TargetId target = *history->Target("http://s.cn", "interface");
  EXPECT_EQ(State(*history, target, "http://s.cn/page-7").timesAccepted, 1);
  EXPECT_FALSE(State(*history, target, "http://s.cn/page-8").known);
}

TEST_F(SiteHistoryTest, AHistoryOfANewerSchemaIsLeftAlone) {
  {
    Result<Database> database = Database::Open(File());
    ASSERT_TRUE(database);
    // Far above SchemaVersion(), as a later program would leave it. The connection closes with the
    // block, so the bytes read next are the final ones.
    ASSERT_FALSE(database->Execute("PRAGMA user_version = 999"));
  }
  const std::string before = loopback::ReadFileBytes(File());
  // Calls Open directly because OpenHistory would report the expected error as a test failure.
  Result<SiteHistory::Opened> opened = SiteHistory::Open(m_temp.Path(), m_files);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.Error().code, HistoryError::Code::kNewerSchema);
  EXPECT_TRUE(loopback::ReadFileBytes(File()) == before) << "the file is unchanged";
}

TEST_F(SiteHistoryTest, EveryStepFromTheFirstGivesTodaysSchema) {
  // Lists type and name of the tables, indexes and the like, sorted by name so that the order of
  // creation does not matter. SQLite's own objects, whose names start with sqlite_, are left out.
  const auto schemaOf = [](Database& database) {
    Result<Statement> rows = database.Prepare(
        "SELECT type, name, sql FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
    std::string schema;
    while (*rows->Step()) {
      schema += std::string(rows->Text(0)) + " " + std::string(rows->Text(1)) + "\n";
    }
    return schema;
  };
  Result<Database> stepwise = Database::Open(m_temp.Path() / "stepwise.sqlite3");
  ASSERT_TRUE(stepwise);
  for (int version = 1; version <= SchemaVersion(); ++version) {
    // Given a version, Migrate stops there, so each turn runs one step on the result of the one
    // before. Without a version, as below, it goes the whole way in one call.
    ASSERT_FALSE(Migrate(*stepwise, version));
    EXPECT_EQ(*stepwise->QueryInt("PRAGMA user_version"), version);
  }
  Result<Database> direct = Database::Open(m_temp.Path() / "direct.sqlite3");
  ASSERT_TRUE(direct);
  ASSERT_FALSE(Migrate(*direct));
  EXPECT_EQ(schemaOf(*stepwise), schemaOf(*direct));
  EXPECT_NE(schemaOf(*direct).find("table addresses"), std::string::npos);
}

// Writers on connections of their own, as the window and runs are: every row
// of each arrives.
TEST_F(SiteHistoryTest, WritersAtOnceLoseNoRow) {
  // Makes the file and its schema before the threads start, so that they compete over rows and not
  // over creating the database.
  ASSERT_TRUE(OpenHistory());
  constexpr int kWriters = 3;
  constexpr int kRows = 300;
  std::vector<std::thread> writers;
  // One element for each thread and none shared, so no lock is needed; the main thread reads them
  // only after the joins.
  std::vector<int> failures(kWriters, 0);
  for (int writer = 0; writer < kWriters; ++writer) {
    // The number is captured by value because the loop goes on changing its variable while the
    // thread runs.
    writers.emplace_back([&, writer] {
      // A reader of its own, since DayFiles has no lock and the fixture's would be shared between
      // threads.
      DayFiles none;
      Result<SiteHistory::Opened> opened = SiteHistory::Open(m_temp.Path(), none);
      if (!opened) {
        failures[writer] = kRows;
        return;
      }
      SiteHistory& history = *opened->history;
      const TargetId target = *history.Target("http://s.cn", "interface");
      for (int row = 0; row < kRows; ++row) {
        // Writer and row make the address unique, so none is taken for a repeat of the same day
        // and the total must be 3 * 300 = 900.
        const std::string url = "http://s.cn/" + std::to_string(writer) + "/" + std::to_string(row);
        const SiteHistory::Sent sent[] = {{.url = url}};
        if (history.RecordSent(target, kMarch1Noon + row, sent)) ++failures[writer];
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
  auto history = OpenHistory();
  ASSERT_TRUE(history);
  const TargetId target = *history->Target("http://s.cn", "interface");
  Result<std::vector<SiteHistory::Day>> days = history->Days(target, kMarch1, kMarch1);
  ASSERT_TRUE(days);
  EXPECT_EQ(days->front().accepted, kWriters * kRows);
  EXPECT_EQ(days->front().sent, kWriters * kRows);
}

}  // namespace
}  // namespace corvanel::history
