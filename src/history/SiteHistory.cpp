/*
 * Keeps, in SQLite, what was sent to each target, what became of it and what still waits.
 * Acceptances arrive in two ways: RecordSent writes them as they happen, and TakeIn reads them
 * from the daily files, at opening or in Rebuild. Both count an address at most once a day by
 * comparing accepted_day, so the same acceptance met on both ways is not counted twice. Writes
 * that belong together share a transaction, and the frequent statements are prepared once and kept
 * by slot, so they are shared between calls and must be reset before they are bound again.
 */
#include "history/SiteHistory.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <system_error>
#include <utility>

#include "history/Schema.h"
#include "text/Paths.h"

namespace corvanel::history {
namespace fs = std::filesystem;
namespace {

// The statements a history keeps prepared, by slot.
enum Slot : int {
  // A slot is an index into m_statements and stands for one SQL text; see Cached.
  kSelectAccepted,
  kUpsertAccepted,
  kAcceptedAgain,
  kUpsertNotAccepted,
  kUpsertDay,
  kUpsertFailure,
  kSelectAddress,
  kImportAccepted,
  kAddDayAccepted,
  kUpsertWaiting,
  kLeaveBacklog,
  // Stays last, as it sizes m_statements.
  kSlotCount
};

// Indexed by the verdict's value, so the order must follow the enumerators of Verdict. The words
// are stored in last_outcome.
constexpr std::string_view kVerdictNames[] = {"accepted", "rejected", "failed"};

std::string_view VerdictName(SiteHistory::Verdict verdict) {
  return kVerdictNames[static_cast<int>(verdict)];
}

// Goes through BacklogReasonName, so the stored words are spelled in one place. A text that
// matches none of the three becomes kNone.
BacklogReason BacklogFromName(std::string_view name) {
  for (const BacklogReason reason :
       {BacklogReason::kOverQuota, BacklogReason::kCap, BacklogReason::kDeferred}) {
    if (BacklogReasonName(reason) == name) return reason;
  }
  return BacklogReason::kNone;
}

// ASCII letters alone, whatever the locale, so that a site gets the same spelling on every
// machine.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first free name beside `file` for a damaged copy of it:
// corvanel-history.damaged-1.sqlite3, -2 ...
fs::path DamagedName(const fs::path& file) {
  const fs::path stem = file.stem();
  const fs::path extension = file.extension();
  for (int number = 1;; ++number) {
    fs::path candidate = file.parent_path() /
                         (stem.native() + fs::path(".damaged-" + std::to_string(number)).native() +
                          extension.native());
    std::error_code error;
    // On POSIX a rename replaces an existing file, so a name already in use is passed over and an
    // earlier damaged copy survives. With -1 taken, the next copy becomes -2.
    if (!fs::exists(candidate, error) && !error) return candidate;
  }
}

// Moves a damaged history and its write-ahead log aside; its shared-memory
// index is only a cache and goes.
Result<fs::path> MoveAside(const fs::path& file) {
  // The database goes first: if that rename fails, the log has not been touched and the pair is
  // still together.
  const fs::path aside = DamagedName(file);
  std::error_code error;
  fs::rename(file, aside, error);
  if (error) {
    return HistoryError{HistoryError::Code::kDamaged,
                        "the site history " + text::PathToUtf8(file) +
                            " is damaged and cannot be moved aside: " + error.message()};
  }
  const auto sibling = [](const fs::path& path, std::string_view suffix) {
    return fs::path(path.native() + fs::path(std::string(suffix)).native());
  };
  std::error_code ignored;
  // SQLite finds a log by the database's name plus "-wal". Renamed along, it still belongs to the
  // damaged copy, and the new database made under the old name does not meet a foreign log.
  if (fs::exists(sibling(file, "-wal"), ignored)) {
    fs::rename(sibling(file, "-wal"), sibling(aside, "-wal"), ignored);
  }
  fs::remove(sibling(file, "-shm"), ignored);
  return aside;
}

// The timeout is set first, so that the statements after it already wait for other processes
// instead of failing at once.
Problem Configure(Database& database) {
  database.SetBusyTimeout(SiteHistory::kBusyTimeoutMilliseconds);
  // A newer program's file is not even switched to WAL: it is left as it is.
  Result<std::int64_t> version = database.QueryInt("PRAGMA user_version");
  if (!version) return version.Error();
  // For such a version Migrate takes no step and returns the kNewerSchema problem, so its message
  // is written in one place.
  if (*version > SchemaVersion()) return Migrate(database);
  // WAL: readers never wait for a writer, and the window and the runs write
  // one short transaction at a time. A commit then needs no sync of its own:
  // what the system has when the machine fails is at worst the last commits,
  // and the daily files hold those.
  if (Problem problem = database.Execute("PRAGMA journal_mode = WAL")) return problem;
  return database.Execute("PRAGMA synchronous = NORMAL");
}

// Every row of `statement`, its parameters bound in order to `values`, as
// `read` makes each.
template <typename T, typename Read, typename... Values>
Result<std::vector<T>> Rows(Result<Statement> statement, Read read, Values... values) {
  // Taking the Result itself lets callers pass Prepare's return straight in; a failed preparation
  // comes out here.
  if (!statement) return statement.Error();
  // The fold runs from left to right, so the first value becomes ?1, the second ?2. An error in a
  // later row gives up the rows read before it.
  int index = 0;
  (statement->Bind(++index, values), ...);
  std::vector<T> rows;
  for (;;) {
    Result<bool> row = statement->Step();
    if (!row) return row.Error();
    if (!*row) return rows;
    rows.push_back(read(*statement));
  }
}

}  // namespace

std::string SiteOf(std::string_view url) {
  std::string site;
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return site;
  for (const char c : url.substr(0, colon)) site.push_back(Lower(c));
  if (site != "http" && site != "https") return {};
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The last @ ends the user part, so one inside that part does not cut the host short.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.empty()) return {};
  site += "://";
  for (const char c : authority) site.push_back(Lower(c));
  return site;
}

