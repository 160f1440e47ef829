// The Qt window under a same-day re-run of 100,000 addresses, all already in
// today's push log: how long its event loop leaves a message waiting, and how
// long after the engine it has shown every entry. On the display it is given
// (bench/window/run_window_bench.sh starts Xvfb), else offscreen.
//
//   window_bench [ADDRESSES]
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <cctype>
#include <cstdlib>
#include <string>

#include "WindowBench.h"
#include "app/Clock.h"
#include "app/PushLog.h"
#include "gui/MainWindow.h"

int main(int argc, char** argv) {
  using namespace corvanel;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  // scripts/bench.sh passes Google Benchmark's flags, which this program has none of.
  const int addresses = argc > 1 && std::isdigit(argv[1][0]) ? std::atoi(argv[1]) : 100000;

  const QTemporaryDir folder;
  app::SystemClock clock;
  app::PushLog pushLog(QFile::encodeName(folder.path()).toStdString(), clock);
  gui::MainWindowSettings settings;
  settings.engine.submitEndpoint = "http://127.0.0.1:1/urls";  // never reached: all are done
  settings.plan.source = app::ListSource{bench::LoggedList(pushLog.FileName(), addresses)};
  if (auto chinese = app::DateLocale::FromSystem("zh_CN.UTF-8")) settings.dateLocale = *chinese;
  settings.openUrl = [](const QUrl&) {};

  gui::MainWindow window(pushLog, clock, std::move(settings));
  window.show();
  while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_site"))
      ->setText("http://www.example.com/");
  window.findChild<QLineEdit*>(QString::fromUtf8("编辑框_token"))->setText("token");

  bench::Figures figures;
  figures.window = "window_bench (Qt, " + QGuiApplication::platformName().toStdString() + ")";
  figures.addresses = addresses;
  QEventLoop finished;
  QObject::connect(&window, &gui::MainWindow::RunFinished, &finished, &QEventLoop::quit);
  {
    bench::StallProbe probe([&application, &probe](bench::Clock::time_point posted) {
      QMetaObject::invokeMethod(
          &application, [&probe, posted] { probe.Answer(posted); }, Qt::QueuedConnection);
    });
    const bench::EngineWatch engine(window.Engine());
    figures.started = bench::Clock::now();
    window.findChild<QPushButton*>(QString::fromUtf8("按钮_开始推送"))->click();
    finished.exec();
    figures.windowEnded = bench::Clock::now();
    figures.engineEnded = engine.Ended();
    QApplication::processEvents();
    figures.longestStall = probe.Longest();
    figures.answers = probe.Answers();
  }
  QApplication::processEvents();  // the probe's last answers, which wait on nothing now
  const QString shown =
      window.findChild<QPlainTextEdit*>(QString::fromUtf8("编辑框3"))->toPlainText();
  figures.entriesShown = shown.count(QString::fromUtf8("今日已推送成功,无需重复提交"));
  return bench::Report(figures);
}
