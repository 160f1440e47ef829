#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A site's robots.txt as RFC 9309 reads it, for one crawler: the groups that
// name the crawler's product token (else the "*" groups), their allow and
// disallow rules matched by the longest pattern ("*" for any run of bytes,
// "$" for the end), an allow winning a tie.
namespace corvanel::crawler {

// The crawler whose group counts: the submission interface's own spider.
inline constexpr std::string_view kRobotsAgent = "Baiduspider";
// The part of a file that is read; the rest is ignored, as RFC 9309 allows.
inline constexpr std::size_t kRobotsMaxBytes = 500 * 1024;

class RobotsRules {
 public:
  // Everything allowed: no file, or a file answered with a 4xx status.
  static RobotsRules AllowAll();
  // Nothing allowed: the file answered with a 5xx status or could not be fetched.
  static RobotsRules DisallowAll();
  // The rules of `agent` (a product token, compared ignoring case) in the
  // file's first kRobotsMaxBytes.
  static RobotsRules Parse(std::string_view file, std::string_view agent = kRobotsAgent);

  // Whether the crawler may fetch `pathAndQuery` (an address's path with "?"
  // and its query, escapes as NormalizeWebAddress writes them).
  // "/robots.txt" itself is always allowed.
  bool Allows(std::string_view pathAndQuery) const;

  // The group's Crawl-delay in seconds, when it gives one.
  std::optional<double> CrawlDelay() const { return m_crawlDelay; }

  // How many allow and disallow rules count for the crawler.
  std::size_t RuleCount() const { return m_ruleCount; }

 private:
  struct Rule {
    std::string pattern;  // escapes normalised; may hold "*" and a final "$"
    bool allow = false;
  };
  // The verdict of the longest matching rule so far, by pattern length.
  struct Best {
    std::size_t length = 0;
    bool matched = false;
    bool allow = true;
    void Offer(std::size_t length, bool allow);
  };

  void Add(Rule rule);

  // Looked up by views of the path: no text is made per lookup.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  template <typename T>
  using Map = std::unordered_map<std::string, T, Hash, std::equal_to<>>;

  bool m_disallowAll = false;
  std::size_t m_ruleCount = 0;
  std::optional<double> m_crawlDelay;
  // Rules without wildcards are plain prefixes: looked up by the path's own
  // prefixes, longest first, among the lengths that rules have.
  Map<bool> m_prefixes;                      // allow wins where both are given
  std::vector<std::size_t> m_prefixLengths;  // longest first
  // Rules ending in "$" and holding no "*": the whole path must equal them.
  Map<bool> m_exact;
  // Rules with "*" (or a "$" before their end), by the literal text before
  // their first "*": only those whose literal part begins the path are tried.
  Map<std::vector<Rule>> m_wildcards;
  std::vector<std::size_t> m_wildcardLengths;  // of the literal parts, longest first
};

// How long a 429 or 503 answer asks a crawler to wait: its Retry-After value
// in seconds, or an HTTP date against `now` (seconds since 1970). nullopt
// when the value is neither.
std::optional<double> ParseRetryAfter(std::string_view value, double now);

}  // namespace corvanel::crawler
