#include "app/LogFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "text/Files.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace fs = std::filesystem;
namespace {

FileError Failure(FileError::Code code, std::string_view what, const fs::path& path, int error) {
  return FileError{code, std::string(what) + " " + text::PathToUtf8(path) + ": " +
                             text::SystemErrorText(static_cast<unsigned long>(error))};
}

FileState StateFrom(const struct stat& info) {
  return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          static_cast<std::uint64_t>(info.st_size)};
}

int OpenFile(const fs::path& path, int flags) {
  int handle;
  do {
    handle = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Opens `path` as LogFile's rules allow: a symbolic link only where
// LinkRefusal has nothing against it, a regular file only, and never a wait
// for a pipe's other end. Gives -1 for a missing file when `flags` do not
// create one.
Expected<int, FileError> OpenCarefully(const fs::path& path, int flags, FileError::Code code,
                                       std::string_view what) {
  int handle = OpenFile(path, flags | O_NOFOLLOW | O_NONBLOCK);
  if (handle < 0 && errno == ELOOP) {
    if (std::optional<text::Utf8Text> refusal = detail::LinkRefusal(path)) {
      return FileError{code, std::string(what) + " " + text::PathToUtf8(path) + ": " + *refusal};
    }
    handle = OpenFile(path, flags | O_NONBLOCK);
  }
  if (handle < 0) {
    if (errno == ENOENT && (flags & O_CREAT) == 0) return -1;
    // A pipe that no one reads cannot be opened to write without waiting.
    if (errno == ENXIO || errno == EISDIR) {
      return FileError{code, std::string(what) + " " + text::PathToUtf8(path) + ": " +
                                 (errno == EISDIR ? "a folder, not a file" : "not a regular file")};
    }
    return Failure(code, what, path, errno);
  }
  struct stat info {};
  if (fstat(handle, &info) != 0) {
    const int error = errno;
    close(handle);
    return Failure(code, what, path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(handle);
    return FileError{code,
                     std::string(what) + " " + text::PathToUtf8(path) + ": " +
                         (S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file")};
  }
  (void)fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
  return handle;
}

}  // namespace

Expected<LogFile, FileError> LogFile::OpenToRead(const fs::path& path) {
  Expected<int, FileError> handle =
      OpenCarefully(path, O_RDONLY, FileError::Code::kCannotRead, "cannot read");
  if (!handle) return handle.Error();
  return LogFile(*handle, path);
}

Expected<LogFile, FileError> LogFile::OpenToAppend(const fs::path& path) {
  Expected<int, FileError> handle = OpenCarefully(path, O_RDWR | O_APPEND | O_CREAT,
                                                  FileError::Code::kCannotWrite, "cannot write");
  if (!handle) return handle.Error();
  return LogFile(*handle, path);
}

Expected<LogFile, FileError> LogFile::OpenToRewrite(const fs::path& path) {
  Expected<int, FileError> handle =
      OpenCarefully(path, O_RDWR | O_CREAT, FileError::Code::kCannotWrite, "cannot write");
  if (!handle) return handle.Error();
  return LogFile(*handle, path);
}

Expected<LogFile, FileError> LogFile::CreateToAppend(const fs::path& path) {
  Expected<LogFile, FileError> file = OpenToAppend(path);
  // Emptied only once it is known to be a regular file this program may write.
  if (file && ftruncate(static_cast<int>(file->m_handle), 0) != 0) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", path, errno);
  }
  return file;
}

LogFile::LogFile(LogFile&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)), m_path(std::move(other.m_path)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    if (m_handle >= 0) close(m_handle);
    m_handle = std::exchange(other.m_handle, -1);
    m_path = std::move(other.m_path);
  }
  return *this;
}

LogFile::~LogFile() {
  if (m_handle >= 0) close(m_handle);
}

std::optional<FileError> LogFile::Lock() {
  while (flock(static_cast<int>(m_handle), LOCK_EX) != 0) {
    if (errno != EINTR) return Failure(FileError::Code::kCannotLock, "cannot lock", m_path, errno);
  }
  return std::nullopt;
}

void LogFile::Unlock() { (void)flock(static_cast<int>(m_handle), LOCK_UN); }

FileState LogFile::State() const {
  struct stat info {};
  if (fstat(m_handle, &info) != 0) return {};
  return StateFrom(info);
}

std::optional<FileError> LogFile::ReadFrom(std::uint64_t offset, std::string& out,
                                           std::uint64_t bound) const {
  if (m_handle < 0) return std::nullopt;
  char buffer[1 << 16];
  for (;;) {
    if (offset >= bound) {
      const std::uint64_t size = State().size;
      if (size <= bound) return std::nullopt;
      return FileError{FileError::Code::kTooLarge,
                       "cannot read " + text::PathToUtf8(m_path) + " whole: larger than " +
                           std::to_string(bound) + " bytes, the bound of a push log"};
    }
    const std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, bound - offset));
    const ssize_t n = pread(static_cast<int>(m_handle), buffer, room, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure(FileError::Code::kCannotRead, "cannot read", m_path, errno);
    if (n == 0) return std::nullopt;
    out.append(buffer, static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

std::optional<FileError> LogFile::Append(std::string_view bytes) {
  const std::uint64_t before = State().size;
  if (text::detail::WriteAll(m_handle, bytes)) return std::nullopt;
  const int error = errno;
  // Only this process writes while it holds the lock, so the end it had is
  // where its bytes began.
  if (State().size > before && ftruncate(m_handle, static_cast<off_t>(before)) != 0) {
    // Nothing more to do: the failure below is what the caller hears of.
  }
  return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, error);
}

std::optional<FileError> LogFile::Reserve(std::uint64_t bytes) {
  if (bytes == 0) return std::nullopt;
  const std::uint64_t end = State().size;
  int result;
  do {
    result = fallocate(static_cast<int>(m_handle), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(end),
                       static_cast<off_t>(bytes));
  } while (result != 0 && errno == EINTR);
  // A file system that cannot reserve (or a kernel without fallocate) leaves
  // the appends to find out; nothing better can be known beforehand.
  if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return std::nullopt;
  return Failure(FileError::Code::kCannotWrite, "cannot reserve room in", m_path, errno);
}

std::optional<FileError> LogFile::Rewrite(std::string_view bytes) {
  // Written over in place, then cut to its new length: emptying it first
  // would give its pages back to the system and take them again each time.
  const int handle = static_cast<int>(m_handle);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = pwrite(handle, bytes.data() + written, bytes.size() - written,
                             static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, n < 0 ? errno : EIO);
    }
    written += static_cast<std::size_t>(n);
  }
  if (State().size != bytes.size() && ftruncate(handle, static_cast<off_t>(bytes.size())) != 0) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, errno);
  }
  return std::nullopt;
}

