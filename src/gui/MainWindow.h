#pragma once

#include <QMargins>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/Clock.h"
#include "app/DateLocale.h"
#include "app/PushEngine.h"
#include "app/PushLog.h"
#include "app/RunContract.h"
#include "text/Text.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvanel::gui {
class InputMemory;
class TransparentLabel;
}  // namespace corvanel::gui

namespace corvanel::gui {

struct MainWindowSettings {
  // The submission interface and how runs reach the network; the endpoint
  // also starts the text of 标签1.
  app::EngineSettings engine;
  // The endpoint that 标签1 shows instead, when not empty: a demo pushes to
  // a stand-in on 127.0.0.1 but shows the window as its users see it.
  std::string shownEndpoint;
  // What every Start does: crawl the site, keep sending after "over quota",
  // no retries.
  app::RunPlan plan;
  // The date names of activity time texts (上午/下午 on a Chinese locale).
  app::DateLocale dateLocale = app::DateLocale::English();
  // The hyperlink label's caption and target (UTF-8).
  std::string makerSiteName;
  std::string makerSiteAddress;
  // Opens an address in the user's browser; empty: the desktop's default.
  std::function<void(const QUrl&)> openUrl;
  // Where the boxes' input is kept from one start to the next: shown when
  // the window is made, kept when a run starts. None: nothing is kept.
  std::shared_ptr<InputMemory> memory;
};

// The program's one window: the run's input (its three boxes) and the run's
// listener (captions, labels, the activity box, message boxes).
//
// A run happens on a worker thread so that the window repaints, moves and
// answers at every moment. The worker never waits for this thread: it reads
// the site, token and depth from a mirror of the boxes (Input()), and
// what it tells is queued to this thread. Closing the window stops a run and
// waits for its worker; queued updates that are still pending die with the
// window.
class MainWindow final : public QWidget, public app::RunListener {
  Q_OBJECT

 public:
  // The outer frame, title bar and borders included.
  static constexpr QSize kOuterSize{874, 614};

  // Builds every control and loads today's push log (the created event).
  MainWindow(app::PushLog& pushLog, const app::Clock& clock, MainWindowSettings settings,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // Whether a run's worker is active (Start and 清空数据 are disabled).
  bool IsRunning() const { return m_running; }

  const app::PushEngine& Engine() const { return m_engine; }

  // The boxes as a run reads them, from any thread.
  const app::RunInput& Input() const { return m_input; }

  // app::RunListener, callable from any thread.
  void OnInputRefused(app::InputProblem problem) override;
  void OnPhase(app::RunPhase phase) override;
  void OnCounter(app::Counter changed, const app::RunCounters& now) override;
  void OnActivity(const text::Text& timeText, const text::Text& message) override;

 signals:
  // The remembered input is in the boxes: the site and depth at once, the
  // token when the keychain has answered. Also when nothing is remembered.
  void RememberedInputShown();
  // A run's worker has ended and the window is idle again.
  void RunFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void SetKeyboardOrder(QWidget* link);
  void MirrorBoxes();
  void ShowRememberedInput();
  void OnStartClicked();
  void OnClearClicked();
  void OnRunFinished();
  void RestoreFocus();
  // Asks a run to stop and waits for its worker; nothing when idle.
  void StopRun();
  // Runs `update` on the window's thread: at once when called there, else queued.
  void OnWindowThread(std::function<void()> update);
  // Keeps the outer frame at kOuterSize once the frame's margins are known.
  void FitFrame();
  void CentreOnScreen();

  MainWindowSettings m_settings;

  QLineEdit* m_siteBox = nullptr;
  QLineEdit* m_tokenBox = nullptr;
  QLineEdit* m_depthBox = nullptr;
  QPlainTextEdit* m_activityBox = nullptr;
  QPushButton* m_startButton = nullptr;
  QPushButton* m_clearButton = nullptr;
  std::array<TransparentLabel*, 5> m_counterLabels{};
  std::optional<QMargins> m_frameMargins;
  // Where the keyboard focus was when the run started; it goes back there.
  QPointer<QWidget> m_focusBeforeRun;

  app::MirroredRunInput m_input;

  app::PushEngine m_engine;
  bool m_running = false;
  std::jthread m_run;
};

}  // namespace corvanel::gui
