#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/PushLog.h"
#include "common/FixedClock.h"
#include "loopback/TempDir.h"
#include "win32/AddressLine.h"
#include "win32/MainWindow.h"
#include "win32/TransparentLabel.h"
#include "win32/WideText.h"
#include "win32/Win32TestSupport.h"
#include "window/ControlTable.h"

namespace corvanel::win32 {
namespace {

namespace names = window::names;
using testing::kEndpoint;

// A white bitmap that GDI draws into, and what was drawn where.
class Canvas {
 public:
  Canvas(int width, int height) : m_width(width), m_height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_pixels = static_cast<std::uint32_t*>(bits);
    m_previous = SelectObject(m_dc, m_bitmap);
    std::fill(m_pixels, m_pixels + width * height, kWhite);
  }
  ~Canvas() {
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Dc() const { return m_dc; }

  // Pixels drawn inside and outside `inside`.
  struct Ink {
    int inside = 0;
    int outside = 0;
    int right = -1;  // the rightmost column drawn, -1 for none
  };
  Ink InkAround(const RECT& inside) const {
    GdiFlush();
    Ink ink;
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        if ((m_pixels[y * m_width + x] & 0xFFFFFF) == kWhite) continue;
        const bool in =
            x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
        ++(in ? ink.inside : ink.outside);
        ink.right = std::max(ink.right, x);
      }
    }
    return ink;
  }

 private:
  static constexpr std::uint32_t kWhite = 0xFFFFFF;
  int m_width;
  int m_height;
  HDC m_dc;
  HBITMAP m_bitmap;
  std::uint32_t* m_pixels;
  HGDIOBJ m_previous;
};

SIZE SizeOf(HWND control) {
  RECT room;
  GetClientRect(control, &room);
  return {room.right - room.left, room.bottom - room.top};
}

std::wstring FaceOf(HWND control) {
  HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, previous);
  DeleteDC(dc);
  return face;
}

// The window drawn in the CJK face that the environment leaves (the test runs
// once with WenQuanYi Micro Hei, once with Noto Sans CJK): no text of the
// table is cut, by the face's own metrics and by the pixels drawn in a bitmap.
class FontFitTest : public testing::WindowFixture {
 protected:
  // Draws a label's text as it shows it on a canvas `margin` larger all
  // round; the pixels inside the label and outside it.
  Canvas::Ink DrawnInk(HWND label, int margin = 40) const {
    const SIZE size = SizeOf(label);
    const Canvas canvas(size.cx + 2 * margin, size.cy + 2 * margin);
    SetViewportOrgEx(canvas.Dc(), margin, margin, nullptr);
    DrawLabelText(label, canvas.Dc());
    return canvas.InkAround(RECT{margin, margin, margin + size.cx, margin + size.cy});
  }

  void ExpectWhole(HWND label) const {
    const window::TextLayout& layout = LabelLayout(label);
    const SIZE size = SizeOf(label);
    EXPECT_TRUE(layout.fits) << layout.pixelSize << " px: widest " << layout.widest << " of "
                             << size.cx << ", bottom " << layout.bottom << " of " << size.cy;
    EXPECT_LE(layout.bottom, size.cy + 0.01);
    // Every character is on a line.
    const std::wstring text = WindowText(label);
    std::wstring joined;
    for (const window::LaidOutLine& line : layout.lines)
      joined += text.substr(line.start, line.length);
    std::wstring expected;
    for (const wchar_t c : text) {
      if (c != L'\r' && c != L'\n') expected += c;
    }
    EXPECT_EQ(joined, expected);
    const Canvas::Ink ink = DrawnInk(label);
    EXPECT_GT(ink.inside, 0);
    EXPECT_EQ(ink.outside, 0);
  }
};

TEST_F(FontFitTest, TheWindowIsDrawnInTheFaceAsked) {
  wchar_t asked[256] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"CORVANEL_TEST_CJK_FACE", asked, std::size(asked)), 0u)
      << "CORVANEL_TEST_CJK_FACE names no face (tests/win32/CMakeLists.txt)";
  // Its names, English and Chinese, apart by "|".
  const std::wstring names = L"|" + std::wstring(asked) + L"|";
  const std::wstring face = FaceOf(Control("透明标签4"));
  EXPECT_NE(names.find(L"|" + face + L"|"), std::wstring::npos)
      << Utf8FromWide(face) << " is not " << Utf8FromWide(asked);
}

