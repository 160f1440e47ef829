// What the platform's multi-line edit box costs by itself, made as the
// native window makes its activity box (styles, size, face): taking in lines
// and a day's re-run of entries, one character appended at the end of the
// full box, and a paint at its top and at its end. Under Wine these bound
// how soon the native window can show 100,000 entries (bench/README.md).
// Under Wine on the display it is given (bench/window/run_window_bench.sh
// --edit-box starts Xvfb); it prints its figures.
//
//   edit_box_bench.exe [ENTRIES]
#include <windows.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/RunTexts.h"
#include "win32/Faces.h"
#include "win32/WideText.h"
#include "window/ControlTable.h"

namespace {

using namespace corvanel;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Entries as a same-day re-run shows them: the time, the message, an empty line.
std::wstring Entries(int first, int count) {
  std::wstring entries;
  for (int i = first; i < first + count; ++i) {
    const std::string url = "http://www.example.com/articles/" + std::to_string(i) + ".html";
    entries +=
        L"上午,10:00:00\r\n" + win32::WideFromLocal(app::texts::UrlAlreadyDone(url)) + L"\r\n\r\n";
  }
  return entries;
}

std::wstring Lines(int count, int length) {
  std::wstring lines;
  for (int i = 0; i < count; ++i) lines += std::wstring(length, L'a') + L"\r\n";
  return lines;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// A window holding one box made as the activity box, shown or not.
class Box {
 public:
  explicit Box(bool shown) : m_font(CreateFontIndirectW(&m_face)) {
    const window::Rect place = window::ControlNamed(window::names::kActivityBox).place;
    m_window = CreateWindowExW(0, L"Static", L"", WS_OVERLAPPEDWINDOW, 0, 0, 874, 614, nullptr,
                               nullptr, nullptr, nullptr);
    m_box = CreateWindowExW(0, L"Edit", L"",
                            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                                ES_AUTOVSCROLL | ES_WANTRETURN,
                            place.x, place.y, place.width, place.height, m_window, nullptr, nullptr,
                            nullptr);
    SendMessageW(m_box, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    SendMessageW(m_box, EM_SETLIMITTEXT, 0, 0);
    if (shown) ShowWindow(m_window, SW_SHOWNORMAL);
    Pump();
  }
  ~Box() {
    DestroyWindow(m_window);
    DeleteObject(m_font);
  }
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  HWND Handle() const { return m_box; }

  // Appends at the end; how long it took, what the box would paint of it left out.
  double Append(const std::wstring& text) {
    const auto start = Clock::now();
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(m_box));
    SendMessageW(m_box, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(m_box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const double took = MsSince(start);
    ValidateRect(m_box, nullptr);
    Pump();
    return took;
  }

  // Paints the whole box at once, scrolled to `line`; how long it took.
  double PaintAt(int line) {
    const auto first = static_cast<int>(SendMessageW(m_box, EM_GETFIRSTVISIBLELINE, 0, 0));
    SendMessageW(m_box, EM_LINESCROLL, 0, line - first);
    Pump();
    const auto start = Clock::now();
    RedrawWindow(m_box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    return MsSince(start);
  }

 private:
  LOGFONTW m_face = win32::LogFontOf(window::Face::kPlain);
  HFONT m_font;
  HWND m_window = nullptr;
  HWND m_box = nullptr;
};

double SetText(const std::wstring& text) {
  const Box box(false);
  const auto start = Clock::now();
  SetWindowTextW(box.Handle(), text.c_str());
  return MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 && std::isdigit(argv[1][0]) ? std::atoi(argv[1]) : 100000;
  const std::wstring entries = Entries(0, count);

  std::printf("The multi-line edit box, made as the activity box\n");
  constexpr int kLines = 60000;
  for (const int length : {0, 2, 20, 70}) {
    std::printf("  %d lines of %2d characters in one WM_SETTEXT, hidden: %5.1f us a line\n", kLines,
                length, SetText(Lines(kLines, length)) * 1000 / kLines);
  }
  std::printf("  %d entries (%zu characters) in one WM_SETTEXT, hidden: %.0f ms\n", count,
              entries.size(), SetText(entries));

  for (const bool shown : {false, true}) {
    Box box(shown);
    double appending = 0;
    constexpr int kShare = 1000;
    for (int first = 0; first < count; first += kShare) {
      appending += box.Append(Entries(first, kShare));
    }
    std::printf("  the same in appends of %d entries, %s: %.0f ms\n", kShare,
                shown ? "shown" : "hidden", appending);
    if (!shown) continue;
    const auto lines = static_cast<int>(SendMessageW(box.Handle(), EM_GETLINECOUNT, 0, 0));
    std::printf("  then one character appended at the end of %d lines: %.1f ms\n", lines,
                box.Append(L"x"));
    std::printf("  a paint at their top: %.1f ms, at their end: %.1f ms\n", box.PaintAt(0),
                box.PaintAt(lines));
  }
  return 0;
}
