#include "app/PushLogFolder.h"

#include <unistd.h>

#include <system_error>

#include "text/Paths.h"

namespace corvanel::app {
namespace {

std::optional<std::filesystem::path> StateFolder(const EnvironmentReader& environment) {
  if (const auto state = environment("XDG_STATE_HOME"); state && !state->empty()) {
    return text::PathFromUtf8(*state) / "corvanel";
  }
  if (const auto home = environment("HOME"); home && !home->empty()) {
    return text::PathFromUtf8(*home) / ".local" / "state" / "corvanel";
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path DefaultPushLogFolder(const std::filesystem::path& programDir,
                                           const EnvironmentReader& environment) {
  if (access(programDir.c_str(), W_OK | X_OK) == 0) return programDir;
  const std::optional<std::filesystem::path> state = StateFolder(environment);
  if (!state.has_value()) return programDir;
  std::error_code error;
  std::filesystem::create_directories(*state, error);
  if (error || access(state->c_str(), W_OK | X_OK) != 0) return programDir;
  return *state;
}

}  // namespace corvanel::app
