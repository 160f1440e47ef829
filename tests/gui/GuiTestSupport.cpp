#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include "text/Codepage.h"

namespace corvanel::gui::testing {

text::Text Local(const char* utf8) { return text::Utf8ToAnsi(utf8); }

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer) {
  QObject::connect(&m_timer, &QTimer::timeout, [this] { AnswerVisibleBoxes(); });
  m_timer.start(10);
}

void MessageBoxAnswerer::AnswerVisibleBoxes() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible()) continue;
    SeenMessageBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.defaultButton =
        box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    seen.hasOwner = box->parent() != nullptr;
    seen.modality = box->windowModality();
    seen.flags = box->windowFlags();
    if (const QWindow* window = box->windowHandle()) seen.platformTitle = window->title();
    m_seen.push_back(seen);
    if (QAbstractButton* button = box->button(m_answer)) {
      button->click();
    } else {
      box->close();  // the close box
    }
  }
}

OffscreenPlatform::OffscreenPlatform() {
  const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
  if (!chosen.isEmpty() && chosen != "offscreen") return;
  if (!m_screens.open()) return;
  m_screens.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920,)"
                  R"( "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  m_screens.flush();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(m_screens.fileName()));
}

PrivateUserFolders::PrivateUserFolders() {
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const QString folder = m_home.filePath(QString::fromLatin1(variable).toLower());
    QDir().mkpath(folder);
    qputenv(variable, QFile::encodeName(folder));
  }
}

}  // namespace corvanel::gui::testing
