#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "GuiTestSupport.h"
#include "app/PushLog.h"
#include "common/Tinyproxy.h"
#include "gui/MainWindow.h"
#include "loopback/LoopbackServer.h"
#include "loopback/TempDir.h"
#include "window/StartUp.h"

namespace corvanel::gui {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using testing::Local;
using testing::MessageBoxAnswerer;
using testing::U;

// Lets a test hold an answer of the stand-in interface until it says so.
class Gate {
 public:
  void Open() {
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  // False when the gate stayed shut for `limit`.
  bool Wait(std::chrono::seconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

}  // namespace

// Runs through the window against a small site and a stand-in submission
// interface, both on 127.0.0.1.
class PushRunTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void invalidInputShowsItsMessageAndStartsNothing_data();
  void invalidInputShowsItsMessageAndStartsNothing();
  void runFillsLabelsActivityAndPushLog();
  void windowAnswersAndStartStaysDisabledDuringARun();
  void focusComesBackAfterARun();
  void clearDataResetsLabelsAndActivity();
  void closingDuringARunStopsItPromptly();
  void escStopsARunAndSaysHowManyWereLeftUnsent();
  void aRunGoesThroughTheProxyTheEnvironmentNames();

 private:
  // `settings`: what the start-up made of the build's values and the
  // environment; the test's endpoint and pace are put in.
  void OpenWindow(MainWindowSettings settings = {});
  void Type(const char* boxName, const QString& text);
  void ClickStart();
  QString LabelText(const char* name);
  // The site's address as typed: "http://127.0.0.1:PORT/".
  std::string Site() const { return m_site->Url("/"); }
  std::string Page(const char* path) const { return m_site->Url(path); }

  std::unique_ptr<loopback::TempDir> m_folder;
  std::unique_ptr<testing::FixedClock> m_clock;
  std::unique_ptr<app::PushLog> m_pushLog;
  std::unique_ptr<LoopbackServer> m_site;
  std::unique_ptr<LoopbackServer> m_interface;
  std::unique_ptr<MainWindow> m_window;
};

void PushRunTest::init() {
  m_folder = std::make_unique<loopback::TempDir>();
  m_clock = std::make_unique<testing::FixedClock>(2024, 3, 1, 15, 7, 9);
  m_pushLog = std::make_unique<app::PushLog>(m_folder->Path(), *m_clock);

  // "/" links to a.html and b.html, a.html to c.html: a crawl of depth 5
  // lists c, a, b, and the run adds the site address.
  m_site = std::make_unique<LoopbackServer>();
  const std::map<std::string, std::string> pages = {
      {"/", R"(<a href="a.html">A</a> <a href="b.html">B</a>)"},
      {"/a.html", R"(<a href="c.html">C</a>)"},
      {"/b.html", "<p>B</p>"},
      {"/c.html", "<p>C</p>"}};
  for (const auto& [path, html] : pages) {
    m_site->Route(path, [html](const RecordedRequest&) { return Response::Ok(html); });
  }
  m_interface = std::make_unique<LoopbackServer>();
}

void PushRunTest::cleanup() {
  m_window.reset();
  m_interface.reset();
  m_site.reset();
  m_pushLog.reset();
  m_clock.reset();
  m_folder.reset();
}

void PushRunTest::OpenWindow(MainWindowSettings settings) {
  settings.engine.submitEndpoint = m_interface->Url("/urls");
  settings.plan.crawlConcurrency = 1;
  settings.makerSiteName = "Corvanel";
  settings.makerSiteAddress = "https://corvanel.example/";
  settings.openUrl = [](const QUrl&) {};
  m_window = std::make_unique<MainWindow>(*m_pushLog, *m_clock, std::move(settings));
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void PushRunTest::Type(const char* boxName, const QString& text) {
  auto* box = m_window->findChild<QLineEdit*>(U(boxName));
  QVERIFY(box != nullptr);
  box->selectAll();
  QTest::keyClicks(box, text);
  QCOMPARE(box->text(), text);
}

void PushRunTest::ClickStart() {
  QTest::mouseClick(m_window->findChild<QPushButton*>(U("按钮_开始推送")), Qt::LeftButton);
}

QString PushRunTest::LabelText(const char* name) {
  return m_window->findChild<QLabel*>(U(name))->text();
}

void PushRunTest::focusComesBackAfterARun() {
  m_interface->Route(
      "/urls", [](const RecordedRequest&) { return Response::Ok(R"({"remain":7,"success":1})"); });
  OpenWindow();
  m_window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
  Type("编辑框_site", QString::fromStdString(Site()));
  Type("编辑框_token", "tok");
  auto* token = m_window->findChild<QLineEdit*>(U("编辑框_token"));
  auto* start = m_window->findChild<QPushButton*>(U("按钮_开始推送"));
  auto* depth = m_window->findChild<QLineEdit*>(U("编辑框_爬取深度"));

  // A keyboard user: Tab to Start, Space to press it.
  token->setFocus();
  QTest::keyClick(token, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), start);
  QTest::keyClick(start, Qt::Key_Space);
  QVERIFY(m_window->IsRunning());
  // The depth box neither takes the focus nor has its text selected.
  QVERIFY(QApplication::focusWidget() != depth);
  QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 20000);