// These words are stored in addresses.backlog. After a change of one, rows written earlier would
// read back as kNone.
std::string_view BacklogReasonName(BacklogReason reason) {
  switch (reason) {
    case BacklogReason::kOverQuota:
      return "over-quota";
    case BacklogReason::kCap:
      return "cap";
    case BacklogReason::kDeferred:
      return "deferred";
    case BacklogReason::kNone:
      break;
  }
  return {};
}

// Every slot starts empty; Cached fills it at the first use.
SiteHistory::SiteHistory(Database database, fs::path file)
    : m_database(std::move(database)), m_file(std::move(file)), m_statements(kSlotCount) {}

SiteHistory::~SiteHistory() {
  // The statements go before the connection.
  m_statements.clear();
}

// Opens or makes the history and brings it level with the daily files. A new file is filled by the
// callback in Migrate, an existing one by the transaction after it. If the file proves damaged at
// any point, it is moved aside and a second round starts with a new one, which the daily files
// fill again as far as acceptances go.
Result<SiteHistory::Opened> SiteHistory::Open(const fs::path& folder, LedgerReader& ledgers) {
  const fs::path file = folder / fs::path(std::string(kFileName));
  Opened opened;
  for (int round = 0;; ++round) {
    Result<Database> database = Database::Open(file);
    if (!database) return database.Error();
    std::unique_ptr<SiteHistory> history(new SiteHistory(std::move(*database), file));
    Problem problem = Configure(history->m_database);
    // Set by the callback, so it tells whether this process made the schema. If another one made
    // it in the meantime, this stays false and the files are taken in as for an existing history.
    bool created = false;
    if (!problem) {
      // A new file is filled in the transaction that makes its schema.
      problem = Migrate(history->m_database, SchemaVersion(), [&]() {
        created = true;
        return history->TakeIn(ledgers, true, opened);
      });
    }
    if (!problem && !created) {
      // Begun before TakeIn reads the remembered sizes, so that two processes opening at once do
      // not both add the same new entries.
      Result<Transaction> transaction = Transaction::Begin(history->m_database);
      if (!transaction) {
        problem = transaction.Error();
      } else {
        problem = history->TakeIn(ledgers, false, opened);
        if (!problem) problem = transaction->Commit();
      }
    }
    if (!problem) {
      opened.history = std::move(history);
      return opened;
    }
    // Damage is answered by one new start. A busy, newer or unreachable file is reported and stays
    // where it is, and so does a second damaged one.
    if (problem->code != HistoryError::Code::kDamaged || round > 0) return *problem;
    history.reset();  // closed before it is moved
    Result<fs::path> aside = MoveAside(file);
    if (!aside) return aside.Error();
    // The failed round may already have counted files and noted unreadable ones; those belong to
    // the file that was moved.
    opened = Opened{};
    opened.movedAside = std::move(*aside);
  }
}

