#include "win32/MainWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <utility>

#include "app/RunTexts.h"
#include "win32/InputMemory.h"
#include "win32/MessageBox.h"
#include "win32/TransparentLabel.h"
#include "win32/WideText.h"

namespace corvanel::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"CorvanelMainWindow";
// Posted when a run queued updates for the window's thread.
constexpr UINT kRunUpdates = WM_APP + 1;

enum ControlId : int {
  kNoId = 0,
  kSiteId = 100,
  kTokenId,
  kStartId,
  kClearId,
  kDepthId,
  kActivityId,
  kLinkId,
};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The Start button's captions: at rest and while the list is walked, and
// while the site is crawled.
constexpr wchar_t kStartCaption[] = L"开始推送";
constexpr wchar_t kCrawlingCaption[] = L"正在爬取数据";

// Counter labels in app::Counter order.
constexpr std::array<const char*, 5> kCounterNames = {"透明标签_爬虫获取URL数",
                                                      "透明标签_提交URL进度", "透明标签_推送成功数",
                                                      "透明标签_推送条数", "透明标签_所剩配额数量"};

RECT Place(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// The default face for the GB2312 character set, at a pixel height.
HFONT MakeFont(int height, int weight, BYTE pitch = DEFAULT_PITCH, int width = 0) {
  return CreateFontW(-height, width, 0, 0, weight, FALSE, FALSE, FALSE, GB2312_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     static_cast<BYTE>(pitch | FF_DONTCARE), L"");
}

std::wstring Number(long long value) { return std::to_wstring(value); }

}  // namespace

// The window's fonts, made once and deleted with the window.
class MainWindow::Fonts {
 public:
  Fonts()
      : plain(MakeFont(12, FW_NORMAL)),
        caption(MakeFont(12, FW_BOLD)),
        // The two boxes sit over the blanks of the address label: every
        // character as wide as the next, half the height as with the
        // system's own face (which the layout was made with).
        address(MakeFont(16, FW_BOLD, FIXED_PITCH, 8)),
        hint(MakeFont(14, FW_BOLD)) {}
  ~Fonts() {
    for (HFONT font : {plain, caption, address, hint}) DeleteObject(font);
  }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  HFONT plain;
  HFONT caption;
  HFONT address;
  HFONT hint;
};

MainWindow::MainWindow(app::PushLog& pushLog, const app::Clock& clock, MainWindowSettings settings)
    : m_settings(std::move(settings)),
      m_threadId(GetCurrentThreadId()),
      m_fonts(std::make_unique<Fonts>()),
      m_engine(pushLog, clock, m_settings.dateLocale, m_settings.engine) {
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
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LINK_CLASS};
  InitCommonControlsEx(&controls);

  // Centred on the work area, whatever the stored place.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - kOuterSize.cx) / 2;
  const int y = work.top + (work.bottom - work.top - kOuterSize.cy) / 2;
  // A fixed frame with a close box and a minimise box, no maximise box.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"Corvanel", style, x, y, kOuterSize.cx,
                  kOuterSize.cy, nullptr, nullptr, instance, this);
  BuildControls();
  ShowRememberedInput();
  MirrorBoxes();

  m_engine.LoadPushLog(*this);
  TakeRunUpdates();
}

MainWindow::~MainWindow() {
  StopRun();
  if (m_window != nullptr) DestroyWindow(m_window);
}

void MainWindow::Show() {
  ShowWindow(m_window, SW_SHOWNORMAL);
  UpdateWindow(m_window);
  SetFocus(m_siteBox);
}

