#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "text/Text.h"

// What the command line needs from its process, one file per platform
// (Process_posix.cpp, Process_win32.cpp): its arguments and environment in
// UTF-8, its own folder, the console, and a stop on Ctrl+C.
namespace corvanel::cli {

// The arguments after the program's name, in UTF-8.
std::vector<text::Utf8Text> ProcessArguments(int argc, char** argv);

// An environment variable in UTF-8; nullopt when it is not set.
std::optional<text::Utf8Text> EnvironmentVariable(std::string_view name);

// The folder that holds the executable (the working folder when the system
// does not tell).
std::filesystem::path ProgramDir();

// Makes the console take and show UTF-8 where it must be told so.
void UseUtf8Console();

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

// What users other than the owner may do with a file that holds a secret:
// read it, change it, or put a file of their own in its place (they may
// write its folder). POSIX modes; Windows leaves this to the access lists
// and says none.
struct FileExposure {
  bool othersRead = false;
  bool othersWrite = false;
  bool folderWritable = false;
  std::filesystem::path folder;  // the file's folder, as the system names it
};
FileExposure ExposureOf(const std::filesystem::path& file);

// Whether a write of this thread's just met a closed pipe (SIGPIPE, which
// InterruptStop keeps from ending the process); the signal is taken. Always
// false on Windows, which has no such signal.
bool TakeBrokenPipeSignal();

// While it lives, Ctrl+C (and on POSIX SIGTERM, SIGHUP and a SIGPIPE sent to
// the process) asks `stop` to stop the run with 128 + the signal's number;
// a second one ends the process at once (the push log is appended entry by
// entry and replaced atomically, so it stays whole either way). A write to a
// closed pipe no longer ends the process: the write fails instead. Construct
// it before any other thread starts.
class InterruptStop {
 public:
  explicit InterruptStop(RunStop& stop);
  ~InterruptStop();
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

 private:
  struct State;
  State* m_state;
};

}  // namespace corvanel::cli
