#include "gui/Program.h"

#include <QApplication>
#include <utility>

namespace corvanel::gui {

std::unique_ptr<Program> Program::Start(StartUpSettings settings, update::UpdatePrompt& prompt) {
  std::unique_ptr<window::ProgramState> state = window::StartUp(settings, prompt);
  if (!state) return nullptr;
  auto program = std::make_unique<Program>();
  program->m_window =
      std::make_unique<MainWindow>(state->PushLog(), state->Clock(), std::move(settings.window));
  program->m_state = std::move(state);
  program->m_window->show();
  return program;
}

int RunProgram(StartUpSettings settings, update::UpdatePrompt& prompt) {
  const std::unique_ptr<Program> program = Program::Start(std::move(settings), prompt);
  if (!program) return 0;
  return QApplication::exec();
}

}  // namespace corvanel::gui
