#include "app/PushEngine.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "app/DateTimeFormat.h"
#include "app/Planner.h"
#include "app/RunList.h"
#include "app/RunTexts.h"
#include "app/SiteHistoryFolder.h"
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

// Why a URL was not accepted, in a few words, for the site history: what
// the answer said of it, else the answer's message or error, else its status.
std::string FailureReason(std::string_view reason, const TargetAnswer& answer) {
  if (!reason.empty()) return std::string(reason);
  if (!answer.message.empty()) return text::AnsiToUtf8(answer.message);
  if (!answer.error.empty()) return "error " + text::AnsiToUtf8(answer.error);
  return answer.status == 0 ? "no answer" : "HTTP " + std::to_string(answer.status);
}

history::SiteHistory::Verdict HistoryVerdict(UrlOutcome::Kind kind) {
  switch (kind) {
    case UrlOutcome::Kind::kAccepted:
      return history::SiteHistory::Verdict::kAccepted;
    case UrlOutcome::Kind::kRejected:
      return history::SiteHistory::Verdict::kRejected;
    default:
      return history::SiteHistory::Verdict::kFailed;
  }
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
    // What is left of today's quota when the target read it before sending
    // (or, with the quota plan, told it today): each batch is cut to it.
    std::optional<std::int64_t> cut;
    bool quotaRead = false;

    // The entries: the run's list, then (with the quota plan) the backlog's
    // addresses that the list lacks.
    const text::TextList* list = nullptr;
    text::TextList extras;
    std::vector<std::string> extrasUtf8;
    std::vector<std::optional<history::LocalSeconds>> extraDates;
    // The quota plan's order of the entries; without the plan, the list's.
    bool planned = false;
    std::vector<std::size_t> order;
    // The site history's id of the target, and each entry's row when they
    // were looked up (the plan, the skip days).
    std::optional<history::TargetId> historyTarget;
    std::vector<history::SiteHistory::AddressState> states;
    int cap = 0;          // --max; 0: none
    int handed = 0;       // URLs given to the target to send, against the cap
    bool capped = false;  // the cap was reached
    // What waits for a later run, by entry; which entries were sent in this
    // run; backlog addresses the run's exclusions now leave out (UTF-8).
    std::vector<std::pair<std::size_t, history::BacklogReason>> waiting;
    std::vector<bool> sent;
    std::vector<std::string> dropped;
    // Positions another run was sending when this one came to them: looked
    // at again once the rest of the walk is done.
    std::vector<std::size_t> deferred;
    bool ledgerTold = false;  // the file's trouble has had its entry

    bool Sending() const { return summary.stopped == StopReason::kNone && !capped; }
    std::size_t Size() const { return planned ? order.size() : list->size(); }
    std::size_t EntryAt(std::size_t position) const { return planned ? order[position] : position; }
    const text::Text& Url(std::size_t entry) const {
      return entry < list->size() ? (*list)[entry] : extras[entry - list->size()];
    }
    const text::Text& UrlAt(std::size_t position) const { return Url(EntryAt(position)); }
  };
  // The last answer for a request and how many attempts it took.
  struct Attempts {
    TargetAnswer answer;
    int count = 0;
  };

  void WalkTarget(TargetWalk& walk);
  // Claims the URLs at these positions for this run in the target's ledger:
  // gives the positions to send now. What the ledger holds by now is
  // skipped, what another live run is sending is deferred; when the claim
  // cannot be written (a full disk) a run that stops sending sends none.
  std::vector<std::size_t> ClaimToSend(TargetWalk& walk, const std::vector<std::size_t>& positions);
  // The deferred URLs, once the rest is walked: each sent only once the other
  // run's claim is gone and the ledger still lacks it.
  void SendDeferred(TargetWalk& walk);
  // The site history's part before the walk: the target's rows, and with
  // the quota plan the walk's order, what is up to date and what today's
  // quota leaves.
  void PrepareFromHistory(TargetWalk& walk);
  void PlanWalk(TargetWalk& walk);
  // After the walk: what waits for a later run, in the backlog.
  void RecordBacklog(TargetWalk& walk, std::size_t stoppedAt);
  // What one request settled, in the site history (the step of the ledger's append).
  void RecordSent(TargetWalk& walk, const std::vector<std::size_t>& entries,
                  const TargetAnswer& answer);
  // Writes what RecordSent gathered, in one transaction.
  void FlushSent();
  // When the entry's page last changed, as far as the run knows.
  std::optional<history::LocalSeconds> DateOf(const TargetWalk& walk, std::size_t entry) const;
  // Whether the skip days say the entry was accepted on an earlier day.
  bool AcceptedEarlier(const TargetWalk& walk, std::size_t entry) const;
  // The run's list in UTF-8, made at the first need.
  const std::vector<std::string_view>& Utf8List();
  // An entry's address in UTF-8.
  std::string_view Utf8At(const TargetWalk& walk, std::size_t entry);
  // A history call that failed: said once, and the history is left alone
  // for the rest of the run (the daily files stay the ledger).
  void HistoryFailed(const history::HistoryError& error);
  history::LocalSeconds Now() const { return LocalSecondsOf(m_engine.m_clock.Now()); }
  void ReadQuota(TargetWalk& walk, std::size_t position);
  // `earlier`: the site history says an earlier day accepted it (the skip days).
  void Skip(TargetWalk& walk, const text::Text& url, bool earlier = false);
  void SendOne(TargetWalk& walk, std::size_t position);
  // Sends the URLs at these positions of the walk in one request; their
  // outcomes as the answer says.
  void SendBatch(TargetWalk& walk, const std::vector<std::size_t>& positions);
  // The reason a URL not sent is told with: the plan's backlog reason.
  std::string_view NotSentReason(const TargetWalk& walk) const;
  void NotSent(TargetWalk& walk, std::size_t position);
  // One request for `urls`, retried as the plan says while the answer gives
  // no verdict; `name` names it in retry entries.
  Attempts SendWithRetries(TargetWalk& walk, const std::vector<std::string_view>& urls,
                           const text::Text& name);
  // An answer of the proxy's refusal (HTTP 407) said as such, and a stop:
  // whatever the target would make of the status.
  void SayProxyRefusal(const TargetWalk& walk, TargetAnswer& answer) const;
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
  // When each page of the list last changed, as its source said; empty when it said nothing.
  std::vector<std::optional<history::LocalSeconds>> m_lastModified;
  // The site history; null without one, or after it failed in this run.
  history::SiteHistory* m_history = nullptr;
  std::string m_site;  // the input's site in the history's words (SiteOf)
  std::vector<std::string_view> m_utf8;
  std::vector<std::string> m_utf8Copies;  // the addresses that are not ASCII, in UTF-8
  // What the sendings told, waiting to be written together: one request's
  // rows make one step. URL by URL a transaction each would cost more than
  // the request on a fast network; they go at most a second or 512 rows later,
  // and always before a walk ends. The daily file is written at once, as
  // ever: a run killed meanwhile leaves the history to take the acceptances
  // in from it at the next start.
  struct PendingRow {
    std::string url;
    std::string reason;
    history::SiteHistory::Verdict verdict = history::SiteHistory::Verdict::kAccepted;
    std::optional<history::LocalSeconds> lastModified;
  };
  struct PendingStep {
    history::TargetId target = 0;
    history::LocalSeconds time = 0;
    std::optional<std::int64_t> remain;
    std::size_t end = 0;  // its rows end here
  };
  std::vector<PendingRow> m_pendingRows;
  std::vector<PendingStep> m_pendingSteps;
  std::chrono::steady_clock::time_point m_pendingSince;
  bool m_utf8Made = false;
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
  m_lastModified = std::move(list.lastModified);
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

  m_history = m_engine.m_history.get();
  m_site = history::SiteOf(text::AnsiToUtf8(m_input.Site()));
  if (m_site.empty()) m_history = nullptr;  // no site of the history's to keep it under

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
  walk.list = &urls;
  PushLog& ledger = walk.ledger;
  PrepareFromHistory(walk);
  // Room for a day's accepted URLs at once; a plan sends what the quota
  // leaves, and its ledger grows as it needs.
  if (!walk.planned) ledger.Reserve(urls);
  const bool oneByOne = walk.batchSize == 1;
  const int most = walk.target.MostUrls();
  std::vector<std::size_t> batch;
  std::size_t position = 0;
  for (; position < walk.Size(); ++position) {
    const std::size_t entry = walk.EntryAt(position);
    const text::Text& url = walk.Url(entry);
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
    if (AcceptedEarlier(walk, entry)) {
      Skip(walk, url, /*earlier=*/true);
      continue;
    }
    if (sending && !walk.quotaRead) ReadQuota(walk, position);
    if (walk.Sending() && walk.cut.has_value() &&
        static_cast<std::int64_t>(batch.size()) >= *walk.cut) {
      // What is left of today's quota is taken by the batch being made: it
      // goes now, and this URL waits for its answer.
      if (!batch.empty()) {
        SendBatch(walk, batch);
        batch.clear();
      }
      if (walk.Sending() && walk.cut.has_value() && *walk.cut <= 0) {
        StopSending(walk, StopReason::kQuotaSpent, position);
        // A run that keeps sending sends whole batches from here on.
        if (walk.Sending()) walk.cut.reset();
      }
    }
    if (walk.Sending() && walk.cap > 0 && walk.handed >= walk.cap) {
      if (!batch.empty()) {
        SendBatch(walk, batch);
        batch.clear();
      }
      if (walk.Sending()) {
        walk.capped = true;
        if (const long long unsent = Unsent(walk, position); unsent > 0) {
          LogActivity(walk, texts::CapReached(unsent));
        }
      }
    }
    ++walk.taken;
    if (!walk.Sending()) {
      NotSent(walk, position);
    } else if (oneByOne) {
      ++walk.handed;
      SendOne(walk, position);
    } else {
      ++walk.handed;
      batch.push_back(position);
      if (batch.size() == static_cast<std::size_t>(walk.batchSize)) {
        SendBatch(walk, batch);
        batch.clear();
      }
    }
  }
  if (!batch.empty() && !m_stop.stop_requested()) SendBatch(walk, batch);
  SendDeferred(walk);
  ledger.ReleaseClaims();
  // What was appended reaches the disk before the run reports its end, and
  // entries that could not be written are tried once more; those were
  // counted when they failed.
  const std::size_t unwritten = ledger.UnwrittenCount();
  const std::optional<FileError> error = ledger.Flush();
  if (error.has_value() && unwritten == 0) CountLedgerFailure(walk, *error);
  walk.summary.unwritten = static_cast<int>(ledger.UnwrittenCount());
  // The window's entries stay as they were; a run that stops sending on
  // such trouble says what it leaves to be sent again.
  if (walk.summary.unwritten > 0 && m_plan.persistence == Persistence::kStopSending) {
    LogActivity(walk, texts::EntriesUnwritten(walk.summary.unwritten));
  }
  RecordBacklog(walk, position);
}

