// Writes a generated site into a folder, so that a static web server can serve
// the same site as generated_site_server:
//
//   generated_site_files PAGES HOST DIR [SEED]
//
// HOST is how the server will be reached ("127.0.0.1:PORT"); the pages name it
// in their links. The site has the server's shape (8 to 16 links to the site's
// pages on each page, the generator's noise). Written into DIR:
//
//   pages/N.html  one file per page, the body the generator answers with 200
//   404.html      the generator's not-found page, which has links of its own
//   pages.map     `"TARGET" /pages/N.html;` per page, and
//   targets.map   `"TARGET" "TARGET";` per page: the bodies of two nginx
//                 `map $request_uri ...` blocks
//
// The generator answers by the request target exactly as it arrives (path and
// query, nothing decoded or merged), so pages are looked up by the raw target
// through a map rather than by a file path: "/p3.html?v=2" is a page while
// "/p3.html" and "/p3.html?v=2&self=1" are not, and a file system would fold
// "//p1.html" into "/p1.html". nginx matches a map's strings in any letter
// case, so the second map gives the page's own target to compare the request's
// with. Prints "pages N targets T" (T targets tried).
//
// The generator's pages are found by a breadth-first walk from "/": every
// href value, joined as a browser joins it to the page and to the site's
// address, that stays on HOST is asked of the generator.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "crawler/reference/GeneratedSite.h"

namespace {

using corvanel::crawler::GeneratedSite;

struct Url {
  std::string scheme;  // lower case
  std::string authority;
  std::string path;
  std::optional<std::string> query;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// "a/b/../c/./d" as a path resolves it: "a/c/d".
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  const bool absolute = !path.empty() && path.front() == '/';
  if (absolute) start = 1;
  bool trailingSlash = false;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    trailingSlash = false;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      trailingSlash = true;
    } else if (segment == ".") {
      trailingSlash = true;
    } else {
      segments.emplace_back(segment);
    }
    start = end + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) result += '/';
    result += segments[i];
  }
  if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
  return result;
}

std::optional<Url> ParseAbsolute(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
      return std::nullopt;
  }
  Url url;
  url.scheme = Lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t end = std::min(rest.find_first_of("/?"), rest.size());
    url.authority = std::string(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  const std::size_t question = rest.find('?');
  url.path = std::string(rest.substr(0, question));
  if (question != std::string_view::npos) url.query = std::string(rest.substr(question + 1));
  return url;
}

// `reference` joined to `base` the way a browser joins a link to its page.
std::optional<Url> Join(const Url& base, std::string_view reference) {
  reference = reference.substr(0, reference.find('#'));
  // A browser drops surrounding spaces and control bytes.
  while (!reference.empty() && static_cast<unsigned char>(reference.front()) <= ' ')
    reference.remove_prefix(1);
  while (!reference.empty() && static_cast<unsigned char>(reference.back()) <= ' ')
    reference.remove_suffix(1);
  if (const std::optional<Url> absolute = ParseAbsolute(reference)) {
    if (absolute->scheme != "http" && absolute->scheme != "https") return std::nullopt;
    Url url = *absolute;
    url.path = RemoveDotSegments(url.path.empty() ? "/" : url.path);
    return url;
  }
  Url url = base;
  if (reference.substr(0, 2) == "//") {
    if (std::optional<Url> network = ParseAbsolute(base.scheme + ":" + std::string(reference))) {
      network->path = RemoveDotSegments(network->path.empty() ? "/" : network->path);
      return network;
    }
    return std::nullopt;
  }
  const std::size_t question = reference.find('?');
  const std::string_view path = reference.substr(0, question);
  url.query = question == std::string_view::npos
                  ? std::nullopt
                  : std::optional<std::string>(reference.substr(question + 1));
  if (path.empty()) {
    if (!url.query) url.query = base.query;
    return url;
  }
  if (path.front() == '/') {
    url.path = RemoveDotSegments(path);
  } else {
    const std::string directory = base.path.substr(0, base.path.rfind('/') + 1);
    url.path = RemoveDotSegments(directory + std::string(path));
  }
  return url;
}

