// The native window under a same-day re-run of 100,000 addresses, all already
// in today's push log: how long its message loop leaves a message waiting,
// and how long after the engine it has shown every entry. Under Wine on the
// display it is given (bench/window/run_window_bench.sh starts Xvfb).
//
//   win32_window_bench.exe [ADDRESSES]
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "WindowBench.h"
#include "app/Clock.h"
#include "app/PushLog.h"
#include "loopback/TempDir.h"
#include "win32/MainWindow.h"
#include "win32/TransparentLabel.h"

namespace {

// Posted to the window's thread: a ping of the stall probe, its time in lParam.
constexpr UINT kPing = WM_APP + 100;

}  // namespace

int main(int argc, char** argv) {
  using namespace corvanel;
  const int addresses = argc > 1 && std::isdigit(argv[1][0]) ? std::atoi(argv[1]) : 100000;

  const loopback::TempDir folder;
  app::SystemClock clock;
  app::PushLog pushLog(folder.Path(), clock);
  win32::MainWindowSettings settings;
  settings.engine.submitEndpoint = "http://127.0.0.1:1/urls";  // never reached: all are done
  settings.plan.source = app::ListSource{bench::LoggedList(pushLog.FileName(), addresses)};
  settings.dateLocale = app::DateLocale::User();
  settings.openUrl = [](const std::wstring&) {};

  win32::MainWindow window(pushLog, clock, std::move(settings));
  window.Show();
  SetWindowTextW(window.Control("编辑框_site"), L"http://www.example.com/");
  SetWindowTextW(window.Control("编辑框_token"), L"token");
  const DWORD thread = GetCurrentThreadId();

  bench::Figures figures;
  figures.window = "win32_window_bench (Win32 under Wine)";
  figures.addresses = addresses;
  {
    std::optional<bench::StallProbe> probe;
    probe.emplace([thread](bench::Clock::time_point posted) {
      PostThreadMessageW(thread, kPing, 0, static_cast<LPARAM>(posted.time_since_epoch().count()));
    });
    const bench::EngineWatch engine(window.Engine());
    figures.started = bench::Clock::now();
    SendMessageW(window.Control("按钮_开始推送"), BM_CLICK, 0, 0);
    MSG message;
    while (window.IsRunning() && GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.hwnd == nullptr && message.message == kPing) {
        probe->Answer(bench::Clock::time_point(bench::Clock::duration(message.lParam)));
        continue;
      }
      if (IsDialogMessageW(window.Handle(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    figures.windowEnded = bench::Clock::now();
    figures.engineEnded = engine.Ended();
    figures.longestStall = probe->Longest();
    figures.answers = probe->Answers();
    probe.reset();
  }
  const std::wstring shown = win32::WindowText(window.Control("编辑框3"));
  const std::wstring done = L"今日已推送成功,无需重复提交";
  for (std::size_t at = shown.find(done); at != std::wstring::npos; at = shown.find(done, at + 1)) {
    ++figures.entriesShown;
  }
  return bench::Report(figures);
}
