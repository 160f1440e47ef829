#include "app/PushEngine.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/DateTimeFormat.h"
#include "app/RunList.h"
#include "app/RunTexts.h"
#include "submit/SubmitUrl.h"
#include "text/Codepage.h"
#include "text/Numbers.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace {

// The interface's message once a site's daily quota is spent.
constexpr std::string_view kOverQuota = "over quota";

constexpr std::string_view kTimePicture = "tt,hh:mm:ss";

// The `remain` text by the number reading rule, truncated toward zero.
std::int32_t QuotaFrom(const submit::SubmitResult& answer) {
  return text::TruncateToInt32(text::ReadNumber(answer.remain));
}

// No answer at all or a server error: the interface gave no verdict, and the
// same request may well succeed a moment later. A rejection never does.
bool IsTransient(const submit::SubmitAnswer& answer) {
  return answer.status == 0 || (answer.status >= 500 && answer.status <= 599);
}

// A transient failure, unless it came from the run being stopped.
bool WorthRetrying(const submit::SubmitAnswer& answer, const std::stop_token& stop) {
  return !stop.stop_requested() && IsTransient(answer);
}

// Waits `delay`; false when the stop was asked first, which ends the wait at once.
// Slices of sleep, not a wait on the stop token: that wait deadlocks now and
// then on the Windows runtime, and a stop answered within 20 ms is prompt.
bool WaitUnlessStopped(std::chrono::milliseconds delay, const std::stop_token& stop) {
  constexpr std::chrono::milliseconds kSlice(20);
  const auto end = std::chrono::steady_clock::now() + delay;
  while (!stop.stop_requested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
  }
  return false;
}

UrlOutcome::Kind FailureKind(const submit::SubmitAnswer& answer) {
  return IsTransient(answer) ? UrlOutcome::Kind::kFailed : UrlOutcome::Kind::kRejected;
}

}  // namespace

bool CheckRunInput(const RunInput& input, RunListener& listener) {
  if (!text::Contains(input.Site(), "http")) {
    listener.OnInputRefused(InputProblem::kSiteWithoutHttp);
    return false;
  }
  if (input.Token().empty()) {
    listener.OnInputRefused(InputProblem::kEmptyToken);
    return false;
  }
  return true;
}

// One run: what it was given and what it has done so far.
class PushEngine::Run {
 public:
  Run(PushEngine& engine, const RunInput& input, const RunPlan& plan, RunListener& listener,
      std::stop_token stop)
      : m_engine(engine), m_input(input), m_plan(plan), m_listener(listener), m_stop(stop) {}

  RunSummary Walk();

 private:
  // The last answer for a URL and how many requests it took.
  struct Attempts {
    submit::SubmitAnswer answer;
    int count = 0;
  };

  void Skip(const text::Text& url);
  void Submit(std::size_t index);
  // Submits `url`, retrying a failure worth retrying as the plan says.
  Attempts SubmitWithRetries(const text::Text& url);
  void CountSuccess();
  void Tell(Counter changed) { m_listener.OnCounter(changed, m_engine.Counters()); }
  void Notify(UrlOutcome::Kind kind, const text::Text& url, const Attempts* attempts = nullptr);
  void LogActivity(const text::Text& message);
  // False when the file could not be written (an activity entry says so, the
  // first time in a run).
  bool AppendPushLog(const text::Text& url);
  void CountLogFailure(const FileError& error);
  void FlushPushLog();
  // Sends nothing more after the URL at `index` when the plan says so; one
  // activity entry tells why and how many URLs are left.
  void StopSendingIfAsked(RunSummary::StoppedSending why, std::size_t index);
  // Whether the interface counts as unreachable.
  bool Silent() const;

  PushEngine& m_engine;
  const RunInput& m_input;
  const RunPlan& m_plan;
  RunListener& m_listener;
  std::stop_token m_stop;
  RunSummary m_summary;
  submit::SubmitResult m_lastAnswer;
  int m_silentRequests = 0;  // requests in a row that got no answer
};

