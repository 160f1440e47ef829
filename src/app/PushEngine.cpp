#include "app/PushEngine.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/DateTimeFormat.h"
#include "app/RunList.h"
#include "app/RunTexts.h"
#include "submit/IndexNow.h"
#include "submit/SubmitBatch.h"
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

bool CheckRunInput(const RunInput& input, const RunPlan& plan, RunListener& listener) {
  if (plan.interfaceTarget == InterfaceTarget::kSubmit) return CheckRunInput(input, listener);
  if (!text::Contains(input.Site(), "http")) {
    listener.OnInputRefused(InputProblem::kSiteWithoutHttp);
    return false;
  }
  return true;
}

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
  Run(PushEngine& engine, const RunInput& input, const RunPlan& plan, text::TextList* given,
      RunListener& listener, std::stop_token stop)
      : m_engine(engine),
        m_input(input),
        m_plan(plan),
        m_given(given),
        m_listener(listener),
        m_stop(stop) {}

  RunSummary Walk();

 private:
  // The last answer for a URL and how many requests it took.
  struct Attempts {
    submit::SubmitAnswer answer;
    int count = 0;
  };

  void WalkOneByOne();
  void WalkInBatches();
  void WalkIndexNow();

  void Skip(const text::Text& url);
  void Submit(std::size_t index);
  // Sends the URLs at these indices of the list in one request; their
  // outcomes as the answer says.
  void SubmitBatch(const std::vector<std::size_t>& indices);
  void SendToIndexNow(const std::vector<std::size_t>& indices);
  void SkipForIndexNow(const text::Text& url);
  // What the ledger lacks from `index` on, past the end of a batch.
  long long UnsentAfter(std::size_t index, PushLog& ledger) const;
  // Submits `url`, retrying a failure worth retrying as the plan says.
  Attempts SubmitWithRetries(const text::Text& url);
  // Sends `body` as SubmitWithRetries does; `name` names it in retry entries.
  Attempts SubmitBodyWithRetries(const text::Text& body, const text::Text& name);
  void CountSilence(int status);
  void CountSuccess();
  void Tell(Counter changed) { m_listener.OnCounter(changed, m_engine.Counters()); }
  void Notify(UrlOutcome::Kind kind, std::string_view url, const Attempts* attempts = nullptr,
              std::string_view reason = {}, Target target = Target::kInterface);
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
  text::TextList* m_given;  // the plan's list, when it is handed over
  RunListener& m_listener;
  std::stop_token m_stop;
  RunSummary m_summary;
  submit::SubmitResult m_lastAnswer;
  int m_silentRequests = 0;  // requests in a row that got no answer
  int m_batches = 0;         // batches sent so far, to name them
  UrlOutcome m_outcome;      // what Notify tells, reused
  text::Text m_entry;        // an activity entry per URL, its room reused
};

RunSummary PushEngine::Run::Walk() {
  text::TextList& urls = m_engine.m_urlList;
  if (std::holds_alternative<CrawlSource>(m_plan.source) &&
      text::ReadInteger(m_input.Depth()) > crawler::kMaxDepth) {
    // The crawl goes no deeper; the person is told, not left to wonder.
    LogActivity(texts::DepthClamped(crawler::kMaxDepth));
  }
  RunList list = m_given != nullptr ? RunListFrom(std::move(*m_given), m_plan.excludePatterns)
                                    : BuildRunList(m_plan, m_input, m_listener,
                                                   m_engine.m_settings.transport, m_stop);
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

  if (m_plan.interfaceTarget == InterfaceTarget::kSubmit) {
    m_engine.m_pushLog.Reserve(urls);
    if (m_plan.batchSize > 1) {
      WalkInBatches();
    } else {
      WalkOneByOne();
    }
    FlushPushLog();
  }
  if (m_plan.indexNow.has_value() && m_engine.m_indexNowLog != nullptr &&
      !m_stop.stop_requested()) {
    WalkIndexNow();
  }

  m_summary.end = m_stop.stop_requested() ? RunSummary::End::kStopped : RunSummary::End::kFinished;
  m_summary.remainingQuota = m_engine.m_remainingQuota.load();
  return m_summary;
}

