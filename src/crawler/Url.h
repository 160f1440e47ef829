#pragma once

#include <optional>
#include <string>
#include <string_view>

// Web addresses as RFC 3986 reads them: a reference taken apart, resolved
// against the address of the page it was found on, and written in the one
// form in which the whole-site crawl compares, fetches and lists addresses.
// Texts are the page's bytes (ASCII and UTF-8), never local text.
namespace corvanel::crawler {

// The five components of a URI reference, as the regular expression of RFC
// 3986 appendix B splits it; views into the reference. A component that is
// absent differs from an empty one ("a?" has an empty query, "a" none).
struct UriParts {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};
UriParts SplitUri(std::string_view reference);

// The path with its "." and ".." segments taken out (RFC 3986 section 5.2.4).
std::string RemoveDotSegments(std::string_view path);

// `reference` resolved against the absolute address `base` by the strict
// algorithm of RFC 3986 section 5.2.2, recomposed as section 5.3 says.
std::string ResolveUri(std::string_view base, std::string_view reference);

// An attribute's value as a browser takes it for an address: character
// references decoded (&amp; &#38; &#x26; and the few named ones addresses
// hold), spaces and control bytes at both ends trimmed, tabs and line breaks
// inside removed.
std::string CleanHref(std::string_view value);

// The form of an http(s) address that the crawl compares: scheme and host in
// lower case, the scheme's default port dropped, an empty path written "/",
// percent escapes in upper case and those of unreserved characters decoded,
// bytes that may not stand in an address (spaces, controls, non-ASCII,
// "<>\"{}|\\^`") percent-encoded, the fragment dropped. nullopt for anything
// that is not an absolute http or https address with a host.
std::optional<std::string> NormalizeWebAddress(std::string_view absolute);

// A path or query in the escaped form NormalizeWebAddress writes, so that two
// spellings of one address compare equal (robots.txt rules are read so).
std::string NormalizeEscapes(std::string_view part);

// The pieces of a normalised address that the crawl's decisions read.
struct WebAddressParts {
  std::string_view scheme;  // "http" or "https"
  std::string_view host;    // lower case, without user or port ("[::1]" keeps its brackets)
  int port = 0;             // the effective port
  std::string_view path;    // begins with "/"
  std::optional<std::string_view> query;
};
// The parts of an address NormalizeWebAddress gave; nullopt for any other text.
std::optional<WebAddressParts> SplitWebAddress(std::string_view normalized);

// "scheme://host[:port]" of a normalised address: where its robots.txt lives.
std::string_view OriginOf(std::string_view normalized);

}  // namespace corvanel::crawler
