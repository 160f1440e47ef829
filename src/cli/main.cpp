#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/BuildSettings.h"
#include "app/PushLogFolder.h"
#include "cli/Cli.h"

namespace {

// Sent by main to the signal thread once the command is over.
constexpr int kWakeSignal = SIGUSR2;

std::filesystem::path ProgramDir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path(error) : exe.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  // SIGINT and SIGTERM are taken by one thread with sigwait, so the stop can
  // be asked outside a signal handler; blocked here before any other thread
  // exists, so every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, kWakeSignal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::stop_source stop;
  std::thread signalThread([&signals, &stop] {
    for (int received = 0;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0 || signal == kWakeSignal) return;
      // A second signal means the person does not want to wait; the push log
      // is replaced atomically, so it stays whole either way.
      if (++received > 1) std::_Exit(corvanel::cli::kExitStopped);
      stop.request_stop();
    }
  });

  corvanel::cli::CliEnvironment environment;
  environment.submitEndpoint = corvanel::build::kSubmitEndpoint;
  environment.versionText = corvanel::build::kVersionText;
  environment.getEnv = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  environment.defaultLogDir = corvanel::app::DefaultPushLogFolder(ProgramDir(), environment.getEnv);
  environment.in = &std::cin;
  environment.errIsTerminal = isatty(STDERR_FILENO) == 1;
  environment.stop = stop.get_token();

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int code = corvanel::cli::Run(args, std::cout, std::cerr, environment);

  pthread_kill(signalThread.native_handle(), kWakeSignal);
  signalThread.join();
  return code;
}
