#pragma once

#include <QUrl>
#include <functional>
#include <string>

#include "window/MessageBoxes.h"

namespace corvanel::gui {

// The start-up update prompt as a message box (information icon, Yes and No,
// the default title), and the browser that opens the download address.
class DesktopUpdatePrompt final : public window::DesktopUpdatePrompt {
 public:
  // `openUrl` empty: the desktop's default browser.
  explicit DesktopUpdatePrompt(std::function<void(const QUrl&)> openUrl = {});

 private:
  window::MessageBoxResult Show(const window::MessageBoxRequest& box) override;
  void Open(const std::string& utf8Address) override;

  std::function<void(const QUrl&)> m_openUrl;
};

}  // namespace corvanel::gui