// Counts the acceptances anew from the daily files. What was sent, the failures, the quotas and
// the backlog are not reset, because the files supply acceptances alone and could not bring the
// rest back.
Result<SiteHistory::Opened> SiteHistory::Rebuild(LedgerReader& ledgers) {
  Opened opened;
  Result<Transaction> transaction = Transaction::Begin(m_database);
  if (!transaction) return transaction.Error();
  // accepted_day must become NULL as well: ImportAccepted passes over a day that is not later than
  // it, so the old value would keep the files from being counted.
  if (Problem problem = m_database.Execute(
          "UPDATE addresses SET last_accepted = NULL, accepted_day = NULL, times_accepted = 0 "
          "WHERE accepted_day IS NOT NULL OR times_accepted <> 0;"
          "UPDATE days SET accepted = 0 WHERE accepted <> 0;"
          "DELETE FROM ledgers;")) {
    return *problem;
  }
  if (Problem problem = TakeIn(ledgers, true, opened)) return *problem;
  if (Problem problem = transaction->Commit()) return *problem;
  return opened;
}

// Begins no transaction; the caller must have one open, so that the counts and the remembered
// sizes are committed together. Otherwise a stop between the two could leave entries counted but
// not remembered as read. With `all`, no size counts as known and each file is read from its
// start.
Problem SiteHistory::TakeIn(LedgerReader& ledgers, bool all, Opened& opened) {
  std::map<std::string, std::int64_t, std::less<>> known;
  if (!all) {
    Result<std::vector<std::pair<std::string, std::int64_t>>> sizes =
        Rows<std::pair<std::string, std::int64_t>>(
            m_database.Prepare("SELECT file, size FROM ledgers"),
            [](const Statement& row) { return std::pair(std::string(row.Text(0)), row.Int(1)); });
    if (!sizes) return sizes.Error();
    known.insert(sizes->begin(), sizes->end());
  }
  // The order matters to ImportAccepted: with day 20 taken in before day 19, an address in both
  // would be counted for day 20 and then passed over for day 19.
  std::vector<LedgerFile> files = ledgers.Files();
  // Oldest first: an acceptance counts on the first day that holds it.
  std::stable_sort(files.begin(), files.end(),
                   [](const LedgerFile& a, const LedgerFile& b) { return a.day < b.day; });
  Result<Statement> remember = m_database.Prepare(
      "INSERT INTO ledgers(file, size) VALUES(?1, ?2) "
      "ON CONFLICT(file) DO UPDATE SET size = excluded.size");
  if (!remember) return remember.Error();
  for (const LedgerFile& file : files) {
    // With 400 bytes remembered, a file of 400 is skipped, one of 650 is read from byte 400, and
    // one of 300 from byte 0. A file not yet known is read even when it is empty.
    const auto found = known.find(file.name);
    const std::int64_t before = found != known.end() ? found->second : 0;
    if (found != known.end() && file.size == before) continue;
    // A file that shrank was edited by hand: read whole (taking in is idempotent).
    const std::int64_t from = file.size < before ? 0 : before;
    std::optional<LedgerReader::Entries> entries = ledgers.Read(file, from);
    if (!entries.has_value()) {
      // Its size is not remembered, so the next opening tries it again; the other files are still
      // taken in.
      opened.unreadable.push_back(file.name);
      continue;
    }
    if (Problem problem = ImportAccepted(file, entries->urls)) return problem;
    // What is remembered is the end that Read reports, not the listed size. If the two differ, the
    // next opening sees a changed size and goes on from that end.
    remember->Bind(1, std::string_view(file.name)).Bind(2, entries->end);
    if (Problem problem = remember->Run()) return problem;
    ++opened.ledgersTakenIn;
  }
  // A day's acceptances were all sent that day, whatever else is known.
  return m_database.Execute("UPDATE days SET sent = accepted WHERE sent < accepted");
}

