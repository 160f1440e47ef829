#include "gui/DesktopUpdatePrompt.h"

#include <QDesktopServices>
#include <utility>

#include "gui/MessageBox.h"

namespace corvanel::gui {

DesktopUpdatePrompt::DesktopUpdatePrompt(std::function<void(const QUrl&)> openUrl)
    : m_openUrl(std::move(openUrl)) {}

window::MessageBoxResult DesktopUpdatePrompt::Show(const window::MessageBoxRequest& box) {
  return ShowMessageBox(box);
}

void DesktopUpdatePrompt::Open(const std::string& utf8Address) {
  const QUrl url(QString::fromUtf8(utf8Address));
  if (m_openUrl) {
    m_openUrl(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

}  // namespace corvanel::gui
