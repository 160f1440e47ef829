#include "gui/InputMemory.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>
#include <memory>

#include "GuiTestSupport.h"
#include "app/PushLog.h"
#include "gui/MainWindow.h"
#include "gui/SystemKeychain.h"
#include "loopback/TempDir.h"

namespace corvanel::gui {
namespace {

using testing::MessageBoxAnswerer;
using testing::U;

// Nothing listens on port 1: the run starts and ends at once.
constexpr char kSite[] = "http://127.0.0.1:1/站点/";
constexpr char kEndpoint[] = "http://127.0.0.1:1/urls";
constexpr char kToken[] = "令牌 tOk3n-0123456789abcdef";

// Whether a secret service is running for this program: the ctest wrapper
// starts one in a private D-Bus session and says so; without it the program
// runs with no session bus at all.
bool KeychainExpected() { return qgetenv("CORVANEL_TEST_KEYCHAIN") == "secret-service"; }

// Every file below `folder` that holds `text` (as UTF-8).
QStringList FilesHolding(const QString& folder, const QString& text) {
  QStringList holding;
  QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8())) {
      holding << file.fileName();
    }
  }
  return holding;
}

}  // namespace

class InputMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void firstStartShowsTheDefaults();
  void secondStartShowsTheLastRunsInput();
  void refusedInputIsNotKept();
  void aTokenThatCannotBeKeptIsSaidOnce();
  void theUsersMemoryLivesInThePlatformsSettingsFolder();

 private:
  std::shared_ptr<InputMemory> NewMemory() const;
  // A window over `memory`, shown, once its remembered input is in the boxes.
  std::unique_ptr<MainWindow> OpenWindow(std::shared_ptr<InputMemory> memory);
  void Type(MainWindow& window, const char* box, const QString& text);

  std::unique_ptr<loopback::TempDir> m_folder;
  std::unique_ptr<testing::FixedClock> m_clock;
  std::unique_ptr<app::PushLog> m_pushLog;
  QString m_service;
};

void InputMemoryTest::initTestCase() {
  qInfo() << "keychain expected:" << KeychainExpected();
  if (!KeychainExpected()) {
    // No session bus: the keychain cannot be reached, as on a desktop without one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvanel-test-bus");
  }
}

