#include "win32/TransparentLabel.h"

#include <cmath>
#include <memory>

#include "win32/Faces.h"

namespace corvanel::win32 {
namespace {

constexpr wchar_t kClassName[] = L"CorvanelTransparentLabel";

struct LabelData {
  COLORREF colour = RGB(0, 0, 0);
  const GdiFaceMeasure* face = nullptr;
  window::Wrap wrap = window::Wrap::kOneLine;
  int pixelSize = 0;  // 0: the largest that fits
  window::TextLayout layout;
};

LabelData* DataOf(HWND label) {
  return reinterpret_cast<LabelData*>(GetWindowLongPtrW(label, GWLP_USERDATA));
}

std::u16string Utf16(const std::wstring& text) { return {text.begin(), text.end()}; }

void LayOutText(HWND label) {
  LabelData* data = DataOf(label);
  RECT room;
  GetClientRect(label, &room);
  const std::u16string text = Utf16(WindowText(label));
  const window::Room size{static_cast<double>(room.right - room.left),
                          static_cast<double>(room.bottom - room.top)};
  const int largest = static_cast<int>(-data->face->Face().lfHeight);
  data->layout = data->pixelSize > 0
                     ? window::LayOut(*data->face, text, data->wrap, size, data->pixelSize)
                     : window::LayOutFitting(*data->face, text, data->wrap, size, largest);
  InvalidateRect(label, nullptr, FALSE);
}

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

void Paint(HWND label) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(label, &paint);
  PaintContainerUnder(label, dc);
  DrawLabelText(label, dc);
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
      LayOutText(label);
      return result;
    }
    case WM_SIZE:
      LayOutText(label);
      break;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(DataOf(label)->face->Font(DataOf(label)->layout.pixelSize));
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
                            COLORREF colour, const GdiFaceMeasure& face, window::Wrap wrap) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterOnce(instance);
  LabelData data;
  data.colour = colour;
  data.face = &face;
  data.wrap = wrap;
  HWND label = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, place.left, place.top,
                               place.right - place.left, place.bottom - place.top, container,
                               nullptr, instance, &data);
  SetWindowTextW(label, text.c_str());
  return label;
}

void SetLabelPixelSize(HWND label, int pixelSize) {
  if (DataOf(label)->pixelSize == pixelSize) return;
  DataOf(label)->pixelSize = pixelSize;
  LayOutText(label);
}

const window::TextLayout& LabelLayout(HWND label) { return DataOf(label)->layout; }

void DrawLabelText(HWND label, HDC dc) {
  const LabelData* data = DataOf(label);
  const std::wstring text = WindowText(label);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, data->colour);
  SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  const HGDIOBJ previous = SelectObject(dc, data->face->Font(data->layout.pixelSize));
  for (const window::LaidOutLine& line : data->layout.lines) {
    TextOutW(dc, 0, static_cast<int>(std::lround(line.top)), text.c_str() + line.start,
             static_cast<int>(line.length));
  }
  SelectObject(dc, previous);
}

CounterLayout ShownCounterLayout(HWND label) {
  const std::wstring text = WindowText(label);
  CounterLayout shown;
  shown.fontHeight = LabelLayout(label).pixelSize;
  for (const window::LaidOutLine& line : LabelLayout(label).lines) {
    shown.lines.push_back(text.substr(line.start, line.length));
  }
  return shown;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

COLORREF LabelColour(HWND label) { return DataOf(label)->colour; }

}  // namespace corvanel::win32
