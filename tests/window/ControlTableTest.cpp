#include "window/ControlTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace corvanel::window {
namespace {

constexpr std::string_view kEndpoint = "http://data.zz.baidu.com/urls";

TEST(ControlTableTest, NamesAreUniqueAndContainersAreGroupBoxesListedFirst) {
  std::set<std::string_view> seen;
  for (const ControlSpec& control : Controls()) {
    SCOPED_TRACE(std::string(control.name));
    EXPECT_TRUE(seen.insert(control.name).second);
    if (control.container.empty()) continue;
    const ControlSpec* container = FindControl(control.container);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->kind, ControlKind::kGroupBox);
    EXPECT_TRUE(seen.contains(control.container));
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(FindControl("MainWindow"), nullptr);
}

TEST(ControlTableTest, EveryControlLiesInsideItsContainer) {
  for (const ControlSpec& control : Controls()) {
    SCOPED_TRACE(std::string(control.name));
    const Rect room = control.container.empty()
                          ? Rect{0, 0, kOuterWidth, kOuterHeight}
                          : Rect{0, 0, ControlNamed(control.container).place.width,
                                 ControlNamed(control.container).place.height};
    EXPECT_GE(control.place.x, room.x);
    EXPECT_GE(control.place.y, room.y);
    EXPECT_LE(control.place.Right(), room.Right());
    EXPECT_LE(control.place.y + control.place.height, room.y + room.height);
  }
}

TEST(ControlTableTest, TabVisitsTheRunsControlsInOrder) {
  std::vector<std::string_view> order;
  for (const ControlSpec* control : TabOrder()) order.push_back(control->name);
  const std::vector<std::string_view> expected = {
      names::kSiteBox,  names::kTokenBox,    names::kStartButton, names::kClearButton,
      names::kDepthBox, names::kActivityBox, names::kLink};
  EXPECT_EQ(order, expected);
}

TEST(ControlTableTest, CreationOrderPutsContainersFirstAndTabStopsInTabOrder) {
  const std::vector<const ControlSpec*> order = CreationOrder();
  ASSERT_EQ(order.size(), Controls().size());
  std::set<std::string_view> made;
  std::vector<std::string_view> tabStops;
  for (const ControlSpec* control : order) {
    if (!control->container.empty()) {
      EXPECT_TRUE(made.contains(control->container));
    }
    made.insert(control->name);
    if (control->tabStop > 0) tabStops.push_back(control->name);
  }
  std::vector<std::string_view> tabOrder;
  for (const ControlSpec* control : TabOrder()) tabOrder.push_back(control->name);
  // A dialog's Tab follows the order in which the controls were made.
  EXPECT_EQ(tabStops, tabOrder);
  // The boxes over the address line's blanks are made before it, so they lie above it.
  const auto place = [&order](std::string_view name) {
    return std::find_if(order.begin(), order.end(),
                        [name](const ControlSpec* c) { return c->name == name; }) -
           order.begin();
  };
  EXPECT_LT(place(names::kSiteBox), place(names::kAddressLine));
  EXPECT_LT(place(names::kTokenBox), place(names::kAddressLine));
}

TEST(ControlTableTest, CounterLabelsShowTheirTagAndZero) {
  for (const app::Counter counter : kCounters) {
    const ControlSpec& label = CounterLabel(counter);
    SCOPED_TRACE(std::string(label.name));
    EXPECT_EQ(label.wrap, Wrap::kCounter);
    const std::string zero = counter == app::Counter::kProgress ? "0/0" : "0";
    EXPECT_EQ(label.text, std::string(label.tag) + zero);
  }
}

TEST(ControlTableTest, TheSettingsTextsComeFromTheBuild) {
  const ShownSettings settings{kEndpoint, "制作者网站"};
  EXPECT_EQ(InitialText(ControlNamed(names::kAddressLine), settings),
            "http://data.zz.baidu.com/urls?site=               &&token=");
  EXPECT_EQ(InitialText(ControlNamed(names::kLink), settings), "制作者网站");
  EXPECT_EQ(InitialText(ControlNamed(names::kDepthBox), settings), "5");
  EXPECT_EQ(ShownAddressLine(kEndpoint),
            "http://data.zz.baidu.com/urls?site=               &token=");
}

TEST(ControlTableTest, TheBoxesSitOverTheAddressLinesBlanks) {
  const int advance = AddressAdvance(kEndpoint);
  EXPECT_EQ(advance, 9);
  const Rect& line = ControlNamed(names::kAddressLine).place;
  const Rect& site = ControlNamed(names::kSiteBox).place;
  const Rect& token = ControlNamed(names::kTokenBox).place;
  const std::string shown = ShownAddressLine(kEndpoint);
  const auto x = [&](std::size_t characters) {
    return line.x + advance * static_cast<int>(characters);
  };
  const std::size_t blanks = shown.find("               ");
  // "?site=" ends where the site box begins, "&token=" lies between the boxes.
  EXPECT_LE(x(blanks), site.x);
  EXPECT_GT(x(blanks) + advance, site.x - advance);
  EXPECT_GE(x(shown.find('&')), site.Right());
  EXPECT_LE(x(shown.size()), token.x);
  // A longer endpoint: closer letters, still up to the box.
  const std::string longer = "https://submit.example.com/api/urls";
  EXPECT_LE(line.x + AddressAdvance(longer) * static_cast<int>(longer.size() + 6), site.x);
}

}  // namespace
}  // namespace corvanel::window
