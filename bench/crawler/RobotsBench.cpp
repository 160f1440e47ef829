// robots.txt matching of 100,000 addresses against a file of the 500 KiB that
// is read: about 18,000 plain rules and a few hundred with "*" and "$", in
// the spider's group and the "*" group, as a large site's file holds them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "crawler/Robots.h"

namespace {

struct Fixture {
  std::string file;
  std::vector<std::string> paths;
};

const Fixture& Data() {
  static const Fixture data = [] {
    Fixture made;
    std::mt19937 random(7);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    made.file = "User-agent: *\nDisallow: /\n\nUser-agent: Baiduspider\nCrawl-delay: 1\n";
    for (int i = 0; made.file.size() < corvanel::crawler::kRobotsMaxBytes - 64; ++i) {
      if (i % 50 == 0) {
        // "*" and "$": the rules no prefix lookup can settle.
        made.file += (i % 100 == 0 ? "Disallow: /*?sort=" : "Disallow: /*/print-") +
                     std::to_string(pick(500)) + (i % 150 == 0 ? "$\n" : "\n");
      } else {
        made.file += (i % 7 == 0 ? "Allow: /section-" : "Disallow: /section-") +
                     std::to_string(pick(400)) + "/item-" + std::to_string(pick(100)) + "\n";
      }
    }
    for (int i = 0; i < 100'000; ++i) {
      std::string path = "/section-" + std::to_string(pick(500)) + "/item-" +
                         std::to_string(pick(120)) + "/page-" + std::to_string(i) + ".html";
      if (i % 10 == 0) path += "?sort=" + std::to_string(pick(600));
      made.paths.push_back(std::move(path));
    }
    return made;
  }();
  return data;
}

void BM_Robots_Parse500KiB(benchmark::State& state) {
  const Fixture& data = Data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvanel::crawler::RobotsRules::Parse(data.file));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.file.size()));
}
BENCHMARK(BM_Robots_Parse500KiB)->Unit(benchmark::kMillisecond);

void BM_Robots_Match100000(benchmark::State& state) {
  const Fixture& data = Data();
  const corvanel::crawler::RobotsRules rules = corvanel::crawler::RobotsRules::Parse(data.file);
  std::size_t allowed = 0;
  for (auto _ : state) {
    allowed = 0;
    for (const std::string& path : data.paths) allowed += rules.Allows(path) ? 1 : 0;
    benchmark::DoNotOptimize(allowed);
  }
  state.counters["rules"] = static_cast<double>(rules.RuleCount());
  state.counters["allowed"] = static_cast<double>(allowed);
}
BENCHMARK(BM_Robots_Match100000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
