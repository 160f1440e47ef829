#include "crawler/PageLinks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "crawler/LinkHelpers.h"
#include "regex/RegexObject.h"
#include "text/Codepage.h"
#include "text/Extract.h"
#include "text/Words.h"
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

// What one pass over a link's bytes tells: a control byte (below 0x20), a
// byte of a two-byte character (0x80 and above).
struct LinkBytes {
  bool control = false;
  bool plain = true;  // ASCII only: every byte is a character of its own
};

LinkBytes ScanBytes(std::string_view link) {
  LinkBytes found;
  std::size_t at = 0;
  for (; at + 8 <= link.size(); at += 8) {
    const std::uint64_t word = text::words::Load(link.data() + at);
    found.control = found.control || text::words::HasByteBelow(word, 0x20);
    found.plain = found.plain && text::words::AllAscii(word);
  }
  for (; at < link.size(); ++at) {
    const auto byte = static_cast<unsigned char>(link[at]);
    found.control = found.control || byte < 0x20;
    found.plain = found.plain && byte < 0x80;
  }
  return found;
}

// Which of a fixed set of ASCII markers occur in an ASCII text, found in one
// pass over it instead of one search per marker. In ASCII text every byte
// starts a character, so a byte match is the character-aligned match the
// text searches make.
class MarkerSet {
 public:
  template <std::size_t N>
  constexpr explicit MarkerSet(const std::array<std::string_view, N>& markers) {
    static_assert(N <= 32);
    for (std::size_t i = 0; i < N; ++i) {
      m_markers[i] = markers[i];
      m_byFirstByte[static_cast<unsigned char>(markers[i][0]) & 0x7F] |= std::uint32_t{1} << i;
    }
  }

  // Bit i is set when marker i occurs in `text`, which must be ASCII.
  std::uint32_t Find(std::string_view text) const {
    std::uint32_t found = 0;
    const char* const data = text.data();
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size; ++at) {
      std::uint32_t candidates =
          m_byFirstByte[static_cast<unsigned char>(data[at]) & 0x7F] & ~found;
      while (candidates != 0) {
        const int i = std::countr_zero(candidates);
        candidates &= candidates - 1;
        const std::string_view marker = m_markers[i];
        // The second byte first: it turns most candidates away without a comparison.
        if (marker.size() > size - at) continue;
        if (marker.size() > 1 && data[at + 1] != marker[1]) continue;
        if (std::memcmp(data + at, marker.data(), marker.size()) == 0)
          found |= std::uint32_t{1} << i;
      }
    }
    return found;
  }

 private:
  std::array<std::string_view, 32> m_markers{};
  std::array<std::uint32_t, 128> m_byFirstByte{};
};

// CountOccurrences(link, "http") of an ASCII link, ASCII case ignored: the
// same count, since no other byte folds to one of these letters.
int CountHttpIgnoringCase(std::string_view link) {
  int count = 0;
  for (std::size_t at = 0; at + 4 <= link.size();) {
    if ((link[at] | 0x20) == 'h' && (link[at + 1] | 0x20) == 't' && (link[at + 2] | 0x20) == 't' &&
        (link[at + 3] | 0x20) == 'p') {
      ++count;
      at += 4;
    } else {
      ++at;
    }
  }
  return count;
}

// text::Replace of every occurrence in an ASCII text, whose every byte is a character.
void ReplacePlain(text::Text& link, std::string_view from, std::string_view to) {
  text::Text out;
  out.reserve(link.size());
  std::size_t cursor = 0;
  for (std::size_t hit = link.find(from); hit != text::Text::npos; hit = link.find(from, cursor)) {
    out.append(link, cursor, hit - cursor).append(to);
    cursor = hit + from.size();
  }
  out.append(link, cursor);
  link = std::move(out);
}

// The address markers first, then the exclusions, in one set.
constexpr auto kLinkMarkers = [] {
  std::array<std::string_view, kAddressMarkers.size() + kExclusions.size()> all{};
  std::copy(kAddressMarkers.begin(), kAddressMarkers.end(), all.begin());
  std::copy(kExclusions.begin(), kExclusions.end(), all.begin() + kAddressMarkers.size());
  return all;
}();
constexpr std::uint32_t kAddressMarkerBits = (std::uint32_t{1} << kAddressMarkers.size()) - 1;
constexpr std::uint32_t kExclusionBits =
    ((std::uint32_t{1} << kLinkMarkers.size()) - 1) & ~kAddressMarkerBits;
const MarkerSet kLinkMarkerSet(kLinkMarkers);

