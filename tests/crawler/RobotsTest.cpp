/*
 * Checks how robots.txt text becomes rules and how those rules judge a path, then how a
 * Retry-After value becomes a number of seconds. Most robots tests parse a text and ask the result
 * about single paths; one sample file, kFile, is shared by the table and by the tests of group
 * choice and crawl delay. The remaining tests build small texts of their own for joined groups,
 * empty rules, escapes and the size limit.
 */
#include "crawler/Robots.h"

#include <gtest/gtest.h>

namespace corvanel::crawler {
namespace {

// The example file of RFC 9309 section 5.1, with the spider's own group added.
constexpr std::string_view kFile =
    "User-Agent: *\n"
    "Disallow: *.gif$\n"
    "Disallow: /example/\n"
    "Allow: /publications/\n"
    "\n"
    "User-Agent: foobot\n"
    "Disallow:/\n"
    "Allow:/example/page.html\n"
    "Allow:/example/allowed.gif\n"
    "\n"
    "User-Agent: barbot\n"
    "User-Agent: Baiduspider/2.0\n"
    "Disallow: /example/page.html\n"
    "Disallow: /private\n"
    "Allow: /private/open$\n"
    "Disallow: /*.pdf$\n"
    "Disallow: /search?*q=\n"
    "Allow: /tie\n"
    "Disallow: /tie\n"
    "Crawl-delay: 2.5\n";

struct RobotsCase {
  const char* path;
  bool allowed;
};

class RobotsMatchTest : public testing::TestWithParam<RobotsCase> {};

TEST_P(RobotsMatchTest, TheSpidersGroupDecides) {
  // No spider name is passed, so the default one applies, and it selects the group headed by both
  // barbot and Baiduspider/2.0.
  const RobotsRules rules = RobotsRules::Parse(kFile);
  EXPECT_EQ(rules.Allows(GetParam().path), GetParam().allowed) << GetParam().path;
}

// A rule without "$" matches as a prefix, which is why "/private" also covers "/privateer". In
// "/search?lang=en&q=x" the star takes in "lang=en&" before "q=". "/docs/a.pdf?x=1" goes free
// because "$" ties ".pdf" to the end of the path, query included.
INSTANTIATE_TEST_SUITE_P(
    Cases, RobotsMatchTest,
    testing::Values(
        // Only the group that names the spider counts: "*"'s rules do not.
        RobotsCase{"/example/other.html", true}, RobotsCase{"/a.gif", true},
        RobotsCase{"/example/page.html", false},
        // Longest match: "/private/open$" (15 bytes) beats "/private" (8)...
        RobotsCase{"/private/open", true}, RobotsCase{"/private/open/more", false},
        RobotsCase{"/private", false}, RobotsCase{"/privateer", false},
        // "*" and "$".
        RobotsCase{"/docs/a.pdf", false}, RobotsCase{"/docs/a.pdf?x=1", true},
        RobotsCase{"/search?lang=en&q=x", false}, RobotsCase{"/search?lang=en", true},
        // Allow wins a tie; robots.txt itself is always allowed.
        RobotsCase{"/tie", true}, RobotsCase{"/robots.txt", true}, RobotsCase{"/", true}));

TEST(RobotsTest, WithoutItsOwnGroupTheStarGroupsCount) {
  const RobotsRules rules = RobotsRules::Parse(kFile, "otherbot");
  EXPECT_FALSE(rules.Allows("/example/x"));
  EXPECT_FALSE(rules.Allows("/images/a.gif"));
  EXPECT_TRUE(rules.Allows("/images/a.gif?v=2"));
  EXPECT_TRUE(rules.Allows("/publications/"));
  // The delay of 2.5 stands in the other group and must not leak into this one.
  EXPECT_FALSE(rules.CrawlDelay().has_value());
}

TEST(RobotsTest, ReadsTheGroupsCrawlDelay) {
  EXPECT_EQ(RobotsRules::Parse(kFile).CrawlDelay(), 2.5);
}

// The star group between the two must not count, or its "/" would forbid "/c". The trailing
// comment must be cut off as well: kept as part of the rule, it would stop "/b" from matching.
TEST(RobotsTest, GroupsNamingTheSpiderTwiceAreJoined) {
  const RobotsRules rules = RobotsRules::Parse(
      "user-agent: baiduspider\ndisallow: /a\n\nuser-agent: *\ndisallow: /\n\n"
      "USER-AGENT: BAIDUSPIDER\nDISALLOW: /b # a comment\n");
  EXPECT_FALSE(rules.Allows("/a"));
  EXPECT_FALSE(rules.Allows("/b"));
  EXPECT_TRUE(rules.Allows("/c"));
  EXPECT_EQ(rules.RuleCount(), 2u);
}

// The first Disallow comes before a User-agent line and so belongs to no group, while an empty
// Disallow forbids nothing.
TEST(RobotsTest, EmptyDisallowAndRulesOutsideGroupsAllowEverything) {
  EXPECT_TRUE(RobotsRules::Parse("Disallow: /\nUser-agent: *\nDisallow:\n").Allows("/x"));
  EXPECT_TRUE(RobotsRules::Parse("").Allows("/x"));
}

// A rule and a path may spell one character differently: "%7e" against "~", or three raw UTF-8
// bytes against "%E4%B8%AD". Both sides must be normalized before matching.
TEST(RobotsTest, EscapesCompareInOneForm) {
  const RobotsRules rules =
      RobotsRules::Parse("User-agent: *\nDisallow: /%7euser/\nDisallow: /\xE4\xB8\xAD\n");
  EXPECT_FALSE(rules.Allows("/~user/a"));
  EXPECT_FALSE(rules.Allows("/%E4%B8%AD/page"));
}

TEST(RobotsTest, ReadsOnlyTheFirst500KiB) {
  std::string file = "User-agent: *\n";
  while (file.size() < kRobotsMaxBytes) file += "Disallow: /filler\n";
  // The loop ends only once the text has reached the limit, so this rule starts at or beyond it
  // and must go unseen, while the earlier filler lines still count.
  file += "Disallow: /late\n";
  EXPECT_TRUE(RobotsRules::Parse(file).Allows("/late"));
  EXPECT_FALSE(RobotsRules::Parse(file).Allows("/filler"));
}

TEST(RobotsTest, AllowAllAndDisallowAll) {
  EXPECT_TRUE(RobotsRules::AllowAll().Allows("/x"));
  EXPECT_FALSE(RobotsRules::DisallowAll().Allows("/x"));
  EXPECT_TRUE(RobotsRules::DisallowAll().Allows("/robots.txt"));
}

// The second argument is the current time in Unix seconds. A date 30 seconds ahead gives 30, and
// one already past gives 0 and not a negative wait. Text that is neither a date nor a non-negative
// number gives no value.
TEST(RetryAfterTest, ReadsSecondsAndDates) {
  EXPECT_EQ(ParseRetryAfter("120", 0), 120.0);
  EXPECT_EQ(ParseRetryAfter(" 3 ", 0), 3.0);
  // 1994-11-06 08:49:37 UTC is 784111777.
  EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:49:37 GMT", 784111777 - 30), 30.0);
  EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:49:37 GMT", 784111777 + 30), 0.0);
  EXPECT_FALSE(ParseRetryAfter("soon", 0).has_value());
  EXPECT_FALSE(ParseRetryAfter("-5", 0).has_value());
}

}  // namespace
}  // namespace corvanel::crawler
