#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "text/Files.h"
#include "text/Paths.h"

namespace corvanel::text {
namespace fs = std::filesystem;
namespace {

FileProblem Problem(FileProblem::Code code, const fs::path& path, std::string_view what) {
  return FileProblem{code, PathToUtf8(path) + ": " + std::string(what)};
}

FileProblem SystemProblem(FileProblem::Code code, const fs::path& path, int error) {
  return Problem(code, path, SystemErrorText(static_cast<unsigned long>(error)));
}

FileProblem TooLarge(const fs::path& path, std::uint64_t maxBytes) {
  return Problem(FileProblem::Code::kTooLarge, path,
                 "larger than " + std::to_string(maxBytes) + " bytes");
}

}  // namespace

bool detail::WriteAll(std::intptr_t descriptor, std::string_view bytes) {
  const int handle = static_cast<int>(descriptor);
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

namespace {

class Descriptor {
 public:
  explicit Descriptor(int handle) : m_handle(handle) {}
  ~Descriptor() {
    if (m_handle >= 0) close(m_handle);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return m_handle; }
  // Closes now, for the error a close may report.
  int Close() {
    const int result = close(m_handle);
    m_handle = -1;
    return result;
  }

 private:
  int m_handle;
};

}  // namespace

Utf8Text SystemErrorText(unsigned long error) { return std::strerror(static_cast<int>(error)); }

namespace {

// Opens `path` to read, a regular file only, without waiting on a pipe; the
// descriptor and its size.
Expected<std::pair<int, std::uint64_t>, FileProblem> OpenInput(const fs::path& path) {
  int handle;
  do {
    handle = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    if (errno == ENOENT) return Problem(FileProblem::Code::kMissing, path, "no such file");
    return SystemProblem(FileProblem::Code::kCannotRead, path, errno);
  }
  struct stat info {};
  if (fstat(handle, &info) != 0) {
    const int error = errno;
    close(handle);
    return SystemProblem(FileProblem::Code::kCannotRead, path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(handle);
    return Problem(FileProblem::Code::kNotRegular, path,
                   S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file");
  }
  (void)fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
  return std::pair{handle, static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace

std::optional<FileProblem> InputFileProblem(const fs::path& path) {
  Expected<std::pair<int, std::uint64_t>, FileProblem> opened = OpenInput(path);
  if (!opened) return opened.Error();
  close(opened->first);
  return std::nullopt;
}

Expected<std::string, FileProblem> ReadInputFile(const fs::path& path, std::uint64_t maxBytes) {
  Expected<std::pair<int, std::uint64_t>, FileProblem> opened = OpenInput(path);
  if (!opened) return opened.Error();
  const int handle = opened->first;
  Descriptor file(handle);
  if (opened->second > maxBytes) return TooLarge(path, maxBytes);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(opened->second));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(handle, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemProblem(FileProblem::Code::kCannotRead, path, errno);
    if (n == 0) return bytes;
    // A file that grows while it is read is held to the same bound.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return TooLarge(path, maxBytes);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

Expected<WrittenFile, FileProblem> ReplaceWholeFile(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  // The new file keeps the old one's permissions (private until then); a
  // first one gets the usual, less what the umask takes away.
  struct stat old {};
  const bool replacing = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  fs::path temporary;
  int handle = -1;
  // A name that is taken (by a planted file or link, or a killed process's
  // leftover) is passed over for the next.
  for (int attempt = 0; handle < 0 && attempt < 100; ++attempt) {
    temporary = path;
    temporary +=
        std::string(kTemporaryMark) + std::to_string(getpid()) + "-" + std::to_string(counter++);
    do {
      handle = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    replacing ? 0600 : 0644);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0 && errno != EEXIST) {
      return SystemProblem(FileProblem::Code::kCannotWrite, path, errno);
    }
  }
  if (handle < 0) return SystemProblem(FileProblem::Code::kCannotWrite, path, EEXIST);

  Descriptor file(handle);
  int error = 0;
  if ((replacing && fchmod(handle, old.st_mode & 07777) != 0) || !detail::WriteAll(handle, bytes) ||
      fsync(handle) != 0) {
    error = errno;
  }
  struct stat info {};
  if (error == 0 && fstat(handle, &info) != 0) error = errno;
  if (file.Close() != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return SystemProblem(FileProblem::Code::kCannotWrite, path, error);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    unlink(temporary.c_str());
    return SystemProblem(FileProblem::Code::kCannotReplace, path, error);
  }
  // The new name must outlast a power loss too.
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    (void)fsync(directory);
    close(directory);
  }
  return WrittenFile{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace corvanel::text
