/*
 * Sets up, shows or removes the daily run through the system's own scheduler, which the functions
 * of DailySchedule.h stand for. RunSchedule picks one of three paths: --remove goes first, no --at
 * means show, and otherwise a DailyPush is built and registered. The checks placed on the options
 * in AddScheduleCommand are part of this, because RunSchedule relies on a time that has already
 * passed ParseTimeOfDay.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <system_error>

#include "cli/Commands.h"
#include "cli/DailySchedule.h"
#include "cli/Process.h"
#include "text/Paths.h"

namespace corvanel::cli {
namespace {

constexpr std::string_view kCommand = "corvanel-cli schedule: ";

// Pads both numbers, so 6 and 5 give "06:05". The buffer holds those five characters and the
// closing null; snprintf cuts a longer result off rather than write past it.
std::string TimeText(int hour, int minute) {
  char at[6];
  std::snprintf(at, sizeof at, "%02d:%02d", hour, minute);
  return at;
}

}  // namespace

std::optional<std::pair<int, int>> ParseTimeOfDay(std::string_view typed) {
  int hour = 0, minute = 0;
  char end = 0;
  const std::string text(typed);
  // The length is tested first, which also keeps size() - 3 in range. "6:30" gives 6 and 30.
  // "12:5" fails because its third character from the end is '2', "6:305" because %c picks up the
  // extra digit, and " 6:30" because of the blank that sscanf would skip.
  if (typed.size() < 4 || typed.size() > 5 ||
      std::sscanf(text.c_str(), "%2d:%2d%c", &hour, &minute, &end) != 2 ||
      text.find_first_not_of("0123456789:") != std::string::npos || hour > 23 || minute > 59 ||
      text[text.size() - 3] != ':') {
    return std::nullopt;
  }
  return std::pair{hour, minute};
}

CLI::App* AddScheduleCommand(CLI::App& app, ScheduleArgs& args) {
  CLI::App* command = app.add_subcommand(
      "schedule",
      "Run the pushes of the configuration file every day at a time of day, or stop doing so: "
      "a Task Scheduler task on Windows, the user's systemd timer on Linux; without options, "
      "show what is scheduled.");
  CLI::Option* at =
      command
          ->add_option("--at", args.at,
                       "The time of day of the daily run, HH:MM in the computer's local time")
          ->check(CLI::Validator(
              [](std::string& typed) -> std::string {
                return ParseTimeOfDay(typed) ? "" : "a time of day is HH:MM, e.g. 06:30";
              },
              "HH:MM"));
  // Since --config needs --at and --remove excludes --at, --config cannot go with --remove or with
  // the plain display either.
  command
      ->add_option("--config", args.config,
                   "The configuration file the daily run pushes (default: the user's sites.toml)")
      ->needs(at);
  command->add_flag("--remove", args.remove, "Stop the daily run")->excludes(at);
  command->footer(
      "Exit codes: 0 done, 1 the system's scheduler refused, 2 bad input (a time that is not "
      "HH:MM, a configuration file that cannot be read).");
  return command;
}

int RunSchedule(const ScheduleArgs& args, Console& console, const CliEnvironment& environment) {
  const ScheduleEnvironment surroundings{environment.getEnv};
  if (args.remove) {
    const Expected<bool, text::Utf8Text> removed = RemoveDailyPush(surroundings);
    if (!removed) {
      console.Err(std::string(kCommand) + removed.Error());
      return kExitFailed;
    }
    // Success with false means that there was nothing to remove, which is no failure: removing
    // twice still exits with 0.
    if (!*removed) {
      console.Out("no daily run was scheduled");
      return kExitOk;
    }
    console.Out("the daily run is removed: " + ScheduleWhere(surroundings));
    const text::Utf8Text next = ScheduleNextStep(false);
    if (!next.empty()) console.Out("to stop the timer now: " + next);
    return kExitOk;
  }

  if (!args.at.has_value()) {
    const Expected<std::optional<DailyPush>, text::Utf8Text> found = FindDailyPush(surroundings);
    if (!found) {
      console.Err(std::string(kCommand) + found.Error());
      return kExitFailed;
    }
    if (!found->has_value()) {
      console.Out("no daily run is scheduled");
      return kExitOk;
    }
    const DailyPush& push = **found;
    std::string line =
        "every day at " + TimeText(push.hour, push.minute) + ": " + text::PathToUtf8(push.program);
    for (const text::Utf8Text& argument : push.arguments) line += " " + argument;
    console.Out(PrintableUtf8(line));
    return kExitOk;
  }

  // Dereferenced without a test because the validator on --at has refused anything ParseTimeOfDay
  // cannot read. A caller that fills ScheduleArgs by other means has to check the time first.
  const std::pair<int, int> time = *ParseTimeOfDay(*args.at);
  DailyPush push;
  push.hour = time.first;
  push.minute = time.second;
  push.program = ProgramDir() / ProgramFileName();
  push.arguments = {"run"};
  if (args.config.has_value()) {
    // The task runs elsewhere: the file by its whole name.
    std::error_code error;
    // Resolved against the folder this command runs in. The result is stored in the task, so
    // moving the file later calls for scheduling again.
    const std::filesystem::path file =
        std::filesystem::absolute(text::PathFromUtf8(*args.config), error);
    if (error || !std::filesystem::is_regular_file(file, error)) {
      console.Err(std::string(kCommand) + "--config: cannot read " + PrintableUtf8(*args.config));
      return kExitUsage;
    }
    push.arguments.push_back("--config");
    push.arguments.push_back(text::PathToUtf8(file));
  }
  const Expected<bool, text::Utf8Text> registered = RegisterDailyPush(push, surroundings);
  if (!registered) {
    console.Err(std::string(kCommand) + registered.Error());
    return kExitFailed;
  }
  console.Out("the daily run is scheduled at " + TimeText(push.hour, push.minute) + ": " +
              PrintableUtf8(ScheduleWhere(surroundings)));
  const text::Utf8Text next = ScheduleNextStep(true);
  if (!next.empty()) console.Out("to start the timer: " + next);
  return kExitOk;
}

}  // namespace corvanel::cli
