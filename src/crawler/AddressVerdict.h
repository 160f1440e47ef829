#pragma once

#include <cstdint>
#include <string_view>

namespace corvanel::crawler {

// Why the whole-site crawl lists an address, or leaves it out.
enum class Verdict : std::uint8_t {
  kListed,          // a 200 page worth indexing, at its own address
  kRedirect,        // answered with a redirect: its final address is judged instead
  kCanonical,       // its rel="canonical" names another page: that one is judged instead
  kNotFound,        // its final answer was not 200
  kNoAnswer,        // no answer came (refused, timed out, cut off)
  kNotHtml,         // not HTML, nor a type named to be pushed
  kNoindex,         // noindex by <meta> or X-Robots-Tag
  kRobots,          // robots.txt disallows it for the spider: not fetched
  kExcluded,        // an exclusion pattern matches it: not fetched
  kOffSite,         // its redirect or canonical address is not on the site
  kBeyondMaxDepth,  // more link levels from the start than allowed: not fetched
  kBeyondMaxPages,  // found after the page bound was reached: not fetched
  kNotFetched,      // the crawl ended (stopped, rate-limited) before it was fetched
  kLoop             // its redirects or canonical addresses go round in a circle
};
inline constexpr int kVerdictCount = 14;

// One word for a person and for a report ("noindex", "robots-txt", "not-200").
std::string_view VerdictName(Verdict verdict);

// One address of the site and what became of it, told once per address at
// the end of a whole-site crawl, in the order the addresses were found.
struct AddressVerdict {
  std::string_view address;       // as found, in the crawl's compared form
  int status = 0;                 // its own answer's HTTP status; 0 when none (or not fetched)
  std::string_view finalAddress;  // the address listed for it; empty when none is
  Verdict verdict = Verdict::kListed;
};

}  // namespace corvanel::crawler
