#include "crawler/SitemapWriter.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "text/Codepage.h"
#include "text/Files.h"
#include "text/Paths.h"

namespace corvanel::crawler {
namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kUrlSetStart =
    "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr std::string_view kUrlSetEnd = "</urlset>\n";
constexpr std::string_view kIndexStart =
    "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr std::string_view kIndexEnd = "</sitemapindex>\n";

std::string Entry(std::string_view element, std::string_view utf8) {
  std::string entry = "  <";
  entry.append(element).append("><loc>").append(XmlEscaped(utf8)).append("</loc></");
  entry.append(element).append(">\n");
  return entry;
}

std::filesystem::path PartName(const std::filesystem::path& file, std::size_t number) {
  std::filesystem::path name = file.stem();
  name += "-" + std::to_string(number);
  name += file.extension();
  return name;
}

// The file replaced whole: a web server serving it never sees half of it,
// and when anything fails the old one stays.
std::optional<SitemapWriteError> WriteWhole(const std::filesystem::path& file,
                                            std::string_view bytes) {
  const Expected<text::WrittenFile, text::FileProblem> written =
      text::ReplaceWholeFile(file, bytes);
  if (written) return std::nullopt;
  return SitemapWriteError{SitemapWriteError::Code::kCannotWrite,
                           "cannot write " + written.Error().message};
}

}  // namespace

std::string XmlEscaped(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += '%';
          out += kHex[byte >> 4];
          out += kHex[byte & 0x0F];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::vector<std::string> SitemapUrlSets(const text::TextList& urls, std::uint64_t maxFileBytes) {
  std::vector<std::string> sets;
  const std::size_t frame = kXmlDeclaration.size() + kUrlSetStart.size() + kUrlSetEnd.size();
  std::string current;
  std::size_t count = 0;
  const auto close = [&] {
    current += kUrlSetEnd;
    sets.push_back(std::move(current));
    current.clear();
    count = 0;
  };
  for (const text::Text& url : urls) {
    const std::string entry = Entry("url", text::AnsiToUtf8(url));
    const bool full =
        count == kMaxSitemapUrls ||
        (count > 0 && current.size() + entry.size() + kUrlSetEnd.size() > maxFileBytes);
    if (full) close();
    if (count == 0) {
      current.reserve(std::min<std::uint64_t>(maxFileBytes, frame + entry.size() * urls.size()));
      current.append(kXmlDeclaration).append(kUrlSetStart);
    }
    current += entry;
    ++count;
  }
  if (count > 0) close();
  return sets;
}

std::string SitemapIndex(const std::vector<std::string>& locations) {
  std::string index(kXmlDeclaration);
  index += kIndexStart;
  for (const std::string& location : locations) index += Entry("sitemap", location);
  index += kIndexEnd;
  return index;
}

Expected<WrittenSitemaps, SitemapWriteError> WriteSitemapFiles(const text::TextList& urls,
                                                               const std::filesystem::path& file,
                                                               std::string_view partsBase,
                                                               std::uint64_t maxFileBytes) {
  std::vector<std::string> sets = SitemapUrlSets(urls, maxFileBytes);
  if (sets.empty()) {
    return SitemapWriteError{SitemapWriteError::Code::kNoUrls,
                             "no addresses, so no sitemap (one must list an address at least)"};
  }
  WrittenSitemaps written;
  if (sets.size() == 1) {
    if (auto error = WriteWhole(file, sets.front())) return *error;
    written.files.push_back(file);
    return written;
  }
  // The parts first: the index must never name a file that is not there yet.
  std::vector<std::string> locations;
  std::vector<std::filesystem::path> parts;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const std::filesystem::path name = PartName(file, i + 1);
    const std::filesystem::path part = file.parent_path() / name;
    if (auto error = WriteWhole(part, sets[i])) return *error;
    std::string().swap(sets[i]);
    parts.push_back(part);
    locations.push_back(std::string(partsBase) + text::PathToUtf8(name));
  }
  if (auto error = WriteWhole(file, SitemapIndex(locations))) return *error;
  written.index = true;
  written.files.push_back(file);
  written.files.insert(written.files.end(), parts.begin(), parts.end());
  return written;
}

}  // namespace corvanel::crawler
