/*
 * Turns a robots.txt text into rules for one crawler and answers whether a path may be fetched.
 * Parse collects the file's groups, picks those that count and passes their rules to Add, which
 * files each one by shape: plain prefix, exact path or wildcard. Allows probes these three tables
 * and lets Best keep the longest match, so the order of rules in the file does not matter.
 * ParseRetryAfter stands apart and shares only Trim with the rest.
 */
#include "crawler/Robots.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "crawler/Url.h"
#include "text/Text.h"

namespace corvanel::crawler {
namespace {

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The product token at the start of a user-agent line's value ("Baiduspider"
// of "Baiduspider/2.0"): letters, "-" and "_".
std::string_view ProductToken(std::string_view value) {
  std::size_t end = 0;
  while (end < value.size()) {
    const char c = value[end];
    // "*" is let through so that the value "*" comes back as a token of its own; a digit, "/" or
    // blank ends the token.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '*'))
      break;
    ++end;
  }
  return value.substr(0, end);
}

// Whether `pattern` ("*" any run of bytes, a final "$" the end) matches a
// prefix of `path`, or all of it when it ends in "$".
bool WildcardMatches(std::string_view pattern, std::string_view path) {
  const bool anchored = pattern.ends_with('$');
  if (anchored) pattern.remove_suffix(1);
  // Greedy with one backtrack point: the last "*" seen.
  std::size_t p = 0;
  std::size_t s = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  for (;;) {
    if (p == pattern.size()) {
      if (!anchored || s == path.size()) return true;
    } else if (pattern[p] == '*') {
      star = p++;
      resume = s;
      continue;
    } else if (s < path.size() && pattern[p] == path[s]) {
      ++p;
      ++s;
      continue;
    }
    // Without a "*" there is nothing to retry, and once `resume` is at the path's end the "*" has
    // no byte left to take.
    if (star == std::string_view::npos || resume >= path.size()) return false;
    p = star + 1;
    s = ++resume;
  }
}

// Keeps the list in descending order without repeats, so Allows probes each length once.
void InsertLength(std::vector<std::size_t>& lengths, std::size_t length) {
  const auto at = std::lower_bound(lengths.begin(), lengths.end(), length, std::greater<>());
  if (at == lengths.end() || *at != length) lengths.insert(at, length);
}

}  // namespace

void RobotsRules::Best::Offer(std::size_t patternLength, bool isAllow) {
  // On equal lengths only an allow replaces the verdict, so the order of offers cannot change the
  // result.
  if (!matched || patternLength > length || (patternLength == length && isAllow)) {
    matched = true;
    length = patternLength;
    allow = isAllow;
  }
}

RobotsRules RobotsRules::AllowAll() { return RobotsRules(); }

RobotsRules RobotsRules::DisallowAll() {
  RobotsRules rules;
  rules.m_disallowAll = true;
  return rules;
}

void RobotsRules::Add(Rule rule) {
  // Repeated patterns count here too, though they share one entry in the prefix and exact tables.
  ++m_ruleCount;
  const std::size_t star = rule.pattern.find('*');
  const std::size_t dollar = rule.pattern.find('$');
  if (star == std::string::npos && dollar == std::string::npos) {
    auto [entry, added] = m_prefixes.try_emplace(rule.pattern, rule.allow);
    if (!added) entry->second = entry->second || rule.allow;
    InsertLength(m_prefixLengths, rule.pattern.size());
  } else if (star == std::string::npos && dollar == rule.pattern.size() - 1) {
    std::string whole = rule.pattern.substr(0, dollar);
    auto [entry, added] = m_exact.try_emplace(std::move(whole), rule.allow);
    if (!added) entry->second = entry->second || rule.allow;
  } else {
    // A missing character gives npos, the largest value, so the minimum is the position of the one
    // that is present.
    const std::size_t literal = std::min(star, dollar);
    InsertLength(m_wildcardLengths, literal);
    m_wildcards[rule.pattern.substr(0, literal)].push_back(std::move(rule));
  }
}

RobotsRules RobotsRules::Parse(std::string_view file, std::string_view agent) {
  file = file.substr(0, std::min(file.size(), kRobotsMaxBytes));
  // A byte-order mark left in place would become part of the first line's key, and a user-agent
  // line there would go unrecognised.
  if (file.starts_with("\xEF\xBB\xBF")) file.remove_prefix(3);

  struct Group {
    bool named = false;  // one of its user-agent lines names the agent
    bool star = false;   // one names "*"
    std::vector<Rule> rules;
    std::optional<double> crawlDelay;
  };
  std::vector<Group> groups;
  bool inAgents = false;  // the last line read was a user-agent line
  std::size_t cursor = 0;
  while (cursor < file.size()) {
    // A CRLF pair yields an extra empty line, which has no colon and is skipped without touching
    // `inAgents`.
    std::size_t end = file.find_first_of("\r\n", cursor);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(cursor, end - cursor);
    cursor = end + 1;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (text::EqualsIgnoringAsciiCase(key, "user-agent")) {
      // User-agent lines in a row share one group; the first one after another keyed line opens a
      // new group.
      if (!inAgents) groups.emplace_back();
      inAgents = true;
      const std::string_view token = ProductToken(value);
      if (token == "*") {
        groups.back().star = true;
      } else if (text::EqualsIgnoringAsciiCase(token, agent)) {
        groups.back().named = true;
      }
      continue;
    }
    if (groups.empty()) continue;  // rules before any group count for none
    // Whatever its key, a line with a colon ends the run of user-agent lines.
    inAgents = false;
    if (text::EqualsIgnoringAsciiCase(key, "allow") ||
        text::EqualsIgnoringAsciiCase(key, "disallow")) {
      // An empty disallow allows everything: it is no rule at all.
      if (value.empty()) continue;
      groups.back().rules.push_back(
          Rule{NormalizeEscapes(value), text::EqualsIgnoringAsciiCase(key, "allow")});
    } else if (text::EqualsIgnoringAsciiCase(key, "crawl-delay")) {
      double seconds = 0;
      const auto [stop, error] =
          std::from_chars(value.data(), value.data() + value.size(), seconds);
      // The number must fill the whole value, so "5s" is ignored. from_chars also reads "inf" and
      // "nan", which isfinite turns away.
      if (error == std::errc() && stop == value.data() + value.size() && std::isfinite(seconds) &&
          seconds >= 0) {
        groups.back().crawlDelay = seconds;
      }
    }
  }

  RobotsRules rules;
  const bool anyNamed =
      std::any_of(groups.begin(), groups.end(), [](const Group& group) { return group.named; });
  for (Group& group : groups) {
    // Groups that name the agent are merged and shut out the "*" groups, even when they hold no
    // rules. Of several delays in the chosen groups, the last one stands.
    if (anyNamed ? !group.named : !group.star) continue;
    for (Rule& rule : group.rules) rules.Add(std::move(rule));
    if (group.crawlDelay.has_value()) rules.m_crawlDelay = group.crawlDelay;
  }
  return rules;
}

bool RobotsRules::Allows(std::string_view path) const {
  // This test precedes `m_disallowAll`, so the file stays fetchable even when everything else is
  // refused.
  if (path == "/robots.txt") return true;
  if (m_disallowAll) return false;
  Best best;
  for (const std::size_t length : m_prefixLengths) {
    if (length > path.size()) continue;
    const auto found = m_prefixes.find(path.substr(0, length));
    if (found != m_prefixes.end()) {
      // Longest first: the first found is the longest plain match.
      best.Offer(length, found->second);
      break;
    }
  }
  if (!m_exact.empty()) {
    if (const auto found = m_exact.find(path); found != m_exact.end()) {
      // The "$" counts towards the length: "/a$" scores 3 for the path "/a" and so beats the plain
      // prefix "/a", which scores 2.
      best.Offer(path.size() + 1, found->second);
    }
  }
  for (const std::size_t length : m_wildcardLengths) {
    if (length > path.size()) continue;
    const auto found = m_wildcards.find(path.substr(0, length));
    if (found == m_wildcards.end()) continue;
    for (const Rule& rule : found->second) {
      // Rules of equal length are still tried, because an allow may win the tie.
      if (rule.pattern.size() < best.length) continue;
      if (WildcardMatches(rule.pattern, path)) best.Offer(rule.pattern.size(), rule.allow);
    }
  }
  return !best.matched || best.allow;
}

std::optional<double> ParseRetryAfter(std::string_view value, double now) {
  value = Trim(value);
  if (value.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // "120" returns 120. A value such as "1.5", or one too large for 64 bits, goes on to the date
  // test and fails there.
  if (error == std::errc() && stop == value.data() + value.size()) {
    return static_cast<double>(seconds);
  }
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::size_t comma = value.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view date = value.substr(comma + 2);
  // The part after the comma, "06 Nov 1994 08:49:37 GMT", has 24 characters. This check keeps the
  // fixed offsets used below within the text.
  if (date.size() < 24 || !date.ends_with(" GMT")) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t length, int& out) {
    const auto [end, fault] = std::from_chars(date.data() + at, date.data() + at + length, out);
    return fault == std::errc() && end == date.data() + at + length;
  };
  int day = 0;
  int year = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  const auto month = std::find(kMonths.begin(), kMonths.end(), date.substr(3, 3));
  if (month == kMonths.end() || !number(0, 2, day) || !number(7, 4, year) || !number(12, 2, hour) ||
      !number(15, 2, minute) || !number(18, 2, second)) {
    return std::nullopt;
  }
  // Days from 1970-01-01 to the civil date (Howard Hinnant's algorithm).
  const int m = static_cast<int>(month - kMonths.begin()) + 1;
  // Years are counted from March, so that a leap day falls at the end of one. For 6 Nov 1994 the
  // era is 4, the day of the year 250 and the day of the era 144155, giving 584388 + 144155 -
  // 719468 = 9075 days.
  const int y = year - (m <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const double days = static_cast<double>(era) * 146097 + dayOfEra - 719468;
  const double at = days * 86400 + hour * 3600 + minute * 60 + second;
  // A date already past means no wait, not a negative one.
  return std::max(0.0, at - now);
}

}  // namespace corvanel::crawler
