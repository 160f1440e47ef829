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

FileExposure ExposureOf(const std::filesystem::path& file) {
  FileExposure exposure;
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) return exposure;
  exposure.othersRead = (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
  exposure.othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // The folder of the name given, not of a link's target: whoever may write
  // it may replace the name. A sticky folder (/tmp) lets each user remove
  // only their own files.
  exposure.folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  struct stat folder {};
  exposure.folderWritable = stat(exposure.folder.c_str(), &folder) == 0 &&
                            (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
                            (folder.st_mode & S_ISVTX) == 0;
  return exposure;
}

bool TakeBrokenPipeSignal() {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) != 1) return false;
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  const timespec now{};
  return sigtimedwait(&pipe, nullptr, &now) == SIGPIPE;
}

// The signals that stop a run are taken by one thread with sigwait, so the
// stop is asked outside a signal handler; blocked before any other thread
// exists, so every thread inherits the mask. SIGPIPE is blocked too: a write
// to a closed pipe then fails with EPIPE (and leaves the signal pending on
// the writing thread, where the console takes it) instead of killing the
// process between an accepted URL and its entry.
struct InterruptStop::State {
  sigset_t signals{};
  std::thread thread;
};

InterruptStop::InterruptStop(RunStop& stop) : m_state(new State) {
  sigemptyset(&m_state->signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, kWakeSignal}) {
    sigaddset(&m_state->signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &m_state->signals, nullptr);
  m_state->thread = std::thread([signals = m_state->signals, &stop]() mutable {
    for (int received = 0;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0 || signal == kWakeSignal) return;
      if (++received > 1) std::_Exit(kExitSignalBase + signal);
      stop.Ask(kExitSignalBase + signal);
    }
  });
}

InterruptStop::~InterruptStop() {
  pthread_kill(m_state->thread.native_handle(), kWakeSignal);
  m_state->thread.join();
  delete m_state;
}

}  // namespace corvanel::cli
