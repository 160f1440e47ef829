// The sitemap reader on arbitrary bytes: a document that parses holds no
// DOCTYPE in any encoding (the parser refuses one), nothing is expanded (the
// addresses together are never larger than twice the input: UTF-16 to UTF-8
// grows by half at most), and inflating never passes its limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crawler/Sitemap.h"

namespace {

namespace crawler = corvanel::crawler;

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out;
  for (const char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

bool HoldsDoctype(std::string_view bytes) {
  constexpr std::string_view kDoctype = "<!DOCTYPE";
  return bytes.find(kDoctype) != std::string_view::npos ||
         bytes.find(Utf16(kDoctype, false)) != std::string_view::npos ||
         bytes.find(Utf16(kDoctype, true)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const crawler::ParseOutcome outcome = crawler::ParseSitemap(bytes);
  if (outcome.error.empty()) {
    if (outcome.sitemap.kind != crawler::ParsedSitemap::Kind::kText) {
      Require(!HoldsDoctype(bytes));
    }
    std::size_t total = 0;
    for (const std::string& location : outcome.sitemap.locations) {
      Require(!location.empty());
      total += location.size();
    }
    Require(total <= 2 * size);
  } else {
    Require(outcome.sitemap.locations.empty());
  }

  constexpr std::size_t kLimit = 1 << 16;
  std::string error;
  const std::string inflated = crawler::InflateIfGzip(bytes, kLimit, error);
  Require(inflated.size() <= kLimit);
  if (!error.empty()) Require(inflated.empty());
  return 0;
}
