/*
 * Carries a run's events from its worker thread to the window. Each event is merged into one
 * pending frame, m_next, under m_mutex, and the window collects it with TakeFrame; WakeFrames is
 * called just when the frames had gone to sleep, which happens once an empty frame is taken.
 * StartRun starts the worker, RunReturned posts the end as the worker's last change, and FinishRun
 * then joins the thread and settles the focus. The walk's figures m_walking, m_listReady,
 * m_listSize and m_told are shared by both sides and belong to the same mutex.
 */
#include "window/Presenter.h"

#include <algorithm>
#include <string>
#include <utility>

#include "text/Codepage.h"
#include "window/ControlTable.h"
#include "window/WindowTexts.h"

namespace corvanel::window {
namespace {

constexpr std::string_view kEntryEnd = "\r\n\r\n";

std::size_t Index(app::Counter counter) { return static_cast<std::size_t>(counter); }

void AppendNumber(text::Text& out, std::int64_t value) { out += std::to_string(value); }

// Where the entries of `text` that fit `most` bytes end: after the last whole
// entry that ends there, or after the first entry when even that is longer.
std::size_t WholeEntriesWithin(const text::Text& text, std::size_t most) {
  if (text.size() <= most) return text.size();
  if (most >= kEntryEnd.size()) {
    // The search starts at most - 4 so that the end mark itself still fits. With three entries of
    // 10 bytes and most = 25, it looks back from 21, finds the mark at 16 and returns 20.
    const std::size_t last = text.rfind(kEntryEnd, most - kEntryEnd.size());
    if (last != text::Text::npos) return last + kEntryEnd.size();
  }
  // An entry longer than the limit is let through whole; otherwise it would block the log for
  // good.
  const std::size_t first = text.find(kEntryEnd);
  return first == text::Text::npos ? text.size() : first + kEntryEnd.size();
}

}  // namespace

void AppendPace::Appended(std::size_t bytes, std::chrono::steady_clock::duration took) {
  // A small append says little: its cost is mostly the box's own.
  if (bytes < kLeastShare) return;
  // The lower bound of 0.1 ms keeps an append too quick for the clock from dividing by zero.
  const double seconds = std::max(std::chrono::duration<double>(took).count(), 1e-4);
  const double fits =
      static_cast<double>(bytes) / seconds * std::chrono::duration<double>(m_budget).count();
  // Meeting the measurement halfway keeps one odd timing from throwing the share about. With a
  // budget of 10 ms and a share of 8000, 8000 bytes in 20 ms mean that 4000 fit, so the next share
  // is 6000 if the limits allow it.
  const double next = (static_cast<double>(m_share) + fits) / 2;
  m_share = static_cast<std::size_t>(
      std::clamp(next, static_cast<double>(kLeastShare), static_cast<double>(kMostShare)));
}

void RepaintPace::Painted(std::chrono::steady_clock::time_point start,
                          std::chrono::steady_clock::duration took) {
  // Counted from the start of the painting, hence the 1 for the painting itself. If the factor
  // were 3, a paint of 10 ms would put the next one 40 ms after the start, leaving 30 ms for other
  // work.
  m_next = start + took * (1 + kTimeBetweenPerPaint);
}

// Has to cover every field of Frame, because TakeFrame lets the frames sleep on the strength of
// this answer.
bool Frame::Empty() const {
  return !startCaption && !startEnabled && !clearEnabled &&
         std::none_of(counters.begin(), counters.end(),
                      [](const std::optional<text::Text>& c) { return c.has_value(); }) &&
         !counterRoom && !clearActivity && activity.empty() && !progress && !runEnded;
}

// These are the two buttons that the frame from StartRun disables.
bool ParksFocus(std::string_view focused) {
  return focused == names::kStartButton || focused == names::kClearButton;
}

std::optional<std::string_view> FocusAfterRun(std::string_view before, std::string_view now) {
  // A control the user chose during the run keeps the focus.
  if (!now.empty() && now != before) return std::nullopt;
  // The name is taken from the table and not from `before`: FinishRun passes a view of
  // m_focusBeforeRun and clears that string before it returns the result.
  const ControlSpec* control = FindControl(before);
  return control != nullptr ? control->name : names::kStartButton;
}

Presenter::Presenter(app::PushLog& pushLog, const app::Clock& clock, const WindowSettings& settings,
                     View& view)
    : m_view(view),
      m_plan(settings.plan),
      m_engine(pushLog, clock, settings.dateLocale, settings.engine) {
  for (const app::Counter counter : kCounters) {
    m_tags[Index(counter)] = text::Utf8ToAnsi(CounterLabel(counter).tag);
  }
  // Needs the tags filled in above, since the room for a counter is its tag plus its number.
  m_room = RoomFor(app::RunCounters{});
  m_next.counterRoom = m_room;
}

Presenter::~Presenter() { EndRun(); }

// The change runs under m_mutex, so it may also touch the walk's figures. The view is woken after
// the lock is released, so that it can take the frame at once without waiting on this thread.
template <typename Change>
void Presenter::ChangeFrame(Change change) {
  bool wake = false;
  {
    const std::lock_guard lock(m_mutex);
    change(m_next);
    wake = !m_framesAwake;
    m_framesAwake = true;
  }
  if (wake) m_view.WakeFrames();
}

void Presenter::LoadPushLog() { m_engine.LoadPushLog(*this); }

void Presenter::SetBox(app::MirroredRunInput::Box box, text::Text value) {
  m_input.Set(box, std::move(value));
}

// During a run this answers false without checking the boxes or showing a message.
bool Presenter::CheckInput() { return !m_running && app::CheckRunInput(m_input, *this); }

// The returned frame is for the caller to show at once, ahead of anything the worker posts; it is
// empty if a run is already on. The figures of the last walk are reset before the thread starts,
// so that no event of the new run meets them.
Frame Presenter::StartRun(std::string_view focused) {
  Frame shown;
  if (m_running) return shown;
  m_running = true;
  m_stopAsked = false;
  m_focusBeforeRun = focused;
  {
    const std::lock_guard lock(m_mutex);
    m_walking = false;
    m_listReady = false;
    m_listSize = 0;
    m_told = 0;
  }
  shown.startEnabled = false;
  shown.clearEnabled = false;
  shown.progress = Progress{Progress::State::kBusy};
  m_run = std::jthread([this](std::stop_token stop) {
    RunReturned(m_engine.PushRun(m_input, m_plan, *this, std::move(stop)));
  });
  return shown;
}

void Presenter::StopRun() {
  if (!m_running || !m_run.joinable()) return;
  // Set before the request, so that RunReturned, reached after the run has noticed the stop, finds
  // it set.
  m_stopAsked = true;
  m_run.request_stop();
}

// Blocks until the worker has returned, which the destructor relies on because the worker uses
// this object's members. It leaves m_stopAsked alone, so ending the run this way does not by
// itself log a stop.
void Presenter::EndRun() {
  if (!m_run.joinable()) return;
  m_run.request_stop();
  m_run.join();
  m_running = false;
}

std::optional<std::string_view> Presenter::FinishRun(std::string_view focusedNow) {
  if (m_run.joinable()) m_run.join();
  // After EndRun there is no run to finish, and the focus is left where it is.
  if (!m_running) return std::nullopt;
  m_running = false;
  std::optional<std::string_view> focus = FocusAfterRun(m_focusBeforeRun, focusedNow);
  m_focusBeforeRun.clear();
  return focus;
}

// Runs on the worker thread, once the engine's run is over.
void Presenter::RunReturned(const app::RunSummary& summary) {
  const bool stopped =
      summary.end == app::RunSummary::End::kStopped || summary.end == app::RunSummary::End::kNoList;
  if (stopped && m_stopAsked) {
    std::optional<text::Text> entry;
    {
      const std::lock_guard lock(m_mutex);
      // With 100 URLs in the list and 40 told, 60 are reported as unsent.
      const std::int64_t unsent = std::max<std::int64_t>(0, m_listSize - m_told);
      // A stop that came after the last URL stopped nothing.
      if (!m_listReady) {
        entry = texts::StoppedWhileCrawling();
      } else if (unsent > 0) {
        entry = texts::RunStopped(unsent);
      }
    }
    // Logged outside the lock, because the entry comes back through OnActivity, which takes
    // m_mutex. It also has to precede runEnded, so that TakeFrame can hold the end back until this
    // entry is shown.
    if (entry) m_engine.LogActivity(*this, *entry);
  }
  ChangeFrame([](Frame& frame) {
    frame.runEnded = true;
    frame.clearEnabled = true;
    frame.progress = Progress{};
  });
}

void Presenter::ClearData() {
  if (m_running || !m_engine.ClearData(*this)) return;
  ChangeFrame([](Frame& frame) {
    // Entries not shown yet go with the rest.
    frame.activity.clear();
    // Entries logged after this may join the same frame, so a view has to empty the box before it
    // appends the frame's activity.
    frame.clearActivity = true;
  });
}

void Presenter::TokenNotKept(std::string_view utf8Store, std::string_view utf8Why) {
  {
    const std::lock_guard lock(m_mutex);
    if (m_tokenProblemSaid) return;
    // Only the first such problem is logged. The flag is tested and set under one lock, so two
    // threads cannot both report it.
    m_tokenProblemSaid = true;
  }
  m_engine.LogActivity(*this, texts::TokenNotKept(utf8Store, utf8Why));
}

// Takes all that is pending except log entries beyond the limit, which stay for later frames. For
// three entries of 10 bytes and a limit of 25, the first call hands over 20 bytes and the second
// the other 10. A request to clear the log goes out with the first part.
Frame Presenter::TakeFrame(std::size_t maxActivityBytes) {
  const std::lock_guard lock(m_mutex);
  Frame frame = std::exchange(m_next, Frame{});
  const std::size_t shown = WholeEntriesWithin(frame.activity, maxActivityBytes);
  if (shown < frame.activity.size()) {
    m_next.activity.assign(frame.activity, shown);
    frame.activity.resize(shown);
    // The run ends in the window with its last entry: Start comes back then.
    m_next.startEnabled = std::exchange(frame.startEnabled, std::nullopt);
    m_next.clearEnabled = std::exchange(frame.clearEnabled, std::nullopt);
    m_next.runEnded = std::exchange(frame.runEnded, false);
  }
  // While entries are left over, the frame taken is not empty, since at least one entry is always
  // handed over; so the frames stay awake until the rest is gone.
  if (frame.Empty()) m_framesAwake = false;
  return frame;
}

void Presenter::OnInputRefused(app::InputProblem problem) {
  // Goes straight to the view and not through the frame.
  m_view.ShowMessageBox(InputRefusedBox(problem));
}

void Presenter::OnPhase(app::RunPhase phase) {
  ChangeFrame([this, phase](Frame& frame) {
    switch (phase) {
      case app::RunPhase::kCrawling:
        frame.startCaption = texts::kCrawlingCaption;
        break;
      case app::RunPhase::kWalking:
        frame.startCaption = texts::kStartCaption;
        // From here on the next kFound counter is read as the size of the list to walk.
        m_walking = true;
        m_listReady = true;
        break;
      case app::RunPhase::kEnded:
        // Start is enabled here, but Clear waits for RunReturned, when the engine has finished.
        frame.startEnabled = true;
        m_walking = false;
        break;
    }
  });
}

void Presenter::OnCounter(app::Counter changed, const app::RunCounters& now) {
  ChangeFrame([this, changed, &now](Frame& frame) {
    if (changed == app::Counter::kFound && m_walking) {
      // The walk begins: room for what the whole list may bring.
      m_listSize = now.found;
      m_told = 0;
      // Must follow the two assignments above, which RoomFor reads. Room kept from before is
      // replaced outright here, even by a smaller one.
      m_room = RoomFor(now);
      frame.counterRoom = m_room;
      frame.progress = Progress{Progress::State::kPart, 0, m_listSize};
    }
    frame.counters[Index(changed)] = CounterText(changed, now);
    // Only the lengths of the texts are compared below: going from 98 to 99 changes nothing, going
    // from 99 to 100 asks for one more digit.
    const std::array<text::Text, 5> room = RoomFor(now);
    bool widened = false;
    for (std::size_t i = 0; i < room.size(); ++i) {
      // During a walk the room only grows, so the size the counters are
      // shown in stays put; at rest it follows what they show.
      const bool change =
          m_walking ? room[i].size() > m_room[i].size() : room[i].size() != m_room[i].size();
      if (change) {
        m_room[i] = room[i];
        widened = true;
      }
    }
    if (widened) frame.counterRoom = m_room;
  });
}

void Presenter::OnActivity(const text::Text& timeText, const text::Text& message) {
  ChangeFrame([&](Frame& frame) {
    frame.activity += timeText;
    frame.activity += "\r\n";
    frame.activity += message;
    frame.activity += kEntryEnd;
  });
}

void Presenter::OnUrlDone(const app::UrlOutcome&) {
  ChangeFrame([this](Frame& frame) {
    // Counts each URL whatever its outcome, so the bar shows how far the walk has come and not how
    // much succeeded.
    ++m_told;
    frame.progress = Progress{Progress::State::kPart, m_told, m_listSize};
  });
}

// The progress counter pairs successes with URLs found, so 3 successes out of 20 read "3/20" after
// the tag.
text::Text Presenter::CounterText(app::Counter counter, const app::RunCounters& now) const {
  text::Text shown = m_tags[Index(counter)];
  switch (counter) {
    case app::Counter::kFound:
      AppendNumber(shown, now.found);
      break;
    case app::Counter::kProgress:
      AppendNumber(shown, now.succeeded);
      shown += '/';
      AppendNumber(shown, now.found);
      break;
    case app::Counter::kSucceeded:
      AppendNumber(shown, now.succeeded);
      break;
    case app::Counter::kPushed:
      AppendNumber(shown, now.pushed);
      break;
    case app::Counter::kRemainingQuota:
      AppendNumber(shown, now.remainingQuota);
      break;
  }
  return shown;
}

// Gives the texts the counters could grow to in this walk, so that their size can be fixed early.
// With a list of 120, 20 told and 15 succeeded, 100 are left and the progress counter gets room
// for "115/120". Outside a walk nothing is added. It reads the walk's figures, so OnCounter calls
// it with m_mutex held.
std::array<text::Text, 5> Presenter::RoomFor(const app::RunCounters& now) const {
  // Each URL not told yet may still count as a success and a submission.
  const std::int64_t left = m_walking ? std::max<std::int64_t>(0, m_listSize - m_told) : 0;
  std::array<text::Text, 5> room;
  for (const app::Counter counter : kCounters) room[Index(counter)] = m_tags[Index(counter)];
  AppendNumber(room[Index(app::Counter::kFound)], now.found);
  text::Text& progress = room[Index(app::Counter::kProgress)];
  AppendNumber(progress, std::int64_t{now.succeeded} + left);
  progress += '/';
  AppendNumber(progress, now.found);
  AppendNumber(room[Index(app::Counter::kSucceeded)], std::int64_t{now.succeeded} + left);
  AppendNumber(room[Index(app::Counter::kPushed)], std::int64_t{now.pushed} + left);
  AppendNumber(room[Index(app::Counter::kRemainingQuota)], now.remainingQuota);
  return room;
}

void ForwardedRunEvents::OnInputRefused(app::InputProblem problem) {
  // No ShowNowIfHere here: a refusal bypasses the frame, so there is nothing pending to show.
  m_presenter.OnInputRefused(problem);
}

void ForwardedRunEvents::OnPhase(app::RunPhase phase) {
  m_presenter.OnPhase(phase);
  // Comes after the presenter has merged the event, so that what is shown already includes it; the
  // two handlers below keep the same order.
  ShowNowIfHere();
}

void ForwardedRunEvents::OnCounter(app::Counter changed, const app::RunCounters& now) {
  m_presenter.OnCounter(changed, now);
  ShowNowIfHere();
}

void ForwardedRunEvents::OnActivity(const text::Text& timeText, const text::Text& message) {
  m_presenter.OnActivity(timeText, message);
  ShowNowIfHere();
}

}  // namespace corvanel::window