std::vector<std::size_t> PushEngine::Run::ClaimToSend(TargetWalk& walk,
                                                      const std::vector<std::size_t>& positions) {
  std::vector<std::string_view> wanted;
  wanted.reserve(positions.size());
  for (const std::size_t position : positions) wanted.push_back(walk.UrlAt(position));
  const Expected<std::vector<PushLog::Claimed>, FileError> claimed = walk.ledger.Claim(wanted);
  if (!claimed) {
    // What would be accepted now might not be remembered: a run that stops
    // sending spends no quota on it. The window sends on, as it always did.
    if (m_plan.persistence != Persistence::kStopSending) return positions;
    if (!walk.ledgerTold) {
      walk.ledgerTold = true;
      walk.summary.ledgerProblem = claimed.Error().message;
      LogActivity(walk, texts::PushLogNotWritten(
                            text::Utf8ToAnsi(text::PathToUtf8(walk.ledger.FileName()))));
    }
    StopSending(walk, StopReason::kLedgerUnwritable, positions.front());
    for (const std::size_t position : positions) NotSent(walk, position);
    return {};
  }
  std::vector<std::size_t> now;
  now.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    switch ((*claimed)[i]) {
      case PushLog::Claimed::kYes:
        now.push_back(positions[i]);
        break;
      case PushLog::Claimed::kDone:
        Skip(walk, walk.UrlAt(positions[i]));
        break;
      case PushLog::Claimed::kElsewhere:
        walk.deferred.push_back(positions[i]);
        break;
    }
  }
  return now;
}

