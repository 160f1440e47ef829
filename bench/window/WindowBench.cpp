#include "WindowBench.h"

#include <cstdio>
#include <fstream>

namespace corvanel::bench {

text::TextList LoggedList(const std::filesystem::path& logFile, int count) {
  text::TextList urls;
  std::string log;
  for (int i = 0; i < count; ++i) {
    urls.push_back("http://www.example.com/articles/" + std::to_string(i) + ".html");
    log += "\r\n>" + urls.back() + "<";
  }
  std::ofstream(logFile, std::ios::binary) << log;
  return urls;
}

StallProbe::StallProbe(Post post, std::chrono::milliseconds interval)
    : m_poster([this, post = std::move(post), interval] {
        while (!m_stop.load()) {
          post(Clock::now());
          std::this_thread::sleep_for(interval);
        }
      }) {}

StallProbe::~StallProbe() {
  m_stop = true;
  m_poster.join();
}

void StallProbe::Answer(Clock::time_point posted) {
  const auto waited =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
  if (waited > m_longest.load()) m_longest = waited;
  ++m_answers;
}

EngineWatch::EngineWatch(const app::PushEngine& engine)
    : m_watcher([this, &engine] {
        bool seenRunning = false;
        while (!m_stop.load()) {
          const bool running = engine.IsRunning();
          if (running) seenRunning = true;
          if (seenRunning && !running) {
            m_ended = Clock::now().time_since_epoch().count();
            return;
          }
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }) {}

EngineWatch::~EngineWatch() {
  m_stop = true;
  m_watcher.join();
}

int Report(const Figures& figures) {
  using std::chrono::duration;
  const auto seconds = [](Clock::duration d) { return duration<double>(d).count(); };
  const double engine = seconds(figures.engineEnded - figures.started);
  const double window = seconds(figures.windowEnded - figures.started);
  const double after = seconds(figures.windowEnded - figures.engineEnded);
  const double stallMs = duration<double, std::milli>(figures.longestStall).count();
  const bool stallMet = stallMs < 100;
  const bool endMet = after <= 2.0;
  const bool allShown = figures.entriesShown == figures.addresses;
  std::printf("%s: %d addresses, every one already accepted today\n", figures.window.c_str(),
              figures.addresses);
  std::printf("  engine done        %6.2f s after Start\n", engine);
  std::printf(
      "  window done        %6.2f s after Start, %.2f s after the engine (goal: within 2 s: %s)\n",
      window, after, endMet ? "met" : "MISSED");
  std::printf(
      "  longest wait       %6.1f ms of a message posted every 5 ms, %ld answered (goal: under 100 "
      "ms: %s)\n",
      stallMs, figures.answers, stallMet ? "met" : "MISSED");
  std::printf("  activity box       %ld entries of %d (%s)\n", figures.entriesShown,
              figures.addresses, allShown ? "all" : "MISSING SOME");
  return stallMet && endMet && allShown ? 0 : 1;
}

}  // namespace corvanel::bench
