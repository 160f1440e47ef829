#pragma once

#include <functional>
#include <string>

#include "text/Text.h"
#include "update/VersionCheck.h"

namespace corvanel::win32 {

// The start-up update prompt as the platform's message box (information
// icon, Yes and No, the default title), and the shell's "open" on the
// download address.
class DesktopUpdatePrompt final : public update::UpdatePrompt {
 public:
  // `openUrl` empty: the shell's "open".
  explicit DesktopUpdatePrompt(std::function<void(const std::wstring&)> openUrl = {});

  bool AskToUpdate(const text::Text& message) override;
  void OpenAddress(const std::string& utf8Address) override;

 private:
  std::function<void(const std::wstring&)> m_openUrl;
};

}  // namespace corvanel::win32
