#include "gui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QWindow>
#include <utility>

#include "app/RunTexts.h"
#include "gui/DepthKeyFilter.h"
#include "gui/InputMemory.h"
#include "gui/LocalText.h"
#include "gui/MessageBox.h"
#include "gui/ProgramIcon.h"
#include "gui/TransparentLabel.h"

namespace corvanel::gui {
namespace {

// The property that holds a control's tag: a text never shown; for a counter
// label the fixed start of its text.
constexpr char kTagProperty[] = "tag";

const QColor kRed(255, 0, 0);

// The Start button's captions: at rest and while the list is walked, and
// while the site is crawled.
constexpr char kStartCaption[] = "开始推送";
constexpr char kCrawlingCaption[] = "正在爬取数据";

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The window's default font at the size the control layout is drawn for.
// Every property is marked as set so that a child of a group box does not
// inherit the bold caption font of its container.
QFont PlainFont() {
  QFont font = QApplication::font();
  font.setPixelSize(12);
  font.setResolveMask(QFont::AllPropertiesResolved);
  return font;
}

// The address label's font: every character as wide as in the layout the
// boxes over its blanks were placed for (fixed pitch, 9 pixels at height 16).
QFont AddressFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(16);
  font.setBold(true);
  const qreal advance = QFontMetricsF(font).horizontalAdvance(u' ');
  font.setLetterSpacing(QFont::AbsoluteSpacing, 9 - advance);
  font.setResolveMask(QFont::AllPropertiesResolved);
  return font;
}

QFont BoldFont(int pixelSize) {
  QFont font = PlainFont();
  font.setPixelSize(pixelSize);
  font.setBold(true);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

template <typename Control>
Control* Place(Control* control, const char* name, QRect geometry, const char* tag = "") {
  control->setObjectName(Utf8(name));
  control->setGeometry(geometry);
  control->setProperty(kTagProperty, Utf8(tag));
  return control;
}

QGroupBox* AddGroupBox(QWidget* window, const char* name, QRect geometry, const char* caption) {
  auto* box = Place(new QGroupBox(Utf8(caption), window), name, geometry);
  box->setFont(BoldFont(12));
  return box;
}

TransparentLabel* AddLabel(QWidget* container, const char* name, QRect geometry, const char* text,
                           const char* tag = "") {
  auto* label = Place(new TransparentLabel(Utf8(text), container), name, geometry, tag);
  label->setFont(PlainFont());
  SetTextColour(label, Qt::black);
  return label;
}

QLineEdit* AddLineEdit(QWidget* container, const char* name, QRect geometry, const char* text) {
  auto* box = Place(new QLineEdit(Utf8(text), container), name, geometry);
  box->setFont(PlainFont());
  box->setTextMargins(0, 0, 0, 0);
  return box;
}

QPushButton* AddButton(QWidget* container, const char* name, QRect geometry, const char* caption) {
  auto* button = Place(new QPushButton(Utf8(caption), container), name, geometry);
  button->setFont(PlainFont());
  button->setAutoDefault(false);
  return button;
}

// Opens a hyperlink label's link with the keys that press a button.
class LinkKeys final : public QObject {
 public:
  explicit LinkKeys(QLabel* link) : QObject(link), m_link(link) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_link || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
    emit m_link->linkActivated(m_link->toolTip());
    return true;
  }

 private:
  QLabel* m_link;
};

// Counter labels in app::Counter order.
constexpr std::array<const char*, 5> kCounterNames = {"透明标签_爬虫获取URL数",
                                                      "透明标签_提交URL进度", "透明标签_推送成功数",
                                                      "透明标签_推送条数", "透明标签_所剩配额数量"};

}  // namespace

MainWindow::MainWindow(app::PushLog& pushLog, const app::Clock& clock, MainWindowSettings settings,
                       QWidget* parent)
    : QWidget(parent),
      m_settings(std::move(settings)),
      m_engine(pushLog, clock, m_settings.dateLocale, m_settings.engine) {
  setObjectName("MainWindow");
  setWindowTitle("Corvanel");
  setWindowIcon(ProgramIcon());
  // A fixed frame with a close box and a minimise box, no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(PlainFont());
  setFixedSize(kOuterSize);

  BuildControls();
  MirrorBoxes();
  ShowRememberedInput();
  CentreOnScreen();

  m_engine.LoadPushLog(*this);
}

MainWindow::~MainWindow() { StopRun(); }

