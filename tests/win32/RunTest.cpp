#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/PushLog.h"
#include "common/FixedClock.h"
#include "demo/DemoSite.h"
#include "demo/StandInInterface.h"
#include "loopback/LoopbackServer.h"
#include "loopback/TempDir.h"
#include "win32/MainWindow.h"
#include "win32/TaskbarProgress.h"
#include "win32/TransparentLabel.h"
#include "win32/WideText.h"
#include "win32/Win32TestSupport.h"
#include "window/StartUp.h"

namespace corvanel::win32 {
namespace {

using testing::MessageBoxAnswerer;
using testing::PumpPending;
using testing::PumpUntil;

// Runs through the window against the demo's sample site and stand-in
// submission interface, both on 127.0.0.1.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pushLog = std::make_unique<app::PushLog>(m_folder.Path(), m_clock);
    auto site = demo::DemoSite::Start();
    ASSERT_TRUE(site) << site.Error().message;
    m_site = std::move(site.Value());
  }

  void TearDown() override {
    m_window.reset();
    PumpPending();
  }

  // `settings`: what the start-up made of the build's values and the
  // environment; the test's endpoint and pace are put in.
  void OpenWindow(demo::StandInSettings interfaceSettings = {}, MainWindowSettings settings = {}) {
    auto interface = demo::StandInInterface::Start(std::move(interfaceSettings));
    ASSERT_TRUE(interface) << interface.Error().message;
    m_interface = std::move(interface.Value());
    settings.engine.submitEndpoint = m_interface->Endpoint();
    settings.plan.crawlConcurrency = 1;
    settings.makerSiteName = "Corvanel";
    settings.makerSiteAddress = "https://corvanel.example/";
    settings.openUrl = [](const std::wstring&) {};
    m_window = std::make_unique<MainWindow>(*m_pushLog, m_clock, std::move(settings));
    m_window->Show();
    SetForegroundWindow(m_window->Handle());
    PumpPending();
  }

  HWND Control(const char* name) const { return m_window->Control(name); }
  std::wstring Text(const char* name) const { return WindowText(Control(name)); }

  void Type(const char* box, const std::string& utf8) {
    SetWindowTextW(Control(box), WideFromUtf8(utf8).c_str());
  }

  void TypeSiteAndToken() {
    Type("编辑框_site", m_site->Address());
    Type("编辑框_token", m_interface->Token());
  }

  void ClickStart() { SendMessageW(Control("按钮_开始推送"), BM_CLICK, 0, 0); }

  bool WaitForTheEnd() {
    return PumpUntil([this] { return !m_window->IsRunning(); }, std::chrono::seconds(60));
  }

  loopback::TempDir m_folder;
  testing_fixtures::FixedClock m_clock{2024, 3, 1, 15, 7, 9};
  std::unique_ptr<app::PushLog> m_pushLog;
  std::unique_ptr<demo::DemoSite> m_site;
  std::unique_ptr<demo::StandInInterface> m_interface;
  std::unique_ptr<MainWindow> m_window;
};

std::wstring Count(const wchar_t* tag, long long value) { return tag + std::to_wstring(value); }

