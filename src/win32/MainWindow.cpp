#include "win32/MainWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "win32/AddressLine.h"
#include "win32/Faces.h"
#include "win32/InputMemory.h"
#include "win32/MessageBox.h"
#include "win32/TaskbarProgress.h"
#include "win32/TransparentLabel.h"
#include "win32/WideText.h"
#include "window/WindowTexts.h"

namespace corvanel::win32 {
namespace {

namespace names = window::names;
using window::ControlKind;
using window::ControlSpec;

constexpr wchar_t kWindowClass[] = L"CorvanelMainWindow";
// Posted when the presenter has something new and the frames had stopped.
constexpr UINT kFrameWake = WM_APP + 1;
// The timer that takes a frame about 60 times a second while there is news.
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameMs = 16;
// What an edit box leaves free at each side of its text, in pixels.
constexpr int kBoxMargin = 1;

// The ids of the controls whose notifications the window handles.
struct ControlId {
  std::string_view name;
  int id;
};
constexpr ControlId kIds[] = {{names::kSiteBox, 100},     {names::kTokenBox, 101},
                              {names::kStartButton, 102}, {names::kClearButton, 103},
                              {names::kDepthBox, 104},    {names::kActivityBox, 105},
                              {names::kLink, 106}};

int IdOf(std::string_view name) {
  for (const ControlId& control : kIds) {
    if (control.name == name) return control.id;
  }
  return 0;
}

RECT Place(const window::Rect& place) {
  return RECT{place.x, place.y, place.x + place.width, place.y + place.height};
}

COLORREF ColourOf(window::Colour colour) {
  const window::Rgb rgb = window::RgbOf(colour);
  return RGB(rgb.red, rgb.green, rgb.blue);
}

}  // namespace

MainWindow::MainWindow(app::PushLog& pushLog, const app::Clock& clock, MainWindowSettings settings)
    : ForwardedRunEvents(m_presenter),
      m_settings(std::move(settings)),
      m_threadId(GetCurrentThreadId()),
      m_taskbar(std::make_unique<TaskbarProgress>()),
      m_presenter(pushLog, clock, m_settings, *this) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExW(instance, kWindowClass, &existing)) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    // The program's icon is resource 1 of the executable; a test program has none.
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_LINK_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  // Centred on the work area, whatever the stored place.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - kOuterSize.cx) / 2;
  const int y = work.top + (work.bottom - work.top - kOuterSize.cy) / 2;
  // A fixed frame with a close box and a minimise box, no maximise box.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, WideFromUtf8(window::kWindowCaption).c_str(),
                  style, x, y, kOuterSize.cx, kOuterSize.cy, nullptr, nullptr, instance, this);
  BuildControls();
  ShowRememberedInput();
  MirrorBoxes();

  m_presenter.LoadPushLog();
  // The first frame: the counters' size, and what loading the push log said.
  ShowFrame();
}

MainWindow::~MainWindow() {
  m_presenter.EndRun();
  if (m_window != nullptr) DestroyWindow(m_window);
}

void MainWindow::Show() {
  ShowWindow(m_window, SW_SHOWNORMAL);
  UpdateWindow(m_window);
  SetFocus(m_siteBox);
  // Where the taskbar made the button before the window heard of it.
  m_taskbar->Attach(m_window);
}

const GdiFaceMeasure& MainWindow::MeasureOf(window::Face face) {
  const auto index = static_cast<std::size_t>(face);
  if (m_faceOf[index] == nullptr) {
    LOGFONTW font = LogFontOf(face);
    if (face == window::Face::kAddress) {
      const std::string_view endpoint = m_settings.ShownEndpoint();
      font = AddressFace(WideFromUtf8(window::ShownAddressLine(endpoint)),
                         window::AddressAdvance(endpoint));
    }
    m_faces.push_back(std::make_unique<GdiFaceMeasure>(font));
    m_faceOf[index] = m_faces.back().get();
  }
  return *m_faceOf[index];
}