// Adds one daily file's acceptances to the addresses and to the day's count, inside the caller's
// transaction. An address found in the files of days 10 and 12 gets times_accepted 2; meeting day
// 10 or 12 again changes nothing, which is what makes a second reading of a file harmless to the
// counts.
Problem SiteHistory::ImportAccepted(const LedgerFile& file, const std::vector<std::string>& urls) {
  Result<Statement*> select =
      Cached(kSelectAccepted, "SELECT accepted_day FROM addresses WHERE target = ?1 AND url = ?2");
  if (!select) return select.Error();
  // Known only by its day: it took place at the day's end, as far as a later
  // modification is concerned.
  Result<Statement*> upsert =
      Cached(kImportAccepted,
             "INSERT INTO addresses(target, url, first_seen, last_accepted, accepted_day, "
             "times_accepted, last_outcome) VALUES(?1, ?2, ?3, ?4, ?5, 1, 'accepted') "
             "ON CONFLICT(target, url) DO UPDATE SET first_seen = MIN(first_seen, ?3), "
             "last_accepted = ?4, accepted_day = ?5, times_accepted = times_accepted + 1, "
             "last_outcome = CASE WHEN last_sent > ?4 THEN last_outcome ELSE 'accepted' END, "
             "last_reason = CASE WHEN last_sent > ?4 THEN last_reason ELSE NULL END, "
             "backlog = CASE WHEN backlog_since <= ?4 THEN NULL ELSE backlog END, "
             "backlog_since = CASE WHEN backlog_since <= ?4 THEN NULL ELSE backlog_since END");
  // ?4 is the day's last second. An address sent after it keeps its later outcome and reason, and
  // one that began to wait after it stays in the backlog. Where last_sent is NULL the comparison
  // is not true, so the outcome becomes 'accepted'. SQLite computes all the new values from the
  // old row, so clearing backlog does not disturb the CASE for backlog_since.
  if (!upsert) return upsert.Error();
  Result<Statement*> addDay =
      Cached(kAddDayAccepted,
             "INSERT INTO days(target, day, sent, accepted) VALUES(?1, ?2, ?3, ?3) "
             "ON CONFLICT(target, day) DO UPDATE SET accepted = accepted + ?3");
  // For a day that has a row, accepted alone grows, as RecordSent may have counted the sending
  // already. The last statement of TakeIn raises sent where it is then too low.
  if (!addDay) return addDay.Error();

  // One file can hold addresses of several sites. The target's id is fetched at a site's first
  // address and kept here beside the number of its new acceptances.
  std::map<std::string, std::pair<TargetId, std::int64_t>, std::less<>> targets;  // by site
  for (const std::string& url : urls) {
    const std::string site = SiteOf(url);
    if (site.empty()) continue;  // no address a target takes
    auto found = targets.find(site);
    if (found == targets.end()) {
      Result<TargetId> id = TargetInTransaction(site, file.targetName);
      if (!id) return id.Error();
      found = targets.emplace(site, std::pair{*id, std::int64_t{0}}).first;
    }
    const TargetId target = found->second.first;
    Statement& row = **select;
    row.Bind(1, target).Bind(2, std::string_view(url));
    Result<bool> has = row.Step();
    if (!has) return has.Error();
    // Read before the reset, after which the row is gone. The reset is needed before the next
    // address can be bound.
    const std::optional<LocalDay> acceptedDay = *has ? row.OptionalInt(0) : std::nullopt;
    row.Reset();
    // Taken in already, or accepted on a later day: nothing new.
    if (acceptedDay.has_value() && *acceptedDay >= file.day) continue;
    (*upsert)
        ->Bind(1, target)
        .Bind(2, std::string_view(url))
        .Bind(3, DayStart(file.day))
        .Bind(4, DayEnd(file.day))
        .Bind(5, file.day);
    if (Problem problem = (*upsert)->Run()) return problem;
    ++found->second.second;
  }
  for (const auto& [site, counted] : targets) {
    // The day grows by the new acceptances alone: of three addresses with one known already, it
    // gets 2. A site with nothing new gets no row.
    if (counted.second == 0) continue;
    (*addDay)->Bind(1, counted.first).Bind(2, file.day).Bind(3, counted.second);
    if (Problem problem = (*addDay)->Run()) return problem;
  }
  return std::nullopt;
}

