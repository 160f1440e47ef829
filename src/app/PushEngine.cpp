#include "app/PushEngine.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/DateTimeFormat.h"
#include "app/RunList.h"
#include "app/RunTexts.h"
#include "submit/Endpoint.h"
#include "text/Codepage.h"
#include "text/Numbers.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace {

constexpr std::string_view kTimePicture = "tt,hh:mm:ss";

// The `remain` text by the number reading rule, truncated toward zero.
std::int32_t QuotaFrom(std::string_view remain) {
  return text::TruncateToInt32(text::ReadNumber(remain));
}

// Whether the answer named the URL itself as not taken: such a URL has an
// entry of its own, and the summary's last failure names why.
bool NamesTheUrl(std::string_view reason) {
  return reason == "not_same_site" || reason == "not_valid";
}

// "…推送失败", or the entry that says which list of the answer named the URL.
text::Text NotAccepted(std::string_view url, std::string_view reason) {
  if (reason == "not_same_site") return texts::UrlNotSameSite(url);
  if (reason == "not_valid") return texts::UrlNotValid(url);
  return texts::UrlFailed(url);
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

}  // namespace

bool CheckRunInput(const RunInput& input, const RunPlan& plan, RunListener& listener) {
  const bool needsToken = std::any_of(plan.targets.begin(), plan.targets.end(),
                                      [](const auto& target) { return target->NeedsToken(); });
  if (needsToken) return CheckRunInput(input, listener);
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
        m_stop(stop),
        m_context{.input = input, .settings = engine.m_settings, .stop = stop} {}

  RunSummary Walk();

 private:
  // One target's walk of the list.
  struct TargetWalk {
    TargetWalk(const RunTarget& target, PushLog& ledger, TargetSummary& summary)
        : target(target),
          ledger(ledger),
          summary(summary),
          prefix(target.EntryPrefix()),
          batchSize(std::max(1, target.LargestBatch())) {}

    const RunTarget& target;
    PushLog& ledger;
    TargetSummary& summary;
    text::Text prefix;  // of its activity entries
    int batchSize = 1;
    int silentRequests = 0;  // requests in a row that got no answer
    int batches = 0;         // batches sent so far, to name them
    int taken = 0;           // URLs its ledger lacked that it sent or left unsent
    // What is left of today's quota when the target read it before sending:
    // each batch is cut to it.
    std::optional<std::int64_t> cut;
    bool quotaRead = false;

    bool Sending() const { return summary.stopped == StopReason::kNone; }
  };
  // The last answer for a request and how many attempts it took.
  struct Attempts {
    TargetAnswer answer;
    int count = 0;
  };

  void WalkTarget(TargetWalk& walk);
  void ReadQuota(TargetWalk& walk, std::size_t index);
  void Skip(TargetWalk& walk, const text::Text& url);
  void SendOne(TargetWalk& walk, std::size_t index);
  // Sends the URLs at these indices of the list in one request; their
  // outcomes as the answer says.
  void SendBatch(TargetWalk& walk, const std::vector<std::size_t>& indices);
  // One request for `urls`, retried as the plan says while the answer gives
  // no verdict; `name` names it in retry entries.
  Attempts SendWithRetries(TargetWalk& walk, const std::vector<std::string_view>& urls,
                           const text::Text& name);
  // What the counters and the summary learn from an answer.
  void Answered(TargetWalk& walk, const TargetAnswer& answer, std::size_t urls);
  // The summary's last failure: this answer, for a URL not accepted for `reason`.
  void NoteFailure(TargetWalk& walk, const TargetAnswer& answer, std::string_view reason);
  // What is left of a quota that was read first, after `accepted` URLs were taken.
  void Spend(TargetWalk& walk, const TargetAnswer& answer, std::size_t accepted);
  // Stops sending to the target when the answer (or its silence) says so.
  void StopIfAnswerSays(TargetWalk& walk, const TargetAnswer& answer, std::size_t next);
  // Sends nothing more to the target from the URL at `next` on, when the
  // plan says so or the target insists; one activity entry tells why and how
  // many URLs are left.
  void StopSending(TargetWalk& walk, StopReason why, std::size_t next, int status = 0,
                   bool insists = false);
  // What the target's ledger lacks from `next` on, within what it takes.
  long long Unsent(TargetWalk& walk, std::size_t next) const;
  void CountSilence(TargetWalk& walk, const TargetAnswer& answer);
  bool Silent(const TargetWalk& walk) const;
  void CountSuccess();
  void Tell(Counter changed) { m_listener.OnCounter(changed, m_engine.Counters()); }
  void Notify(const TargetWalk& walk, UrlOutcome::Kind kind, std::string_view url,
              const Attempts* attempts = nullptr, std::string_view reason = {});
  void LogActivity(const text::Text& message);
  // The entry after the target's prefix.
  void LogActivity(const TargetWalk& walk, const text::Text& message);
  void CountLedgerFailure(TargetWalk& walk, const FileError& error);

  PushEngine& m_engine;
  const RunInput& m_input;
  const RunPlan& m_plan;
  text::TextList* m_given;  // the plan's list, when it is handed over
  RunListener& m_listener;
  std::stop_token m_stop;
  SendContext m_context;
  RunSummary m_summary;
  // The remain text of the counted target's last answer: the window's quota
  // label shows it, also for a URL skipped after it.
  text::Text m_lastRemain;
  UrlOutcome m_outcome;   // what Notify tells, reused
  text::Text m_entry;     // an activity entry per URL, its room reused
  text::Text m_prefixed;  // the same after a target's prefix
};

