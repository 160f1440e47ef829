#include "win32/Program.h"

#include <string>
#include <utility>

namespace corvanel::win32 {

std::unique_ptr<Program> Program::Start(StartUpSettings settings, update::UpdatePrompt& prompt) {
  std::unique_ptr<window::ProgramState> state = window::StartUp(settings, prompt);
  if (!state) return nullptr;
  settings.window.onClosed = [] { PostQuitMessage(0); };
  auto program = std::make_unique<Program>();
  program->m_window =
      std::make_unique<MainWindow>(state->PushLog(), state->Clock(), std::move(settings.window));
  program->m_state = std::move(state);
  program->m_window->Show();
  return program;
}

int RunMessageLoop(HWND window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window != nullptr && IsWindow(window) && IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

int RunProgram(StartUpSettings settings, update::UpdatePrompt& prompt) {
  const std::unique_ptr<Program> program = Program::Start(std::move(settings), prompt);
  if (!program) return 0;
  return RunMessageLoop(program->Window().Handle());
}

std::filesystem::path ProgramFolder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).parent_path();
}

}  // namespace corvanel::win32
