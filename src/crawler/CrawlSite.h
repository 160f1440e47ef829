#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string_view>

#include "crawler/AddressVerdict.h"
#include "text/Text.h"
#include "web/Types.h"

namespace corvanel::crawler {

// What a crawl reports while it works; called on the thread that runs the crawl.
class CrawlObserver {
 public:
  virtual ~CrawlObserver() = default;
  // A page was fetched (or failed: status 0) and harvested; `linksHarvested`
  // counts every "href" value, accepted or not. Once per distinct page, in the
  // order pages arrive, which with prefetching is not the crawl's order.
  virtual void OnPageFetched(std::string_view pageUrl, int status, std::size_t linksHarvested) = 0;
  // The list grew; `listSize` is its size now. (The whole-site crawl, whose
  // list is made at its end, tells the distinct addresses met so far.)
  virtual void OnListGrown(std::size_t listSize) = 0;
  // Why a page gave nothing, or only part of its links: `problem` names it in
  // a short English phrase without any secret ("timed out: ...", "larger
  // than the size limit: links from its first 33554432 bytes"). Called right
  // after OnPageFetched for that page.
  virtual void OnPageProblem(std::string_view pageUrl, std::string_view problem) {
    static_cast<void>(pageUrl);
    static_cast<void>(problem);
  }
  // The whole-site crawl's word on one address, once per address at its end.
  virtual void OnAddressJudged(const AddressVerdict& verdict) { static_cast<void>(verdict); }
  // Something about the crawl as a whole that a person should know (a
  // robots.txt Crawl-delay honoured, a rate limit met, a bound reached), in
  // a short English sentence.
  virtual void OnCrawlNotice(std::string_view notice) { static_cast<void>(notice); }
};

// The deepest crawl there is: a larger depth counts as this one. Each level
// costs a little memory and time on a page that links to itself, so a typed
// depth must not decide how much of either a crawl takes.
constexpr int kMaxDepth = 1000;
// A page larger than this is read only up to it; its links come from that part.
constexpr std::uint64_t kDefaultMaxPageBytes = std::uint64_t{32} << 20;
// One page, redirects included: a site trickling a page cannot hold the crawl longer.
constexpr int kDefaultPageTimeLimitSeconds = 60;

struct CrawlOptions {
  // Pages fetched at once (1 to 32), all from the crawl's own thread; 1 makes
  // strictly one request at a time.
  int concurrency = 4;
  // Requests started per second at most, over all connections; 0 for no
  // limit (CheckMaxRate in crawler/CrawlPace.h gives the accepted range).
  double maxRate = 0;
  web::TransportSettings transport{};
  // Asking it to stop ends the crawl promptly, in-flight requests aborted;
  // what was appended so far stays.
  std::stop_token stopToken{};
  CrawlObserver* observer = nullptr;
  // Bounds on every page (0: none); they replace `transport.limits`.
  std::uint64_t maxPageBytes = kDefaultMaxPageBytes;
  int pageTimeLimitSeconds = kDefaultPageTimeLimitSeconds;
};

// The site's own spider. Fetches `pageUrl`, harvests every value between
// "href=\"" and the next "\"", drops trivial, foreign and excluded links, joins
// the rest to the typed site address, repairs a doubled slash, and appends the
// accepted links to `urls` after descending, with depth - 1, into the first
// depth - 1 of them. `baseUrl` is empty on the first call.
//
// Each distinct address is fetched at most once per call and appended at most
// once (entries already in `urls` count as appended); pages are fetched ahead
// on up to `options.concurrency` connections (at most 32). The list, once the
// site address is appended and repetitions are removed, is the one the plain
// depth-first method without any memory of pages gives. Raises nothing; a page
// that cannot be fetched appends nothing. A depth above kMaxDepth counts as
// kMaxDepth. Memory beyond the list grows with the links of the pages reached
// and with the depth.
void CrawlSite(std::string_view pageUrl, text::TextList& urls, int depth,
               std::string_view baseUrl = {}, const CrawlOptions& options = {});

}  // namespace corvanel::crawler
