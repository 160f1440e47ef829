#include "gui/MainWindow.h"

#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QtTest>
#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "app/PushLog.h"
#include "gui/LocalText.h"
#include "gui/TransparentLabel.h"
#include "loopback/TempDir.h"

namespace corvanel::gui {
namespace {

using testing::Local;
using testing::U;

constexpr char kEndpoint[] = "http://data.zz.baidu.com/urls";
constexpr char kMakerName[] = "制作者网站";
constexpr char kMakerAddress[] = "https://maker.example/home?a=1&b=2";

// The text a control shows, whatever its kind.
QString ShownText(QWidget* control) {
  if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title();
  if (auto* label = qobject_cast<QLabel*>(control)) {
    return label->textFormat() == Qt::RichText
               ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
               : label->text();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) return edit->toPlainText();
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
  return {};
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controlsMatchTheLayout_data();
  void controlsMatchTheLayout();
  void windowHasAFixedCentredFrame();
  void depthBoxRefusesTypedCharactersButTakesPasted_data();
  void depthBoxRefusesTypedCharactersButTakesPasted();
  void activityEntriesLandAtTheEndInView();
  void updatesFromAnotherThreadReachTheWindow();
  void makerLinkOpensTheMakerSite();
  void addressLineShowsTheShownEndpointWhenGiven();
  void tabVisitsEveryControlInOrder();
  void countersShowTheirWholeText_data();
  void countersShowTheirWholeText();
  void multiLineLabelsKeepLinesApartInside_data();
  void multiLineLabelsKeepLinesApartInside();

 private:
  template <typename Control>
  Control* Find(const char* name) {
    auto* control = m_window->findChild<Control*>(U(name));
    if (control == nullptr) qFatal("no control named %s", name);
    return control;
  }

  std::unique_ptr<loopback::TempDir> m_folder;
  std::unique_ptr<testing::FixedClock> m_clock;
  std::unique_ptr<app::PushLog> m_pushLog;
  std::vector<QUrl> m_opened;
  std::unique_ptr<MainWindow> m_window;
};

void MainWindowTest::init() {
  m_folder = std::make_unique<loopback::TempDir>();
  m_clock = std::make_unique<testing::FixedClock>(2024, 3, 1, 15, 7, 9);
  m_pushLog = std::make_unique<app::PushLog>(m_folder->Path(), *m_clock);
  m_opened.clear();
  MainWindowSettings settings;
  settings.engine.submitEndpoint = kEndpoint;
  settings.makerSiteName = kMakerName;
  settings.makerSiteAddress = kMakerAddress;
  settings.openUrl = [this](const QUrl& url) { m_opened.push_back(url); };
  m_window = std::make_unique<MainWindow>(*m_pushLog, *m_clock, std::move(settings));
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void MainWindowTest::cleanup() {
  m_window.reset();
  m_pushLog.reset();
  m_clock.reset();
  m_folder.reset();
}

void MainWindowTest::controlsMatchTheLayout_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("container");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("tag");
  QTest::addColumn<QColor>("colour");  // invalid: not checked
  QTest::addColumn<bool>("bold");
  QTest::addColumn<int>("pixelSize");  // 0: not checked

  const QColor red(255, 0, 0);
  const QColor black(0, 0, 0);
  const QColor any;
  const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
  // clang-format off
  row("分组框1") << "QGroupBox" << "MainWindow" << QRect(16, 8, 840, 100)
      << U("百度接口调用") << "" << any << true << 12;
  row("标签1") << "QLabel" << U("分组框1") << QRect(24, 24, 688, 24)
      << U("http://data.zz.baidu.com/urls?site=               &&token=") << "" << any << true << 16;
  row("编辑框_site") << "QLineEdit" << U("分组框1") << QRect(344, 28, 128, 20)
      << "" << "" << any << false << 0;
  row("编辑框_token") << "QLineEdit" << U("分组框1") << QRect(541, 28, 128, 20)
      << "" << "" << any << false << 0;
  row("透明标签1") << "QLabel" << U("分组框1") << QRect(24, 50, 368, 24)
      << U("配置完之后，程序蜘蛛会自动爬取站内链接向百度提交") << "" << red << true << 14;
  row("透明标签2") << "QLabel" << U("分组框1") << QRect(24, 80, 584, 16)
      << U("提示：推送前无需核实是否重复，软件根会据日志判定，以防止浪费URL配额数量，配额数量由百度官方决定！")
      << "" << black << false << 0;
  row("透明标签5") << "QLabel" << U("分组框1") << QRect(607, 50, 216, 45)
      << U("此蜘蛛爬虫为软件内部，非搜索引擎。\r\n爬取量会比较大。\r\n建议关闭站点防CC功能")
      << "" << red << false << 0;
  row("分组框2") << "QGroupBox" << "MainWindow" << QRect(16, 112, 840, 440)
      << U("URL数据推送") << "" << any << true << 12;
  row("编辑框3") << "QPlainTextEdit" << U("分组框2") << QRect(16, 18, 680, 413)
      << "" << "" << any << false << 0;
  row("按钮_开始推送") << "QPushButton" << U("分组框2") << QRect(706, 24, 120, 40)
      << U("开始推送") << "" << any << false << 0;
  row("按钮_清空数据") << "QPushButton" << U("分组框2") << QRect(706, 80, 120, 40)
      << U("清空数据") << "" << any << false << 0;
  row("透明标签3") << "QLabel" << U("分组框2") << QRect(704, 128, 80, 24)
      << U("页面爬取深度：") << "" << black << false << 0;
  row("编辑框_爬取深度") << "QLineEdit" << U("分组框2") << QRect(784, 130, 42, 20)
      << "5" << "" << any << false << 0;
  row("透明标签4") << "QLabel" << U("分组框2") << QRect(704, 155, 128, 101)
      << U("深度越大爬取越慢，爬虫呈属性状分散\r\n\r\n比较大的站点建议最高5级\r\n\r\n本功能强烈建议关闭站点防CC功能")
      << "" << red << false << 0;
  row("透明标签_爬虫获取URL数") << "QLabel" << U("分组框2") << QRect(704, 264, 120, 24)
      << U("爬虫获取URL数：0") << U("爬虫获取URL数：") << any << false << 0;
  row("透明标签_提交URL进度") << "QLabel" << U("分组框2") << QRect(704, 296, 120, 24)
      << U("提交URL进度：0/0") << U("提交URL进度：") << any << false << 0;
  row("透明标签_推送成功数") << "QLabel" << U("分组框2") << QRect(704, 326, 120, 24)
      << U("推送成功条数：0") << U("推送成功条数：") << any << false << 0;
  row("透明标签_推送条数") << "QLabel" << U("分组框2") << QRect(704, 360, 120, 24)
      << U("推送条数：0") << U("推送条数：") << any << false << 0;
  row("透明标签_所剩配额数量") << "QLabel" << U("分组框2") << QRect(704, 392, 120, 24)
      << U("所剩配额数量：0") << U("所剩配额数量：") << any << false << 0;
  row("超级链接框1") << "QLabel" << "MainWindow" << QRect(24, 559, 80, 24)
      << U(kMakerName) << "" << any << false << 0;
  // clang-format on
}

void MainWindowTest::controlsMatchTheLayout() {
  QFETCH(QString, kind);
  QFETCH(QString, container);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  QFETCH(QString, tag);
  QFETCH(QColor, colour);
  QFETCH(bool, bold);
  QFETCH(int, pixelSize);

  const QString name = U(QTest::currentDataTag());
  auto* control = m_window->findChild<QWidget*>(name);
  QVERIFY2(control != nullptr, qPrintable(name));
  QCOMPARE(control->metaObject()->className(), kind);
  QCOMPARE(control->parentWidget()->objectName(), container);
  QCOMPARE(control->geometry(), geometry);
  QCOMPARE(ShownText(control), text);
  QCOMPARE(control->property("tag").toString(), tag);
  QVERIFY(control->isVisible());
  QVERIFY(control->isEnabled());
  if (colour.isValid()) QCOMPARE(control->palette().color(QPalette::WindowText), colour);
  QCOMPARE(control->font().bold(), bold);
  if (pixelSize != 0) QCOMPARE(control->font().pixelSize(), pixelSize);
  // Labels draw their text over the group box, with no background of their own.
  if (kind == "QLabel") QVERIFY(!control->autoFillBackground());
}

void MainWindowTest::windowHasAFixedCentredFrame() {
  QCOMPARE(m_window->windowTitle(), QString("Corvanel"));
  QCOMPARE(m_window->frameGeometry().size(), QSize(874, 614));
  QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
  const Qt::WindowFlags flags = m_window->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(!m_window->windowIcon().isNull());

  const QRect available = m_window->screen()->availableGeometry();
  const QPoint offset = m_window->frameGeometry().center() - available.center();
  QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
           qPrintable(QString("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
}

void MainWindowTest::depthBoxRefusesTypedCharactersButTakesPasted_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("committed");  // by an input method
  QTest::addColumn<QString>("expected");

  QTest::newRow("digits and minus typed") << "-12"
                                          << ""
                                          << ""
                                          << "5-12";
  QTest::newRow("letters and blanks typed") << "a b.+"
                                            << ""
                                            << ""
                                            << "5";
  QTest::newRow("mixed typed") << "1x2"
                               << ""
                               << ""
                               << "512";
  QTest::newRow("full-width digit typed") << U("３") << ""
                                          << ""
                                          << "5";
  QTest::newRow("letters pasted") << "" << U("ab深") << "" << U("5ab深");
  QTest::newRow("input method keeps the digits") << ""
                                                 << "" << U("四4-x") << "54-";
}

void MainWindowTest::depthBoxRefusesTypedCharactersButTakesPasted() {
  QFETCH(QString, typed);
  QFETCH(QString, pasted);
  QFETCH(QString, committed);
  QFETCH(QString, expected);

  auto* depth = Find<QLineEdit>("编辑框_爬取深度");
  depth->setFocus();
  depth->end(false);
  for (const QChar c : typed) {
    // Printable ASCII keys share their code with the character; others have none.
    const auto key = c.unicode() < 0x7f ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, depth, key, QString(c), Qt::NoModifier);
  }
  if (!pasted.isEmpty()) {
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(depth, Qt::Key_V, Qt::ControlModifier);
  }
  if (!committed.isEmpty()) {
    QInputMethodEvent input;
    input.setCommitString(committed);
    QApplication::sendEvent(depth, &input);
  }
  QCOMPARE(depth->text(), expected);
  QCOMPARE(m_window->Input().Depth(), ToLocal(expected));
}

void MainWindowTest::activityEntriesLandAtTheEndInView() {
  auto* activity = Find<QPlainTextEdit>("编辑框3");
  m_window->OnActivity(Local("下午,03:07:09"), Local("https://s/a推送成功"));
  QCOMPARE(activity->toPlainText(), U("下午,03:07:09\nhttps://s/a推送成功\n\n"));

  // The user's caret elsewhere does not move where entries go.
  QTextCursor start = activity->textCursor();
  start.movePosition(QTextCursor::Start);
  activity->setTextCursor(start);
  for (int i = 0; i < 60; ++i) m_window->OnActivity(Local("上午,10:00:00"), "https://s/b");
  QVERIFY(activity->toPlainText().startsWith(U("下午,03:07:09\nhttps://s/a推送成功\n\n")));
  QVERIFY(activity->toPlainText().endsWith(U("上午,10:00:00\nhttps://s/b\n\n")));
  QScrollBar* scroll = activity->verticalScrollBar();
  QVERIFY(scroll->maximum() > 0);
  QCOMPARE(scroll->value(), scroll->maximum());
}

void MainWindowTest::updatesFromAnotherThreadReachTheWindow() {
  auto* found = Find<QLabel>("透明标签_爬虫获取URL数");
  auto* start = Find<QPushButton>("按钮_开始推送");
  auto* activity = Find<QPlainTextEdit>("编辑框3");
  Find<QLineEdit>("编辑框_site")->setText(U("http://站点/"));

  text::Text siteSeen;
  std::thread worker([&] {
    siteSeen = m_window->Input().Site();
    m_window->OnCounter(app::Counter::kFound, {.found = 12, .succeeded = 3});
    m_window->OnCounter(app::Counter::kProgress, {.found = 40, .succeeded = 75});
    m_window->OnPhase(app::RunPhase::kCrawling);
    m_window->OnActivity(Local("下午,03:07:09"), "https://s/x");
  });
  worker.join();
  QCOMPARE(siteSeen, Local("http://站点/"));
  // Queued: nothing changes until the window's thread gets to it.
  QCOMPARE(found->text(), U("爬虫获取URL数：0"));
  QTRY_COMPARE(found->text(), U("爬虫获取URL数：12"));
  // Successes of the list, which a second run may exceed.
  QCOMPARE(Find<QLabel>("透明标签_提交URL进度")->text(), U("提交URL进度：75/40"));
  QCOMPARE(start->text(), U("正在爬取数据"));
  QCOMPARE(activity->toPlainText(), U("下午,03:07:09\nhttps://s/x\n\n"));
}

void MainWindowTest::makerLinkOpensTheMakerSite() {
  auto* link = Find<QLabel>("超级链接框1");
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
  QCOMPARE(m_opened.size(), std::size_t{1});
  QCOMPARE(m_opened.front(), QUrl(U(kMakerAddress)));
}

void MainWindowTest::addressLineShowsTheShownEndpointWhenGiven() {
  MainWindowSettings settings;
  settings.engine.submitEndpoint = "http://127.0.0.1:9/urls";
  settings.shownEndpoint = kEndpoint;
  const MainWindow demo(*m_pushLog, *m_clock, std::move(settings));
  QCOMPARE(demo.findChild<QLabel*>(U("标签1"))->text(),
           U(kEndpoint) + "?site=" + QString(15, u' ') + "&&token=");
}

void MainWindowTest::tabVisitsEveryControlInOrder() {
  m_window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
  const QStringList order = {U("编辑框_site"),   U("编辑框_token"),    U("按钮_开始推送"),
                             U("按钮_清空数据"), U("编辑框_爬取深度"), U("编辑框3"),
                             U("超级链接框1")};
  auto* activity = Find<QPlainTextEdit>("编辑框3");
  Find<QLineEdit>("编辑框_site")->setFocus();

  QStringList forward;
  for (qsizetype i = 0; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward << QApplication::focusWidget()->objectName();
  }
  // Round the window and back to the site box.
  QCOMPARE(forward, order.mid(1) << order.front());
  // Enter on the link opens it.
  Find<QLabel>("超级链接框1")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(m_opened.size(), std::size_t{1});
  Find<QLineEdit>("编辑框_site")->setFocus();
  // Tab in the activity box moved on instead of typing.
  QCOMPARE(activity->toPlainText(), QString());

  QStringList backward;
  for (qsizetype i = 0; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    backward.prepend(QApplication::focusWidget()->objectName());
  }
  QCOMPARE(backward, order);
  QCOMPARE(activity->toPlainText(), QString());
}

void MainWindowTest::countersShowTheirWholeText_data() {
  QTest::addColumn<int>("counter");
  QTest::addColumn<QString>("expected");

  // The largest values the window promises to show whole.
  const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
  row("透明标签_爬虫获取URL数") << int(app::Counter::kFound) << U("爬虫获取URL数：100000");
  row("透明标签_提交URL进度") << int(app::Counter::kProgress) << U("提交URL进度：100000/100000");
  row("透明标签_推送成功数") << int(app::Counter::kSucceeded) << U("推送成功条数：100000");
  row("透明标签_推送条数") << int(app::Counter::kPushed) << U("推送条数：100000");
  row("透明标签_所剩配额数量") << int(app::Counter::kRemainingQuota) << U("所剩配额数量：100000");
}

void MainWindowTest::countersShowTheirWholeText() {
  QFETCH(int, counter);
  QFETCH(QString, expected);

  auto* label = Find<QLabel>(QTest::currentDataTag());
  const app::RunCounters now{
      .found = 100000, .succeeded = 100000, .pushed = 100000, .remainingQuota = 100000};
  m_window->OnCounter(static_cast<app::Counter>(counter), now);
  QCOMPARE(label->text(), expected);
  // The place and size of the layout stay.
  QCOMPARE(label->width(), 120);
  QCOMPARE(label->height(), 24);

  const QFontMetricsF metrics(label->font());
  const QRectF needed =
      metrics.boundingRect(QRectF(QPointF(0, 0), QSizeF(label->size())),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text());
  QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
           qPrintable(QString("needs %1 x %2").arg(needed.width()).arg(needed.height())));
  QVERIFY(label->wordWrap());
  // Still readable.
  QVERIFY(label->font().pixelSize() >= 8);