RunSummary PushEngine::Run::Walk() {
  text::TextList& urls = m_engine.m_urlList;
  if (std::holds_alternative<CrawlSource>(m_plan.source) &&
      text::ReadInteger(m_input.Depth()) > crawler::kMaxDepth) {
    // The crawl goes no deeper; the person is told, not left to wonder.
    LogActivity(texts::DepthClamped(crawler::kMaxDepth));
  }
  RunList list = m_given != nullptr ? RunListFrom(std::move(*m_given), m_plan)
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

  // Room for every target's entry at once: a target is not walked after a stop.
  m_summary.targets.reserve(m_plan.targets.size());
  for (const std::shared_ptr<const RunTarget>& target : m_plan.targets) {
    if (m_stop.stop_requested()) break;
    TargetSummary& summary = m_summary.targets.emplace_back();
    summary.name = target->Name();
    summary.largestBatch = target->LargestBatch();
    summary.hasQuota = target->HasQuota();
    TargetWalk walk(*target, m_engine.LedgerFor(target->LedgerSuffix(), m_listener), summary);
    WalkTarget(walk);
  }

  m_summary.end = m_stop.stop_requested() ? RunSummary::End::kStopped : RunSummary::End::kFinished;
  return m_summary;
}

void PushEngine::Run::WalkTarget(TargetWalk& walk) {
  const text::TextList& urls = m_engine.m_urlList;
  PushLog& ledger = walk.ledger;
  ledger.Reserve(urls);
  const bool oneByOne = walk.batchSize == 1;
  const int most = walk.target.MostUrls();
  std::vector<std::size_t> batch;
  for (std::size_t index = 0; index < urls.size(); ++index) {
    const text::Text& url = urls[index];
    // Once the target stopped sending, the rest of the walk is instant and
    // is finished even after a stop: the not-sent entry's count stays true.
    const bool sending = walk.Sending();
    if (m_stop.stop_requested() && sending) break;
    if (most > 0 && walk.taken >= most) break;

    // In batches the file is looked at once per batch, before it is sent.
    if (ledger.Holds(url, sending && !oneByOne ? PushLog::Look::kKnown : PushLog::Look::kAgain)) {
      Skip(walk, url);
      continue;
    }
    if (sending && !walk.quotaRead) ReadQuota(walk, index);
    if (walk.Sending() && walk.cut.has_value() &&
        static_cast<std::int64_t>(batch.size()) >= *walk.cut) {
      // What is left of today's quota is taken by the batch being made: it
      // goes now, and this URL waits for its answer.
      if (!batch.empty()) {
        SendBatch(walk, batch);
        batch.clear();
      }
      if (walk.Sending() && walk.cut.has_value() && *walk.cut <= 0) {
        StopSending(walk, StopReason::kQuotaSpent, index);
        // A run that keeps sending sends whole batches from here on.
        if (walk.Sending()) walk.cut.reset();
      }
    }
    ++walk.taken;
    if (!walk.Sending()) {
      ++walk.summary.notSent;
      Notify(walk, UrlOutcome::Kind::kNotSent, url);
    } else if (oneByOne) {
      SendOne(walk, index);
    } else {
      batch.push_back(index);
      if (batch.size() == static_cast<std::size_t>(walk.batchSize)) {
        SendBatch(walk, batch);
        batch.clear();
      }
    }
  }
  if (!batch.empty() && !m_stop.stop_requested()) SendBatch(walk, batch);
  // What was appended reaches the disk before the run reports its end, and
  // entries that could not be written are tried once more; those were
  // counted when they failed.
  const std::size_t unwritten = ledger.UnwrittenCount();
  const std::optional<FileError> error = ledger.Flush();
  if (error.has_value() && unwritten == 0) CountLedgerFailure(walk, *error);
}

