/*
 * Drives a real main window on the test's own thread, by sending it window messages and calling
 * its callbacks directly, then reads back what Windows reports about its controls. The fixture
 * builds a push log, then the window over it, and records the addresses the window asks to open.
 * One table describes the controls with their place, text, tag and font, and parameterised cases
 * cover typing in the depth box and the widest counter values. Controls are found by name through
 * the window, so a renamed control fails here first. The tests need a desktop session, since they
 * use focus, the clipboard and the work area.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/PushLog.h"
#include "common/FixedClock.h"
#include "loopback/TempDir.h"
#include "win32/MainWindow.h"
#include "win32/TransparentLabel.h"
#include "win32/Win32TestSupport.h"

namespace corvanel::win32 {
namespace {

using testing::PressKey;
using testing::PumpPending;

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

// A window of its own for every test, over a push log in a temporary folder.
class WindowTest : public ::testing::Test {
 protected:
  // The log comes first because the window is built over it. Showing the window and bringing it to
  // the front matter to the visibility and focus checks, and the pump delivers what creation and
  // showing left in the queue before a test looks.
  void SetUp() override {
    m_pushLog = std::make_unique<app::PushLog>(m_folder.Path(), m_clock);
    MainWindowSettings settings;
    settings.engine.submitEndpoint = "http://data.zz.baidu.com/urls";
    settings.makerSiteName = "Corvanel";
    settings.makerSiteAddress = "https://corvanel.example/";
    // Keeps the address instead of starting a browser, so a test can compare it.
    settings.openUrl = [this](const std::wstring& address) { m_opened.push_back(address); };
    m_window = std::make_unique<MainWindow>(*m_pushLog, m_clock, std::move(settings));
    m_window->Show();
    SetForegroundWindow(m_window->Handle());
    PumpPending();
  }

  // The window goes before the other members. Left to the destructor, m_opened would die first,
  // being declared last, while the window still held a callback that writes to it.
  void TearDown() override {
    m_window.reset();
    PumpPending();
  }

  // ASSERT cannot be used in a function that returns a value, so a missing control is reported
  // here and null is returned; a caller that cannot go on with null has to stop by itself.
  HWND Control(const char* name) const {
    HWND control = m_window->Control(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  loopback::TempDir m_folder;
  testing_fixtures::FixedClock m_clock{2024, 3, 1, 15, 7, 9};
  std::unique_ptr<app::PushLog> m_pushLog;
  std::unique_ptr<MainWindow> m_window;
  std::vector<std::wstring> m_opened;
};

struct ControlCase {
  const char* name;
  const char* container;  // "" for the window
  const wchar_t* windowClass;
  // Compared after masking with kindMask. A control without kind bits to check has 0 in both,
  // which holds for any style.
  LONG kindStyle;  // the style bits that tell the kind apart, with their values
  LONG kindMask;
  RECT place;  // x, y, width, height in the container's pixels
  const wchar_t* text;
  const wchar_t* tag;
  int fontHeight;   // the font's pixel height; bold when positive, plain when negative
  COLORREF colour;  // a transparent label's text colour
};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr wchar_t kLabel[] = L"CorvanelTransparentLabel";
constexpr LONG kGroup = BS_GROUPBOX;
constexpr LONG kPush = BS_PUSHBUTTON;
// The button kind is a number in the low bits, not a set of flags, and BS_PUSHBUTTON is 0; only
// comparing the whole masked field tells a push button from a group box.
constexpr LONG kButtonKind = BS_TYPEMASK;
// Zero under kEditKind means that both multi-line bits must be absent, while kMultiLine needs both
// present.
constexpr LONG kSingleLine = 0;
constexpr LONG kMultiLine = ES_MULTILINE | ES_AUTOVSCROLL;
constexpr LONG kEditKind = ES_MULTILINE | ES_AUTOVSCROLL;

// clang-format off
const ControlCase kControls[] = {
    {"分组框1", "", L"Button", kGroup, kButtonKind, {16, 8, 840, 100}, L"百度接口调用", L"", 12, 0},
    {"标签1", "分组框1", L"Static", SS_LEFT, SS_TYPEMASK, {24, 24, 688, 24},
     L"http://data.zz.baidu.com/urls?site=               &&token=", L"", 16, 0},
    {"编辑框_site", "分组框1", L"Edit", kSingleLine, kEditKind, {344, 28, 128, 20}, L"", L"", -12, 0},
    {"编辑框_token", "分组框1", L"Edit", kSingleLine, kEditKind, {541, 28, 128, 20}, L"", L"", -12,
     0},
    {"透明标签1", "分组框1", kLabel, 0, 0, {24, 50, 368, 24},
     L"配置完之后，程序蜘蛛会自动爬取站内链接向百度提交", L"", 14, kRed},
    {"透明标签2", "分组框1", kLabel, 0, 0, {24, 80, 584, 16},
     L"提示：推送前无需核实是否重复，软件根会据日志判定，以防止浪费URL配额数量，配额数量由百度官方决"
     L"定！",
     L"", -12, kBlack},
    {"透明标签5", "分组框1", kLabel, 0, 0, {607, 50, 216, 45},
     L"此蜘蛛爬虫为软件内部，非搜索引擎。\r\n爬取量会比较大。\r\n建议关闭站点防CC功能", L"", -12,
     kRed},
    {"分组框2", "", L"Button", kGroup, kButtonKind, {16, 112, 840, 440}, L"URL数据推送", L"", 12, 0},
    {"编辑框3", "分组框2", L"Edit", kMultiLine, kEditKind, {16, 18, 680, 413}, L"", L"", -12, 0},
    {"按钮_开始推送", "分组框2", L"Button", kPush, kButtonKind, {706, 24, 120, 40}, L"开始推送", L"",
     -12, 0},
    {"按钮_清空数据", "分组框2", L"Button", kPush, kButtonKind, {706, 80, 120, 40}, L"清空数据", L"",
     -12, 0},
    {"透明标签3", "分组框2", kLabel, 0, 0, {704, 128, 80, 24}, L"页面爬取深度：", L"", -12, kBlack},
    {"编辑框_爬取深度", "分组框2", L"Edit", kSingleLine, kEditKind, {784, 130, 42, 20}, L"5", L"",
     -12, 0},
    {"透明标签4", "分组框2", kLabel, 0, 0, {704, 155, 128, 101},
     L"深度越大爬取越慢，爬虫呈属性状分散\r\n\r\n比较大的站点建议最高5级\r\n\r\n本功能强烈建议关闭站点防"
     L"CC功能",
     L"", -12, kRed},
    {"透明标签_爬虫获取URL数", "分组框2", kLabel, 0, 0, {704, 264, 120, 24}, L"爬虫获取URL数：0",
     L"爬虫获取URL数：", -12, kBlack},
    {"透明标签_提交URL进度", "分组框2", kLabel, 0, 0, {704, 296, 120, 24}, L"提交URL进度：0/0",
     L"提交URL进度：", -12, kBlack},
    {"透明标签_推送成功数", "分组框2", kLabel, 0, 0, {704, 326, 120, 24}, L"推送成功条数：0",
     L"推送成功条数：", -12, kBlack},
    {"透明标签_推送条数", "分组框2", kLabel, 0, 0, {704, 360, 120, 24}, L"推送条数：0", L"推送条数：",
     -12, kBlack},
    {"透明标签_所剩配额数量", "分组框2", kLabel, 0, 0, {704, 392, 120, 24}, L"所剩配额数量：0",
     L"所剩配额数量：", -12, kBlack},
    {"超级链接框1", "", L"SysLink", 0, 0, {24, 559, 80, 24}, L"<a>Corvanel</a>", L"", -12, 0},
};
// clang-format on

TEST_F(WindowTest, EveryControlHasItsKindPlaceTextTagAndLook) {
  // The loop finds controls missing from the window; the count finds controls that were added to
  // the window but not to the table.
  EXPECT_EQ(m_window->ControlNames().size(), std::size(kControls));
  for (const ControlCase& expected : kControls) {
    SCOPED_TRACE(expected.name);
    HWND control = Control(expected.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), expected.windowClass);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    EXPECT_EQ(style & expected.kindMask, expected.kindStyle);
    // IsWindowVisible also looks at the parents, so a hidden group box fails its children too.
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_TRUE(IsWindowEnabled(control));

    HWND container = *expected.container ? Control(expected.container) : m_window->Handle();
    EXPECT_EQ(GetParent(control), container);
    RECT place;
    GetWindowRect(control, &place);
    // Turns screen pixels into the container's client pixels, taking the RECT as two points. For
    // the first row, left 16 and right 856 give the expected width of 840.
    MapWindowPoints(HWND_DESKTOP, container, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, expected.place.left);
    EXPECT_EQ(place.top, expected.place.top);
    EXPECT_EQ(place.right - place.left, expected.place.right);
    EXPECT_EQ(place.bottom - place.top, expected.place.bottom);

    EXPECT_EQ(WindowText(control), expected.text);
    EXPECT_EQ(m_window->Tag(expected.name), expected.tag);

    const LOGFONTW font = FontOf(control);
    // The table's sign stands only for the weight. Both 12 and -12 expect lfHeight -12, which asks
    // for a character height of 12 pixels; 12 is bold and -12 is normal.
    EXPECT_EQ(-font.lfHeight, expected.fontHeight > 0 ? expected.fontHeight : -expected.fontHeight);
    EXPECT_EQ(font.lfWeight, expected.fontHeight > 0 ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(font.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(font.lfFaceName[0], L'\0');  // the default face
    // Only the label class is asked for its colour; the table's colour for other controls is not
    // compared.
    if (ClassOf(control) == kLabel) {
      EXPECT_EQ(LabelColour(control), expected.colour);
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
  // The first name stands again at the end, so the seventh Tab has to wrap round. The activity box
  // comes after the depth box, unlike in the control table.
  const std::vector<const char*> order = {"编辑框_site",   "编辑框_token",    "按钮_开始推送",
                                          "按钮_清空数据", "编辑框_爬取深度", "编辑框3",
                                          "超级链接框1",   "编辑框_site"};
  SetFocus(Control(order[0]));
  for (std::size_t i = 1; i < order.size(); ++i) {
    PressKey(m_window->Handle(), VK_TAB);
    EXPECT_EQ(GetFocus(), Control(order[i])) << "after " << order[i - 1];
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

}  // namespace
}  // namespace corvanel::win32
