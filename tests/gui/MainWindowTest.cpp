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
#include <span>
#include <thread>

#include "GuiTestSupport.h"
#include "app/PushLog.h"
#include "gui/LocalText.h"
#include "gui/TransparentLabel.h"
#include "loopback/TempDir.h"
#include "window/ControlTable.h"

namespace corvanel::gui {
namespace {

using testing::Local;
using testing::U;
using testing::U8;

constexpr char kEndpoint[] = "http://data.zz.baidu.com/urls";
constexpr char kMakerName[] = "制作者网站";
constexpr char kMakerAddress[] = "https://maker.example/home?a=1&b=2";

// The Qt class that stands for each kind of the window's table.
const char* QtClassOf(window::ControlKind kind) {
  switch (kind) {
    case window::ControlKind::kGroupBox:
      return "QGroupBox";
    case window::ControlKind::kLabel:
    case window::ControlKind::kLink:
    case window::ControlKind::kTransparentLabel:
      return "QLabel";
    case window::ControlKind::kLineEdit:
      return "QLineEdit";
    case window::ControlKind::kActivityBox:
      return "QPlainTextEdit";
    case window::ControlKind::kButton:
      return "QPushButton";
  }
  return "";
}

// The text a control shows, whatever its kind: a text the table gives with
// "&&" (which a label shows as "&") as the table gives it.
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
  QTest::addColumn<int>("index");
  const std::span<const window::ControlSpec> controls = window::Controls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    QTest::newRow(std::string(controls[i].name).c_str()) << static_cast<int>(i);
  }
}

// Every control as the window's table says: its kind, container, place, text,
// tag, colour and face.
void MainWindowTest::controlsMatchTheLayout() {
  QFETCH(int, index);
  const window::ControlSpec& expected = window::Controls()[static_cast<std::size_t>(index)];
  const QString name = U8(expected.name);
  auto* control = m_window->findChild<QWidget*>(name);
  QVERIFY2(control != nullptr, qPrintable(name));
  QCOMPARE(control->metaObject()->className(), QString(QtClassOf(expected.kind)));
  QCOMPARE(control->parentWidget()->objectName(),
           expected.container.empty() ? QString("MainWindow") : U8(expected.container));
  const window::Rect& place = expected.place;
  QCOMPARE(control->geometry(), QRect(place.x, place.y, place.width, place.height));
  const window::ShownSettings shown{kEndpoint, kMakerName};
  QCOMPARE(ShownText(control), U8(window::InitialText(expected, shown)));
  QCOMPARE(control->property("tag").toString(), U8(expected.tag));
  QVERIFY(control->isVisible());
  QVERIFY(control->isEnabled());
  if (expected.colour != window::Colour::kDefault) {
    const window::Rgb rgb = window::RgbOf(expected.colour);
    QCOMPARE(control->palette().color(QPalette::WindowText), QColor(rgb.red, rgb.green, rgb.blue));
  }
  const window::FaceSpec face = window::SpecOf(expected.face);
  QCOMPARE(control->font().bold(), face.bold);
  if (expected.kind == window::ControlKind::kTransparentLabel) {
    // Drawn in the table's size, or a smaller one where the face needs it to fit.
    QVERIFY(control->font().pixelSize() <= face.pixelSize);
    QVERIFY(control->font().pixelSize() >= window::kLeastPixelSize);
    // Labels draw their text over the group box, with no background of their own.
    QVERIFY(dynamic_cast<TransparentLabel*>(control) != nullptr);
    QVERIFY(!control->autoFillBackground());
  } else {
    QCOMPARE(control->font().pixelSize(), face.pixelSize);
  }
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
  QStringList order;
  for (const window::ControlSpec* control : window::TabOrder()) order << U8(control->name);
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
