#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>

#include "update/VersionCheck.h"
#include "win32/MainWindow.h"
#include "window/StartUp.h"

namespace corvanel::win32 {

struct StartUpSettings : window::StartUpSettings {
  MainWindowSettings window;
};

// The program from start-up to exit: the state that outlives every run, and
// the window. Destroying it is the exit clean-up.
class Program {
 public:
  // Start-up up to the message loop (window::StartUp), then the window, shown
  // centred, with today's push log loaded. Nothing when the user declined the
  // update: the program then ends with exit code 0 and no window was made.
  static std::unique_ptr<Program> Start(StartUpSettings settings, update::UpdatePrompt& prompt);

  MainWindow& Window() { return *m_window; }

 private:
  std::unique_ptr<window::ProgramState> m_state;
  std::unique_ptr<MainWindow> m_window;
};

// Delivers the thread's messages until WM_QUIT, with the keyboard of a
// dialog (Tab, Shift+Tab, Space, Enter and Esc on the focused control) in
// `window`; WM_QUIT's exit code.
int RunMessageLoop(HWND window);

// Start-up, then the message loop until the window is closed; the exit code.
int RunProgram(StartUpSettings settings, update::UpdatePrompt& prompt);

// The folder that holds the running executable.
std::filesystem::path ProgramFolder();

}  // namespace corvanel::win32
