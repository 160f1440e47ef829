#include "window/Presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/FixedClock.h"
#include "demo/StandInInterface.h"
#include "loopback/TempDir.h"
#include "text/Codepage.h"
#include "window/WindowTexts.h"

namespace corvanel::window {
namespace {

using app::Counter;
using app::RunCounters;
using Box = app::MirroredRunInput::Box;

text::Text Local(std::string_view utf8) { return text::Utf8ToAnsi(utf8); }
std::string Utf8(std::string_view local) { return text::AnsiToUtf8(local); }

// The toolkit's side, recorded: how often the frames were woken, which
// message boxes came up (each answered with OK).
class RecordingView final : public View {
 public:
  void WakeFrames() override { ++wakes; }
  MessageBoxResult ShowMessageBox(const MessageBoxRequest& box) override {
    boxes.push_back(box);
    return MessageBoxResult::kOk;
  }
  std::atomic<int> wakes{0};
  std::vector<MessageBoxRequest> boxes;
};

// Everything the frames said, as a window that takes them would show it.
struct Shown {
  std::string caption = "开始推送";
  bool startEnabled = true;
  bool clearEnabled = true;
  std::array<std::string, 5> counters;
  std::array<std::string, 5> room;
  std::string activity;
  Progress progress;
  int frames = 0;

  // Takes the frame and shows it; whether it said the run ended.
  bool Take(Presenter& presenter, std::size_t share = kFrameActivityBytes) {
    const Frame frame = presenter.TakeFrame(share);
    if (frame.Empty()) return false;
    ++frames;
    if (frame.startCaption) caption = *frame.startCaption;
    if (frame.startEnabled) startEnabled = *frame.startEnabled;
    if (frame.clearEnabled) clearEnabled = *frame.clearEnabled;
    for (std::size_t i = 0; i < counters.size(); ++i) {
      if (frame.counters[i]) counters[i] = Utf8(*frame.counters[i]);
      if (frame.counterRoom) room[i] = Utf8((*frame.counterRoom)[i]);
    }
    if (frame.clearActivity) activity.clear();
    activity += Utf8(frame.activity);
    if (frame.progress) progress = *frame.progress;
    return frame.runEnded;
  }

  // Takes frames until the run has ended, as a window's frame timer would.
  bool UntilTheRunEnded(Presenter& presenter) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (Take(presenter)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return false;
  }
};

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pushLog = std::make_unique<app::PushLog>(m_folder.Path(), m_clock);
    m_locale.pm = Local("下午");
  }

  // A presenter whose runs push `urls` to a stand-in answering with `script`
  // (the stand-in's own answers when empty).
  void Open(const std::vector<std::string>& urls, std::vector<loopback::Response> script = {}) {
    demo::StandInSettings standIn;
    standIn.script = std::move(script);
    auto started = demo::StandInInterface::Start(std::move(standIn));
    ASSERT_TRUE(started) << started.Error().message;
    m_interface = std::move(started.Value());
    WindowSettings settings;
    settings.engine.submitEndpoint = m_interface->Endpoint();
    settings.dateLocale = m_locale;
    app::ListSource list;
    for (const std::string& url : urls) list.urls.push_back(url);
    settings.plan.source = std::move(list);
    m_presenter = std::make_unique<Presenter>(*m_pushLog, m_clock, settings, m_view);
    m_presenter->SetBox(Box::kSite, "http://s/");
    m_presenter->SetBox(Box::kToken, m_interface->Token());
    m_presenter->LoadPushLog();
  }

  void Log(const std::vector<std::string>& urls) {
    std::string log;
    for (const std::string& url : urls) log += "\r\n>" + url + "<";
    loopback::WriteFileBytes(m_pushLog->FileName(), log);
  }

