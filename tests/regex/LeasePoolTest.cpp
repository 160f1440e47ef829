#include "regex/LeasePool.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "regex/RegexObject.h"

namespace corvanel::regex {
namespace {

struct Counter {
  int uses = 0;
};

TEST(LeasePoolTest, ReturnedObjectIsLentAgainAndLeasesHeldAtOnceDiffer) {
  LeasePool<Counter> pool;
  Counter* first = nullptr;
  {
    const auto lease = pool.Take();
    ++lease->uses;
    first = &*lease;
  }
  const auto again = pool.Take();
  EXPECT_EQ(&*again, first);
  EXPECT_EQ(again->uses, 1);
  const auto other = pool.Take();
  EXPECT_NE(&*other, first);
  EXPECT_EQ(other->uses, 0);
}

// Executes on worker threads lease the compiled patterns and match setups
// that others left: each gives what a lone Execute gives.
TEST(LeasePoolTest, ExecutesOnManyThreadsMatchALoneOne) {
  const std::vector<std::string> patterns = {"a+", "[0-9]{2}", "(b)(c)?", "x|y"};
  const std::string subject = "aa 12 bc b 345 xy";
  std::vector<int> expected;
  for (const std::string& pattern : patterns) {
    RegexObject regex;
    ASSERT_TRUE(regex.Execute(pattern, subject));
    expected.push_back(regex.MatchCount());
  }
  std::vector<int> mismatches(8, 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
      threads.emplace_back([&, t] {
        RegexObject regex;
        for (int round = 0; round < 200; ++round) {
          const std::size_t which = (t + static_cast<std::size_t>(round)) % patterns.size();
          if (!regex.Execute(patterns[which], subject) || regex.MatchCount() != expected[which]) {
            ++mismatches[t];
          }
        }
      });
    }
  }
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace corvanel::regex
