/*
 * Checks the order in which PlanTarget sends addresses and the reason it gives for each, against a
 * fixed moment so that ages in days come out the same on every run. Each test lists addresses with
 * optional times; Planned turns them into history states and candidates, runs the plan and
 * flattens it to "name:why" strings, so one comparison covers order, reason and what was left out.
 * The expected order is new addresses, then changed ones, then those due for a repush.
 */
#include "app/Planner.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanel::app {
namespace {

using history::kSecondsPerDay;
using history::LocalSeconds;

const LocalSeconds kNow = history::DayStart(history::DayFromCivil(2024, 3, 10)) + 9 * 3600;
constexpr LocalSeconds kHour = 3600;

// Trailing times left out of a row stay nullopt, so {"fresh"} is an address with no modification
// time, no acceptance and no earlier sighting.
struct Address {
  std::string name;
  std::optional<LocalSeconds> lastModified{};
  std::optional<LocalSeconds> accepted{};
  std::optional<LocalSeconds> firstSeen{};  // nullopt: never seen before
};

// The names in the order the plan sends them, each with why.
std::vector<std::string> Planned(const std::vector<Address>& list, const PlanOptions& options = {},
                                 std::size_t* upToDate = nullptr) {
  // Sized before the loop because each candidate keeps a pointer into this vector; growing it
  // later could move the elements and leave those pointers dangling.
  std::vector<history::SiteHistory::AddressState> states(list.size());
  std::vector<PlanCandidate> candidates;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // An accepted address must have been seen, so a row giving only `accepted` counts as known,
    // with that time as its first sighting.
    states[i].known = list[i].firstSeen.has_value() || list[i].accepted.has_value();
    states[i].firstSeen = list[i].firstSeen.value_or(list[i].accepted.value_or(0));
    states[i].lastAccepted = list[i].accepted;
    candidates.push_back(
        {.discovery = i, .lastModified = list[i].lastModified, .state = &states[i]});
  }
  const TargetPlan plan = PlanTarget(candidates, options, kNow);
  if (upToDate != nullptr) *upToDate = plan.upToDate;
  std::vector<std::string> names;
  for (const TargetPlan::Entry& entry : plan.order) {
    const char* why = entry.why == PlanWhy::kNew       ? "new"
                      : entry.why == PlanWhy::kChanged ? "changed"
                                                       : "repush";
    // `entry.candidate` indexes the candidates, which were pushed in list order, so it finds the
    // name in `list` too.
    names.push_back(list[entry.candidate].name + ":" + why);
  }
  return names;
}

TEST(PlannerTest, NeverAcceptedFirstNewestModificationFirst) {
  const std::vector<Address> list = {
      {"old", kNow - 30 * kSecondsPerDay},
      {"unknown-a"},
      {"newest", kNow - kHour},
      {"accepted", kNow - 40 * kSecondsPerDay, kNow - 20 * kSecondsPerDay},
      {"unknown-b"},
      {"middle", kNow - 5 * kSecondsPerDay},
  };
  std::size_t upToDate = 0;
  EXPECT_EQ(Planned(list, {}, &upToDate),
            (std::vector<std::string>{"newest:new", "middle:new", "old:new", "unknown-a:new",
                                      "unknown-b:new"}));
  EXPECT_EQ(upToDate, 1u) << "accepted and not modified since: not sent again";
}

TEST(PlannerTest, APageFoundTodayGoesBeforeThoseWaitingSinceEarlier) {
  // No modification times (a crawl): the backlog of earlier runs waits
  // behind what appeared today.
  const std::vector<Address> list = {
      {"waiting-1", {}, {}, kNow - 3 * kSecondsPerDay},
      {"today", {}, {}, std::nullopt},
      {"waiting-2", {}, {}, kNow - 3 * kSecondsPerDay},
      {"waiting-since-yesterday", {}, {}, kNow - kSecondsPerDay},
  };
  // With no modification times the latest first sighting leads: yesterday's goes before those of
  // three days ago, and those two, being equal, keep their list order.
  EXPECT_EQ(Planned(list), (std::vector<std::string>{"today:new", "waiting-since-yesterday:new",
                                                     "waiting-1:new", "waiting-2:new"}));
}

TEST(PlannerTest, ChangedAfterItsAcceptanceThenDueForARepush) {
  const std::vector<Address> list = {
      {"accepted-long-ago", {}, kNow - 90 * kSecondsPerDay},
      {"changed-earlier", kNow - 2 * kSecondsPerDay, kNow - 10 * kSecondsPerDay},
      {"accepted-lately", {}, kNow - 2 * kSecondsPerDay},
      {"fresh"},
      {"accepted-a-while-ago", {}, kNow - 45 * kSecondsPerDay},
      {"changed-lately", kNow - kHour, kNow - 10 * kSecondsPerDay},
      {"same-as-accepted", kNow - 10 * kSecondsPerDay, kNow - 10 * kSecondsPerDay},
  };
  // "same-as-accepted" is missing because a modification time equal to the acceptance is not a
  // change; only a later one is.
  EXPECT_EQ(Planned(list), (std::vector<std::string>{"fresh:new", "changed-lately:changed",
                                                     "changed-earlier:changed"}));
  // With 30 days, acceptances 90 and 45 days old are due, while those 2 and 10 days old are not.
  EXPECT_EQ(
      Planned(list, {.repushAfterDays = 30}),
      (std::vector<std::string>{"fresh:new", "changed-lately:changed", "changed-earlier:changed",
                                "accepted-long-ago:repush", "accepted-a-while-ago:repush"}));
  // Exactly DAYS ago is due.
  EXPECT_EQ(Planned({{"exactly", {}, kNow - 45 * kSecondsPerDay}}, {.repushAfterDays = 45}),
            std::vector<std::string>{"exactly:repush"});
}

}  // namespace
}  // namespace corvanel::app