// The window takes the proxy the environment names, as the program's start
// does (window::ApplyBuildValues): every request of its run goes through a
// real proxy (tinyproxy, started beside Wine by with-tinyproxy.sh), and the
// window shows what it shows without one.
TEST_F(RunTest, ARunGoesThroughTheProxyTheEnvironmentNames) {
  const char* proxy = std::getenv("CORVANEL_TEST_TINYPROXY");
  const char* proxyLog = std::getenv("CORVANEL_TEST_TINYPROXY_LOG");
  if (proxy == nullptr || proxyLog == nullptr) {
    GTEST_SKIP() << "no tinyproxy beside Wine (tests/win32/with-tinyproxy.sh starts one)";
  }
  const auto requests = [&] {
    const std::string log = loopback::ReadFileBytes(proxyLog);
    std::size_t count = 0;
    for (std::size_t at = log.find("Request (file descriptor"); at != std::string::npos;
         at = log.find("Request (file descriptor", at + 1)) {
      ++count;
    }
    return count;
  };
  const std::size_t before = requests();
  window::StartUpSettings startUp;
  MainWindowSettings settings;
  window::ApplyBuildValues(
      {},
      [&](std::string_view name) -> std::optional<std::string> {
        if (name == "http_proxy") return std::string(proxy);
        return std::nullopt;
      },
      startUp, settings);
  settings.dateLocale = app::DateLocale::English();
  OpenWindow({}, std::move(settings));
  TypeSiteAndToken();
  ClickStart();
  ASSERT_TRUE(WaitForTheEnd());

  const text::TextList list = m_window->Engine().UrlList();
  const auto found = static_cast<long long>(list.size());
  ASSERT_EQ(found, static_cast<long long>(m_site->PageAddresses().size()));
  // Each page fetched once and each submitted once, every one through the proxy.
  EXPECT_EQ(requests() - before, m_site->RequestCount() + m_interface->RequestCount());
  EXPECT_EQ(m_interface->AcceptedUrls().size(), list.size());
  EXPECT_NE(loopback::ReadFileBytes(proxyLog).find("POST " + m_interface->Endpoint() + "?site="),
            std::string::npos);
  EXPECT_EQ(Text("透明标签_推送成功数"), Count(L"推送成功条数：", found));
  EXPECT_EQ(Text("透明标签_所剩配额数量"), Count(L"所剩配额数量：", 100 - found));
  std::wstring activity;
  for (const std::string& url : list) {
    activity += L"PM,03:07:09\r\n" + WideFromLocal(url) + L"开始推送\r\n\r\n";
    activity += L"PM,03:07:09\r\n" + WideFromLocal(url) + L"推送成功\r\n\r\n";
  }
  EXPECT_EQ(Text("编辑框3"), activity);
}

TEST_F(RunTest, StartRunsTheWholePushAndAnotherRunCountsOn) {
  OpenWindow();
  TypeSiteAndToken();
  ClickStart();
  EXPECT_TRUE(m_window->IsRunning());
  EXPECT_FALSE(IsWindowEnabled(Control("按钮_开始推送")));
  EXPECT_FALSE(IsWindowEnabled(Control("按钮_清空数据")));
  ASSERT_TRUE(WaitForTheEnd());

  const text::TextList list = m_window->Engine().UrlList();
  const auto found = static_cast<long long>(list.size());
  ASSERT_EQ(found, static_cast<long long>(m_site->PageAddresses().size()));
  EXPECT_EQ(Text("透明标签_爬虫获取URL数"), Count(L"爬虫获取URL数：", found));
  EXPECT_EQ(Text("透明标签_提交URL进度"),
            Count(L"提交URL进度：", found) + L"/" + std::to_wstring(found));
  EXPECT_EQ(Text("透明标签_推送成功数"), Count(L"推送成功条数：", found));
  EXPECT_EQ(Text("透明标签_推送条数"), Count(L"推送条数：", found));
  EXPECT_EQ(Text("透明标签_所剩配额数量"), Count(L"所剩配额数量：", 100 - found));
  EXPECT_TRUE(IsWindowEnabled(Control("按钮_开始推送")));
  EXPECT_TRUE(IsWindowEnabled(Control("按钮_清空数据")));
  EXPECT_EQ(Text("按钮_开始推送"), L"开始推送");

  // Three lines per entry: the time, the URL and its outcome, an empty line.
  std::wstring activity;
  std::string pushLog;
  for (const std::string& url : list) {
    activity += L"PM,03:07:09\r\n" + WideFromLocal(url) + L"开始推送\r\n\r\n";
    activity += L"PM,03:07:09\r\n" + WideFromLocal(url) + L"推送成功\r\n\r\n";
    pushLog += "\r\n>" + url + "<";
  }
  EXPECT_EQ(Text("编辑框3"), activity);
  EXPECT_EQ(loopback::ReadFileBytes(m_pushLog->FileName()), pushLog);
  EXPECT_EQ(m_interface->AcceptedUrls().size(), list.size());

  // Everything is in today's push log now: nothing is sent, the counters go on.
  ClickStart();
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_EQ(m_interface->RequestCount(), list.size());
  EXPECT_EQ(Text("透明标签_提交URL进度"),
            Count(L"提交URL进度：", 2 * found) + L"/" + std::to_wstring(found));
  EXPECT_EQ(Text("透明标签_推送条数"), Count(L"推送条数：", found));
  const std::wstring skipped =
      L"PM,03:07:09\r\n" + WideFromLocal(list.back()) + L"今日已推送成功,无需重复提交\r\n\r\n";
  EXPECT_EQ(Text("编辑框3").substr(Text("编辑框3").size() - skipped.size()), skipped);
}