// What a browser sends on the wire for a target: bytes outside printable ASCII
// percent-encoded, the rest as written.
std::string WireForm(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string wire;
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7F) {
      wire += '%';
      wire += kHex[byte >> 4];
      wire += kHex[byte & 0x0F];
    } else {
      wire += c;
    }
  }
  return wire;
}

// Every href value, in either quote and any letter case: more candidates than
// a crawl harvests only costs a lookup each.
std::vector<std::string> HrefValues(std::string_view body) {
  std::vector<std::string> values;
  const std::string lower = Lower(body);
  std::size_t at = 0;
  while ((at = lower.find("href=", at)) != std::string::npos) {
    at += 5;
    if (at >= body.size()) break;
    const char quote = body[at];
    if (quote != '"' && quote != '\'') continue;
    const std::size_t end = body.find(quote, at + 1);
    if (end == std::string_view::npos) break;
    values.emplace_back(body.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return values;
}

// A map key as nginx reads a quoted string.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: generated_site_files PAGES HOST DIR [SEED]\n";
    return 2;
  }
  const int pageCount = std::stoi(argv[1]);
  const std::string host = argv[2];
  const std::filesystem::path folder = argv[3];
  const auto seed = static_cast<std::uint32_t>(argc > 4 ? std::stoul(argv[4]) : 15);

  const GeneratedSite site(
      host, {.seed = seed, .pageCount = pageCount, .minPageLinks = 8, .maxPageLinks = 16});
  const Url siteUrl{.scheme = "http", .authority = host, .path = "/", .query = std::nullopt};
  const std::string lowerHost = Lower(host);

  std::error_code error;
  std::filesystem::create_directories(folder / "pages", error);
  if (error) {
    std::cerr << "generated_site_files: cannot create " << folder << ": " << error.message()
              << "\n";
    return 1;
  }
  std::ofstream map(folder / "pages.map", std::ios::binary);
  std::ofstream targets(folder / "targets.map", std::ios::binary);

  std::unordered_set<std::string> tried;
  std::deque<std::string> waiting;
  const auto consider = [&](const std::string& target) {
    if (tried.insert(target).second) waiting.push_back(target);
  };
  std::size_t written = 0;
  const auto visit = [&](const Url& page, const std::string& body) {
    for (const std::string& value : HrefValues(body)) {
      for (const Url* base : {&page, &siteUrl}) {
        const std::optional<Url> link = Join(*base, value);
        if (!link || Lower(link->authority) != lowerHost) continue;
        const std::string target = link->path + (link->query ? "?" + *link->query : "");
        consider(target);
        consider(WireForm(target));
      }
    }
  };

  const GeneratedSite::Answer notFound = site.Serve("");
  std::ofstream(folder / "404.html", std::ios::binary) << notFound.body;
  visit(siteUrl, notFound.body);
  consider("/");
  while (!waiting.empty()) {
    const std::string target = waiting.front();
    waiting.pop_front();
    const GeneratedSite::Answer answer = site.Serve(target);
    if (answer.status != 200) continue;
    // A map's value would read "$" as a variable; the generator never writes one.
    if (target.find('$') != std::string::npos) {
      std::cerr << "generated_site_files: a page's target holds \"$\": " << target << "\n";
      return 1;
    }
    const std::string file = "pages/" + std::to_string(written++) + ".html";
    std::ofstream(folder / file, std::ios::binary) << answer.body;
    map << Quoted(target) << " /" << file << ";\n";
    targets << Quoted(target) << " " << Quoted(target) << ";\n";
    const std::size_t question = target.find('?');
    visit(Url{.scheme = "http",
              .authority = host,
              .path = target.substr(0, question),
              .query = question == std::string::npos
                           ? std::nullopt
                           : std::optional<std::string>(target.substr(question + 1))},
          answer.body);
  }
  map.close();
  targets.close();
  if (!map || !targets) {
    std::cerr << "generated_site_files: cannot write into " << folder << "\n";
    return 1;
  }
  std::cout << "pages " << written << " targets " << tried.size() << std::endl;
  if (written < static_cast<std::size_t>(pageCount)) {
    std::cerr << "generated_site_files: " << pageCount - static_cast<int>(written)
              << " pages are linked from no page reached from \"/\"\n";
  }
  return 0;
}
