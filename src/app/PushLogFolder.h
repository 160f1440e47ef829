#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "text/Text.h"

namespace corvanel::app {

// Reads an environment variable; nullopt when it is not set.
using EnvironmentReader = std::function<std::optional<text::Utf8Text>(std::string_view name)>;

// The folder of the daily push log when none is given: the program's own
// folder, so the window and the command line share one log. Where that
// folder cannot be written (a program installed in /usr/bin), the log could
// never be kept and every run would send everything again; the user's own
// state folder is taken instead ($XDG_STATE_HOME/corvanel, else
// $HOME/.local/state/corvanel; on Windows %LOCALAPPDATA%\corvanel), made when
// missing. Both front ends decide the
// same way, so they still share one log. When no such folder can be had, the
// program's folder all the same (the run then says that the log cannot be
// written).
std::filesystem::path DefaultPushLogFolder(const std::filesystem::path& programDir,
                                           const EnvironmentReader& environment);

}  // namespace corvanel::app