  QCOMPARE(QApplication::focusWidget(), start);
  QVERIFY(!depth->hasSelectedText());
  QCOMPARE(depth->text(), QString("5"));
  // A second Space starts the next run at once.
  QTest::keyClick(start, Qt::Key_Space);
  QVERIFY(m_window->IsRunning());
  QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 20000);
  QCOMPARE(QApplication::focusWidget(), start);
}

void PushRunTest::invalidInputShowsItsMessageAndStartsNothing_data() {
  QTest::addColumn<QString>("site");
  QTest::addColumn<QString>("token");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("icon");

  const QString badSite = U("URL链接有误,请检查！\r\n检查：是否带有http或https");
  QTest::newRow("empty site") << ""
                              << "t" << badSite << int(QMessageBox::Critical);
  QTest::newRow("scheme in capitals") << "HTTP://X/"
                                      << "t" << badSite << int(QMessageBox::Critical);
  QTest::newRow("empty token") << "http://x/"
                               << "" << U("Token未填写！") << int(QMessageBox::Warning);
}

void PushRunTest::invalidInputShowsItsMessageAndStartsNothing() {
  QFETCH(QString, site);
  QFETCH(QString, token);
  QFETCH(QString, message);
  QFETCH(int, icon);

  OpenWindow();
  if (!site.isEmpty()) Type("编辑框_site", site);
  if (!token.isEmpty()) Type("编辑框_token", token);
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  ClickStart();

  QCOMPARE(answerer.Seen().size(), std::size_t{1});
  const testing::SeenMessageBox& seen = answerer.Seen().front();
  QCOMPARE(seen.text, message);
  QCOMPARE(int(seen.icon), icon);
  QCOMPARE(seen.title, QString());
  QCOMPARE(int(seen.buttons), int(QMessageBox::Ok));
  QVERIFY(!m_window->IsRunning());
  QVERIFY(m_window->findChild<QPushButton*>(U("按钮_开始推送"))->isEnabled());
  QCOMPARE(m_site->RequestCount(), std::size_t{0});
}

void PushRunTest::runFillsLabelsActivityAndPushLog() {
  const std::string site = Site();
  const std::string a = Page("/a.html");
  const std::string b = Page("/b.html");
  const std::string c = Page("/c.html");
  // a.html was accepted earlier today: it is counted without a request.
  const std::string earlier = "\r\n>" + a + "<";
  loopback::WriteFileBytes(m_pushLog->FileName(), earlier);
  m_interface->Route("/urls", [=](const RecordedRequest& request) {
    if (request.body == b) return Response::Ok(R"({"error":400,"message":"over quota"})");
    if (request.body == c) return Response::Ok(R"({"remain":9,"success":1})");
    return Response::Ok(R"({"remain":7,"success":1})");
  });
  OpenWindow();

  Type("编辑框_site", QString::fromStdString(site));
  Type("编辑框_token", "tok");
  ClickStart();
  QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 20000);

  QCOMPARE(LabelText("透明标签_爬虫获取URL数"), U("爬虫获取URL数：4"));
  QCOMPARE(LabelText("透明标签_提交URL进度"), U("提交URL进度：3/4"));
  QCOMPARE(LabelText("透明标签_推送成功数"), U("推送成功条数：3"));
  QCOMPARE(LabelText("透明标签_推送条数"), U("推送条数：3"));
  QCOMPARE(LabelText("透明标签_所剩配额数量"), U("所剩配额数量：7"));
  auto* start = m_window->findChild<QPushButton*>(U("按钮_开始推送"));
  QVERIFY(start->isEnabled());
  QCOMPARE(start->text(), U("开始推送"));

  QString expected;
  const auto entry = [&](const std::string& url, const char* message) {
    expected += "PM,03:07:09\n" + QString::fromStdString(url) + U(message) + "\n\n";
  };
  entry(c, "开始推送");
  entry(c, "推送成功");
  entry(a, "今日已推送成功,无需重复提交");
  entry(b, "开始推送");
  entry(b, "推送失败");
  // The interface's own reason follows a failure that carries its error form.
  expected += "PM,03:07:09\n" + U("接口返回错误400：over quota") + "\n\n";
  entry(site, "开始推送");
  entry(site, "推送成功");
  QCOMPARE(m_window->findChild<QPlainTextEdit*>(U("编辑框3"))->toPlainText(), expected);

  QCOMPARE(loopback::ReadFileBytes(m_pushLog->FileName()),
           earlier + "\r\n>" + c + "<" + "\r\n>" + site + "<");
  const std::vector<RecordedRequest> requests = m_interface->Requests();
  QCOMPARE(requests.size(), std::size_t{3});
  for (const RecordedRequest& request : requests) {
    QCOMPARE(request.method, std::string("POST"));
    QCOMPARE(request.target, "/urls?site=" + site + "&token=tok");
  }
}