void InputMemoryTest::init() {
  m_folder = std::make_unique<loopback::TempDir>();
  m_clock = std::make_unique<testing::FixedClock>(2024, 3, 1, 15, 7, 9);
  m_pushLog = std::make_unique<app::PushLog>(m_folder->Path(), *m_clock);
  // A keychain entry of its own for every test.
  m_service = "Corvanel test " + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void InputMemoryTest::cleanup() {
  m_pushLog.reset();
  m_clock.reset();
  m_folder.reset();
}

std::shared_ptr<InputMemory> InputMemoryTest::NewMemory() const {
  const QString file = QString::fromStdString((m_folder->Path() / "settings.ini").string());
  return std::make_shared<InputMemory>(std::make_unique<QSettings>(file, QSettings::IniFormat),
                                       std::make_unique<SystemKeychain>(m_service));
}

std::unique_ptr<MainWindow> InputMemoryTest::OpenWindow(std::shared_ptr<InputMemory> memory) {
  MainWindowSettings settings;
  settings.engine.submitEndpoint = kEndpoint;
  settings.openUrl = [](const QUrl&) {};
  settings.memory = std::move(memory);
  auto window = std::make_unique<MainWindow>(*m_pushLog, *m_clock, std::move(settings));
  QSignalSpy shown(window.get(), &MainWindow::RememberedInputShown);
  window->show();
  if (!shown.wait(30'000)) qFatal("the remembered input was never shown");
  return window;
}

void InputMemoryTest::Type(MainWindow& window, const char* box, const QString& text) {
  window.findChild<QLineEdit*>(U(box))->setText(text);
}

void InputMemoryTest::firstStartShowsTheDefaults() {
  const std::unique_ptr<MainWindow> window = OpenWindow(NewMemory());
  QCOMPARE(window->findChild<QLineEdit*>(U("编辑框_site"))->text(), QString());
  QCOMPARE(window->findChild<QLineEdit*>(U("编辑框_token"))->text(), QString());
  QCOMPARE(window->findChild<QLineEdit*>(U("编辑框_爬取深度"))->text(), U("5"));
}

void InputMemoryTest::secondStartShowsTheLastRunsInput() {
  {
    const std::shared_ptr<InputMemory> memory = NewMemory();
    const std::unique_ptr<MainWindow> window = OpenWindow(memory);
    Type(*window, "编辑框_site", U(kSite));
    Type(*window, "编辑框_token", U(kToken));
    Type(*window, "编辑框_爬取深度", U("3"));
    QSignalSpy kept(memory.get(), &InputMemory::TokenKept);
    QSignalSpy finished(window.get(), &MainWindow::RunFinished);
    window->findChild<QPushButton*>(U("按钮_开始推送"))->click();
    QVERIFY(window->IsRunning());
    QVERIFY(finished.wait(30'000));
    QVERIFY(kept.count() == 1 || kept.wait(30'000));
    QCOMPARE(kept.first().first().toBool(), KeychainExpected());
  }
  const std::unique_ptr<MainWindow> window = OpenWindow(NewMemory());
  QCOMPARE(window->findChild<QLineEdit*>(U("编辑框_site"))->text(), U(kSite));
  QCOMPARE(window->findChild<QLineEdit*>(U("编辑框_爬取深度"))->text(), U("3"));
  QCOMPARE(window->findChild<QLineEdit*>(U("编辑框_token"))->text(),
           KeychainExpected() ? U(kToken) : QString());
  // Kept or not, the token is in no plain file: not beside the site, not in
  // the user's folders.
  QCOMPARE(FilesHolding(QString::fromStdString(m_folder->Path().string()), U(kToken)),
           QStringList());
  QCOMPARE(FilesHolding(qEnvironmentVariable("XDG_CONFIG_HOME"), U(kToken)), QStringList());
}

void InputMemoryTest::refusedInputIsNotKept() {
  {
    const std::shared_ptr<InputMemory> memory = NewMemory();
    const std::unique_ptr<MainWindow> window = OpenWindow(memory);
    Type(*window, "编辑框_site", U("www.example.com"));  // no "http": refused
    Type(*window, "编辑框_token", U(kToken));
    QSignalSpy kept(memory.get(), &InputMemory::TokenKept);
    const MessageBoxAnswerer answerer(QMessageBox::Ok);
    window->findChild<QPushButton*>(U("按钮_开始推送"))->click();
    QCOMPARE(answerer.Seen().size(), std::size_t{1});
    QVERIFY(!window->IsRunning());
    QVERIFY(!kept.wait(500));
  }
  const std::unique_ptr<MainWindow> window = OpenWindow(NewMemory());
  QCOMPARE(window->findChild<QLineEdit*>(U("编辑框_site"))->text(), QString());
  QCOMPARE(window->findChild<QLineEdit*>(U("编辑框_token"))->text(), QString());
}

void InputMemoryTest::aTokenThatCannotBeKeptIsSaidOnce() {
  const std::shared_ptr<InputMemory> memory = NewMemory();
  const std::unique_ptr<MainWindow> window = OpenWindow(memory);
  Type(*window, "编辑框_site", U(kSite));
  Type(*window, "编辑框_token", U(kToken));
  for (int run = 0; run < 2; ++run) {
    QSignalSpy kept(memory.get(), &InputMemory::TokenKept);
    QSignalSpy finished(window.get(), &MainWindow::RunFinished);
    window->findChild<QPushButton*>(U("按钮_开始推送"))->click();
    QVERIFY(finished.wait(30'000));
    QVERIFY(kept.count() == 1 || kept.wait(30'000));
  }
  QTest::qWait(50);  // the entry's frame
  const QString activity = window->findChild<QPlainTextEdit*>(U("编辑框3"))->toPlainText();
  // Said once, with why; nothing where the keychain keeps it.
  QCOMPARE(activity.count(U("Token未能保存到系统钥匙串，下次启动需重新填写：")),
           KeychainExpected() ? 0 : 1);
}

void InputMemoryTest::theUsersMemoryLivesInThePlatformsSettingsFolder() {
  const std::unique_ptr<InputMemory> memory = InputMemory::ForUser("Corvanel test");
  QVERIFY2(memory->SettingsFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/"),
           qPrintable(memory->SettingsFile()));
  QVERIFY(memory->SettingsFile().contains("Corvanel test"));
}

}  // namespace corvanel::gui

CORVANEL_GUI_TEST_MAIN(corvanel::gui::InputMemoryTest)
#include "InputMemoryTest.moc"
