#include "app/RunList.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "app/ModifiedTime.h"
#include "crawler/RemoveDuplicates.h"
#include "text/Numbers.h"

namespace corvanel::app {
namespace {

RunList::Status Crawl(const RunPlan& plan, const RunInput& input, RunListener& listener,
                      const web::TransportSettings& transport, const std::stop_token& stop,
                      text::TextList& urls) {
  listener.OnPhase(RunPhase::kCrawling);
  const int depth = text::ReadInteger(input.Depth());
  const crawler::CrawlOptions options{.concurrency = plan.crawlConcurrency,
                                      .maxRate = plan.crawlMaxRate,
                                      .transport = transport,
                                      .stopToken = stop,
                                      .observer = &listener,
                                      .maxPageBytes = plan.maxPageBytes,
                                      .pageTimeLimitSeconds = plan.pageTimeLimitSeconds};
  crawler::CrawlSite(input.Site(), urls, depth, {}, options);
  CompleteRunList(urls, input.Site());
  return stop.stop_requested() ? RunList::Status::kStopped : RunList::Status::kReady;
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
  RunList list;
  list.status = std::visit(
      [&](const auto& source) {
        using Source = std::decay_t<decltype(source)>;
        if constexpr (std::is_same_v<Source, CrawlSource>) {
          return Crawl(plan, input, listener, transport, stop, list.urls);
        } else if constexpr (std::is_same_v<Source, ListSource>) {
          list.urls = source.urls;
          crawler::RemoveDuplicates(list.urls);
          return RunList::Status::kReady;
        } else {
          return ReadSitemap(plan, source, listener, transport, stop, list);
        }
      },
      plan.source);
  list.excluded = RemoveExcluded(list, plan.excludePatterns);
  return list;
}

RunList RunListFrom(text::TextList urls, const text::TextList& excludePatterns) {
  RunList list;
  list.urls = std::move(urls);
  crawler::RemoveDuplicates(list.urls);
  list.excluded = RemoveExcluded(list, excludePatterns);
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
  const int removed = RemoveExcluded(list, patterns);
  urls = std::move(list.urls);
  return removed;
}

int RemoveExcluded(RunList& list, const text::TextList& patterns) {
  if (patterns.empty()) return 0;
  regex::RegexObject regex;
  const auto excluded = [&](const text::Text& url) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const text::Text& pattern) {
      return regex.Execute(pattern, url) && regex.MatchCount() > 0;
    });
  };
  text::TextList& urls = list.urls;
  const bool dated = !list.lastModified.empty();
  std::size_t out = 0;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (excluded(urls[i])) continue;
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

}  // namespace corvanel::app