// The window takes the proxy the environment names, as the program's start
// does (window::ApplyBuildValues): every request of its run, the crawl's and
// the submissions, goes through a real proxy, and the window shows what it
// shows without one.
void PushRunTest::aRunGoesThroughTheProxyTheEnvironmentNames() {
  const std::unique_ptr<testing_fixtures::Tinyproxy> proxy = testing_fixtures::Tinyproxy::Start();
  QVERIFY2(proxy != nullptr, "tinyproxy did not start (scripts/install-deps.sh installs it)");
  m_interface->Route(
      "/urls", [](const RecordedRequest&) { return Response::Ok(R"({"remain":7,"success":1})"); });
  const std::map<std::string, std::string> environment = {{"http_proxy", proxy->Url()}};
  window::StartUpSettings startUp;
  MainWindowSettings settings;
  window::ApplyBuildValues(
      {},
      [&](std::string_view name) -> std::optional<std::string> {
        const auto found = environment.find(std::string(name));
        if (found == environment.end()) return std::nullopt;
        return found->second;
      },
      startUp, settings);
  settings.dateLocale = app::DateLocale::English();
  OpenWindow(std::move(settings));

  Type("编辑框_site", QString::fromStdString(Site()));
  Type("编辑框_token", "tok");
  ClickStart();
  QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 20000);

  // The four pages and the four submissions, each through the proxy.
  QCOMPARE(m_site->RequestCount(), std::size_t{4});
  QCOMPARE(m_interface->RequestCount(), std::size_t{4});
  QCOMPARE(proxy->RequestCount(), std::size_t{8});
  QVERIFY2(proxy->Log().find("POST " + m_interface->Url("/urls") + "?site=") != std::string::npos,
           proxy->Log().c_str());
  QCOMPARE(LabelText("透明标签_爬虫获取URL数"), U("爬虫获取URL数：4"));
  QCOMPARE(LabelText("透明标签_提交URL进度"), U("提交URL进度：4/4"));
  QCOMPARE(LabelText("透明标签_推送成功数"), U("推送成功条数：4"));
  QCOMPARE(LabelText("透明标签_推送条数"), U("推送条数：4"));
  QCOMPARE(LabelText("透明标签_所剩配额数量"), U("所剩配额数量：7"));
  QString expected;
  for (const std::string& url : {Page("/c.html"), Page("/a.html"), Page("/b.html"), Site()}) {
    for (const char* message : {"开始推送", "推送成功"}) {
      expected += "PM,03:07:09\n" + QString::fromStdString(url) + U(message) + "\n\n";
    }
  }
  QCOMPARE(m_window->findChild<QPlainTextEdit*>(U("编辑框3"))->toPlainText(), expected);
}

void PushRunTest::windowAnswersAndStartStaysDisabledDuringARun() {
  auto gate = std::make_shared<Gate>();
  m_interface->Route("/urls", [gate](const RecordedRequest&) {
    gate->Wait(std::chrono::seconds(30));
    return Response::Ok(R"({"remain":5,"success":1})");
  });
  OpenWindow();
  auto* start = m_window->findChild<QPushButton*>(U("按钮_开始推送"));
  auto* clear = m_window->findChild<QPushButton*>(U("按钮_清空数据"));

  Type("编辑框_site", QString::fromStdString(Site()));
  Type("编辑框_token", "first");
  ClickStart();
  // The click came back while the run goes on: the first submission is held.
  QVERIFY(m_window->IsRunning());
  QVERIFY(!start->isEnabled());
  QVERIFY(!clear->isEnabled());
  QTRY_COMPARE_WITH_TIMEOUT(m_interface->RequestCount(), std::size_t{1}, 10000);
  QVERIFY(!start->isEnabled());

  // Meanwhile the window takes input, moves and paints; a changed token
  // applies to the submissions that follow.
  Type("编辑框_token", "second");
  const QPoint moved = m_window->pos() + QPoint(10, 10);
  m_window->move(moved);
  QCOMPARE(m_window->pos(), moved);
  QVERIFY(!m_window->grab().isNull());
  QVERIFY(m_window->IsRunning());

  gate->Open();
  QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 20000);
  QVERIFY(start->isEnabled());
  QVERIFY(clear->isEnabled());
  const std::vector<RecordedRequest> requests = m_interface->Requests();
  QCOMPARE(requests.size(), std::size_t{4});
  QVERIFY(requests[0].target.ends_with("&token=first"));
  for (std::size_t i = 1; i < requests.size(); ++i) {
    QVERIFY(requests[i].target.ends_with("&token=second"));
  }
}