void PushEngine::Run::SendDeferred(TargetWalk& walk) {
  // Another run's request ends within its time limit, and its claim is void
  // after kClaimLifetime at the latest: each round looks again shortly.
  constexpr std::chrono::milliseconds kLookAgain(200);
  const auto size = static_cast<std::size_t>(walk.batchSize);
  while (!walk.deferred.empty() && walk.Sending() && !m_stop.stop_requested()) {
    const std::vector<std::size_t> round = std::exchange(walk.deferred, {});
    for (std::size_t at = 0; at < round.size(); at += size) {
      const auto from = round.begin() + static_cast<std::ptrdiff_t>(at);
      const auto to =
          round.begin() + static_cast<std::ptrdiff_t>(std::min(round.size(), at + size));
      if (m_stop.stop_requested() || !walk.Sending()) {
        walk.deferred.insert(walk.deferred.end(), from, to);
      } else if (size == 1) {
        SendOne(walk, *from);
      } else {
        SendBatch(walk, std::vector<std::size_t>(from, to));
      }
    }
    // Nothing of this round could go yet: the other run is still at it.
    if (walk.deferred.size() == round.size() && !WaitUnlessStopped(kLookAgain, m_stop)) break;
  }
  if (m_stop.stop_requested()) return;
  // The target stopped sending with URLs still deferred: done, or not sent.
  for (const std::size_t position : std::exchange(walk.deferred, {})) {
    if (walk.ledger.Holds(walk.UrlAt(position))) {
      Skip(walk, walk.UrlAt(position));
    } else {
      NotSent(walk, position);
    }
  }
}