  loopback::TempDir m_folder;
  testing_fixtures::FixedClock m_clock{2024, 3, 1, 15, 7, 9};
  app::DateLocale m_locale = app::DateLocale::English();
  std::unique_ptr<app::PushLog> m_pushLog;
  std::unique_ptr<demo::StandInInterface> m_interface;
  RecordingView m_view;
  std::unique_ptr<Presenter> m_presenter;
  Shown m_shown;
};

std::string Entry(const std::string& message) { return "下午,03:07:09\r\n" + message + "\r\n\r\n"; }

TEST_F(PresenterTest, ARunIsShownFrameByFrame) {
  const std::vector<std::string> urls = {"http://s/a", "http://s/b", "http://s/c"};
  Log({urls[0], urls[2]});
  Open(urls);
  m_shown.Take(*m_presenter);  // the window's first frame: the counters' room at start
  EXPECT_EQ(m_shown.room[1], "提交URL进度：0/0");
  EXPECT_TRUE(m_presenter->TakeFrame().Empty());  // the window's frames stop here

  ASSERT_TRUE(m_presenter->CheckInput());
  const Frame started = m_presenter->StartRun(names::kStartButton);
  EXPECT_TRUE(m_presenter->IsRunning());
  EXPECT_EQ(started.startEnabled, std::optional<bool>(false));
  EXPECT_EQ(started.clearEnabled, std::optional<bool>(false));
  EXPECT_EQ(started.progress, Progress{Progress::State::kBusy});
  ASSERT_TRUE(m_shown.UntilTheRunEnded(*m_presenter));

  EXPECT_EQ(m_shown.activity, Entry(urls[0] + "今日已推送成功,无需重复提交") +
                                  Entry(urls[1] + "开始推送") + Entry(urls[1] + "推送成功") +
                                  Entry(urls[2] + "今日已推送成功,无需重复提交"));
  EXPECT_EQ(m_shown.counters[0], "爬虫获取URL数：3");
  EXPECT_EQ(m_shown.counters[1], "提交URL进度：3/3");
  EXPECT_EQ(m_shown.counters[2], "推送成功条数：3");
  EXPECT_EQ(m_shown.counters[3], "推送条数：1");
  EXPECT_EQ(m_shown.counters[4], "所剩配额数量：99");
  EXPECT_EQ(m_shown.caption, "开始推送");
  EXPECT_TRUE(m_shown.startEnabled);
  EXPECT_TRUE(m_shown.clearEnabled);
  EXPECT_EQ(m_shown.progress, Progress{});
  // The focus goes back to Start, which had it.
  EXPECT_EQ(m_presenter->FinishRun(""), std::optional<std::string_view>(names::kStartButton));
  EXPECT_FALSE(m_presenter->IsRunning());
  // The run woke the stopped frames.
  EXPECT_GE(m_view.wakes.load(), 1);
}

TEST_F(PresenterTest, EscStopsTheRunAndSaysHowManyWereLeftUnsent) {
  Open({"http://s/1", "http://s/2", "http://s/3", "http://s/4", "http://s/5"},
       {loopback::Response::Stall()});
  ASSERT_TRUE(m_presenter->CheckInput());
  m_presenter->StartRun(names::kSiteBox);
  ASSERT_TRUE(m_interface->WaitForRequests(1, std::chrono::seconds(10)));

  const auto asked = std::chrono::steady_clock::now();
  m_presenter->StopRun();
  ASSERT_TRUE(m_shown.UntilTheRunEnded(*m_presenter));
  // The held request was abandoned, not left to its 15-second time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  const std::string stopped = Entry("已按Esc键停止推送，其余4条未推送");
  ASSERT_GE(m_shown.activity.size(), stopped.size());
  EXPECT_EQ(m_shown.activity.substr(m_shown.activity.size() - stopped.size()), stopped);
  EXPECT_EQ(m_interface->RequestCount(), 1u);
  // The focus stays in the site box, where the user left it.
  EXPECT_EQ(m_presenter->FinishRun(names::kSiteBox),
            std::optional<std::string_view>(names::kSiteBox));
}