  // No other control of the group box under it.
  for (auto* other : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == label) continue;
    QVERIFY2(!other->geometry().intersects(label->geometry()), qPrintable(other->objectName()));
  }

  // A small count goes back to the full font on one line.
  m_window->OnCounter(static_cast<app::Counter>(counter), {.found = 1, .succeeded = 1});
  QCOMPARE(label->font().pixelSize(), 12);
}

void MainWindowTest::multiLineLabelsKeepLinesApartInside_data() {
  QTest::addColumn<int>("lines");  // with wrapping, empty lines not counted

  QTest::newRow("透明标签5") << 3;
  QTest::newRow("透明标签4") << 6;
}

void MainWindowTest::multiLineLabelsKeepLinesApartInside() {
  QFETCH(int, lines);

  auto* label = Find<TransparentLabel>(QTest::currentDataTag());
  const QFontMetricsF metrics(label->font());
  const qreal pitch = label->LinePitch();
  // Each line's box ends before the next one starts.
  QVERIFY2(pitch >= metrics.height(),
           qPrintable(QString("pitch %1, font height %2").arg(pitch).arg(metrics.height())));

  // From the first line's top to the last line's bottom; an empty line
  // between paragraphs takes half a pitch.
  int counted = 0;
  qreal bottom = -pitch;
  for (QString paragraph : label->text().split(u'\n')) {
    paragraph.remove(u'\r');
    if (paragraph.isEmpty()) {
      bottom += pitch / 2;
      continue;
    }
    const QRectF wrapped =
        metrics.boundingRect(QRectF(0, 0, label->width(), 1000),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, paragraph);
    const int paragraphLines = qRound(wrapped.height() / metrics.height());
    QVERIFY(wrapped.width() <= label->width());
    counted += paragraphLines;
    bottom += paragraphLines * pitch;
  }
  bottom += metrics.height();
  QCOMPARE(counted, lines);
  QVERIFY2(bottom <= label->height(),
           qPrintable(QString("text ends at %1 of %2").arg(bottom).arg(label->height())));
}

}  // namespace corvanel::gui

CORVANEL_GUI_TEST_MAIN(corvanel::gui::MainWindowTest)
#include "MainWindowTest.moc"
