#include "win32/Win32TestSupport.h"

#include <vector>

#include "win32/TransparentLabel.h"

namespace corvanel::win32::testing {
namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

HWND FindMessageBox(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM result) -> BOOL {
        if (ClassOf(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The box's message: its one static control with a text (the icon has none).
std::wstring MessageOf(HWND box) {
  std::wstring message;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM result) -> BOOL {
        if (ClassOf(child) != L"Static") return TRUE;
        std::wstring text = WindowText(child);
        if (text.empty()) return TRUE;
        *reinterpret_cast<std::wstring*>(result) = std::move(text);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&message));
  return message;
}

bool Deliver(MSG& message) {
  if (message.message == WM_QUIT) return false;
  HWND top = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (top != nullptr && IsDialogMessageW(top, &message)) return true;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return true;
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    PumpPending();
  }
  return true;
}

void PumpPending() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) Deliver(message);
}

MessageBoxAnswerer::MessageBoxAnswerer(int button)
    : m_thread(GetCurrentThreadId()), m_button(button) {
  m_answerer = std::thread([this] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (HWND box = FindMessageBox(m_thread)) {
        m_title = WindowText(box);
        m_text = MessageOf(box);
        m_found = true;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(m_button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, m_button)));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
  if (m_answerer.joinable()) m_answerer.join();
}

bool MessageBoxAnswerer::Answered() {
  if (m_answerer.joinable()) m_answerer.join();
  return m_found;
}

void PressKey(HWND window, WPARAM key) {
  HWND focus = GetFocus();
  for (const UINT kind : {WM_KEYDOWN, WM_KEYUP}) {
    MSG message{};
    message.hwnd = focus != nullptr ? focus : window;
    message.message = kind;
    message.wParam = key;
    message.lParam = kind == WM_KEYUP ? static_cast<LPARAM>(0xC0000001) : 1;
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  PumpPending();
}

void WindowFixture::SetUp() {
  m_pushLog = std::make_unique<app::PushLog>(m_folder.Path(), m_clock);
  MainWindowSettings settings;
  settings.engine.submitEndpoint = kEndpoint;
  settings.makerSiteName = "Corvanel";
  settings.makerSiteAddress = "https://corvanel.example/";
  settings.openUrl = [this](const std::wstring& address) { m_opened.push_back(address); };
  m_window = std::make_unique<MainWindow>(*m_pushLog, m_clock, std::move(settings));
  m_window->Show();
  SetForegroundWindow(m_window->Handle());
  PumpPending();
}

void WindowFixture::TearDown() {
  m_window.reset();
  PumpPending();
}

HWND WindowFixture::Control(std::string_view name) const {
  HWND control = m_window->Control(name);
  EXPECT_NE(control, nullptr) << name;
  return control;
}

}  // namespace corvanel::win32::testing
