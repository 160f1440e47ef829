#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/Clock.h"
#include "app/DateLocale.h"
#include "app/PushLog.h"
#include "app/RunContract.h"
#include "app/RunTarget.h"
#include "history/SiteHistory.h"
#include "text/Text.h"

namespace corvanel::app {

// What one target did in a run.
struct TargetSummary {
  std::string_view name;  // RunTarget::Name
  int largestBatch = 1;   // RunTarget::LargestBatch
  bool hasQuota = false;  // RunTarget::HasQuota
  int alreadyDone = 0;    // counted as done: in its daily file
  int sent = 0;           // URLs sent, each once however many attempts
  int requests = 0;       // requests made, retries not counted: one per URL sent, or one per batch
  int accepted = 0;
  int failed = 0;                // sent and not accepted (no answer, error, rejection)
  int notSent = 0;               // left unsent once it stopped sending
  int ledgerFailures = 0;        // accepted URLs whose daily file could not be written
  text::Utf8Text ledgerProblem;  // why, the first time, for a person
  int unwritten = 0;             // accepted URLs still not in the file when the run ended
  // What it last said is left of today's quota; nullopt when it said nothing.
  std::optional<std::int64_t> quotaLeft;
  // The last failed request: its HTTP status (0 when no answer came), the
  // answer's error and message ("401", "token is not valid"), or the reason a
  // URL was named for ("not_same_site"); empty when it gave none.
  int lastStatus = 0;
  web::RequestFailure lastFailure = web::RequestFailure::kNone;  // why no answer came
  text::Text lastError;
  text::Text lastMessage;
  StopReason stopped = StopReason::kNone;  // why it stopped sending before the end, if it did
  text::Utf8Text stopNote;                 // TargetAnswer::stopNote of the answer that stopped it

  // Of alreadyDone, those accepted on an earlier day only
  // (PushLogSettings::historyDays), not today.
  int alreadyEarlier = 0;
  // The quota plan's part (RunPlan::quotaPlan), when it ordered the list.
  bool planned = false;
  int upToDate = 0;  // not sent: accepted before and not modified since
  // What waits in the backlog for a later run, by why.
  int waitingOverQuota = 0;
  int waitingCap = 0;
  int waitingDeferred = 0;
};

// What one run did, for a front end that reports it (the command line's
// summary); the window shows only its labels.
struct RunSummary {
  enum class End {
    kFinished,  // every entry of the list was walked
    kStopped,   // the stop token ended the run early
    kRefused,   // another run was in progress; nothing was done
    kNoList     // the list's source could not be read (the listener was told why), or the
                // stop was asked before it was
  };
  End end = End::kFinished;
  int found = 0;     // entries of the list walked (N), exclusions removed
  int excluded = 0;  // entries removed by the exclusion patterns before the walk
  // One per target of the plan, in its order; a target the run did not reach
  // (a stop before it) has none.
  std::vector<TargetSummary> targets;

  // The target of this name; null when the run had none.
  const TargetSummary* Target(std::string_view name) const;
};

// The Start click's two checks: an address containing "http", a token that
// is not empty. A refused input is told to the listener; true when a run may
// start. Runs on the caller's thread (the window's, for its message box).
bool CheckRunInput(const RunInput& input, RunListener& listener);
// The same for a run with this plan: only a target that needs the token (the
// interface's channels) makes an empty token a refused input.
bool CheckRunInput(const RunInput& input, const RunPlan& plan, RunListener& listener);

// The program-wide state of pushing and the run that the Start button drives,
// shared by the window and the command line. The URL list, the push log and
// the counters live as long as the engine and are never reset by a run: a
// second run counts on from the first.
class PushEngine {
 public:
  // `pushLog` is the interface's daily file; every other target's is made
  // beside it, with the same history days, when a run first needs it.
  PushEngine(PushLog& pushLog, const Clock& clock, DateLocale locale, EngineSettings settings);
  ~PushEngine();

  // The window's created handler, and the start of a command-line run:
  // today's push log (and the history days) into memory, and the daily file
  // of each of the plan's targets. A file that cannot be read is told in one
  // activity entry each and returned; the runs go on with what could be read.
  // With a plan, the site history of the push log's folder is opened too
  // (made from the daily files when it is new or damaged; what a person
  // should know of it goes to RunListener::OnHistoryNote), and with it the
  // plan's skip days are read from it rather than from the files; without
  // one (the window) the first run opens it. Ignored while a run is in
  // progress.
  std::vector<FileError> LoadPushLog(RunListener& listener);
  std::vector<FileError> LoadPushLog(RunListener& listener, const RunPlan& plan);

