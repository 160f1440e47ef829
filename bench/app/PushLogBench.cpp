// The push log at a full day's quota: the skip test of N URLs that are all in
// an N-entry log (load included), at 100,000 and 1,000,000 for linearity; and
// 10,000 appends on top of a 100,000-entry log, with the bytes this process
// wrote (the kernel's write count, /proc/self/io) against the entries' own
// size. Run with TMPDIR on a tmpfs to keep the disk out of it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "app/PushLog.h"
#include "loopback/TempDir.h"

namespace corvanel::app {
namespace {

text::TextList Urls(int from, int to) {
  text::TextList urls;
  for (int i = from; i < to; ++i) urls.push_back("http://s.cn/news/" + std::to_string(i) + ".html");
  return urls;
}

void WriteLog(const PushLog& log, const text::TextList& urls) {
  std::string bytes;
  for (const text::Text& url : urls) bytes += "\r\n" + PushLog::EntryFor(url);
  loopback::WriteFileBytes(log.FileName(), bytes);
}

// Bytes this process has passed to write() so far.
long long BytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

void BM_SkipEveryUrl(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SystemClock clock;
  loopback::TempDir dir;
  const text::TextList urls = Urls(0, count);
  WriteLog(PushLog(dir.Path(), clock), urls);
  for (auto _ : state) {
    PushLog log(dir.Path(), clock);
    log.Load();
    int held = 0;
    for (const text::Text& url : urls) held += log.Holds(url) ? 1 : 0;
    if (held != count) state.SkipWithError("not every URL was held");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SkipEveryUrl)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AppendOnTopOfLog(benchmark::State& state) {
  const int existing = 100000;
  const int added = static_cast<int>(state.range(0));
  SystemClock clock;
  const text::TextList old = Urls(0, existing);
  const text::TextList fresh = Urls(existing, existing + added);
  long long entryBytes = 0;
  for (const text::Text& url : fresh) entryBytes += 2 + PushLog::EntryFor(url).size();
  long long written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    loopback::TempDir dir;
    {
      PushLog log(dir.Path(), clock);
      WriteLog(log, old);
      log.Load();
      const long long before = BytesWritten();
      state.ResumeTiming();
      for (const text::Text& url : fresh) {
        if (log.Holds(url) || log.Append(PushLog::EntryFor(url)).has_value()) {
          state.SkipWithError("an append failed or a new URL was held");
          break;
        }
      }
      log.Flush();
      state.PauseTiming();
      written += BytesWritten() - before;
    }
    state.ResumeTiming();
  }
  state.counters["bytes_written"] =
      benchmark::Counter(static_cast<double>(written) / static_cast<double>(state.iterations()));
  state.counters["entry_bytes"] = benchmark::Counter(static_cast<double>(entryBytes));
  state.SetItemsProcessed(state.iterations() * added);
}
BENCHMARK(BM_AppendOnTopOfLog)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvanel::app

BENCHMARK_MAIN();
