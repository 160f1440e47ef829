#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/Clock.h"
#include "app/DateLocale.h"
#include "app/PushEngine.h"
#include "app/PushLog.h"
#include "app/RunContract.h"
#include "text/Text.h"

namespace corvanel::win32 {

class InputMemory;

struct MainWindowSettings {
  // The submission interface and how runs reach the network; the endpoint
  // also starts the text of 标签1.
  app::EngineSettings engine;
  // What every Start does: crawl the site, keep sending after "over quota",
  // no retries.
  app::RunPlan plan;
  // The date names of activity time texts (上午/下午 on a Chinese system).
  app::DateLocale dateLocale = app::DateLocale::English();
  // The hyperlink label's caption and target (UTF-8).
  std::string makerSiteName;
  std::string makerSiteAddress;
  // Opens an address in the user's browser; empty: the shell's "open".
  std::function<void(const std::wstring&)> openUrl;
  // Runs when the window has been destroyed (the program ends its message loop).
  std::function<void()> onClosed;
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
// what it tells is queued and handed to this thread with a posted message.
// Closing the window stops a run and waits for its worker; queued updates
// that are still pending die with the window.
class MainWindow final : public app::RunListener {
 public:
  // The outer frame, title bar and borders included.
  static constexpr SIZE kOuterSize{874, 614};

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

  // Whether a run's worker is active (Start and 清空数据 are disabled).
  bool IsRunning() const { return m_running; }
  const app::PushEngine& Engine() const { return m_engine; }

  // Handles what a run queued for this thread; a message loop that is not
  // the window's own need not call it (the posted message does).
  void TakeRunUpdates();

  // The boxes as a run reads them, from any thread.
  const app::RunInput& Input() const { return m_input; }

  // app::RunListener, callable from any thread.
  void OnInputRefused(app::InputProblem problem) override;
  void OnPhase(app::RunPhase phase) override;
  void OnCounter(app::Counter changed, const app::RunCounters& now) override;
  void OnActivity(const text::Text& timeText, const text::Text& message) override;

 private:
  struct NamedControl {
    std::string name;
    HWND handle;
    std::wstring tag;
  };
  class Fonts;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ContainerProc(HWND container, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK ActivityBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK DepthBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  HWND Add(const char* name, HWND container, const wchar_t* windowClass, const wchar_t* text,
           const RECT& place, DWORD style, DWORD exStyle, int id, HFONT font,
           const wchar_t* tag = L"");
  HWND AddLabel(const char* name, HWND container, const wchar_t* text, const RECT& place,
                COLORREF colour, HFONT font, const wchar_t* tag = L"");
  void BuildControls();
  void ShowRememberedInput();
  void MirrorBoxes();
  void OnCommand(int id, int code);
  void OnStartClicked();
  void OnClearClicked();
  void OnRunFinished();
  void RestoreFocus();
  void OpenMakerSite();
  void AppendActivity(const std::wstring& entry);
  // Asks a run to stop and waits for its worker; nothing when idle.
  void StopRun();
  // Runs `update` on the window's thread: at once when called there, else queued.
  void OnWindowThread(std::function<void()> update);

  MainWindowSettings m_settings;
  DWORD m_threadId;
  HWND m_window = nullptr;
  std::unique_ptr<Fonts> m_fonts;
  std::vector<NamedControl> m_controls;
  HWND m_siteBox = nullptr;
  HWND m_tokenBox = nullptr;
  HWND m_depthBox = nullptr;
  HWND m_activityBox = nullptr;
  HWND m_startButton = nullptr;
  HWND m_clearButton = nullptr;
  std::array<HWND, 5> m_counterLabels{};
  std::array<std::wstring, 5> m_counterTags{};
  // Where the keyboard focus was when the run started; it goes back there.
  HWND m_focusBeforeRun = nullptr;

  app::MirroredRunInput m_input;

  std::mutex m_queueMutex;
  std::vector<std::function<void()>> m_queue;

  app::PushEngine m_engine;
  bool m_running = false;
  std::jthread m_run;
};

}  // namespace corvanel::win32
