#include "gui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>
#include <QWindow>
#include <chrono>
#include <utility>
#include <vector>

#include "gui/DepthKeyFilter.h"
#include "gui/Faces.h"
#include "gui/InputMemory.h"
#include "gui/LocalText.h"
#include "gui/MessageBox.h"
#include "gui/ProgramIcon.h"
#include "gui/TransparentLabel.h"
#include "window/WindowTexts.h"

namespace corvanel::gui {
namespace {

namespace names = window::names;
using window::ControlKind;
using window::ControlSpec;

// The property that holds a control's tag: a text never shown; for a counter
// label the fixed start of its text.
constexpr char kTagProperty[] = "tag";

// Frames while a run's updates come in: about 60 a second.
constexpr int kFrameMs = 16;

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect Place(const window::Rect& place) { return {place.x, place.y, place.width, place.height}; }

void SetTextColour(QWidget* widget, window::Colour colour) {
  if (colour == window::Colour::kDefault) return;
  const window::Rgb rgb = window::RgbOf(colour);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QColor(rgb.red, rgb.green, rgb.blue));
  widget->setPalette(palette);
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

}  // namespace

MainWindow::MainWindow(app::PushLog& pushLog, const app::Clock& clock, MainWindowSettings settings,
                       QWidget* parent)
    : QWidget(parent),
      ForwardedRunEvents(m_presenter),
      m_settings(std::move(settings)),
      m_presenter(pushLog, clock, m_settings, *this) {
  setObjectName(Utf8(names::kWindow));
  setWindowTitle(Utf8(window::kWindowCaption));
  setWindowIcon(ProgramIcon());
  // A fixed frame with a close box and a minimise box, no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(FontOf(window::Face::kPlain));
  setFixedSize(kOuterSize);
  m_frames.setInterval(kFrameMs);
  connect(&m_frames, &QTimer::timeout, this, &MainWindow::ShowFrame);

  BuildControls();
  SetKeyboardOrder();
  MirrorBoxes();
  ShowRememberedInput();
  CentreOnScreen();

  // Esc stops a run at once, wherever the focus is in the window.
  auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stop->setContext(Qt::WindowShortcut);
  connect(stop, &QShortcut::activated, this, [this] { m_presenter.StopRun(); });
  if (m_settings.memory) {
    connect(m_settings.memory.get(), &InputMemory::TokenKept, this,
            [this](bool kept, const QString& why) {
              if (kept) return;
              m_presenter.TokenNotKept(window::texts::kSystemKeychain, why.toStdString());
              ShowFrame();
            });
  }

  m_presenter.LoadPushLog();
  // The first frame: the counters' size, and what loading the push log said.
  ShowFrame();
}

MainWindow::~MainWindow() {
  m_presenter.EndRun();
  m_frames.stop();
}

QWidget* MainWindow::MakeControl(const ControlSpec& control, QWidget* container) {
  const window::ShownSettings shown{m_settings.ShownEndpoint(), m_settings.makerSiteName};
  const QString text = Utf8(window::InitialText(control, shown));
  QWidget* made = nullptr;
  switch (control.kind) {
    case ControlKind::kGroupBox:
      made = new QGroupBox(text, container);
      break;
    case ControlKind::kLabel: {
      // The address line: the two boxes sit over its blanks, so that it
      // reads as the address that every submission goes to.
      auto* label = new QLabel(text, container);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      const std::string_view endpoint = m_settings.ShownEndpoint();
      label->setFont(
          AddressFont(Utf8(window::ShownAddressLine(endpoint)), window::AddressAdvance(endpoint)));
      made = label;
      break;
    }
    case ControlKind::kTransparentLabel:
      made = new TransparentLabel(text, control.wrap, FontOf(control.face), Place(control.place),
                                  container);
      break;
    case ControlKind::kLineEdit: {
      auto* box = new QLineEdit(text, container);
      box->setTextMargins(0, 0, 0, 0);
      made = box;
      break;
    }
    case ControlKind::kActivityBox: {
      auto* box = new QPlainTextEdit(container);
      box->setFrameStyle(QFrame::Box | QFrame::Plain);
      box->setLineWidth(1);
      box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // Tab leaves the box like any other control instead of typing a tab.
      box->setTabChangesFocus(true);
      // A run's appends would fill the undo history of a box that only grows.
      box->document()->setUndoRedoEnabled(false);
      made = box;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(text, container);
      button->setAutoDefault(false);
      made = button;
      break;
    }
    case ControlKind::kLink: {
      const QString address = QString::fromStdString(m_settings.makerSiteAddress);
      auto* link = new QLabel(container);
      link->setTextFormat(Qt::RichText);
      link->setText(
          QString("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
      link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      // One Tab stop for the link, opened with Enter or Space. The label's own
      // keyboard link navigation is left off: it keeps Shift+Tab inside the label.
      link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
      link->setFocusPolicy(Qt::StrongFocus);
      link->setStyleSheet("QLabel:focus { border: 1px dotted; }");
      link->installEventFilter(new LinkKeys(link));
      link->setOpenExternalLinks(false);
      link->setCursor(Qt::PointingHandCursor);
      link->setToolTip(address);
      connect(link, &QLabel::linkActivated, this, &MainWindow::OpenMakerSite);
      made = link;
      break;
    }
  }
  made->setObjectName(Utf8(control.name));
  made->setGeometry(Place(control.place));
  made->setProperty(kTagProperty, Utf8(control.tag));
  if (control.kind != ControlKind::kLabel && control.kind != ControlKind::kTransparentLabel) {
    made->setFont(FontOf(control.face));
  }
  SetTextColour(made, control.colour);
  return made;
}

void MainWindow::BuildControls() {
  for (const ControlSpec& control : window::Controls()) {
    QWidget* container =
        control.container.empty() ? this : findChild<QWidget*>(Utf8(control.container));
    MakeControl(control, container);
  }
  m_siteBox = findChild<QLineEdit*>(Utf8(names::kSiteBox));
  m_tokenBox = findChild<QLineEdit*>(Utf8(names::kTokenBox));
  m_depthBox = findChild<QLineEdit*>(Utf8(names::kDepthBox));
  m_activityBox = findChild<QPlainTextEdit*>(Utf8(names::kActivityBox));
  m_startButton = findChild<QPushButton*>(Utf8(names::kStartButton));
  m_clearButton = findChild<QPushButton*>(Utf8(names::kClearButton));
  for (const app::Counter counter : window::kCounters) {
    m_counterLabels[static_cast<std::size_t>(counter)] =
        findChild<TransparentLabel*>(Utf8(window::CounterLabel(counter).name));
  }
  // The buddy makes the address line show "&&" as "&", and names the site box.
  findChild<QLabel*>(Utf8(names::kAddressLine))->setBuddy(m_siteBox);
  m_depthBox->installEventFilter(new DepthKeyFilter(m_depthBox));
  m_startButton->setToolTip(Utf8(window::texts::kStartTip));
  connect(m_startButton, &QPushButton::clicked, this, &MainWindow::OnStartClicked);
  connect(m_clearButton, &QPushButton::clicked, this, &MainWindow::OnClearClicked);
}

void MainWindow::SetKeyboardOrder() {
  const std::vector<const ControlSpec*> order = window::TabOrder();
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(findChild<QWidget*>(Utf8(order[i - 1]->name)),
                         findChild<QWidget*>(Utf8(order[i]->name)));
  }
}

void MainWindow::MirrorBoxes() {
  using Box = app::MirroredRunInput::Box;
  const auto mirror = [this](QLineEdit* box, Box which) {
    m_presenter.SetBox(which, ToLocal(box->text()));
    connect(box, &QLineEdit::textChanged, this,
            [this, which](const QString& now) { m_presenter.SetBox(which, ToLocal(now)); });
    // A box left shows its text from the first letter, as it reads best.
    connect(box, &QLineEdit::editingFinished, box, [box] { box->setCursorPosition(0); });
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

void MainWindow::ShowNowIfHere() {
  if (QThread::currentThread() == thread()) ShowFrame();
}

void MainWindow::WakeFrames() {
  QMetaObject::invokeMethod(
      this, [this] { ShowFrame(); }, Qt::QueuedConnection);
}

window::MessageBoxResult MainWindow::ShowMessageBox(const window::MessageBoxRequest& box) {
  return gui::ShowMessageBox(box);
}

bool MainWindow::ShowFrame() {
  const window::Frame frame = m_presenter.TakeFrame(m_appendPace.Share());
  if (frame.Empty()) {
    m_frames.stop();
    return false;
  }
  // Frames go on until one comes back empty.
  if (!m_frames.isActive()) m_frames.start();
  Show(frame);
  return true;
}

void MainWindow::Show(const window::Frame& frame) {
  if (frame.counterRoom) FitCounters(*frame.counterRoom);
  for (std::size_t i = 0; i < frame.counters.size(); ++i) {
    if (frame.counters[i]) m_counterLabels[i]->SetText(FromLocal(*frame.counters[i]));
  }
  if (frame.clearActivity) m_activityBox->clear();
  if (!frame.activity.empty()) {
    const auto appending = std::chrono::steady_clock::now();
    AppendActivity(FromLocal(frame.activity));
    m_appendPace.Appended(frame.activity.size(), std::chrono::steady_clock::now() - appending);
  }
  if (frame.startCaption) m_startButton->setText(Utf8(*frame.startCaption));
  if (frame.startEnabled) m_startButton->setEnabled(*frame.startEnabled);
  if (frame.clearEnabled) m_clearButton->setEnabled(*frame.clearEnabled);
  if (frame.runEnded) OnRunFinished();
}

void MainWindow::FitCounters(const std::array<text::Text, 5>& room) {
  std::vector<std::u16string> texts;
  for (const text::Text& text : room) texts.push_back(FromLocal(text).toStdU16String());
  const ControlSpec& counter = window::CounterLabel(app::Counter::kFound);
  const int size = window::FittingSize(
      m_counterLabels[0]->Measure(), texts, window::Wrap::kCounter,
      {static_cast<double>(counter.place.width), static_cast<double>(counter.place.height)},
      window::SpecOf(counter.face).pixelSize);
  for (TransparentLabel* label : m_counterLabels) label->SetPixelSize(size);
}

void MainWindow::AppendActivity(const QString& entries) {
  // Appended at the end of the document, whatever the user selected: the
  // cost is the new text's, however long the box has grown.
  QString lines = entries;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QTextCursor end(m_activityBox->document());
  end.movePosition(QTextCursor::End);
  end.insertText(lines);
  // The caret goes to the end and the box to its bottom, where the entry can
  // be read (the caret's line may be in view while the last pixels are not).
  m_activityBox->setTextCursor(end);
  QScrollBar* scroll = m_activityBox->verticalScrollBar();
  scroll->setValue(scroll->maximum());
}

QWidget* MainWindow::FocusedControl() const { return focusWidget(); }

void MainWindow::OnStartClicked() {
  // The checks show their message boxes, so they run here; the run itself
  // goes to the presenter's worker.
  if (!m_presenter.CheckInput()) return;
  if (m_settings.memory) {
    m_settings.memory->Remember({m_siteBox->text(), m_tokenBox->text(), m_depthBox->text()});
  }
  // A disabled button hands the focus to the next control, the depth box,
  // whose text Tab-like focus selects: the next key would replace the depth.
  // The focus is parked instead and comes back when the run ends.
  QWidget* focused = FocusedControl();
  const std::string name = focused != nullptr ? focused->objectName().toStdString() : "";
  if (window::ParksFocus(name)) focused->clearFocus();
  Show(m_presenter.StartRun(name));
}

void MainWindow::OnRunFinished() {
  const QWidget* now = FocusedControl();
  const std::optional<std::string_view> focus =
      m_presenter.FinishRun(now != nullptr ? now->objectName().toStdString() : "");
  if (focus) {
    // Not a Tab reason: a line edit would select its whole text.
    if (auto* target = findChild<QWidget*>(Utf8(*focus))) target->setFocus(Qt::OtherFocusReason);
  }
  emit RunFinished();
}

void MainWindow::OnClearClicked() {
  m_presenter.ClearData();
  ShowFrame();
}

void MainWindow::OpenMakerSite() {
  const QUrl url(QString::fromStdString(m_settings.makerSiteAddress));
  if (m_settings.openUrl) {
    m_settings.openUrl(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A run ends with its window: the worker is stopped, its request aborted.
  m_presenter.EndRun();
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
