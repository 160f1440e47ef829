#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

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

}  // namespace corvanel::win32::testing
