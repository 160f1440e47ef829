#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/Clock.h"
#include "app/DateLocale.h"
#include "app/PushLog.h"
#include "app/RunContract.h"
#include "text/Text.h"
#include "web/Types.h"

namespace corvanel::app {

// What stays the same from run to run: where submissions go and how the
// network is reached.
struct EngineSettings {
  // The submission interface, injected from the build settings (or the
  // command line's --endpoint).
  text::Utf8Text submitEndpoint;
  web::TransportSettings transport{};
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
  int found = 0;                    // entries of the list walked (N), exclusions removed
  int alreadyDone = 0;              // counted as done: in today's push log
  int sent = 0;                     // URLs submitted, each once however many attempts
  int accepted = 0;                 // submissions the interface accepted
  int failed = 0;                   // submissions not accepted (no answer, error, rejection)
  int pushLogFailures = 0;          // accepted URLs whose push log file could not be written
  text::Utf8Text pushLogProblem;    // why, the first time, for a person
  std::int32_t remainingQuota = 0;  // RemainingQuota when the run ended
  // The interface's error and message from the last failed submission
  // ("401", "token is not valid"); empty when it gave none.
  text::Text lastError;
  text::Text lastMessage;
  int lastStatus = 0;  // HTTP status of that answer; 0 when none came
  int excluded = 0;    // entries removed by the exclusion patterns before the walk
  int notSent = 0;     // URLs left unsent once the run stopped sending
  // Why the run stopped sending before the end of its list, if it did.
  enum class StoppedSending {
    kNo,
    kQuotaSpent,    // the interface answered "over quota"
    kNoAnswer,      // the interface did not answer RunPlan::maxSilentRequests requests in a row
    kLogUnwritable  // today's push log could not be written
  };
  StoppedSending stoppedSending = StoppedSending::kNo;
  // Requests made to the interface, retries not counted: one per URL sent,
  // or one per batch.
  int requests = 0;

  // The IndexNow target's own counts, when the plan had it.
  struct IndexNow {
    int alreadyDone = 0;  // in today's IndexNow ledger
    int sent = 0;         // URLs sent, each once however many attempts
    int requests = 0;     // requests made, retries not counted
    int accepted = 0;
    int failed = 0;                // sent and not accepted
    int notSent = 0;               // left unsent once sending stopped
    int lastStatus = 0;            // HTTP status of the last failed request; 0 when none came
    int ledgerFailures = 0;        // accepted URLs whose ledger could not be written
    text::Utf8Text ledgerProblem;  // why, the first time
    enum class Stopped {
      kNo,
      kTooManyRequests,  // answered 429
      kKeyNotValid,      // answered 403: the key file is not where it must be
      kNoAnswer,         // RunPlan::maxSilentRequests requests in a row got no answer
      kLogUnwritable     // the ledger could not be written
    };
    Stopped stopped = Stopped::kNo;
  };
  std::optional<IndexNow> indexNow;
};

// The Start click's two checks: an address containing "http", a token that
// is not empty. A refused input is told to the listener; true when a run may
// start. Runs on the caller's thread (the window's, for its message box).
bool CheckRunInput(const RunInput& input, RunListener& listener);
// The same for a run with this plan: a run that skips the interface needs no token.
bool CheckRunInput(const RunInput& input, const RunPlan& plan, RunListener& listener);

// The program-wide state of pushing and the run that the Start button drives,
// shared by the window and the command line. The URL list, the push log and
// the counters live as long as the engine and are never reset by a run: a
// second run counts on from the first.
class PushEngine {
 public:
  // `indexNowLog`: the IndexNow target's ledger, needed by a plan that has
  // the target (a run without one sends nothing there).
  PushEngine(PushLog& pushLog, const Clock& clock, DateLocale locale, EngineSettings settings,
             PushLog* indexNowLog = nullptr);

  // The window's created handler, and the start of a command-line run:
  // today's push log (and the history days) into memory. A file that cannot
  // be read is told in one activity entry each and returned; the runs go on
  // with what could be read. Ignored while a run is in progress.
  std::vector<FileError> LoadPushLog(RunListener& listener);

  // The run: the list made by BuildRunList, then every URL either counted as
  // done today or submitted, with counters and activity entries as it goes. A
  // failed submission's entry is followed by one with the interface's error
  // and message when it answered with its error form. What the plan adds:
  // retries (one entry each), and after "over quota" one entry for the URLs
  // left unsent. The listener hears kWalking once the list is ready and
  // kEnded last. May run on a worker thread; asking `stop` ends it promptly
  // (the crawl, an in-flight submission and a wait before a retry abandoned,
  // no further submissions). The input is not checked here (CheckRunInput).
  // A call while another run is in progress does nothing and reports kRefused.
  // With plan.batchSize above 1 the URLs not done today go to the interface
  // that many per request, each told by its own entry from the answer; with
  // plan.indexNow the same list then goes to IndexNow (entries after
  // "IndexNow："), which skips what its own ledger holds. The counters follow
  // the interface alone.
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
  // One activity entry for `message`, stamped with the current local time.
  void LogActivity(RunListener& listener, const text::Text& message) const;

  PushLog& m_pushLog;
  PushLog* m_indexNowLog;
  const Clock& m_clock;
  DateLocale m_locale;
  EngineSettings m_settings;

  // The time text of the last activity entry and the time it shows: a
  // batch's thousands of entries mostly fall in the same second.
  mutable std::mutex m_stampMutex;
  mutable double m_stampTime = -1;  // no time formats as this
  mutable text::Text m_stamp;

  std::atomic<bool> m_running{false};
  text::TextList m_urlList;
  std::atomic<std::int32_t> m_found{0};
  std::atomic<std::int32_t> m_successCount{0};
  std::atomic<std::int32_t> m_pushCount{0};
  std::atomic<std::int32_t> m_remainingQuota{0};
};

}  // namespace corvanel::app
