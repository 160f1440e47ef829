#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>
#include <string>
#include <string_view>
#include <vector>

#include "app/Clock.h"
#include "common/FixedClock.h"
#include "text/Text.h"

namespace corvanel::gui::testing {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString U8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
// The local (code page 936) form of a UTF-8 literal.
text::Text Local(const char* utf8);

using FixedClock = testing_fixtures::FixedClock;

// What a message box showed when it came up.
struct SeenMessageBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  bool hasOwner = false;
  Qt::WindowModality modality = Qt::NonModal;
  Qt::WindowFlags flags;
  QString platformTitle;  // what the desktop is asked to show in the title bar
};

// While it lives, answers every message box that comes up by pressing
// `answer`, and records what each one showed. The boxes run their own event
// loop, so the answer comes from a timer inside it.
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(QMessageBox::StandardButton answer);
  const std::vector<SeenMessageBox>& Seen() const { return m_seen; }

 private:
  void AnswerVisibleBoxes();

  QMessageBox::StandardButton m_answer;
  std::vector<SeenMessageBox> m_seen;
  QTimer m_timer;
};

// Chooses the offscreen platform, unless the caller named another, with one
// screen of a common desktop size (the platform's own is smaller than the
// window). Lives until the QApplication is made.
class OffscreenPlatform {
 public:
  OffscreenPlatform();

 private:
  QTemporaryFile m_screens;
};

// Points the user's folders (settings, data, cache) at a temporary folder
// for the life of the test program, so that no test reads what the user or
// an earlier test kept, nor writes into the user's own. Lives until the
// QApplication is made, and after.
class PrivateUserFolders {
 public:
  PrivateUserFolders();

 private:
  QTemporaryDir m_home;
};

}  // namespace corvanel::gui::testing

// Like QTEST_MAIN, on the offscreen platform.
#define CORVANEL_GUI_TEST_MAIN(TestClass)                     \
  int main(int argc, char** argv) {                           \
    const corvanel::gui::testing::PrivateUserFolders folders; \
    const corvanel::gui::testing::OffscreenPlatform platform; \
    QApplication application(argc, argv);                     \
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);        \
    TestClass test;                                           \
    return QTest::qExec(&test, argc, argv);                   \
  }
