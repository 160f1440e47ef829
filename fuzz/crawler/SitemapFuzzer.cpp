// The sitemap reader on arbitrary bytes: a document that parses declares no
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

// Whether the document declares a DOCTYPE: one in its prolog, before the
// root element, after the XML declaration, comments, processing
// instructions and blanks. The same letters later (in CDATA, a comment or
// text: "<!DOCTYPE" is text there) declare nothing. UTF-16 and UCS-4 are
// read as their ASCII letters, without their zero bytes.
bool DeclaresDoctype(std::string_view bytes) {
  std::string narrow;
  for (const char c : bytes) {
    if (c != '\0') narrow.push_back(c);
  }
  std::string_view rest = narrow;
  for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    if (rest.starts_with(mark)) {
      rest.remove_prefix(mark.size());
      break;
    }
  }
  for (;;) {
    const std::size_t start = rest.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    rest.remove_prefix(start);
    if (rest.starts_with("<!DOCTYPE")) return true;
    std::string_view end;
    if (rest.starts_with("<?")) {
      end = "?>";
    } else if (rest.starts_with("<!--")) {
      end = "-->";
    } else {
      return false;  // the root element, or nothing a prolog holds
    }
    const std::size_t at = rest.find(end, 2);
    if (at == std::string_view::npos) return false;
    rest.remove_prefix(at + end.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const crawler::ParseOutcome outcome = crawler::ParseSitemap(bytes);
  if (outcome.error.empty()) {
    if (outcome.sitemap.kind != crawler::ParsedSitemap::Kind::kText) {
      Require(!DeclaresDoctype(bytes));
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
