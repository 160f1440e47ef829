#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "crawler/CrawlSite.h"
#include "crawler/RegisteredForm.h"
#include "crawler/Sitemap.h"
#include "crawler/WholeSiteCrawl.h"
#include "text/Text.h"

// How a push run meets its front ends, in the run's own words: what it reads
// (RunInput), what it is asked to do (RunPlan) and what it tells (RunListener).
// The front ends turn these into captions, labels and message boxes, or into
// console lines and exit codes; nothing here knows how either shows them.
namespace corvanel::app {

// The three values a run reads while it works, as local text. The window
// reads its boxes at every call (they stay editable during a run, and each
// submission uses them as they stand); the command line gives fixed values.
class RunInput {
 public:
  virtual ~RunInput() = default;
  virtual text::Text Site() const = 0;
  virtual text::Text Token() const = 0;
  virtual text::Text Depth() const = 0;
};

// Values fixed for the whole run.
class FixedRunInput final : public RunInput {
 public:
  FixedRunInput(text::Text site, text::Text token, text::Text depth);
  text::Text Site() const override { return m_site; }
  text::Text Token() const override { return m_token; }
  text::Text Depth() const override { return m_depth; }

 private:
  text::Text m_site;
  text::Text m_token;
  text::Text m_depth;
};

// A window's boxes as a run reads them: the window's thread stores each
// box's text whenever it changes, and a run's worker reads the latest at any
// time.
class MirroredRunInput final : public RunInput {
 public:
  enum class Box { kSite, kToken, kDepth };
  void Set(Box box, text::Text value);
  text::Text Site() const override { return Get(Box::kSite); }
  text::Text Token() const override { return Get(Box::kToken); }
  text::Text Depth() const override { return Get(Box::kDepth); }

 private:
  text::Text Get(Box box) const;

  mutable std::mutex m_mutex;
  std::array<text::Text, 3> m_values;
};

// Where the run's list comes from.
struct CrawlSource {  // the input's site, crawled to the input's depth; the site address added
  // A start page that gave no page (no answer, an error status) makes the
  // list unavailable instead of the site address alone (the command line).
  bool startPageRequired = false;
};
// Every page of the input's site worth indexing (crawler/WholeSiteCrawl.h);
// the site address is not added. A start page that gives no page makes the
// list unavailable.
struct WholeSiteSource {
  std::size_t maxPages = crawler::kDefaultMaxPages;
  int maxDepth = crawler::kUnlimitedDepth;
  bool includeSubdomains = false;
  bool allAddresses = false;
  std::vector<std::string> listedTypes{};  // media types listed besides HTML
};
struct ListSource {  // these addresses; the site address is not added
  text::TextList urls;
};
struct SitemapSource {      // a sitemap's addresses; the site address is not added
  text::Utf8Text location;  // an http(s) address or a file path
};
using RunSource = std::variant<CrawlSource, ListSource, SitemapSource, WholeSiteSource>;

// What a run does once sending on to a target is futile or harmful: it
// answered "over quota" or refused the token, or has not answered
// maxSilentRequests requests in a row, or its daily file cannot be written
// (whatever it accepts then would be sent again by the next run). A target
// may insist on stopping whatever the plan says (IndexNow's 429 and 403).
enum class Persistence {
  kKeepSending,  // try every URL all the same (the window)
  kStopSending   // send nothing more there; the rest of the list is reported as not sent
};

class RunTarget;  // RunTarget.h
using RunTargets = std::vector<std::shared_ptr<const RunTarget>>;

// The window's one target: the interface, one URL a request (InterfaceChannel.cpp).
RunTargets WindowTargets();

// How a run spends each target's quota (the command line's --plan; the
// window walks its list as it is): each target sends first what it lacks
// (app/Planner.h), at most `most` URLs a run, and no more than the quota it
// told today leaves; what does not fit waits in the site history's backlog,
// and the next run starts with it. Needs the site history; without one the
// list is walked as it is.
struct QuotaPlan {
  int most = 0;  // --max: URLs a target sends in a run at most; 0: no cap
  std::optional<int> repushAfterDays{};
};

struct RunPlan {
  RunSource source = CrawlSource{};
  // Addresses that any of these regular expressions matches (RegexObject's
  // syntax and default switches, so letter case is ignored; local text) are
  // removed from the list, whatever its source. Check them with
  // FirstInvalidPattern (RunList.h) first: one that does not compile matches
  // nothing.
  text::TextList excludePatterns{};
  // Every address of the list rewritten to the form the site is registered
  // under, whatever its source, then repetitions removed. Empty: as found.
  crawler::RegisteredForm registeredForm{};
  Persistence persistence = Persistence::kKeepSending;
  // Waits before the retries of a submission that got no answer (a time-out,
  // a refused or reset connection, but not a stop) or a server error (5xx):
  // one retry per entry. Empty: no retry (the window).
  std::vector<std::chrono::milliseconds> retryDelays{};
  // With kStopSending: after this many requests in a row got no answer at all
  // (retries included), a target is taken to be unreachable. With the
  // retries' waits and 15-second time-outs it is said so within a minute, not
  // after hours.
  int maxSilentRequests = 3;
  // Pages the crawl fetches at once (1 to 32), and requests it starts per
  // second over all of them (0: no limit); see crawler/CrawlPace.h.
  int crawlConcurrency = 4;
  double crawlMaxRate = 0;
  // Bounds on a crawled page and on all documents of one sitemap reading.
  std::uint64_t maxPageBytes = crawler::kDefaultMaxPageBytes;
  int pageTimeLimitSeconds = crawler::kDefaultPageTimeLimitSeconds;
  std::uint64_t maxSitemapTotalBytes = crawler::kDefaultMaxSitemapTotalBytes;
  // Where the list goes, in this order: each target walks the whole list
  // once, skipping what its own daily file holds. Never empty.
  RunTargets targets = WindowTargets();
  // Also skip what a target accepted on this many days before today: from
  // the site history when there is one, else from the daily files.
  int skipDays = 0;
  std::optional<QuotaPlan> quotaPlan{};
};

// Why the input was refused before anything ran.
enum class InputProblem {
  kSiteWithoutHttp,  // the site address does not contain "http"
  kEmptyToken        // no token
};

enum class RunPhase {
  kCrawling,  // the site is being crawled for the list
  kWalking,   // the list is ready; its URLs are being skipped or submitted
  kEnded      // the run is over, however it ended
};

// The counters a run keeps. The last three live as long as the engine and
// are never reset by a run: a second run counts on from the first.
struct RunCounters {
  std::int32_t found = 0;           // entries of the last run's list (its size)
  std::int32_t succeeded = 0;       // accepted or already done today
  std::int32_t pushed = 0;          // submissions sent
  std::int32_t remainingQuota = 0;  // from the interface's last answer
};

// Which view of the counters changed; kProgress is succeeded of found.
enum class Counter { kFound, kProgress, kSucceeded, kPushed, kRemainingQuota };

// What became of one URL of a push run.
struct UrlOutcome {
  enum class Kind {
    kAccepted,     // the interface accepted it
    kAlreadyDone,  // in today's push log: counted as done without a request
    kRejected,     // the interface answered and did not accept it: success 0, not_same_site,
                   // not_valid, an error answer, any other status but 5xx
    kFailed,       // no answer or a server error (5xx), after any retries; or abandoned by a stop
    kNotSent,      // never sent: the run had stopped sending to the target (see Persistence),
                   // or the plan keeps it for a later run (reason "over-quota", "cap", "deferred")
    kUpToDate      // not sent by the plan: accepted by the target on an earlier day and not
                   // modified since
  };
  Kind kind = Kind::kAccepted;
  text::Text url{};
  // The interface's members from the last attempt, in their text form
  // (empty when the answer lacked them, and for a URL not sent).
  text::Text success{};
  text::Text remain{};
  text::Text error{};
  text::Text message{};
  int status = 0;    // HTTP status of the last attempt; 0 when no answer came or none was sent
  int attempts = 0;  // requests made for the URL
  // The target's name (RunTarget::Name): "interface", "indexnow"...
  std::string_view target = "interface";
  // What the target last said is left of today's quota, as its summary
  // entry has it; nullopt while it has said nothing (unknown, not 0).
  std::optional<std::int64_t> quotaLeft{};
  // Why a URL of a batch was not accepted when the answer says it of this
  // URL alone or of the whole batch: "not_same_site", "not_valid",
  // "counts-do-not-add-up"; for IndexNow "bad-request", "key-not-valid",
  // "not-this-host", "too-many-requests"; Bing's in BingTarget.h. Empty
  // otherwise.
  text::Text reason{};
};

// Everything a run tells, in order. A run may happen on a worker thread: the
// calls come from the thread that runs it (crawl progress from the crawl's
// thread), except OnInputRefused, which comes from the thread that checked
// the input. A listener hears only what it overrides.
class RunListener : public crawler::CrawlObserver {
 public:
  ~RunListener() override = default;