TEST_F(PresenterTest, ARunThatEndsByItselfSaysNothingOfAStop) {
  const std::vector<std::string> urls = {"http://s/a"};
  Log(urls);
  Open(urls);
  ASSERT_TRUE(m_presenter->CheckInput());
  m_presenter->StartRun("");
  ASSERT_TRUE(m_shown.UntilTheRunEnded(*m_presenter));
  m_presenter->StopRun();  // too late: the worker is done
  EXPECT_EQ(m_shown.activity, Entry("http://s/a今日已推送成功,无需重复提交"));
  EXPECT_EQ(m_presenter->FinishRun(""), std::optional<std::string_view>(names::kStartButton));
}

TEST_F(PresenterTest, RefusedInputShowsItsBoxAndStartsNothing) {
  Open({"http://s/a"});
  m_presenter->SetBox(Box::kToken, "");
  EXPECT_FALSE(m_presenter->CheckInput());
  ASSERT_EQ(m_view.boxes.size(), 1u);
  EXPECT_EQ(Utf8(m_view.boxes[0].message), "Token未填写！");
  EXPECT_EQ(m_view.boxes[0].flags, MessageBoxFlags::kExclamationOk);
  EXPECT_EQ(m_view.boxes[0].title, std::optional<text::Text>(""));
  EXPECT_FALSE(m_presenter->IsRunning());
}

TEST_F(PresenterTest, EventsGatherIntoOneFrameAndWakeTheWindowOnce) {
  Open({});
  m_shown.Take(*m_presenter);
  EXPECT_TRUE(m_presenter->TakeFrame().Empty());  // the window's frames stop here
  std::thread worker([this] {
    for (int i = 0; i < 1000; ++i) m_presenter->OnActivity("PM,03:07:09", "x");
    m_presenter->OnCounter(Counter::kPushed, {.pushed = 1000});
  });
  worker.join();
  EXPECT_EQ(m_view.wakes.load(), 1);
  const Frame frame = m_presenter->TakeFrame();
  EXPECT_EQ(frame.activity.size(), 1000 * std::string("PM,03:07:09\r\nx\r\n\r\n").size());
  EXPECT_EQ(Utf8(*frame.counters[3]), "推送条数：1000");
  EXPECT_TRUE(m_presenter->TakeFrame().Empty());
  m_presenter->OnActivity("PM,03:07:09", "y");
  EXPECT_EQ(m_view.wakes.load(), 2);
}

TEST_F(PresenterTest, AFrameTakesWholeEntriesUpToItsShare) {
  Open({});
  m_shown.Take(*m_presenter);
  for (int i = 0; i < 10; ++i)
    m_presenter->OnActivity("PM,03:07:09", "https://s/" + std::to_string(i));
  const std::size_t entry = std::string("PM,03:07:09\r\nhttps://s/0\r\n\r\n").size();
  Frame first = m_presenter->TakeFrame(3 * entry + 5);
  EXPECT_EQ(first.activity.size(), 3 * entry);
  EXPECT_TRUE(first.activity.ends_with("https://s/2\r\n\r\n"));
  // The rest follows in the next frames, and nothing is lost.
  std::string rest;
  for (Frame next = m_presenter->TakeFrame(3 * entry); !next.Empty();
       next = m_presenter->TakeFrame(3 * entry)) {
    rest += next.activity;
  }
  EXPECT_EQ(rest.size(), 7 * entry);
  EXPECT_TRUE(rest.starts_with("PM,03:07:09\r\nhttps://s/3\r\n"));
  // An entry longer than the share comes whole.
  m_presenter->OnActivity("PM,03:07:09", std::string(100, 'x'));
  EXPECT_EQ(m_presenter->TakeFrame(10).activity.size(), 100 + 17);
}

