#pragma once

#include <functional>
#include <string>

#include "window/MessageBoxes.h"

namespace corvanel::win32 {

// The start-up update prompt as the platform's message box (information
// icon, Yes and No, the default title), and the shell's "open" on the
// download address.
class DesktopUpdatePrompt final : public window::DesktopUpdatePrompt {
 public:
  // `openUrl` empty: the shell's "open".
  explicit DesktopUpdatePrompt(std::function<void(const std::wstring&)> openUrl = {});

 private:
  window::MessageBoxResult Show(const window::MessageBoxRequest& box) override;
  void Open(const std::string& utf8Address) override;

  std::function<void(const std::wstring&)> m_openUrl;
};

}  // namespace corvanel::win32
