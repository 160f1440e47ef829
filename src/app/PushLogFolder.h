#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "text/Text.h"

namespace corvanel::app {

// Reads an environment variable; nullopt when it is not set.
using EnvironmentReader = std::function<std::optional<text::Utf8Text>(std::string_view name)>;

// Who runs the program, as far as the choice of folder needs to know (tests
// give their own places).
struct LogFolderUser {
  // The system's administrator (root), who may write any folder.
  bool administrator = false;
  // Where the system keeps its programs: a program below it is installed.
  std::filesystem::path systemPrograms = "/usr";
  // The administrator's folder for an installed program's push log, made
  // private to it (0700) when missing.
  std::filesystem::path systemState = "/var/lib/corvanel";
};
// The user running this process.
LogFolderUser CurrentLogFolderUser();

// The folder of the daily push log when none is given: the program's own
// folder, so the window and the command line share one log. Where that
// folder cannot be written (a program installed in /usr/bin), the log could
// never be kept and every run would send everything again; the user's own
// state folder is taken instead ($XDG_STATE_HOME/corvanel, else
// $HOME/.local/state/corvanel; on Windows %LOCALAPPDATA%\corvanel), made when
// missing. Root may write /usr/bin, but a log does not belong there: an
// installed program run by root keeps it in /var/lib/corvanel. Both front
// ends decide the same way, so they still share one log. When no such folder
// can be had, the program's folder all the same (the run then says that the
// log cannot be written).
std::filesystem::path DefaultPushLogFolder(const std::filesystem::path& programDir,
                                           const EnvironmentReader& environment,
                                           const LogFolderUser& user = CurrentLogFolderUser());

}  // namespace corvanel::app
