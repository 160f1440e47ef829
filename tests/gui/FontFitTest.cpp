/*
 * Builds a real main window for each check and tests that its texts fit where they are drawn, in
 * whichever CJK face the environment selects. The wanted face is read once, before the first
 * check; a separate check compares it with the face really used. Fit is judged two ways: by the
 * layout and font metrics that the widgets report, and by the pixels that a label's own drawing
 * code leaves on a larger canvas. Values pushed into one window never reach the next check,
 * because the window is torn down in between.
 */
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>
#include <climits>
#include <memory>
#include <span>

#include "GuiTestSupport.h"
#include "app/PushLog.h"
#include "gui/MainWindow.h"
#include "gui/TransparentLabel.h"
#include "loopback/TempDir.h"
#include "window/ControlTable.h"

namespace corvanel::gui {
namespace {

namespace names = window::names;
using testing::U;
using testing::U8;

constexpr char kEndpoint[] = "http://data.zz.baidu.com/urls";

// The face that draws a Chinese text in `font`: the family of its glyphs.
QString FaceDrawing(const QString& text, const QFont& font) {
  // Font fallback is settled when text is shaped, so the text is laid out on one line and its
  // glyph runs are asked for their font. Without a line between beginLayout and endLayout there
  // would be no runs.
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  // Where glyphs come from several faces, the first run answers for the text. A text without
  // glyphs gives an empty name.
  return runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
}

// The pixels a label's text covers outside the label, drawn by the label's
// own code on a canvas larger than the label by `margin` all round.
int InkOutside(const TransparentLabel& label, int margin) {
  // A label of 100 by 20 with a margin of 40 gets a canvas of 180 by 100, its own area starting at
  // (40, 40). Ink farther out than the margin falls off the canvas and is not counted.
  QImage canvas(label.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, which the alpha test below would count as ink.
  canvas.fill(Qt::transparent);
  {
    // The painter's scope closes before the pixels are read, so that the drawing is finished by
    // then.
    QPainter painter(&canvas);
    painter.translate(margin, margin);
    label.Draw(painter);
  }
  const QRect inside(margin, margin, label.width(), label.height());
  int outside = 0;
  int drawn = 0;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      // Even faint antialiased edges count as ink; only fully transparent pixels are passed over.
      if (qAlpha(canvas.pixel(x, y)) == 0) continue;
      ++drawn;
      if (!inside.contains(x, y)) ++outside;
    }
  }
  if (drawn == 0) qWarning("%s draws nothing", qPrintable(label.objectName()));
  // A label that drew nothing gives -1 rather than 0, so callers that compare with 0 fail on a
  // blank label too.
  return drawn == 0 ? -1 : outside;
}

}  // namespace

// The window drawn in the CJK face that the environment leaves (the test runs
// once with WenQuanYi Micro Hei, once with Noto Sans CJK): no text of the
// table is cut, by the face's own metrics and by the pixels drawn.
class FontFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void theWindowIsDrawnInTheFaceAsked();
  void labelsFitAndDrawInside_data();
  void labelsFitAndDrawInside();
  void countersFitTheLargestValuesInOneSize_data();
  void countersFitTheLargestValuesInOneSize();
  void addressLineLinesUpWithTheBoxes();
  void captionsAndBoxTextsFit();

 private:
  // Beginning of the family name that is expected; never empty once initTestCase has passed.
  QString m_face;
  // The members from here on are declared in the order they are built: the log takes the folder's
  // path and the clock, the window takes the log and the clock.
  std::unique_ptr<loopback::TempDir> m_folder;
  std::unique_ptr<testing::FixedClock> m_clock;
  std::unique_ptr<app::PushLog> m_pushLog;
  std::unique_ptr<MainWindow> m_window;
};

void FontFitTest::initTestCase() {
  m_face = qEnvironmentVariable("CORVANEL_TEST_CJK_FACE");
  // A failure in initTestCase makes QtTest skip the test functions, so none runs with an empty
  // face name, which any family would match as a prefix.
  if (m_face.isEmpty()) QFAIL("CORVANEL_TEST_CJK_FACE names no face (tests/gui/CMakeLists.txt)");
}

