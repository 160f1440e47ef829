// CrawlSite at depth 14 over generated sites of 2,000 to 160,000 small pages
// (8 to 16 links to the site's pages each, the generator's noise between),
// served without delay by generated_site_server in a process of its own, so
// the counters are the crawl's alone: `cpu_ms_per_page` (user and system time
// of this process over the crawl, per fetched page), `pages` (pages fetched),
// `list` (entries appended) and `maxrss_mb` (peak resident memory of this
// process: run one size per process, as run_scale_bench.sh does).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/CpuTime.h"
#include "crawler/CrawlSite.h"

extern char** environ;

namespace corvanel::crawler {
namespace {

constexpr int kDepth = 14;

// bench-tools/generated_site_server of this build, its input and output piped.
class SiteServer {
 public:
  explicit SiteServer(int pages) {
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
        "bench-tools" / "generated_site_server";
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string pageArg = std::to_string(pages);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(pageArg.c_str()),
                    nullptr};
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_input = fdopen(in[1], "w");
    m_output = fdopen(out[0], "r");
    if (spawned != 0) m_pid = -1;
    char line[256] = {};
    if (m_pid > 0 && std::fgets(line, sizeof line, m_output) != nullptr) {
      m_address = line;
      while (!m_address.empty() && m_address.back() == '\n') m_address.pop_back();
    }
  }

  ~SiteServer() {
    if (m_input != nullptr) std::fclose(m_input);
    if (m_output != nullptr) std::fclose(m_output);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }

  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  const std::string& Address() const { return m_address; }

  // Ends the server; its request count, or 0.
  std::size_t Finish() {
    std::fclose(m_input);
    m_input = nullptr;
    unsigned long requests = 0;
    unsigned long distinct = 0;
    if (std::fscanf(m_output, "requests %lu distinct %lu", &requests, &distinct) != 2) return 0;
    return requests;
  }

 private:
  pid_t m_pid = -1;
  FILE* m_input = nullptr;
  FILE* m_output = nullptr;
  std::string m_address;
};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

class CountPages : public CrawlObserver {
 public:
  void OnPageFetched(std::string_view, int, std::size_t) override { ++pages; }
  void OnListGrown(std::size_t) override {}
  std::size_t pages = 0;
};

void BM_CrawlScale(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const int connections = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    SiteServer server(pages);
    if (server.Address().empty()) {
      state.SkipWithError("generated_site_server did not start");
      return;
    }
    CountPages counter;
    text::TextList urls;
    state.ResumeTiming();

    const double cpuBefore = ProcessCpuSeconds();
    CrawlSite(server.Address(), urls, kDepth, {},
              {.concurrency = connections, .observer = &counter});
    const double cpu = ProcessCpuSeconds() - cpuBefore;

    state.PauseTiming();
    const std::size_t requests = server.Finish();
    state.counters["pages"] = static_cast<double>(counter.pages);
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["list"] = static_cast<double>(urls.size());
    state.counters["cpu_ms_per_page"] =
        counter.pages == 0 ? 0 : cpu * 1000 / static_cast<double>(counter.pages);
    state.ResumeTiming();
  }
  state.counters["maxrss_mb"] = PeakMegabytes();
}
BENCHMARK(BM_CrawlScale)
    ->ArgNames({"pages", "connections"})
    ->ArgsProduct({{2000, 10000, 40000, 160000}, {1, 4}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvanel::crawler

BENCHMARK_MAIN();