void MainWindow::BuildControls() {
  QGroupBox* interfaceBox = AddGroupBox(this, "分组框1", {16, 8, 840, 100}, "百度接口调用");

  // The two boxes sit over the blanks of this label, so that it reads as the
  // address that every submission goes to. "&&" shows a single "&".
  const std::string& endpoint = m_settings.shownEndpoint.empty() ? m_settings.engine.submitEndpoint
                                                                 : m_settings.shownEndpoint;
  const QString address = QString::fromUtf8(endpoint) + "?site=" + QString(15, u' ') + "&&token=";
  QLabel* addressLabel = Place(new QLabel(address, interfaceBox), "标签1", {24, 24, 688, 24});
  addressLabel->setTextFormat(Qt::PlainText);
  addressLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  addressLabel->setFont(AddressFont());

  m_siteBox = AddLineEdit(interfaceBox, "编辑框_site", {344, 28, 128, 20}, "");
  m_tokenBox = AddLineEdit(interfaceBox, "编辑框_token", {541, 28, 128, 20}, "");
  // The buddy makes the label show "&&" as "&", and names the site box.
  addressLabel->setBuddy(m_siteBox);

  QLabel* hint = AddLabel(interfaceBox, "透明标签1", {24, 50, 368, 24},
                          "配置完之后，程序蜘蛛会自动爬取站内链接向百度提交");
  SetTextColour(hint, kRed);
  hint->setFont(BoldFont(14));
  AddLabel(interfaceBox, "透明标签2", {24, 80, 584, 16},
           "提示：推送前无需核实是否重复，软件根会据日志判定，以防止浪费URL配额数量，"
           "配额数量由百度官方决定！");
  TransparentLabel* advice = AddLabel(interfaceBox, "透明标签5", {607, 50, 216, 45},
                                      "此蜘蛛爬虫为软件内部，非搜索引擎。\r\n爬取量会比较大。\r\n"
                                      "建议关闭站点防CC功能");
  SetTextColour(advice, kRed);
  // Lines a font's height apart or more, so that they do not touch.
  advice->SetSpreadLines(true);

  QGroupBox* pushBox = AddGroupBox(this, "分组框2", {16, 112, 840, 440}, "URL数据推送");

  m_activityBox = Place(new QPlainTextEdit(pushBox), "编辑框3", {16, 18, 680, 413});
  m_activityBox->setFont(PlainFont());
  m_activityBox->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_activityBox->setLineWidth(1);
  m_activityBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_activityBox->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  m_activityBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_activityBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  m_startButton = AddButton(pushBox, "按钮_开始推送", {706, 24, 120, 40}, kStartCaption);
  m_clearButton = AddButton(pushBox, "按钮_清空数据", {706, 80, 120, 40}, "清空数据");
  connect(m_startButton, &QPushButton::clicked, this, &MainWindow::OnStartClicked);
  connect(m_clearButton, &QPushButton::clicked, this, &MainWindow::OnClearClicked);

  AddLabel(pushBox, "透明标签3", {704, 128, 80, 24}, "页面爬取深度：");
  m_depthBox = AddLineEdit(pushBox, "编辑框_爬取深度", {784, 130, 42, 20}, "5");
  m_depthBox->installEventFilter(new DepthKeyFilter(m_depthBox));
  TransparentLabel* depthAdvice =
      AddLabel(pushBox, "透明标签4", {704, 155, 128, 101},
               "深度越大爬取越慢，爬虫呈属性状分散\r\n\r\n比较大的站点建议最高5级\r\n\r\n"
               "本功能强烈建议关闭站点防CC功能");
  SetTextColour(depthAdvice, kRed);
  depthAdvice->SetSpreadLines(true);

  struct Counter {
    int y;
    const char* text;
    const char* tag;
  };
  const std::array<Counter, 5> counters = {{
      {264, "爬虫获取URL数：0", "爬虫获取URL数："},
      {296, "提交URL进度：0/0", "提交URL进度："},
      {326, "推送成功条数：0", "推送成功条数："},
      {360, "推送条数：0", "推送条数："},
      {392, "所剩配额数量：0", "所剩配额数量："},
  }};
  for (std::size_t i = 0; i < counters.size(); ++i) {
    m_counterLabels[i] = AddLabel(pushBox, kCounterNames[i], {704, counters[i].y, 120, 24},
                                  counters[i].text, counters[i].tag);
    // Large counts wrap onto the second line, in a smaller font when needed,
    // so that the number is always whole.
    m_counterLabels[i]->FitText();
  }

  const QString siteName = QString::fromUtf8(m_settings.makerSiteName);
  const QString siteAddress = QString::fromUtf8(m_settings.makerSiteAddress);
  QLabel* link = Place(new QLabel(this), "超级链接框1", {24, 559, 80, 24});
  link->setTextFormat(Qt::RichText);
  link->setText(
      QString("<a href=\"%1\">%2</a>").arg(siteAddress.toHtmlEscaped(), siteName.toHtmlEscaped()));
  link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // One Tab stop for the link, opened with Enter or Space. The label's own
  // keyboard link navigation is left off: it keeps Shift+Tab inside the label.
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  link->setFocusPolicy(Qt::StrongFocus);
  link->setStyleSheet("QLabel:focus { border: 1px dotted; }");
  link->installEventFilter(new LinkKeys(link));
  link->setOpenExternalLinks(false);
  link->setCursor(Qt::PointingHandCursor);
  link->setToolTip(siteAddress);
  SetKeyboardOrder(link);
  connect(link, &QLabel::linkActivated, this, [this, siteAddress] {
    const QUrl url(siteAddress);
    if (m_settings.openUrl) {
      m_settings.openUrl(url);
    } else {
      QDesktopServices::openUrl(url);
    }
  });
}

