#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>

#include "app/Clock.h"
#include "app/PushLog.h"
#include "update/VersionCheck.h"
#include "win32/MainWindow.h"

namespace corvanel::win32 {

struct StartUpSettings {
  update::VersionCheckSettings versionCheck;
  MainWindowSettings window;
  // Where the daily push log files live: the program's own folder.
  std::filesystem::path pushLogFolder;
};

// The program from start-up to exit: the state that outlives every run, and
// the window. Destroying it is the exit clean-up.
class Program {
 public:
  // Start-up up to the message loop, in order: the program-wide state; the
  // version check, which may ask the user to update; the window, shown
  // centred, with today's push log loaded. Nothing when the user declined the
  // update: the program then ends with exit code 0 and no window was made.
  static std::unique_ptr<Program> Start(StartUpSettings settings, update::UpdatePrompt& prompt);

  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  MainWindow& Window() { return *m_window; }

 private:
  explicit Program(const std::filesystem::path& pushLogFolder);

  app::SystemClock m_clock;
  app::PushLog m_pushLog;
  std::unique_ptr<MainWindow> m_window;
};

// Delivers the thread's messages until WM_QUIT, with the keyboard of a
// dialog (Tab, Shift+Tab, Space and Enter on the focused control) in
// `window`; WM_QUIT's exit code.
int RunMessageLoop(HWND window);

// Start-up, then the message loop until the window is closed; the exit code.
int RunProgram(StartUpSettings settings, update::UpdatePrompt& prompt);

// The folder that holds the running executable.
std::filesystem::path ProgramFolder();

}  // namespace corvanel::win32
