// A push run of a given list through the engine: every URL submitted to the
// stand-in interface on loopback (each accepted one is appended to today's
// push log), and every URL already in today's log (the skip test looks each
// one up in the log's index).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/PushEngine.h"
#include "demo/StandInInterface.h"
#include "loopback/TempDir.h"

namespace corvanel::app {
namespace {

// Nobody listens: the run's own cost.
const FixedRunInput kInput("http://s.cn/", "tok", "1");

text::TextList Urls(int count) {
  text::TextList urls;
  for (int i = 0; i < count; ++i) urls.push_back("http://s.cn/news/" + std::to_string(i) + ".html");
  return urls;
}

void BM_SubmitEveryUrl(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  RunListener quiet;
  SystemClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    auto standIn =
        std::move(demo::StandInInterface::Start({.token = "tok", .dailyQuota = count}).Value());
    loopback::TempDir dir;
    PushLog log(dir.Path(), clock);
    PushEngine engine(log, clock, DateLocale::English(), {.submitEndpoint = standIn->Endpoint()});
    const RunPlan plan{.source = ListSource{Urls(count)}};
    state.ResumeTiming();
    const RunSummary summary = engine.PushRun(kInput, plan, quiet);
    if (summary.targets.at(0).accepted != count) state.SkipWithError("not every URL was accepted");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SubmitEveryUrl)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_SkipEveryUrl(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  RunListener quiet;
  SystemClock clock;
  loopback::TempDir dir;
  PushLog log(dir.Path(), clock);
  std::string bytes;
  for (const text::Text& url : Urls(count)) bytes += "\r\n>" + url + "<";
  loopback::WriteFileBytes(log.FileName(), bytes);
  PushEngine engine(log, clock, DateLocale::English(),
                    {.submitEndpoint = "http://127.0.0.1:1/urls"});
  const RunPlan plan{.source = ListSource{Urls(count)}};
  engine.LoadPushLog(quiet);
  for (auto _ : state) {
    const RunSummary summary = engine.PushRun(kInput, plan, quiet);
    if (summary.targets.at(0).alreadyDone != count)
      state.SkipWithError("not every URL was skipped");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SkipEveryUrl)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvanel::app

BENCHMARK_MAIN();
