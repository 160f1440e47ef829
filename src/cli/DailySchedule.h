#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Expected.h"
#include "text/Text.h"

// The system's daily schedule of `corvanel-cli run`, one file per platform:
// the Task Scheduler on Windows (Schedule_win32.cpp), the user's systemd
// timer on Linux (Schedule_posix.cpp).
namespace corvanel::cli {

struct DailyPush {
  int hour = 6;
  int minute = 30;
  std::filesystem::path program;          // the corvanel-cli to run
  std::vector<text::Utf8Text> arguments;  // "run", "--config", FILE
};

// What the schedule needs of its surroundings: environment variables (the
// user's configuration folder on Linux).
struct ScheduleEnvironment {
  std::function<std::optional<text::Utf8Text>(std::string_view name)> getEnv;
};

// Where the schedule lives, for the user: the task's name or the files.
text::Utf8Text ScheduleWhere(const ScheduleEnvironment& environment);

// Registers the daily push, replacing one registered before. The error is a
// sentence for the user.
Expected<bool, text::Utf8Text> RegisterDailyPush(const DailyPush& push,
                                                 const ScheduleEnvironment& environment);
// Removes it; false when none was registered.
Expected<bool, text::Utf8Text> RemoveDailyPush(const ScheduleEnvironment& environment);
// The one registered, or nullopt.
Expected<std::optional<DailyPush>, text::Utf8Text> FindDailyPush(
    const ScheduleEnvironment& environment);

// What the user does next for the schedule to take effect, if anything
// (Linux: the systemctl line); empty when registering was all.
text::Utf8Text ScheduleNextStep(bool registered);

// The program's file name beside ProgramDir(): corvanel-cli or corvanel-cli.exe.
std::string_view ProgramFileName();

// Where `run` looks for sites.toml when no --config names it, in order: the
// user's own ($XDG_CONFIG_HOME/corvanel, %APPDATA%\corvanel), then the
// system's (/etc/corvanel, %PROGRAMDATA%\corvanel).
std::vector<std::filesystem::path> DefaultConfigFiles(const ScheduleEnvironment& environment);

// Whether someone other than the user (and the system's administrator) may
// change the file: its group or others may write it, or another user owns
// it. Windows leaves this to the folder's access list and says no.
bool OthersMayChange(const std::filesystem::path& file);

}  // namespace corvanel::cli