Result<TargetId> SiteHistory::Target(std::string_view site, std::string_view name) {
  return TargetInTransaction(site, name);
}

// Inserts if need be and then selects, so the id is found whether the row is new, was there before
// or was just made by another process. The site is compared as given: it must have the form SiteOf
// returns to meet the rows made from the daily files.
Result<TargetId> SiteHistory::TargetInTransaction(std::string_view site, std::string_view name) {
  Result<Statement> insert =
      m_database.Prepare("INSERT INTO targets(site, name) VALUES(?1, ?2) ON CONFLICT DO NOTHING");
  if (!insert) return insert.Error();
  insert->Bind(1, site).Bind(2, name);
  if (Problem problem = insert->Run()) return *problem;
  Result<Statement> select =
      m_database.Prepare("SELECT id FROM targets WHERE site = ?1 AND name = ?2");
  if (!select) return select.Error();
  select->Bind(1, site).Bind(2, name);
  Result<bool> row = select->Step();
  if (!row) return row.Error();
  if (!*row) return HistoryError{HistoryError::Code::kFailed, "a target could not be made"};
  return select->Int(0);
}

// Records one batch: each address's state, the day's totals and the failures by reason. The
// statements are prepared before the transaction begins, so the write lock is not held while SQL
// is compiled.
Problem SiteHistory::RecordSent(TargetId target, LocalSeconds time, std::span<const Sent> sent,
                                std::optional<std::int64_t> remain) {
  // An empty batch with a quota goes on; RecordRemain depends on that.
  if (sent.empty() && !remain.has_value()) return std::nullopt;
  const LocalDay day = DayOf(time);
  // A first acceptance that day: the row made, or counted once more. One
  // statement for the common case: when it changes nothing, the address was
  // accepted that day already, and only its times are written.
  Result<Statement*> accepted = Cached(
      kUpsertAccepted,
      "INSERT INTO addresses(target, url, first_seen, last_sent, last_accepted, accepted_day, "
      "times_accepted, last_outcome, lastmod) VALUES(?1, ?2, ?3, ?3, ?3, ?4, 1, 'accepted', ?5) "
      "ON CONFLICT(target, url) DO UPDATE SET last_sent = ?3, last_accepted = ?3, "
      "accepted_day = ?4, times_accepted = times_accepted + 1, last_outcome = 'accepted', "
      "last_reason = NULL, lastmod = COALESCE(?5, lastmod), backlog = NULL, backlog_since = NULL "
      "WHERE accepted_day IS NULL OR accepted_day < ?4");
  if (!accepted) return accepted.Error();
  // Runs when the statement above changed no row. MAX keeps last_accepted from going back when a
  // batch with an earlier time is recorded late.
  Result<Statement*> again = Cached(
      kAcceptedAgain,
      "UPDATE addresses SET last_sent = ?3, last_accepted = MAX(last_accepted, ?3), "
      "last_outcome = 'accepted', last_reason = NULL, lastmod = COALESCE(?4, lastmod), "
      "backlog = NULL, backlog_since = NULL WHERE target = ?1 AND url = ?2");
  if (!again) return again.Error();
  // The acceptance columns are left out on purpose: a later rejection does not undo that the
  // address was once accepted. The backlog is cleared because the address has now been sent; if it
  // must wait again, RecordBacklog puts it back.
  Result<Statement*> notAccepted =
      Cached(kUpsertNotAccepted,
             "INSERT INTO addresses(target, url, first_seen, last_sent, last_outcome, last_reason, "
             "lastmod) VALUES(?1, ?2, ?3, ?3, ?4, ?5, ?6) "
             "ON CONFLICT(target, url) DO UPDATE SET last_sent = ?3, last_outcome = ?4, "
             "last_reason = ?5, lastmod = COALESCE(?6, lastmod), backlog = NULL, "
             "backlog_since = NULL");
  if (!notAccepted) return notAccepted.Error();
  Result<Statement*> upsertDay =
      Cached(kUpsertDay,
             "INSERT INTO days(target, day, sent, accepted, remain, remain_time) "
             "VALUES(?1, ?2, ?3, ?4, ?5, CASE WHEN ?5 IS NULL THEN NULL ELSE ?6 END) "
             "ON CONFLICT(target, day) DO UPDATE SET sent = sent + ?3, accepted = accepted + ?4, "
             "remain = COALESCE(?5, remain), remain_time = CASE WHEN ?5 IS NULL THEN remain_time "
             "ELSE ?6 END");
  // Without a new quota, remain and remain_time both keep their values, so the time always belongs
  // to the number beside it.
  if (!upsertDay) return upsertDay.Error();
  Result<Statement*> upsertFailure = Cached(
      kUpsertFailure,
      "INSERT INTO failures(target, day, reason, count, last_time) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(target, day, reason) DO UPDATE SET count = count + ?4, last_time = ?5");
  if (!upsertFailure) return upsertFailure.Error();

  // Inside Together a transaction is already open, and SQLite does not allow a second BEGIN in it.
  // This then stays empty and the outer one commits.
  std::optional<Transaction> transaction;
  if (!m_together) {
    Result<Transaction> begun = Transaction::Begin(m_database);
    if (!begun) return begun.Error();
    transaction.emplace(std::move(*begun));
  }
  // The day counts all sendings but only first acceptances: five sent, four of them accepted and
  // one of those four accepted earlier that day, adds 5 to sent and 3 to accepted.
  std::int64_t newlyAccepted = 0;
  // The keys are views of the reasons in `sent` or of the fixed verdict names; both outlive the
  // map.
  std::map<std::string_view, std::int64_t> failures;
  for (const Sent& one : sent) {
    if (one.verdict == Verdict::kAccepted) {
      (*accepted)
          ->Bind(1, target)
          .Bind(2, one.url)
          .Bind(3, time)
          .Bind(4, day)
          .Bind(5, one.lastModified);
      if (Problem problem = (*accepted)->Run()) return problem;
      // Must be asked directly after the run, since it speaks of the latest change. An address
      // accepted at 10:00 and again at 15:00 fails the WHERE the second time, so 0 rows change and
      // just its times are written.
      if (m_database.Changes() > 0) {
        ++newlyAccepted;
      } else {
        (*again)->Bind(1, target).Bind(2, one.url).Bind(3, time).Bind(4, one.lastModified);
        if (Problem problem = (*again)->Run()) return problem;
      }
    } else {
      // Three rejections for the same reason become one row with a count of 3. Without a reason,
      // the verdict's name stands in for it here, while last_reason gets the reason as it came.
      ++failures[one.reason.empty() ? VerdictName(one.verdict) : one.reason];
      (*notAccepted)
          ->Bind(1, target)
          .Bind(2, one.url)
          .Bind(3, time)
          .Bind(4, VerdictName(one.verdict))
          .Bind(5, one.reason)
          .Bind(6, one.lastModified);
      if (Problem problem = (*notAccepted)->Run()) return problem;
    }
  }
  (*upsertDay)
      ->Bind(1, target)
      .Bind(2, day)
      .Bind(3, static_cast<std::int64_t>(sent.size()))
      .Bind(4, newlyAccepted)
      .Bind(5, remain)
      .Bind(6, time);
  if (Problem problem = (*upsertDay)->Run()) return problem;
  for (const auto& [reason, count] : failures) {
    (*upsertFailure)->Bind(1, target).Bind(2, day).Bind(3, reason).Bind(4, count).Bind(5, time);
    if (Problem problem = (*upsertFailure)->Run()) return problem;
  }
  return transaction.has_value() ? transaction->Commit() : std::nullopt;
}

