#include "crawler/PageLinks.h"

#include <algorithm>
#include <array>
#include <new>

#include "crawler/LinkHelpers.h"
#include "regex/RegexObject.h"
#include "text/Codepage.h"
#include "text/Extract.h"
#include "web/WebRequest.h"

namespace corvanel::crawler {
namespace {

// Sent in place of the request function's default browser identification.
constexpr std::string_view kUserAgentLine =
    "user-agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/78.0.3904.108 Safari/537.36";
// Links naming a script, style sheet, image, anchor or telephone number; plain
// substring tests, so "hotel.html" and "/data.json" are excluded as well.
constexpr std::array<std::string_view, 9> kExclusions = {"javascript", ".css", ".js", "#",   ".png",
                                                         ".jpg",       ".gif", "tel", ".ico"};
// A link holding any of these is written as an address and must name the site.
constexpr std::array<std::string_view, 6> kAddressMarkers = {"www",  ".com", ".cn",
                                                             ".net", ".cc",  "http"};
constexpr ReplacePair kSchemeAndWww[] = {{"www.", ""}, {"http://", ""}, {"https://", ""}};
// One character followed by two slashes.
constexpr std::string_view kDoubleSlash = "[\\s\\S]//";

bool ContainsAny(std::string_view link, const auto& markers) {
  for (std::string_view marker : markers) {
    if (text::Contains(link, marker)) return true;
  }
  return false;
}

bool HoldsControlByte(std::string_view link) {
  return std::any_of(link.begin(), link.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// "", "#", "/" and every other one-byte link.
bool IsTrivial(std::string_view link) { return link.size() < 2; }

// Joining a root-relative link to a site address ending in "/" doubles the
// slash; the second "x//" of the link is reduced to "x/" everywhere, unless
// that x is the ":" of a second scheme.
void RepairDoubleSlash(regex::RegexObject& regex, text::Text& link) {
  regex.Execute(kDoubleSlash, link, {.caseSensitive = true, .global = true});
  if (regex.MatchCount() < 2) return;
  const text::Text second = regex.MatchText(2);
  if (second.size() < 3 || second.front() == ':') return;
  // The first character may take two bytes; the match always ends in "//".
  link = text::Replace(link, second, std::string_view(second).substr(0, second.size() - 1));
}

text::TextList HarvestLinks(std::string_view pageText) {
  text::TextList links;
  CollectBetween(pageText, "href=\"", "\"", links);
  return links;
}

// The link pipeline over the harvested values of one page.
text::TextList Accept(text::TextList links, std::string_view pageUrl, std::string_view base) {
  // Address-like links are held against the page's own address, stripped of
  // its scheme and "www.", until the first accepted link switches the marker
  // to the base without its scheme.
  text::Text siteMarker = ReplaceSeveral(pageUrl, kSchemeAndWww);
  const text::Text schemePrefix = text::TextBefore(base, "://") + "://";
  const text::Text baseMarker = TextAfterLast(base, "://");

  regex::RegexObject regex;
  text::TextList accepted;
  for (text::Text& link : links) {
    if (HoldsControlByte(link)) continue;
    if (IsTrivial(link)) continue;
    if (ContainsAny(link, kAddressMarkers) && !text::Contains(link, siteMarker)) continue;
    if (ContainsAny(link, kExclusions)) continue;
    // An address carried inside the link (a redirect parameter) is cut off.
    if (CountOccurrences(link, "http") >= 2) link = text::TextBefore(link, "http");

    siteMarker = baseMarker;
    if (!text::Contains(link, schemePrefix)) link = schemePrefix + siteMarker + link;
    RepairDoubleSlash(regex, link);
    accepted.push_back(std::move(link));
  }
  return accepted;
}

}  // namespace

text::TextList AcceptedLinks(std::string_view pageUrl, std::string_view base,
                             std::string_view pageText) {
  return Accept(HarvestLinks(pageText), pageUrl, base);
}

PageLinks FetchPageLinks(std::string_view pageUrl, std::string_view base,
                         const web::TransportSettings& transport, std::stop_token stopToken) {
  try {
    web::WebRequestOptions request;
    request.headers = text::Text(kUserAgentLine);
    request.completeHeaders = true;
    request.stopToken = std::move(stopToken);
    request.transport = transport;
    web::WebResponse response = web::WebRequest(pageUrl, request);

    PageLinks page;
    page.status = response.status;
    page.failure = response.failure;
    page.truncated = response.bodyTruncated;
    const text::Text pageText = text::Utf8ToAnsi(response.body);
    response.body = {};  // the page's bytes are not needed twice
    text::TextList links = HarvestLinks(pageText);
    page.harvested = links.size();
    page.accepted = Accept(std::move(links), pageUrl, base);
    return page;
  } catch (const std::bad_alloc&) {
    // This page fails alone; the crawl goes on with the others.
    PageLinks page;
    page.failure = web::RequestFailure::kOutOfMemory;
    return page;
  }
}

}  // namespace corvanel::crawler