  // The run: the list made by BuildRunList, then, for each target of the
  // plan in turn, every URL either counted as done today (in that target's
  // daily file) or sent, with counters and activity entries as it goes. A
  // failed submission's entry is followed by one with the target's reason
  // when it gave one. What the plan adds: retries (one entry each), and after
  // "over quota" (or another stop reason) one entry for the URLs left unsent.
  // A target that takes more than one URL a request gets them in batches,
  // each URL told by its own entry from the answer; every target but the
  // interface has its entries after its own prefix ("IndexNow："). The
  // counters follow the target that is Counted (the interface). The listener
  // hears kWalking once the list is ready and kEnded last. May run on a
  // worker thread; asking `stop` ends it promptly (the crawl, an in-flight
  // submission and a wait before a retry abandoned, no further submissions).
  // The input is not checked here (CheckRunInput). A call while another run
  // is in progress does nothing and reports kRefused.
  RunSummary PushRun(const RunInput& input, const RunPlan& plan, RunListener& listener,
                     std::stop_token stop = {});
  // The same for a plan handed over: its given list (a ListSource) becomes
  // the run's own instead of being copied, so a day's list is not held twice.
  // The plan is left with an empty list and the rest as it was.
  RunSummary PushRun(const RunInput& input, RunPlan&& plan, RunListener& listener,
                     std::stop_token stop = {});

  // "清空数据": the counters back to their start values, each told to the
  // listener. The push log and the URL list are left alone. Refused (false)
  // while a run is in progress.
  bool ClearData(RunListener& listener);

  bool IsRunning() const { return m_running.load(); }

  // One activity entry for `message`, stamped with the current local time:
  // the run's own, and a front end's about its runs.
  void LogActivity(RunListener& listener, const text::Text& message) const;

  // The last run's list; read it only while no run is in progress.
  const text::TextList& UrlList() const { return m_urlList; }
  // The counters may be read from any thread at any time.
  std::int32_t SuccessCount() const { return m_successCount.load(); }
  std::int32_t PushCount() const { return m_pushCount.load(); }
  std::int32_t RemainingQuota() const { return m_remainingQuota.load(); }

 private:
  class Run;
  friend class Run;

  // `given`: the plan's own list, to be taken over; null to copy it.
  RunSummary Start(const RunInput& input, const RunPlan& plan, text::TextList* given,
                   RunListener& listener, std::stop_token stop);
  RunCounters Counters() const;

  // The daily file for a target's ledger suffix, made and loaded at its
  // first use; its load problems are told to `listener` and added to `problems`.
  PushLog& LedgerFor(std::string_view suffix, RunListener& listener,
                     std::vector<FileError>* problems = nullptr);
  // Loads `log`, each problem told to `listener` and added to `problems`.
  void Load(PushLog& log, RunListener& listener, std::vector<FileError>* problems);
  // Opens the site history once; `plan`'s targets' daily files are taken in too.
  void OpenHistory(RunListener& listener, const RunPlan* plan);

  PushLog& m_pushLog;
  // Every other target's file, by its suffix.
  std::map<std::string, std::unique_ptr<PushLog>, std::less<>> m_ledgers;
  const Clock& m_clock;
  DateLocale m_locale;
  EngineSettings m_settings;

  // The time text of the last activity entry and the time it shows: a
  // batch's thousands of entries mostly fall in the same second.
  mutable std::mutex m_stampMutex;
  mutable double m_stampTime = -1;  // no time formats as this
  mutable text::Text m_stamp;

  // The site history of the push log's folder; null when it cannot be had.
  std::unique_ptr<history::SiteHistory> m_history;
  bool m_historyOpened = false;

  std::atomic<bool> m_running{false};
  text::TextList m_urlList;
  std::atomic<std::int32_t> m_found{0};
  std::atomic<std::int32_t> m_successCount{0};
  std::atomic<std::int32_t> m_pushCount{0};
  std::atomic<std::int32_t> m_remainingQuota{0};
};

}  // namespace corvanel::app
