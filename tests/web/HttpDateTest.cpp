#include "web/HttpDate.h"

#include <gtest/gtest.h>

namespace corvanel::web {
namespace {

TEST(HttpDateTest, TheImfFixdateAndNothingElse) {
  EXPECT_EQ(HttpDateSeconds("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_EQ(HttpDateSeconds("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
  EXPECT_EQ(HttpDateSeconds("Thu, 29 Feb 2024 23:59:59 GMT"), 1709251199);
  for (const std::string_view bad :
       {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
        "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 31 Feb 1994 08:49:37 GMT",
        "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
        "Sun, 6 Nov 1994 08:49:37 GMT"}) {
    EXPECT_FALSE(HttpDateSeconds(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace corvanel::web
