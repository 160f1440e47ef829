/*
 * Rewrites the scheme, host and query of one http(s) address and leaves the bytes of its path and
 * fragment alone. ToRegisteredForm cuts the address at its delimiters and hands the query to
 * StripParameters, which asks NameMatches about each parameter name. Nothing is kept between
 * calls.
 */
#include "crawler/RegisteredForm.h"

#include <algorithm>

#include "text/Text.h"

namespace corvanel::crawler {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         text::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool NameMatches(std::string_view name, std::string_view pattern) {
  // Letter case counts: "utm_*" covers "utm_id" but not "UTM_id". A lone "*" covers every name.
  if (pattern.ends_with('*')) return name.starts_with(pattern.substr(0, pattern.size() - 1));
  return name == pattern;
}

// The query without the parameters `strip` names; "" when none is left.
std::string StripParameters(std::string_view query, const std::vector<std::string>& strip) {
  std::string kept;
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view parameter = query.substr(at, end - at);
    const std::string_view name = parameter.substr(0, parameter.find('='));
    const bool dropped = std::any_of(strip.begin(), strip.end(), [&](const std::string& pattern) {
      return NameMatches(name, pattern);
    });
    // Empty parameters go as well: with "utm_*" stripped, "a=1&&utm_id=7&b=2" becomes "a=1&b=2".
    if (!dropped && !parameter.empty()) {
      if (!kept.empty()) kept += '&';
      kept += parameter;
    }
    at = end + 1;
  }
  return kept;
}

}  // namespace

std::string ToRegisteredForm(std::string_view address, const RegisteredForm& form) {
  std::size_t schemeLength = 0;
  if (StartsWithIgnoringCase(address, "http://")) {
    schemeLength = 7;
  } else if (StartsWithIgnoringCase(address, "https://")) {
    schemeLength = 8;
  } else {
    return std::string(address);
  }
  const std::size_t authorityEnd = address.find_first_of("/?#", schemeLength);
  const std::string_view authority = address.substr(
      schemeLength,
      authorityEnd == std::string_view::npos ? authorityEnd : authorityEnd - schemeLength);
  if (authority.empty()) return std::string(address);
  std::string_view rest =
      authorityEnd == std::string_view::npos ? std::string_view() : address.substr(authorityEnd);

  // An https address stays https when `form.https` is false, and a copied scheme keeps its letter
  // case.
  std::string out = form.https ? "https://" : std::string(address.substr(0, schemeLength));
  out += form.host.empty() ? authority : std::string_view(form.host);
  // With nothing to strip the query is not taken apart, so even its empty parameters survive.
  if (form.stripQuery.empty()) return out + std::string(rest);

  // The fragment comes off before the search for "?", because a "?" after "#" belongs to the
  // fragment.
  const std::size_t hash = rest.find('#');
  const std::string_view fragment = hash == std::string_view::npos ? "" : rest.substr(hash);
  rest = rest.substr(0, hash);
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return out + std::string(rest) + std::string(fragment);
  out += rest.substr(0, question);
  const std::string query = StripParameters(rest.substr(question + 1), form.stripQuery);
  if (!query.empty()) out += "?" + query;
  return out + std::string(fragment);
}

}  // namespace corvanel::crawler
