#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/PushLog.h"
#include "common/FixedClock.h"
#include "loopback/TempDir.h"
#include "win32/Faces.h"
#include "win32/MainWindow.h"
#include "win32/TransparentLabel.h"
#include "win32/WideText.h"
#include "win32/Win32TestSupport.h"
#include "window/ControlTable.h"

namespace corvanel::win32 {
namespace {

using testing::PressKey;
using testing::PumpPending;
using testing::PumpUntil;

// GetClassNameW cuts a name that does not fit, terminator included; the longest one expected here
// has 24 characters, well inside 64.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The control answers WM_GETFONT with the handle it draws with, so the handle is only read here
// and must not be deleted. A control with no font set answers null, which leaves the zeroed
// LOGFONTW to fail the comparisons.
LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  GetObjectW(handle, sizeof font, &font);
  return font;
}

// What the screen shows of a control's inside, pixel by pixel.
std::vector<std::uint32_t> ShownPixels(HWND control) {
  RECT inside;
  GetClientRect(control, &inside);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = inside.right;
  format.bmiHeader.biHeight = -inside.bottom;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  HDC screen = GetDC(control);
  HDC copy = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ before = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, inside.right, inside.bottom, screen, 0, 0, SRCCOPY);
  const auto* first = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(first, first + static_cast<std::size_t>(inside.right) *
                                                       static_cast<std::size_t>(inside.bottom));
  SelectObject(copy, before);
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(control, screen);
  return pixels;
}

using testing::kEndpoint;

class WindowTest : public testing::WindowFixture {};

struct KindLook {
  const wchar_t* windowClass;
  LONG style;  // the style bits that tell the kind apart, with their values
  LONG mask;
};

// The native class and style that stand for each kind of the window's table.
KindLook LookOf(window::ControlKind kind) {
  switch (kind) {
    case window::ControlKind::kGroupBox:
      return {L"Button", BS_GROUPBOX, BS_TYPEMASK};
    case window::ControlKind::kLabel:
      return {L"Static", SS_LEFT, SS_TYPEMASK};
    case window::ControlKind::kTransparentLabel:
      return {L"CorvanelTransparentLabel", 0, 0};
    case window::ControlKind::kLineEdit:
      return {L"Edit", 0, ES_MULTILINE | ES_AUTOVSCROLL};
    case window::ControlKind::kActivityBox:
      return {L"Edit", ES_MULTILINE | ES_AUTOVSCROLL, ES_MULTILINE | ES_AUTOVSCROLL};
    case window::ControlKind::kButton:
      return {L"Button", BS_PUSHBUTTON, BS_TYPEMASK};
    case window::ControlKind::kLink:
      return {L"SysLink", 0, 0};
  }
  return {};
}

// Every control as the window's table says: its kind, container, place, text,
// tag, colour and face.
TEST_F(WindowTest, EveryControlHasItsKindPlaceTextTagAndLook) {
  EXPECT_EQ(m_window->ControlNames().size(), window::Controls().size());
  for (const window::ControlSpec& expected : window::Controls()) {
    const std::string name(expected.name);
    SCOPED_TRACE(name);
    HWND control = Control(name);
    ASSERT_NE(control, nullptr);
    const KindLook look = LookOf(expected.kind);
    EXPECT_EQ(ClassOf(control), look.windowClass);
    EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & look.mask, look.style);
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_TRUE(IsWindowEnabled(control));

    HWND container = expected.container.empty() ? m_window->Handle()
                                                : Control(std::string(expected.container).c_str());
    EXPECT_EQ(GetParent(control), container);
    RECT place;
    GetWindowRect(control, &place);
    MapWindowPoints(HWND_DESKTOP, container, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, expected.place.x);
    EXPECT_EQ(place.top, expected.place.y);
    EXPECT_EQ(place.right - place.left, expected.place.width);
    EXPECT_EQ(place.bottom - place.top, expected.place.height);

    std::wstring text = WideFromUtf8(window::InitialText(expected, {kEndpoint, "Corvanel"}));
    if (expected.kind == window::ControlKind::kLink) text = L"<a>" + text + L"</a>";
    EXPECT_EQ(WindowText(control), text);
    EXPECT_EQ(m_window->Tag(name), WideFromUtf8(expected.tag));

    const LOGFONTW font = FontOf(control);
    const window::FaceSpec face = window::SpecOf(expected.face);
    if (expected.kind == window::ControlKind::kTransparentLabel) {
      // Drawn in the table's size, or a smaller one where the face needs it to fit.
      EXPECT_LE(-font.lfHeight, face.pixelSize);
      EXPECT_GE(-font.lfHeight, window::kLeastPixelSize);
      const window::Rgb rgb = window::RgbOf(expected.colour);
      EXPECT_EQ(LabelColour(control), RGB(rgb.red, rgb.green, rgb.blue));
    } else {
      EXPECT_EQ(-font.lfHeight, face.pixelSize);
    }
    EXPECT_EQ(font.lfWeight, face.bold ? FW_BOLD : FW_NORMAL);
    if (expected.face == window::Face::kAddress) {
      // A fixed-pitch face whose letters advance about as far as the line
      // places them (FontFitTest checks the drawing).
      const std::wstring shown = WideFromUtf8(window::ShownAddressLine(kEndpoint));
      EXPECT_TRUE(
          window::ServesAdvance(AverageAdvance(font, shown), window::AddressAdvance(kEndpoint)))
          << AverageAdvance(font, shown);
    } else {
      EXPECT_EQ(font.lfCharSet, GB2312_CHARSET);
      EXPECT_EQ(font.lfFaceName[0], L'\0');  // the default face
    }
  }
}

