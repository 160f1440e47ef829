#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "app/Clock.h"
#include "app/PushEngine.h"
#include "app/PushLog.h"
#include "app/RunContract.h"
#include "text/Text.h"
#include "window/ControlTable.h"
#include "window/MessageBoxes.h"
#include "window/StartUp.h"

namespace corvanel::window {

// What a taskbar button shows of a run.
struct Progress {
  enum class State {
    kNone,  // nothing: no run
    kBusy,  // a run with no figure yet: the site is crawled
    kPart   // `done` URLs of `total`
  };
  State state = State::kNone;
  std::int64_t done = 0;
  std::int64_t total = 0;
  bool operator==(const Progress&) const = default;
};

// What the window is to show since the last frame; an empty member is
// unchanged. Texts for the activity box and the counters are local text.
struct Frame {
  std::optional<std::string_view> startCaption;  // UTF-8
  std::optional<bool> startEnabled;
  std::optional<bool> clearEnabled;
  // A counter label's whole text, tag and number, by app::Counter.
  std::array<std::optional<text::Text>, 5> counters;
  // The widest text each counter label is to keep room for, by app::Counter:
  // the counters are shown in one size at which all of these fit.
  std::optional<std::array<text::Text, 5>> counterRoom;
  bool clearActivity = false;  // the activity box is emptied first
  text::Text activity;         // entries to append at the end of the activity box, joined
  std::optional<Progress> progress;
  bool runEnded = false;  // the run's worker is done: call Presenter::FinishRun

  bool Empty() const;
};

// The toolkit's side of the presenter.
class View {
 public:
  virtual ~View() = default;
  // From any thread: the window's thread is to take a frame soon
  // (Presenter::TakeFrame), and then one every frame (about 16 ms) until a
  // frame comes back empty.
  virtual void WakeFrames() = 0;
  // On the window's thread: shows the box and waits for the answer.
  virtual MessageBoxResult ShowMessageBox(const MessageBoxRequest& box) = 0;
};

// Entries that one frame appends at the most: a run that writes entries
// faster than the box takes them is shown a frame's share at a time, and the
// window answers between the shares.
inline constexpr std::size_t kFrameActivityBytes = 192 * 1024;

// How large a frame's share of entries a window takes: as much as its box
// appends in about its budget (kAppendBudget unless the window gives its
// own), learnt from its appends so far. A box that
// appends slowly (the native edit box under Wine takes about a microsecond a
// character) gets small shares, so the window keeps answering; a fast one
// large shares, so it catches up with the run sooner.
class AppendPace {
 public:
  static constexpr std::chrono::milliseconds kAppendBudget{40};
  static constexpr std::size_t kLeastShare = 16 * 1024;
  static constexpr std::size_t kMostShare = 4 * 1024 * 1024;

  explicit AppendPace(std::chrono::milliseconds budget = kAppendBudget) : m_budget(budget) {}

  std::size_t Share() const { return m_share; }
  // A frame appended `bytes` of entries in `took`.
  void Appended(std::size_t bytes, std::chrono::steady_clock::duration took);

 private:
  std::chrono::milliseconds m_budget;
  std::size_t m_share = 64 * 1024;
};

// When a box that has been appended to may repaint: once the time since
// its last paint is kTimeBetweenPerPaint times what that paint took, so that
// painting takes at most a sixth of the time. A box that paints quickly
// repaints every frame; the native edit box under Wine, whose paint takes
// the longer the further down its text it shows (75 ms at the end of 300,000
// lines), repaints a few times a second while a run's entries pour in, and
// its appends get the rest of the time.
class RepaintPace {
 public:
  static constexpr int kTimeBetweenPerPaint = 5;

  bool Due(std::chrono::steady_clock::time_point now) const { return now >= m_next; }
  // The box painted, from `start` for `took`.
  void Painted(std::chrono::steady_clock::time_point start,
               std::chrono::steady_clock::duration took);

 private:
  std::chrono::steady_clock::time_point m_next{};
};

// Whether a run that starts while the control `focused` has the keyboard
// focus parks it: Start and 清空数据 are disabled, and would hand it to the
// next control (the depth box, whose text the next key would replace).
bool ParksFocus(std::string_view focused);
// Where the focus goes when a run has ended: back where it was (`before`),
// else to Start; nowhere new when the user chose another control during the
// run (`now`: the control with the focus, empty for none or parked).
std::optional<std::string_view> FocusAfterRun(std::string_view before, std::string_view now);

// The window's behaviour, whichever toolkit draws it: the run's input (its
// three boxes), the run on a worker thread, and what the run tells turned
// into what the window shows: the Start button's caption and state, the
// counter labels, the activity box, message boxes, the taskbar's progress and
// where the focus goes after a run.
//
// The run's worker never waits for the window: it reads a mirror of the
// boxes, and what it tells gathers into the next frame, which the window's
// thread takes at most once a frame. However fast a run writes, the window
// repaints each label once a frame and appends each frame's entries at once.
class Presenter final : public app::RunListener {
 public:
  Presenter(app::PushLog& pushLog, const app::Clock& clock, const WindowSettings& settings,
            View& view);
  // Stops a run and waits for its worker.
  ~Presenter() override;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The window's created event: today's push log into memory.
  void LoadPushLog();

