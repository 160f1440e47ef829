/*
 * Holds the SQL that makes the history's tables and applies the steps a database file still lacks.
 * The file's user_version says how many steps it has had, and so is also the index of the next one
 * in kSteps. Migrate repeats the same round for each step: lock, read the version again, run the
 * SQL, raise the version, commit. A file is thus found either before a step or after it.
 */
#include "history/Schema.h"

#include <array>
#include <string>

namespace corvanel::history {
namespace {

// Times are local wall-clock seconds since 1970-01-01 00:00 and days are
// local days since then (history/LocalDays.h): the daily files' dates.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE targets(
  id INTEGER PRIMARY KEY,
  site TEXT NOT NULL,  -- the site's origin: scheme://host[:port], in lower case
  name TEXT NOT NULL,  -- the target's name: interface, indexnow...
  UNIQUE(site, name));

-- One row per target and address.
CREATE TABLE addresses(
  target INTEGER NOT NULL REFERENCES targets(id),
  url TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  last_sent INTEGER,
  last_accepted INTEGER,
  accepted_day INTEGER,  -- the day of last_accepted: an acceptance counts once a day
  times_accepted INTEGER NOT NULL DEFAULT 0,
  last_outcome TEXT,     -- accepted, rejected, failed
  last_reason TEXT,      -- why it was not accepted, in a few words
  lastmod INTEGER,       -- the last modification time known: <lastmod>, Last-Modified
  backlog TEXT,          -- why it waits for a later run: over-quota, cap, deferred
  backlog_since INTEGER,
  PRIMARY KEY(target, url)) WITHOUT ROWID;
CREATE INDEX addresses_backlog ON addresses(target, backlog) WHERE backlog IS NOT NULL;

-- One row per target and day.
CREATE TABLE days(
  target INTEGER NOT NULL REFERENCES targets(id),
  day INTEGER NOT NULL,
  sent INTEGER NOT NULL DEFAULT 0,
  accepted INTEGER NOT NULL DEFAULT 0,
  remain INTEGER,        -- the last quota the target told that day
  remain_time INTEGER,
  backlog_over_quota INTEGER,  -- the backlog after the day's last run, by reason
  backlog_cap INTEGER,
  backlog_deferred INTEGER,
  PRIMARY KEY(target, day)) WITHOUT ROWID;

CREATE TABLE failures(
  target INTEGER NOT NULL REFERENCES targets(id),
  day INTEGER NOT NULL,
  reason TEXT NOT NULL,
  count INTEGER NOT NULL,
  last_time INTEGER NOT NULL,
  PRIMARY KEY(target, day, reason)) WITHOUT ROWID;

-- How many bytes of each daily file are taken in, by file name.
CREATE TABLE ledgers(
  file TEXT PRIMARY KEY,
  size INTEGER NOT NULL);
)sql";

// The position in the array is the version a step starts from, and the array's size is the version
// of the program, so a new step goes at the end and the size in the type grows with it.
constexpr std::array<std::string_view, 1> kSteps{kVersion1};

}  // namespace

std::span<const std::string_view> SchemaSteps() { return kSteps; }

int SchemaVersion() { return static_cast<int>(kSteps.size()); }

// `upTo` must not exceed SchemaVersion(), since the loop indexes kSteps with versions below it.
Problem Migrate(Database& database, int upTo, const std::function<Problem()>& created) {
  // This first read takes no write lock, so opening an up-to-date file does not wait for a writer.
  Result<std::int64_t> version = database.QueryInt("PRAGMA user_version");
  if (!version) return version.Error();
  if (*version < 0) return HistoryError{HistoryError::Code::kDamaged, "not a site history"};
  while (*version < upTo) {
    Result<Transaction> transaction = Transaction::Begin(database);
    if (!transaction) return transaction.Error();
    // Two processes can both have read 0 above. The second gets the lock after the first has
    // committed, and without this read it would run CREATE TABLE on tables that exist.
    version = database.QueryInt("PRAGMA user_version");
    if (!version) return version.Error();
    if (*version >= upTo) break;  // another process took this step meanwhile
    if (Problem problem = database.Execute(kSteps[static_cast<std::size_t>(*version)])) {
      return problem;
    }
    // PRAGMA takes no bound parameter; the number is the program's own.
    if (Problem problem =
            database.Execute("PRAGMA user_version = " + std::to_string(*version + 1))) {
      return problem;
    }
    // `version` still holds the number from before the step here. user_version belongs to the
    // transaction like the tables do, so if `created` fails, neither has been committed.
    if (*version == 0 && created) {
      if (Problem problem = created()) return problem;
    }
    if (Problem problem = transaction->Commit()) return problem;
    ++*version;
  }
  // Reached without any step when the file was newer from the start. A file left at an earlier
  // `upTo` passes.
  if (*version > SchemaVersion()) {
    return HistoryError{HistoryError::Code::kNewerSchema,
                        "the site history was written by a newer version of the program "
                        "(schema " +
                            std::to_string(*version) + ", this one knows " +
                            std::to_string(SchemaVersion()) + "); it is left as it is"};
  }
  return std::nullopt;
}

}  // namespace corvanel::history
