#pragma once

#include <windows.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Clock.h"
#include "app/PushEngine.h"
#include "app/PushLog.h"
#include "app/RunContract.h"
#include "text/Text.h"
#include "window/ControlTable.h"
#include "window/Presenter.h"
#include "window/StartUp.h"

namespace corvanel::win32 {

class GdiFaceMeasure;
class InputMemory;
class TaskbarProgress;

struct MainWindowSettings : window::WindowSettings {
  // Opens an address in the user's browser; empty: the shell's "open".
  std::function<void(const std::wstring&)> openUrl;
  // Runs when the window has been destroyed (the program ends its message loop).
  std::function<void()> onClosed;
  // Where the boxes' input is kept from one start to the next: shown when
  // the window is made, kept when a run starts. None: nothing is kept.
  std::shared_ptr<InputMemory> memory;
};

// The program's one window, drawn with Win32's own controls: they are made
// from the window's table, and it shows what the presenter says (window/
// Presenter.h). A run happens on the presenter's worker thread, so the
// window repaints, moves and answers at every moment; what the run tells
// reaches it once a frame, woken by a posted message and paced by a timer.
class MainWindow final : private window::View, public window::ForwardedRunEvents {
 public:
  // The outer frame, title bar and borders included.
  static constexpr SIZE kOuterSize{window::kOuterWidth, window::kOuterHeight};

  // Creates the window and every control, centred on the screen but not yet
  // shown, and loads today's push log (the created event).
  MainWindow(app::PushLog& pushLog, const app::Clock& clock, MainWindowSettings settings);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void Show();
  HWND Handle() const { return m_window; }

  // A control by its name ("按钮_开始推送", UTF-8); nullptr for an unknown name.
  HWND Control(std::string_view name) const;
  // A control's tag: never shown; a counter label's fixed text before its number.
  std::wstring Tag(std::string_view name) const;
  // Every control's name, in the order the window made them.
  std::vector<std::string> ControlNames() const;
  // The Start button's tooltip.
  std::wstring StartTip() const;
  const TaskbarProgress& Taskbar() const { return *m_taskbar; }

  // Whether a run is in progress (Start and 清空数据 are disabled).
  bool IsRunning() const { return m_presenter.IsRunning(); }
  const app::PushEngine& Engine() const { return m_presenter.Engine(); }
  // The boxes as a run reads them, from any thread.
  const app::RunInput& Input() const { return m_presenter.Input(); }

  // Shows what changed; a message loop that is not the window's own need not
  // call it (the posted message and the frame timer do).
  void TakeRunUpdates();

 private:
  struct NamedControl {
    std::string_view name;
    HWND handle;
    std::wstring tag;
  };

  // window::View
  void WakeFrames() override;
  window::MessageBoxResult ShowMessageBox(const window::MessageBoxRequest& box) override;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ContainerProc(HWND container, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK ActivityBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK DepthBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void BuildControls();
  HWND MakeControl(const window::ControlSpec& control, HWND container);
  void AddStartTip();
  void ShowRememberedInput();
  void MirrorBoxes();
  void OnCommand(int id, int code, HWND control);
  void OnStartClicked();
  void OnRunFinished();
  void OpenMakerSite();
  // Takes the presenter's frame and shows it; false when nothing changed.
  bool ShowFrame();
  void ShowNowIfHere() override;
  void Show(const window::Frame& frame);
  void FitCounters(const std::array<text::Text, 5>& room);
  void AppendActivity(const std::wstring& entries);
  enum class Repaint { kWhenDue, kNow };
  // Shows what was appended to the activity box since it last painted.
  void RepaintActivity(Repaint when);
  std::string_view NameOf(HWND control) const;
  const GdiFaceMeasure& MeasureOf(window::Face face);

  MainWindowSettings m_settings;
  DWORD m_threadId;
  HWND m_window = nullptr;
  std::unique_ptr<TaskbarProgress> m_taskbar;
  std::vector<std::unique_ptr<GdiFaceMeasure>> m_faces;
  std::array<const GdiFaceMeasure*, 4> m_faceOf{};
  std::vector<NamedControl> m_controls;
  HWND m_siteBox = nullptr;
  HWND m_tokenBox = nullptr;
  HWND m_depthBox = nullptr;
  HWND m_activityBox = nullptr;
  HWND m_startButton = nullptr;
  HWND m_clearButton = nullptr;
  HWND m_tooltip = nullptr;
  std::array<HWND, 5> m_counterLabels{};
  bool m_frameTimer = false;
  // Each append to the native box costs, besides its text, a share that
  // grows with the box (under Wine 15 ms at 300,000 lines): larger shares
  // than the default spend less of the time on it, and still answer well
  // within a wait a person notices.
  window::AppendPace m_appendPace{std::chrono::milliseconds(60)};
  window::RepaintPace m_activityRepaint;  // learnt from the activity box's paints
  bool m_activityStale = false;           // appended to since it was last repainted

  window::Presenter m_presenter;
};

}  // namespace corvanel::win32
