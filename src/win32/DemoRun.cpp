#include "win32/DemoRun.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/Clock.h"
#include "app/PushLog.h"
#include "demo/DemoSite.h"
#include "demo/StandInInterface.h"
#include "loopback/TempDir.h"
#include "text/Codepage.h"
#include "win32/InputMemory.h"
#include "win32/MessageBox.h"
#include "win32/Program.h"
#include "win32/WideText.h"

namespace corvanel::win32 {
namespace {

constexpr UINT kLookAgainMs = 200;

int Fail(const std::string& utf8Message) {
  ShowMessageBox({text::Utf8ToAnsi("corvanel --demo: " + utf8Message), MessageBoxFlags::kStopOk,
                  std::nullopt});
  return 1;
}

}  // namespace

int RunDemo(const std::filesystem::path& readyFile, MainWindowSettings settings) {
  app::Result<std::unique_ptr<demo::StandInInterface>> interface = demo::StandInInterface::Start();
  if (!interface) return Fail(interface.Error().message);
  app::Result<std::unique_ptr<demo::DemoSite>> site = demo::DemoSite::Start();
  if (!site) return Fail(site.Error().message);
  std::optional<loopback::TempDir> pushLogFolder;
  try {
    pushLogFolder.emplace();
  } catch (const std::exception& problem) {
    return Fail(problem.what());
  }

  app::SystemClock clock;
  app::PushLog pushLog(pushLogFolder->Path(), clock);
  // The address line shows the build's endpoint, so that the boxes sit over
  // its blanks as they do for the program's users.
  if (settings.shownEndpoint.empty()) settings.shownEndpoint = settings.engine.submitEndpoint;
  settings.engine.submitEndpoint = interface.Value()->Endpoint();
  settings.openUrl = [](const std::wstring&) {};
  settings.onClosed = [] { PostQuitMessage(0); };
  // Kept apart from the user's own input.
  settings.memory = std::make_shared<InputMemory>(L"Corvanel demo");

  MainWindow window(pushLog, clock, std::move(settings));
  window.Show();
  SetWindowTextW(window.Control("编辑框_site"), WideFromUtf8(site.Value()->Address()).c_str());
  SetWindowTextW(window.Control("编辑框_token"), WideFromUtf8(interface.Value()->Token()).c_str());
  SendMessageW(window.Control("按钮_开始推送"), BM_CLICK, 0, 0);

  // Looks now and then whether the run has ended (to say so) and whether the
  // ready file is gone again (to close).
  bool told = readyFile.empty();
  const UINT_PTR timer = SetTimer(nullptr, 0, kLookAgainMs, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == timer) {
      std::error_code error;
      if (!told && !window.IsRunning()) {
        told = loopback::WriteFileBytes(readyFile, "ready");
      } else if (told && !readyFile.empty() && !std::filesystem::exists(readyFile, error)) {
        PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
      }
      continue;
    }
    if (IsDialogMessageW(window.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, timer);
  return 0;
}

}  // namespace corvanel::win32