// "", "#", "/" and every other one-byte link.
bool IsTrivial(std::string_view link) { return link.size() < 2; }

// The second match of "[\s\S]//" searched all through an ASCII text, as the
// regular expression finds it: the leftmost byte followed by "//", the next
// search after the end of that match. Empty when there are fewer than two.
std::string_view SecondDoubleSlash(std::string_view link) {
  int matches = 0;
  for (std::size_t at = 0; at + 3 <= link.size();) {
    if (link[at + 1] == '/' && link[at + 2] == '/') {
      if (++matches == 2) return link.substr(at, 3);
      at += 3;
    } else {
      ++at;
    }
  }
  return {};
}

// Joining a root-relative link to a site address ending in "/" doubles the
// slash; the second "x//" of the link is reduced to "x/" everywhere, unless
// that x is the ":" of a second scheme.
void RepairDoubleSlash(regex::RegexObject& regex, text::Text& link, bool plain) {
  text::Text second;
  if (plain) {
    // ASCII: every byte is a character, which is all the expression reads.
    second = SecondDoubleSlash(link);
  } else {
    // Each match holds its own "//" ('/' is never the second byte of a
    // character), so a link with fewer than two of them has fewer than two
    // matches and skips the search.
    const std::size_t first = link.find("//");
    if (first == text::Text::npos || link.find("//", first + 1) == text::Text::npos) return;
    regex.Execute(kDoubleSlash, link, {.caseSensitive = true, .global = true});
    if (regex.MatchCount() < 2) return;
    second = regex.MatchText(2);
  }
  if (second.size() < 3 || second.front() == ':') return;
  // The first character may take two bytes; the match always ends in "//".
  const std::string_view repaired = std::string_view(second).substr(0, second.size() - 1);
  if (plain) {
    ReplacePlain(link, second, repaired);
  } else {
    link = text::Replace(link, second, repaired);
  }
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
  const bool plainBase = ScanBytes(schemePrefix).plain && ScanBytes(baseMarker).plain;
  for (text::Text& link : links) {
    const LinkBytes bytes = ScanBytes(link);
    if (bytes.control) continue;
    if (IsTrivial(link)) continue;
    if (bytes.plain) {
      const std::uint32_t markers = kLinkMarkerSet.Find(link);
      if ((markers & kAddressMarkerBits) != 0 && !text::Contains(link, siteMarker)) continue;
      if ((markers & kExclusionBits) != 0) continue;
    } else {
      if (ContainsAny(link, kAddressMarkers) && !text::Contains(link, siteMarker)) continue;
      if (ContainsAny(link, kExclusions)) continue;
    }
    // An address carried inside the link (a redirect parameter) is cut off.
    const int addresses =
        bytes.plain ? CountHttpIgnoringCase(link) : CountOccurrences(link, "http");
    if (addresses >= 2) link = text::TextBefore(link, "http");

    siteMarker = baseMarker;
    bool plain = bytes.plain;
    if (!text::Contains(link, schemePrefix)) {
      text::Text joined;
      joined.reserve(schemePrefix.size() + siteMarker.size() + link.size());
      joined.append(schemePrefix).append(siteMarker).append(link);
      link = std::move(joined);
      plain = plain && plainBase;
    }
    RepairDoubleSlash(regex, link, plain);
    accepted.push_back(std::move(link));
  }
  return accepted;
}

}  // namespace

text::TextList AcceptedLinks(std::string_view pageUrl, std::string_view base,
                             std::string_view pageText) {
  return Accept(HarvestLinks(pageText), pageUrl, base);
}

web::WebRequestOptions PageRequest(const web::TransportSettings& transport,
                                   std::stop_token stopToken) {
  web::WebRequestOptions request;
  request.headers = text::Text(kUserAgentLine);
  request.completeHeaders = true;
  request.stopToken = std::move(stopToken);
  request.transport = transport;
  return request;
}

PageLinks ReadPageLinks(web::WebResponse response, std::string_view pageUrl,
                        std::string_view base) {
  try {
    PageLinks page;
    page.status = response.status;
    page.failure = response.failure;
    page.truncated = response.bodyTruncated;
    // A character of a link that the code page lacks stays that character,
    // percent-encoded, so the link names the page it names.
    const text::Text pageText = text::Utf8UrlToAnsi(response.body);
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

PageLinks FetchPageLinks(std::string_view pageUrl, std::string_view base,
                         const web::TransportSettings& transport, std::stop_token stopToken) {
  return ReadPageLinks(web::WebRequest(pageUrl, PageRequest(transport, std::move(stopToken))),
                       pageUrl, base);
}

}  // namespace corvanel::crawler