TEST_F(PresenterTest, ARunEndsInTheWindowWithItsLastEntry) {
  std::vector<std::string> urls;
  for (int i = 0; i < 200; ++i) urls.push_back("http://s/" + std::to_string(i));
  Log(urls);
  Open(urls);
  m_shown.Take(*m_presenter);
  ASSERT_TRUE(m_presenter->CheckInput());
  m_shown.startEnabled = *m_presenter->StartRun("").startEnabled;
  // Everything told before the first frame is taken.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (m_presenter->Engine().IsRunning() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Frames of two entries' share: the end comes with the frame of the last.
  const std::size_t share = 2 * Entry("http://s/100今日已推送成功,无需重复提交").size();
  int frames = 0;
  for (;;) {
    const bool ended = m_shown.Take(*m_presenter, share);
    ++frames;
    if (ended) break;
    ASSERT_FALSE(m_shown.startEnabled);
  }
  EXPECT_TRUE(m_shown.startEnabled);
  EXPECT_GE(frames, 100);
  EXPECT_TRUE(m_shown.activity.ends_with(Entry("http://s/199今日已推送成功,无需重复提交")));
  EXPECT_TRUE(m_presenter->TakeFrame().Empty());
}

TEST_F(PresenterTest, CountersKeepRoomForWhatTheWalkMayReach) {
  Open({});
  m_shown.Take(*m_presenter);
  m_presenter->OnPhase(app::RunPhase::kWalking);
  m_presenter->OnCounter(Counter::kFound, {.found = 100000, .succeeded = 5, .pushed = 7});
  m_shown.Take(*m_presenter);
  EXPECT_EQ(m_shown.room[0], "爬虫获取URL数：100000");
  EXPECT_EQ(m_shown.room[1], "提交URL进度：100005/100000");
  EXPECT_EQ(m_shown.room[2], "推送成功条数：100005");
  EXPECT_EQ(m_shown.room[3], "推送条数：100007");
  EXPECT_EQ(m_shown.room[4], "所剩配额数量：0");
  EXPECT_EQ(m_shown.progress, (Progress{Progress::State::kPart, 0, 100000}));

  // Told URLs change the room no more: the counters keep their size.
  for (int i = 0; i < 3; ++i) m_presenter->OnUrlDone({});
  m_presenter->OnCounter(Counter::kRemainingQuota, {.found = 100000, .remainingQuota = 99999});
  const Frame quota = m_presenter->TakeFrame();
  ASSERT_TRUE(quota.counterRoom);
  EXPECT_EQ(Utf8((*quota.counterRoom)[4]), "所剩配额数量：99999");
  EXPECT_EQ(Utf8((*quota.counterRoom)[1]), "提交URL进度：100005/100000");
  EXPECT_EQ(quota.progress, (Progress{Progress::State::kPart, 3, 100000}));

  // At rest the room follows what the counters show.
  m_presenter->OnPhase(app::RunPhase::kEnded);
  m_presenter->OnCounter(Counter::kFound, {.found = 1, .succeeded = 1});
  m_shown.Take(*m_presenter);
  EXPECT_EQ(m_shown.room[1], "提交URL进度：1/1");
  EXPECT_EQ(m_shown.room[4], "所剩配额数量：0");
}

TEST_F(PresenterTest, ClearDataEmptiesTheCountersAndTheBox) {
  Open({});
  m_presenter->OnCounter(Counter::kPushed, {.pushed = 3});
  m_presenter->OnActivity("PM,03:07:09", "x");
  m_shown.Take(*m_presenter);
  m_presenter->OnActivity("PM,03:07:09", "not shown yet");
  m_presenter->ClearData();
  m_shown.Take(*m_presenter);
  EXPECT_EQ(m_shown.activity, "");
  EXPECT_EQ(m_shown.counters[3], "推送条数：0");
  EXPECT_EQ(m_shown.counters[1], "提交URL进度：0/0");
}

