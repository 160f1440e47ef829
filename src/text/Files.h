#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "text/Expected.h"
#include "text/Text.h"

// Files as a careful program reads and replaces them, one file per platform
// (Files_posix.cpp, Files_win32.cpp): an input is a regular file read up to a
// bound, never a device or a pipe that could feed it without end or leave it
// waiting; a replaced file is written to a temporary file of its own, made
// new beside it, and renamed over the old one, which stays as it was when
// anything fails.
namespace corvanel::text {

struct FileProblem {
  enum class Code {
    kMissing,     // no file of that name
    kNotRegular,  // a folder, a device, a pipe: refused without reading
    kTooLarge,    // larger than the bound; nothing is returned
    kCannotRead,
    kCannotWrite,
    kCannotReplace  // written, but the rename over the old file failed
  };
  Code code = Code::kCannotRead;
  Utf8Text message;  // names the file, for a person
};

// The whole of the regular file `path` (symbolic links followed), if it
// holds at most `maxBytes` bytes. The open never waits: a pipe with no writer
// is refused like any other file that is not regular.
Expected<std::string, FileProblem> ReadInputFile(const std::filesystem::path& path,
                                                 std::uint64_t maxBytes);

// Why `path` is no regular file this program may read (missing, a folder, a
// device, a pipe, unreadable); nothing when it is one. Never waits, as
// ReadInputFile: for an input read as it arrives.
std::optional<FileProblem> InputFileProblem(const std::filesystem::path& path);

// What was written: the new file's identity and size.
struct WrittenFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
};

// Writes `bytes` to a new file "NAME.tmp-PID-N" in the folder of `path` (made
// with exclusive creation, so nothing planted at that name is written
// through), flushes it to the disk and renames it over `path` (a symbolic
// link there is replaced, not followed). On failure the temporary file is
// removed and whatever `path` held stays.
Expected<WrittenFile, FileProblem> ReplaceWholeFile(const std::filesystem::path& path,
                                                    std::string_view bytes);

// The system's own words for an error number: errno on POSIX, GetLastError()
// on Windows.
Utf8Text SystemErrorText(unsigned long error);

namespace detail {

// Writes all of `bytes` to an open file: a descriptor on POSIX, a HANDLE on
// Windows. False, with the system's error (errno, GetLastError) set, when the
// system refuses.
bool WriteAll(std::intptr_t handle, std::string_view bytes);

}  // namespace detail

// The mark between a replaced file's name and the process that writes its
// temporary file.
inline constexpr std::string_view kTemporaryMark = ".tmp-";

}  // namespace corvanel::text
