#include "win32/AddressLine.h"

#include <commctrl.h>

#include <memory>
#include <vector>

namespace corvanel::win32 {
namespace {

struct Line {
  std::wstring shown;
  int advance = 0;
};

void Paint(HWND label, const Line& line) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(label, &paint);
  RECT room;
  GetClientRect(label, &room);
  // The background a static control gets from its container.
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(label), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(label)));
  FillRect(dc, &room, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  DrawAtAdvance(dc, line.shown, line.advance, &room);
  SelectObject(dc, previous);
  EndPaint(label, &paint);
}

LRESULT CALLBACK LineProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                          DWORD_PTR data) {
  auto* line = reinterpret_cast<Line*>(data);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(label, *line);
      return 0;
    case WM_NCDESTROY:
      RemoveWindowSubclass(label, LineProc, id);
      delete line;
      break;
    default:
      break;
  }
  return DefSubclassProc(label, message, wParam, lParam);
}

}  // namespace

void DrawAtAdvance(HDC dc, const std::wstring& shown, int advance, const RECT* clip) {
  const std::vector<INT> advances(shown.size(), advance);
  SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  ExtTextOutW(dc, 0, 0, clip != nullptr ? ETO_CLIPPED : 0, clip, shown.c_str(),
              static_cast<UINT>(shown.size()), advances.data());
}

void DrawAtFixedAdvance(HWND label, std::wstring shown, int advance) {
  auto line = std::make_unique<Line>(Line{std::move(shown), advance});
  SetWindowSubclass(label, LineProc, 0, reinterpret_cast<DWORD_PTR>(line.release()));
}

}  // namespace corvanel::win32
