// UTF-8 to code page 936 on 1 MB of HTML: the table-driven Utf8ToAnsi against
// the same conversion through glibc's iconv (IconvUtf8ToAnsi, what Utf8ToAnsi
// was). Three pages: mostly ASCII markup with Chinese link texts, a page of
// Chinese prose, and any real page named by CORVANEL_BENCH_HTML (its first
// megabyte, repeated up to 1 MB when shorter). Each run first checks that the
// two outputs are identical and fails the benchmark otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../support/SamplePage.h"
#include "text/Codepage.h"
#include "text/reference/IconvUtf8ToAnsi.h"

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

std::string MarkupPage() {
  return corvanel::text::AnsiToUtf8(corvanel::bench::MakeSamplePage(kMegabyte))
      .substr(0, kMegabyte);
}

// Paragraphs of common Chinese characters with punctuation and some links.
std::string ProsePage() {
  std::mt19937 random(936);
  std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\n";
  while (page.size() < kMegabyte) {
    page += "<p>";
    for (int i = 0; i < 120; ++i) {
      const char32_t c = 0x4E00 + random() % 0x2000;  // the commonest block's first part
      page += static_cast<char>(0xE0 | c >> 12);
      page += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      page += static_cast<char>(0x80 | (c & 0x3F));
      if (i % 17 == 16) page += "\xEF\xBC\x8C";  // full-width comma
    }
    page += "\xE3\x80\x82<a href=\"/news/" + std::to_string(random() % 100000) + ".html\">";
    page += "\xE6\x9B\xB4\xE5\xA4\x9A</a></p>\n";  // "更多"
  }
  return page.substr(0, kMegabyte);
}

std::string RealPage() {
  const char* path = std::getenv("CORVANEL_BENCH_HTML");
  if (path == nullptr) return {};
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  const std::string once = content.str();
  if (once.empty()) return {};
  std::string page;
  while (page.size() < kMegabyte) page += once;
  return page.substr(0, kMegabyte);
}

const std::string& Page(int which) {
  static const std::string pages[] = {MarkupPage(), ProsePage(), RealPage()};
  return pages[which];
}

constexpr const char* kPageNames[] = {"markup", "prose", "real"};

template <corvanel::text::Text (*Convert)(std::string_view)>
void Measure(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  if (page.empty()) {
    state.SkipWithError("no page (set CORVANEL_BENCH_HTML to an HTML file)");
    return;
  }
  if (corvanel::text::Utf8ToAnsi(page) != corvanel::text::IconvUtf8ToAnsi(page)) {
    state.SkipWithError("the table and iconv disagree");
    return;
  }
  state.SetLabel(kPageNames[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(Convert(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_Utf8ToAnsi_Table(benchmark::State& state) { Measure<corvanel::text::Utf8ToAnsi>(state); }
BENCHMARK(BM_Utf8ToAnsi_Table)->ArgName("page")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Utf8ToAnsi_Iconv(benchmark::State& state) {
  Measure<corvanel::text::IconvUtf8ToAnsi>(state);
}
BENCHMARK(BM_Utf8ToAnsi_Iconv)->ArgName("page")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
