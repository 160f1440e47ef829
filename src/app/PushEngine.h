#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>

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
};

// The Start click's two checks: an address containing "http", a token that
// is not empty. A refused input is told to the listener; true when a run may
// start. Runs on the caller's thread (the window's, for its message box).
bool CheckRunInput(const RunInput& input, RunListener& listener);

// The program-wide state of pushing and the run that the Start button drives,
// shared by the window and the command line. The URL list, the push log and
// the counters live as long as the engine and are never reset by a run: a
// second run counts on from the first.
class PushEngine {
 public:
  PushEngine(PushLog& pushLog, const Clock& clock, DateLocale locale, EngineSettings settings);

  // The window's created handler: today's push log into memory. Ignored while
  // a run is in progress.
  void LoadPushLog();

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
  RunSummary PushRun(const RunInput& input, const RunPlan& plan, RunListener& listener,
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

  RunCounters Counters() const;

  PushLog& m_pushLog;
  const Clock& m_clock;
  DateLocale m_locale;
  EngineSettings m_settings;

  std::atomic<bool> m_running{false};
  text::TextList m_urlList;
  std::atomic<std::int32_t> m_found{0};
  std::atomic<std::int32_t> m_successCount{0};
  std::atomic<std::int32_t> m_pushCount{0};
  std::atomic<std::int32_t> m_remainingQuota{0};
};

}  // namespace corvanel::app
