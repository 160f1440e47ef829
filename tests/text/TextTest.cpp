#include "text/Text.h"

#include <gtest/gtest.h>

#include <climits>

namespace corvanel::text {
namespace {

// "中" is D6 D0; "读" (B6 C1) and "箂" (B0 5D) have ASCII second bytes.
constexpr std::string_view kZhong = "\xD6\xD0";
constexpr std::string_view kWithBracketTrail = "\xB0\x5D";  // second byte is "]"
constexpr std::string_view kWithLetterTrail = "\xB0\x41";   // second byte is "A"

struct FindCase {
  const char* name;
  std::string_view text;
  std::string_view sought;
  int start;
  Case match;
  int expected;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTest, GivesPosition) {
  const FindCase& c = GetParam();
  EXPECT_EQ(Find(c.text, c.sought, c.start, c.match), c.expected);
}

const std::string kTrailOnly =
    std::string(kWithBracketTrail) + "x" + std::string(kWithBracketTrail);
const std::string kTrailThenReal = std::string(kWithBracketTrail) + "]";
const std::string kLetterTrail = "a" + std::string(kWithLetterTrail) + "A";
// Forty two-byte characters: a long run of high bytes right before the candidate.
std::string ZhongRun() {
  std::string run;
  for (int i = 0; i < 40; ++i) run += kZhong;
  return run;
}
const std::string kLongRunThenReal = ZhongRun() + "]";
const std::string kLongRunThenTrail = ZhongRun() + std::string(kWithBracketTrail) + "x]";
const std::string kOddRunFromStart = "\xD6" + ZhongRun() + "]";

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    testing::Values(
        FindCase{"Plain", "abcabc", "c", 1, Case::kSensitive, 3},
        FindCase{"FromStart", "abcabc", "c", 4, Case::kSensitive, 6},
        FindCase{"StartZeroMeansOne", "abc", "a", 0, Case::kSensitive, 1},
        FindCase{"NegativeStart", "abc", "a", -7, Case::kSensitive, 1},
        FindCase{"StartPastEnd", "abc", "c", 4, Case::kSensitive, -1},
        FindCase{"HugeStart", "abc", "c", INT_MAX, Case::kSensitive, -1},
        FindCase{"Absent", "abc", "d", 1, Case::kSensitive, -1},
        FindCase{"EmptySoughtInText", "abc", "", 1, Case::kSensitive, 1},
        FindCase{"EmptySoughtInEmpty", "", "", 1, Case::kSensitive, -1},
        FindCase{"EmptyText", "", "a", 1, Case::kSensitive, -1},
        FindCase{"CaseMatters", "abC", "c", 1, Case::kSensitive, -1},
        FindCase{"CaseFolded", "abC", "c", 1, Case::kIgnoreAscii, 3},
        FindCase{"SecondByteNeverMatches", kTrailOnly, "]", 1, Case::kSensitive, -1},
        FindCase{"RealAfterSecondByte", kTrailThenReal, "]", 1, Case::kSensitive, 3},
        FindCase{"FoldedSecondByteNeverMatches", kLetterTrail, "a", 2, Case::kIgnoreAscii, 4},
        FindCase{"AfterLongRun", kLongRunThenReal, "]", 1, Case::kSensitive, 81},
        FindCase{"TrailAfterLongRun", kLongRunThenTrail, "]", 1, Case::kSensitive, 84},
        // From the start, D6 D6 is one character, D0 D6 the next...: "]" ends
        // the text as the second byte of the last pair.
        FindCase{"OddRunMakesTrail", kOddRunFromStart, "]", 1, Case::kSensitive, -1},
        FindCase{"TwoByteSought", "x\xD6\xD0y", kZhong, 1, Case::kSensitive, 2},
        FindCase{"SoughtLongerThanText", "ab", "abc", 1, Case::kSensitive, -1},
        FindCase{"LeadByteAtEnd", "ab\xD6", "\xD6", 1, Case::kSensitive, 3},
        FindCase{"NulInside", std::string_view("a\0b", 3), "b", 1, Case::kSensitive, 3}),
    [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

TEST(FindTest, SteppingStartsAtTheStartPosition) {
  // A start on a second byte reads that byte as a character start.
  EXPECT_EQ(Find(kTrailThenReal, "]", 2), 2);
}

TEST(FindTest, LongMostlyAsciiTextFindsOnlyAlignedMatch) {
  std::string text(5000, 'a');
  text += kWithBracketTrail;  // "]" only as a second byte
  text += std::string(3000, 'b');
  text += "]";
  EXPECT_EQ(Find(text, "]"), static_cast<int>(text.size()));
}

TEST(FindLastTest, LastOccurrenceWithinLimit) {
  EXPECT_EQ(FindLast("x://y://z", "://"), 6);
  EXPECT_EQ(FindLast("x://y://z", "://", 6), 2);
  EXPECT_EQ(FindLast("abc", "://"), -1);
  EXPECT_EQ(FindLast(kTrailOnly, "]"), -1);
  EXPECT_EQ(FindLast("aaaa", "aa"), 3);
}

TEST(ContainsTest, EmptySoughtNeedsNonEmptyText) {
  EXPECT_TRUE(Contains("a", ""));
  EXPECT_FALSE(Contains("", ""));
  EXPECT_FALSE(Contains(kTrailOnly, "]"));
}

struct ReplaceCase {
  const char* name;
  std::string_view text, find, replacement;
  ReplaceOptions options;
  std::string_view expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, Replaces) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(Replace(c.text, c.find, c.replacement, c.options), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTest,
    testing::Values(ReplaceCase{"All", "aXa", "a", "b", {}, "bXb"},
                    ReplaceCase{"FromStart", "aXa", "a", "b", {.start = 2}, "aXb"},
                    ReplaceCase{"StartZero", "aXa", "a", "b", {.start = 0}, "bXb"},
                    ReplaceCase{"CountOne", "aXa", "a", "b", {.count = 1}, "bXa"},
                    ReplaceCase{"CountZero", "aXa", "a", "b", {.count = 0}, "aXa"},
                    ReplaceCase{"HugeCount", "aXa", "a", "b", {.count = INT_MAX}, "bXb"},
                    ReplaceCase{"StartPastEnd", "aXa", "a", "b", {.start = 4}, "aXa"},
                    ReplaceCase{"EmptyFind", "aXa", "", "b", {}, "aXa"},
                    ReplaceCase{"EmptyText", "", "a", "b", {}, ""},
                    ReplaceCase{
                        "Folded", "WWW.x.www.", "www.", "", {.match = Case::kIgnoreAscii}, "x."},
                    ReplaceCase{"ResumesAfterMatch", "aaa", "aa", "b", {}, "ba"},
                    ReplaceCase{"SecondByteKept", "\xB0\x5D]", "]", "!", {}, "\xB0\x5D!"},
                    ReplaceCase{"GrowingReplacement", "a", "a", "aa", {}, "aa"}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

struct SplitCase {
  const char* name;
  std::string_view text, delimiter;
  TextList expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Splits) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(Split(c.text, c.delimiter), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    testing::Values(SplitCase{"Plain", "a,b", ",", {"a", "b"}},
                    SplitCase{"EmptyMiddleKept", "a,,b", ",", {"a", "", "b"}},
                    SplitCase{"LeadingEmptyKept", ",a", ",", {"", "a"}},
                    SplitCase{"NoPieceAfterTrailing", "a,b,", ",", {"a", "b"}},
                    SplitCase{"OnlyDelimiter", ",", ",", {""}}, SplitCase{"EmptyText", "", ",", {}},
                    SplitCase{"NoDelimiter", "abc", ",", {"abc"}},
                    SplitCase{"EmptyDelimiter", "abc", "", {"abc"}},
                    SplitCase{
                        "CrLf", "javascript\r\n.css\r\n.js", "\r\n", {"javascript", ".css", ".js"}},
                    SplitCase{"SecondByteNotADelimiter", "\xB0\x5D]x", "]", {"\xB0\x5D", "x"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(TrimTest, RemovesOnlySpacesAndFullWidthSpaces) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\xA1\xA1 a\xA1\xA1"), "a");
  EXPECT_EQ(Trim("\ta\r\n"), "\ta\r\n");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  // "\xB0\xA1" + "\xA1": the last two bytes are not a full-width space.
  EXPECT_EQ(Trim("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
}

TEST(ToUpperAsciiTest, ChangesOnlyLettersAtCharacterStarts) {
  EXPECT_EQ(ToUpperAscii("abz-\xB0\x61q"), "ABZ-\xB0\x61Q");
}

TEST(EqualsIgnoreAsciiCaseTest, FoldsAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase("Set-Cookie", "set-cookie"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("\xB0\x41", "\xB0\x61"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("ab", "abc"));
}

}  // namespace
}  // namespace corvanel::text
