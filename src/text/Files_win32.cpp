// Inputs and replaced files on Windows. Every handle shares reading, writing
// and deletion, so other processes may hold the old file open while it is
// replaced.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "text/Files.h"
#include "text/Paths.h"

namespace corvanel::text {
namespace fs = std::filesystem;
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileRenameInfoEx, which these headers name only for newer targets.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

FileProblem Problem(FileProblem::Code code, const fs::path& path, std::string_view what) {
  return FileProblem{code, PathToUtf8(path) + ": " + std::string(what)};
}

FileProblem SystemProblem(FileProblem::Code code, const fs::path& path, DWORD error) {
  return Problem(code, path, SystemErrorText(error));
}

FileProblem TooLarge(const fs::path& path, std::uint64_t maxBytes) {
  return Problem(FileProblem::Code::kTooLarge, path,
                 "larger than " + std::to_string(maxBytes) + " bytes");
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : m_handle(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return m_handle; }
  void Close() {
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_handle;
};

}  // namespace

bool detail::WriteAll(std::intptr_t raw, std::string_view bytes) {
  const HANDLE handle = reinterpret_cast<HANDLE>(raw);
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

namespace {

// The rename that replaces a file other handles hold open, as POSIX's rename
// does: Windows 10 and later.
bool RenameOverOpenFile(const fs::path& from, const fs::path& to) {
  const HANDLE handle = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring name = to.wstring();
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  const bool renamed = SetFileInformationByHandle(handle, kFileRenameInfoEx, info,
                                                  static_cast<DWORD>(buffer.size())) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
  return renamed;
}

}  // namespace

Utf8Text SystemErrorText(unsigned long error) {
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

namespace {

// Opens `path` to read, a file on a disk only (no device, no pipe); the handle.
Expected<HANDLE, FileProblem> OpenInput(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Problem(FileProblem::Code::kNotRegular, path, "a folder, not a file");
  }
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return Problem(FileProblem::Code::kMissing, path, "no such file");
    }
    return SystemProblem(FileProblem::Code::kCannotRead, path, error);
  }
  // Devices (NUL, CON) and pipes are no files to read a list from.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Problem(FileProblem::Code::kNotRegular, path, "not a regular file");
  }
  return handle;
}

}  // namespace

std::optional<FileProblem> InputFileProblem(const fs::path& path) {
  Expected<HANDLE, FileProblem> opened = OpenInput(path);
  if (!opened) return opened.Error();
  CloseHandle(*opened);
  return std::nullopt;
}

Expected<std::string, FileProblem> ReadInputFile(const fs::path& path, std::uint64_t maxBytes) {
  Expected<HANDLE, FileProblem> opened = OpenInput(path);
  if (!opened) return opened.Error();
  Handle file(*opened);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) {
    return SystemProblem(FileProblem::Code::kCannotRead, path, GetLastError());
  }
  if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) return TooLarge(path, maxBytes);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[1 << 16];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return bytes;
      return SystemProblem(FileProblem::Code::kCannotRead, path, error);
    }
    if (n == 0) return bytes;
    if (bytes.size() + n > maxBytes) return TooLarge(path, maxBytes);
    bytes.append(buffer, n);
  }
}

Expected<WrittenFile, FileProblem> ReplaceWholeFile(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  fs::path temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  // A name that is taken (a planted file, a killed process's leftover) is
  // passed over for the next.
  for (int attempt = 0; created == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    temporary = path;
    temporary += PathFromUtf8(std::string(kTemporaryMark) + std::to_string(GetCurrentProcessId()) +
                              "-" + std::to_string(counter++));
    created =
        CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const DWORD error = GetLastError();
    if (created == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
        error != ERROR_ALREADY_EXISTS) {
      return SystemProblem(FileProblem::Code::kCannotWrite, path, error);
    }
  }
  if (created == INVALID_HANDLE_VALUE) {
    return SystemProblem(FileProblem::Code::kCannotWrite, path, ERROR_FILE_EXISTS);
  }
  Handle file(created);
  DWORD error = 0;
  if (!detail::WriteAll(reinterpret_cast<std::intptr_t>(file.Get()), bytes) ||
      !FlushFileBuffers(file.Get()))
    error = GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (error == 0 && !GetFileInformationByHandle(file.Get(), &info)) error = GetLastError();
  file.Close();
  if (error != 0) {
    DeleteFileW(temporary.c_str());
    return SystemProblem(FileProblem::Code::kCannotWrite, path, error);
  }
  // A reader that opened the old file without sharing its deletion makes the
  // rename fail for a moment; try a few times before giving up.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(temporary.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
        RenameOverOpenFile(temporary, path)) {
      break;
    }
    error = GetLastError();
    if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      DeleteFileW(temporary.c_str());
      return SystemProblem(FileProblem::Code::kCannotReplace, path, error);
    }
    Sleep(25);
  }
  return WrittenFile{info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                     (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

}  // namespace corvanel::text