  // The boxes as a run reads them, from any thread; the window tells each
  // change of a box's text.
  const app::RunInput& Input() const { return m_input; }
  void SetBox(app::MirroredRunInput::Box box, text::Text value);

  const app::PushEngine& Engine() const { return m_engine; }
  // Whether a run is in progress (from its start to FinishRun).
  bool IsRunning() const { return m_running; }

  // The Start click, on the window's thread. CheckInput: the two checks; a
  // refused input shows its message box; true when a run may start. StartRun:
  // the run on a worker; `focused` is the control that has the keyboard focus
  // (see ParksFocus). What it changes (Start and 清空数据 disabled) is for the
  // window to show at once; what the run tells comes with the frames.
  bool CheckInput();
  Frame StartRun(std::string_view focused);
  // Esc: the run stops at once, its request in flight abandoned; one entry
  // says so and how many URLs were left unsent. Nothing when idle.
  void StopRun();
  // The window closes: the run stops and its worker is waited for.
  void EndRun();
  // After a frame that says the run ended: waits for the worker and goes
  // idle; where the focus is to go (FocusAfterRun).
  std::optional<std::string_view> FinishRun(std::string_view focusedNow);

  // 清空数据: the counters back to 0 and the activity box emptied; the push
  // log stays. Nothing while a run is in progress.
  void ClearData();

  // The input memory could not keep the token in `utf8Store`: said once in
  // the activity box, with why.
  void TokenNotKept(std::string_view utf8Store, std::string_view utf8Why);

  // What changed since the last frame, on the window's thread; at most
  // `maxActivityBytes` of entries, whole ones, the rest waits for the next.
  Frame TakeFrame(std::size_t maxActivityBytes = kFrameActivityBytes);

  // app::RunListener: the run's worker (and the window's thread for a refused input).
  void OnInputRefused(app::InputProblem problem) override;
  void OnPhase(app::RunPhase phase) override;
  void OnCounter(app::Counter changed, const app::RunCounters& now) override;
  void OnActivity(const text::Text& timeText, const text::Text& message) override;
  void OnUrlDone(const app::UrlOutcome& outcome) override;

 private:
  // Changes the next frame under the lock, and wakes the window's frames
  // when they had stopped.
  template <typename Change>
  void ChangeFrame(Change change);
  // The texts the counter labels keep room for, from the counters now and
  // what the rest of the run may add (under the lock).
  std::array<text::Text, 5> RoomFor(const app::RunCounters& now) const;
  text::Text CounterText(app::Counter counter, const app::RunCounters& now) const;
  // The worker's last step: the run's end, and the stop's entry when Esc stopped it.
  void RunReturned(const app::RunSummary& summary);

  View& m_view;
  app::RunPlan m_plan;
  app::MirroredRunInput m_input;
  app::PushEngine m_engine;
  std::array<text::Text, 5> m_tags;  // the counter labels' tags, local text

  std::mutex m_mutex;
  Frame m_next;
  bool m_framesAwake = true;  // the first frame is the window's to take after it is built
  std::array<text::Text, 5> m_room;
  bool m_walking = false;    // the run's list is being walked
  bool m_listReady = false;  // this run's list was made
  std::int64_t m_listSize = 0;
  std::int64_t m_told = 0;  // URLs of the list whose outcome was told
  bool m_tokenProblemSaid = false;

  bool m_running = false;
  std::atomic<bool> m_stopAsked{false};
  std::string m_focusBeforeRun;
  std::jthread m_run;
};

// The run's events as a window offers them to its tests and tools, from any
// thread: what they change shows at once when told on the window's thread,
// else with the next frame.
class ForwardedRunEvents {
 public:
  void OnInputRefused(app::InputProblem problem);
  void OnPhase(app::RunPhase phase);
  void OnCounter(app::Counter changed, const app::RunCounters& now);
  void OnActivity(const text::Text& timeText, const text::Text& message);

 protected:
  // `presenter` need not be made yet; it is used once it is.
  explicit ForwardedRunEvents(Presenter& presenter) : m_presenter(presenter) {}
  ~ForwardedRunEvents() = default;
  // Takes and shows the presenter's frame when called on the window's thread.
  virtual void ShowNowIfHere() = 0;

 private:
  Presenter& m_presenter;
};

}  // namespace corvanel::window
