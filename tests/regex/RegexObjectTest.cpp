#include "regex/RegexObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanel::regex {
namespace {

using Texts = std::vector<std::string>;

// Local (code page 936) spellings used below.
#define ZHONG "\xD6\xD0"                 // 中
#define WEN "\xCE\xC4"                   // 文
#define QUOTE_TOKEN "#\xD2\xFD\xBA\xC5"  // #引号

constexpr ExecuteOptions kCrawler{.caseSensitive = true, .global = true};
constexpr ExecuteOptions kDefaults{};
constexpr ExecuteOptions kCaseSensitive{.caseSensitive = true};
constexpr ExecuteOptions kFirstOnly{.global = false};
constexpr ExecuteOptions kSingleLine{.multiline = false};
constexpr ExecuteOptions kQuoteToken{.quoteToken = true};

Texts AllMatches(const RegexObject& regex) {
  Texts texts;
  for (int i = 1; i <= regex.MatchCount(); ++i) texts.push_back(regex.MatchText(i));
  return texts;
}

struct ExecuteCase {
  const char* name;
  std::string pattern;
  std::string_view subject;
  ExecuteOptions options;
  bool succeeds;
  Texts matches;
};

void PrintTo(const ExecuteCase& c, std::ostream* os) { *os << c.name; }

class ExecuteTest : public testing::TestWithParam<ExecuteCase> {};

TEST_P(ExecuteTest, FindsTheExpectedMatches) {
  const ExecuteCase& c = GetParam();
  RegexObject regex;
  EXPECT_EQ(regex.Execute(c.pattern, c.subject, c.options), c.succeeds);
  EXPECT_EQ(AllMatches(regex), c.matches);
  EXPECT_EQ(regex.MatchCount(), static_cast<int>(c.matches.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteTest,
    testing::Values(
        // The crawler's double-slash repair.
        ExecuteCase{"RepairDoubledSlash",
                    "[\\s\\S]//",
                    "https://www.example.com//news/a.html",
                    kCrawler,
                    true,
                    {"://", "m//"}},
        ExecuteCase{"RepairNothingToDo",
                    "[\\s\\S]//",
                    "https://www.example.com/news/b.html",
                    kCrawler,
                    true,
                    {"://"}},
        ExecuteCase{"RepairTripleSlash",
                    "[\\s\\S]//",
                    "https://www.example.com///www.example.com/a.html",
                    kCrawler,
                    true,
                    {"://", "m//"}},
        ExecuteCase{"RepairSecondScheme",
                    "[\\s\\S]//",
                    "https://www.example.com/http://www.example.com/a.html",
                    kCrawler,
                    true,
                    {"://", "://"}},
        ExecuteCase{"RepairAfterChineseCharacter",
                    "[\\s\\S]//",
                    "http://x/" ZHONG "//a",
                    kCrawler,
                    true,
                    {"://", ZHONG "//"}},
        // Results and failures.
        ExecuteCase{"NoMatchStillSucceeds", "x", "abc", kDefaults, true, {}},
        ExecuteCase{"EmptySubject", "a", "", kDefaults, true, {}},
        ExecuteCase{"InvalidPattern", "(a", "aaa", kDefaults, false, {}},
        ExecuteCase{"InvalidQuantifier", "*a", "aaa", kDefaults, false, {}},
        ExecuteCase{"TooDeeplyNested",
                    std::string(1000, '(') + "a" + std::string(1000, ')'),
                    "a",
                    kDefaults,
                    false,
                    {}},
        ExecuteCase{"GlobalOffGivesFirst", "an", "banana", kFirstOnly, true, {"an"}},
        // A hyphen next to a class escape inside brackets is a literal hyphen.
        ExecuteCase{"HyphenAfterWordClass", "[\\w-.]+", "a-b.c d", kDefaults, true, {"a-b.c", "d"}},
        ExecuteCase{"HyphenAfterDigitClass", "[\\d-x]+", "1-x2 y", kDefaults, true, {"1-x2"}},
        ExecuteCase{"HyphenAfterCapitalClass", "[\\S-]+", "a-b c", kDefaults, true, {"a-b", "c"}},
        ExecuteCase{"HyphenBeforeClass", "[a-\\d]+", "a-1b", kDefaults, true, {"a-1"}},
        ExecuteCase{"ClassicMailCheck",
                    "^[\\w-\\.]+@([\\w-]+\\.)+[\\w-]{2,4}$",
                    "john-doe.x@mail-host.example.com",
                    kDefaults,
                    true,
                    {"john-doe.x@mail-host.example.com"}},
        ExecuteCase{"OrdinaryRangeStaysARange", "[a-c]+", "abcd-", kDefaults, true, {"abc"}},
        ExecuteCase{"GlobalGivesAll", "an", "banana", kDefaults, true, {"an", "an"}},
        // Case.
        ExecuteCase{
            "IgnoreCaseByDefault", "abc", "ABC aBc abc", kDefaults, true, {"ABC", "aBc", "abc"}},
        ExecuteCase{"CaseSensitive", "abc", "ABC aBc abc", kCaseSensitive, true, {"abc"}},
        ExecuteCase{"IgnoreCaseGreek",
                    "\xA6\xC1",
                    "\xA6\xA1\xA6\xC1",
                    kDefaults,
                    true,
                    {"\xA6\xA1", "\xA6\xC1"}},  // α matches Α and α
        ExecuteCase{"IgnoreCaseFullWidth",
                    "\xA3\xE1",
                    "\xA3\xC1",
                    kDefaults,
                    true,
                    {"\xA3\xC1"}},  // ａ matches Ａ
        // Lines.
        ExecuteCase{"MultilineStartAfterCrOrLf",
                    "^b",
                    "b\nb\r\nb\rb",
                    kDefaults,
                    true,
                    {"b", "b", "b", "b"}},
        ExecuteCase{"MultilineEndBeforeCrOrLf",
                    "a$",
                    "a\na\r\na\ra",
                    kDefaults,
                    true,
                    {"a", "a", "a", "a"}},
        ExecuteCase{"MultilineStartBetweenCrAndLf", "^", "\r\n", kDefaults, true, {"", "", ""}},
        ExecuteCase{"SingleLineStart", "^b", "b\nb", kSingleLine, true, {"b"}},
        ExecuteCase{"SingleLineEndNotBeforeFinalLf", "a$", "a\n", kSingleLine, true, {}},
        ExecuteCase{"SingleLineEnd", "a$", "a\na", kSingleLine, true, {"a"}},
        ExecuteCase{"DotStopsAtLf", ".+", "ab\ncd", kDefaults, true, {"ab", "cd"}},
        ExecuteCase{"DotTakesCr", ".+", "a\rb", kDefaults, true, {"a\rb"}},
        ExecuteCase{"DotTakesChinese", "a.b", "a" ZHONG "b", kDefaults, true, {"a" ZHONG "b"}},
        // ASCII-only classes.
        ExecuteCase{"WordIsAscii", "\\w+", "ab" ZHONG WEN "c_1", kDefaults, true, {"ab", "c_1"}},
        ExecuteCase{
            "NonWordTakesChinese", "\\W+", "ab" ZHONG WEN "c", kDefaults, true, {ZHONG WEN}},
        ExecuteCase{"SpaceIsAscii",
                    "\\s",
                    "a\xA1\xA1"
                    "b\tc",
                    kDefaults,
                    true,
                    {"\t"}},
        ExecuteCase{"DigitIsAscii",
                    "\\d",
                    "\xA3\xB1"
                    "2",
                    kDefaults,
                    true,
                    {"2"}},  // １2
        ExecuteCase{"BoundaryBesideChinese", "\\bab", ZHONG "ab", kDefaults, true, {"ab"}},
        // Quote token.
        ExecuteCase{"QuoteTokenAsQuote",
                    "href=" QUOTE_TOKEN "[^" QUOTE_TOKEN "]*",
                    "<a href=\"/x.html\">",
                    kQuoteToken,
                    true,
                    {"href=\"/x.html"}},
        ExecuteCase{"QuoteTokenOffIsLiteral",
                    "=" QUOTE_TOKEN,
                    "a=\" b=" QUOTE_TOKEN,
                    kDefaults,
                    true,
                    {"=" QUOTE_TOKEN}},
        // Empty matches in global mode step on by one character.
        ExecuteCase{"EmptyMatchesAroundMatch", "x*", "axb", kDefaults, true, {"", "x", "", ""}},
        ExecuteCase{"EmptyMatchAtEnd", "\\d*", "12", kDefaults, true, {"12", ""}},
        ExecuteCase{
            "EmptyMatchesStepWholeCharacters", "", ZHONG "a", kDefaults, true, {"", "", ""}},
        ExecuteCase{"EmptyAlternativeNotRetried", "|b", "b", kDefaults, true, {"", ""}},
        // The scripting syntax where PCRE2 reads it otherwise.
        ExecuteCase{"VerticalTabOnly", "\\v", "\n\v\f", kDefaults, true, {"\v"}},
        ExecuteCase{"UnknownEscapeIsLetter", "\\h\\K\\A", "hKA", kDefaults, true, {"hKA"}},
        ExecuteCase{"PosixClassIsLiteral", "[[:alpha:]]", "b a]", kDefaults, true, {"a]"}},
        ExecuteCase{"UnicodeEscape", "\\u4E2D", "a" ZHONG, kDefaults, true, {ZHONG}},
        ExecuteCase{"HexEscape", "\\x41", "bA", kCaseSensitive, true, {"A"}},
        ExecuteCase{"BrokenHexEscapeIsLetter", "\\xg", "xg", kDefaults, true, {"xg"}},
        ExecuteCase{"ControlLetter", "\\cJ", "a\nb", kDefaults, true, {"\n"}},
        ExecuteCase{"ControlWithoutLetterIsLiteral", "\\c1", "\\c1", kDefaults, true, {"\\c1"}},
        ExecuteCase{"NonBoundaryInClassIsLetter", "[\\B]", "aB", kCaseSensitive, true, {"B"}},
        ExecuteCase{"EmptyClassMatchesNothing", "a[]", "aa", kDefaults, true, {}},
        ExecuteCase{"NegatedEmptyClassMatchesAll", "a[^]b", "a\nb", kDefaults, true, {"a\nb"}},
        ExecuteCase{"UnsetBackReferenceIsEmpty", "(a)?\\1b", "b", kDefaults, true, {"b"}},
        ExecuteCase{"LazyQuantifier", "<.+?>", "<a><b>", kDefaults, true, {"<a>", "<b>"}},
        ExecuteCase{"Lookahead", "a(?=b)", "acab", kDefaults, true, {"a"}},
        // Accepted beyond the scripting syntax.
        ExecuteCase{"Lookbehind", "(?<=a)b", "bab", kDefaults, true, {"b"}}),
    [](const testing::TestParamInfo<ExecuteCase>& info) { return info.param.name; });

TEST(RegexObjectTest, CrawlerReadsTheSecondMatch) {
  RegexObject regex;
  ASSERT_TRUE(regex.Execute("[\\s\\S]//", "https://www.example.com//news/a.html", kCrawler));
  ASSERT_GE(regex.MatchCount(), 2);
  EXPECT_EQ(regex.MatchText(2), "m//");
}

TEST(RegexObjectTest, OutOfRangeNumbersGiveEmptyTextAndNoPosition) {
  RegexObject regex;
  int position = 99;
  EXPECT_EQ(regex.MatchText(1, &position), "");  // before any Execute
  EXPECT_EQ(position, -1);
  ASSERT_TRUE(regex.Execute("(a)(b)", "ab ab"));
  for (const auto& [match, group] :
       std::vector<std::pair<int, int>>{{0, 1}, {3, 1}, {-1, 1}, {1, 0}, {1, 3}, {1, -1}}) {
    position = 99;
    EXPECT_EQ(regex.SubMatchText(match, group, &position), "") << match << "," << group;
    EXPECT_EQ(position, -1) << match << "," << group;
  }
  EXPECT_EQ(regex.MatchText(0), "");
  EXPECT_EQ(regex.MatchText(3), "");
}

TEST(RegexObjectTest, PositionsAreLocalByteOffsets) {
  RegexObject regex;
  // 中文ab中c: "b" at byte 5, 中 at 6, "c" at 8.
  ASSERT_TRUE(regex.Execute("(b)(" ZHONG ")(c)", ZHONG WEN "ab" ZHONG "c"));
  int position = -1;
  EXPECT_EQ(regex.MatchText(1, &position), "b" ZHONG "c");
  EXPECT_EQ(position, 5);
  EXPECT_EQ(regex.SubMatchText(1, 1, &position), "b");
  EXPECT_EQ(position, 5);
  EXPECT_EQ(regex.SubMatchText(1, 2, &position), ZHONG);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(regex.SubMatchText(1, 3, &position), "c");
  EXPECT_EQ(position, 8);
}

TEST(RegexObjectTest, PositionsOfEveryMatchAfterManyChineseCharacters) {
  std::string subject;
  for (int i = 0; i < 100; ++i) subject += ZHONG "x";
  RegexObject regex;
  ASSERT_TRUE(regex.Execute("x", subject));
  ASSERT_EQ(regex.MatchCount(), 100);
  for (int i = 1; i <= 100; ++i) {
    int position = -1;
    EXPECT_EQ(regex.MatchText(i, &position), "x");
    EXPECT_EQ(position, 3 * i - 1);
  }
}

TEST(RegexObjectTest, PositionsAfterSingleByteAndBrokenCharacters) {
  // 0x80 is one byte locally and three in UTF-8; "\xA1\x41" is no character
  // and becomes "?" followed by "A".
  const std::string subject = "\x80x\xA1\x41y";
  RegexObject regex;
  int position = -1;
  ASSERT_TRUE(regex.Execute("x", subject));
  EXPECT_EQ(regex.MatchText(1, &position), "x");
  EXPECT_EQ(position, 1);
  ASSERT_TRUE(regex.Execute("\\?A", subject, kCaseSensitive));
  EXPECT_EQ(regex.MatchText(1, &position), "?A");
  EXPECT_EQ(position, 2);
  ASSERT_TRUE(regex.Execute("y", subject));
  EXPECT_EQ(regex.MatchText(1, &position), "y");
  EXPECT_EQ(position, 4);
  ASSERT_TRUE(regex.Execute("^.", subject));
  EXPECT_EQ(regex.MatchText(1, &position), "\x80");
  EXPECT_EQ(position, 0);
}

TEST(RegexObjectTest, EmptyMatchPositionsStepOverWholeCharacters) {
  RegexObject regex;
  ASSERT_TRUE(regex.Execute("", ZHONG "a" WEN));
  ASSERT_EQ(regex.MatchCount(), 4);
  const int expected[] = {0, 2, 3, 5};
  for (int i = 1; i <= 4; ++i) {
    int position = -1;
    EXPECT_EQ(regex.MatchText(i, &position), "");
    EXPECT_EQ(position, expected[i - 1]);
  }
}

TEST(RegexObjectTest, GroupThatTookNoPartIsEmptyWithoutPosition) {
  RegexObject regex;
  ASSERT_TRUE(regex.Execute("(a)|(b)", "b"));
  EXPECT_EQ(regex.SubMatchCount(), 2);
  int position = 99;
  EXPECT_EQ(regex.SubMatchText(1, 1, &position), "");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(regex.SubMatchText(1, 2, &position), "b");
  EXPECT_EQ(position, 0);
}

TEST(RegexObjectTest, SubMatchCountNeedsAMatch) {
  RegexObject regex;
  EXPECT_EQ(regex.SubMatchCount(), 0);
  ASSERT_TRUE(regex.Execute("(a)(b)", "xx ab"));
  EXPECT_EQ(regex.SubMatchCount(), 2);
  ASSERT_TRUE(regex.Execute("(a)(b)", "xx"));
  EXPECT_EQ(regex.SubMatchCount(), 0);
  ASSERT_TRUE(regex.Execute("ab", "ab"));
  EXPECT_EQ(regex.SubMatchCount(), 0);
}

TEST(RegexObjectTest, GetPatternShowsThePatternAsCompiled) {
  RegexObject regex;
  EXPECT_EQ(regex.GetPattern(), "");
  regex.Execute("a" QUOTE_TOKEN "b", "x", kQuoteToken);
  EXPECT_EQ(regex.GetPattern(), "a\"b");
  regex.Execute("a" QUOTE_TOKEN "b", "x");
  EXPECT_EQ(regex.GetPattern(), "a" QUOTE_TOKEN "b");
  EXPECT_FALSE(regex.Execute("(" ZHONG, "x"));
  EXPECT_EQ(regex.GetPattern(), "(" ZHONG);
}

TEST(RegexObjectTest, FailedExecuteDropsEarlierMatches) {
  RegexObject regex;
  ASSERT_TRUE(regex.Execute("a", "aa"));
  ASSERT_EQ(regex.MatchCount(), 2);
  EXPECT_FALSE(regex.Execute("[a", "aa"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.Replace("b"), "");
}

TEST(RegexObjectTest, CopiesShareResultsUntilOneExecutesAgain) {
  RegexObject original;
  ASSERT_TRUE(original.Execute("a(.)", "ab ac"));
  RegexObject copy = original;
  EXPECT_EQ(AllMatches(copy), (Texts{"ab", "ac"}));
  EXPECT_EQ(copy.SubMatchText(2, 1), "c");
  EXPECT_EQ(copy.Replace("$1"), "b c");

  ASSERT_TRUE(copy.Execute("x", "xyx"));
  EXPECT_EQ(AllMatches(copy), (Texts{"x", "x"}));
  EXPECT_EQ(AllMatches(original), (Texts{"ab", "ac"}));
  EXPECT_EQ(original.GetPattern(), "a(.)");
  EXPECT_EQ(original.Replace("-"), "- -");
}

struct ReplaceCase {
  const char* name;
  std::string_view pattern;
  std::string_view subject;
  std::string_view replacement;
  std::string_view expected;
  ExecuteOptions options = {};
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, ExpandsTheReplacement) {
  const ReplaceCase& c = GetParam();
  RegexObject regex;
  ASSERT_TRUE(regex.Execute(c.pattern, c.subject, c.options));
  EXPECT_EQ(regex.Replace(c.replacement), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTest,
    testing::Values(ReplaceCase{"Groups", "(\\w)(\\w)", "ab-cd", "$2$1", "ba-dc"},
                    ReplaceCase{"WholeMatch", "(\\w)(\\w)", "ab-cd", "[$&]", "[ab]-[cd]"},
                    ReplaceCase{"TextBefore", "(\\w)(\\w)", "ab-cd", "$`", "-ab-"},
                    ReplaceCase{"TextAfter", "(\\w)(\\w)", "ab-cd", "$'", "-cd-"},
                    ReplaceCase{"Dollar", "(\\w)(\\w)", "ab-cd", "$$1", "$1-$1"},
                    ReplaceCase{"MissingGroupIsLiteral", "(\\w)(\\w)", "ab-cd", "$3", "$3-$3"},
                    ReplaceCase{"GroupZeroIsLiteral", "(\\w)(\\w)", "ab-cd", "$0", "$0-$0"},
                    ReplaceCase{"OneDigitThenLiteral", "(\\w)(\\w)", "ab-cd", "$10", "a0-c0"},
                    ReplaceCase{"LeadingZero", "(\\w)(\\w)", "ab-cd", "$01", "a-c"},
                    ReplaceCase{"OtherDollarIsLiteral", "(\\w)(\\w)", "ab-cd", "$x$", "$x$-$x$"},
                    ReplaceCase{"TwoDigitGroup", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk",
                                "$11$10$1", "kja"},
                    ReplaceCase{"GroupThatTookNoPart", "(a)|(b)", "b", "[$1$2]", "[b]"},
                    ReplaceCase{"Empty", "b", "abc", "", "ac"},
                    ReplaceCase{"NoMatchKeepsText", "x", "abc", "y", "abc"},
                    ReplaceCase{"FirstOnlyWhenNotGlobal", "a", "aaa", "b", "baa", kFirstOnly},
                    ReplaceCase{"EmptyMatches", "x*", "axb", "-", "-a--b-"},
                    ReplaceCase{"Chinese", ZHONG, "a" ZHONG "b" ZHONG, "[$&" WEN "]",
                                "a[" ZHONG WEN "]b[" ZHONG WEN "]"},
                    ReplaceCase{"ZeroBytesKept", "b", std::string_view("a\0b\0c", 5), "$`",
                                std::string_view("a\0a\0\0c", 6)}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

TEST(RegexObjectTest, ReplaceWithoutExecuteIsEmpty) { EXPECT_EQ(RegexObject().Replace("x"), ""); }

// Patterns that would backtrack for ever, or more deeply than memory allows,
// are stopped by the engine's limits: Execute returns false and keeps nothing.
struct RunawayCase {
  const char* name;
  std::string pattern;
  std::string subject;
};

void PrintTo(const RunawayCase& c, std::ostream* os) { *os << c.name; }

class RunawayTest : public testing::TestWithParam<RunawayCase> {};

TEST_P(RunawayTest, StopsAndFails) {
  const RunawayCase& c = GetParam();
  RegexObject regex;
  EXPECT_FALSE(regex.Execute(c.pattern, c.subject));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.Replace("x"), "");
  EXPECT_EQ(regex.LastFailure(), RegexFailure::kSearchLimit);
}

std::string Alternating(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += i % 2 == 0 ? 'a' : 'b';
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunawayTest,
    testing::Values(RunawayCase{"NestedRepeats", "(a+)+$", std::string(40, 'a') + "b"},
                    RunawayCase{"OverlappingAlternatives", "(a|aa)+$", std::string(40, 'a') + "b"},
                    RunawayCase{"RepeatedWildcards", "(.*a){25}", std::string(40, 'a') + "b"},
                    RunawayCase{"DeepBacktracking", "^(?:(a)|b)*$", Alternating(4'000'000)}),
    [](const testing::TestParamInfo<RunawayCase>& info) { return info.param.name; });

// Why an Execute failed, told apart: a caller names "not valid", "too
// large" and "stopped by the limits" differently.
struct FailureCase {
  const char* name;
  std::string pattern;
  RegexFailure expected;
};

class FailureReasonTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureReasonTest, NamesTheReason) {
  RegexObject regex;
  EXPECT_EQ(regex.Execute(GetParam().pattern, "abc"), GetParam().expected == RegexFailure::kNone);
  EXPECT_EQ(regex.LastFailure(), GetParam().expected);
}

std::string Repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureReasonTest,
    testing::Values(
        FailureCase{"Valid", "a+", RegexFailure::kNone},
        FailureCase{"Unclosed", "(a", RegexFailure::kInvalidPattern},
        FailureCase{"BadRange", "[z-a]", RegexFailure::kInvalidPattern},
        FailureCase{"TooLarge", Repeated("(?:abc|def)", 20000), RegexFailure::kPatternTooLarge},
        FailureCase{"NestedTooDeeply", std::string(1000, '(') + "a" + std::string(1000, ')'),
                    RegexFailure::kPatternTooLarge}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(RegexObjectTest, UsableAgainAfterARunawayPattern) {
  RegexObject regex;
  ASSERT_FALSE(regex.Execute("(a+)+$", std::string(40, 'a') + "b"));
  ASSERT_TRUE(regex.Execute("a+", "baab"));
  EXPECT_EQ(AllMatches(regex), (Texts{"aa"}));
}

}  // namespace
}  // namespace corvanel::regex
