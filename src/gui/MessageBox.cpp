#include "gui/MessageBox.h"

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
  return title ? FromLocal(*title) : QString::fromUtf8("信息：");
}

MessageBoxResult ShowMessageBox(const text::Text& message, MessageBoxFlags flags,
                                const std::optional<text::Text>& title) {
  const MessageBoxLook look = LookOf(flags);
  // No owner: the box stands on its own, like the start-up prompt that comes
  // before any window, and blocks every window of the program while it is up.
  QMessageBox box(look.icon, TitleOf(title), FromLocal(message), look.buttons);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(look.defaultButton);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
    case QMessageBox::Yes:
      return MessageBoxResult::kYes;
    case QMessageBox::Ok:
      return MessageBoxResult::kOk;
    default:
      return look.buttons.testFlag(QMessageBox::No) ? MessageBoxResult::kNo : MessageBoxResult::kOk;
  }
}

}  // namespace corvanel::gui
