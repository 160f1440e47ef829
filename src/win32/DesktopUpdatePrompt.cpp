#include "win32/DesktopUpdatePrompt.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <utility>

#include "win32/MessageBox.h"
#include "win32/WideText.h"

namespace corvanel::win32 {

DesktopUpdatePrompt::DesktopUpdatePrompt(std::function<void(const std::wstring&)> openUrl)
    : m_openUrl(std::move(openUrl)) {}

window::MessageBoxResult DesktopUpdatePrompt::Show(const window::MessageBoxRequest& box) {
  return ShowMessageBox(box);
}

void DesktopUpdatePrompt::Open(const std::string& utf8Address) {
  const std::wstring address = WideFromUtf8(utf8Address);
  if (m_openUrl) {
    m_openUrl(address);
  } else {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

}  // namespace corvanel::win32
