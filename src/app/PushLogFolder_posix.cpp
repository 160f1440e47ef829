#include "app/PushLogFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// Whether `folder` lies below `root` (the two compared as written, without
// links resolved: /proc/self/exe gives the program's own path).
bool Below(const std::filesystem::path& folder, const std::filesystem::path& root) {
  const std::filesystem::path normal = folder.lexically_normal();
  const std::filesystem::path relative = normal.lexically_relative(root.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

LogFolderUser CurrentLogFolderUser() { return LogFolderUser{.administrator = geteuid() == 0}; }

std::filesystem::path DefaultPushLogFolder(const std::filesystem::path& programDir,
                                           const EnvironmentReader& environment,
                                           const LogFolderUser& user) {
  if (user.administrator && Below(programDir, user.systemPrograms)) {
    // Private to root: the log tells which addresses a site pushed.
    if (mkdir(user.systemState.c_str(), 0700) != 0 && errno != EEXIST) {
      std::error_code error;
      std::filesystem::create_directories(user.systemState.parent_path(), error);
      (void)mkdir(user.systemState.c_str(), 0700);
    }
    return user.systemState;
  }
  if (access(programDir.c_str(), W_OK | X_OK) == 0) return programDir;
  const std::optional<std::filesystem::path> state = StateFolder(environment);
  if (!state.has_value()) return programDir;
  std::error_code error;
  std::filesystem::create_directories(*state, error);
  if (error || access(state->c_str(), W_OK | X_OK) != 0) return programDir;
  return *state;
}

}  // namespace corvanel::app
