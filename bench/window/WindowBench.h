#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/PushEngine.h"
#include "text/Text.h"

// What the two windows' benchmarks share: a day's re-run of a large site,
// and what a person at the window would notice of it.
namespace corvanel::bench {

using Clock = std::chrono::steady_clock;

// `count` addresses, every one already in today's push log `logFile`, as a
// same-day re-run of a big site finds them.
text::TextList LoggedList(const std::filesystem::path& logFile, int count);

// How long the window's thread leaves a message waiting: a thread of its own
// posts one every `interval` (with `post`, as an input event would come), and
// the window's thread answers each with the time it was posted.
class StallProbe {
 public:
  using Post = std::function<void(Clock::time_point posted)>;
  explicit StallProbe(Post post, std::chrono::milliseconds interval = std::chrono::milliseconds(5));
  ~StallProbe();
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;

  // On the window's thread.
  void Answer(Clock::time_point posted);

  std::chrono::microseconds Longest() const { return std::chrono::microseconds(m_longest.load()); }
  long Answers() const { return m_answers.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<long long> m_longest{0};
  std::atomic<long> m_answers{0};
  std::thread m_poster;
};

// When the engine's run ended, watched from a thread of its own.
class EngineWatch {
 public:
  explicit EngineWatch(const app::PushEngine& engine);
  ~EngineWatch();
  EngineWatch(const EngineWatch&) = delete;
  EngineWatch& operator=(const EngineWatch&) = delete;

  // The moment the engine was seen idle after running; the epoch while it runs.
  Clock::time_point Ended() const { return Clock::time_point(Clock::duration(m_ended.load())); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<Clock::rep> m_ended{0};
  std::thread m_watcher;
};

struct Figures {
  std::string window;  // which window, on which display
  int addresses = 0;
  Clock::time_point started;
  Clock::time_point engineEnded;
  Clock::time_point windowEnded;  // the last entry shown, Start enabled again
  std::chrono::microseconds longestStall{0};
  long answers = 0;
  long entriesShown = 0;  // entries the activity box holds at the end
};

// Prints the figures and whether they meet the goals (the longest stall
// under 100 ms, the window done within 2 s of the engine, every entry shown);
// 0 when they do.
int Report(const Figures& figures);

}  // namespace corvanel::bench
