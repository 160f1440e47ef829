#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/HistoryError.h"
#include "history/LocalDays.h"
#include "history/Sqlite.h"

// The site history: what every target did with every address, day by day,
// in one SQLite file in the log folder that the window and any number of
// runs share (WAL, a busy timeout, every write a short transaction that takes
// the write lock at once). It is never the only record: the daily files are
// the ledger of what was accepted, and the history can always be made again
// from them (Rebuild). All text is UTF-8.
namespace corvanel::history {

using TargetId = std::int64_t;

// The site an address belongs to: its origin, "https://www.example.com" or
// "http://127.0.0.1:8080" (scheme and host in lower case, a port only when
// given). Empty for what is not an http(s) address.
std::string SiteOf(std::string_view url);

// Why an address waits for a later run.
enum class BacklogReason {
  kNone,
  kOverQuota,  // the target's quota for the day was spent
  kCap,        // the run's cap on what a target sends (--max)
  kDeferred    // the run ended before it (stopped, no answer) or got no verdict for it
};
std::string_view BacklogReasonName(BacklogReason reason);  // "over-quota", "cap", "deferred"

// One daily file, before it is read: whose it is and for which day.
struct LedgerFile {
  std::string name;  // the file's name in the folder (UTF-8): the key of what was taken in
  std::string targetName;
  LocalDay day = 0;
  std::int64_t size = 0;  // bytes, as the folder lists it now
};

// What the history knows of the daily files comes through this: the folder's
// list, and the addresses of one file's entries.
class LedgerReader {
 public:
  virtual ~LedgerReader() = default;
  virtual std::vector<LedgerFile> Files() = 0;
  // The addresses of the entries from byte `from` on, and where the last
  // whole entry ends (an entry still being written is left for later);
  // nullopt when the file cannot be read.
  struct Entries {
    std::vector<std::string> urls;
    std::int64_t end = 0;
  };
  virtual std::optional<Entries> Read(const LedgerFile& file, std::int64_t from) = 0;
};

class SiteHistory {
 public:
  static constexpr std::string_view kFileName = "corvanel-history.sqlite3";
  // Long enough for any other process's transaction, a rebuild's included.
  static constexpr int kBusyTimeoutMilliseconds = 60000;

  struct Opened {
    std::unique_ptr<SiteHistory> history;
    // A file that was not a database, or a damaged one, now under this name;
    // the history was made again from the daily files.
    std::optional<std::filesystem::path> movedAside;
    // The daily files this process took in (a new history: all of them).
    int ledgersTakenIn = 0;
    // Daily files that could not be read, by name.
    std::vector<std::string> unreadable;
  };

  // Opens the history of `folder`, creating it when it is missing. A new
  // history is filled from the daily files in the transaction that makes it,
  // so another process sees it only whole; an existing one takes in what the
  // daily files gained since it last looked (a run killed between its append
  // and its history write, a program that kept no history). A file that is
  // not a database or is damaged is moved aside (Opened::movedAside) and made
  // again. A history of a newer schema is refused (kNewerSchema) and left as
  // it is.
  static Result<Opened> Open(const std::filesystem::path& folder, LedgerReader& ledgers);

  ~SiteHistory();
  SiteHistory(const SiteHistory&) = delete;
  SiteHistory& operator=(const SiteHistory&) = delete;

  const std::filesystem::path& File() const { return m_file; }

  // The target's id, made when it is new.
  Result<TargetId> Target(std::string_view site, std::string_view name);

  // Makes the acceptances (who accepted what, on which day, how often) and
  // each day's accepted count again from the daily files alone, in one
  // transaction; what the files do not hold (what was sent and not accepted,
  // the quotas told, the modification times, the backlog) stays. Doing it
  // twice gives the same history. An acceptance known only from a file took
  // place at the end of its day.
  Result<Opened> Rebuild(LedgerReader& ledgers);

  // --- What a run does -------------------------------------------------

