// Windows: a program under "Program Files" cannot write its own folder; the
// log then goes to %LOCALAPPDATA%\corvanel.
#include <windows.h>

#include <system_error>

#include "app/PushLogFolder.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace {

// Whether a file can be made in `folder`: the only sure test on Windows,
// where access rights and virtualisation make the attributes say little.
bool Writable(const std::filesystem::path& folder) {
  const std::filesystem::path probe =
      folder / text::PathFromUtf8(".corvanel-write-test-" + std::to_string(GetCurrentProcessId()));
  const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

}  // namespace

// An administrator cannot write "Program Files" either without elevation,
// and an elevated one gets its own %LOCALAPPDATA%: nothing to tell apart.
LogFolderUser CurrentLogFolderUser() { return {}; }

std::filesystem::path DefaultPushLogFolder(const std::filesystem::path& programDir,
                                           const EnvironmentReader& environment,
                                           const LogFolderUser& /*user*/) {
  if (Writable(programDir)) return programDir;
  const std::optional<text::Utf8Text> local = environment("LOCALAPPDATA");
  if (!local || local->empty()) return programDir;
  const std::filesystem::path state = text::PathFromUtf8(*local) / "corvanel";
  std::error_code error;
  std::filesystem::create_directories(state, error);
  if (error || !Writable(state)) return programDir;
  return state;
}

}  // namespace corvanel::app