// Lets several RecordSent and RecordRemain calls share one transaction, and so one commit. Those
// two heed m_together; RecordBacklog and Rebuild begin their own transaction regardless, so they
// must not be called from `writes`. A problem from `writes` is returned before anything is
// committed.
Problem SiteHistory::Together(const std::function<Problem()>& writes) {
  Result<Transaction> transaction = Transaction::Begin(m_database);
  if (!transaction) return transaction.Error();
  m_together = true;
  Problem problem = writes();
  m_together = false;
  if (problem) return problem;
  return transaction->Commit();
}

// An empty batch adds 0 to the day's counts, so the day's row changes in its quota alone, or is
// made with zeros.
Problem SiteHistory::RecordRemain(TargetId target, LocalSeconds time, std::int64_t remain) {
  return RecordSent(target, time, {}, remain);
}

// The result has one state per address, in the order of `urls` and not in the order of the search.
// An address without a row keeps a default state, which tells it apart from a known one that was
// never sent. Addresses given twice are answered twice.
Result<std::vector<SiteHistory::AddressState>> SiteHistory::Lookup(
    TargetId target, std::span<const std::string_view> urls) {
  Result<Statement*> select =
      Cached(kSelectAddress,
             "SELECT first_seen, last_sent, last_accepted, accepted_day, times_accepted, lastmod, "
             "backlog, backlog_since FROM addresses WHERE target = ?1 AND url = ?2");
  if (!select) return select.Error();
  // In key order, so that each look finds its pages where the last one left
  // them: a long list costs one pass over the table's leaves, not a descent
  // from the root through cold pages for every address.
  std::vector<std::size_t> order(urls.size());
  // Sorts positions instead of the addresses: for {"b", "a"} the order is 1, 0, so "a" is looked
  // up first and its state still lands in states[1].
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return urls[a] < urls[b]; });
  std::vector<AddressState> states(urls.size());
  Statement& row = **select;
  // Bound once for all rounds: in SQLite a reset keeps the bound values, so the loop changes ?2
  // alone.
  row.Bind(1, target);
  for (const std::size_t index : order) {
    row.Bind(2, urls[index]);
    Result<bool> has = row.Step();
    if (!has) return has.Error();
    if (*has) {
      AddressState& state = states[index];
      state.known = true;
      state.firstSeen = row.Int(0);
      state.lastSent = row.OptionalInt(1);
      state.lastAccepted = row.OptionalInt(2);
      state.acceptedDay = row.OptionalInt(3);
      state.timesAccepted = row.Int(4);
      state.lastModified = row.OptionalInt(5);
      state.backlog = BacklogFromName(row.Text(6));
      state.backlogSince = row.OptionalInt(7);
    }
    row.Reset();
  }
  return states;
}