void PushEngine::Run::ReadQuota(TargetWalk& walk, std::size_t index) {
  walk.quotaRead = true;
  std::optional<TargetAnswer> reading = walk.target.ReadQuota(m_context);
  if (!reading.has_value()) return;
  CountSilence(walk, *reading);
  if (!reading->why.empty()) LogActivity(reading->why);
  if (reading->quotaLeft.has_value()) {
    walk.summary.quotaLeft = reading->quotaLeft;
    walk.cut = reading->quotaLeft;
  }
  if (reading->stop != StopReason::kNone) {
    walk.summary.lastStatus = reading->status;
    walk.summary.lastError = reading->error;
    walk.summary.lastMessage = reading->message;
    StopSending(walk, reading->stop, index, reading->status, reading->insists);
  }
}

void PushEngine::Run::Skip(TargetWalk& walk, const text::Text& url) {
  if (walk.target.Counted()) {
    m_engine.m_remainingQuota = QuotaFrom(m_lastRemain);
    CountSuccess();
  }
  texts::UrlAlreadyDone(url, m_entry);
  LogActivity(walk, m_entry);
  ++walk.summary.alreadyDone;
  if (walk.ledger.HeldOnlyEarlier(url)) ++walk.summary.alreadyEarlier;
  Notify(walk, UrlOutcome::Kind::kAlreadyDone, url);
}

void PushEngine::Run::SendOne(TargetWalk& walk, std::size_t index) {
  const text::Text& url = m_engine.m_urlList[index];
  LogActivity(walk, texts::UrlStarted(url));
  const std::vector<std::string_view> sent = {url};
  m_context.batchNumber = 0;
  const Attempts attempts = SendWithRetries(walk, sent, url);
  const TargetAnswer& answer = attempts.answer;
  Answered(walk, answer, 1);

  const UrlVerdict verdict = answer.perUrl.front();
  Spend(walk, answer, verdict.kind == UrlOutcome::Kind::kAccepted ? 1 : 0);
  if (verdict.kind == UrlOutcome::Kind::kAccepted) {
    if (walk.target.Counted()) {
      m_engine.m_remainingQuota = QuotaFrom(m_lastRemain);
      CountSuccess();
    }
    // In the file before it is told: a run killed while it tells has it
    // logged. The entry stays in memory either way, so the URL is skipped for
    // the rest of the program's life; the person is told once that the file
    // lacks it.
    const std::optional<FileError> logError = walk.ledger.Append(PushLog::EntryFor(url));
    texts::UrlAccepted(url, m_entry);
    LogActivity(walk, m_entry);
    if (logError.has_value()) CountLedgerFailure(walk, *logError);
    const bool logged = !logError.has_value();
    ++walk.summary.accepted;
    Notify(walk, UrlOutcome::Kind::kAccepted, url, &attempts);
    if (!logged) StopSending(walk, StopReason::kLedgerUnwritable, index + 1);
    return;
  }

  // An aborted submission lands here too: its outcome is unknown, so the URL
  // stays out of the ledger and a later run sends it again.
  LogActivity(walk, NotAccepted(url, verdict.reason));
  // The target's reason; a person should see it.
  if (!answer.why.empty()) LogActivity(answer.why);
  ++walk.summary.failed;
  NoteFailure(walk, answer, verdict.reason);
  Notify(walk, verdict.kind, url, &attempts, verdict.reason);
  StopIfAnswerSays(walk, answer, index + 1);
}