TEST_F(PresenterTest, ATokenThatCannotBeKeptIsSaidOnce) {
  Open({});
  m_shown.Take(*m_presenter);
  m_presenter->TokenNotKept(texts::kSystemKeychain, "no keychain answers");
  m_presenter->TokenNotKept(texts::kSystemKeychain, "no keychain answers");
  m_shown.Take(*m_presenter);
  EXPECT_EQ(m_shown.activity,
            Entry("Token未能保存到系统钥匙串，下次启动需重新填写：no keychain answers"));
}

TEST(AppendPaceTest, SharesFollowWhatTheBoxAppendsInABudget) {
  using std::chrono::milliseconds;
  AppendPace pace;
  const std::size_t first = pace.Share();
  // A box that takes a microsecond a byte: the share falls towards 40 KB.
  for (int i = 0; i < 20; ++i) pace.Appended(pace.Share(), std::chrono::microseconds(pace.Share()));
  EXPECT_NEAR(static_cast<double>(pace.Share()), 40000, 2000);
  // A fast one: it grows, up to its bound.
  for (int i = 0; i < 40; ++i) pace.Appended(pace.Share(), milliseconds(1));
  EXPECT_EQ(pace.Share(), AppendPace::kMostShare);
  // Small appends teach nothing; never below the least share.
  pace.Appended(100, milliseconds(500));
  EXPECT_EQ(pace.Share(), AppendPace::kMostShare);
  for (int i = 0; i < 40; ++i) pace.Appended(pace.Share(), milliseconds(5000));
  EXPECT_EQ(pace.Share(), AppendPace::kLeastShare);
  EXPECT_GT(first, AppendPace::kLeastShare);
}

TEST(AppendPaceTest, AWindowsOwnBudgetSetsItsShares) {
  AppendPace pace(std::chrono::milliseconds(60));
  for (int i = 0; i < 20; ++i) pace.Appended(pace.Share(), std::chrono::microseconds(pace.Share()));
  EXPECT_NEAR(static_cast<double>(pace.Share()), 60000, 3000);
}

TEST(RepaintPaceTest, ABoxRepaintsOnceFiveTimesItsLastPaintHasPassedSince) {
  using std::chrono::milliseconds;
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  RepaintPace pace;
  EXPECT_TRUE(pace.Due(start));  // a box that never painted
  // A quick paint: due again within a frame.
  pace.Painted(start, milliseconds(2));
  EXPECT_FALSE(pace.Due(start + milliseconds(11)));
  EXPECT_TRUE(pace.Due(start + milliseconds(12)));
  // A slow one (a large box under Wine): a few repaints a second.
  pace.Painted(start, milliseconds(75));
  EXPECT_FALSE(pace.Due(start + milliseconds(449)));
  EXPECT_TRUE(pace.Due(start + milliseconds(450)));
}

struct FocusCase {
  std::string_view before;
  std::string_view now;
  std::optional<std::string_view> after;
};

class FocusAfterRunTest : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusAfterRunTest, GoesBackUnlessTheUserMovedIt) {
  EXPECT_EQ(FocusAfterRun(GetParam().before, GetParam().now), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusAfterRunTest,
    ::testing::Values(FocusCase{names::kStartButton, "", names::kStartButton},
                      FocusCase{names::kClearButton, "", names::kClearButton},
                      FocusCase{names::kSiteBox, names::kSiteBox, names::kSiteBox},
                      FocusCase{"", "", names::kStartButton},
                      FocusCase{names::kStartButton, names::kTokenBox, std::nullopt}));

TEST(ParksFocusTest, OnlyTheButtonsTheRunDisables) {
  EXPECT_TRUE(ParksFocus(names::kStartButton));
  EXPECT_TRUE(ParksFocus(names::kClearButton));
  EXPECT_FALSE(ParksFocus(names::kDepthBox));
  EXPECT_FALSE(ParksFocus(""));
}

}  // namespace
}  // namespace corvanel::window
