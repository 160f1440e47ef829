#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/RunContract.h"

// The main window's controls as data: what each one is, where it sits, what it
// shows at start, its tag, colour, face and place in the Tab order. Both
// toolkits build their window from this table, and their tests hold them to it.
namespace corvanel::window {

enum class ControlKind {
  kGroupBox,          // a frame with a caption, holding other controls
  kLabel,             // plain text that the two boxes over its blanks belong to
  kTransparentLabel,  // text drawn straight over its container, no background of its own
  kLineEdit,          // a single line, sunken border
  kActivityBox,       // the activity log: multi-line, editable, lines wrap, a vertical scroll bar
  kButton,
  kLink  // a hyperlink label: opens its address in the user's browser
};

// The window's faces, by what they are. Every face uses the GB2312 character set.
enum class Face {
  kPlain,    // the window's default face, 12 pixels high
  kCaption,  // a group box's caption: bold, 12 pixels
  kAddress,  // the address line: bold, 16 pixels, every character the same advance
  kHint      // the red hint under the address line: bold, 14 pixels
};

struct FaceSpec {
  int pixelSize = 12;
  bool bold = false;
  bool fixedPitch = false;
};
FaceSpec SpecOf(Face face);

enum class Colour {
  kDefault,  // the toolkit's own text colour
  kBlack,
  kRed  // RGB 255, 0, 0
};

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};
Rgb RgbOf(Colour colour);

// How a transparent label lays out its text (see TextLayout.h).
enum class Wrap {
  kOneLine,  // one line; a text with line breaks is not one of these
  kLines,    // paragraphs at line breaks, broken where the label's width ends
  kCounter   // tag and number on one line, else the number on a line of its own
};

// Where a control's text at start comes from.
enum class Content {
  kFixed,        // the table's text
  kAddressLine,  // the submission endpoint, then "?site=", fifteen blanks, "&&token="
  kMakerSiteName
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int Right() const { return x + width; }
  bool operator==(const Rect&) const = default;
};

struct ControlSpec {
  std::string_view name;  // UTF-8: the control's name, a widget's object name
  ControlKind kind = ControlKind::kTransparentLabel;
  std::string_view container;  // the group box that holds it; empty: the window
  Rect place;                  // in pixels from the container's top-left corner
  std::string_view text;       // UTF-8, the text at start when the content is kFixed
  std::string_view tag;        // UTF-8, never shown; a counter label's text is tag + number
  Colour colour = Colour::kDefault;
  Face face = Face::kPlain;
  int tabStop = 0;  // 1, 2, ...: the order in which Tab visits it; 0: Tab passes it by
  Wrap wrap = Wrap::kOneLine;
  Content content = Content::kFixed;
};

// The names that code refers to.
namespace names {
inline constexpr std::string_view kWindow = "MainWindow";
inline constexpr std::string_view kInterfaceBox = "分组框1";
inline constexpr std::string_view kAddressLine = "标签1";
inline constexpr std::string_view kSiteBox = "编辑框_site";
inline constexpr std::string_view kTokenBox = "编辑框_token";
inline constexpr std::string_view kPushBox = "分组框2";
inline constexpr std::string_view kActivityBox = "编辑框3";
inline constexpr std::string_view kStartButton = "按钮_开始推送";
inline constexpr std::string_view kClearButton = "按钮_清空数据";
inline constexpr std::string_view kDepthBox = "编辑框_爬取深度";
inline constexpr std::string_view kLink = "超级链接框1";
}  // namespace names

// The window itself: its caption and its outer size, frame and title bar
// included. It is fixed in size, has a close box and a minimise box, no
// maximise box, and is centred on the screen when shown.
inline constexpr std::string_view kWindowCaption = "Corvanel";
inline constexpr int kOuterWidth = 874;
inline constexpr int kOuterHeight = 614;

// Every control, containers before what they hold.
std::span<const ControlSpec> Controls();

// The control of that name; null for a name the window lacks.
const ControlSpec* FindControl(std::string_view name);
// The same for a name the window has.
const ControlSpec& ControlNamed(std::string_view name);

// The label that shows a counter.
const ControlSpec& CounterLabel(app::Counter counter);
inline constexpr app::Counter kCounters[] = {app::Counter::kFound, app::Counter::kProgress,
                                             app::Counter::kSucceeded, app::Counter::kPushed,
                                             app::Counter::kRemainingQuota};

// The controls Tab visits, in order.
std::vector<const ControlSpec*> TabOrder();

// The order in which a window whose Tab order is its order of creation makes
// them: each container before what it holds, and among the controls of one
// container the Tab stops first, in Tab order, then the others as listed.
std::vector<const ControlSpec*> CreationOrder();

// What the build shows in the two texts that are settings (UTF-8).
struct ShownSettings {
  std::string_view submitEndpoint;
  std::string_view makerSiteName;
};

// A control's text at start (UTF-8).
std::string InitialText(const ControlSpec& control, const ShownSettings& settings);

// The address line for an endpoint: the endpoint, "?site=", fifteen blanks and
// "&&token=" (UTF-8). A label shows "&&" as one "&".
std::string AddressLine(std::string_view submitEndpoint);
// The same as it reads on the screen.
std::string ShownAddressLine(std::string_view submitEndpoint);

// The advance in pixels of each character of the address line that puts the
// end of "?site=" at the site box's left edge, so that the boxes sit over its
// blanks: 9 for an endpoint of 29 characters.
int AddressAdvance(std::string_view submitEndpoint);

}  // namespace corvanel::window