std::string_view PushEngine::Run::NotSentReason(const TargetWalk& walk) const {
  if (!walk.planned) return {};
  if (walk.summary.stopped == StopReason::kQuotaSpent) {
    return history::BacklogReasonName(history::BacklogReason::kOverQuota);
  }
  if (walk.capped && walk.summary.stopped == StopReason::kNone) {
    return history::BacklogReasonName(history::BacklogReason::kCap);
  }
  return history::BacklogReasonName(history::BacklogReason::kDeferred);
}

void PushEngine::Run::NotSent(TargetWalk& walk, std::size_t position) {
  const std::size_t entry = walk.EntryAt(position);
  const std::string_view reason = NotSentReason(walk);
  ++walk.summary.notSent;
  if (walk.planned) {
    const history::BacklogReason why = reason == "over-quota" ? history::BacklogReason::kOverQuota
                                       : reason == "cap"      ? history::BacklogReason::kCap
                                                              : history::BacklogReason::kDeferred;
    walk.waiting.emplace_back(entry, why);
  }
  Notify(walk, UrlOutcome::Kind::kNotSent, walk.Url(entry), nullptr, reason);
}

std::string_view PushEngine::Run::Utf8At(const TargetWalk& walk, std::size_t entry) {
  const std::size_t listed = walk.list->size();
  return entry < listed ? Utf8List()[entry] : std::string_view(walk.extrasUtf8[entry - listed]);
}