void PushEngine::Run::WalkOneByOne() {
  const text::TextList& urls = m_engine.m_urlList;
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
}

void PushEngine::Run::WalkInBatches() {
  const text::TextList& urls = m_engine.m_urlList;
  const auto size = static_cast<std::size_t>(std::min(m_plan.batchSize, submit::kMaxBatchUrls));
  std::vector<std::size_t> batch;
  for (std::size_t index = 0; index < urls.size(); ++index) {
    const text::Text& url = urls[index];
    const bool sending = m_summary.stoppedSending == RunSummary::StoppedSending::kNo;
    if (m_stop.stop_requested() && sending) return;

    // The file is looked at once per batch, before it is sent.
    if (m_engine.m_pushLog.Holds(url, sending ? PushLog::Look::kKnown : PushLog::Look::kAgain)) {
      Skip(url);
    } else if (!sending) {
      ++m_summary.notSent;
      Notify(UrlOutcome::Kind::kNotSent, url);
    } else {
      batch.push_back(index);
      if (batch.size() == size) {
        SubmitBatch(batch);
        batch.clear();
      }
    }
  }
  if (!batch.empty() && !m_stop.stop_requested()) SubmitBatch(batch);
}

long long PushEngine::Run::UnsentAfter(std::size_t index, PushLog& ledger) const {
  const text::TextList& urls = m_engine.m_urlList;
  const auto rest = urls.begin() + static_cast<std::ptrdiff_t>(index + 1);
  return std::count_if(rest, urls.end(),
                       [&ledger](const text::Text& u) { return !ledger.Holds(u); });
}