HWND MainWindow::MakeControl(const ControlSpec& control, HWND container) {
  const window::ShownSettings shown{m_settings.ShownEndpoint(), m_settings.makerSiteName};
  std::wstring text = WideFromUtf8(window::InitialText(control, shown));
  const RECT place = Place(control.place);
  const int id = IdOf(control.name);
  HFONT font = MeasureOf(control.face).Font(window::SpecOf(control.face).pixelSize);
  const auto make = [&](const wchar_t* windowClass, DWORD style, DWORD exStyle) {
    HWND made = CreateWindowExW(
        exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
        place.right - place.left, place.bottom - place.top, container,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return made;
  };
  HWND made = nullptr;
  switch (control.kind) {
    case ControlKind::kGroupBox:
      // The group boxes hold their controls: their notifications and colour
      // questions are passed on to the window, and Tab goes through them.
      made = make(WC_BUTTONW, BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
      SetWindowSubclass(made, ContainerProc, 0, reinterpret_cast<DWORD_PTR>(this));
      break;
    case ControlKind::kLabel: {
      // The address line, under the two boxes that sit over its blanks, so
      // that it reads as the address that every submission goes to.
      made = make(WC_STATICW, SS_LEFT | WS_CLIPSIBLINGS, 0);
      const std::string_view endpoint = m_settings.ShownEndpoint();
      DrawAtFixedAdvance(made, WideFromUtf8(window::ShownAddressLine(endpoint)),
                         window::AddressAdvance(endpoint));
      break;
    }
    case ControlKind::kTransparentLabel:
      made = CreateTransparentLabel(container, text, place, ColourOf(control.colour),
                                    MeasureOf(control.face), control.wrap);
      break;
    case ControlKind::kLineEdit:
      made = make(WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
      // Room for a whole address: the box is narrow.
      SendMessageW(made, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                   MAKELONG(kBoxMargin, kBoxMargin));
      break;
    case ControlKind::kActivityBox:
      // Editable, lines wrap (no horizontal scrolling), a single-line border.
      made = make(
          WC_EDITW,
          WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0);
      // The box grows for the life of the window.
      SendMessageW(made, EM_SETLIMITTEXT, 0, 0);
      SetWindowSubclass(made, ActivityBoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
      break;
    case ControlKind::kButton:
      made = make(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0);
      break;
    case ControlKind::kLink:
      text = L"<a>" + text + L"</a>";
      made = make(WC_LINK, WS_TABSTOP, 0);
      break;
  }
  m_controls.push_back({control.name, made, WideFromUtf8(control.tag)});
  return made;
}

void MainWindow::BuildControls() {
  // Made in the order Tab follows: site, token, Start, 清空数据, depth, the
  // activity box, the maker's link.
  for (const ControlSpec* control : window::CreationOrder()) {
    HWND container = control->container.empty() ? m_window : Control(control->container);
    MakeControl(*control, container);
  }
  m_siteBox = Control(names::kSiteBox);
  m_tokenBox = Control(names::kTokenBox);
  m_depthBox = Control(names::kDepthBox);
  m_activityBox = Control(names::kActivityBox);
  m_startButton = Control(names::kStartButton);
  m_clearButton = Control(names::kClearButton);
  for (const app::Counter counter : window::kCounters) {
    m_counterLabels[static_cast<std::size_t>(counter)] =
        Control(window::CounterLabel(counter).name);
  }
  SetWindowSubclass(m_depthBox, DepthBoxProc, 0, 0);
  AddStartTip();
}

void MainWindow::AddStartTip() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  m_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, instance, nullptr);
  std::wstring tip = WideFromUtf8(window::texts::kStartTip);
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = m_window;
  tool.uId = reinterpret_cast<UINT_PTR>(m_startButton);
  tool.lpszText = tip.data();
  SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // While a run disables Start, the mouse over it reaches its group box.
  TOOLINFOW disabled{};
  disabled.cbSize = TTTOOLINFOW_V2_SIZE;
  disabled.uFlags = TTF_SUBCLASS;
  disabled.hwnd = GetParent(m_startButton);
  disabled.uId = 1;
  disabled.rect = Place(window::ControlNamed(names::kStartButton).place);
  disabled.lpszText = tip.data();
  SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&disabled));
  SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, 320);
}

