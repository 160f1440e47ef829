#include "gui/MessageBox.h"

#include <QWindow>

#include "gui/LocalText.h"

namespace corvanel::gui {

MessageBoxLook LookOf(MessageBoxFlags flags) {
  switch (flags) {
    case MessageBoxFlags::kStopOk:
      return {QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok};
    case MessageBoxFlags::kExclamationOk:
      return {QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok};
    case MessageBoxFlags::kInformationYesNo:
      return {QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
  }
  return {QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok};
}

QString TitleOf(const std::optional<text::Text>& title) {
  return QString::fromStdString(window::TitleOf(title));
}

MessageBoxResult ShowMessageBox(const window::MessageBoxRequest& request) {
  const MessageBoxLook look = LookOf(request.flags);
  // No owner: the box stands on its own, like the start-up prompt that comes
  // before any window, and blocks every window of the program while it is up.
  QMessageBox box(look.icon, TitleOf(request.title), FromLocal(request.message), look.buttons);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(look.defaultButton);
  box.setWindowModality(Qt::ApplicationModal);
  // A title bar with a close box only, as the platform's own boxes have.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
  if (box.windowTitle().isEmpty()) {
    // A desktop shows the program's name in an empty title bar; a blank
    // title keeps it empty.
    box.winId();
    box.windowHandle()->setTitle(QStringLiteral(" "));
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
    case QMessageBox::Yes:
      return MessageBoxResult::kYes;
    case QMessageBox::Ok:
      return MessageBoxResult::kOk;
    default:
      return window::ClosedWithoutButton(request.flags);
  }
}

}  // namespace corvanel::gui