  enum class Verdict { kAccepted, kRejected, kFailed };
  struct Sent {
    std::string_view url;
    Verdict verdict = Verdict::kAccepted;
    std::string_view reason{};  // why it was not accepted, in a few words; empty when it was
    std::optional<LocalSeconds> lastModified{};
  };
  // What one request settled (one URL, or a batch's) at `time`, in one
  // transaction: each address's row, the day's counts, its failures by
  // reason, and the quota left when the answer told it. An address accepted
  // on a day it was accepted already counts once.
  Problem RecordSent(TargetId target, LocalSeconds time, std::span<const Sent> sent,
                     std::optional<std::int64_t> remain = std::nullopt);
  // A quota the target told without a sending (one that is read first).
  Problem RecordRemain(TargetId target, LocalSeconds time, std::int64_t remain);
  // Runs `writes` (RecordSent calls) in one transaction instead of one each:
  // what a run sending URL by URL gathered goes to the file at once.
  Problem Together(const std::function<Problem()>& writes);

  // --- What the planner and the skip test read -------------------------

  struct AddressState {
    bool known = false;
    LocalSeconds firstSeen = 0;
    std::optional<LocalSeconds> lastSent;
    std::optional<LocalSeconds> lastAccepted;
    std::optional<LocalDay> acceptedDay;
    std::int64_t timesAccepted = 0;
    std::optional<LocalSeconds> lastModified;
    BacklogReason backlog = BacklogReason::kNone;
    std::optional<LocalSeconds> backlogSince;
  };
  // The rows of `urls` at `target`, in the order given.
  Result<std::vector<AddressState>> Lookup(TargetId target, std::span<const std::string_view> urls);
  // The addresses of the target's backlog, in no particular order.
  Result<std::vector<std::string>> BacklogUrls(TargetId target);

  // --- What a run's plan leaves for later ------------------------------

  struct Waiting {
    std::string_view url;
    BacklogReason reason = BacklogReason::kDeferred;
    std::optional<LocalSeconds> lastModified{};
  };
  struct BacklogCounts {
    std::int64_t overQuota = 0;
    std::int64_t cap = 0;
    std::int64_t deferred = 0;
  };
  // In one transaction: the addresses that now wait, or wait for another
  // reason (the row made when it is new, since when it waits kept when it
  // waited already); those that wait no more; and the day's backlog after
  // this run.
  Problem RecordBacklog(TargetId target, LocalSeconds time, std::span<const Waiting> waiting,
                        std::span<const std::string_view> leaving, const BacklogCounts& counts);

  // The statistics of one target, for status and the report.
  struct Day {
    LocalDay day = 0;
    std::int64_t sent = 0;
    std::int64_t accepted = 0;
    std::optional<std::int64_t> remain;
    std::optional<LocalSeconds> remainTime;
    // The backlog after the day's last run that planned; nullopt: none did.
    std::optional<std::int64_t> backlogOverQuota;
    std::optional<std::int64_t> backlogCap;
    std::optional<std::int64_t> backlogDeferred;
  };
  struct TargetRow {
    TargetId id = 0;
    std::string site;
    std::string name;
  };
  Result<std::vector<TargetRow>> Targets();
  // Days from `first` to `last`, those without a row left out, in order.
  Result<std::vector<Day>> Days(TargetId target, LocalDay first, LocalDay last);
  struct Failure {
    LocalDay day = 0;
    std::string reason;
    std::int64_t count = 0;
    LocalSeconds lastTime = 0;
  };
  Result<std::vector<Failure>> Failures(TargetId target, LocalDay first, LocalDay last);

 private:
  SiteHistory(Database database, std::filesystem::path file);

  // Takes in the daily files; `all` ignores what was taken in before. Runs
  // inside the caller's transaction.
  Problem TakeIn(LedgerReader& ledgers, bool all, Opened& opened);
  Problem ImportAccepted(const LedgerFile& file, const std::vector<std::string>& urls);
  Result<TargetId> TargetInTransaction(std::string_view site, std::string_view name);
  Result<Statement*> Cached(int slot, std::string_view sql);

  Database m_database;
  std::filesystem::path m_file;
  bool m_together = false;  // inside Together: the writes take no transaction of their own
  std::vector<std::unique_ptr<Statement>> m_statements;
};

}  // namespace corvanel::history
