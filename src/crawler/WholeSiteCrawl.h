#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crawler/AddressVerdict.h"
#include "crawler/CrawlSite.h"
#include "text/Text.h"

namespace corvanel::crawler {

inline constexpr std::size_t kDefaultMaxPages = 100'000;
inline constexpr int kUnlimitedDepth = -1;

struct WholeSiteOptions {
  // Connections, rate, transport, page bounds, stop and observer, as for the
  // depth crawl. Without a rate, robots.txt's Crawl-delay paces the crawl.
  CrawlOptions crawl{};
  // Pages fetched at most (redirects count, robots.txt does not).
  std::size_t maxPages = kDefaultMaxPages;
  // Link levels from the start page (0: the start page only); kUnlimitedDepth for none.
  int maxDepth = kUnlimitedDepth;
  // Also the subdomains of the site's host.
  bool includeSubdomains = false;
  // List every address found on the site, whatever its answer, instead of
  // only the pages worth indexing.
  bool allAddresses = false;
  // Media types besides HTML that are listed ("application/pdf"), lower case.
  std::vector<std::string> listedTypes{};
  // Query parameters dropped from every address found before it is fetched
  // (see RegisteredForm::stripQuery): a tracking variant is no page of its own.
  std::vector<std::string> stripQuery{};
  // The host the site is registered under ("example.com", a port may
  // follow), when it is not the one crawled: links and canonical addresses
  // that name it are the site's own, fetched from the crawled host.
  std::string registeredHost{};
  // Addresses it says true of are neither fetched nor followed; may be empty.
  std::function<bool(std::string_view address)> excluded{};
};

struct WholeSiteResult {
  enum class End {
    kComplete,     // every page of the site within the bounds was fetched
    kMaxPages,     // the page bound was reached
    kRateLimited,  // the site answered 429 ten times in a row
    kStopped,      // the stop token
    kStartFailed   // the start page could not be fetched: nothing is listed
  };
  End end = End::kComplete;
  text::TextList urls;  // the list, in the order the pages were found
  // Each listed page's Last-Modified, seconds since 1970 UTC (0 where it
  // gave none): parallel to `urls`, or empty when no page gave one.
  std::vector<std::int64_t> lastModified;
  std::string startProblem;     // with kStartFailed: why, in a short English phrase
  std::size_t fetches = 0;      // requests for pages (robots.txt not counted)
  std::size_t addresses = 0;    // distinct addresses of the site met
  std::size_t beyondDepth = 0;  // addresses left out by maxDepth
  std::array<std::size_t, kVerdictCount> verdicts{};  // addresses by verdict
};

// The whole site from `site`: breadth first over every link of every HTML
// page, each address fetched once, links resolved against the page's address
// (or its <base href>) as RFC 3986 says, fragments dropped, only http(s)
// addresses on the site's host (and its subdomains when asked) and under the
// site's folder. Redirects are followed as links of their own; the start
// page's redirects decide the site's host and folder. robots.txt is read for
// the spider before the first page of each origin; 429 and 503 answers with
// Retry-After wait (at most 120 s), halve the connections and retry, and
// the connections grow back one at a time after 50 clean answers.
//
// The list holds each page worth indexing once, at its final address: a 200
// answer of HTML (or a listed type), not noindex, whose canonical address is
// its own (else the canonical page is judged in its place), allowed by
// robots.txt. Every address met is told to the observer's OnAddressJudged at
// the end. Raises nothing.
WholeSiteResult CrawlWholeSite(std::string_view site, const WholeSiteOptions& options);

}  // namespace corvanel::crawler
