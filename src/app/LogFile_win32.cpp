// The push log's files on Windows. Every handle shares reading, writing and
// deletion, so another process can read, append and replace the file while
// this one holds it. The lock is an exclusive byte-range lock on one byte far
// past any real data: Windows' range locks are mandatory, and a lock over the
// file's own bytes would make readers that do not take it fail.
#include <windows.h>

#include <atomic>
#include <utility>

#include "app/LogFile.h"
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

std::string SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr,
                        nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "system error " + std::to_string(error);
  return text;
}

FileError Failure(FileError::Code code, std::string_view what, const fs::path& path, DWORD error) {
  return FileError{code,
                   std::string(what) + " " + text::PathToUtf8(path) + ": " + SystemMessage(error)};
}

HANDLE OpenFile(const fs::path& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool WriteAll(HANDLE handle, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 30));
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data() + written, chunk, &n, nullptr)) return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    written += n;
  }
  return true;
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
  return LogFile(FromHandle(handle), path);
}

Expected<LogFile, FileError> LogFile::OpenToAppend(const fs::path& path) {
  const HANDLE handle = OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", path, GetLastError());
  }
  return LogFile(FromHandle(handle), path);
}

Expected<LogFile, FileError> LogFile::CreateToAppend(const fs::path& path) {
  const HANDLE handle = OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", path, GetLastError());
  }
  return LogFile(FromHandle(handle), path);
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

FileState LogFile::State() const { return StateOfHandle(ToHandle(m_handle)).value_or(FileState{}); }

std::optional<FileError> LogFile::ReadFrom(std::uint64_t offset, std::string& out) const {
  if (m_handle == kClosed) return std::nullopt;
  char buffer[1 << 16];
  for (;;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!ReadFile(ToHandle(m_handle), buffer, sizeof buffer, &n, &at)) {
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
  if (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && WriteAll(handle, bytes)) {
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

std::optional<FileError> LogFile::Sync() {
  if (!FlushFileBuffers(ToHandle(m_handle))) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", m_path, GetLastError());
  }
  return std::nullopt;
}

std::optional<FileState> StateOf(const fs::path& path) {
  const HANDLE handle = OpenFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileState> state = StateOfHandle(handle);
  CloseHandle(handle);
  return state;
}

Expected<FileState, FileError> ReplaceFile(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const fs::path target = detail::FinalTarget(path);
  fs::path temporary = target;
  temporary +=
      text::PathFromUtf8(std::string(detail::kTemporaryMark) +
                         std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));

  const HANDLE handle = OpenFile(temporary, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) {
    return Failure(FileError::Code::kCannotWrite, "cannot write", path, GetLastError());
  }
  DWORD error = 0;
  if (!WriteAll(handle, bytes) || !FlushFileBuffers(handle)) error = GetLastError();
  std::optional<FileState> state = StateOfHandle(handle);
  CloseHandle(handle);
  if (error == 0 && !state) error = ERROR_READ_FAULT;
  if (error != 0) {
    DeleteFileW(temporary.c_str());
    return Failure(FileError::Code::kCannotWrite, "cannot write", path, error);
  }
  // A reader that opened the old file without sharing its deletion makes the
  // rename fail for a moment; try a few times before giving up.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      break;
    }
    error = GetLastError();
    if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      DeleteFileW(temporary.c_str());
      return Failure(FileError::Code::kCannotReplace, "cannot replace", path, error);
    }
    Sleep(25);
  }
  return *state;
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

}  // namespace detail
}  // namespace corvanel::app
