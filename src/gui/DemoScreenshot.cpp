#include "gui/DemoScreenshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>
#include <utility>

#include "app/Clock.h"
#include "app/PushLog.h"
#include "demo/DemoSite.h"
#include "demo/StandInInterface.h"

namespace corvanel::gui {
namespace {

// A run of the sample site takes about a second; this only bounds a broken one.
constexpr qint64 kRunLimitMs = 120'000;

int Fail(const QString& message) {
  QTextStream(stderr) << "corvanel --demo-screenshot: " << message << Qt::endl;
  return 1;
}

}  // namespace

int RunDemoScreenshot(const QString& outputPath, MainWindowSettings settings) {
  app::Result<std::unique_ptr<demo::StandInInterface>> interface = demo::StandInInterface::Start();
  if (!interface) return Fail(QString::fromStdString(interface.Error().message));
  app::Result<std::unique_ptr<demo::DemoSite>> site = demo::DemoSite::Start();
  if (!site) return Fail(QString::fromStdString(site.Error().message));
  const QTemporaryDir pushLogFolder;
  if (!pushLogFolder.isValid()) return Fail("no temporary folder for the push log");

  app::SystemClock clock;
  app::PushLog pushLog(QFile::encodeName(pushLogFolder.path()).toStdString(), clock);
  // The boxes sit over the blanks of the address line as they do for the
  // build's own endpoint.
  if (settings.shownEndpoint.empty()) settings.shownEndpoint = settings.engine.submitEndpoint;
  settings.engine.submitEndpoint = interface.Value()->Endpoint();
  // Shown as a Chinese user sees it when that locale is installed.
  if (auto chinese = app::DateLocale::FromSystem("zh_CN.UTF-8")) settings.dateLocale = *chinese;
  settings.openUrl = [](const QUrl&) {};

  MainWindow window(pushLog, clock, std::move(settings));
  window.show();
  const auto type = [&window](const char* box, const std::string& text) {
    auto* edit = window.findChild<QLineEdit*>(box);
    edit->setText(QString::fromStdString(text));
    edit->setCursorPosition(0);  // the picture shows the start of the text
  };
  type("编辑框_site", site.Value()->Address());
  type("编辑框_token", interface.Value()->Token());
  window.findChild<QPushButton*>("按钮_开始推送")->click();
  if (!window.IsRunning()) return Fail("the run did not start");

  QElapsedTimer elapsed;
  elapsed.start();
  while (window.IsRunning()) {
    if (elapsed.hasExpired(kRunLimitMs)) return Fail("the run did not end in time");
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // Whatever the run queued last is painted before the picture is taken.
  QApplication::processEvents();

  if (!window.grab().save(outputPath, "PNG")) return Fail("cannot write " + outputPath);
  return 0;
}

}  // namespace corvanel::gui