void FontFitTest::init() {
  m_folder = std::make_unique<loopback::TempDir>();
  m_clock = std::make_unique<testing::FixedClock>(2024, 3, 1, 15, 7, 9);
  m_pushLog = std::make_unique<app::PushLog>(m_folder->Path(), *m_clock);
  MainWindowSettings settings;
  settings.engine.submitEndpoint = kEndpoint;
  settings.makerSiteName = "Corvanel";
  settings.makerSiteAddress = "https://corvanel.example/";
  settings.openUrl = [](const QUrl&) {};
  m_window = std::make_unique<MainWindow>(*m_pushLog, *m_clock, std::move(settings));
  m_window->show();
  // A failure in init skips the test function, so nothing is measured on a window that never came
  // up.
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void FontFitTest::cleanup() {
  // Reverse order of init: the window goes before the log and clock it was given, and the folder
  // goes last.
  m_window.reset();
  m_pushLog.reset();
  m_clock.reset();
  m_folder.reset();
}

void FontFitTest::theWindowIsDrawnInTheFaceAsked() {
  auto* label = m_window->findChild<TransparentLabel*>(U("透明标签4"));
  QVERIFY(label != nullptr);
  const QString drawing = FaceDrawing(label->text(), label->font());
  // Either source may confirm the face, the shaped glyphs or the resolved font. The match is by
  // prefix, so "Noto Sans CJK" accepts a family such as "Noto Sans CJK SC".
  QVERIFY2(drawing.startsWith(m_face) || QFontInfo(label->font()).family().startsWith(m_face),
           qPrintable("drawn in " + drawing + ", asked for " + m_face +
                      " (is the font installed? scripts/install-deps.sh)"));
}

void FontFitTest::labelsFitAndDrawInside_data() {
  QTest::addColumn<QString>("name");
  // Rows come from the control table, so a transparent label added there is tested without a
  // change here.
  for (const window::ControlSpec& control : window::Controls()) {
    if (control.kind != window::ControlKind::kTransparentLabel) continue;
    QTest::newRow(std::string(control.name).c_str()) << U8(control.name);
  }
}

void FontFitTest::labelsFitAndDrawInside() {
  QFETCH(QString, name);
  auto* label = m_window->findChild<TransparentLabel*>(name);
  QVERIFY(label != nullptr);
  const window::TextLayout& layout = label->Layout();
  const QFontMetricsF metrics(label->font());
  QVERIFY2(layout.fits, qPrintable(QString("%1 px: widest %2 of %3, bottom %4 of %5")
                                       .arg(layout.pixelSize)
                                       .arg(layout.widest)
                                       .arg(label->width())
                                       .arg(layout.bottom)
                                       .arg(label->height())));
  // Every character is on a line, and lines stand the face's spacing apart.
  QString joined;
  const QString text = label->text();
  for (const window::LaidOutLine& line : layout.lines) {
    // Start and length are used as UTF-16 positions in the label's text. For "ab\r\ncd", lines at
    // (0, 2) and (4, 2) join to "abcd", which equals the text without its breaks; a lost or
    // doubled character makes the two differ.
    joined += text.mid(static_cast<qsizetype>(line.start), static_cast<qsizetype>(line.length));
  }
  QString expected = text;
  expected.remove(u'\r').remove(u'\n');
  QCOMPARE(joined, expected);
  // Pitch is checked only where there are two lines to keep apart. The 0.01 absorbs floating-point
  // rounding.
  if (layout.lines.size() > 1) QVERIFY(layout.pitch >= metrics.lineSpacing() - 0.01);
  QVERIFY(layout.bottom <= label->height() + 0.01);
  // What the label's own drawing puts outside it.
  QCOMPARE(InkOutside(*label, 40), 0);
}

void FontFitTest::countersFitTheLargestValuesInOneSize_data() {
  QTest::addColumn<int>("found");
  QTest::addColumn<int>("quota");
  QTest::newRow("a day's largest quota") << 100000 << 100000;
  // INT_MIN is the longest an int can print: "-2147483648" has 11 characters, one more than
  // INT_MAX.
  QTest::newRow("the counters' range") << INT_MAX << INT_MIN;
}

void FontFitTest::countersFitTheLargestValuesInOneSize() {
  QFETCH(int, found);
  QFETCH(int, quota);
  const app::RunCounters now{
      .found = found, .succeeded = found, .pushed = found, .remainingQuota = quota};
  // All counters are set before any is measured, so the sizes compared below are those reached
  // with every label at its test value.
  for (const app::Counter counter : window::kCounters) m_window->OnCounter(counter, now);
  int size = 0;
  for (const app::Counter counter : window::kCounters) {
    auto* label = m_window->findChild<TransparentLabel*>(U8(window::CounterLabel(counter).name));
    QVERIFY(label->Layout().fits);
    QCOMPARE(InkOutside(*label, 40), 0);
    // One size for all, and still readable.
    if (size == 0) size = label->Layout().pixelSize;
    // The first label sets the size, zero meaning not yet set, and the later ones must match it.
    QCOMPARE(label->Layout().pixelSize, size);
    QVERIFY(size >= window::kLeastPixelSize);
    // The number is whole on the line that ends the text.
    const window::LaidOutLine& last = label->Layout().lines.back();
    QVERIFY(
        label->text().mid(static_cast<qsizetype>(last.start)).endsWith(QString::number(found)) ||
        label->text().endsWith(QString::number(quota)));
  }
}

void FontFitTest::addressLineLinesUpWithTheBoxes() {
  auto* line = m_window->findChild<QLabel*>(U8(names::kAddressLine));
  const QLineEdit* site = m_window->findChild<QLineEdit*>(U8(names::kSiteBox));
  const QLineEdit* token = m_window->findChild<QLineEdit*>(U8(names::kTokenBox));
  const QFontMetricsF metrics(line->font());
  const QString shown = U8(window::ShownAddressLine(kEndpoint));
  const int advance = window::AddressAdvance(kEndpoint);
  // Every character `advance` apart, whatever the face.
  QVERIFY2(std::abs(metrics.horizontalAdvance(shown) - advance * shown.size()) < 1,
           qPrintable(QString("%1 px for %2 characters in %3")
                          .arg(metrics.horizontalAdvance(shown))
                          .arg(shown.size())
                          .arg(QFontInfo(line->font()).family())));
  // Gives the x position where the first `characters` characters end, taking the text to start at
  // the label's left edge. With the label at 10 and 7 px a character, right(3) is 31.
  const auto right = [&](qsizetype characters) {
    return line->x() + metrics.horizontalAdvance(shown.left(characters));
  };
  // "?site=" ends where the site box begins, "&token=" sits between the boxes.
  const qsizetype blanks = shown.indexOf("               ");
  // The index of the first blank is also the number of characters before it, so this is the end of
  // the text ahead of the gap.
  QVERIFY(right(blanks) <= site->x() + 1);
  // QRect's right() is the last pixel column inside: a box at 100 that is 50 wide gives 149.
  QVERIFY(right(shown.indexOf('&')) >= site->geometry().right());
  QVERIFY(right(shown.size()) <= token->x() + 1);
  QVERIFY(metrics.height() <= line->height() + 0.01);
}

void FontFitTest::captionsAndBoxTextsFit() {
  // Measures the text as a single line against the control's whole width and height.
  const auto fits = [](const QWidget* control, const QString& text) {
    const QFontMetricsF metrics(control->font());
    return metrics.horizontalAdvance(text) <= control->width() &&
           metrics.height() <= control->height();
  };
  for (const auto* box : m_window->findChildren<QGroupBox*>()) {
    QVERIFY2(fits(box, box->title()), qPrintable(box->objectName()));
  }
  for (const auto* button : m_window->findChildren<QPushButton*>()) {
    QVERIFY2(fits(button, button->text()), qPrintable(button->objectName()));
  }
  auto* depth = m_window->findChild<QLineEdit*>(U8(names::kDepthBox));
  QVERIFY(fits(depth, depth->text()));
  auto* link = m_window->findChild<QLabel*>(U8(names::kLink));
  // Repeats the makerSiteName set in init; if that changes, this has to change with it.
  QVERIFY(fits(link, "Corvanel"));
}

}  // namespace corvanel::gui

// Stands outside the namespace because it defines main. The moc include follows since the Q_OBJECT
// class is defined in this source.
CORVANEL_GUI_TEST_MAIN(corvanel::gui::FontFitTest)
#include "FontFitTest.moc"