std::optional<FileError> LogFile::Sync() {
  if (fdatasync(m_handle) != 0) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, errno);
  }
  return std::nullopt;
}

namespace detail {

bool ProcessAlive(long pid) {
  if (pid <= 0) return true;  // not a PID this program writes; leave the file
  if (pid == static_cast<long>(getpid())) return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string host(name);
  for (char& c : host) {
    if (c == ' ' || c == '\n' || c == '\r') c = '_';
  }
  return host;
}

std::optional<text::Utf8Text> LinkRefusal(const fs::path& path) {
  fs::path at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    if (link.st_uid != geteuid()) {
      return "a symbolic link made by another user (" + text::PathToUtf8(at) +
             "), which is not followed";
    }
    std::error_code error;
    const fs::path next = fs::read_symlink(at, error);
    if (error) break;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  if (at == path) return std::nullopt;
  // Where other users may write, the file at the end of the link could be
  // replaced by theirs.
  const fs::path folder = at.parent_path().empty() ? fs::path(".") : at.parent_path();
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "a symbolic link into a folder that other users can write (" + text::PathToUtf8(folder) +
           "), which is not followed";
  }
  return std::nullopt;
}

}  // namespace detail

std::optional<FileState> StateOf(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return StateFrom(info);
}

}  // namespace corvanel::app
