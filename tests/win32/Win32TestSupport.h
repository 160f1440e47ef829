#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/PushLog.h"
#include "common/FixedClock.h"
#include "loopback/TempDir.h"
#include "win32/MainWindow.h"

// What the window's tests share: delivering the thread's messages while
// waiting, and answering the message boxes the window shows.
namespace corvanel::win32::testing {

// Delivers this thread's messages until `done` holds or `limit` passed; whether it holds.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// Delivers the messages now waiting.
void PumpPending();

// Waits on a thread of its own for the next message box of the thread that
// made it, notes its title and text and presses `button` (IDOK, IDYES, IDNO).
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(int button);
  ~MessageBoxAnswerer();
  MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
  MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

  // Waits for the answer given; false when no box came.
  bool Answered();
  const std::wstring& Title() const { return m_title; }
  const std::wstring& Text() const { return m_text; }

 private:
  DWORD m_thread;
  int m_button;
  bool m_found = false;
  std::wstring m_title;
  std::wstring m_text;
  std::thread m_answerer;
};

// Sends a key as the message loop of the window hands it on: to the dialog
// keyboard first (Tab, Space), else to the focused control.
void PressKey(HWND window, WPARAM key);

// The submission endpoint a test window shows, as the program's users see it.
inline constexpr char kEndpoint[] = "http://data.zz.baidu.com/urls";

// A window of its own for every test, shown, over a push log in a temporary
// folder, with a fixed clock; the addresses its link opened.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HWND Control(std::string_view name) const;

  loopback::TempDir m_folder;
  testing_fixtures::FixedClock m_clock{2024, 3, 1, 15, 7, 9};
  std::unique_ptr<app::PushLog> m_pushLog;
  std::unique_ptr<MainWindow> m_window;
  std::vector<std::wstring> m_opened;
};

}  // namespace corvanel::win32::testing
