#include "win32/TransparentLabel.h"

#include <algorithm>
#include <memory>

namespace corvanel::win32 {
namespace {

constexpr wchar_t kClassName[] = L"CorvanelTransparentLabel";

// Below this a counter's digits are hard to read; the window's counters
// never need it.
constexpr int kLeastFitHeight = 8;

struct LabelData {
  COLORREF colour = RGB(0, 0, 0);
  HFONT font = nullptr;
  LabelFit fit = LabelFit::kWrap;
};

LabelData* DataOf(HWND label) {
  return reinterpret_cast<LabelData*>(GetWindowLongPtrW(label, GWLP_USERDATA));
}

int WidthOf(HDC dc, const std::wstring& line) {
  SIZE size{};
  GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
  return size.cx;
}

struct ScopedFont {
  explicit ScopedFont(const LOGFONTW& font) : handle(CreateFontIndirectW(&font)) {}
  ~ScopedFont() { DeleteObject(handle); }
  ScopedFont(const ScopedFont&) = delete;
  ScopedFont& operator=(const ScopedFont&) = delete;
  HFONT handle;
};

// The container's painting under the label, drawn into the label's DC: its
// background, then its client area (a group box's frame and caption).
void PaintContainerUnder(HWND label, HDC dc) {
  HWND container = GetParent(label);
  POINT origin{0, 0};
  MapWindowPoints(label, container, &origin, 1);
  POINT previous{};
  OffsetViewportOrgEx(dc, -origin.x, -origin.y, &previous);
  SendMessageW(container, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SendMessageW(container, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
}

struct WrappedLine {
  std::wstring text;
  int top;
};

struct WrapLayout {
  std::vector<WrappedLine> lines;
};

// The lines of `text` (in the DC's font) as they fit `room`: paragraphs end
// at line breaks, and a line breaks at its last blank that fits, else
// anywhere (Chinese text has no blanks). Lines stand a font's height apart
// when they all fit so; else closer, down to the font's em, empty lines then
// taking half a line, so that the last line is not cut off where a face
// with a tall line height stands in for the one the layout was made for.
WrapLayout LayOutWrapped(HDC dc, const std::wstring& text, SIZE room) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.pop_back();
    if (paragraph.empty()) lines.emplace_back();
    while (!paragraph.empty()) {
      int fit = 0;
      SIZE size{};
      GetTextExtentExPointW(dc, paragraph.c_str(), static_cast<int>(paragraph.size()), room.cx,
                            &fit, nullptr, &size);
      std::size_t take = std::max<std::size_t>(static_cast<std::size_t>(fit), 1);
      if (take < paragraph.size()) {
        const std::size_t blank = paragraph.rfind(L' ', take);
        if (blank != std::wstring::npos && blank > 0) take = blank + 1;
      }
      lines.push_back(paragraph.substr(0, take));
      paragraph.erase(0, take);
    }
    if (end == text.size()) break;
    start = end + 1;
  }

  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int full = metrics.tmHeight;
  const int em = std::max(1, static_cast<int>(metrics.tmHeight - metrics.tmInternalLeading));
  double pitch = full;
  double emptyPitch = full;
  if (static_cast<long>(lines.size()) * full > room.cy) {
    double units = 0;
    for (const std::wstring& line : lines) units += line.empty() ? 0.5 : 1;
    pitch = std::max<double>(em, std::min<double>(full, room.cy / units));
    emptyPitch = pitch / 2;
  }
  WrapLayout layout;
  double top = 0;
  for (std::wstring& line : lines) {
    if (line.empty()) {
      top += emptyPitch;
      continue;
    }
    layout.lines.push_back({std::move(line), static_cast<int>(top)});
    top += pitch;
  }
  return layout;
}

LOGFONTW LogFontOf(HFONT font) {
  LOGFONTW logFont{};
  GetObjectW(font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
             sizeof logFont, &logFont);
  return logFont;
}

void Paint(HWND label) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(label, &paint);
  PaintContainerUnder(label, dc);
  const LabelData* data = DataOf(label);
  RECT room;
  GetClientRect(label, &room);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, data->colour);
  const std::wstring text = WindowText(label);
  if (data->fit == LabelFit::kCounter) {
    const LOGFONTW base = LogFontOf(data->font);
    const CounterLayout layout =
        LayOutCounter(dc, base, text, SIZE{room.right - room.left, room.bottom - room.top});
    LOGFONTW shown = base;
    shown.lfHeight = -layout.fontHeight;
    const ScopedFont font(shown);
    const HGDIOBJ previous = SelectObject(dc, font.handle);
    int top = 0;
    for (const std::wstring& line : layout.lines) {
      TextOutW(dc, 0, top, line.c_str(), static_cast<int>(line.size()));
      top += layout.fontHeight;
    }
    SelectObject(dc, previous);
  } else {
    const HGDIOBJ previous = SelectObject(dc, data->font);
    // A text of one line stays on one line, cut off at the label's edge.
    const SIZE width{
        text.find(L'\n') == std::wstring::npos ? LONG{1 << 20} : room.right - room.left,
        room.bottom - room.top};
    const WrapLayout layout = LayOutWrapped(dc, text, width);
    for (const WrappedLine& line : layout.lines) {
      TextOutW(dc, 0, line.top, line.text.c_str(), static_cast<int>(line.text.size()));
    }
    SelectObject(dc, previous);
  }
  EndPaint(label, &paint);
}

LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      auto data =
          std::make_unique<LabelData>(*static_cast<const LabelData*>(create->lpCreateParams));
      SetWindowLongPtrW(label, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data.release()));
      break;
    }
    case WM_NCDESTROY:
      delete DataOf(label);
      SetWindowLongPtrW(label, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT, the container's part included
    case WM_PAINT:
      Paint(label);
      return 0;
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(label, message, wParam, lParam);
      InvalidateRect(label, nullptr, FALSE);
      return result;
    }
    case WM_SETFONT:
      DataOf(label)->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam) != 0) InvalidateRect(label, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(DataOf(label)->font);
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // clicks reach the container, as a label's do
    default:
      break;
  }
  return DefWindowProcW(label, message, wParam, lParam);
}

void RegisterOnce(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, kClassName, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = LabelProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
}

}  // namespace

HWND CreateTransparentLabel(HWND container, const std::wstring& text, const RECT& place,
                            COLORREF colour, HFONT font, LabelFit fit) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterOnce(instance);
  LabelData data{colour, font, fit};
  return CreateWindowExW(0, kClassName, text.c_str(), WS_CHILD | WS_VISIBLE, place.left, place.top,
                         place.right - place.left, place.bottom - place.top, container, nullptr,
                         instance, &data);
}

CounterLayout LayOutCounter(HDC dc, const LOGFONTW& font, const std::wstring& text, SIZE room) {
  // The number starts after the tag's last full-width colon.
  const std::size_t colon = text.rfind(L'：');
  const std::size_t split = colon == std::wstring::npos ? 0 : colon + 1;
  const int fullHeight = std::max(
      static_cast<int>(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight), kLeastFitHeight);
  CounterLayout layout;
  for (int height = fullHeight; height >= kLeastFitHeight; --height) {
    LOGFONTW tried = font;
    tried.lfHeight = -height;
    const ScopedFont scoped(tried);
    const HGDIOBJ previous = SelectObject(dc, scoped.handle);
    const bool oneLine = WidthOf(dc, text) <= room.cx && height <= room.cy;
    const std::wstring tag = text.substr(0, split);
    const std::wstring number = text.substr(split);
    const bool twoLines =
        WidthOf(dc, tag) <= room.cx && WidthOf(dc, number) <= room.cx && 2 * height <= room.cy;
    SelectObject(dc, previous);
    layout.fontHeight = height;
    if (oneLine) {
      layout.lines = {text};
      return layout;
    }
    layout.lines = {tag, number};
    if (twoLines) return layout;
  }
  return layout;  // the least size, on two lines, even if it still does not fit
}

CounterLayout ShownCounterLayout(HWND label) {
  RECT room;
  GetClientRect(label, &room);
  HDC dc = GetDC(label);
  const CounterLayout layout = LayOutCounter(dc, LogFontOf(DataOf(label)->font), WindowText(label),
                                             SIZE{room.right - room.left, room.bottom - room.top});
  ReleaseDC(label, dc);
  return layout;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

COLORREF LabelColour(HWND label) { return DataOf(label)->colour; }

}  // namespace corvanel::win32
