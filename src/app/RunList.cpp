#include "app/RunList.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "app/ModifiedTime.h"
#include "crawler/RemoveDuplicates.h"
#include "regex/PatternSet.h"
#include "text/Codepage.h"
#include "text/Numbers.h"
#include "web/Types.h"

namespace corvanel::app {
namespace {

// Hands on everything the depth crawl tells, and keeps what its start page
// gave: the first page it tells of is the start page, fetched before any other.
class StartPageWatch final : public crawler::CrawlObserver {
 public:
  explicit StartPageWatch(RunListener& listener) : m_listener(listener) {}

  void OnPageFetched(std::string_view pageUrl, int status, std::size_t linksHarvested) override {
    m_first = !m_seen;
    if (m_first) {
      m_seen = true;
      m_status = status;
    }
    m_listener.OnPageFetched(pageUrl, status, linksHarvested);
  }
  void OnListGrown(std::size_t listSize) override { m_listener.OnListGrown(listSize); }
  void OnPageProblem(std::string_view pageUrl, std::string_view problem) override {
    if (m_first && m_problem.empty()) m_problem = problem;
    m_listener.OnPageProblem(pageUrl, problem);
  }

  // Why the start page gave no page; empty when it gave one.
  std::string Problem() const {
    if (!m_seen) return "it was not fetched";
    if (m_status == 0) return "no answer: " + (m_problem.empty() ? "no response" : m_problem);
    if (m_status >= 400) return web::StatusProblem(m_status);
    return {};
  }

 private:
  RunListener& m_listener;
  bool m_seen = false;
  bool m_first = false;
  int m_status = 0;
  std::string m_problem;
};

crawler::CrawlOptions CrawlOptionsOf(const RunPlan& plan, const web::TransportSettings& transport,
                                     const std::stop_token& stop,
                                     crawler::CrawlObserver* observer) {
  return {.concurrency = plan.crawlConcurrency,
          .maxRate = plan.crawlMaxRate,
          .transport = transport,
          .stopToken = stop,
          .observer = observer,
          .maxPageBytes = plan.maxPageBytes,
          .pageTimeLimitSeconds = plan.pageTimeLimitSeconds};
}

RunList::Status Crawl(const RunPlan& plan, const CrawlSource& source, const RunInput& input,
                      RunListener& listener, const web::TransportSettings& transport,
                      const std::stop_token& stop, text::TextList& urls) {
  listener.OnPhase(RunPhase::kCrawling);
  const int depth = text::ReadInteger(input.Depth());
  StartPageWatch watch(listener);
  crawler::CrawlObserver* observer =
      source.startPageRequired ? static_cast<crawler::CrawlObserver*>(&watch) : &listener;
  const crawler::CrawlOptions options = CrawlOptionsOf(plan, transport, stop, observer);
  const text::Text site = input.Site();
  crawler::CrawlSite(site, urls, depth, {}, options);
  if (source.startPageRequired && !stop.stop_requested()) {
    if (const std::string problem = watch.Problem(); !problem.empty()) {
      urls.clear();
      listener.OnCrawlFailed(text::AnsiToUtf8(site), problem);
      return RunList::Status::kUnavailable;
    }
  }
  CompleteRunList(urls, input.Site());
  return stop.stop_requested() ? RunList::Status::kStopped : RunList::Status::kReady;
}

RunList::Status CrawlWholeSite(const RunPlan& plan, const WholeSiteSource& source,
                               const RunInput& input, RunListener& listener,
                               const web::TransportSettings& transport, const std::stop_token& stop,
                               const regex::PatternSet& excludes, RunList& list) {
  listener.OnPhase(RunPhase::kCrawling);
  crawler::WholeSiteOptions options{.crawl = CrawlOptionsOf(plan, transport, stop, &listener),
                                    .maxPages = source.maxPages,
                                    .maxDepth = source.maxDepth,
                                    .includeSubdomains = source.includeSubdomains,
                                    .allAddresses = source.allAddresses,
                                    .listedTypes = source.listedTypes,
                                    .stripQuery = plan.registeredForm.stripQuery,
                                    .registeredHost = plan.registeredForm.host};
  if (!excludes.Empty()) {
    // Before a page is fetched: an excluded page costs no request.
    options.excluded = [&excludes](std::string_view address) {
      return excludes.AnyMatches(address);
    };
  }
  const text::Utf8Text site = text::AnsiToUtf8(input.Site());
  crawler::WholeSiteResult result = crawler::CrawlWholeSite(site, options);
  list.excluded =
      static_cast<int>(result.verdicts[static_cast<std::size_t>(crawler::Verdict::kExcluded)]);
  switch (result.end) {
    case crawler::WholeSiteResult::End::kStartFailed:
      listener.OnCrawlFailed(site, result.startProblem);
      return RunList::Status::kUnavailable;
    case crawler::WholeSiteResult::End::kMaxPages:
      listener.OnCrawlNotice(
          "the page bound was reached (" + std::to_string(source.maxPages) + " pages): " +
          std::to_string(
              result.verdicts[static_cast<std::size_t>(crawler::Verdict::kBeyondMaxPages)]) +
          " addresses found were not fetched");
      break;
    case crawler::WholeSiteResult::End::kComplete:
    case crawler::WholeSiteResult::End::kRateLimited:
    case crawler::WholeSiteResult::End::kStopped:
      break;
  }
  if (result.beyondDepth > 0) {
    listener.OnCrawlNotice("the depth bound was reached (" + std::to_string(source.maxDepth) +
                           " link levels): " + std::to_string(result.beyondDepth) +
                           " addresses found were not fetched");
  }
  list.urls = std::move(result.urls);
  list.lastModified.reserve(result.lastModified.size());
  for (const std::int64_t modified : result.lastModified) {
    list.lastModified.push_back(modified == 0 ? std::nullopt
                                              : LocalTimeOf(static_cast<std::time_t>(modified)));
  }
  return stop.stop_requested() ? RunList::Status::kStopped : RunList::Status::kReady;
}

// Every address in the registered form, each once; a modification time
// stays with the first address that takes the form.
void Register(RunList& list, const crawler::RegisteredForm& form) {
  if (form.Empty()) return;
  for (text::Text& url : list.urls) url = crawler::ToRegisteredForm(url, form);
  if (list.lastModified.empty()) {
    crawler::RemoveDuplicates(list.urls);
    return;
  }
  std::vector<std::size_t> kept;
  crawler::RemoveDuplicates(list.urls, kept);
  for (std::size_t i = 0; i < kept.size(); ++i) list.lastModified[i] = list.lastModified[kept[i]];
  list.lastModified.resize(kept.size());
}

// Removes what the patterns match, modification times kept beside their addresses.
int RemoveMatching(RunList& list, const regex::PatternSet& patterns) {
  if (patterns.Empty()) return 0;
  text::TextList& urls = list.urls;
  const bool dated = !list.lastModified.empty();
  std::size_t out = 0;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (patterns.AnyMatches(urls[i])) continue;
    if (out != i) {
      urls[out] = std::move(urls[i]);
      if (dated) list.lastModified[out] = list.lastModified[i];
    }
    ++out;
  }
  const auto removed = static_cast<int>(urls.size() - out);
  urls.resize(out);
  if (dated) list.lastModified.resize(out);
  return removed;
}

RunList::Status ReadSitemap(const RunPlan& plan, const SitemapSource& source, RunListener& listener,
                            const web::TransportSettings& transport, const std::stop_token& stop,
                            RunList& list) {
  crawler::SitemapResult result = crawler::ReadSitemap(
      source.location,
      {.transport = transport, .stopToken = stop, .maxTotalBytes = plan.maxSitemapTotalBytes});
  // Whatever went wrong after the stop was asked followed from it.
  if (stop.stop_requested()) return RunList::Status::kUnavailable;
  const RunListener::Severity severity =
      result.sourceRead ? RunListener::Severity::kWarning : RunListener::Severity::kFatal;
  for (const crawler::SitemapProblem& problem : result.problems) {
    listener.OnSitemapProblem(problem, severity);
  }
  if (!result.sourceRead) return RunList::Status::kUnavailable;
  list.urls = std::move(result.urls);
  if (result.lastModified.empty()) {
    crawler::RemoveDuplicates(list.urls);
    return RunList::Status::kReady;
  }
  // The first occurrence's date stays with it; a date that is no W3C
  // date-time is none.
  std::vector<std::size_t> kept;
  crawler::RemoveDuplicates(list.urls, kept);
  list.lastModified.reserve(kept.size());
  for (const std::size_t index : kept) {
    list.lastModified.push_back(LocalTimeOfW3c(result.lastModified[index]));
  }
  return RunList::Status::kReady;
}

}  // namespace

