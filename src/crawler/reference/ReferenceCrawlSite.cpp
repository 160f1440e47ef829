#include "crawler/reference/ReferenceCrawlSite.h"

#include <algorithm>

#include <array>

#include "crawler/LinkHelpers.h"
#include "regex/RegexObject.h"
#include "text/Codepage.h"
#include "text/Extract.h"
#include "web/WebRequest.h"

namespace corvanel::crawler {
namespace {

// Kept apart from the product's copies on purpose: this file is the yardstick.
constexpr std::string_view kUserAgentLine =
    "user-agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/78.0.3904.108 Safari/537.36";
constexpr std::string_view kExclusionText =
    "javascript\r\n.css\r\n.js\r\n#\r\n.png\r\n.jpg\r\n.gif\r\ntel\r\n.ico";
constexpr std::array<std::string_view, 6> kAddressMarkers = {"www",  ".com", ".cn",
                                                             ".net", ".cc",  "http"};
constexpr ReplacePair kSchemeAndWww[] = {{"www.", ""}, {"http://", ""}, {"https://", ""}};

bool ContainsAny(std::string_view link, const auto& markers) {
  for (std::string_view marker : markers) {
    if (text::Contains(link, marker)) return true;
  }
  return false;
}

}  // namespace

void ReferenceCrawlSite(std::string_view pageUrl, text::TextList& urls, int depth,
                        std::string_view baseUrl, const CrawlOptions& options) {
  if (options.stopToken.stop_requested()) return;
  regex::RegexObject regex;

  web::WebRequestOptions request;
  request.headers = text::Text(kUserAgentLine);
  request.completeHeaders = true;
  request.stopToken = options.stopToken;
  request.transport = options.transport;
  const web::WebResponse response = web::WebRequest(pageUrl, request);
  const text::Text page = text::Utf8ToAnsi(response.body);

  int linkNumber = 1;
  text::TextList links;
  CollectBetween(page, "href=\"", "\"", links);
  if (options.observer != nullptr) {
    options.observer->OnPageFetched(pageUrl, response.status, links.size());
  }
  const text::TextList exclusions = text::Split(kExclusionText, "\r\n");
  text::Text siteMarker = ReplaceSeveral(pageUrl, kSchemeAndWww);
  text::Text schemePrefix;

  for (text::Text& link : links) {
    if (options.stopToken.stop_requested()) return;
    // The one departure from the method as first written: a value holding a
    // control byte is no page address (see AcceptedLinks).
    if (std::any_of(link.begin(), link.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
      continue;
    }
    if (link.empty() || link == "#" || link == "/" || link.size() < 2) continue;
    if (ContainsAny(link, kAddressMarkers) && !text::Contains(link, siteMarker)) continue;
    const bool excluded = ContainsAny(link, exclusions);
    if (CountOccurrences(link, "http") >= 2) link = text::TextBefore(link, "http");
    if (excluded) continue;

    const std::string_view base = baseUrl.empty() ? pageUrl : baseUrl;
    schemePrefix = text::TextBefore(base, "://") + "://";
    siteMarker = TextAfterLast(base, "://");
    if (!text::Contains(link, schemePrefix)) link = schemePrefix + siteMarker + link;

    regex.Execute("[\\s\\S]//", link, {.caseSensitive = true, .global = true});
    if (regex.MatchCount() >= 2) {
      const text::Text second = regex.MatchText(2);
      if (!second.empty() && second[0] != ':') {
        // The match is one character and "//": keep the character and one slash.
        const text::Text repaired = second.substr(0, second.size() - 1);
        link = text::Replace(link, second, repaired);
      }
    }

    if (linkNumber < depth) ReferenceCrawlSite(link, urls, depth - 1, base, options);
    ++linkNumber;
    urls.push_back(link);
    if (options.observer != nullptr) options.observer->OnListGrown(urls.size());
  }
}

}  // namespace corvanel::crawler
