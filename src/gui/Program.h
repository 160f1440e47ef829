#pragma once

#include <memory>

#include "gui/MainWindow.h"
#include "update/VersionCheck.h"
#include "window/StartUp.h"

namespace corvanel::gui {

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

// Start-up, then the message loop until the window is closed; the exit code.
// Needs a QApplication.
int RunProgram(StartUpSettings settings, update::UpdatePrompt& prompt);

}  // namespace corvanel::gui