std::wstring MainWindow::StartTip() const {
  wchar_t text[256] = {};
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = m_window;
  tool.uId = reinterpret_cast<UINT_PTR>(m_startButton);
  tool.lpszText = text;
  SendMessageW(m_tooltip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
  return text;
}

void MainWindow::ShowRememberedInput() {
  if (!m_settings.memory) return;
  // The window is not shown yet, so nothing was typed that this could replace.
  const InputMemory::Input remembered = m_settings.memory->Recall();
  const auto show = [](HWND box, const std::wstring& text) {
    if (!text.empty()) SetWindowTextW(box, text.c_str());
  };
  show(m_siteBox, remembered.site);
  show(m_tokenBox, remembered.token);
  show(m_depthBox, remembered.depth);
}

HWND MainWindow::Control(std::string_view name) const {
  for (const NamedControl& control : m_controls) {
    if (control.name == name) return control.handle;
  }
  return nullptr;
}

std::string_view MainWindow::NameOf(HWND handle) const {
  for (const NamedControl& control : m_controls) {
    if (control.handle == handle) return control.name;
  }
  return {};
}

std::wstring MainWindow::Tag(std::string_view name) const {
  for (const NamedControl& control : m_controls) {
    if (control.name == name) return control.tag;
  }
  return {};
}

std::vector<std::string> MainWindow::ControlNames() const {
  std::vector<std::string> names;
  for (const NamedControl& control : m_controls) names.emplace_back(control.name);
  return names;
}

void MainWindow::MirrorBoxes() {
  using Box = app::MirroredRunInput::Box;
  m_presenter.SetBox(Box::kSite, LocalFromWide(WindowText(m_siteBox)));
  m_presenter.SetBox(Box::kToken, LocalFromWide(WindowText(m_tokenBox)));
  m_presenter.SetBox(Box::kDepth, LocalFromWide(WindowText(m_depthBox)));
}

void MainWindow::ShowNowIfHere() {
  if (GetCurrentThreadId() == m_threadId) ShowFrame();
}

void MainWindow::TakeRunUpdates() { ShowFrame(); }

void MainWindow::WakeFrames() {
  if (m_window != nullptr) PostMessageW(m_window, kFrameWake, 0, 0);
}

window::MessageBoxResult MainWindow::ShowMessageBox(const window::MessageBoxRequest& box) {
  return win32::ShowMessageBox(box);
}

bool MainWindow::ShowFrame() {
  const window::Frame frame = m_presenter.TakeFrame(m_appendPace.Share());
  if (frame.Empty()) {
    // The frames go on until the activity box has shown its last entries.
    RepaintActivity(Repaint::kWhenDue);
    if (m_activityStale) return false;
    if (m_frameTimer && m_window != nullptr) KillTimer(m_window, kFrameTimer);
    m_frameTimer = false;
    return false;
  }
  // Frames go on until one comes back empty.
  if (!m_frameTimer && m_window != nullptr) {
    m_frameTimer = SetTimer(m_window, kFrameTimer, kFrameMs, nullptr) != 0;
  }
  Show(frame);
  return true;
}

void MainWindow::Show(const window::Frame& frame) {
  if (frame.counterRoom) FitCounters(*frame.counterRoom);
  for (std::size_t i = 0; i < frame.counters.size(); ++i) {
    if (frame.counters[i]) {
      SetWindowTextW(m_counterLabels[i], WideFromLocal(*frame.counters[i]).c_str());
    }
  }
  if (frame.clearActivity) {
    // The empty box paints itself.
    SetWindowTextW(m_activityBox, L"");
    m_activityStale = false;
  }
  if (!frame.activity.empty()) {
    const auto appending = std::chrono::steady_clock::now();
    AppendActivity(WideFromLocal(frame.activity));
    m_appendPace.Appended(frame.activity.size(), std::chrono::steady_clock::now() - appending);
  }
  // A run ends in the window with its last entry in sight.
  RepaintActivity(frame.runEnded ? Repaint::kNow : Repaint::kWhenDue);
  if (frame.startCaption) SetWindowTextW(m_startButton, WideFromUtf8(*frame.startCaption).c_str());
  if (frame.startEnabled) EnableWindow(m_startButton, *frame.startEnabled);
  if (frame.clearEnabled) EnableWindow(m_clearButton, *frame.clearEnabled);
  if (frame.progress) m_taskbar->Show(*frame.progress);
  if (frame.runEnded) OnRunFinished();
}

void MainWindow::FitCounters(const std::array<text::Text, 5>& room) {
  std::vector<std::u16string> texts;
  for (const text::Text& text : room) {
    const std::wstring wide = WideFromLocal(text);
    texts.emplace_back(wide.begin(), wide.end());
  }
  const ControlSpec& counter = window::CounterLabel(app::Counter::kFound);
  const int size = window::FittingSize(
      MeasureOf(counter.face), texts, window::Wrap::kCounter,
      {static_cast<double>(counter.place.width), static_cast<double>(counter.place.height)},
      window::SpecOf(counter.face).pixelSize);
  for (HWND label : m_counterLabels) SetLabelPixelSize(label, size);
}

void MainWindow::AppendActivity(const std::wstring& entries) {
  // The entries land at the end whatever the user selected. The box keeps
  // its length: appending costs the new text's, not the box's. It is not
  // drawn while it changes: it repaints, scrolled to them, when due
  // (RepaintActivity).
  SendMessageW(m_activityBox, WM_SETREDRAW, FALSE, 0);
  const auto end = static_cast<LPARAM>(GetWindowTextLengthW(m_activityBox));
  DWORD from = 0;
  DWORD to = 0;
  SendMessageW(m_activityBox, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
               reinterpret_cast<LPARAM>(&to));
  if (from != end || to != end) SendMessageW(m_activityBox, EM_SETSEL, end, end);
  SendMessageW(m_activityBox, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(entries.c_str()));
  SendMessageW(m_activityBox, WM_SETREDRAW, TRUE, 0);
  // What the append drew of itself waits for the box's next repaint.
  ValidateRect(m_activityBox, nullptr);
  m_activityStale = true;
}

void MainWindow::RepaintActivity(Repaint when) {
  if (!m_activityStale) return;
  if (when == Repaint::kWhenDue && !m_activityRepaint.Due(std::chrono::steady_clock::now())) {
    return;
  }
  // The caret is at the end of the text: the box scrolls so that the last
  // entries can be read.
  SendMessageW(m_activityBox, WM_SETREDRAW, FALSE, 0);
  SendMessageW(m_activityBox, EM_SCROLLCARET, 0, 0);
  SendMessageW(m_activityBox, WM_VSCROLL, SB_BOTTOM, 0);
  SendMessageW(m_activityBox, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(m_activityBox, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  m_activityStale = false;
}

void MainWindow::OnStartClicked() {
  MirrorBoxes();
  // The checks show their message boxes, so they run here; the run itself
  // goes to the presenter's worker.
  if (!m_presenter.CheckInput()) return;
  if (m_settings.memory) {
    const std::optional<std::wstring> problem = m_settings.memory->Remember(
        {WindowText(m_siteBox), WindowText(m_tokenBox), WindowText(m_depthBox)});
    if (problem) {
      m_presenter.TokenNotKept(window::texts::kCredentialManager, Utf8FromWide(*problem));
    }
  }
  // A disabled button keeps the focus and no key reaches anything; the focus
  // is parked on the window and comes back when the run ends.
  const std::string_view focused = NameOf(GetFocus());
  if (window::ParksFocus(focused)) SetFocus(m_window);
  Show(m_presenter.StartRun(focused));
}

void MainWindow::OnRunFinished() {
  const std::optional<std::string_view> focus = m_presenter.FinishRun(NameOf(GetFocus()));
  if (focus) SetFocus(Control(*focus));
}

void MainWindow::OpenMakerSite() {
  const std::wstring address = WideFromUtf8(m_settings.makerSiteAddress);
  if (m_settings.openUrl) {
    m_settings.openUrl(address);
  } else {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void MainWindow::OnCommand(int id, int code, HWND control) {
  const std::string_view name = NameOf(control);
  if (id == IDCANCEL) {
    // Esc, wherever the focus is in the window: the run stops at once.
    m_presenter.StopRun();
  } else if (name == names::kStartButton) {
    if (code == BN_CLICKED) OnStartClicked();
  } else if (name == names::kClearButton) {
    if (code == BN_CLICKED) {
      m_presenter.ClearData();
      ShowFrame();
    }
  } else if (name == names::kSiteBox || name == names::kTokenBox || name == names::kDepthBox) {
    // The boxes stay editable during a run; each submission reads them as
    // they stand.
    if (code == EN_CHANGE) MirrorBoxes();
    // A box left shows its text from the first letter, as it reads best.
    if (code == EN_KILLFOCUS) {
      SendMessageW(control, EM_SETSEL, 0, 0);
      SendMessageW(control, EM_SCROLLCARET, 0, 0);
    }
  }
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == m_taskbar->ButtonCreatedMessage()) {
    m_taskbar->Attach(m_window);
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (NameOf(header->hwndFrom) == names::kLink &&
          (header->code == NM_CLICK || header->code == NM_RETURN)) {
        OpenMakerSite();
      }
      return 0;
    }
    case kFrameWake:
      ShowFrame();
      return 0;
    case WM_TIMER:
      if (wParam == kFrameTimer) {
        ShowFrame();
        return 0;
      }
      break;
    case WM_CLOSE:
      // A run ends with its window: the worker is stopped, its request aborted.
      m_presenter.EndRun();
      DestroyWindow(m_window);
      return 0;
    case WM_DESTROY:
      if (m_settings.onClosed) m_settings.onClosed();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<MainWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->m_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->m_window = nullptr;
    self->m_frameTimer = false;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::ContainerProc(HWND container, UINT message, WPARAM wParam,
                                           LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  auto* self = reinterpret_cast<MainWindow*>(data);
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return SendMessageW(self->m_window, message, wParam, lParam);
    case WM_ERASEBKGND: {
      // A group box paints only its frame and caption; its inside is the window's face.
      RECT inside;
      GetClientRect(container, &inside);
      FillRect(reinterpret_cast<HDC>(wParam), &inside, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(container, ContainerProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(container, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::ActivityBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR id, DWORD_PTR data) {
  if (message == WM_PAINT) {
    // How long the box takes to paint sets how often it repaints after appends.
    const auto start = std::chrono::steady_clock::now();
    const LRESULT result = DefSubclassProc(box, message, wParam, lParam);
    reinterpret_cast<MainWindow*>(data)->m_activityRepaint.Painted(
        start, std::chrono::steady_clock::now() - start);
    return result;
  }
  if (message == WM_GETDLGCODE) {
    // Tab leaves the box like any other control instead of typing a tab
    // character, so that every control can be reached, and Esc stops a run
    // (a multi-line box would close its container); Enter still breaks a line.
    const LRESULT code = DefSubclassProc(box, message, wParam, lParam);
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    if (key != nullptr && key->message == WM_KEYDOWN &&
        (key->wParam == VK_TAB || key->wParam == VK_ESCAPE)) {
      return code & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return code;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(box, ActivityBoxProc, id);
  return DefSubclassProc(box, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::DepthBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR) {
  if (message == WM_CHAR) {
    // Typed characters other than digits and "-" are refused; control
    // characters (backspace, the shortcuts' own) pass. Pasted text is not filtered.
    const auto typed = static_cast<wchar_t>(wParam);
    const bool control = typed < L' ' || typed == 0x7F;
    if (!control && !(typed >= L'0' && typed <= L'9') && typed != L'-') return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(box, DepthBoxProc, id);
  return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace corvanel::win32