  virtual void OnInputRefused(InputProblem /*problem*/) {}
  virtual void OnPhase(RunPhase /*phase*/) {}
  // `changed` tells which view to refresh; `now` holds every counter.
  virtual void OnCounter(Counter /*changed*/, const RunCounters& /*now*/) {}
  // One activity entry: the time text ("下午,03:07:09") and the message.
  virtual void OnActivity(const text::Text& /*timeText*/, const text::Text& /*message*/) {}
  // Once per URL of the list and target, in list order, after the URL's
  // activity entries; in batches, a URL sent is told when its batch is
  // answered, so the skipped URLs before it in the batch come first. A URL
  // another run was sending when this one came to it is told after the rest
  // of the list, once that run is done with it.
  virtual void OnUrlDone(const UrlOutcome& /*outcome*/) {}
  // A sitemap source's problem: fatal when the sitemap itself could not be
  // read or understood (the run then has no list), else a warning about a
  // sitemap it points to.
  enum class Severity { kWarning, kFatal };
  virtual void OnSitemapProblem(const crawler::SitemapProblem& /*problem*/, Severity /*severity*/) {
  }
  // Something about the site history a person should know (it was damaged
  // and made again, it cannot be written): UTF-8, one line. The run goes on
  // from the daily files.
  virtual void OnHistoryNote(const text::Utf8Text& /*note*/) {}

  // A crawl whose start page gave no page (a list source that requires one):
  // `problem` says why in a short English phrase. The list is then unavailable.
  virtual void OnCrawlFailed(std::string_view /*startPage*/, std::string_view /*problem*/) {}

  // Crawl progress, in the crawler's words (crawler::CrawlObserver).
  void OnPageFetched(std::string_view /*pageUrl*/, int /*status*/,
                     std::size_t /*linksHarvested*/) override {}
  void OnListGrown(std::size_t /*listSize*/) override {}
};

}  // namespace corvanel::app
