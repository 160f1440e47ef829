// The crawler's link pipeline over a hostile page: whatever the page holds,
// no accepted address carries a control byte (it would reach a request line
// or the push log), every accepted address is written out with the site's
// scheme, and no more addresses come out than values were harvested.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "crawler/PageLinks.h"
#include "text/Extract.h"
#include "text/Text.h"

namespace {

namespace crawler = corvanel::crawler;
namespace text = corvanel::text;

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr const char* kBases[] = {"http://www.example.com/", "https://www.example.com",
                                  "http://www.example.com/blog/", "http://127.0.0.1:8080/"};

std::size_t Occurrences(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string base = kBases[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
  const bool pageIsBase = input.ConsumeBool();
  const std::string pageUrl = pageIsBase ? base : base + input.ConsumeRandomLengthString(64);
  const std::string page = input.ConsumeRemainingBytesAsString();

  const text::TextList accepted = crawler::AcceptedLinks(pageUrl, base, page);
  const std::string scheme = text::TextBefore(base, "://") + "://";
  Require(accepted.size() <= Occurrences(page, "href=\""));
  for (const text::Text& link : accepted) {
    for (const char c : link) Require(static_cast<unsigned char>(c) >= 0x20);
    Require(link.find(scheme) != std::string::npos);
  }
  return 0;
}
