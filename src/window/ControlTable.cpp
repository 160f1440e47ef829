/*
 * Holds the window's controls in one constant table and answers questions about it: which control
 * has a name, in what order controls are visited or created, and what each shows at start.
 * Controls refer to their container by name, and an empty container name means the window itself.
 * Lookups and orders hand out pointers or references into the table, which stay valid for the
 * whole life of the program. The address line's text and its character advance are worked out
 * together from the endpoint and the table's positions, so that the boxes land on the blanks.
 */
#include "window/ControlTable.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace corvanel::window {
namespace {

using enum ControlKind;
using enum Colour;
using enum Face;
using enum Wrap;

// clang-format off
constexpr std::array<ControlSpec, 20> kControls = {{
    {names::kInterfaceBox, kGroupBox, "", {16, 8, 840, 100}, "百度接口调用", "", kDefault, kCaption},
    {names::kAddressLine, kLabel, names::kInterfaceBox, {24, 24, 688, 24}, "", "", kDefault,
     kAddress, 0, kOneLine, Content::kAddressLine},
    {names::kSiteBox, kLineEdit, names::kInterfaceBox, {344, 28, 128, 20}, "", "", kDefault, kPlain,
     1},
    {names::kTokenBox, kLineEdit, names::kInterfaceBox, {541, 28, 128, 20}, "", "", kDefault,
     kPlain, 2},
    {"透明标签1", kTransparentLabel, names::kInterfaceBox, {24, 50, 368, 24},
     "配置完之后，程序蜘蛛会自动爬取站内链接向百度提交", "", kRed, kHint},
    {"透明标签2", kTransparentLabel, names::kInterfaceBox, {24, 80, 584, 16},
     "提示：推送前无需核实是否重复，软件根会据日志判定，以防止浪费URL配额数量，配额数量由百度官方决定！",
     "", kBlack, kPlain},
    {"透明标签5", kTransparentLabel, names::kInterfaceBox, {607, 50, 216, 45},
     "此蜘蛛爬虫为软件内部，非搜索引擎。\r\n爬取量会比较大。\r\n建议关闭站点防CC功能", "", kRed,
     kPlain, 0, kLines},
    {names::kPushBox, kGroupBox, "", {16, 112, 840, 440}, "URL数据推送", "", kDefault, kCaption},
    {names::kActivityBox, kActivityBox, names::kPushBox, {16, 18, 680, 413}, "", "", kDefault,
     kPlain, 6},
    {names::kStartButton, kButton, names::kPushBox, {706, 24, 120, 40}, "开始推送", "", kDefault,
     kPlain, 3},
    {names::kClearButton, kButton, names::kPushBox, {706, 80, 120, 40}, "清空数据", "", kDefault,
     kPlain, 4},
    {"透明标签3", kTransparentLabel, names::kPushBox, {704, 128, 80, 24}, "页面爬取深度：", "",
     kBlack, kPlain},
    {names::kDepthBox, kLineEdit, names::kPushBox, {784, 130, 42, 20}, "5", "", kDefault, kPlain,
     5},
    {"透明标签4", kTransparentLabel, names::kPushBox, {704, 155, 128, 101},
     "深度越大爬取越慢，爬虫呈属性状分散\r\n\r\n比较大的站点建议最高5级\r\n\r\n本功能强烈建议关闭站点防CC功能",
     "", kRed, kPlain, 0, kLines},
    {"透明标签_爬虫获取URL数", kTransparentLabel, names::kPushBox, {704, 264, 120, 24},
     "爬虫获取URL数：0", "爬虫获取URL数：", kBlack, kPlain, 0, kCounter},
    {"透明标签_提交URL进度", kTransparentLabel, names::kPushBox, {704, 296, 120, 24},
     "提交URL进度：0/0", "提交URL进度：", kBlack, kPlain, 0, kCounter},
    {"透明标签_推送成功数", kTransparentLabel, names::kPushBox, {704, 326, 120, 24},
     "推送成功条数：0", "推送成功条数：", kBlack, kPlain, 0, kCounter},
    {"透明标签_推送条数", kTransparentLabel, names::kPushBox, {704, 360, 120, 24}, "推送条数：0",
     "推送条数：", kBlack, kPlain, 0, kCounter},
    {"透明标签_所剩配额数量", kTransparentLabel, names::kPushBox, {704, 392, 120, 24},
     "所剩配额数量：0", "所剩配额数量：", kBlack, kPlain, 0, kCounter},
    {names::kLink, kLink, "", {24, 559, 80, 24}, "", "", kDefault, kPlain, 7, kOneLine,
     Content::kMakerSiteName},
}};
// clang-format on

// The counter labels in app::Counter order.
constexpr std::array<std::string_view, 5> kCounterNames = {
    "透明标签_爬虫获取URL数", "透明标签_提交URL进度", "透明标签_推送成功数", "透明标签_推送条数",
    "透明标签_所剩配额数量"};

constexpr std::string_view kBlanks = "               ";  // fifteen: the boxes sit over them

// Characters, not bytes: an endpoint may hold non-ASCII letters.
std::size_t CharacterCount(std::string_view utf8) {
  // UTF-8 continuation bytes have 10 as their top bits; counting the other bytes counts each
  // character once. A two-byte letter such as C3 A9 adds one, for its C3.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Where a control comes in its container's order of creation: a Tab stop by
// its place in the Tab order, a group box by its first Tab stop, the others
// after them all.
int Rank(const ControlSpec& control) {
  // Must stay above every tabStop in the table, or controls that Tab passes by would sort among
  // those it visits.
  constexpr int kNoTabStop = 1000;
  if (control.tabStop > 0) return control.tabStop;
  int rank = kNoTabStop;
  if (control.kind == ControlKind::kGroupBox) {
    // Looks at direct children alone. In this table the first group box ranks 1 and the second 3,
    // the lowest of 6, 3, 4 and 5, so both come before the link with its 7.
    for (const ControlSpec& child : kControls) {
      if (child.container == control.name && child.tabStop > 0)
        rank = std::min(rank, child.tabStop);
    }
  }
  return rank;
}

}  // namespace

// A value outside the enumeration falls through to the FaceSpec defaults, 12 pixels and not bold.
FaceSpec SpecOf(Face face) {
  switch (face) {
    case Face::kPlain:
      return {12, false, false};
    case Face::kCaption:
      return {12, true, false};
    case Face::kAddress:
      return {16, true, true};
    case Face::kHint:
      return {14, true, false};
  }
  return {};
}

// kDefault comes out black like kBlack, so a caller that wants the toolkit's own colour has to
// test for kDefault before asking here.
Rgb RgbOf(Colour colour) { return colour == Colour::kRed ? Rgb{255, 0, 0} : Rgb{0, 0, 0}; }

std::span<const ControlSpec> Controls() { return kControls; }

// Searches from the front, so with a duplicate name the later control could not be found: names
// have to be unique.
const ControlSpec* FindControl(std::string_view name) {
  const auto found =
      std::find_if(kControls.begin(), kControls.end(),
                   [name](const ControlSpec& control) { return control.name == name; });
  return found == kControls.end() ? nullptr : &*found;
}

const ControlSpec& ControlNamed(std::string_view name) {
  const ControlSpec* control = FindControl(name);
  // A name the table lacks is a mistake in the program, never in its input.
  if (control == nullptr) std::abort();
  return *control;
}

// The counter's value is the index into kCounterNames, so the two orders must change together. A
// value past the fifth makes at() throw.
const ControlSpec& CounterLabel(app::Counter counter) {
  return ControlNamed(kCounterNames.at(static_cast<std::size_t>(counter)));
}

std::vector<const ControlSpec*> TabOrder() {
  std::vector<const ControlSpec*> order;
  for (const ControlSpec& control : kControls) {
    if (control.tabStop > 0) order.push_back(&control);
  }
  // The sort need not be stable, since no two controls share a tabStop. The result runs site,
  // token, start, clear, depth, activity box, link.
  std::sort(order.begin(), order.end(),
            [](const ControlSpec* a, const ControlSpec* b) { return a->tabStop < b->tabStop; });
  return order;
}

std::vector<const ControlSpec*> CreationOrder() {
  std::vector<const ControlSpec*> order;
  // The lambda receives itself as `self` because it has no name of its own to call for the nested
  // level.
  const auto addChildrenOf = [&order](std::string_view container, auto& self) -> void {
    std::vector<const ControlSpec*> children;
    for (const ControlSpec& control : kControls) {
      if (control.container == container) children.push_back(&control);
    }
    // Stability matters here: controls without a Tab stop all rank 1000 and must keep the table's
    // order among themselves.
    std::stable_sort(
        children.begin(), children.end(),
        [](const ControlSpec* a, const ControlSpec* b) { return Rank(*a) < Rank(*b); });
    for (const ControlSpec* child : children) {
      // Added before the descent, so that a container exists by the time its children are made.
      order.push_back(child);
      if (child->kind == ControlKind::kGroupBox) self(child->name, self);
    }
  };
  addChildrenOf("", addChildrenOf);
  return order;
}

std::string AddressLine(std::string_view submitEndpoint) {
  std::string line(submitEndpoint);
  line += "?site=";
  line += kBlanks;
  line += "&&token=";
  return line;
}

// Has to stay in step with AddressLine: the two differ in the single "&" alone.
std::string ShownAddressLine(std::string_view submitEndpoint) {
  std::string line(submitEndpoint);
  line += "?site=";
  line += kBlanks;
  line += "&token=";
  return line;
}

// Both places are measured from the same group box, so their x values can be subtracted. For 29
// characters, 344 - 24 = 320 pixels are shared by 29 + 6 = 35 characters, which gives 9 after
// rounding down. The divisor is at least 6 even for an empty endpoint, and an endpoint above 314
// characters would round to 0, which the lower limit turns into 1.
int AddressAdvance(std::string_view submitEndpoint) {
  const Rect& line = ControlNamed(names::kAddressLine).place;
  const Rect& site = ControlNamed(names::kSiteBox).place;
  // The size of the literal includes its terminating null, hence the - 1.
  const auto before = static_cast<int>(CharacterCount(submitEndpoint) + std::size("?site=") - 1);
  return std::max(1, (site.x - line.x) / before);
}

// The table's own text counts for kFixed alone; for the other two contents it is ignored and the
// settings supply the text.
std::string InitialText(const ControlSpec& control, const ShownSettings& settings) {
  switch (control.content) {
    case Content::kFixed:
      return std::string(control.text);
    case Content::kAddressLine:
      return AddressLine(settings.submitEndpoint);
    case Content::kMakerSiteName:
      return std::string(settings.makerSiteName);
  }
  return {};
}

}  // namespace corvanel::window
