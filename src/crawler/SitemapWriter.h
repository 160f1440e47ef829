#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/Expected.h"
#include "text/Text.h"

// A run's list written as sitemap files, the form every search engine's
// webmaster tools take: one url set, or several and an index naming them.
namespace corvanel::crawler {

// What one sitemap file may hold: URLs, and bytes before any compression.
constexpr std::size_t kMaxSitemapUrls = 50000;
constexpr std::uint64_t kMaxSitemapFileBytes = 50 * 1024 * 1024;

// `utf8` as the text of an XML element: "&", "<", ">", '"' and "'" as
// entities; the control bytes, which XML 1.0 cannot hold, percent-encoded as
// an address holds them.
std::string XmlEscaped(std::string_view utf8);

// <urlset> documents for `urls` (local text, written as UTF-8), each within
// the limits above; none for no URLs.
std::vector<std::string> SitemapUrlSets(const text::TextList& urls,
                                        std::uint64_t maxFileBytes = kMaxSitemapFileBytes);

// A <sitemapindex> naming these sitemaps' addresses (UTF-8).
std::string SitemapIndex(const std::vector<std::string>& locations);

struct WrittenSitemaps {
  // The files written, `file` first; with more than one, `file` is the index.
  std::vector<std::filesystem::path> files;
  bool index = false;
};

struct SitemapWriteError {
  enum class Code { kNoUrls, kCannotWrite };
  Code code = Code::kCannotWrite;
  std::string message;  // for a person, UTF-8
};

// Writes `urls` to `file` as one url set when they fit; else the url sets go
// to "STEM-1.EXT", "STEM-2.EXT"… beside `file`, and `file` becomes an index
// whose addresses are `partsBase` (where the files will be served, ending
// with "/") followed by those names. Each file replaces its old version
// whole (a temporary file renamed over it), so a web server never serves half
// of one. No URLs: nothing is written (a url set must name one at least).
Expected<WrittenSitemaps, SitemapWriteError> WriteSitemapFiles(
    const text::TextList& urls, const std::filesystem::path& file, std::string_view partsBase,
    std::uint64_t maxFileBytes = kMaxSitemapFileBytes);

}  // namespace corvanel::crawler