void PushEngine::Run::SubmitBatch(const std::vector<std::size_t>& indices) {
  const text::TextList& urls = m_engine.m_urlList;
  std::vector<std::string_view> sent;
  sent.reserve(indices.size());
  // What another process accepted meanwhile is done, not sent.
  const bool grew = m_engine.m_pushLog.Refresh();
  for (const std::size_t index : indices) {
    if (grew && m_engine.m_pushLog.Holds(urls[index], PushLog::Look::kKnown)) {
      Skip(urls[index]);
    } else {
      sent.push_back(urls[index]);
    }
  }
  if (sent.empty()) return;
  const int number = ++m_batches;
  LogActivity(texts::BatchStarted(number, sent.size()));
  const Attempts attempts =
      SubmitBodyWithRetries(submit::BatchBody(sent), texts::BatchName(number));
  const submit::SubmitAnswer& answer = attempts.answer;
  m_lastAnswer = answer.result;
  const auto count = static_cast<std::int32_t>(sent.size());
  m_engine.m_pushCount += count;
  m_summary.sent += count;
  ++m_summary.requests;
  Tell(Counter::kPushed);

  const auto failAll = [&](UrlOutcome::Kind kind, std::string_view reason) {
    for (const std::string_view url : sent) {
      LogActivity(texts::UrlFailed(url));
      ++m_summary.failed;
      Notify(kind, url, &attempts, reason);
    }
    m_summary.lastStatus = answer.status;
    m_summary.lastError = answer.error;
    m_summary.lastMessage = answer.message;
  };

  // An error answer, or none: the interface took none of the batch.
  if (answer.status != 200 || !answer.error.empty()) {
    if (!answer.error.empty()) LogActivity(texts::InterfaceError(answer.error, answer.message));
    failAll(FailureKind(answer), {});
    if (answer.message == kOverQuota) {
      StopSendingIfAsked(RunSummary::StoppedSending::kQuotaSpent, indices.back());
    } else if (Silent()) {
      StopSendingIfAsked(RunSummary::StoppedSending::kNoAnswer, indices.back());
    }
    return;
  }

  const submit::BatchVerdict verdict = submit::JudgeBatch(sent, answer);
  if (!verdict.settled) {
    // Which were accepted cannot be known: none is logged, so a later run
    // sends them again rather than skip one the interface never took.
    LogActivity(
        texts::BatchUnsettled(number, answer.result.success, sent.size(), verdict.rejected));
    failAll(UrlOutcome::Kind::kFailed, "counts-do-not-add-up");
    return;
  }

  std::vector<std::string_view> accepted;
  accepted.reserve(sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (verdict.perUrl[i] == submit::UrlVerdict::kAccepted) accepted.push_back(sent[i]);
  }
  const std::optional<FileError> logError = m_engine.m_pushLog.AppendEntriesFor(accepted);
  if (logError.has_value()) {
    for (std::size_t i = 0; i < accepted.size(); ++i) CountLogFailure(*logError);
  }

  const std::int32_t quota = QuotaFrom(m_lastAnswer);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const std::string_view url = sent[i];
    switch (verdict.perUrl[i]) {
      case submit::UrlVerdict::kAccepted:
        m_engine.m_remainingQuota = quota;
        CountSuccess();
        texts::UrlAccepted(url, m_entry);
        LogActivity(m_entry);
        ++m_summary.accepted;
        Notify(UrlOutcome::Kind::kAccepted, url, &attempts);
        break;
      case submit::UrlVerdict::kNotSameSite:
        LogActivity(texts::UrlNotSameSite(url));
        ++m_summary.failed;
        Notify(UrlOutcome::Kind::kRejected, url, &attempts, "not_same_site");
        break;
      case submit::UrlVerdict::kNotValid:
        LogActivity(texts::UrlNotValid(url));
        ++m_summary.failed;
        Notify(UrlOutcome::Kind::kRejected, url, &attempts, "not_valid");
        break;
    }
  }
  if (verdict.rejected > 0) {
    // The summary's last failure names the list that held it.
    const bool lastNotValid =
        std::find(verdict.perUrl.rbegin(), verdict.perUrl.rend(), submit::UrlVerdict::kNotValid) <
        std::find(verdict.perUrl.rbegin(), verdict.perUrl.rend(), submit::UrlVerdict::kNotSameSite);
    m_summary.lastStatus = answer.status;
    m_summary.lastError.clear();
    m_summary.lastMessage = lastNotValid ? "not_valid" : "not_same_site";
  }
  if (logError.has_value() && !accepted.empty()) {
    StopSendingIfAsked(RunSummary::StoppedSending::kLogUnwritable, indices.back());
  }
}

void PushEngine::Run::WalkIndexNow() {
  const text::TextList& urls = m_engine.m_urlList;
  PushLog& ledger = *m_engine.m_indexNowLog;
  // Assigned, not emplaced: clang 14 (the fuzzing build) wrongly finds the
  // nested struct not default-constructible here.
  m_summary.indexNow = RunSummary::IndexNow{};
  RunSummary::IndexNow& summary = *m_summary.indexNow;
  ledger.Reserve(urls);
  // A target of its own: its silence and its batches count from the start.
  m_silentRequests = 0;
  m_batches = 0;
  std::vector<std::size_t> batch;
  for (std::size_t index = 0; index < urls.size(); ++index) {
    const text::Text& url = urls[index];
    const bool sending = summary.stopped == RunSummary::IndexNow::Stopped::kNo;
    if (m_stop.stop_requested() && sending) return;
    if (ledger.Holds(url, sending ? PushLog::Look::kKnown : PushLog::Look::kAgain)) {
      SkipForIndexNow(url);
    } else if (!sending) {
      ++summary.notSent;
      Notify(UrlOutcome::Kind::kNotSent, url, nullptr, {}, Target::kIndexNow);
    } else {
      batch.push_back(index);
      if (batch.size() == static_cast<std::size_t>(submit::kIndexNowMaxUrls)) {
        SendToIndexNow(batch);
        batch.clear();
      }
    }
  }
  if (!batch.empty() && !m_stop.stop_requested()) SendToIndexNow(batch);
  if (const std::optional<FileError> error = ledger.Flush()) {
    if (summary.ledgerFailures++ == 0) summary.ledgerProblem = error->message;
  }
}