RunList BuildRunList(const RunPlan& plan, const RunInput& input, RunListener& listener,
                     const web::TransportSettings& transport, std::stop_token stop) {
  // Compiled once for the whole run.
  const regex::PatternSet excludes(plan.excludePatterns);
  RunList list;
  list.status = std::visit(
      [&](const auto& source) {
        using Source = std::decay_t<decltype(source)>;
        if constexpr (std::is_same_v<Source, CrawlSource>) {
          return Crawl(plan, source, input, listener, transport, stop, list.urls);
        } else if constexpr (std::is_same_v<Source, WholeSiteSource>) {
          return CrawlWholeSite(plan, source, input, listener, transport, stop, excludes, list);
        } else if constexpr (std::is_same_v<Source, ListSource>) {
          list.urls = source.urls;
          crawler::RemoveDuplicates(list.urls);
          return RunList::Status::kReady;
        } else {
          return ReadSitemap(plan, source, listener, transport, stop, list);
        }
      },
      plan.source);
  Register(list, plan.registeredForm);
  list.excluded += RemoveMatching(list, excludes);
  return list;
}

RunList RunListFrom(text::TextList urls, const RunPlan& plan) {
  RunList list;
  list.urls = std::move(urls);
  crawler::RemoveDuplicates(list.urls);
  Register(list, plan.registeredForm);
  list.excluded = RemoveMatching(list, regex::PatternSet(plan.excludePatterns));
  return list;
}

void CompleteRunList(text::TextList& urls, std::string_view site) {
  urls.emplace_back(site);
  crawler::RemoveDuplicates(urls);
}

std::optional<RefusedPattern> FirstInvalidPattern(const text::TextList& patterns) {
  regex::RegexObject regex;
  for (const text::Text& pattern : patterns) {
    // An empty subject runs no search worth a limit: false here means the
    // pattern did not compile.
    if (!regex.Execute(pattern, "")) return RefusedPattern{pattern, regex.LastFailure()};
  }
  return std::nullopt;
}

int RemoveExcluded(text::TextList& urls, const text::TextList& patterns) {
  RunList list;
  list.urls = std::move(urls);
  const int removed = RemoveMatching(list, regex::PatternSet(patterns));
  urls = std::move(list.urls);
  return removed;
}

int RemoveExcluded(RunList& list, const text::TextList& patterns) {
  return RemoveMatching(list, regex::PatternSet(patterns));
}

}  // namespace corvanel::app
