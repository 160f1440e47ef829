#pragma once

#include <QMargins>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/Clock.h"
#include "app/PushEngine.h"
#include "app/PushLog.h"
#include "app/RunContract.h"
#include "text/Text.h"
#include "window/ControlTable.h"
#include "window/Presenter.h"
#include "window/StartUp.h"

class QCloseEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvanel::gui {

class InputMemory;
class TransparentLabel;

struct MainWindowSettings : window::WindowSettings {
  // Opens an address in the user's browser; empty: the desktop's default.
  std::function<void(const QUrl&)> openUrl;
  // Where the boxes' input is kept from one start to the next: shown when
  // the window is made, kept when a run starts. None: nothing is kept.
  std::shared_ptr<InputMemory> memory;
};

// The program's one window, drawn with Qt Widgets: its controls are made from
// the window's table, and it shows what the presenter says (window/
// Presenter.h). A run happens on the presenter's worker thread, so the
// window repaints, moves and answers at every moment; what the run tells
// reaches it once a frame.
class MainWindow final : public QWidget, private window::View, public window::ForwardedRunEvents {
  Q_OBJECT

 public:
  // The outer frame, title bar and borders included.
  static constexpr QSize kOuterSize{window::kOuterWidth, window::kOuterHeight};

  // Builds every control and loads today's push log (the created event).
  MainWindow(app::PushLog& pushLog, const app::Clock& clock, MainWindowSettings settings,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // Whether a run is in progress (Start and 清空数据 are disabled).
  bool IsRunning() const { return m_presenter.IsRunning(); }
  const app::PushEngine& Engine() const { return m_presenter.Engine(); }
  // The boxes as a run reads them, from any thread.
  const app::RunInput& Input() const { return m_presenter.Input(); }

 signals:
  // The remembered input is in the boxes: the site and depth at once, the
  // token when the keychain has answered. Also when nothing is remembered.
  void RememberedInputShown();
  // A run has ended and the window is idle again.
  void RunFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // window::View
  void WakeFrames() override;
  window::MessageBoxResult ShowMessageBox(const window::MessageBoxRequest& box) override;

  void BuildControls();
  QWidget* MakeControl(const window::ControlSpec& control, QWidget* container);
  void SetKeyboardOrder();
  void MirrorBoxes();
  void ShowRememberedInput();
  void OnStartClicked();
  void OnClearClicked();
  void OnRunFinished();
  void OpenMakerSite();
  // Takes the presenter's frame and shows it; false when nothing changed.
  bool ShowFrame();
  void Show(const window::Frame& frame);
  void FitCounters(const std::array<text::Text, 5>& room);
  void AppendActivity(const QString& entries);
  // Shows what an event on the window's thread changed at once.
  void ShowNowIfHere() override;
  QWidget* FocusedControl() const;
  // Keeps the outer frame at kOuterSize once the frame's margins are known.
  void FitFrame();
  void CentreOnScreen();

  MainWindowSettings m_settings;
  window::Presenter m_presenter;

  QLineEdit* m_siteBox = nullptr;
  QLineEdit* m_tokenBox = nullptr;
  QLineEdit* m_depthBox = nullptr;
  QPlainTextEdit* m_activityBox = nullptr;
  QPushButton* m_startButton = nullptr;
  QPushButton* m_clearButton = nullptr;
  std::array<TransparentLabel*, 5> m_counterLabels{};
  QTimer m_frames;
  window::AppendPace m_appendPace;
  std::optional<QMargins> m_frameMargins;
};

}  // namespace corvanel::gui
