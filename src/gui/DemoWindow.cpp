#include "gui/DemoWindow.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>

#include "demo/DemoSite.h"
#include "demo/StandInInterface.h"
#include "gui/InputMemory.h"
#include "gui/TransparentLabel.h"
#include "loopback/LoopbackServer.h"

namespace corvanel::gui {
namespace {

int Fail(const QString& message) {
  QTextStream(stderr) << "corvanel --demo: " << message << Qt::endl;
  return 1;
}

// A site of `pages` addresses: the home page links to every other page.
std::unique_ptr<loopback::LoopbackServer> ServeGeneratedSite(int pages) {
  auto server = std::make_unique<loopback::LoopbackServer>(loopback::Scheme::kHttp);
  std::string home = "<html><head><meta charset=\"utf-8\"><title>示例站点</title></head><body>\n";
  for (int i = 1; i < pages; ++i) {
    const std::string path = "/page-" + std::to_string(i) + ".html";
    home += "<a href=\"" + path + "\">第" + std::to_string(i) + "页</a>\n";
    server->Route(path, [](const loopback::RecordedRequest&) {
      return loopback::Response::Ok("<html><body><p>示例页面</p></body></html>");
    });
  }
  home += "</body></html>\n";
  server->Route("/",
                [home](const loopback::RecordedRequest&) { return loopback::Response::Ok(home); });
  return server;
}

// What the window and any message box show, appended to a file as blocks
// that start with "event<TAB>what happened"; one line per control, fields
// separated by tabs.
class StateFile {
 public:
  explicit StateFile(QString path) : m_path(std::move(path)) {
    if (m_path.isEmpty()) return;
    QFile(m_path).remove();
    QObject::connect(&m_boxWatch, &QTimer::timeout, [this] { NoteMessageBoxes(); });
    m_boxWatch.start(50);
  }

  void Watch(MainWindow& window) {
    if (m_path.isEmpty()) return;
    QObject::connect(&window, &MainWindow::RememberedInputShown, &window,
                     [this, &window] { Write("shown", WindowLines(window)); });
    QObject::connect(&window, &MainWindow::RunFinished, &window,
                     [this, &window] { Write("run-finished", WindowLines(window)); });
    QObject::connect(qApp, &QApplication::focusChanged, &window, [this](QWidget*, QWidget* now) {
      if (now != nullptr) Write("focus", "focus\t" + now->objectName() + '\n');
    });
  }

 private:
  static QString WindowLines(MainWindow& window) {
    QString lines;
    QTextStream out(&lines);
    const QWidget* focus = window.focusWidget();
    out << "focus\t" << (focus ? focus->objectName() : QString()) << '\n';
    for (const QLineEdit* box : window.findChildren<QLineEdit*>()) {
      out << box->objectName() << '\t' << box->text() << '\n';
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
      out << button->objectName() << '\t' << button->text() << '\t'
          << (button->isEnabled() ? "enabled" : "disabled") << '\n';
    }
    for (const TransparentLabel* label : window.findChildren<TransparentLabel*>()) {
      if (!label->objectName().startsWith(QString::fromUtf8("透明标签_"))) continue;
      // Whether the text as drawn lies inside the label.
      out << label->objectName() << '\t' << label->text() << '\t'
          << (label->Layout().fits ? "whole" : "cut") << '\n';
    }
    return lines;
  }

  void NoteMessageBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible() || m_seenBoxes.contains(box)) continue;
      m_seenBoxes.insert(box);
      QString lines;
      QTextStream out(&lines);
      out << "title\t" << box->windowTitle() << '\n' << "buttons";
      for (const QAbstractButton* button : box->buttons()) out << '\t' << button->text();
      out << '\n';
      Write("message-box", lines);
    }
  }

  void Write(const char* event, const QString& lines) {
    QFile file(m_path);
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream out(&file);
    out << "event\t" << event << '\n' << lines;
  }

  QString m_path;
  QTimer m_boxWatch;
  QSet<const QWidget*> m_seenBoxes;
};

}  // namespace

int RunDemoWindow(const DemoWindowOptions& options, StartUpSettings settings,
                  update::UpdatePrompt& prompt) {
  demo::StandInSettings interfaceSettings;
  if (options.pages > interfaceSettings.dailyQuota) interfaceSettings.dailyQuota = options.pages;
  app::Result<std::unique_ptr<demo::StandInInterface>> interface =
      demo::StandInInterface::Start(interfaceSettings);
  if (!interface) return Fail(QString::fromStdString(interface.Error().message));

  std::unique_ptr<demo::DemoSite> sampleSite;
  std::unique_ptr<loopback::LoopbackServer> generatedSite;
  std::string siteAddress;
  if (options.pages > 0) {
    generatedSite = ServeGeneratedSite(options.pages);
    siteAddress = "http://127.0.0.1:" + std::to_string(generatedSite->Port()) + "/";
  } else {
    app::Result<std::unique_ptr<demo::DemoSite>> site = demo::DemoSite::Start();
    if (!site) return Fail(QString::fromStdString(site.Error().message));
    sampleSite = std::move(site.Value());
    siteAddress = sampleSite->Address();
  }

  loopback::LoopbackServer updates(loopback::Scheme::kHttps);
  const double offered = settings.versionCheck.programVersion + (options.offerUpdate ? 1 : 0);
  const std::string answer = "最新版本[" + QString::number(offered).toStdString() +
                             "]下载地址[http://127.0.0.1:" + std::to_string(updates.Port()) +
                             "/download]";
  updates.Route("/baidu_upload.php", [answer](const loopback::RecordedRequest&) {
    return loopback::Response::Ok(answer);
  });

  const QTemporaryDir pushLogFolder;
  if (!pushLogFolder.isValid()) return Fail("no temporary folder for the push log");

  settings.versionCheck.updateHost = "127.0.0.1:" + std::to_string(updates.Port());
  settings.versionCheck.transport.extraCaFile = updates.CaFile();
  // The address line shows the build's endpoint, so that the boxes sit over
  // its blanks as they do for the program's users.
  if (settings.window.shownEndpoint.empty()) {
    settings.window.shownEndpoint = settings.window.engine.submitEndpoint;
  }
  settings.window.engine.submitEndpoint = interface.Value()->Endpoint();
  settings.window.memory = InputMemory::ForUser("Corvanel demo");
  settings.pushLogFolder = QFile::encodeName(pushLogFolder.path()).toStdString();

  QTextStream(stdout) << "site: " << QString::fromStdString(siteAddress) << '\n'
                      << "token: " << QString::fromStdString(interface.Value()->Token())
                      << Qt::endl;

  StateFile state(options.stateFile);
  const std::unique_ptr<Program> program = Program::Start(std::move(settings), prompt);
  if (!program) return 0;
  state.Watch(program->Window());
  return QApplication::exec();
}

}  // namespace corvanel::gui
