#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

#include "text/Text.h"
#include "window/MessageBoxes.h"

// The one place where message box flags become a Qt message box.
namespace corvanel::gui {

using window::MessageBoxFlags;
using window::MessageBoxResult;

struct MessageBoxLook {
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton;
};

// 16: stop icon and OK; 48: exclamation icon and OK; 68: information icon,
// Yes and No with Yes as the default.
MessageBoxLook LookOf(MessageBoxFlags flags);

// "信息：" when no title is given; an empty title stays empty.
QString TitleOf(const std::optional<text::Text>& title);

// Shows an application-modal box with no owner window, a title bar with a
// close box only, and waits for the answer. A box closed without a button
// counts as No for Yes/No, else OK.
MessageBoxResult ShowMessageBox(const window::MessageBoxRequest& request);

}  // namespace corvanel::gui
