#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/BuildSettings.h"
#include "app/PushLogFolder.h"
#include "win32/DemoRun.h"
#include "win32/DesktopUpdatePrompt.h"
#include "win32/InputMemory.h"
#include "win32/MessageBox.h"
#include "win32/Program.h"
#include "win32/WideText.h"

namespace {

using corvanel::win32::StartUpSettings;

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  const std::wstring wideName = corvanel::win32::WideFromUtf8(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
  return corvanel::win32::Utf8FromWide(value);
}

// The build settings, injected here and nowhere else.
StartUpSettings SettingsFromBuild() {
  namespace build = corvanel::build;
  StartUpSettings settings;
  corvanel::window::ApplyBuildValues(
      {build::kVersionNumber, build::kUpdateHost, build::kSupportContact, build::kSubmitEndpoint,
       build::kMakerSiteName, build::kMakerSiteAddress},
      EnvironmentVariable, settings, settings.window);
  settings.pushLogFolder =
      corvanel::app::DefaultPushLogFolder(corvanel::win32::ProgramFolder(), EnvironmentVariable);
  return settings;
}

std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; list != nullptr && i < count; ++i) arguments.emplace_back(list[i]);
  LocalFree(list);
  return arguments;
}

constexpr char kUsage[] =
    "corvanel [--demo [READY_FILE]]\r\n\r\n"
    "--demo: push the built-in sample site to a stand-in interface on 127.0.0.1 in the "
    "window; with READY_FILE, make that file once the run has ended and close the window "
    "once it is removed again.";

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::vector<std::wstring> arguments = Arguments();
  StartUpSettings settings = SettingsFromBuild();
  if (!arguments.empty()) {
    if (arguments[0] == L"--demo" && arguments.size() <= 2) {
      const std::filesystem::path ready =
          arguments.size() == 2 ? std::filesystem::path(arguments[1]) : std::filesystem::path();
      return corvanel::win32::RunDemo(ready, std::move(settings.window));
    }
    corvanel::win32::ShowMessageBox({kUsage,
                                     arguments[0] == L"--help"
                                         ? corvanel::win32::MessageBoxFlags::kExclamationOk
                                         : corvanel::win32::MessageBoxFlags::kStopOk,
                                     std::nullopt});
    return arguments[0] == L"--help" ? 0 : 2;
  }
  settings.window.memory = std::make_shared<corvanel::win32::InputMemory>(L"Corvanel");
  corvanel::win32::DesktopUpdatePrompt prompt;
  return corvanel::win32::RunProgram(std::move(settings), prompt);
}