void MainWindow::SetKeyboardOrder(QWidget* link) {
  // The activity box is editable, but Tab leaves it like any other control
  // instead of typing a tab character, so that every control can be reached.
  m_activityBox->setTabChangesFocus(true);
  // The order of a run: where to push, the run's buttons, the crawl depth,
  // then the run's activity and the maker's link.
  const std::array<QWidget*, 7> order = {m_siteBox,  m_tokenBox,    m_startButton, m_clearButton,
                                         m_depthBox, m_activityBox, link};
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void MainWindow::MirrorBoxes() {
  using Box = app::MirroredRunInput::Box;
  const auto mirror = [this](QLineEdit* box, Box which) {
    m_input.Set(which, ToLocal(box->text()));
    connect(box, &QLineEdit::textChanged, this,
            [this, which](const QString& now) { m_input.Set(which, ToLocal(now)); });
  };
  mirror(m_siteBox, Box::kSite);
  mirror(m_tokenBox, Box::kToken);
  mirror(m_depthBox, Box::kDepth);
}

void MainWindow::ShowRememberedInput() {
  if (!m_settings.memory) {
    QMetaObject::invokeMethod(this, &MainWindow::RememberedInputShown, Qt::QueuedConnection);
    return;
  }
  const auto show = [](QLineEdit* box, const QString& text) {
    if (text.isEmpty()) return;
    box->setText(text);
    box->setCursorPosition(0);  // the start of a long text reads best over the label's blank
  };
  const InputMemory::Input remembered = m_settings.memory->Recall();
  show(m_siteBox, remembered.site);
  show(m_depthBox, remembered.depth);
  m_settings.memory->RecallToken(this, [this, show](std::optional<QString> token) {
    // What the user typed meanwhile stays.
    if (token && m_tokenBox->text().isEmpty()) show(m_tokenBox, *token);
    emit RememberedInputShown();
  });
}

void MainWindow::OnInputRefused(app::InputProblem problem) {
  const MessageBoxFlags flags = problem == app::InputProblem::kSiteWithoutHttp
                                    ? MessageBoxFlags::kStopOk
                                    : MessageBoxFlags::kExclamationOk;
  // An empty title: the box's title bar stays empty.
  ShowMessageBox(app::texts::InputRefused(problem), flags, text::Text());
}

void MainWindow::OnPhase(app::RunPhase phase) {
  OnWindowThread([this, phase] {
    switch (phase) {
      case app::RunPhase::kCrawling:
        m_startButton->setText(Utf8(kCrawlingCaption));
        break;
      case app::RunPhase::kWalking:
        m_startButton->setText(Utf8(kStartCaption));
        break;
      case app::RunPhase::kEnded:
        m_startButton->setEnabled(true);
        break;
    }
  });
}

void MainWindow::OnCounter(app::Counter changed, const app::RunCounters& now) {
  const auto index = static_cast<std::size_t>(changed);
  if (index >= m_counterLabels.size()) return;
  QString value;
  switch (changed) {
    case app::Counter::kFound:
      value = QString::number(now.found);
      break;
    case app::Counter::kProgress:
      value = QString::number(now.succeeded) + u'/' + QString::number(now.found);
      break;
    case app::Counter::kSucceeded:
      value = QString::number(now.succeeded);
      break;
    case app::Counter::kPushed:
      value = QString::number(now.pushed);
      break;
    case app::Counter::kRemainingQuota:
      value = QString::number(now.remainingQuota);
      break;
  }
  OnWindowThread([this, index, value] {
    TransparentLabel* counter = m_counterLabels[index];
    counter->setText(counter->property(kTagProperty).toString() + value);
    counter->FitText();
  });
}

void MainWindow::OnActivity(const text::Text& timeText, const text::Text& message) {
  text::Text entry = timeText;
  entry += "\r\n";
  entry += message;
  entry += "\r\n\r\n";
  OnWindowThread([this, shown = FromLocal(entry)] {
    // The entry lands at the end whatever the user selected, and the box
    // scrolls so that it can be read.
    m_activityBox->moveCursor(QTextCursor::End);
    m_activityBox->insertPlainText(shown);
    m_activityBox->ensureCursorVisible();
    // The caret's line may be in view while the last pixels are not (the
    // fonts of some locales); the box ends at its bottom.
    QScrollBar* scroll = m_activityBox->verticalScrollBar();
    scroll->setValue(scroll->maximum());
  });
}

void MainWindow::OnWindowThread(std::function<void()> update) {
  if (QThread::currentThread() == thread()) {
    update();
  } else {
    QMetaObject::invokeMethod(this, std::move(update), Qt::QueuedConnection);
  }
}

void MainWindow::OnStartClicked() {
  if (m_running) return;
  // The checks show their message boxes, so they run here; the run itself
  // goes to a worker.
  if (!app::CheckRunInput(m_input, *this)) return;
  if (m_settings.memory) {
    m_settings.memory->Remember({m_siteBox->text(), m_tokenBox->text(), m_depthBox->text()});
  }
  m_running = true;
  // A disabled button hands the focus to the next control, the depth box,
  // whose text Tab-like focus selects: the next key would replace the depth.
  // The focus is parked instead and comes back when the run ends.
  m_focusBeforeRun = focusWidget();
  if (m_focusBeforeRun == m_startButton || m_focusBeforeRun == m_clearButton) {
    m_focusBeforeRun->clearFocus();
  }
  m_startButton->setEnabled(false);
  m_clearButton->setEnabled(false);
  m_run = std::jthread([this](std::stop_token stop) {
    m_engine.PushRun(m_input, m_settings.plan, *this, stop);
    // Queued after every update of the run, so the window sees the run's end last.
    QMetaObject::invokeMethod(
        this, [this] { OnRunFinished(); }, Qt::QueuedConnection);
  });
}

void MainWindow::OnRunFinished() {
  if (m_run.joinable()) m_run.join();
  m_running = false;
  m_clearButton->setEnabled(true);
  RestoreFocus();
  emit RunFinished();
}

void MainWindow::RestoreFocus() {
  // A control the user chose during the run keeps the focus.
  if (focusWidget() != nullptr && focusWidget() != m_focusBeforeRun) return;
  QWidget* target = m_focusBeforeRun;
  if (target == nullptr || !target->isEnabled()) target = m_startButton;
  // Not a Tab reason: a line edit would select its whole text.
  target->setFocus(Qt::OtherFocusReason);
  m_focusBeforeRun = nullptr;
}

void MainWindow::OnClearClicked() {
  if (m_running) return;
  m_engine.ClearData(*this);
  m_activityBox->clear();
}

void MainWindow::StopRun() {
  if (!m_run.joinable()) return;
  m_run.request_stop();
  m_run.join();
  m_running = false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A run ends with its window: the worker is stopped, its request aborted.
  StopRun();
  QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitFrame();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager tells the frame's size only after the window is shown.
  FitFrame();
}

void MainWindow::FitFrame() {
  const QWindow* window = windowHandle();
  if (window == nullptr || !isVisible()) return;
  const QMargins margins = window->frameMargins();
  if (m_frameMargins == margins) return;
  const bool first = !m_frameMargins.has_value();
  m_frameMargins = margins;
  setFixedSize(kOuterSize.shrunkBy(margins));
  if (first || !margins.isNull()) CentreOnScreen();
}

void MainWindow::CentreOnScreen() {
  const QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
  if (display == nullptr) return;
  const QRect available = display->availableGeometry();
  // move() places the outer frame.
  move(available.x() + (available.width() - kOuterSize.width()) / 2,
       available.y() + (available.height() - kOuterSize.height()) / 2);
}

}  // namespace corvanel::gui