RunSummary PushEngine::Run::Walk() {
  text::TextList& urls = m_engine.m_urlList;
  if (std::holds_alternative<CrawlSource>(m_plan.source) &&
      text::ReadInteger(m_input.Depth()) > crawler::kMaxDepth) {
    // The crawl goes no deeper; the person is told, not left to wonder.
    LogActivity(texts::DepthClamped(crawler::kMaxDepth));
  }
  RunList list = BuildRunList(m_plan, m_input, m_listener, m_engine.m_settings.transport, m_stop);
  urls = std::move(list.urls);
  if (list.status == RunList::Status::kUnavailable) {
    m_summary.end = RunSummary::End::kNoList;
    return m_summary;
  }
  m_summary.excluded = list.excluded;
  m_listener.OnPhase(RunPhase::kWalking);

  const int count = static_cast<int>(urls.size());
  m_summary.found = count;
  m_engine.m_found = count;
  Tell(Counter::kFound);

  for (std::size_t index = 0; index < urls.size(); ++index) {
    const text::Text& url = urls[index];
    // Once the run stopped sending, the rest of the walk is instant and is
    // finished even after a stop: the not-sent entry's count stays true.
    const bool sending = m_summary.stoppedSending == RunSummary::StoppedSending::kNo;
    if (m_stop.stop_requested() && sending) break;

    if (m_engine.m_pushLog.Holds(url)) {
      Skip(url);
    } else if (!sending) {
      ++m_summary.notSent;
      Notify(UrlOutcome::Kind::kNotSent, url);
    } else {
      Submit(index);
    }
  }

  FlushPushLog();
  m_summary.end = m_stop.stop_requested() ? RunSummary::End::kStopped : RunSummary::End::kFinished;
  m_summary.remainingQuota = m_engine.m_remainingQuota.load();
  return m_summary;
}

void PushEngine::Run::Skip(const text::Text& url) {
  m_engine.m_remainingQuota = QuotaFrom(m_lastAnswer);
  CountSuccess();
  LogActivity(texts::UrlAlreadyDone(url));
  ++m_summary.alreadyDone;
  Notify(UrlOutcome::Kind::kAlreadyDone, url);
}

void PushEngine::Run::Submit(std::size_t index) {
  const text::TextList& urls = m_engine.m_urlList;
  const text::Text& url = urls[index];
  LogActivity(texts::UrlStarted(url));
  const Attempts attempts = SubmitWithRetries(url);
  const submit::SubmitAnswer& answer = attempts.answer;
  m_lastAnswer = answer.result;
  // Counted once however many attempts it took.
  ++m_engine.m_pushCount;
  ++m_summary.sent;
  Tell(Counter::kPushed);

  if (m_lastAnswer.success == "1") {
    m_engine.m_remainingQuota = QuotaFrom(m_lastAnswer);
    CountSuccess();
    LogActivity(texts::UrlAccepted(url));
    const bool logged = AppendPushLog(url);
    ++m_summary.accepted;
    Notify(UrlOutcome::Kind::kAccepted, url, &attempts);
    if (!logged) StopSendingIfAsked(RunSummary::StoppedSending::kLogUnwritable, index);
    return;
  }

  // An aborted submission lands here too: its outcome is unknown, so the URL
  // stays out of the push log and a later run sends it again.
  LogActivity(texts::UrlFailed(url));
  // The interface's error answer says why; a person should see it.
  if (!answer.error.empty()) LogActivity(texts::InterfaceError(answer.error, answer.message));
  ++m_summary.failed;
  m_summary.lastStatus = answer.status;
  m_summary.lastError = answer.error;
  m_summary.lastMessage = answer.message;
  Notify(FailureKind(answer), url, &attempts);

  if (answer.message == kOverQuota) {
    StopSendingIfAsked(RunSummary::StoppedSending::kQuotaSpent, index);
  } else if (Silent()) {
    StopSendingIfAsked(RunSummary::StoppedSending::kNoAnswer, index);
  }
}

void PushEngine::Run::StopSendingIfAsked(RunSummary::StoppedSending why, std::size_t index) {
  if (m_plan.persistence != Persistence::kStopSending) return;
  m_summary.stoppedSending = why;
  const text::TextList& urls = m_engine.m_urlList;
  const auto rest = urls.begin() + static_cast<std::ptrdiff_t>(index + 1);
  const auto unsent = std::count_if(
      rest, urls.end(), [this](const text::Text& u) { return !m_engine.m_pushLog.Holds(u); });
  if (unsent == 0) return;
  switch (why) {
    case RunSummary::StoppedSending::kQuotaSpent:
      return LogActivity(texts::QuotaSpent(unsent));
    case RunSummary::StoppedSending::kNoAnswer:
      return LogActivity(texts::NoAnswer(m_silentRequests, unsent));
    default:
      return LogActivity(texts::PushLogUnwritable(unsent));
  }
}

bool PushEngine::Run::Silent() const {
  return m_plan.persistence == Persistence::kStopSending &&
         m_silentRequests >= m_plan.maxSilentRequests;
}

PushEngine::Run::Attempts PushEngine::Run::SubmitWithRetries(const text::Text& url) {
  const submit::SubmitSettings submitSettings{.endpoint = m_engine.m_settings.submitEndpoint,
                                              .transport = m_engine.m_settings.transport,
                                              .stopToken = m_stop};
  Attempts attempts;
  for (;;) {
    // Read again for every request: the window's boxes stay editable during a run.
    attempts.answer =
        submit::SubmitUrlWithDetails(m_input.Site(), m_input.Token(), url, submitSettings);
    ++attempts.count;
    // A stop is no silence of the interface's.
    if (attempts.answer.status != 0) {
      m_silentRequests = 0;
    } else if (!m_stop.stop_requested()) {
      ++m_silentRequests;
    }
    const auto retries = static_cast<std::size_t>(attempts.count - 1);
    if (attempts.answer.result.success == "1" || retries >= m_plan.retryDelays.size() || Silent() ||
        !WorthRetrying(attempts.answer, m_stop)) {
      return attempts;
    }
    LogActivity(texts::UrlRetry(url, attempts.answer.status, attempts.count));
    if (!WaitUnlessStopped(m_plan.retryDelays[retries], m_stop)) return attempts;
  }
}