HWND MainWindow::Add(const char* name, HWND container, const wchar_t* windowClass,
                     const wchar_t* text, const RECT& place, DWORD style, DWORD exStyle, int id,
                     HFONT font, const wchar_t* tag) {
  HWND control = CreateWindowExW(
      exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
      place.right - place.left, place.bottom - place.top, container,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  m_controls.push_back({name, control, tag});
  return control;
}

HWND MainWindow::AddLabel(const char* name, HWND container, const wchar_t* text, const RECT& place,
                          COLORREF colour, HFONT font, const wchar_t* tag) {
  const bool counter = *tag != L'\0';
  HWND label = CreateTransparentLabel(container, text, place, colour, font,
                                      counter ? LabelFit::kCounter : LabelFit::kWrap);
  m_controls.push_back({name, label, tag});
  return label;
}

void MainWindow::BuildControls() {
  const Fonts& fonts = *m_fonts;
  // The group boxes hold their controls: their notifications and colour
  // questions are passed on to the window, and Tab goes through them.
  const auto addGroupBox = [&](const char* name, const RECT& place, const wchar_t* caption) {
    HWND box = Add(name, m_window, WC_BUTTONW, caption, place, BS_GROUPBOX | WS_CLIPCHILDREN,
                   WS_EX_CONTROLPARENT, kNoId, fonts.caption);
    SetWindowSubclass(box, ContainerProc, 0, reinterpret_cast<DWORD_PTR>(this));
    return box;
  };
  const DWORD lineEdit = WS_TABSTOP | ES_AUTOHSCROLL;

  // Made in the order Tab follows: site, token, Start, 清空数据, depth, the
  // activity box, the maker's link.
  HWND interfaceBox = addGroupBox("分组框1", Place(16, 8, 840, 100), L"百度接口调用");
  m_siteBox = Add("编辑框_site", interfaceBox, WC_EDITW, L"", Place(344, 28, 128, 20), lineEdit,
                  WS_EX_CLIENTEDGE, kSiteId, fonts.plain);
  m_tokenBox = Add("编辑框_token", interfaceBox, WC_EDITW, L"", Place(541, 28, 128, 20), lineEdit,
                   WS_EX_CLIENTEDGE, kTokenId, fonts.plain);
  // Below the two boxes, which sit over its blanks, so that it reads as the
  // address that every submission goes to. "&&" shows a single "&".
  const std::wstring address = WideFromUtf8(m_settings.engine.submitEndpoint) + L"?site=" +
                               std::wstring(15, L' ') + L"&&token=";
  Add("标签1", interfaceBox, WC_STATICW, address.c_str(), Place(24, 24, 688, 24),
      SS_LEFT | WS_CLIPSIBLINGS, 0, kNoId, fonts.address);
  AddLabel("透明标签1", interfaceBox, L"配置完之后，程序蜘蛛会自动爬取站内链接向百度提交",
           Place(24, 50, 368, 24), kRed, fonts.hint);
  AddLabel("透明标签2", interfaceBox,
           L"提示：推送前无需核实是否重复，软件根会据日志判定，以防止浪费URL配额数量，"
           L"配额数量由百度官方决定！",
           Place(24, 80, 584, 16), kBlack, fonts.plain);
  AddLabel("透明标签5", interfaceBox,
           L"此蜘蛛爬虫为软件内部，非搜索引擎。\r\n爬取量会比较大。\r\n建议关闭站点防CC功能",
           Place(607, 50, 216, 45), kRed, fonts.plain);

  HWND pushBox = addGroupBox("分组框2", Place(16, 112, 840, 440), L"URL数据推送");
  m_startButton = Add("按钮_开始推送", pushBox, WC_BUTTONW, kStartCaption, Place(706, 24, 120, 40),
                      WS_TABSTOP | BS_PUSHBUTTON, 0, kStartId, fonts.plain);
  m_clearButton = Add("按钮_清空数据", pushBox, WC_BUTTONW, L"清空数据", Place(706, 80, 120, 40),
                      WS_TABSTOP | BS_PUSHBUTTON, 0, kClearId, fonts.plain);
  m_depthBox = Add("编辑框_爬取深度", pushBox, WC_EDITW, L"5", Place(784, 130, 42, 20), lineEdit,
                   WS_EX_CLIENTEDGE, kDepthId, fonts.plain);
  SetWindowSubclass(m_depthBox, DepthBoxProc, 0, 0);
  // Editable, lines wrap (no horizontal scrolling), a single-line border.
  m_activityBox =
      Add("编辑框3", pushBox, WC_EDITW, L"", Place(16, 18, 680, 413),
          WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0,
          kActivityId, fonts.plain);
  // The box grows for the life of the window.
  SendMessageW(m_activityBox, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(m_activityBox, ActivityBoxProc, 0, 0);

  AddLabel("透明标签3", pushBox, L"页面爬取深度：", Place(704, 128, 80, 24), kBlack, fonts.plain);
  AddLabel("透明标签4", pushBox,
           L"深度越大爬取越慢，爬虫呈属性状分散\r\n\r\n比较大的站点建议最高5级\r\n\r\n"
           L"本功能强烈建议关闭站点防CC功能",
           Place(704, 155, 128, 101), kRed, fonts.plain);
  struct Counter {
    int y;
    const wchar_t* text;
    const wchar_t* tag;
  };
  const std::array<Counter, 5> counters = {{
      {264, L"爬虫获取URL数：0", L"爬虫获取URL数："},
      {296, L"提交URL进度：0/0", L"提交URL进度："},
      {326, L"推送成功条数：0", L"推送成功条数："},
      {360, L"推送条数：0", L"推送条数："},
      {392, L"所剩配额数量：0", L"所剩配额数量："},
  }};
  for (std::size_t i = 0; i < counters.size(); ++i) {
    // Large counts go onto a second line, so that the number is always whole.
    m_counterLabels[i] =
        AddLabel(kCounterNames[i], pushBox, counters[i].text, Place(704, counters[i].y, 120, 24),
                 kBlack, fonts.plain, counters[i].tag);
    m_counterTags[i] = counters[i].tag;
  }

  const std::wstring link = L"<a>" + WideFromUtf8(m_settings.makerSiteName) + L"</a>";
  Add("超级链接框1", m_window, WC_LINK, link.c_str(), Place(24, 559, 80, 24), WS_TABSTOP, 0,
      kLinkId, fonts.plain);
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

std::wstring MainWindow::Tag(std::string_view name) const {
  for (const NamedControl& control : m_controls) {
    if (control.name == name) return control.tag;
  }
  return {};
}

std::vector<std::string> MainWindow::ControlNames() const {
  std::vector<std::string> names;
  for (const NamedControl& control : m_controls) names.push_back(control.name);
  return names;
}

void MainWindow::MirrorBoxes() {
  using Box = app::MirroredRunInput::Box;
  m_input.Set(Box::kSite, LocalFromWide(WindowText(m_siteBox)));
  m_input.Set(Box::kToken, LocalFromWide(WindowText(m_tokenBox)));
  m_input.Set(Box::kDepth, LocalFromWide(WindowText(m_depthBox)));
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
        SetWindowTextW(m_startButton, kCrawlingCaption);
        break;
      case app::RunPhase::kWalking:
        SetWindowTextW(m_startButton, kStartCaption);
        break;
      case app::RunPhase::kEnded:
        EnableWindow(m_startButton, TRUE);
        break;
    }
  });
}