TEST_F(RunTest, FocusComesBackToStartAfterARun) {
  OpenWindow();
  TypeSiteAndToken();
  HWND start = Control("按钮_开始推送");
  SetFocus(start);
  ClickStart();
  ASSERT_TRUE(m_window->IsRunning());
  // Not the depth box: the next key would replace the depth.
  EXPECT_NE(GetFocus(), Control("编辑框_爬取深度"));
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_EQ(GetFocus(), start);
  EXPECT_EQ(Text("编辑框_爬取深度"), L"5");
}

struct RefusedCase {
  const char* site;
  const char* token;
  const wchar_t* message;
};

class RefusedInputTest : public RunTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedInputTest, ShowsItsMessageAndStartsNothing) {
  OpenWindow();
  Type("编辑框_site", GetParam().site);
  Type("编辑框_token", GetParam().token);
  MessageBoxAnswerer answerer(IDOK);
  ClickStart();
  ASSERT_TRUE(answerer.Answered());
  EXPECT_EQ(answerer.Text(), GetParam().message);
  EXPECT_EQ(answerer.Title(), L"");
  EXPECT_FALSE(m_window->IsRunning());
  EXPECT_TRUE(IsWindowEnabled(Control("按钮_开始推送")));
  EXPECT_EQ(m_site->RequestCount(), 0u);
  EXPECT_EQ(Text("编辑框3"), L"");
}

constexpr wchar_t kBadSite[] = L"URL链接有误,请检查！\r\n检查：是否带有http或https";

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInputTest,
                         ::testing::Values(RefusedCase{"", "t", kBadSite},
                                           RefusedCase{"HTTP://X/", "t", kBadSite},
                                           RefusedCase{"http://x/", "", L"Token未填写！"}));

TEST_F(RunTest, ClosingDuringARunStopsIt) {
  demo::StandInSettings stalling;
  stalling.script = {loopback::Response::Stall()};
  OpenWindow(std::move(stalling));
  TypeSiteAndToken();
  ClickStart();
  ASSERT_TRUE(PumpUntil([this] { return m_interface->RequestCount() == 1; }));

  const auto closing = std::chrono::steady_clock::now();
  SendMessageW(m_window->Handle(), WM_CLOSE, 0, 0);
  // The held request was aborted, not left to its 15-second time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(10));
  EXPECT_FALSE(m_window->IsRunning());
  EXPECT_EQ(m_window->Handle(), nullptr);
  PumpPending();
  EXPECT_EQ(m_interface->RequestCount(), 1u);
}

TEST_F(RunTest, EscStopsTheRunAndSaysHowManyWereLeftUnsent) {
  demo::StandInSettings stalling;
  stalling.script = {loopback::Response::Stall()};
  OpenWindow(std::move(stalling));
  EXPECT_NE(m_window->StartTip().find(L"Esc"), std::wstring::npos);
  TypeSiteAndToken();
  ClickStart();
  ASSERT_TRUE(PumpUntil([this] { return m_interface->RequestCount() == 1; }));
  PumpPending();
  // While the list is walked, the taskbar button shows how much of it is done.
  const long long pages = static_cast<long long>(m_site->PageAddresses().size());
  EXPECT_EQ(m_window->Taskbar().Shown(),
            (window::Progress{window::Progress::State::kPart, 0, pages}));
  EXPECT_TRUE(m_window->Taskbar().Taken());

  // Esc in the activity box, whose own Esc would close its group box.
  SetFocus(Control("编辑框3"));
  const auto stopping = std::chrono::steady_clock::now();
  testing::PressKey(m_window->Handle(), VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([this] { return !m_window->IsRunning(); }, std::chrono::seconds(5)));
  // The held request was abandoned, not left to its 15-second time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
  EXPECT_TRUE(IsWindow(Control("分组框2")));
  EXPECT_TRUE(IsWindowEnabled(Control("按钮_开始推送")));
  const std::wstring stopped =
      L"PM,03:07:09\r\n已按Esc键停止推送，其余" + std::to_wstring(pages - 1) + L"条未推送\r\n\r\n";
  const std::wstring activity = Text("编辑框3");
  ASSERT_GE(activity.size(), stopped.size());
  EXPECT_EQ(activity.substr(activity.size() - stopped.size()), stopped);
  EXPECT_EQ(m_interface->RequestCount(), 1u);
  EXPECT_EQ(m_window->Taskbar().Shown(), window::Progress{});
}

}  // namespace
}  // namespace corvanel::win32
