#include <windows.h>
// After windows.h, which they build on.
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "cli/Process.h"
#include "text/Paths.h"

namespace corvanel::cli {
namespace {

text::Utf8Text ToUtf8(const wchar_t* wide, int length = -1) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  text::Utf8Text utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), size, nullptr, nullptr);
  if (length < 0) utf8.pop_back();  // the terminating zero
  return utf8;
}

std::wstring ToWide(std::string_view utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// The console calls the handler on a thread of its own, so the stop can be
// asked there directly.
RunStop* g_stop = nullptr;
std::atomic<int> g_received{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  if (++g_received > 1) std::_Exit(kExitStopped);
  g_stop->Ask(kExitStopped);
  return TRUE;
}

}  // namespace

// The narrow arguments are in the ANSI code page; the wide ones are whole.
std::vector<text::Utf8Text> ProcessArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<text::Utf8Text> args;
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(ToUtf8(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  return args;
}

std::optional<text::Utf8Text> EnvironmentVariable(std::string_view name) {
  const wchar_t* value = _wgetenv(ToWide(name).c_str());
  if (value == nullptr) return std::nullopt;
  return ToUtf8(value);
}

std::filesystem::path ProgramDir() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      std::error_code error;
      return std::filesystem::current_path(error);
    }
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

void UseUtf8Console() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

FileExposure ExposureOf(const std::filesystem::path&) { return {}; }

struct InterruptStop::State {};

bool TakeBrokenPipeSignal() { return false; }

InterruptStop::InterruptStop(RunStop& stop) : m_state(nullptr) {
  g_stop = &stop;
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

InterruptStop::~InterruptStop() { SetConsoleCtrlHandler(&OnConsoleControl, FALSE); }

}  // namespace corvanel::cli
