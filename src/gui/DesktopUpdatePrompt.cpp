#include "gui/DesktopUpdatePrompt.h"

#include <QDesktopServices>
#include <optional>
#include <utility>

#include "gui/MessageBox.h"

namespace corvanel::gui {

DesktopUpdatePrompt::DesktopUpdatePrompt(std::function<void(const QUrl&)> openUrl)
    : m_openUrl(std::move(openUrl)) {}

bool DesktopUpdatePrompt::AskToUpdate(const text::Text& message) {
  return ShowMessageBox(message, MessageBoxFlags::kInformationYesNo, std::nullopt) ==
         MessageBoxResult::kYes;
}

void DesktopUpdatePrompt::OpenAddress(const std::string& utf8Address) {
  const QUrl url(QString::fromUtf8(utf8Address));
  if (m_openUrl) {
    m_openUrl(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

}  // namespace corvanel::gui