TEST_F(WindowTest, WindowHasItsCaptionFixedFrameAndOuterSizeCentred) {
  HWND window = m_window->Handle();
  EXPECT_EQ(WindowText(window), L"Corvanel");
  RECT outer;
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 874);
  EXPECT_EQ(outer.bottom - outer.top, 614);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  // The two bits missing on the right must be clear: the window can be minimised, but neither
  // maximised nor resized by its edge.
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
            WS_SYSMENU | WS_MINIMIZEBOX);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Centred in the work area, not the screen, so a taskbar shifts it. With a work area 1920 wide
  // starting at 0, left is (1920 - 874) / 2 = 523.
  EXPECT_EQ(outer.left, work.left + (work.right - work.left - 874) / 2);
  EXPECT_EQ(outer.top, work.top + (work.bottom - work.top - 614) / 2);
  // The activity box wraps its lines and scrolls only down; it is editable
  // and its border is not sunken (the box draws its single-line border itself).
  HWND activity = Control("编辑框3");
  EXPECT_EQ(GetWindowLongW(activity, GWL_STYLE) &
                (WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY),
            WS_VSCROLL);
  EXPECT_EQ(GetWindowLongW(activity, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
}

struct TypedCase {
  wchar_t typed;
  const wchar_t* after;  // the depth box's text after typing at its end
};

class DepthBoxTest : public WindowTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(DepthBoxTest, TypingKeepsOnlyDigitsAndMinus) {
  HWND depth = Control("编辑框_爬取深度");
  // Puts the caret behind the initial "5" with nothing selected, so an accepted character is
  // appended.
  SendMessageW(depth, EM_SETSEL, 1, 1);
  // Sent straight to the control, without the message loop or keyboard layout, so the box itself
  // has to do the filtering.
  SendMessageW(depth, WM_CHAR, GetParam().typed, 1);
  EXPECT_EQ(WindowText(depth), GetParam().after);
}

// The full-width seven is refused although it is a digit in Unicode. Backspace arrives as a
// character as well and must get through, or the box could not be corrected.
INSTANTIATE_TEST_SUITE_P(Typed, DepthBoxTest,
                         ::testing::Values(TypedCase{L'7', L"57"}, TypedCase{L'0', L"50"},
                                           TypedCase{L'-', L"5-"}, TypedCase{L'a', L"5"},
                                           TypedCase{L' ', L"5"}, TypedCase{L'.', L"5"},
                                           TypedCase{L'７', L"5"}, TypedCase{L'深', L"5"},
                                           TypedCase{L'\b', L""}));

// Pasting arrives as WM_PASTE, not as characters, so the typing filter does not apply. The test
// replaces whatever the clipboard held.
TEST_F(WindowTest, PastedTextReachesTheDepthBoxUnfiltered) {
  HWND depth = Control("编辑框_爬取深度");
  ASSERT_TRUE(OpenClipboard(m_window->Handle()));
  EmptyClipboard();
  const wchar_t pasted[] = L"x1";
  // The size includes the terminating null, which CF_UNICODETEXT requires, and clipboard memory
  // must be movable.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
  memcpy(GlobalLock(memory), pasted, sizeof pasted);
  GlobalUnlock(memory);
  // On success the system owns the memory, so it is not freed here.
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  // Selects the whole text, so the paste replaces the "5" instead of joining it.
  SendMessageW(depth, EM_SETSEL, 0, -1);
  SendMessageW(depth, WM_PASTE, 0, 0);
  EXPECT_EQ(WindowText(depth), L"x1");
}

struct CounterCase {
  app::Counter counter;
  const char* label;
  // Progress reads the first two numbers in reverse order: {40, 75, 0, 0} shows as 75/40.
  app::RunCounters now;
  const wchar_t* text;
};

class CounterTest : public WindowTest, public ::testing::WithParamInterface<CounterCase> {};

// A counter label shows its tag and every digit of its number: on one line
// when it fits, else the number on a line of its own.
TEST_P(CounterTest, LabelShowsTagAndWholeNumber) {
  const CounterCase& counter = GetParam();
  m_window->OnCounter(counter.counter, counter.now);
  HWND label = Control(counter.label);
  const std::wstring text = WindowText(label);
  EXPECT_EQ(text, counter.text);
  EXPECT_EQ(text.substr(0, m_window->Tag(counter.label).size()), m_window->Tag(counter.label));

  const CounterLayout layout = ShownCounterLayout(label);
  std::wstring joined;
  // Joining the lines without a separator must give the text back, which proves that the line
  // break dropped or added nothing.
  for (const std::wstring& line : layout.lines) joined += line;
  EXPECT_EQ(joined, text);
  // What follows the tag is the number, such as 2147483647 or 75/40. It has to end the last line
  // unbroken.
  const std::wstring number = text.substr(m_window->Tag(counter.label).size());
  EXPECT_EQ(layout.lines.back().substr(layout.lines.back().size() - number.size()), number)
      << "the number is cut";
  // The counter labels are 24 pixels high and 120 wide, so two lines fit only with a font of 12
  // pixels or less.
  EXPECT_LE(static_cast<int>(layout.lines.size()) * layout.fontHeight, 24);

  HDC dc = GetDC(label);
  LOGFONTW font = FontOf(label);
  // The text is measured in the font height the label chose, which may differ from the one it was
  // given; negative means character height.
  font.lfHeight = -layout.fontHeight;
  HFONT shown = CreateFontIndirectW(&font);
  const HGDIOBJ previous = SelectObject(dc, shown);
  for (const std::wstring& line : layout.lines) {
    SIZE size{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    EXPECT_LE(size.cx, 120) << "too wide: " << line.size();
  }
  // A font must not be deleted while a device context has it selected, so the old one goes back
  // first.
  SelectObject(dc, previous);
  DeleteObject(shown);
  ReleaseDC(label, dc);
}

constexpr std::int32_t kMost = INT32_MAX;
constexpr std::int32_t kLeast = INT32_MIN;

// The extremes give the longest texts: ten digits, eleven characters with the minus sign, and
// twenty-one for progress with both numbers at their maximum.
INSTANTIATE_TEST_SUITE_P(
    Values, CounterTest,
    ::testing::Values(
        CounterCase{
            app::Counter::kFound, "透明标签_爬虫获取URL数", {30, 0, 0, 0}, L"爬虫获取URL数：30"},
        CounterCase{app::Counter::kFound,
                    "透明标签_爬虫获取URL数",
                    {kMost, 0, 0, 0},
                    L"爬虫获取URL数：2147483647"},
        CounterCase{
            app::Counter::kProgress, "透明标签_提交URL进度", {40, 75, 0, 0}, L"提交URL进度：75/40"},
        CounterCase{app::Counter::kProgress,
                    "透明标签_提交URL进度",
                    {kMost, kMost, 0, 0},
                    L"提交URL进度：2147483647/2147483647"},
        CounterCase{app::Counter::kSucceeded,
                    "透明标签_推送成功数",
                    {0, 123456789, 0, 0},
                    L"推送成功条数：123456789"},
        CounterCase{
            app::Counter::kPushed, "透明标签_推送条数", {0, 0, kMost, 0}, L"推送条数：2147483647"},
        CounterCase{app::Counter::kRemainingQuota,
                    "透明标签_所剩配额数量",
                    {0, 0, 0, kLeast},
                    L"所剩配额数量：-2147483648"}));

TEST_F(WindowTest, SmallCountsStayOnOneLineInTheWindowFont) {
  const CounterLayout layout = ShownCounterLayout(Control("透明标签_推送条数"));
  // Stops here on another count, since the next check reads the first line.
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_EQ(layout.lines[0], L"推送条数：0");
  EXPECT_EQ(layout.fontHeight, 12);
}

TEST_F(WindowTest, TabGoesThroughTheControlsInRunOrder) {
  std::vector<std::string> order;
  for (const window::ControlSpec* control : window::TabOrder()) order.emplace_back(control->name);
  order.push_back(order.front());
  SetFocus(Control(order[0].c_str()));
  for (std::size_t i = 1; i < order.size(); ++i) {
    PressKey(m_window->Handle(), VK_TAB);
    EXPECT_EQ(GetFocus(), Control(order[i].c_str())) << "after " << order[i - 1];
  }
}

TEST_F(WindowTest, LinkOpensTheMakersAddress) {
  HWND link = Control("超级链接框1");
  SetFocus(link);
  PressKey(m_window->Handle(), VK_RETURN);
  ASSERT_EQ(m_opened.size(), 1u);
  EXPECT_EQ(m_opened[0], L"https://corvanel.example/");
}

TEST_F(WindowTest, ClearDataResetsTheCountersAndTheActivityBox) {
  // Gives the counter and the box something to lose; without it, the checks after the click would
  // pass even if the button did nothing.
  m_window->OnCounter(app::Counter::kPushed, {0, 0, 3, 0});
  m_window->OnActivity("PM,03:07:09", "x");
  // An entry is the time, the text and an empty line, each ended by CR LF.
  EXPECT_EQ(WindowText(Control("编辑框3")), L"PM,03:07:09\r\nx\r\n\r\n");
  SendMessageW(Control("按钮_清空数据"), BM_CLICK, 0, 0);
  PumpPending();
  EXPECT_EQ(WindowText(Control("透明标签_推送条数")), L"推送条数：0");
  EXPECT_EQ(WindowText(Control("编辑框3")), L"");
}

// A burst of entries, far more than a frame takes, told from the run's
// thread: the box ends up holding every one in order, with the caret after
// the last, scrolled to it, and showing it: what the screen shows of the box
// is what a repaint of it draws.
TEST_F(WindowTest, ABurstOfEntriesEndsWithTheLastInSight) {
  HWND activity = Control("编辑框3");
  constexpr int kEntries = 20000;
  const auto address = [](int i) {
    return "http://www.example.com/articles/" + std::to_string(i) + ".html";
  };
  std::wstring expected;
  for (int i = 0; i < kEntries; ++i) {
    expected += L"PM,03:07:09\r\n" + WideFromUtf8(address(i)) + L"\r\n\r\n";
  }
  std::thread run([&] {
    for (int i = 0; i < kEntries; ++i) m_window->OnActivity("PM,03:07:09", address(i));
  });
  const bool all =
      PumpUntil([&] { return GetWindowTextLengthW(activity) == static_cast<int>(expected.size()); },
                std::chrono::seconds(120));
  run.join();
  ASSERT_TRUE(all);
  // What is left to show is shown within a few frames.
  PumpUntil([] { return false; }, std::chrono::seconds(1));

  EXPECT_EQ(WindowText(activity), expected);
  DWORD from = 0;
  DWORD to = 0;
  SendMessageW(activity, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, expected.size());
  EXPECT_EQ(to, expected.size());
  // The last address is in sight.
  const std::wstring last = WideFromUtf8(address(kEntries - 1));
  const LRESULT at = SendMessageW(activity, EM_POSFROMCHAR, expected.size() - last.size() - 4, 0);
  RECT inside;
  GetClientRect(activity, &inside);
  const int y = static_cast<short>(HIWORD(at));
  EXPECT_GE(y, 0);
  EXPECT_LT(y, inside.bottom);
  const std::vector<std::uint32_t> shown = ShownPixels(activity);
  RedrawWindow(activity, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  EXPECT_TRUE(shown == ShownPixels(activity));
}

TEST_F(WindowTest, ABoxLeftShowsItsAddressFromTheFirstLetter) {
  HWND site = Control("编辑框_site");
  SetFocus(site);
  // Typed: the caret at the end, the box scrolled to it.
  SetWindowTextW(site, L"http://www.example-site.com.cn/index.html");
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(site));
  SendMessageW(site, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(site, EM_SCROLLCARET, 0, 0);
  ASSERT_GT(SendMessageW(site, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SetFocus(Control("编辑框_token"));
  EXPECT_EQ(SendMessageW(site, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

}  // namespace
}  // namespace corvanel::win32