const std::vector<std::string_view>& PushEngine::Run::Utf8List() {
  if (!m_utf8Made) {
    m_utf8Made = true;
    const text::TextList& urls = m_engine.m_urlList;
    // An address of ASCII alone is its own UTF-8: only the others are copied.
    const auto ascii = [](std::string_view url) {
      return std::all_of(url.begin(), url.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    std::size_t converted = 0;
    for (const text::Text& url : urls) converted += ascii(url) ? 0 : 1;
    m_utf8Copies.reserve(converted);
    m_utf8.reserve(urls.size());
    for (const text::Text& url : urls) {
      if (ascii(url)) {
        m_utf8.emplace_back(url);
      } else {
        m_utf8.emplace_back(m_utf8Copies.emplace_back(text::AnsiToUtf8(url)));
      }
    }
  }
  return m_utf8;
}

void PushEngine::Run::HistoryFailed(const history::HistoryError& error) {
  if (m_history == nullptr) return;
  m_history = nullptr;
  m_listener.OnHistoryNote("the site history is left alone for the rest of this run: " +
                           error.message);
}

std::optional<history::LocalSeconds> PushEngine::Run::DateOf(const TargetWalk& walk,
                                                             std::size_t entry) const {
  const std::size_t listed = walk.list->size();
  if (entry < listed && entry < m_lastModified.size() && m_lastModified[entry].has_value()) {
    return m_lastModified[entry];
  }
  if (entry >= listed && walk.extraDates[entry - listed].has_value()) {
    return walk.extraDates[entry - listed];
  }
  return entry < walk.states.size() ? walk.states[entry].lastModified : std::nullopt;
}

bool PushEngine::Run::AcceptedEarlier(const TargetWalk& walk, std::size_t entry) const {
  if (m_plan.skipDays <= 0 || entry >= walk.states.size()) return false;
  const std::optional<history::LocalDay>& day = walk.states[entry].acceptedDay;
  const history::LocalDay today = history::DayOf(Now());
  return day.has_value() && *day < today && *day >= today - m_plan.skipDays;
}

void PushEngine::Run::PrepareFromHistory(TargetWalk& walk) {
  if (m_history == nullptr) return;
  const history::Result<history::TargetId> id = m_history->Target(m_site, walk.target.Name());
  if (!id) return HistoryFailed(id.Error());
  walk.historyTarget = *id;
  if (!m_plan.quotaPlan.has_value() && m_plan.skipDays <= 0) return;
  history::Result<std::vector<history::SiteHistory::AddressState>> states =
      m_history->Lookup(*id, Utf8List());
  if (!states) return HistoryFailed(states.Error());
  walk.states = std::move(*states);
  if (m_plan.quotaPlan.has_value()) PlanWalk(walk);
}

void PushEngine::Run::PlanWalk(TargetWalk& walk) {
  const history::TargetId id = *walk.historyTarget;
  // The backlog's addresses that today's list lacks wait their turn too,
  // unless the run's exclusions leave them out.
  history::Result<std::vector<std::string>> backlog = m_history->BacklogUrls(id);
  if (!backlog) return HistoryFailed(backlog.Error());
  std::vector<std::string> extras;
  if (!backlog->empty()) {
    const std::vector<std::string_view>& utf8 = Utf8List();
    const std::unordered_set<std::string_view> listed(utf8.begin(), utf8.end());
    for (std::string& url : *backlog) {
      if (!listed.contains(url)) extras.push_back(std::move(url));
    }
  }
  if (!extras.empty()) {
    for (const std::string& url : extras) walk.extras.push_back(text::Utf8ToAnsi(url));
    RemoveExcluded(walk.extras, m_plan.excludePatterns);
    std::vector<std::string> kept;
    kept.reserve(walk.extras.size());
    for (const text::Text& url : walk.extras) kept.push_back(text::AnsiToUtf8(url));
    if (kept.size() < extras.size()) {
      const std::unordered_set<std::string_view> staying(kept.begin(), kept.end());
      for (std::string& url : extras) {
        if (!staying.contains(url)) walk.dropped.push_back(std::move(url));
      }
    }
    walk.extrasUtf8 = std::move(kept);
    const std::vector<std::string_view> views(walk.extrasUtf8.begin(), walk.extrasUtf8.end());
    history::Result<std::vector<history::SiteHistory::AddressState>> states =
        m_history->Lookup(id, views);
    if (!states) return HistoryFailed(states.Error());
    for (history::SiteHistory::AddressState& state : *states) {
      walk.extraDates.push_back(state.lastModified);
      walk.states.push_back(std::move(state));
    }
  }

  std::vector<PlanCandidate> candidates(walk.states.size());
  for (std::size_t entry = 0; entry < candidates.size(); ++entry) {
    candidates[entry] = {
        .discovery = entry, .lastModified = DateOf(walk, entry), .state = &walk.states[entry]};
  }
  const TargetPlan plan =
      PlanTarget(candidates, {.repushAfterDays = m_plan.quotaPlan->repushAfterDays}, Now());
  std::vector<bool> inPlan(candidates.size(), false);
  for (const TargetPlan::Entry& entry : plan.order) inPlan[entry.candidate] = true;
  walk.planned = true;
  walk.summary.planned = true;
  walk.cap = m_plan.quotaPlan->most;
  walk.sent.assign(candidates.size(), false);
  walk.order.reserve(candidates.size());
  // What the daily file holds is told first, as a skip; what is up to date
  // otherwise is told as such, and neither is walked again.
  for (std::size_t entry = 0; entry < candidates.size(); ++entry) {
    if (inPlan[entry]) continue;
    if (walk.ledger.Holds(walk.Url(entry), PushLog::Look::kKnown)) {
      walk.order.push_back(entry);
    } else {
      ++walk.summary.upToDate;
      Notify(walk, UrlOutcome::Kind::kUpToDate, walk.Url(entry));
    }
  }
  const std::size_t toSend = plan.order.size();
  for (const TargetPlan::Entry& entry : plan.order) walk.order.push_back(entry.candidate);
  LogActivity(walk, texts::PlanMade(static_cast<long long>(toSend), walk.summary.upToDate));

  // What the target told of today's quota: no more is sent than fits.
  if (walk.target.HasQuota()) {
    const history::LocalDay today = history::DayOf(Now());
    history::Result<std::vector<history::SiteHistory::Day>> days =
        m_history->Days(id, today, today);
    if (!days) return HistoryFailed(days.Error());
    if (!days->empty() && days->front().remain.has_value()) {
      walk.cut = days->front().remain;
      walk.summary.quotaLeft = walk.cut;
    }
  }
}

void PushEngine::Run::RecordSent(TargetWalk& walk, const std::vector<std::size_t>& entries,
                                 const TargetAnswer& answer) {
  if (m_history == nullptr || !walk.historyTarget.has_value()) return;
  if (m_pendingRows.empty()) m_pendingSince = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t entry = entries[i];
    const UrlVerdict& verdict = answer.perUrl[i];
    m_pendingRows.push_back({.url = std::string(Utf8At(walk, entry)),
                             .reason = verdict.kind == UrlOutcome::Kind::kAccepted
                                           ? std::string()
                                           : FailureReason(verdict.reason, answer),
                             .verdict = HistoryVerdict(verdict.kind),
                             .lastModified = DateOf(walk, entry)});
    if (walk.planned) {
      walk.sent[entry] = true;
      // No verdict: it waits for the next run.
      if (verdict.kind == UrlOutcome::Kind::kFailed) {
        walk.waiting.emplace_back(entry, history::BacklogReason::kDeferred);
      }
    }
  }
  m_pendingSteps.push_back(
      {.target = *walk.historyTarget,
       .time = Now(),
       // A quota read first is spent by what was accepted.
       .remain = answer.quotaLeft.has_value() || !walk.quotaRead ? answer.quotaLeft : walk.cut,
       .end = m_pendingRows.size()});
  constexpr std::size_t kRows = 512;
  constexpr auto kWait = std::chrono::seconds(1);
  if (m_pendingRows.size() >= kRows || std::chrono::steady_clock::now() - m_pendingSince >= kWait) {
    FlushSent();
  }
}

void PushEngine::Run::FlushSent() {
  if (m_pendingSteps.empty()) return;
  if (m_history != nullptr) {
    std::vector<history::SiteHistory::Sent> sent;
    const history::Problem problem = m_history->Together([&]() -> history::Problem {
      std::size_t begin = 0;
      for (const PendingStep& step : m_pendingSteps) {
        sent.clear();
        for (std::size_t row = begin; row < step.end; ++row) {
          const PendingRow& pending = m_pendingRows[row];
          sent.push_back({.url = pending.url,
                          .verdict = pending.verdict,
                          .reason = pending.reason,
                          .lastModified = pending.lastModified});
        }
        begin = step.end;
        if (history::Problem failed =
                m_history->RecordSent(step.target, step.time, sent, step.remain)) {
          return failed;
        }
      }
      return std::nullopt;
    });
    if (problem) HistoryFailed(*problem);
  }
  m_pendingRows.clear();
  m_pendingSteps.clear();
}

void PushEngine::Run::RecordBacklog(TargetWalk& walk, std::size_t stoppedAt) {
  FlushSent();
  if (!walk.planned || m_history == nullptr) return;
  // What a stop left unwalked waits too.
  for (std::size_t position = stoppedAt; position < walk.Size(); ++position) {
    const std::size_t entry = walk.EntryAt(position);
    if (!walk.ledger.Holds(walk.Url(entry), PushLog::Look::kKnown)) {
      walk.waiting.emplace_back(entry, history::BacklogReason::kDeferred);
    }
  }
  history::SiteHistory::BacklogCounts counts;
  std::vector<history::BacklogReason> why(walk.states.size(), history::BacklogReason::kNone);
  for (const auto& [entry, reason] : walk.waiting) {
    why[entry] = reason;
    switch (reason) {
      case history::BacklogReason::kOverQuota:
        ++counts.overQuota;
        break;
      case history::BacklogReason::kCap:
        ++counts.cap;
        break;
      default:
        ++counts.deferred;
        break;
    }
  }
  walk.summary.waitingOverQuota = static_cast<int>(counts.overQuota);
  walk.summary.waitingCap = static_cast<int>(counts.cap);
  walk.summary.waitingDeferred = static_cast<int>(counts.deferred);

  // Only what changed is written: a long backlog that waits on costs nothing.
  // A sent entry's row was written with its answer, its backlog cleared.
  std::vector<history::SiteHistory::Waiting> changed;
  std::vector<std::string_view> leaving(walk.dropped.begin(), walk.dropped.end());
  for (std::size_t entry = 0; entry < walk.states.size(); ++entry) {
    const history::SiteHistory::AddressState& state = walk.states[entry];
    if (why[entry] != history::BacklogReason::kNone) {
      if (walk.sent[entry] || !state.known || state.backlog != why[entry] ||
          state.lastModified != DateOf(walk, entry)) {
        changed.push_back({.url = Utf8At(walk, entry),
                           .reason = why[entry],
                           .lastModified = DateOf(walk, entry)});
      }
    } else if (state.backlog != history::BacklogReason::kNone && !walk.sent[entry]) {
      leaving.push_back(Utf8At(walk, entry));
    }
  }
  if (history::Problem problem =
          m_history->RecordBacklog(*walk.historyTarget, Now(), changed, leaving, counts)) {
    HistoryFailed(*problem);
  }
}

void PushEngine::Run::ReadQuota(TargetWalk& walk, std::size_t position) {
  walk.quotaRead = true;
  std::optional<TargetAnswer> reading = walk.target.ReadQuota(m_context);
  if (!reading.has_value()) return;
  SayProxyRefusal(walk, *reading);
  CountSilence(walk, *reading);
  if (!reading->why.empty()) LogActivity(reading->why);
  if (reading->quotaLeft.has_value()) {
    walk.summary.quotaLeft = reading->quotaLeft;
    walk.cut = reading->quotaLeft;
    // The quota told: status shows it, and a later run today knows it.
    if (m_history != nullptr && walk.historyTarget.has_value()) {
      if (history::Problem problem =
              m_history->RecordRemain(*walk.historyTarget, Now(), *reading->quotaLeft)) {
        HistoryFailed(*problem);
      }
    }
  }
  if (reading->stop != StopReason::kNone) {
    walk.summary.lastStatus = reading->status;
    walk.summary.lastError = reading->error;
    walk.summary.lastMessage = reading->message;
    StopSending(walk, reading->stop, position, reading->status, reading->insists);
  }
}

void PushEngine::Run::Skip(TargetWalk& walk, const text::Text& url, bool earlier) {
  if (walk.target.Counted()) {
    m_engine.m_remainingQuota = QuotaFrom(m_lastRemain);
    CountSuccess();
  }
  texts::UrlAlreadyDone(url, m_entry);
  LogActivity(walk, m_entry);
  ++walk.summary.alreadyDone;
  if (earlier || walk.ledger.HeldOnlyEarlier(url)) ++walk.summary.alreadyEarlier;
  Notify(walk, UrlOutcome::Kind::kAlreadyDone, url);
}

void PushEngine::Run::SendOne(TargetWalk& walk, std::size_t position) {
  const std::size_t entry = walk.EntryAt(position);
  const text::Text& url = walk.Url(entry);
  if (ClaimToSend(walk, {position}).empty()) return;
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
    RecordSent(walk, {entry}, answer);
    ++walk.summary.accepted;
    Notify(walk, UrlOutcome::Kind::kAccepted, url, &attempts);
    if (!logged) StopSending(walk, StopReason::kLedgerUnwritable, position + 1);
    return;
  }

  // An aborted submission lands here too: its outcome is unknown, so the URL
  // stays out of the ledger and a later run sends it again.
  LogActivity(walk, NotAccepted(url, verdict.reason));
  // The target's reason; a person should see it.
  if (!answer.why.empty()) LogActivity(answer.why);
  RecordSent(walk, {entry}, answer);
  ++walk.summary.failed;
  NoteFailure(walk, answer, verdict.reason);
  Notify(walk, verdict.kind, url, &attempts, verdict.reason);
  StopIfAnswerSays(walk, answer, position + 1);
}

