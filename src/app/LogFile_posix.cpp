#include "app/LogFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "text/Paths.h"

namespace corvanel::app {
namespace fs = std::filesystem;
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

FileError Failure(FileError::Code code, std::string_view what, const fs::path& path, int error) {
  return FileError{code,
                   std::string(what) + " " + text::PathToUtf8(path) + ": " + ErrnoText(error)};
}

FileState StateFrom(const struct stat& info) {
  return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          static_cast<std::uint64_t>(info.st_size)};
}

int OpenFile(const fs::path& path, int flags) {
  int handle;
  do {
    handle = open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Writes all of `bytes`; false with errno set when the system refuses.
bool WriteAll(int handle, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Expected<LogFile, FileError> LogFile::OpenToRead(const fs::path& path) {
  const int handle = OpenFile(path, O_RDONLY);
  if (handle < 0) {
    if (errno == ENOENT) return LogFile(-1, path);
    return Failure(FileError::Code::kCannotRead, "cannot read", path, errno);
  }
  struct stat info {};
  if (fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(handle);
    return Failure(FileError::Code::kCannotRead, "cannot read", path, EISDIR);
  }
  return LogFile(handle, path);
}

Expected<LogFile, FileError> LogFile::OpenToAppend(const fs::path& path) {
  const int handle = OpenFile(path, O_RDWR | O_APPEND | O_CREAT);
  if (handle < 0) return Failure(FileError::Code::kCannotWrite, "cannot write", path, errno);
  return LogFile(handle, path);
}

Expected<LogFile, FileError> LogFile::CreateToAppend(const fs::path& path) {
  const int handle = OpenFile(path, O_RDWR | O_APPEND | O_CREAT | O_TRUNC);
  if (handle < 0) return Failure(FileError::Code::kCannotWrite, "cannot write", path, errno);
  return LogFile(handle, path);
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
  while (flock(m_handle, LOCK_EX) != 0) {
    if (errno != EINTR) return Failure(FileError::Code::kCannotLock, "cannot lock", m_path, errno);
  }
  return std::nullopt;
}

FileState LogFile::State() const {
  struct stat info {};
  if (fstat(m_handle, &info) != 0) return {};
  return StateFrom(info);
}

std::optional<FileError> LogFile::ReadFrom(std::uint64_t offset, std::string& out) const {
  if (m_handle < 0) return std::nullopt;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = pread(m_handle, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure(FileError::Code::kCannotRead, "cannot read", m_path, errno);
    if (n == 0) return std::nullopt;
    out.append(buffer, static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

std::optional<FileError> LogFile::Append(std::string_view bytes) {
  const std::uint64_t before = State().size;
  if (WriteAll(m_handle, bytes)) return std::nullopt;
  const int error = errno;
  // Only this process writes while it holds the lock, so the end it had is
  // where its bytes began.
  if (State().size > before) (void)ftruncate(m_handle, static_cast<off_t>(before));
  return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, error);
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

}  // namespace detail

std::optional<FileState> StateOf(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return StateFrom(info);
}

Expected<FileState, FileError> ReplaceFile(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const fs::path target = detail::FinalTarget(path);
  fs::path temporary = target;
  temporary += std::string(detail::kTemporaryMark) + std::to_string(getpid()) + "-" +
               std::to_string(counter++);

  const int handle = OpenFile(temporary, O_WRONLY | O_CREAT | O_TRUNC);
  if (handle < 0) return Failure(FileError::Code::kCannotWrite, "cannot write", path, errno);
  int error = 0;
  if (!WriteAll(handle, bytes) || fsync(handle) != 0) error = errno;
  struct stat info {};
  if (error == 0 && fstat(handle, &info) != 0) error = errno;
  if (close(handle) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return Failure(FileError::Code::kCannotWrite, "cannot write", path, error);
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    unlink(temporary.c_str());
    return Failure(FileError::Code::kCannotReplace, "cannot replace", path, error);
  }
  // The new name must outlast a power loss too.
  const int folder =
      OpenFile(target.parent_path().empty() ? "." : target.parent_path(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    (void)fsync(folder);
    close(folder);
  }
  return StateFrom(info);
}

}  // namespace corvanel::app