// An index of a WITHOUT ROWID table carries the primary key too, so addresses_backlog holds the
// url. Its condition must stay in the query, or SQLite cannot use the partial index.
Result<std::vector<std::string>> SiteHistory::BacklogUrls(TargetId target) {
  // Read from the backlog's own index alone.
  return Rows<std::string>(
      m_database.Prepare("SELECT url FROM addresses WHERE target = ?1 AND backlog IS NOT NULL"),
      [](const Statement& row) { return std::string(row.Text(0)); }, target);
}

// Puts addresses into the backlog, takes others out and stores the day's totals, in one
// transaction. The totals are the caller's numbers and are not checked against the rows. An
// address in both lists ends outside the backlog, as `leaving` is worked off last.
Problem SiteHistory::RecordBacklog(TargetId target, LocalSeconds time,
                                   std::span<const Waiting> waiting,
                                   std::span<const std::string_view> leaving,
                                   const BacklogCounts& counts) {
  Result<Statement*> upsert =
      Cached(kUpsertWaiting,
             "INSERT INTO addresses(target, url, first_seen, lastmod, backlog, backlog_since) "
             "VALUES(?1, ?2, ?3, ?4, ?5, ?3) "
             "ON CONFLICT(target, url) DO UPDATE SET lastmod = COALESCE(?4, lastmod), "
             "backlog_since = CASE WHEN backlog IS NULL THEN ?3 ELSE backlog_since END, "
             "backlog = ?5");
  // An address that has waited since day 3 and is recorded again on day 5 keeps day 3, even under
  // another reason. The CASE sees the old backlog although the same statement sets the new one.
  if (!upsert) return upsert.Error();
  // The row stays, with its history; an address without a row is left without one.
  Result<Statement*> leave = Cached(kLeaveBacklog,
                                    "UPDATE addresses SET backlog = NULL, backlog_since = NULL "
                                    "WHERE target = ?1 AND url = ?2");
  if (!leave) return leave.Error();
  Result<Transaction> transaction = Transaction::Begin(m_database);
  if (!transaction) return transaction.Error();
  for (const Waiting& one : waiting) {
    (*upsert)
        ->Bind(1, target)
        .Bind(2, one.url)
        .Bind(3, time)
        .Bind(4, one.lastModified)
        .Bind(5, BacklogReasonName(one.reason));
    if (Problem problem = (*upsert)->Run()) return problem;
  }
  for (const std::string_view url : leaving) {
    (*leave)->Bind(1, target).Bind(2, url);
    if (Problem problem = (*leave)->Run()) return problem;
  }
  // Replaces the day's numbers instead of adding to them, since a backlog is a level and not a
  // flow: after runs that leave 30 and then 10, the day shows 10. A row made here starts with sent
  // and accepted at 0.
  Result<Statement> day = m_database.Prepare(
      "INSERT INTO days(target, day, backlog_over_quota, backlog_cap, backlog_deferred) "
      "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(target, day) DO UPDATE SET "
      "backlog_over_quota = ?3, backlog_cap = ?4, backlog_deferred = ?5");
  if (!day) return day.Error();
  day->Bind(1, target)
      .Bind(2, DayOf(time))
      .Bind(3, counts.overQuota)
      .Bind(4, counts.cap)
      .Bind(5, counts.deferred);
  if (Problem problem = day->Run()) return problem;
  return transaction->Commit();
}