void PushEngine::Run::SendBatch(TargetWalk& walk, const std::vector<std::size_t>& positions) {
  PushLog& ledger = walk.ledger;
  // What another process accepted meanwhile is done, not sent; what it is
  // sending waits (the claim looks at the file under its lock).
  const std::vector<std::size_t> claimed = ClaimToSend(walk, positions);
  std::vector<std::string_view> sent;
  std::vector<std::size_t> entries;
  sent.reserve(claimed.size());
  entries.reserve(claimed.size());
  for (const std::size_t position : claimed) {
    const std::size_t entry = walk.EntryAt(position);
    sent.push_back(walk.Url(entry));
    entries.push_back(entry);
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
  // The batch in the site history in the same step: one transaction.
  RecordSent(walk, entries, answer);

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
    StopSending(walk, StopReason::kLedgerUnwritable, positions.back() + 1);
  } else {
    StopIfAnswerSays(walk, answer, positions.back() + 1);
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
  SayProxyRefusal(walk, attempts.answer);
  return attempts;
}

void PushEngine::Run::SayProxyRefusal(const TargetWalk& walk, TargetAnswer& answer) const {
  if (answer.status != web::kProxyAuthenticationRequired) return;
  // Whatever the target would make of the status: the proxy, not the
  // target, refused, and it refuses every further request the same way.
  answer.why = walk.prefix + texts::ProxyRefused();
  answer.stop = StopReason::kProxyRefused;
  answer.transient = false;
  for (UrlVerdict& verdict : answer.perUrl)
    verdict = {UrlOutcome::Kind::kRejected, "proxy-refused"};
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
  // With the quota plan, what the target says is left cuts what follows.
  if (!walk.cut.has_value() && walk.planned && answer.quotaLeft.has_value()) {
    walk.cut = answer.quotaLeft;
    return;
  }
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
    walk.summary.stopNote = answer.stopNote;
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
    case StopReason::kProxyRefused:
      entry = texts::ProxyRefusedStops(unsent);
      break;
    case StopReason::kNone:
      return;
  }
  if (unsent > 0) LogActivity(walk, entry);
}

