// One CrawlSite at depth 14 of a site already being served, so a crawl can be
// measured against any server (run_nginx_bench.sh):
//
//   crawl_once ADDRESS CONNECTIONS [LIST_FILE]
//
// prints "pages P list L cpu_s C cpu_ms_per_page M": pages fetched, entries
// appended, and user plus system time of this process over the crawl alone
// (the site, the list file and start-up left out). LIST_FILE, when given,
// receives the list, one entry a line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "../support/CpuTime.h"
#include "crawler/CrawlSite.h"

namespace {

constexpr int kDepth = 14;

class CountPages : public corvanel::crawler::CrawlObserver {
 public:
  void OnPageFetched(std::string_view, int, std::size_t) override { ++pages; }
  void OnListGrown(std::size_t) override {}
  std::size_t pages = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: crawl_once ADDRESS CONNECTIONS [LIST_FILE]\n";
    return 2;
  }
  const std::string address = argv[1];
  const int connections = std::stoi(argv[2]);

  CountPages counter;
  corvanel::text::TextList urls;
  const double cpuBefore = ProcessCpuSeconds();
  corvanel::crawler::CrawlSite(address, urls, kDepth, {},
                               {.concurrency = connections, .observer = &counter});
  const double cpu = ProcessCpuSeconds() - cpuBefore;

  if (argc > 3) {
    std::ofstream list(argv[3], std::ios::binary);
    for (const std::string& url : urls) list << url << '\n';
  }
  std::printf("pages %zu list %zu cpu_s %.3f cpu_ms_per_page %.4f\n", counter.pages, urls.size(),
              cpu, counter.pages == 0 ? 0.0 : cpu * 1000 / static_cast<double>(counter.pages));
  return counter.pages == 0 ? 1 : 0;
}