void PushEngine::Run::CountSuccess() {
  ++m_engine.m_successCount;
  Tell(Counter::kProgress);
  Tell(Counter::kSucceeded);
  Tell(Counter::kRemainingQuota);
}

void PushEngine::Run::Notify(UrlOutcome::Kind kind, const text::Text& url,
                             const Attempts* attempts) {
  UrlOutcome outcome{.kind = kind, .url = url};
  if (attempts != nullptr) {
    const submit::SubmitAnswer& answer = attempts->answer;
    outcome.success = answer.result.success;
    outcome.remain = answer.result.remain;
    outcome.error = answer.error;
    outcome.message = answer.message;
    outcome.status = answer.status;
    outcome.attempts = attempts->count;
  }
  m_listener.OnUrlDone(outcome);
}

void PushEngine::Run::LogActivity(const text::Text& message) {
  m_engine.LogActivity(m_listener, message);
}

bool PushEngine::Run::AppendPushLog(const text::Text& url) {
  PushLog& pushLog = m_engine.m_pushLog;
  // The entry stays in memory either way, so the URL is skipped for the rest
  // of the program's life; the person is told once that the file lacks it.
  const std::optional<FileError> error = pushLog.Append(PushLog::EntryFor(url));
  if (!error.has_value()) return true;
  CountLogFailure(*error);
  return false;
}

void PushEngine::Run::CountLogFailure(const FileError& error) {
  if (m_summary.pushLogFailures++ > 0) return;
  m_summary.pushLogProblem = error.message;
  LogActivity(
      texts::PushLogNotWritten(text::Utf8ToAnsi(text::PathToUtf8(m_engine.m_pushLog.FileName()))));
}

void PushEngine::Run::FlushPushLog() {
  // What was appended reaches the disk before the run reports its end.
  if (const std::optional<FileError> error = m_engine.m_pushLog.Flush()) CountLogFailure(*error);
}

PushEngine::PushEngine(PushLog& pushLog, const Clock& clock, DateLocale locale,
                       EngineSettings settings)
    : m_pushLog(pushLog),
      m_clock(clock),
      m_locale(std::move(locale)),
      m_settings(std::move(settings)) {}

std::vector<FileError> PushEngine::LoadPushLog(RunListener& listener) {
  if (m_running.load()) return {};
  std::vector<FileError> problems = m_pushLog.Load();
  for (const FileError& problem : problems) {
    LogActivity(listener, texts::PushLogNotRead(text::Utf8ToAnsi(problem.message)));
  }
  return problems;
}

void PushEngine::LogActivity(RunListener& listener, const text::Text& message) const {
  listener.OnActivity(FormatDateTime(m_clock.Now(), "", kTimePicture, 0, m_locale), message);
}

RunSummary PushEngine::PushRun(const RunInput& input, const RunPlan& plan, RunListener& listener,
                               std::stop_token stop) {
  bool idle = false;
  if (!m_running.compare_exchange_strong(idle, true)) {
    RunSummary refused;
    refused.end = RunSummary::End::kRefused;
    return refused;
  }
  m_urlList.clear();
  const RunSummary summary = Run(*this, input, plan, listener, std::move(stop)).Walk();
  // Idle before the front end hears the end, so a new run is never refused.
  m_running = false;
  listener.OnPhase(RunPhase::kEnded);
  return summary;
}

bool PushEngine::ClearData(RunListener& listener) {
  // Held like a run for its few steps, so no run can start half-way through.
  bool idle = false;
  if (!m_running.compare_exchange_strong(idle, true)) return false;
  m_found = 0;
  m_successCount = 0;
  m_pushCount = 0;
  m_remainingQuota = 0;
  const RunCounters now = Counters();
  for (const Counter counter : {Counter::kFound, Counter::kProgress, Counter::kSucceeded,
                                Counter::kPushed, Counter::kRemainingQuota}) {
    listener.OnCounter(counter, now);
  }
  m_running = false;
  return true;
}

RunCounters PushEngine::Counters() const {
  return RunCounters{.found = m_found.load(),
                     .succeeded = m_successCount.load(),
                     .pushed = m_pushCount.load(),
                     .remainingQuota = m_remainingQuota.load()};
}

}  // namespace corvanel::app
