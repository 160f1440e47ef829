#pragma once

#include <cstddef>
#include <stop_token>
#include <string_view>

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
  // The list grew; `listSize` is its size now.
  virtual void OnListGrown(std::size_t listSize) = 0;
};

struct CrawlOptions {
  // Pages fetched at once (1 to 32); 1 makes strictly one request at a time,
  // sent from the crawl's own thread.
  int concurrency = 4;
  // Requests started per second at most, over all connections; 0 for no
  // limit (CheckMaxRate in crawler/CrawlPace.h gives the accepted range).
  double maxRate = 0;
  web::TransportSettings transport{};
  // Asking it to stop ends the crawl promptly, in-flight requests aborted;
  // what was appended so far stays.
  std::stop_token stopToken{};
  CrawlObserver* observer = nullptr;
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
// that cannot be fetched appends nothing. Memory beyond the list grows with
// the links of the pages reached and with the depth.
void CrawlSite(std::string_view pageUrl, text::TextList& urls, int depth,
               std::string_view baseUrl = {}, const CrawlOptions& options = {});

}  // namespace corvanel::crawler
