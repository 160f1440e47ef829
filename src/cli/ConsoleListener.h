#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/RunContract.h"
#include "app/RunReport.h"
#include "app/RunTarget.h"
#include "cli/Console.h"
#include "cli/CrawlProgress.h"

namespace corvanel::cli {

// What a person should check when the proxy refused a request (HTTP 407).
inline constexpr std::string_view kProxyRefusedCheck =
    "check --proxy-user-file and the proxy's address (--proxy, or the variables http_proxy, "
    "https_proxy and all_proxy)";
// The same when nothing answered and requests go through a proxy: it may be
// the one that cannot be reached.
inline constexpr std::string_view kProxyUnreachableCheck =
    "requests go through a proxy (--proxy, or the variables http_proxy, https_proxy and "
    "all_proxy, unless no_proxy names the host): check that it can be reached";

// -v's line for each request a run makes, on standard error: its method,
// address, answer and time ("request: GET https://www.example.com/robots.txt
// (HTTP 200, 12 ms)"), with each of `secrets` (a token, a key, a proxy's
// password: local text) shown as ***.
web::RequestWatcher RequestLines(Console& console, std::vector<std::string> secrets);

// A run as the command line shows it: every activity entry is one line on
// standard output (the time text, a tab, the message); a refused input's
// message, sitemap problems and crawl progress go to standard error; while
// the list is walked, the live status line on a terminal shows how the
// target being walked gets on; each URL's outcome goes to the report when
// there is one.
class ConsoleListener final : public app::RunListener {
 public:
  // `command` names the subcommand in error lines ("push").
  ConsoleListener(Console& console, std::string_view command, CrawlProgress::Lines crawlLines,
                  app::RunReport* report = nullptr);
  // Says what SayUnshownWarnings says, if it has not yet.
  ~ConsoleListener() override;

  // Warnings of one kind (pages that timed out, sitemaps that could not be
  // read...) are shown up to this many; the rest are counted.
  static constexpr long long kShownWarnings = 20;
  // One line per kind of warning that went past kShownWarnings, with how
  // many were not shown; once (at the end of a run).
  void SayUnshownWarnings();

  void OnInputRefused(app::InputProblem problem) override;
  void OnPhase(app::RunPhase phase) override;
  void OnCounter(app::Counter changed, const app::RunCounters& now) override;
  void OnActivity(const text::Text& timeText, const text::Text& message) override;
  void OnUrlDone(const app::UrlOutcome& outcome) override;
  void OnSitemapProblem(const crawler::SitemapProblem& problem, Severity severity) override;
  void OnHistoryNote(const text::Utf8Text& note) override;
  void OnPageFetched(std::string_view pageUrl, int status, std::size_t linksHarvested) override;
  void OnListGrown(std::size_t listSize) override;
  void OnPageProblem(std::string_view pageUrl, std::string_view problem) override;
  void OnAddressJudged(const crawler::AddressVerdict& verdict) override;
  void OnCrawlNotice(std::string_view notice) override;
  void OnCrawlFailed(std::string_view startPage, std::string_view problem) override;

  // The run's targets, in the order it walks them: the status line names the
  // one being walked, its counts and, for a target with a quota, what it
  // last said is left ("unknown" until it says). Without them the status
  // line is the interface's.
  void FollowTargets(const app::RunTargets& targets);
  // Whether the run's requests go through a proxy: a crawl that got no answer
  // at all then says to check it.
  void Proxied(bool proxied) { m_proxied = proxied; }

  std::size_t PagesFetched() const { return m_crawlProgress.PagesFetched(); }
  // Whether the crawl failed for want of its start page.
  bool CrawlFailed() const { return m_crawlFailed; }
  // The whole-site crawl's line of the summary; empty when there was none.
  std::string WholeSiteSummary() const {
    const std::lock_guard lock(m_mutex);
    return WholeSiteLine();
  }
  // Print each address the whole-site crawl judged as a row of a table on
  // standard output (crawl --explain), instead of nothing.
  void ExplainOnOutput() { m_explain = true; }

 private:
  void ShowStatus();  // with m_mutex held
  // "whole site: 530 pages fetched, 517 listed; left out: 8 not-200, 3
  // redirect", the largest counts first; empty without a whole-site crawl.
  // With m_mutex held, as is LeftOutLocked.
  std::string WholeSiteLine() const;
  std::string LeftOutLocked() const;
  // Shows `line` as a warning, or counts it when kShownWarnings of `kind`
  // were shown already; `what` names the kind in the count's line.
  void Warn(const std::string& kind, std::string_view what, const std::string& line);

  Console& m_console;
  const std::string m_prefix;  // "corvanel-cli push: "
  CrawlProgress m_crawlProgress;
  app::RunReport* m_report;

  // A target as the status line shows it.
  struct StatusTarget {
    std::string_view name;
    bool hasQuota = true;
    bool capped = false;  // takes only part of the list (RunTarget::MostUrls)
  };
  // How the target being walked gets on, from its URLs' outcomes.
  struct Tally {
    std::size_t target = 0;  // in m_targets
    std::int32_t done = 0;   // accepted or already done
    std::int32_t sent = 0;
    std::optional<std::int64_t> quotaLeft;
  };

  mutable std::mutex m_mutex;
  std::int32_t m_found = 0;
  std::vector<StatusTarget> m_targets{StatusTarget{"interface"}};
  Tally m_tally;
  bool m_walking = false;
  bool m_crawlFailed = false;
  std::atomic<bool> m_proxyRefused{false};  // a page fetched answered 407
  std::atomic<bool> m_answered{false};      // a page fetched had an answer
  bool m_proxied = false;
  bool m_explain = false;
  std::array<std::size_t, crawler::kVerdictCount> m_verdicts{};
  // Warnings seen of each kind, in the order of their first, and what names it.
  struct WarningKind {
    std::string kind;
    std::string what;
    long long seen = 0;
  };
  std::vector<WarningKind> m_warnings;
  bool m_unshownSaid = false;
};

}  // namespace corvanel::cli
