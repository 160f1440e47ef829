// The push log's files on Windows. Every handle shares reading, writing and
// deletion, so another process can read, append and replace the file while
// this one holds it. The lock is an exclusive byte-range lock on one byte far
// past any real data: Windows' range locks are mandatory, and a lock over the
// file's own bytes would make readers that do not take it fail.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "app/LogFile.h"
#include "text/Files.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace fs = std::filesystem;
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;  // the lock byte: no log grows this far

HANDLE ToHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

FileError Failure(FileError::Code code, std::string_view what, const fs::path& path, DWORD error) {
  return FileError{
      code, std::string(what) + " " + text::PathToUtf8(path) + ": " + text::SystemErrorText(error)};
}

HANDLE OpenFile(const fs::path& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// A device (NUL, CON) or a pipe at the log's name is refused, as on POSIX.
std::optional<FileError> RefuseIfNotAFile(HANDLE handle, FileError::Code code,
                                          std::string_view what, const fs::path& path) {
  if (GetFileType(handle) == FILE_TYPE_DISK) return std::nullopt;
  CloseHandle(handle);
  return FileError{code, std::string(what) + " " + text::PathToUtf8(path) + ": not a regular file"};
}

std::optional<FileState> StateOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  return FileState{{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
                   (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

Expected<LogFile, FileError> LogFile::OpenToRead(const fs::path& path) {
  const HANDLE handle = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return LogFile(kClosed, path);
    return Failure(FileError::Code::kCannotRead, "cannot read", path, error);
  }
  if (auto refused = RefuseIfNotAFile(handle, FileError::Code::kCannotRead, "cannot read", path)) {
    return *refused;
  }
  return LogFile(FromHandle(handle), path);
}

Expected<LogFile, FileError> LogFile::OpenToAppend(const fs::path& path) {
  const HANDLE handle = OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", path, GetLastError());
  }
  if (auto refused =
          RefuseIfNotAFile(handle, FileError::Code::kCannotWrite, "cannot write", path)) {
    return *refused;
  }
  return LogFile(FromHandle(handle), path);
}

// Windows' handles here write where their pointer stands: the same open.
Expected<LogFile, FileError> LogFile::OpenToRewrite(const fs::path& path) {
  return OpenToAppend(path);
}

Expected<LogFile, FileError> LogFile::CreateToAppend(const fs::path& path) {
  Expected<LogFile, FileError> file = OpenToAppend(path);
  // Emptied only once it is known to be a file.
  if (file) {
    const HANDLE handle = ToHandle(file->m_handle);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
      return Failure(FileError::Code::kCannotWrite, "cannot write", path, GetLastError());
    }
  }
  return file;
}

LogFile::LogFile(LogFile&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kClosed)), m_path(std::move(other.m_path)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kClosed) CloseHandle(ToHandle(m_handle));
    m_handle = std::exchange(other.m_handle, kClosed);
    m_path = std::move(other.m_path);
  }
  return *this;
}

LogFile::~LogFile() {
  if (m_handle == kClosed) return;
  // Unlocked before the close: a lock left to the close is let go only
  // when the system gets round to it.
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(ToHandle(m_handle), 0, 1, 0, &at);
  CloseHandle(ToHandle(m_handle));
}

std::optional<FileError> LogFile::Lock() {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(ToHandle(m_handle), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    return Failure(FileError::Code::kCannotLock, "cannot lock", m_path, GetLastError());
  }
  return std::nullopt;
}

void LogFile::Unlock() {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(ToHandle(m_handle), 0, 1, 0, &at);
}

FileState LogFile::State() const { return StateOfHandle(ToHandle(m_handle)).value_or(FileState{}); }

std::optional<FileError> LogFile::ReadFrom(std::uint64_t offset, std::string& out,
                                           std::uint64_t bound) const {
  if (m_handle == kClosed) return std::nullopt;
  char buffer[1 << 16];
  for (;;) {
    if (offset >= bound) {
      if (State().size <= bound) return std::nullopt;
      return FileError{FileError::Code::kTooLarge,
                       "cannot read " + text::PathToUtf8(m_path) + " whole: larger than " +
                           std::to_string(bound) + " bytes, the bound of a push log"};
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD room = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, bound - offset));
    if (!ReadFile(ToHandle(m_handle), buffer, room, &n, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return std::nullopt;
      return Failure(FileError::Code::kCannotRead, "cannot read", m_path, error);
    }
    if (n == 0) return std::nullopt;
    out.append(buffer, n);
    offset += n;
  }
}

std::optional<FileError> LogFile::Append(std::string_view bytes) {
  const HANDLE handle = ToHandle(m_handle);
  const std::uint64_t before = State().size;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(before);
  if (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) &&
      text::detail::WriteAll(m_handle, bytes)) {
    return std::nullopt;
  }
  const DWORD error = GetLastError();
  // Only this process writes while it holds the lock, so the end it had is
  // where its bytes began.
  if (State().size > before && SetFilePointerEx(handle, end, nullptr, FILE_BEGIN)) {
    SetEndOfFile(handle);
  }
  return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, error);
}

std::optional<FileError> LogFile::Reserve(std::uint64_t bytes) {
  if (bytes == 0) return std::nullopt;
  // The allocation size reaches past the end while this handle stays open,
  // which it does until the entries are appended.
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(State().size + bytes);
  if (SetFileInformationByHandle(ToHandle(m_handle), FileAllocationInfo, &allocation,
                                 sizeof allocation)) {
    return std::nullopt;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_CALL_NOT_IMPLEMENTED) {
    return std::nullopt;
  }
  return Failure(FileError::Code::kCannotWrite, "cannot reserve room in", m_path, error);
}

std::optional<FileError> LogFile::Rewrite(std::string_view bytes) {
  const HANDLE handle = ToHandle(m_handle);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) ||
      !text::detail::WriteAll(m_handle, bytes) || !SetEndOfFile(handle)) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, GetLastError());
  }
  return std::nullopt;
}

std::optional<FileError> LogFile::Sync() {
  if (FlushFileBuffers(ToHandle(m_handle))) return std::nullopt;
  DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    // A handle opened to read cannot flush; the file's data is the same
    // through a handle that may write.
    const HANDLE writer = OpenFile(m_path, GENERIC_WRITE, OPEN_EXISTING);
    if (writer != INVALID_HANDLE_VALUE) {
      const bool flushed = FlushFileBuffers(writer);
      error = GetLastError();
      CloseHandle(writer);
      if (flushed) return std::nullopt;
    }
  }
  return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, error);
}

std::optional<FileState> StateOf(const fs::path& path) {
  const HANDLE handle = OpenFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileState> state = StateOfHandle(handle);
  CloseHandle(handle);
  return state;
}

namespace detail {

bool ProcessAlive(long pid) {
  if (pid <= 0) return true;  // not a PID this program writes; leave the file
  if (static_cast<DWORD>(pid) == GetCurrentProcessId()) return true;
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "localhost";
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string host(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), host.data(), bytes, nullptr,
                      nullptr);
  for (char& c : host) {
    if (c == ' ') c = '_';
  }
  return host;
}

// Making a symbolic link takes a privilege on Windows that a planter seldom
// has; links are followed as the system resolves them.
std::optional<text::Utf8Text> LinkRefusal(const fs::path&) { return std::nullopt; }

}  // namespace detail
}  // namespace corvanel::app