TEST_F(FontFitTest, LabelsFitAndDrawInside) {
  for (const window::ControlSpec& control : window::Controls()) {
    if (control.kind != window::ControlKind::kTransparentLabel) continue;
    SCOPED_TRACE(std::string(control.name));
    ExpectWhole(Control(control.name));
    const window::TextLayout& layout = LabelLayout(Control(control.name));
    if (layout.lines.size() > 1) {
      TEXTMETRICW metrics{};
      HDC dc = CreateCompatibleDC(nullptr);
      const HGDIOBJ previous = SelectObject(
          dc, reinterpret_cast<HFONT>(SendMessageW(Control(control.name), WM_GETFONT, 0, 0)));
      GetTextMetricsW(dc, &metrics);
      SelectObject(dc, previous);
      DeleteDC(dc);
      EXPECT_GE(layout.pitch, metrics.tmHeight + metrics.tmExternalLeading - 0.01);
    }
  }
}

struct LargestCase {
  std::int32_t found;
  std::int32_t quota;
};

class CounterFitTest : public FontFitTest, public ::testing::WithParamInterface<LargestCase> {};

TEST_P(CounterFitTest, CountersFitTheLargestValuesInOneSize) {
  const app::RunCounters now{GetParam().found, GetParam().found, GetParam().found,
                             GetParam().quota};
  for (const app::Counter counter : window::kCounters) m_window->OnCounter(counter, now);
  int size = 0;
  for (const app::Counter counter : window::kCounters) {
    HWND label = Control(window::CounterLabel(counter).name);
    SCOPED_TRACE(Utf8FromWide(WindowText(label)));
    ExpectWhole(label);
    if (size == 0) size = LabelLayout(label).pixelSize;
    EXPECT_EQ(LabelLayout(label).pixelSize, size);
  }
  EXPECT_GE(size, window::kLeastPixelSize);
}

INSTANTIATE_TEST_SUITE_P(Values, CounterFitTest,
                         ::testing::Values(LargestCase{100000, 100000},
                                           LargestCase{INT32_MAX, INT32_MIN}));

TEST_F(FontFitTest, AddressLineLinesUpWithTheBoxes) {
  HWND line = Control(names::kAddressLine);
  const window::Rect& place = window::ControlNamed(names::kAddressLine).place;
  const window::Rect& site = window::ControlNamed(names::kSiteBox).place;
  const window::Rect& token = window::ControlNamed(names::kTokenBox).place;
  const std::wstring shown = WideFromUtf8(window::ShownAddressLine(kEndpoint));
  const int advance = window::AddressAdvance(kEndpoint);
  const std::wstring prefix = shown.substr(0, shown.find(L'?') + 6);  // "…?site="
  const auto ink = [&](const std::wstring& text) {
    const int margin = 40;
    const Canvas canvas(place.width + 2 * margin, place.height + 2 * margin);
    SetViewportOrgEx(canvas.Dc(), margin, margin, nullptr);
    const HGDIOBJ previous =
        SelectObject(canvas.Dc(), reinterpret_cast<HFONT>(SendMessageW(line, WM_GETFONT, 0, 0)));
    SetBkMode(canvas.Dc(), TRANSPARENT);
    DrawAtAdvance(canvas.Dc(), text, advance);
    SelectObject(canvas.Dc(), previous);
    Canvas::Ink drawn =
        canvas.InkAround(RECT{margin, margin, margin + place.width, margin + place.height});
    drawn.right -= margin;
    return drawn;
  };
  const Canvas::Ink whole = ink(shown);
  EXPECT_GT(whole.inside, 0);
  EXPECT_EQ(whole.outside, 0);
  // "?site=" ends before the site box, "&token=" ends before the token box.
  EXPECT_LT(place.x + ink(prefix).right, site.x);
  EXPECT_LT(place.x + whole.right, token.x);
  EXPECT_GE(place.x + static_cast<int>(shown.find(L'&')) * advance, site.Right());
}

TEST_F(FontFitTest, CaptionsAndBoxTextsFit) {
  for (const window::ControlSpec& control : window::Controls()) {
    if (control.kind != window::ControlKind::kGroupBox &&
        control.kind != window::ControlKind::kButton && control.name != names::kDepthBox &&
        control.kind != window::ControlKind::kLink) {
      continue;
    }
    SCOPED_TRACE(std::string(control.name));
    HWND handle = Control(control.name);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(handle, WM_GETFONT, 0, 0)));
    const std::wstring text = WideFromUtf8(window::InitialText(control, {kEndpoint, "Corvanel"}));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    DeleteDC(dc);
    EXPECT_LE(extent.cx, control.place.width);
    EXPECT_LE(metrics.tmHeight, control.place.height);
  }
}

}  // namespace
}  // namespace corvanel::win32