void PushEngine::Run::SendBatch(TargetWalk& walk, const std::vector<std::size_t>& indices) {
  const text::TextList& urls = m_engine.m_urlList;
  PushLog& ledger = walk.ledger;
  std::vector<std::string_view> sent;
  sent.reserve(indices.size());
  // What another process accepted meanwhile is done, not sent.
  const bool grew = ledger.Refresh();
  for (const std::size_t index : indices) {
    if (grew && ledger.Holds(urls[index], PushLog::Look::kKnown)) {
      Skip(walk, urls[index]);
    } else {
      sent.push_back(urls[index]);
    }
  }
  if (sent.empty()) return;
  const int number = ++walk.batches;
  LogActivity(walk, texts::BatchStarted(number, sent.size()));
  m_context.batchNumber = number;
  const Attempts attempts = SendWithRetries(walk, sent, texts::BatchName(number));
  const TargetAnswer& answer = attempts.answer;
  Answered(walk, answer, sent.size());

  // The accepted URLs are in the file before any of them is told.
  std::vector<std::string_view> accepted;
  accepted.reserve(sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (answer.perUrl[i].kind == UrlOutcome::Kind::kAccepted) accepted.push_back(sent[i]);
  }
  std::optional<FileError> logError;
  if (!accepted.empty()) logError = ledger.AppendEntriesFor(accepted);
  if (logError.has_value()) {
    for (std::size_t i = 0; i < accepted.size(); ++i) CountLedgerFailure(walk, *logError);
  }
  Spend(walk, answer, accepted.size());

  if (!answer.why.empty()) LogActivity(answer.why);
  const std::int32_t quota = QuotaFrom(m_lastRemain);
  std::string_view lastReason;
  bool anyFailed = false;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const std::string_view url = sent[i];
    const UrlVerdict verdict = answer.perUrl[i];
    if (verdict.kind == UrlOutcome::Kind::kAccepted) {
      if (walk.target.Counted()) {
        m_engine.m_remainingQuota = quota;
        CountSuccess();
      }
      texts::UrlAccepted(url, m_entry);
      LogActivity(walk, m_entry);
      ++walk.summary.accepted;
      Notify(walk, UrlOutcome::Kind::kAccepted, url, &attempts);
    } else {
      LogActivity(walk, NotAccepted(url, verdict.reason));
      ++walk.summary.failed;
      Notify(walk, verdict.kind, url, &attempts, verdict.reason);
      lastReason = verdict.reason;
      anyFailed = true;
    }
  }
  if (anyFailed) NoteFailure(walk, answer, lastReason);
  if (logError.has_value() && !accepted.empty()) {
    StopSending(walk, StopReason::kLedgerUnwritable, indices.back() + 1);
  } else {
    StopIfAnswerSays(walk, answer, indices.back() + 1);
  }
}

PushEngine::Run::Attempts PushEngine::Run::SendWithRetries(
    TargetWalk& walk, const std::vector<std::string_view>& urls, const text::Text& name) {
  Attempts attempts;
  for (;;) {
    attempts.answer = walk.target.Send(urls, m_context);
    ++attempts.count;
    CountSilence(walk, attempts.answer);
    const auto retries = static_cast<std::size_t>(attempts.count - 1);
    if (!attempts.answer.transient || retries >= m_plan.retryDelays.size() || Silent(walk) ||
        m_stop.stop_requested()) {
      break;
    }
    LogActivity(walk, texts::UrlRetry(name, attempts.answer.status, attempts.count));
    if (!WaitUnlessStopped(m_plan.retryDelays[retries], m_stop)) break;
  }
  // A target that names no verdict for a URL gives it none: a failure.
  attempts.answer.perUrl.resize(urls.size());
  return attempts;
}

