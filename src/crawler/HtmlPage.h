#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the whole-site crawl reads from a page: the links a browser would
// follow, the base they resolve against, and what the page says of its own
// indexing. Bytes in, as they came (ASCII-compatible encodings).
namespace corvanel::crawler {

struct HtmlFacts {
  // The values of <a href>, <area href>, <frame src> and <iframe src>, in
  // page order, cleaned as a browser takes them (CleanHref); not resolved.
  std::vector<std::string> links;
  // The first <base href>, cleaned.
  std::optional<std::string> baseHref;
  // The first <link rel="canonical" href>, cleaned.
  std::optional<std::string> canonical;
  // <meta name="robots"> or the spider's own <meta name> says noindex (or none).
  bool noindex = false;
  // The encoding the first <meta charset> or <meta http-equiv="Content-Type">
  // names, lower case; empty when none does.
  std::string charset;
};

// Reads the tags of `html`; comments and the insides of <script> and
// <style> are skipped. `agent` names the spider's own <meta>, ignoring case.
HtmlFacts ReadHtml(std::string_view html, std::string_view agent = "baiduspider");

// Whether X-Robots-Tag values forbid indexing for `agent`: "noindex" or
// "none", for every spider or after "agent:" naming this one.
bool RobotsTagSaysNoindex(const std::vector<std::string_view>& values,
                          std::string_view agent = "baiduspider");

// The values of every header line of `headers` ("Name: value" lines joined
// by "\r\n") whose name is `name`, ignoring case; trimmed.
std::vector<std::string_view> HeaderValues(std::string_view headers, std::string_view name);

// The target of a Link header's rel="canonical" entry, when one has it.
std::optional<std::string> CanonicalFromLinkHeaders(const std::vector<std::string_view>& values);

// Whether a Content-Type value names HTML (text/html or application/xhtml+xml).
bool IsHtmlType(std::string_view contentType);

// The media type of a Content-Type value, lower case, without parameters.
std::string MediaType(std::string_view contentType);

// The charset parameter of a Content-Type value, lower case, unquoted; empty
// when it has none.
std::string CharsetOf(std::string_view contentType);

// Whether an encoding label names GBK (gb2312, gb18030 and the other labels
// browsers take for it).
bool IsGbkLabel(std::string_view label);

// A reference written in a GBK page as a browser sends it: what comes before
// its query in UTF-8 (which is then percent-encoded as UTF-8); the query
// keeps the page's bytes, as browsers send a query in the page's encoding.
// Unchanged when that part is ASCII or not well-formed GBK.
std::string GbkReferenceToUtf8(std::string_view reference);

}  // namespace corvanel::crawler