Result<std::vector<SiteHistory::TargetRow>> SiteHistory::Targets() {
  return Rows<TargetRow>(
      m_database.Prepare("SELECT id, site, name FROM targets ORDER BY id"),
      [](const Statement& row) {
        return TargetRow{row.Int(0), std::string(row.Text(1)), std::string(row.Text(2))};
      });
}

// Both ends are included. A day without a row is absent from the result, not a day of zeros, and
// an empty optional means nothing was recorded, which differs from a quota or backlog of 0.
Result<std::vector<SiteHistory::Day>> SiteHistory::Days(TargetId target, LocalDay first,
                                                        LocalDay last) {
  return Rows<Day>(
      m_database.Prepare(
          "SELECT day, sent, accepted, remain, remain_time, backlog_over_quota, backlog_cap, "
          "backlog_deferred FROM days WHERE target = ?1 AND day BETWEEN ?2 AND ?3 ORDER BY day"),
      [](const Statement& row) {
        return Day{.day = row.Int(0),
                   .sent = row.Int(1),
                   .accepted = row.Int(2),
                   .remain = row.OptionalInt(3),
                   .remainTime = row.OptionalInt(4),
                   .backlogOverQuota = row.OptionalInt(5),
                   .backlogCap = row.OptionalInt(6),
                   .backlogDeferred = row.OptionalInt(7)};
      },
      target, first, last);
}

// Gives one row for each day and reason, both ends included, so a day with two reasons appears
// twice.
Result<std::vector<SiteHistory::Failure>> SiteHistory::Failures(TargetId target, LocalDay first,
                                                                LocalDay last) {
  return Rows<Failure>(
      m_database.Prepare("SELECT day, reason, count, last_time FROM failures "
                         "WHERE target = ?1 AND day BETWEEN ?2 AND ?3 ORDER BY day, reason"),
      [](const Statement& row) {
        return Failure{row.Int(0), std::string(row.Text(1)), row.Int(2), row.Int(3)};
      },
      target, first, last);
}

// Prepares a statement at its slot's first use and hands out the same one afterwards. `sql` is not
// looked at once the slot is filled, so a slot must always come with the same text. The pointer
// stays owned by m_statements. A failed preparation leaves the slot empty, and the next call tries
// again.
Result<Statement*> SiteHistory::Cached(int slot, std::string_view sql) {
  std::unique_ptr<Statement>& cached = m_statements[static_cast<std::size_t>(slot)];
  if (!cached) {
    Result<Statement> prepared = m_database.Prepare(sql);
    if (!prepared) return prepared.Error();
    cached = std::make_unique<Statement>(std::move(*prepared));
  }
  return cached.get();
}

}  // namespace corvanel::history
