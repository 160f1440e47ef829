#include "crawler/RemoveDuplicates.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace corvanel::crawler {
namespace {

TEST(RemoveDuplicatesTest, KeepsFirstOccurrencesInOrder) {
  text::TextList texts{"a", "b", "a", "", "b", ""};
  EXPECT_EQ(RemoveDuplicates(texts), 3);
  EXPECT_EQ(texts, (text::TextList{"a", "b", ""}));
}

TEST(RemoveDuplicatesTest, ComparesBytesExactly) {
  text::TextList texts{"https://x/", "https://X/", "https://x", "https://x/"};
  EXPECT_EQ(RemoveDuplicates(texts), 3);
  EXPECT_EQ(texts, (text::TextList{"https://x/", "https://X/", "https://x"}));
}

TEST(RemoveDuplicatesTest, SiteAddressAppendedAfterCrawlStaysLastOrGoes) {
  text::TextList found{"https://s/a", "https://s/", "https://s/a"};
  found.push_back("https://s/");
  RemoveDuplicates(found);
  EXPECT_EQ(found, (text::TextList{"https://s/a", "https://s/"}));

  text::TextList other{"https://s/a", "https://s/a"};
  other.push_back("https://s");
  RemoveDuplicates(other);
  EXPECT_EQ(other, (text::TextList{"https://s/a", "https://s"}));
}

TEST(RemoveDuplicatesTest, EmptyListsAndNumbers) {
  text::TextList none;
  EXPECT_EQ(RemoveDuplicates(none), 0);
  std::vector<std::int32_t> numbers{3, 1, 3, 2, 1};
  EXPECT_EQ(RemoveDuplicates(numbers), 3);
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{3, 1, 2}));
}

// A long list with many repeats (and so many probe collisions) keeps what a
// plain "seen before?" walk keeps.
TEST(RemoveDuplicatesTest, LongListKeepsWhatAPlainWalkKeeps) {
  std::mt19937 random(20261218);
  text::TextList texts;
  for (int i = 0; i < 20000; ++i) {
    texts.push_back("https://s/" + std::to_string(std::uniform_int_distribution(0, 7000)(random)));
  }
  text::TextList expected;
  std::set<text::Text> seen;
  for (const text::Text& text : texts) {
    if (seen.insert(text).second) expected.push_back(text);
  }
  EXPECT_EQ(RemoveDuplicates(texts), static_cast<int>(expected.size()));
  EXPECT_EQ(texts, expected);
}

TEST(IndexOfNumberTest, FirstMatchOrMinusOne) {
  EXPECT_EQ(IndexOfNumber({5, 7, 7}, 7), 2);
  EXPECT_EQ(IndexOfNumber({5}, 6), -1);
  EXPECT_EQ(IndexOfNumber({}, 0), -1);
}

}  // namespace
}  // namespace corvanel::crawler