void MainWindow::OnCounter(app::Counter changed, const app::RunCounters& now) {
  const auto index = static_cast<std::size_t>(changed);
  if (index >= m_counterLabels.size()) return;
  std::wstring value;
  switch (changed) {
    case app::Counter::kFound:
      value = Number(now.found);
      break;
    case app::Counter::kProgress:
      value = Number(now.succeeded) + L"/" + Number(now.found);
      break;
    case app::Counter::kSucceeded:
      value = Number(now.succeeded);
      break;
    case app::Counter::kPushed:
      value = Number(now.pushed);
      break;
    case app::Counter::kRemainingQuota:
      value = Number(now.remainingQuota);
      break;
  }
  OnWindowThread([this, index, value] {
    SetWindowTextW(m_counterLabels[index], (m_counterTags[index] + value).c_str());
  });
}

void MainWindow::OnActivity(const text::Text& timeText, const text::Text& message) {
  text::Text entry = timeText;
  entry += "\r\n";
  entry += message;
  entry += "\r\n\r\n";
  OnWindowThread([this, shown = WideFromLocal(entry)] { AppendActivity(shown); });
}

void MainWindow::AppendActivity(const std::wstring& entry) {
  // The entry lands at the end whatever the user selected, and the box
  // scrolls so that it can be read.
  const int end = GetWindowTextLengthW(m_activityBox);
  SendMessageW(m_activityBox, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
  SendMessageW(m_activityBox, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(entry.c_str()));
  SendMessageW(m_activityBox, EM_SCROLLCARET, 0, 0);
  SendMessageW(m_activityBox, WM_VSCROLL, SB_BOTTOM, 0);
}

void MainWindow::OnWindowThread(std::function<void()> update) {
  if (GetCurrentThreadId() == m_threadId) {
    update();
    return;
  }
  {
    const std::lock_guard lock(m_queueMutex);
    m_queue.push_back(std::move(update));
  }
  PostMessageW(m_window, kRunUpdates, 0, 0);
}

void MainWindow::TakeRunUpdates() {
  std::vector<std::function<void()>> updates;
  {
    const std::lock_guard lock(m_queueMutex);
    updates.swap(m_queue);
  }
  for (const std::function<void()>& update : updates) update();
}

void MainWindow::OnStartClicked() {
  if (m_running) return;
  MirrorBoxes();
  // The checks show their message boxes, so they run here; the run itself
  // goes to a worker.
  if (!app::CheckRunInput(m_input, *this)) return;
  if (m_settings.memory) {
    m_settings.memory->Remember(
        {WindowText(m_siteBox), WindowText(m_tokenBox), WindowText(m_depthBox)});
  }
  m_running = true;
  // A disabled button keeps the focus and no key reaches anything; the focus
  // is parked on the window and comes back when the run ends.
  m_focusBeforeRun = GetFocus();
  if (m_focusBeforeRun == m_startButton || m_focusBeforeRun == m_clearButton) SetFocus(m_window);
  EnableWindow(m_startButton, FALSE);
  EnableWindow(m_clearButton, FALSE);
  m_run = std::jthread([this](std::stop_token stop) {
    m_engine.PushRun(m_input, m_settings.plan, *this, stop);
    // Queued after every update of the run, so the window sees the run's end last.
    OnWindowThread([this] { OnRunFinished(); });
  });
}

void MainWindow::OnRunFinished() {
  if (m_run.joinable()) m_run.join();
  m_running = false;
  EnableWindow(m_clearButton, TRUE);
  RestoreFocus();
}

void MainWindow::RestoreFocus() {
  const HWND now = GetFocus();
  // A control the user chose during the run keeps the focus.
  if (now != nullptr && now != m_window && now != m_focusBeforeRun) return;
  HWND target = m_focusBeforeRun;
  if (target == nullptr || !IsWindowEnabled(target)) target = m_startButton;
  SetFocus(target);
  m_focusBeforeRun = nullptr;
}

void MainWindow::OnClearClicked() {
  if (m_running) return;
  m_engine.ClearData(*this);
  SetWindowTextW(m_activityBox, L"");
}

void MainWindow::OpenMakerSite() {
  const std::wstring address = WideFromUtf8(m_settings.makerSiteAddress);
  if (m_settings.openUrl) {
    m_settings.openUrl(address);
  } else {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void MainWindow::StopRun() {
  if (!m_run.joinable()) return;
  m_run.request_stop();
  m_run.join();
  m_running = false;
}

void MainWindow::OnCommand(int id, int code) {
  switch (id) {
    case kStartId:
      if (code == BN_CLICKED) OnStartClicked();
      break;
    case kClearId:
      if (code == BN_CLICKED) OnClearClicked();
      break;
    case kSiteId:
    case kTokenId:
    case kDepthId:
      // The boxes stay editable during a run; each submission reads them as
      // they stand.
      if (code == EN_CHANGE) MirrorBoxes();
      break;
    default:
      break;
  }
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == kLinkId && (header->code == NM_CLICK || header->code == NM_RETURN)) {
        OpenMakerSite();
      }
      return 0;
    }
    case kRunUpdates:
      TakeRunUpdates();
      return 0;
    case WM_CLOSE:
      // A run ends with its window: the worker is stopped, its request aborted.
      StopRun();
      DestroyWindow(m_window);
      return 0;
    case WM_DESTROY:
      if (m_settings.onClosed) m_settings.onClosed();
      return 0;
    default:
      return DefWindowProcW(m_window, message, wParam, lParam);
  }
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
                                             UINT_PTR id, DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    // Tab leaves the box like any other control instead of typing a tab
    // character, so that every control can be reached; Enter still breaks a line.
    const LRESULT code = DefSubclassProc(box, message, wParam, lParam);
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_TAB) {
      return code & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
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
