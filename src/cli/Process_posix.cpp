#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "cli/Process.h"

namespace corvanel::cli {
namespace {

// Sent to the signal thread when the stop is no longer wanted.
constexpr int kWakeSignal = SIGUSR2;

}  // namespace

std::vector<text::Utf8Text> ProcessArguments(int argc, char** argv) {
  return std::vector<text::Utf8Text>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<text::Utf8Text> EnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return text::Utf8Text(value);
}

std::filesystem::path ProgramDir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path(error) : exe.parent_path();
}

void UseUtf8Console() {}  // terminals here take the bytes as they come

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool OthersMayRead(const std::filesystem::path& file) {
  struct stat status {};
  return stat(file.c_str(), &status) == 0 && (status.st_mode & 044) != 0;
}

// SIGINT and SIGTERM are taken by one thread with sigwait, so the stop is
// asked outside a signal handler; blocked before any other thread exists, so
// every thread inherits the mask.
struct InterruptStop::State {
  sigset_t signals{};
  std::thread thread;
};

InterruptStop::InterruptStop(std::stop_source stop, int exitCode) : m_state(new State) {
  sigemptyset(&m_state->signals);
  sigaddset(&m_state->signals, SIGINT);
  sigaddset(&m_state->signals, SIGTERM);
  sigaddset(&m_state->signals, kWakeSignal);
  pthread_sigmask(SIG_BLOCK, &m_state->signals, nullptr);
  m_state->thread = std::thread([signals = m_state->signals, stop, exitCode]() mutable {
    for (int received = 0;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0 || signal == kWakeSignal) return;
      if (++received > 1) std::_Exit(exitCode);
      stop.request_stop();
    }
  });
}

InterruptStop::~InterruptStop() {
  pthread_kill(m_state->thread.native_handle(), kWakeSignal);
  m_state->thread.join();
  delete m_state;
}

}  // namespace corvanel::cli