void PushEngine::Run::Answered(TargetWalk& walk, const TargetAnswer& answer, std::size_t urls) {
  const auto count = static_cast<std::int32_t>(urls);
  if (walk.target.Counted()) {
    m_lastRemain = answer.remain;
    // Counted once however many attempts it took.
    m_engine.m_pushCount += count;
    Tell(Counter::kPushed);
  }
  walk.summary.sent += count;
  ++walk.summary.requests;
  if (answer.quotaLeft.has_value()) walk.summary.quotaLeft = answer.quotaLeft;
}

void PushEngine::Run::Spend(TargetWalk& walk, const TargetAnswer& answer, std::size_t accepted) {
  if (!walk.cut.has_value()) return;
  walk.cut = answer.quotaLeft.value_or(*walk.cut - static_cast<std::int64_t>(accepted));
  walk.summary.quotaLeft = walk.cut;
}

void PushEngine::Run::NoteFailure(TargetWalk& walk, const TargetAnswer& answer,
                                  std::string_view reason) {
  TargetSummary& summary = walk.summary;
  summary.lastStatus = answer.status;
  summary.lastFailure = answer.failure;
  summary.lastError = answer.error;
  summary.lastMessage = answer.message;
  // A URL the answer named: the summary's last failure names the list that held it.
  if (NamesTheUrl(reason) && answer.error.empty() && answer.message.empty()) {
    summary.lastMessage = reason;
  }
}

void PushEngine::Run::StopIfAnswerSays(TargetWalk& walk, const TargetAnswer& answer,
                                       std::size_t next) {
  if (answer.stop != StopReason::kNone) {
    StopSending(walk, answer.stop, next, answer.status, answer.insists);
  } else if (Silent(walk)) {
    StopSending(walk, StopReason::kNoAnswer, next);
  }
}

void PushEngine::Run::StopSending(TargetWalk& walk, StopReason why, std::size_t next, int status,
                                  bool insists) {
  if (!insists && m_plan.persistence != Persistence::kStopSending) return;
  walk.summary.stopped = why;
  const long long unsent = Unsent(walk, next);
  text::Text entry;
  switch (why) {
    case StopReason::kTooManyRequests:
      // Said even with nothing left: the person must know to wait.
      return LogActivity(walk, texts::TooManyRequests(status, unsent));
    case StopReason::kQuotaSpent:
      entry = texts::QuotaSpent(unsent);
      break;
    case StopReason::kNoAnswer:
      entry = texts::NoAnswer(walk.silentRequests, unsent);
      break;
    case StopReason::kLedgerUnwritable:
      entry = texts::PushLogUnwritable(unsent);
      break;
    case StopReason::kTokenRefused:
      entry = texts::TokenRefusedStops(unsent);
      break;
    case StopReason::kKeyRefused:
    case StopReason::kKeyFileNotServed:
      entry = texts::KeyRefusedStops(unsent);
      break;
    case StopReason::kSiteNotVerified:
      entry = texts::SiteNotVerifiedStops(unsent);
      break;
    case StopReason::kNone:
      return;
  }
  if (unsent > 0) LogActivity(walk, entry);
}

long long PushEngine::Run::Unsent(TargetWalk& walk, std::size_t next) const {
  const text::TextList& urls = m_engine.m_urlList;
  long long unsent = 0;
  const int most = walk.target.MostUrls();
  for (std::size_t i = next; i < urls.size(); ++i) {
    if (most > 0 && walk.taken + unsent >= most) break;
    if (!walk.ledger.Holds(urls[i])) ++unsent;
  }
  return unsent;
}

void PushEngine::Run::CountSilence(TargetWalk& walk, const TargetAnswer& answer) {
  // A stop is no silence of the target's, nor is a bound of this program's
  // own: the target sent what passed it.
  if (answer.status != 0 || submit::EndedByOwnRule(answer.status, answer.failure)) {
    walk.silentRequests = 0;
  } else if (!m_stop.stop_requested()) {
    ++walk.silentRequests;
  }
}

bool PushEngine::Run::Silent(const TargetWalk& walk) const {
  return m_plan.persistence == Persistence::kStopSending &&
         walk.silentRequests >= m_plan.maxSilentRequests;
}

