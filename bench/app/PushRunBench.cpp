// A push run of a given list through the engine: every URL submitted to the
// stand-in interface on loopback (each accepted one is appended to today's
// push log), and every URL already in today's log (the skip test looks each
// one up in the log's index).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/BingTarget.h"
#include "app/FastChannel.h"
#include "app/IndexNowTarget.h"
#include "app/InterfaceChannel.h"
#include "app/PushEngine.h"
#include "demo/StandInBing.h"
#include "demo/StandInIndexNow.h"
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

// One list to every target at once, each in its largest batches: the engine's
// CPU per URL per target (the stand-ins answer on their own threads, whose
// time is not the engine's) should not grow with the list.
void BM_FourTargets(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  RunListener quiet;
  SystemClock clock;
  constexpr int kTargets = 4;
  for (auto _ : state) {
    state.PauseTiming();
    auto interface = std::move(
        demo::StandInInterface::Start({.token = "tok", .dailyQuota = count, .fastQuota = count})
            .Value());
    auto indexNow = std::move(demo::StandInIndexNow::Start({.key = "bench-key-0123"}).Value());
    auto bing = std::move(
        demo::StandInBing::Start({.key = "bing", .dailyQuota = count, .monthlyQuota = count})
            .Value());
    loopback::TempDir dir;
    PushLog log(dir.Path(), clock);
    PushEngine engine(log, clock, DateLocale::English(), {.submitEndpoint = interface->Endpoint()});
    const RunPlan plan{
        .source = ListSource{Urls(count)},
        .targets = {InterfaceChannel::Make(2000), std::make_shared<FastChannel>(count, 2000),
                    std::make_shared<IndexNowTarget>("bench-key-0123", "", indexNow->Endpoint()),
                    std::make_shared<BingTarget>("bing", bing->Endpoint())}};
    state.ResumeTiming();
    const RunSummary summary = engine.PushRun(kInput, plan, quiet);
    for (const TargetSummary& target : summary.targets) {
      if (target.accepted != count) state.SkipWithError("a target did not take every URL");
    }
  }
  state.SetItemsProcessed(state.iterations() * count * kTargets);
}
BENCHMARK(BM_FourTargets)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvanel::app

BENCHMARK_MAIN();
