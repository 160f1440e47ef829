/*
 * Keeps the daily run as two systemd unit files in the user's unit folder, a service that holds
 * the command and a timer that holds the time. RegisterDailyPush writes them, FindDailyPush parses
 * them back into a DailyPush, and RemoveDailyPush deletes them. The files are the only state, so
 * UnitWord and UnitWords have to stay each other's inverse, and the first line marks a unit as one
 * the program may replace or delete. systemctl is not run here: ScheduleNextStep gives the
 * commands as text.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/DailySchedule.h"
#include "text/Paths.h"

// The user's systemd timer: corvanel-push.timer and .service written into
// the user's unit folder, where they take the place of the installed ones.
namespace corvanel::cli {
namespace {

// Compared with the start of a file, so it has to stay the first thing written. If its wording
// changes, units written with the old one count as written by hand and are no longer replaced,
// removed or shown.
constexpr std::string_view kMark =
    "# Written by corvanel-cli schedule; `corvanel-cli schedule --remove` removes it.";

std::filesystem::path UnitFolder(const ScheduleEnvironment& environment) {
  const auto variable = [&](std::string_view name) -> std::string {
    if (!environment.getEnv) return {};
    return environment.getEnv(name).value_or("");
  };
  std::string config = variable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an empty one, so the folder does not depend on
  // where the program was started.
  if (config.empty() || config.front() != '/') config = variable("HOME") + "/.config";
  return text::PathFromUtf8(config) / "systemd" / "user";
}

// One word of an ExecStart line, as systemd reads it back.
std::string UnitWord(std::string_view word) {
  // Quoted even when it has no blank, so a path with spaces stays one word. systemd expands % and
  // $ inside quotes too, so both are doubled: `50% "a"` becomes `"50%% \"a\""`.
  std::string quoted = "\"";
  for (const char c : word) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    if (c == '$') quoted += '$';
    quoted += c;
  }
  return quoted + "\"";
}

std::vector<std::string> UnitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      // Undoes UnitWord: a backslash yields the character after it, and a doubled % or $ yields
      // one. `"/opt/a b" "50%%"` gives `/opt/a b` and `50%`. A quote that is not closed takes the
      // rest of the line, and `""` gives an empty word.
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
          ++i;
        else if ((line[i] == '%' || line[i] == '$') && i + 1 < line.size() &&
                 line[i + 1] == line[i])
          ++i;
        word += line[i];
      }
      ++i;
    } else {
      for (; i < line.size() && line[i] != ' '; ++i) word += line[i];
    }
    words.push_back(word);
  }
  return words;
}

std::optional<std::string> Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::optional<std::string> Value(const std::string& unit, std::string_view key) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    // The '=' has to follow the key at once, so a longer key with the same beginning does not
    // match. The first match in the file counts, whatever section it stands in.
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == '=') {
      return line.substr(key.size() + 1);
    }
  }
  return std::nullopt;
}

bool Write(const std::filesystem::path& file, const std::string& text) {
  // Written beside the target and then renamed over it, so a reader finds the old unit or the
  // whole new one, not a part. Being in the same folder keeps the rename within one file system.
  const std::filesystem::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because a full disk may show only when the buffer is flushed.
    out.close();
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  return !error;
}

}  // namespace

std::string_view ProgramFileName() { return "corvanel-cli"; }

std::vector<std::filesystem::path> DefaultConfigFiles(const ScheduleEnvironment& environment) {
  // The unit folder is $XDG_CONFIG_HOME/systemd/user: its grandparent.
  return {UnitFolder(environment).parent_path().parent_path() / "corvanel" / "sites.toml",
          "/etc/corvanel/sites.toml"};
}

bool OthersMayChange(const std::filesystem::path& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) return false;
  // Mode 0664 is enough for true. With 0644 the owner decides: the current user and root pass, but
  // another user could write to the file or change its mode at will.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return true;
  return status.st_uid != geteuid() && status.st_uid != 0;
}

text::Utf8Text ScheduleWhere(const ScheduleEnvironment& environment) {
  return text::PathToUtf8(UnitFolder(environment) / "corvanel-push.timer");
}

Expected<bool, text::Utf8Text> RegisterDailyPush(const DailyPush& push,
                                                 const ScheduleEnvironment& environment) {
  const std::filesystem::path folder = UnitFolder(environment);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return text::Utf8Text("cannot make the folder " + text::PathToUtf8(folder));
  std::string command = UnitWord(text::PathToUtf8(push.program));
  for (const text::Utf8Text& argument : push.arguments) command += " " + UnitWord(argument);
  char at[6];
  std::snprintf(at, sizeof at, "%02d:%02d", push.hour, push.minute);
  const std::string service = std::string(kMark) +
                              "\n[Unit]\n"
                              "Description=Push the sites of sites.toml to their search engines\n"
                              "Wants=network-online.target\n"
                              "After=network-online.target\n\n"
                              "[Service]\n"
                              "Type=oneshot\n"
                              "ExecStart=" +
                              command + "\n";
  // For 7 and 5 the line reads `OnCalendar=*-*-* 07:05:00`, the form FindDailyPush scans.
  // Persistent=true makes systemd catch up on a run missed while the timer was inactive. No
  // service is named, so the timer starts the one that shares its name.
  const std::string timer = std::string(kMark) +
                            "\n[Unit]\n"
                            "Description=Push the sites of sites.toml daily\n\n"
                            "[Timer]\n"
                            "OnCalendar=*-*-* " +
                            at +
                            ":00\n"
                            "Persistent=true\n\n"
                            "[Install]\n"
                            "WantedBy=timers.target\n";
  for (const auto& [name, text] :
       {std::pair{"corvanel-push.service", &service}, std::pair{"corvanel-push.timer", &timer}}) {
    // A missing file may be created and a marked one replaced, so scheduling again simply changes
    // the time or the command.
    const std::optional<std::string> before = Read(folder / name);
    if (before.has_value() && !before->starts_with(kMark)) {
      return text::Utf8Text(text::PathToUtf8(folder / name) +
                            " was written by hand: corvanel-cli leaves it as it is");
    }
    if (!Write(folder / name, *text)) {
      return text::Utf8Text("cannot write " + text::PathToUtf8(folder / name));
    }
  }
  return true;
}

Expected<bool, text::Utf8Text> RemoveDailyPush(const ScheduleEnvironment& environment) {
  const std::filesystem::path folder = UnitFolder(environment);
  bool removed = false;
  for (const char* name : {"corvanel-push.service", "corvanel-push.timer"}) {
    const std::optional<std::string> unit = Read(folder / name);
    // A missing unit is passed over, so a lone leftover is still removed; the result is false only
    // when neither file was there.
    if (!unit.has_value()) continue;
    if (!unit->starts_with(kMark)) {
      return text::Utf8Text(text::PathToUtf8(folder / name) +
                            " was written by hand: corvanel-cli leaves it as it is");
    }
    std::error_code error;
    if (!std::filesystem::remove(folder / name, error) || error) {
      return text::Utf8Text("cannot remove " + text::PathToUtf8(folder / name));
    }
    removed = true;
  }
  return removed;
}

Expected<std::optional<DailyPush>, text::Utf8Text> FindDailyPush(
    const ScheduleEnvironment& environment) {
  const std::filesystem::path folder = UnitFolder(environment);
  const std::optional<std::string> service = Read(folder / "corvanel-push.service");
  const std::optional<std::string> timer = Read(folder / "corvanel-push.timer");
  // Half a pair, or a timer without the mark, counts as nothing scheduled rather than as an error.
  // Only the files are looked at, so a timer that was written but not yet enabled is found too.
  if (!service.has_value() || !timer.has_value() || !timer->starts_with(kMark)) {
    return std::optional<DailyPush>();
  }
  DailyPush push;
  const std::string calendar = Value(*timer, "OnCalendar").value_or("");
  // %d reads "08" as decimal 8, and the seconds after the minutes are left unread.
  if (std::sscanf(calendar.c_str(), "*-*-* %d:%d", &push.hour, &push.minute) != 2) {
    return text::Utf8Text("cannot read the time of " +
                          text::PathToUtf8(folder / "corvanel-push.timer"));
  }
  std::vector<std::string> words = UnitWords(Value(*service, "ExecStart").value_or(""));
  if (words.empty()) return std::optional<DailyPush>();
  push.program = text::PathFromUtf8(words.front());
  push.arguments.assign(words.begin() + 1, words.end());
  return std::optional<DailyPush>(std::move(push));
}

text::Utf8Text ScheduleNextStep(bool registered) {
  // The reload comes first so that systemd knows the new timer before enabling it, and && stops if
  // that fails. On removal the ';' lets the reload run even when disabling fails.
  return registered ? "systemctl --user daemon-reload && systemctl --user enable --now "
                      "corvanel-push.timer"
                    : "systemctl --user disable --now corvanel-push.timer; systemctl --user "
                      "daemon-reload";
}

}  // namespace corvanel::cli