long long PushEngine::Run::Unsent(TargetWalk& walk, std::size_t next) const {
  long long unsent = 0;
  const int most = walk.target.MostUrls();
  for (std::size_t position = next; position < walk.Size(); ++position) {
    if (most > 0 && walk.taken + unsent >= most) break;
    const std::size_t entry = walk.EntryAt(position);
    if (!walk.ledger.Holds(walk.Url(entry)) && !AcceptedEarlier(walk, entry)) ++unsent;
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
  outcome.quotaLeft = walk.summary.quotaLeft;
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
  ++walk.summary.ledgerFailures;
  if (walk.ledgerTold) return;
  walk.ledgerTold = true;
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
  OpenHistory(listener, &plan);
  // The skip days come from the history when there is one; else every daily
  // file reads its earlier days' files.
  m_pushLog.SetHistoryDays(m_history ? 0 : plan.skipDays);
  for (auto& [suffix, ledger] : m_ledgers) ledger->SetHistoryDays(m_history ? 0 : plan.skipDays);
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

void PushEngine::OpenHistory(RunListener& listener, const RunPlan* plan) {
  if (m_historyOpened) return;
  m_historyOpened = true;
  std::vector<LedgerName> ledgers;
  if (plan != nullptr) {
    for (const std::shared_ptr<const RunTarget>& target : plan->targets) {
      ledgers.push_back({target->LedgerSuffix(), target->Name()});
    }
  }
  history::Result<history::SiteHistory::Opened> opened =
      OpenSiteHistory(m_pushLog.Directory(), ledgers);
  if (!opened) {
    listener.OnHistoryNote("the site history cannot be used: " + opened.Error().message +
                           "; the daily files are read instead");
    return;
  }
  if (opened->movedAside.has_value()) {
    listener.OnHistoryNote("the site history was damaged; moved aside as " +
                           text::PathToUtf8(*opened->movedAside) +
                           " and made again from the daily files");
  }
  m_history = std::move(opened->history);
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
  // The window's first run opens the history, on the run's thread: making it
  // from years of daily files must not hold up the window's start.
  OpenHistory(listener, &plan);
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
