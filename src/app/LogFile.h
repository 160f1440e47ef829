#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "text/Expected.h"
#include "text/Text.h"

// What the push log needs from the platform: a file read from an offset and
// appended to under an exclusive lock that every process of the program takes,
// room reserved on the disk before it is needed, a whole file replaced
// atomically, and the clean-up of temporary files that a killed process left.
// Only regular files are opened (never a device or a pipe, and without waiting
// for one), and a symbolic link only where no other user could have planted
// it. The POSIX backend (flock, fallocate, fdatasync) lives in
// LogFile_posix.cpp, the Windows one (LockFileEx, the allocation size,
// FlushFileBuffers) in LogFile_win32.cpp; LogFile.cpp holds what they share.
namespace corvanel::app {

struct FileError {
  // kTooLarge: a read reached its bound; what lies beyond was not read.
  enum class Code { kCannotRead, kCannotWrite, kCannotReplace, kCannotLock, kTooLarge };
  Code code;
  text::Utf8Text message;  // names the file, for a person
};

// Equal identities are the same file on disk, whatever name led to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileState {
  FileIdentity identity;
  std::uint64_t size = 0;
};

class LogFile {
 public:
  // Opens `path` for reading. A missing file gives a closed LogFile (nothing
  // to read); a folder, a device, a pipe or an unreadable file is an error,
  // and so is a symbolic link that the rule below does not let it follow.
  //
  // The rule for symbolic links: a link is followed only when this user made
  // it and the file it leads to lies in a folder that no other user can write
  // (on POSIX: not writable by the folder's group or by others). A link that
  // someone else planted, or one into a shared folder, is refused with a
  // message that says so.
  static Expected<LogFile, FileError> OpenToRead(const std::filesystem::path& path);

  // Opens `path` for reading and appending, creating it when it is missing;
  // the same rule.
  static Expected<LogFile, FileError> OpenToAppend(const std::filesystem::path& path);

  // Creates `path`, or empties it when it exists, for appending; the same rule.
  static Expected<LogFile, FileError> CreateToAppend(const std::filesystem::path& path);

  // Opens `path` for reading and rewriting in place (Rewrite), creating it
  // when it is missing; the same rule.
  static Expected<LogFile, FileError> OpenToRewrite(const std::filesystem::path& path);

  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();  // closing ends the lock

  bool IsOpen() const { return m_handle != kClosed; }

  // Waits until no other holder of the lock is left, then holds it until
  // Unlock or until the file is closed.
  std::optional<FileError> Lock();
  void Unlock();

  FileState State() const;

  // Adds the file's bytes from `offset` up to its end, or up to the offset
  // `bound` where the file is longer (then kTooLarge), to `out`. On a read
  // error what was read before it stays in `out`.
  static constexpr std::uint64_t kNoBound = ~std::uint64_t{0};
  std::optional<FileError> ReadFrom(std::uint64_t offset, std::string& out,
                                    std::uint64_t bound = kNoBound) const;

  // Writes `bytes` at the end with one write in append mode. When the write
  // stops short, the file is cut back to its former end, so a failed append
  // leaves no half entry where the system allows it.
  std::optional<FileError> Append(std::string_view bytes);

  // Makes sure the disk has room for `bytes` more at the end of the file
  // without changing its size, so that appends of that much cannot fail for
  // want of space. A file system that cannot reserve is taken as it is.
  std::optional<FileError> Reserve(std::uint64_t bytes);

  // Makes the file hold exactly `bytes` (a small file rewritten in place,
  // under the lock; opened by OpenToRewrite).
  std::optional<FileError> Rewrite(std::string_view bytes);

  // Flushes the file's data to the disk.
  std::optional<FileError> Sync();

 private:
  // A file descriptor, or a Windows HANDLE.
  using Handle = std::intptr_t;
  static constexpr Handle kClosed = -1;

  LogFile(Handle handle, std::filesystem::path path) : m_handle(handle), m_path(std::move(path)) {}

  Handle m_handle = kClosed;
  std::filesystem::path m_path;
};

// The file at `path`, following symbolic links; nothing when there is no
// regular file there.
std::optional<FileState> StateOf(const std::filesystem::path& path);

// Writes `bytes` to a new file beside `path` (beside the target of a symbolic
// link that LogFile's rule follows; the link stays a link), flushes it to
// disk and renames it over the old file, so readers see the old or the new
// file whole. Gives the new file's state.
Expected<FileState, FileError> ReplaceFile(const std::filesystem::path& path,
                                           std::string_view bytes);

// Removes the temporary files "NAME.tmp-PID-N" that ReplaceFile leaves when
// its process is killed: those in `directory` whose NAME ends with
// `nameSuffix` and whose PID is no running process. Failures are passed over.
void RemoveStaleTemporaries(const std::filesystem::path& directory, std::string_view nameSuffix);

// Shared by the platform files.
namespace detail {

// The file a chain of symbolic links at `path` ends at (the path itself when
// it is no link), so a replacement keeps the links.
std::filesystem::path FinalTarget(std::filesystem::path path);

// The PID of "….tmp-PID-N", or nothing when the name has another form.
std::optional<long> TemporaryOwner(std::string_view name, std::string_view nameSuffix);

// Whether the process `pid` (or a process the system will not tell about) runs.
bool ProcessAlive(long pid);

long CurrentProcessId();
// This machine's name, without blanks: claims of processes on other machines
// sharing the folder cannot be checked for life, only for age.
std::string HostName();

// Why the symbolic link at `path` may not be followed (LogFile's rule), or
// nothing when it may.
std::optional<text::Utf8Text> LinkRefusal(const std::filesystem::path& path);

}  // namespace detail

}  // namespace corvanel::app