void PushRunTest::clearDataResetsLabelsAndActivity() {
  m_interface->Route(
      "/urls", [](const RecordedRequest&) { return Response::Ok(R"({"remain":5,"success":1})"); });
  OpenWindow();
  Type("编辑框_site", QString::fromStdString(Site()));
  Type("编辑框_token", "tok");
  ClickStart();
  QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 20000);
  QCOMPARE(LabelText("透明标签_推送条数"), U("推送条数：4"));
  const std::string pushLog = loopback::ReadFileBytes(m_pushLog->FileName());
  QVERIFY(!pushLog.empty());

  QTest::mouseClick(m_window->findChild<QPushButton*>(U("按钮_清空数据")), Qt::LeftButton);
  QCOMPARE(LabelText("透明标签_爬虫获取URL数"), U("爬虫获取URL数：0"));
  QCOMPARE(LabelText("透明标签_提交URL进度"), U("提交URL进度：0/0"));
  QCOMPARE(LabelText("透明标签_推送成功数"), U("推送成功条数：0"));
  QCOMPARE(LabelText("透明标签_推送条数"), U("推送条数：0"));
  QCOMPARE(LabelText("透明标签_所剩配额数量"), U("所剩配额数量：0"));
  QCOMPARE(m_window->findChild<QPlainTextEdit*>(U("编辑框3"))->toPlainText(), QString());
  // Today's push log is not data to clear: the accepted URLs stay done.
  QCOMPARE(loopback::ReadFileBytes(m_pushLog->FileName()), pushLog);
}

void PushRunTest::closingDuringARunStopsItPromptly() {
  m_interface->Route("/urls", [](const RecordedRequest&) { return Response::Stall(); });
  OpenWindow();
  Type("编辑框_site", QString::fromStdString(Site()));
  Type("编辑框_token", "tok");
  ClickStart();
  QTRY_COMPARE_WITH_TIMEOUT(m_interface->RequestCount(), std::size_t{1}, 10000);

  QElapsedTimer closing;
  closing.start();
  QVERIFY(m_window->close());
  // The held request was aborted, not left to its 15-second time-out.
  QVERIFY2(closing.elapsed() < 10000, qPrintable(QString::number(closing.elapsed())));
  QVERIFY(!m_window->IsRunning());
  QVERIFY(!m_window->isVisible());

  // Updates the run queued before it stopped die with the window.
  m_window.reset();
  QTest::qWait(50);
  QCOMPARE(m_interface->RequestCount(), std::size_t{1});
}

void PushRunTest::escStopsARunAndSaysHowManyWereLeftUnsent() {
  m_interface->Route("/urls", [](const RecordedRequest&) { return Response::Stall(); });
  OpenWindow();
  auto* start = m_window->findChild<QPushButton*>(U("按钮_开始推送"));
  QVERIFY(start->toolTip().contains("Esc"));
  Type("编辑框_site", QString::fromStdString(Site()));
  Type("编辑框_token", "tok");
  ClickStart();
  QTRY_COMPARE_WITH_TIMEOUT(m_interface->RequestCount(), std::size_t{1}, 10000);

  // Esc wherever the focus is: here in the activity box.
  auto* activity = m_window->findChild<QPlainTextEdit*>(U("编辑框3"));
  activity->setFocus();
  QElapsedTimer stopping;
  stopping.start();
  QTest::keyClick(activity, Qt::Key_Escape);
  // The held request was abandoned, not left to its 15-second time-out.
  QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 5000);
  QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
  QVERIFY(start->isEnabled());
  // The list was c, a, b and the site: the request for c was held, three were left.
  QVERIFY2(activity->toPlainText().endsWith(U("PM,03:07:09\n已按Esc键停止推送，其余3条未推送\n\n")),
           qPrintable(activity->toPlainText().right(200)));
  QCOMPARE(m_interface->RequestCount(), std::size_t{1});
}

}  // namespace corvanel::gui

CORVANEL_GUI_TEST_MAIN(corvanel::gui::PushRunTest)
#include "PushRunTest.moc"