void PushEngine::Run::SkipForIndexNow(const text::Text& url) {
  LogActivity(texts::ForIndexNow(texts::UrlAlreadyDone(url)));
  ++m_summary.indexNow->alreadyDone;
  Notify(UrlOutcome::Kind::kAlreadyDone, url, nullptr, {}, Target::kIndexNow);
}

void PushEngine::Run::SendToIndexNow(const std::vector<std::size_t>& indices) {
  const text::TextList& urls = m_engine.m_urlList;
  const IndexNowTarget& target = *m_plan.indexNow;
  PushLog& ledger = *m_engine.m_indexNowLog;
  RunSummary::IndexNow& summary = *m_summary.indexNow;

  std::vector<std::string_view> sent;
  sent.reserve(indices.size());
  const bool grew = ledger.Refresh();
  for (const std::size_t index : indices) {
    if (grew && ledger.Holds(urls[index], PushLog::Look::kKnown)) {
      SkipForIndexNow(urls[index]);
    } else {
      sent.push_back(urls[index]);
    }
  }
  if (sent.empty()) return;
  const int number = ++m_batches;
  LogActivity(texts::ForIndexNow(texts::BatchStarted(number, sent.size())));

  const text::Utf8Text site = text::AnsiToUtf8(m_input.Site());
  const std::string location = target.keyLocation.empty()
                                   ? submit::DefaultKeyLocation(site, target.key)
                                   : target.keyLocation;
  const std::string body = submit::IndexNowBody(submit::HostOf(site), target.key, location, sent);
  const submit::IndexNowSettings settings{
      .endpoint = target.endpoint, .transport = m_engine.m_settings.transport, .stopToken = m_stop};
  Attempts attempts;
  for (;;) {
    const submit::IndexNowAnswer answer = submit::SubmitIndexNow(body, settings);
    attempts.answer.status = answer.status;
    attempts.answer.failure = answer.failure;
    ++attempts.count;
    CountSilence(answer.status);
    const auto retries = static_cast<std::size_t>(attempts.count - 1);
    if (retries >= m_plan.retryDelays.size() || Silent() ||
        !WorthRetrying(attempts.answer, m_stop)) {
      break;
    }
    LogActivity(texts::ForIndexNow(
        texts::UrlRetry(texts::BatchName(number), answer.status, attempts.count)));
    if (!WaitUnlessStopped(m_plan.retryDelays[retries], m_stop)) break;
  }
  const int status = attempts.answer.status;
  summary.sent += static_cast<int>(sent.size());
  ++summary.requests;

  const submit::IndexNowVerdict verdict = submit::VerdictOf(status);
  if (verdict == submit::IndexNowVerdict::kAccepted) {
    const std::optional<FileError> error = ledger.AppendEntriesFor(sent);
    if (error.has_value() && summary.ledgerFailures++ == 0) {
      summary.ledgerProblem = error->message;
      LogActivity(texts::ForIndexNow(
          texts::PushLogNotWritten(text::Utf8ToAnsi(text::PathToUtf8(ledger.FileName())))));
    }
    for (const std::string_view url : sent) {
      texts::UrlAccepted(url, m_entry);
      texts::ForIndexNow(m_entry);
      LogActivity(m_entry);
      ++summary.accepted;
      Notify(UrlOutcome::Kind::kAccepted, url, &attempts, {}, Target::kIndexNow);
    }
    if (error.has_value() && m_plan.persistence == Persistence::kStopSending) {
      summary.stopped = RunSummary::IndexNow::Stopped::kLogUnwritable;
      if (const long long unsent = UnsentAfter(indices.back(), ledger); unsent > 0) {
        LogActivity(texts::ForIndexNow(texts::PushLogUnwritable(unsent)));
      }
    }
    return;
  }

  std::string_view reason;
  text::Text why;
  UrlOutcome::Kind kind = UrlOutcome::Kind::kRejected;
  switch (verdict) {
    case submit::IndexNowVerdict::kBadRequest:
      reason = "bad-request";
      why = texts::IndexNowBadRequest();
      break;
    case submit::IndexNowVerdict::kKeyNotValid: {
      reason = "key-not-valid";
      // The key is the site's secret here as the token is: never shown.
      text::Text shown = text::Utf8ToAnsi(location);
      shown = text::Replace(shown, target.key, text::Utf8ToAnsi("<密钥>"));
      why = texts::IndexNowKeyNotValid(shown);
      summary.stopped = RunSummary::IndexNow::Stopped::kKeyNotValid;
      break;
    }
    case submit::IndexNowVerdict::kNotThisHost:
      reason = "not-this-host";
      why = texts::IndexNowNotThisHost();
      break;
    case submit::IndexNowVerdict::kTooManyRequests:
      reason = "too-many-requests";
      kind = UrlOutcome::Kind::kFailed;
      summary.stopped = RunSummary::IndexNow::Stopped::kTooManyRequests;
      break;
    case submit::IndexNowVerdict::kNoAnswer:
      kind = UrlOutcome::Kind::kFailed;
      why = texts::IndexNowOtherStatus(status);
      if (Silent()) summary.stopped = RunSummary::IndexNow::Stopped::kNoAnswer;
      break;
    default:
      why = texts::IndexNowOtherStatus(status);
      break;
  }
  if (!why.empty()) LogActivity(why);
  for (const std::string_view url : sent) {
    LogActivity(texts::ForIndexNow(texts::UrlFailed(url)));
    ++summary.failed;
    Notify(kind, url, &attempts, reason, Target::kIndexNow);
  }
  summary.lastStatus = status;
  const long long unsent = summary.stopped == RunSummary::IndexNow::Stopped::kNo
                               ? 0
                               : UnsentAfter(indices.back(), ledger);
  switch (summary.stopped) {
    case RunSummary::IndexNow::Stopped::kTooManyRequests:
      // Said even with nothing left: the person must know to wait.
      LogActivity(texts::IndexNowTooManyRequests(unsent));
      break;
    case RunSummary::IndexNow::Stopped::kKeyNotValid:
      if (unsent > 0) LogActivity(texts::IndexNowKeyStops(unsent));
      break;
    case RunSummary::IndexNow::Stopped::kNoAnswer:
      if (unsent > 0) LogActivity(texts::ForIndexNow(texts::NoAnswer(m_silentRequests, unsent)));
      break;
    default:
      break;
  }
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
  ++m_summary.requests;
  Tell(Counter::kPushed);

  if (m_lastAnswer.success == "1") {
    m_engine.m_remainingQuota = QuotaFrom(m_lastAnswer);
    CountSuccess();
    texts::UrlAccepted(url, m_entry);
    LogActivity(m_entry);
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
  return SubmitBodyWithRetries(url, url);
}

void PushEngine::Run::CountSilence(int status) {
  // A stop is no silence of the interface's.
  if (status != 0) {
    m_silentRequests = 0;
  } else if (!m_stop.stop_requested()) {
    ++m_silentRequests;
  }
}

PushEngine::Run::Attempts PushEngine::Run::SubmitBodyWithRetries(const text::Text& body,
                                                                 const text::Text& name) {
  const submit::SubmitSettings submitSettings{.endpoint = m_engine.m_settings.submitEndpoint,
                                              .transport = m_engine.m_settings.transport,
                                              .stopToken = m_stop};
  Attempts attempts;
  for (;;) {
    // Read again for every request: the window's boxes stay editable during a run.
    attempts.answer =
        submit::SubmitUrlWithDetails(m_input.Site(), m_input.Token(), body, submitSettings);
    ++attempts.count;
    CountSilence(attempts.answer.status);
    const auto retries = static_cast<std::size_t>(attempts.count - 1);
    if (attempts.answer.result.success == "1" || retries >= m_plan.retryDelays.size() || Silent() ||
        !WorthRetrying(attempts.answer, m_stop)) {
      return attempts;
    }
    LogActivity(texts::UrlRetry(name, attempts.answer.status, attempts.count));
    if (!WaitUnlessStopped(m_plan.retryDelays[retries], m_stop)) return attempts;
  }
}

void PushEngine::Run::CountSuccess() {
  ++m_engine.m_successCount;
  Tell(Counter::kProgress);
  Tell(Counter::kSucceeded);
  Tell(Counter::kRemainingQuota);
}

void PushEngine::Run::Notify(UrlOutcome::Kind kind, std::string_view url, const Attempts* attempts,
                             std::string_view reason, Target target) {
  // One outcome for the whole run, every member set anew: its texts keep
  // their room, so a URL's outcome costs no allocation.
  UrlOutcome& outcome = m_outcome;
  outcome.kind = kind;
  outcome.url.assign(url);
  outcome.target = target;
  outcome.reason.assign(reason);
  // A URL not sent carries an answer of nothing.
  static const submit::SubmitAnswer kNoAnswer{};
  const submit::SubmitAnswer& answer = attempts != nullptr ? attempts->answer : kNoAnswer;
  outcome.success.assign(answer.result.success);
  outcome.remain.assign(answer.result.remain);
  outcome.error.assign(answer.error);
  outcome.message.assign(answer.message);
  outcome.status = answer.status;
  outcome.attempts = attempts != nullptr ? attempts->count : 0;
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
                       EngineSettings settings, PushLog* indexNowLog)
    : m_pushLog(pushLog),
      m_indexNowLog(indexNowLog),
      m_clock(clock),
      m_locale(std::move(locale)),
      m_settings(std::move(settings)) {}

std::vector<FileError> PushEngine::LoadPushLog(RunListener& listener) {
  if (m_running.load()) return {};
  std::vector<FileError> problems = m_pushLog.Load();
  if (m_indexNowLog != nullptr) {
    for (FileError& problem : m_indexNowLog->Load()) problems.push_back(std::move(problem));
  }
  for (const FileError& problem : problems) {
    LogActivity(listener, texts::PushLogNotRead(text::Utf8ToAnsi(problem.message)));
  }
  return problems;
}

void PushEngine::LogActivity(RunListener& listener, const text::Text& message) const {
  const double now = m_clock.Now();
  text::Text stamp;
  {
    const std::lock_guard lock(m_stampMutex);
    if (now != m_stampTime) {
      m_stamp = FormatDateTime(now, "", kTimePicture, 0, m_locale);
      m_stampTime = now;
    }
    stamp = m_stamp;
  }
  listener.OnActivity(stamp, message);
}

RunSummary PushEngine::PushRun(const RunInput& input, const RunPlan& plan, RunListener& listener,
                               std::stop_token stop) {
  return Start(input, plan, nullptr, listener, std::move(stop));
}

RunSummary PushEngine::PushRun(const RunInput& input, RunPlan&& plan, RunListener& listener,
                               std::stop_token stop) {
  auto* given = std::get_if<ListSource>(&plan.source);
  return Start(input, plan, given != nullptr ? &given->urls : nullptr, listener, std::move(stop));
}

RunSummary PushEngine::Start(const RunInput& input, const RunPlan& plan, text::TextList* given,
                             RunListener& listener, std::stop_token stop) {
  bool idle = false;
  if (!m_running.compare_exchange_strong(idle, true)) {
    RunSummary refused;
    refused.end = RunSummary::End::kRefused;
    return refused;
  }
  m_urlList.clear();
  const RunSummary summary = Run(*this, input, plan, given, listener, std::move(stop)).Walk();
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
