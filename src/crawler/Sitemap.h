#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "text/Text.h"
#include "web/Types.h"

// Sitemaps as a source of addresses instead of a crawl: XML <urlset> and
// <sitemapindex> documents (followed, bounded), gzip-compressed ones, and
// plain-text sitemaps with one address per line.
namespace corvanel::crawler {

struct SitemapProblem {
  enum class Code {
    kUnreadable,   // a file that cannot be read
    kFetchFailed,  // no answer, or a status other than 200
    kMalformed,    // not XML, not gzip, a DOCTYPE, or not a sitemap at all
    kTooLarge,     // over a size limit (one document, or all of an index's), or out of memory
    kSkipped       // an index entry not followed: seen before, over the limit, not a web address
  };
  Code code;
  std::string message;  // names the sitemap and, for malformed XML, the line
};

// One document, after decompression: the sitemap protocol's own bound.
constexpr std::uint64_t kDefaultMaxSitemapBytes = std::uint64_t{50} << 20;
// All documents of one reading (an index and what it names), after
// decompression: the addresses they hold stay in memory together.
constexpr std::uint64_t kDefaultMaxSitemapTotalBytes = std::uint64_t{200} << 20;
// One fetched document, however slowly it arrives.
constexpr int kDefaultSitemapTimeLimitSeconds = 120;

struct SitemapOptions {
  web::TransportSettings transport{};  // its `limits` are replaced by the ones below
  std::stop_token stopToken{};
  int maxSitemaps = 100;  // documents read in all, the first included
  // Per document: a fetched one fails while it arrives once it passes this
  // (compressed or not), a file before it is read, a gzip stream while it
  // inflates.
  std::uint64_t maxBytes = kDefaultMaxSitemapBytes;
  std::uint64_t maxTotalBytes = kDefaultMaxSitemapTotalBytes;
  int timeLimitSeconds = kDefaultSitemapTimeLimitSeconds;  // 0: none
};

struct SitemapResult {
  text::TextList urls;  // local text, in document order; repetitions stay (the run removes them)
  // Each address's <lastmod> as the sitemap wrote it (W3C date-time), empty
  // where it gave none: parallel to `urls`, or empty when no entry had one.
  std::vector<std::string> lastModified;
  std::vector<SitemapProblem> problems;
  bool sourceRead = false;  // the first document was read and understood
};

// Reads the sitemap at `source`: an http or https address (fetched with the
// request function) or a file path (UTF-8). Index entries are followed, each
// address at most once and no more than `maxSitemaps` documents in all. An
// address holding a control byte is skipped (a problem says so). Raises
// nothing: memory that runs out fails that document alone.
SitemapResult ReadSitemap(std::string_view source, const SitemapOptions& options = {});

// One document's content, already fetched and decompressed.
struct ParsedSitemap {
  enum class Kind { kUrlSet, kIndex, kText };
  Kind kind = Kind::kText;
  std::vector<std::string> locations;  // UTF-8, trimmed, in document order
  // A <urlset> entry's <lastmod>, trimmed, parallel to `locations` (empty
  // where the entry has none); empty when no entry has one.
  std::vector<std::string> lastModified;
};

struct ParseOutcome {
  ParsedSitemap sitemap;
  std::string error;  // empty on success; otherwise "line N: ..." where a line is known
};

// Decides the kind by the first thing in the document: "<" (or UTF-16)
// means XML, anything else is a plain-text list, whose UTF-8 byte-order mark
// is skipped. The XML is streamed through the parser, which keeps only the
// addresses; the predefined entities, character references and CDATA in
// <loc> are decoded. A DOCTYPE is refused by the parser itself the moment it
// is read, in whatever encoding the document comes, so no entity can be
// defined, expanded or fetched.
ParseOutcome ParseSitemap(std::string_view bytes);

// `bytes` without a UTF-8 byte-order mark at its start (a list saved by an
// editor that writes one).
std::string_view SkipUtf8Bom(std::string_view bytes);

// The bytes of a gzip stream inflated, or the bytes unchanged when they are
// not gzip; `error` is set, and the result empty, for a broken stream or
// one larger than `limit`.
std::string InflateIfGzip(std::string_view bytes, std::size_t limit, std::string& error);

}  // namespace corvanel::crawler