void PushEngine::Run::CountSuccess() {
  ++m_engine.m_successCount;
  Tell(Counter::kProgress);
  Tell(Counter::kSucceeded);
  Tell(Counter::kRemainingQuota);
}

void PushEngine::Run::Notify(const TargetWalk& walk, UrlOutcome::Kind kind, std::string_view url,
                             const Attempts* attempts, std::string_view reason) {
  // One outcome for the whole run, every member set anew: its texts keep
  // their room, so a URL's outcome costs no allocation.
  UrlOutcome& outcome = m_outcome;
  outcome.kind = kind;
  outcome.url.assign(url);
  outcome.target = walk.target.Name();
  outcome.reason.assign(reason);
  // A URL not sent carries an answer of nothing.
  static const TargetAnswer kNoAnswer{};
  const TargetAnswer& answer = attempts != nullptr ? attempts->answer : kNoAnswer;
  outcome.success.assign(answer.success);
  outcome.remain.assign(answer.remain);
  outcome.error.assign(answer.error);
  outcome.message.assign(answer.message);
  outcome.status = answer.status;
  outcome.attempts = attempts != nullptr ? attempts->count : 0;
  m_listener.OnUrlDone(outcome);
}

void PushEngine::Run::LogActivity(const text::Text& message) {
  m_engine.LogActivity(m_listener, message);
}

void PushEngine::Run::LogActivity(const TargetWalk& walk, const text::Text& message) {
  if (walk.prefix.empty()) return m_engine.LogActivity(m_listener, message);
  m_prefixed.assign(walk.prefix).append(message);
  m_engine.LogActivity(m_listener, m_prefixed);
}

void PushEngine::Run::CountLedgerFailure(TargetWalk& walk, const FileError& error) {
  if (walk.summary.ledgerFailures++ > 0) return;
  walk.summary.ledgerProblem = error.message;
  LogActivity(walk,
              texts::PushLogNotWritten(text::Utf8ToAnsi(text::PathToUtf8(walk.ledger.FileName()))));
}

const TargetSummary* RunSummary::Target(std::string_view name) const {
  const auto found = std::find_if(targets.begin(), targets.end(),
                                  [name](const TargetSummary& t) { return t.name == name; });
  return found == targets.end() ? nullptr : &*found;
}

PushEngine::PushEngine(PushLog& pushLog, const Clock& clock, DateLocale locale,
                       EngineSettings settings)
    : m_pushLog(pushLog),
      m_clock(clock),
      m_locale(std::move(locale)),
      m_settings(std::move(settings)) {}

PushEngine::~PushEngine() = default;

std::vector<FileError> PushEngine::LoadPushLog(RunListener& listener) {
  if (m_running.load()) return {};
  std::vector<FileError> problems;
  Load(m_pushLog, listener, &problems);
  for (auto& [suffix, ledger] : m_ledgers) Load(*ledger, listener, &problems);
  return problems;
}

std::vector<FileError> PushEngine::LoadPushLog(RunListener& listener, const RunPlan& plan) {
  if (m_running.load()) return {};
  std::vector<FileError> problems = LoadPushLog(listener);
  for (const std::shared_ptr<const RunTarget>& target : plan.targets) {
    LedgerFor(target->LedgerSuffix(), listener, &problems);
  }
  return problems;
}

PushLog& PushEngine::LedgerFor(std::string_view suffix, RunListener& listener,
                               std::vector<FileError>* problems) {
  if (suffix == kPushLogSuffix) return m_pushLog;
  auto found = m_ledgers.find(suffix);
  if (found != m_ledgers.end()) return *found->second;
  std::unique_ptr<PushLog>& ledger = m_ledgers[std::string(suffix)];
  ledger = m_pushLog.Beside(suffix);
  Load(*ledger, listener, problems);
  return *ledger;
}

void PushEngine::Load(PushLog& log, RunListener& listener, std::vector<FileError>* problems) {
  for (FileError& problem : log.Load()) {
    LogActivity(listener, texts::PushLogNotRead(text::Utf8ToAnsi(problem.message)));
    if (problems != nullptr) problems->push_back(std::move(problem));
  }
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
