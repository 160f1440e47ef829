#include "app/ModifiedTime.h"

#include <gtest/gtest.h>

namespace corvanel::app {
namespace {

using history::DayFromCivil;
using history::DayStart;

TEST(ModifiedTimeTest, W3cDateTimes) {
  const history::LocalSeconds march1 = DayStart(DayFromCivil(2024, 3, 1));
  // A date alone is the local day's start.
  EXPECT_EQ(LocalTimeOfW3c("2024-03-01"), march1);
  EXPECT_EQ(LocalTimeOfW3c("2024-03"), march1);
  EXPECT_EQ(LocalTimeOfW3c("2024"), DayStart(DayFromCivil(2024, 1, 1)));
  // A moment with its zone is that moment on the local clock.
  const std::time_t utc = static_cast<std::time_t>(march1 + 2 * 3600);  // 02:00 UTC
  for (const std::string_view same :
       {"2024-03-01T02:00Z", "2024-03-01T02:00:00Z", "2024-03-01T10:00:00.25+08:00",
        "2024-02-29T21:00:00-05:00"}) {
    EXPECT_EQ(LocalTimeOfW3c(same), LocalTimeOf(utc)) << same;
  }
  for (const std::string_view bad :
       {"", "yesterday", "2024-02-30", "2024-13-01", "2024-03-01T10:00", "2024-03-01 10:00:00Z",
        "2024-03-01T25:00:00Z", "2024-03-01T10:00:00+0800", "24-03-01", "2024-03-01Z"}) {
    EXPECT_FALSE(LocalTimeOfW3c(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace corvanel::app
